/*
 * Stores a dialog's size, position and maximised flag in settings under a form name and applies
 * them when the dialog opens again. LoadDialogPlace sets the stored size, never below the dialog's
 * minimum, and moves the dialog only when both coordinates were stored; a place no screen shows is
 * moved onto the primary screen. SaveDialogPlace always writes the flag but writes geometry only
 * while not maximised.
 */
#include "gui/main/dialogplace.h"

#include "core/settings/settings.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <climits>

namespace {

// For form "form9" and name "width" this gives "windows/form9/width".
std::string key(const std::string& form, const std::string& name)
{
    return "windows/" + form + "/" + name;
}

// A place whose title bar no screen shows moves to the middle of the primary one.
QPoint visibleTopLeft(const QRect& place)
{
    // Only a 24-pixel strip along the top edge is tested; the width is kept at least 1 because a
    // zero-width QRect is null and never intersects.
    const QRect titleBar(place.topLeft(), QSize(std::max(place.width(), 1), 24));
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen->availableGeometry().intersects(titleBar))
            return place.topLeft();
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return place.topLeft();
    // Centres the place: an available area centred at (960,540) and a 400x300 place give a
    // top-left of (760,390).
    return primary->availableGeometry().center() - QPoint(place.width() / 2, place.height() / 2);
}

} // namespace

void LoadDialogPlace(QWidget* dialog, const std::string& form, const std::string& maxKey)
{
    // Zero and negative coordinates are real positions on some screen layouts, so the least int32
    // marks a coordinate that was never stored.
    constexpr int32_t unset = INT32_MIN;
    const QSize size = QSize(ConfReadInt(key(form, "width"), dialog->width()),
                             ConfReadInt(key(form, "height"), dialog->height()))
                           .expandedTo(dialog->minimumSize());
    dialog->resize(size);
    const int32_t left = ConfReadInt(key(form, "left"), unset);
    const int32_t top = ConfReadInt(key(form, "top"), unset);
    // Half a stored position is ignored, leaving the dialog where it is.
    if (left != unset && top != unset)
        dialog->move(visibleTopLeft(QRect(QPoint(left, top), size)));
    // The flag is applied after the resize and move, so the normal geometry under a maximised
    // window is the stored one.
    if (ConfReadBool(key(form, maxKey), false))
        dialog->setWindowState(dialog->windowState() | Qt::WindowMaximized);
    else
        dialog->setWindowState(dialog->windowState() & ~Qt::WindowMaximized);
}

void SaveDialogPlace(const QWidget* dialog, const std::string& form, const std::string& maxKey)
{
    const bool maximized = dialog->isMaximized();
    ConfWriteBool(key(form, maxKey), maximized);
    // Skipping the geometry keeps the last normal size and place, not the maximised ones.
    if (maximized)
        return;
    ConfWriteInt(key(form, "height"), dialog->height());
    ConfWriteInt(key(form, "width"), dialog->width());
    ConfWriteInt(key(form, "left"), dialog->x());
    ConfWriteInt(key(form, "top"), dialog->y());
}
