/*
 * Applies a newly loaded language pack to every open window. LP_Upload calls each window's own
 * language method, skips any whose global handle is null, and logs a progress line between the
 * steps. It then renames controls for screen readers in every top-level window. The main window
 * goes through LP_Upload3, which walks all its child objects and sets the text of tagged actions,
 * menus and tool buttons from LpText while drawing is paused.
 */
#include "gui/lp_upload.h"

#include "base/logs.h"
#include "gui/create/createdialog.h"
#include "gui/lending/borrowerswindow.h"
#include "gui/lending/lenddialog.h"
#include "gui/lending/reminderwindow.h"
#include "gui/main/driveletterdialog.h"
#include "gui/main/imageproperties.h"
#include "gui/main/mainwindow.h"
#include "gui/main/objectproperties.h"
#include "gui/search/searchwindow.h"
#include "gui/settings/settingsdialog.h"
#include "gui/translate.h"
#include "gui/widgets/accessnames.h"
#include "gui/widgets/loadingsplash.h"
#include "gui/widgets/progresswindow.h"
#include "gui/widgets/questionwindow.h"
#include "gui/wizard/wizardwindow.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

namespace {

int tagOf(const QObject* object)
{
    bool ok = false;
    const int tag = object->property("tag").toInt(&ok);
    // A missing or non-numeric tag property reads as 0, which the caller skips.
    return ok ? tag : 0;
}

} // namespace

void LP_Upload3()
{
    TForm3* window = Form3;
    if (!window)
        return;
    // The earlier drawing state is restored at the end, so a caller that had already paused
    // updates keeps them paused.
    const bool wasDrawing = window->updatesEnabled();
    window->setUpdatesEnabled(false);

    // Menus are translated through their titles; their own actions carry no tag.
    for (QObject* object : window->findChildren<QObject*>()) {
        const int tag = tagOf(object);
        // Untagged objects, and tags below 3000, are skipped.
        if (tag < 3000)
            continue;
        if (auto* action = qobject_cast<QAction*>(object))
            action->setText(LpText(tag));
        else if (auto* menu = qobject_cast<QMenu*>(object))
            menu->setTitle(LpText(tag));
        else if (auto* button = qobject_cast<QToolButton*>(object)) {
            // Icon-only buttons are named by their hint's first line.
            button->setToolTip(LpText(tag));
            // For a hint "Find\nSearch the tree", the accessible name is "Find".
            button->setAccessibleName(LpText(tag).section(QLatin1Char('\n'), 0, 0));
        }
    }
    window->UpdateSortMarks();
    window->Label1->setText(QLatin1Char(' ') + LpText(3093));
    window->Label2->setText(QLatin1Char(' ') + LpText(3094));
    // Names are set after the captions so that they match the new texts.
    NameControls(window);
    window->LanguageApplied();

    window->setUpdatesEnabled(wasDrawing);
}

void LP_Upload()
{
    LogLine("LP_Upload()");
    LogLine(" - 1");
    if (Form1)
        Form1->ApplyLanguage();
    LogLine(" - 2");
    if (Form2)
        Form2->ApplyLanguage();
    LogLine(" - 3");
    // The main window is handled by LP_Upload3 rather than by an ApplyLanguage call.
    LP_Upload3();
    LogLine(" - 5");
    if (Form5)
        Form5->TranslateOptions();
    LogLine(" - YNC");
    if (Form7)
        Form7->ApplyLanguage();
    LogLine(" - 8");
    if (xLoading)
        xLoading->ApplyLanguage();
    LogLine(" - 9");
    if (Form9)
        Form9->ApplyLanguage();
    LogLine(" - 10");
    if (Form10)
        Form10->ApplyLanguage();
    LogLine(" - 11");
    if (Form11)
        Form11->ApplyLanguage();
    LogLine(" - 12");
    if (WizardForm)
        WizardForm->LP_Upload12();
    LogLine(" - 14");
    if (asform)
        asform->ApplyLanguage();
    LogLine(" - 15");
    // The lending windows refill their texts and choice lists. The borrowers and reminder windows
    // also make their lists redraw through the model.
    if (Bform)
        Bform->ApplyLanguage();
    LogLine(" - BSStartup");
    if (BS_Q)
        BS_Q->ApplyLanguage();
    LogLine(" - BSAdd");
    if (BS_Add)
        BS_Add->ApplyLanguage();
    // Names for screen readers follow the new captions in every window.
    for (QWidget* window : QApplication::topLevelWidgets())
        NameControls(window);
    // This runs only after every window has been renamed for screen readers, so it marks the end
    // of the whole pass.
    LogLine("LP_Upload() end");
}
