// Shared by the core tests: a temporary folder, one Ui that records what the
// engine showed and answers its questions from queues, counting statistics,
// the engine's process-wide state set up and put back for one test, and
// whole-file reads and writes.
#pragma once

#include "base/stats.h"
#include "base/ui.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testkit {

// A fresh folder "kodal-<label>-XXXXXX" in the system's temporary folder,
// removed with everything in it when the object goes: trees of any depth and
// folders left without permissions too. Symbolic links are removed, never
// followed.
class TempDir
{
public:
    explicit TempDir(std::string_view label = "test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // path + "/" + rel.
    std::string operator/(std::string_view rel) const;

    std::string path; // native, no trailing separator
};

// The whole file as bytes; empty when it cannot be read.
std::string readFile(const std::string& path);
// Writes bytes as the whole file, making its folders first. False when the
// file could not be written.
bool writeFile(const std::string& path, std::string_view bytes);
// An empty "FSI Std" image as a scan lays one out (format, object list, the
// two masks, roots), written to path (folders made first). False on failure.
bool writeEmptyImage(const std::string& path, std::string_view root = "/media/disc");

struct UiMessage
{
    std::string text;
    std::string caption;
    UiIcon icon = UiIcon::None;
};

// Records every call of the engine, each kind in its own list in call order,
// and answers ask and chooseFolder from queues (the default once a queue is
// empty).
class RecordingUi : public Ui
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

    // Progress window and splash calls that carry no text: "progressClear",
    // "progressRange 0..3", "progressShow", "progressHide", "splashStart",
    // "splashStop".
    std::vector<std::string> calls;
    std::vector<std::string> progress;   // progress window lines
    std::vector<int64_t> positions;      // progress bar positions
    std::vector<std::string> splash;     // splash texts
    std::vector<double> fractions;       // splash progress
    std::vector<ScanTarget> scanTargets; // scan progress: target and text
    std::vector<std::string> scanTexts;
    std::vector<std::string> status;     // status bar texts
    std::vector<std::string> messages;   // message box texts
    std::vector<UiMessage> messageBoxes; // the same boxes with caption and icon
    std::vector<UiQuestion> questions;
    std::vector<std::string> folderPrompts;
    // Main-window steps: "changePanel 3", "updatePanel", "updateImagesCombo",
    // "refreshPanels", "globalUpdate", "checkCurrentPanel".
    std::vector<std::string> windowSteps;

    int events = 0;                    // processEvents calls so far
    std::function<void(int)> onEvents; // run at each, with that count

    // The texts of the questions asked so far.
    std::vector<std::string> questionTexts() const;
    // Queues these answers (without "for all").
    void answerWith(std::initializer_list<UiAnswer> queued);

    std::deque<UiReply> answers;
    UiReply defaultAnswer{UiAnswer::Cancel, false};
    std::deque<std::optional<std::string>> folders;
    std::optional<std::string> defaultFolder;
};

// Statistics kept in memory: numbers by name.
class CountingStatistics : public Statistics
{
public:
    int64_t getInt(std::string_view name, int64_t fallback) override;
    void setInt(std::string_view name, int64_t value) override;
    // The number stored under name, 0 when none.
    int64_t count(std::string_view name) const;

    std::map<std::string, int64_t, std::less<>> counts;
};

// The engine's process-wide state for one test: the root folder is a fresh
// temporary folder with an Images folder, the built-in language, a run log
// kept in memory, empty settings, this object's Ui and statistics, no scan
// running and no current image. Everything is put back when it goes: slots
// unloaded, Ui, statistics, settings and run log reset, the folder removed.
class EngineState
{
public:
    explicit EngineState(std::string_view label = "engine");
    ~EngineState();
    EngineState(const EngineState&) = delete;
    EngineState& operator=(const EngineState&) = delete;

    // The run log's lines so far.
    std::vector<std::string> logLines() const;

    TempDir dir;
    RecordingUi ui;
    CountingStatistics stats;
};

} // namespace testkit
