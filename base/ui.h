// What the engine asks of the windows. The engine never includes Qt: where a
// step has to show something or ask the user, it calls the current Ui. The
// window layer installs its implementation at start; tests install fakes. The
// default does nothing and answers "Cancel"/"No folder".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Where a scan's progress is shown: the create dialog's status bar, the
// wizard's status text, the wizard's scan label (quick creation).
enum class ScanTarget : int32_t
{
    CreateDialog = 0,
    WizardStatus = 1,
    WizardScanLabel = 2,
    Rescan = 3, // the main window's rescan of an image
};
inline constexpr int ScanTargetCount = 4;

enum class UiIcon
{
    None,
    Information,
    Warning,
    Error,
    Question
};

// Answers of the question window (Yes/No/Cancel with an optional "... for all").
enum class UiAnswer
{
    Yes,
    No,
    Cancel,
    Closed
};

struct UiQuestion
{
    std::string title;
    std::string text;
    bool yes = true, no = true, cancel = true;
    bool forAllEnabled = false; // show the "... for all" box
    bool forAllChecked = false; // its initial state
};

struct UiReply
{
    UiAnswer answer = UiAnswer::Closed;
    bool forAll = false;
};

class Ui
{
public:
    virtual ~Ui() = default;

    // Let pending window messages run (the points long work names).
    virtual void processEvents() {}

    // Progress window (TForm2): text line, bar range and position, visibility.
    virtual void progressClear() {}
    virtual void progressText(std::string_view /*text*/) {}
    virtual void progressRange(int64_t /*min*/, int64_t /*max*/) {}
    virtual void progressPosition(int64_t /*position*/) {}
    virtual void progressShow(bool /*visible*/) {}

    // Loading splash (TxLoading): text and a fraction 0..1.
    virtual void splashStart() {}
    virtual void splashText(std::string_view /*text*/) {}
    virtual void splashProgress(double /*fraction*/) {}
    virtual void splashStop() {}

    // Scan progress, shown where the scan was started.
    virtual void scanProgress(ScanTarget /*target*/, std::string_view /*text*/) {}
    // A stage of the scan (starting, saving, done, stopped): shown at once,
    // where the per-folder texts may be shown only now and then.
    virtual void scanStage(ScanTarget target, std::string_view text) { scanProgress(target, text); }
    // Folders and files a scan has stored so far, told once per folder.
    virtual void scanCounts(ScanTarget /*target*/, int64_t /*folders*/, int64_t /*files*/) {}

    // Status bar of the main window.
    virtual void statusText(std::string_view /*text*/) {}

    // A plain message box.
    virtual void message(std::string_view /*text*/, std::string_view /*caption*/, UiIcon /*icon*/)
    {}

    // Yes/No/Cancel question with an optional "... for all" box.
    virtual UiReply ask(const UiQuestion& /*question*/) { return {UiAnswer::Cancel, false}; }

    // Folder browser; nullopt when the user cancels.
    virtual std::optional<std::string> chooseFolder(std::string_view /*prompt*/,
                                                    std::string_view /*initial*/)
    {
        return std::nullopt;
    }

    // Main-window steps, asked for after the engine changed slots or images.
    // The engine keeps CurrentImage itself; these only bring the window in step.
    // ChangePanel: show the loaded slot (the list is refilled by updatePanel).
    virtual void changePanel(int32_t /*slot*/) {}
    // UpdatePanel: refill the content list from the current slot.
    virtual void updatePanel() {}
    // UpdateImagesCombo: refill the loaded-images list.
    virtual void updateImagesCombo() {}
    // RefreshPanels: information pane, images list, content list, sort marks.
    virtual void refreshPanels() {}
    // GlobalUpdate: refreshPanels, then the tree reloaded.
    virtual void globalUpdate() {}
    // CheckCurrentPanel: the current slot was revalidated after an unload;
    // the window lets go of what it showed of the old one.
    virtual void checkCurrentPanel() {}
};

// The process-wide Ui; never null (a do-nothing Ui until one is installed).
Ui& ui();
// Installs ui (null restores the do-nothing Ui). The caller keeps ownership.
void setUi(Ui* ui);
