// The engine's Ui over Kodal's windows: progress window, loading splash,
// question window, message boxes, the main window's status bar and refresh
// steps, and the folder dialog. Installed at start with setUi. Windows that
// show scan progress register handlers for their target. While a scan runs,
// pending events run at most every 50 ms: often enough for a live window and
// a prompt Stop, rarely enough to cost the scan nothing.
#pragma once

#include "base/ui.h"

#include <QString>
#include <chrono>
#include <functional>

class QtUi : public Ui
{
public:
    void processEvents() override;
    void progressClear() override;
    void progressText(std::string_view text) override;
    void progressRange(int64_t min, int64_t max) override;
    void progressPosition(int64_t position) override;
    void progressShow(bool visible) override;
    void splashStart() override;
    void splashText(std::string_view text) override;
    void splashProgress(double fraction) override;
    void splashStop() override;
    void scanProgress(ScanTarget target, std::string_view text) override;
    void scanStage(ScanTarget target, std::string_view text) override;
    void scanCounts(ScanTarget target, int64_t folders, int64_t files) override;
    void statusText(std::string_view text) override;
    void message(std::string_view text, std::string_view caption, UiIcon icon) override;
    UiReply ask(const UiQuestion& question) override;
    std::optional<std::string> chooseFolder(std::string_view prompt,
                                            std::string_view initial) override;
    void changePanel(int32_t slot) override;
    void updatePanel() override;
    void updateImagesCombo() override;
    void refreshPanels() override;
    void globalUpdate() override;
    void checkCurrentPanel() override;

    // Scan progress of target 0 (create dialog), 1 and 2 (wizard); stage is
    // set for the texts of the scan's stages, which are to be shown at once.
    using ScanProgressHandler = std::function<void(const QString& text, bool stage)>;
    void setScanProgressHandler(ScanTarget target, ScanProgressHandler handler);
    using ScanCountsHandler = std::function<void(int64_t folders, int64_t files)>;
    void setScanCountsHandler(ScanTarget target, ScanCountsHandler handler);

private:
    ScanProgressHandler m_scanHandlers[ScanTargetCount];
    ScanCountsHandler m_countHandlers[ScanTargetCount];
    std::chrono::steady_clock::time_point m_lastEvents;
};

// Routes the scan progress of each target to the window that shows it: the
// create dialog or the wizard.
void ConnectScanProgress(QtUi& ui);
