/*
 * Gives each tagged widget, action or menu under a window the language-pack text of its "tag"
 * number, with the object's class deciding which property takes the text, and keeps the hook that
 * retitles file dialogs. TranslateForm walks every descendant, reads the tag with tagOf, filters
 * by range and passes the object to translateObject. It then lets NameControls rebuild accessible
 * names from the new captions, so that call must stay after the loop.
 */
#include "gui/translate.h"

#include "core/settings/lang.h"
#include "gui/widgets/accessnames.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QVariant>
#include <QWidget>
#include <optional>

namespace {

FileDialogTitlesHook& titlesHook()
{
    // One hook for the whole program, empty until SetFileDialogTitlesHook fills it; an empty
    // std::function tests false, so TranslateForm skips it.
    static FileDialogTitlesHook hook;
    return hook;
}

std::optional<int> tagOf(const QObject* object)
{
    const QVariant value = object->property("tag");
    if (!value.isValid())
        return std::nullopt;
    bool ok = false;
    const int tag = value.toInt(&ok);
    // A tag that is absent or not a number leaves the object untranslated.
    return ok ? std::optional<int>(tag) : std::nullopt;
}

// A tab page sits in the QStackedWidget inside its QTabWidget.
QTabWidget* tabWidgetOf(QWidget* page)
{
    auto* stack = qobject_cast<QStackedWidget*>(page->parentWidget());
    auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
    return tabs && tabs->indexOf(page) >= 0 ? tabs : nullptr;
}

void translateObject(QObject* object, int tag)
{
    if (auto* action = qobject_cast<QAction*>(object)) {
        action->setText(LpText(tag));
    } else if (auto* menu = qobject_cast<QMenu*>(object)) {
        menu->setTitle(LpText(tag));
    } else if (auto* toolButton = qobject_cast<QToolButton*>(object)) {
        toolButton->setToolTip(LpText(tag));
    } else if (auto* button = qobject_cast<QAbstractButton*>(object)) {
        button->setText(LpText(tag)); // push, check and radio buttons
    } else if (auto* label = qobject_cast<QLabel*>(object)) {
        label->setText(LpText(tag));
    } else if (auto* group = qobject_cast<QGroupBox*>(object)) {
        group->setTitle(QLatin1Char(' ') + LpText(tag) + QLatin1Char(' '));
    } else if (auto* widget = qobject_cast<QWidget*>(object)) {
        if (QTabWidget* tabs = tabWidgetOf(widget))
            tabs->setTabText(tabs->indexOf(widget), LpText(tag));
    }
}

} // namespace

void TranslateForm(QWidget* window, int lowest, int highest)
{
    if (!window)
        return;
    // The earlier state is restored rather than forced on, so a window its caller had kept from
    // drawing stays that way.
    const bool wasDrawing = window->updatesEnabled();
    window->setUpdatesEnabled(false);

    if (titlesHook())
        titlesHook()(LpText(3002), LpText(3004));

    const QList<QObject*> objects = window->findChildren<QObject*>();
    for (QObject* object : objects) {
        const std::optional<int> tag = tagOf(object);
        if (tag && *tag >= lowest && *tag <= highest)
            translateObject(object, *tag);
    }

    // Names for screen readers follow the captions just set.
    NameControls(window);
    window->setUpdatesEnabled(wasDrawing);
}

void SetFileDialogTitlesHook(FileDialogTitlesHook hook)
{
    titlesHook() = std::move(hook);
}

QString LpText(int number)
{
    // For example "a\r\nb" becomes "a\nb".
    return QString::fromStdString(LP_String(number))
        .replace(QLatin1String("\r\n"), QLatin1String("\n"));
}
