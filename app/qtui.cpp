/*
 * Implements the engine's Ui by handing each call to one of the global windows, and checks the
 * pointer first, so a call made before that window exists or after it is gone does nothing. Engine
 * texts pass through shownText before they are shown. Scan progress and counts go through two
 * handler tables indexed by ScanTarget, which ConnectScanProgress fills. processEvents throttles
 * with the time kept in m_lastEvents, but only while ScanRunning is set.
 */
#include "app/qtui.h"

#include "base/globals.h"
#include "core/create/scan.h"
#include "gui/create/createdialog.h"
#include "gui/main/mainwindow.h"
#include "gui/widgets/controls.h"
#include "gui/widgets/loadingsplash.h"
#include "gui/widgets/msgbox.h"
#include "gui/widgets/progresswindow.h"
#include "gui/widgets/questionwindow.h"
#include "gui/wizard/wizardwindow.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStatusBar>
#include <algorithm>

namespace {

int barValue(int64_t v)
{
    // QProgressBar takes int, so 64-bit counts are clamped: 5,000,000,000 shows as 2,147,483,647.
    return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

QWidget* owner()
{
    return Form3;
}

} // namespace

void QtUi::processEvents()
{
    // Outside a scan, every call runs the events. m_lastEvents starts at the clock's epoch, so the
    // first call during a scan always runs them.
    if (ScanRunning) {
        const auto now = std::chrono::steady_clock::now();
        if (now - m_lastEvents < std::chrono::milliseconds(50))
            return;
        m_lastEvents = now;
    }
    QApplication::processEvents();
}

void QtUi::progressClear()
{
    if (Form2)
        Form2->ClearAll();
}

void QtUi::progressText(std::string_view text)
{
    if (Form2)
        Form2->OutS(shownText(text));
}

void QtUi::progressRange(int64_t min, int64_t max)
{
    if (Form2)
        Form2->PB0->setRange(barValue(min), barValue(std::max(min, max)));
}

void QtUi::progressPosition(int64_t position)
{
    if (Form2)
        Form2->PB0->setValue(
            std::clamp(barValue(position), Form2->PB0->minimum(), Form2->PB0->maximum()));
}

void QtUi::progressShow(bool visible)
{
    if (Form2)
        Form2->setVisible(visible);
}

void QtUi::splashStart()
{
    if (xLoading)
        xLoading->Start();
}

void QtUi::splashText(std::string_view text)
{
    if (xLoading)
        xLoading->SetText({std::string(text)});
}

void QtUi::splashProgress(double fraction)
{
    if (xLoading)
        xLoading->SetProgress(fraction);
}

void QtUi::splashStop()
{
    if (xLoading)
        xLoading->Stop();
}

void QtUi::scanProgress(ScanTarget target, std::string_view text)
{
    // Does nothing for a target that has no handler; stage false marks an ordinary progress text.
    if (const auto& handler = m_scanHandlers[static_cast<int>(target)])
        handler(shownText(text), false);
}

void QtUi::scanStage(ScanTarget target, std::string_view text)
{
    if (const auto& handler = m_scanHandlers[static_cast<int>(target)])
        handler(shownText(text), true);
}

void QtUi::setScanProgressHandler(ScanTarget target, ScanProgressHandler handler)
{
    m_scanHandlers[static_cast<int>(target)] = std::move(handler);
}

void QtUi::scanCounts(ScanTarget target, int64_t folders, int64_t files)
{
    if (const auto& handler = m_countHandlers[static_cast<int>(target)])
        handler(folders, files);
}

void QtUi::setScanCountsHandler(ScanTarget target, ScanCountsHandler handler)
{
    m_countHandlers[static_cast<int>(target)] = std::move(handler);
}

void QtUi::statusText(std::string_view text)
{
    if (Form3)
        Form3->statusBar()->showMessage(shownText(text));
}

void QtUi::message(std::string_view text, std::string_view caption, UiIcon icon)
{
    QMessageBox::Icon boxIcon = QMessageBox::NoIcon;
    switch (icon) {
    case UiIcon::Information:
        boxIcon = QMessageBox::Information;
        break;
    case UiIcon::Warning:
        boxIcon = QMessageBox::Warning;
        break;
    case UiIcon::Error:
        boxIcon = QMessageBox::Critical;
        break;
    case UiIcon::Question:
        boxIcon = QMessageBox::Question;
        break;
    case UiIcon::None:
        break;
    }
    KodalMessageBox::show(owner(), caption.empty() ? QStringLiteral("Kodal") : shownText(caption),
                          shownText(text), boxIcon);
}

UiReply QtUi::ask(const UiQuestion& question)
{
    // Nobody answers while a signal closes Kodal: the answer that does least.
    const UiReply unattended{question.cancel ? UiAnswer::Cancel : UiAnswer::No, false};
    if (!Form7)
        return {UiAnswer::Cancel, false};
    if (ClosingUnattended)
        return unattended;
    int flags = 0;
    if (question.yes)
        flags |= TForm7::EnableYes;
    if (question.no)
        flags |= TForm7::EnableNo;
    if (question.cancel)
        flags |= TForm7::EnableCancel;
    if (question.forAllEnabled)
        flags |= TForm7::EnableForAll;
    if (question.forAllChecked)
        flags |= TForm7::CheckForAll;
    const int answer =
        Form7->AskYesNoCancel(shownText(question.title), shownText(question.text), flags);
    // Checked again because a signal can arrive while the window waits, and closeForSignal then
    // rejects that window.
    if (ClosingUnattended)
        return unattended;
    UiReply reply;
    reply.forAll = (answer & TForm7::ForAll) != 0;
    // The low byte holds the button and ForAll is a separate bit. Any other value, such as a
    // window closed without a button, gives Closed with forAll cleared.
    switch (answer & 0xFF) {
    case TForm7::AnswerYes:
        reply.answer = UiAnswer::Yes;
        break;
    case TForm7::AnswerNo:
        reply.answer = UiAnswer::No;
        break;
    case TForm7::AnswerCancel:
        reply.answer = UiAnswer::Cancel;
        break;
    default:
        reply.answer = UiAnswer::Closed;
        reply.forAll = false;
        break;
    }
    return reply;
}

std::optional<std::string> QtUi::chooseFolder(std::string_view prompt, std::string_view initial)
{
    const std::optional<QString> folder =
        KodalFolderDialog::choose(owner(), shownText(prompt), shownText(initial));
    // An empty result from the dialog becomes nullopt.
    if (!folder)
        return std::nullopt;
    return folder->toStdString();
}

// The main window's steps; before it exists (or after it is gone) there is
// nothing to bring in step.
void QtUi::changePanel(int32_t slot)
{
    if (Form3)
        Form3->ChangePanel(slot);
}

void QtUi::updatePanel()
{
    if (Form3)
        Form3->UpdatePanel();
}

void QtUi::updateImagesCombo()
{
    if (Form3)
        Form3->UpdateImagesCombo();
}

void QtUi::refreshPanels()
{
    if (Form3)
        Form3->RefreshPanels();
}

void QtUi::globalUpdate()
{
    if (Form3)
        Form3->GlobalUpdate();
}

void QtUi::checkCurrentPanel()
{
    if (Form3)
        Form3->CheckCurrentPanel(false);
}

void ConnectScanProgress(QtUi& ui)
{
    ui.setScanProgressHandler(ScanTarget::CreateDialog, [](const QString& text, bool stage) {
        if (Form1)
            Form1->ShowScanProgress(text, stage);
    });
    ui.setScanCountsHandler(ScanTarget::CreateDialog, [](int64_t folders, int64_t files) {
        if (Form1)
            Form1->ShowScanCounts(folders, files);
    });
    ui.setScanProgressHandler(ScanTarget::Rescan, [](const QString& text, bool stage) {
        if (Form3)
            Form3->ShowRescanProgress(text, stage);
    });
    ui.setScanCountsHandler(ScanTarget::Rescan, [](int64_t folders, int64_t files) {
        if (Form3)
            Form3->ShowRescanCounts(folders, files);
    });
    // Both wizard targets send progress to one method and pass their own target along, while their
    // counts go to the same method with no target.
    for (ScanTarget target : {ScanTarget::WizardStatus, ScanTarget::WizardScanLabel}) {
        ui.setScanProgressHandler(target, [target](const QString& text, bool stage) {
            if (WizardForm)
                WizardForm->ShowScanProgress(target, text, stage);
        });
        ui.setScanCountsHandler(target, [](int64_t folders, int64_t files) {
            if (WizardForm)
                WizardForm->ShowScanCounts(folders, files);
        });
    }
}
