/*
 * Saves and restores a widget's position, and optionally its size and maximised state, as settings
 * keys under windows/<form>/. Restoring resizes first, never below the minimum size, so the screen
 * check uses the final size. It then moves the window only when both left and top were stored, and
 * it maximises last. Saving skips the geometry of a maximised window, so the stored normal place
 * is kept.
 */
#include "gui/widgets/windowplace.h"

#include "core/settings/settings.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <climits>
#include <cstdint>

namespace {

std::string key(const std::string& form, const char* name)
{
    return "windows/" + form + "/" + name;
}

// A place whose title bar no screen shows moves to the middle of the primary one.
QPoint visibleTopLeft(const QRect& place)
{
    // Only a 24-pixel strip along the top, at least 1 pixel wide, must touch a screen's available
    // area. A window that is partly off screen therefore stays where it was.
    const QRect titleBar(place.topLeft(), QSize(std::max(place.width(), 1), 24));
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen->availableGeometry().intersects(titleBar))
            return place.topLeft();
    }
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return place.topLeft();
    const QRect area = primary->availableGeometry();
    // The window is centred on the primary screen. Example: an 800x600 window on an area centred
    // at (960,540) gets the top-left corner (560,240).
    return area.center() - QPoint(place.width() / 2, place.height() / 2);
}

} // namespace

void RestoreWindowPlace(QWidget* window, const std::string& form, bool withSize)
{
    // Without a stored place the window keeps the one Qt gives it (centred
    // on its owner).
    constexpr int32_t unset = INT32_MIN;
    QSize size = window->size();
    if (withSize) {
        size = QSize(ConfReadInt(key(form, "width"), size.width()),
                     ConfReadInt(key(form, "height"), size.height()))
                   .expandedTo(window->minimumSize());
        window->resize(size);
    }
    const int32_t left = ConfReadInt(key(form, "left"), unset);
    const int32_t top = ConfReadInt(key(form, "top"), unset);
    // INT32_MIN marks a missing key. If either key is missing, the window is not moved.
    if (left != unset && top != unset)
        window->move(visibleTopLeft(QRect(QPoint(left, top), size)));
    if (withSize && ConfReadBool(key(form, "wsMax"), false))
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

void SaveWindowPlace(const QWidget* window, const std::string& form, bool withSize)
{
    const bool maximized = window->isMaximized();
    if (withSize)
        ConfWriteBool(key(form, "wsMax"), maximized);
    if (maximized)
        return;
    if (withSize) {
        ConfWriteInt(key(form, "height"), window->height());
        ConfWriteInt(key(form, "width"), window->width());
    }
    ConfWriteInt(key(form, "left"), window->x());
    ConfWriteInt(key(form, "top"), window->y());
}
