// Shared by the creation tests: a temporary root folder with its Images
// folder, settings and language in memory, a Ui that answers questions from a
// queue and records what the windows were asked to do, fake drives
// (fakedrives.h), and small file helpers.
#pragma once

#include "base/globals.h"
#include "base/logs.h"
#include "base/stats.h"
#include "base/ui.h"
#include "core/catalog/registry.h"
#include "core/create/scan.h"
#include "core/settings/lang.h"
#include "core/settings/settings.h"
#include "tests/core/create/fakedrives.h"

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace createkit {

namespace fs = std::filesystem;

class Statistics : public ::Statistics
{
public:
    int64_t getInt(std::string_view name, int64_t fallback) override
    {
        const auto it = counts.find(std::string(name));
        return it == counts.end() ? fallback : it->second;
    }
    void setInt(std::string_view name, int64_t value) override
    {
        counts[std::string(name)] = value;
    }
    std::map<std::string, int64_t> counts;
};

class ScriptedUi : public Ui
{
public:
    void processEvents() override
    {
        ++events;
        if (onEvents)
            onEvents(events);
    }
    void scanProgress(ScanTarget target, std::string_view text) override
    {
        progress.emplace_back(std::to_string(static_cast<int>(target)) + " " + std::string(text));
    }
    void message(std::string_view text, std::string_view, UiIcon) override
    {
        messages.emplace_back(text);
    }
    UiReply ask(const UiQuestion& q) override
    {
        questions.push_back(q.text);
        if (answers.empty())
            return {UiAnswer::Closed, false};
        const UiAnswer a = answers.front();
        answers.pop_front();
        return {a, false};
    }
    void changePanel(int32_t slot) override
    {
        steps.push_back("changePanel " + std::to_string(slot));
    }
    void updatePanel() override { steps.push_back("updatePanel"); }
    void globalUpdate() override { steps.push_back("globalUpdate"); }

    int events = 0;
    std::function<void(int)> onEvents;
    std::deque<UiAnswer> answers;
    std::vector<std::string> questions;
    std::vector<std::string> messages;
    std::vector<std::string> progress;
    std::vector<std::string> steps;
};

class CreateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kodal-create-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        SetRootFolder(dir.string());
        fs::create_directories(ImagesFolder);
        LP_start();
        RunLog = TLOG{};
        LogOpen(RunLog, (dir / "run.log").string(), LOG_CREATE | LOG_BUFFERED, "");
        LogMode = false;
        Settings = std::make_unique<TkvsObject>();
        setUi(&ui);
        setStatistics(&stats);
        ScanRunning = false;
        CurrentImage = -1;
    }
    void TearDown() override
    {
        for (int32_t i = 0; i < SLOT_COUNT; ++i)
            UnloadSlot(i);
        setUi(nullptr);
        setStatistics(nullptr);
        Settings.reset();
        RunLog = TLOG{};
        ScanRunning = false;
        std::error_code ec;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        for (auto it = fs::recursive_directory_iterator(dir, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir, ec);
    }

    // Writes bytes to a file below dir, making its folders.
    fs::path write(const std::string& rel, const std::string& bytes = "x") const
    {
        const fs::path p = dir / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    static std::string read(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // The run log so far.
    std::vector<std::string> logLines() const
    {
        return {RunLog.Buffer.begin(), RunLog.Buffer.end()};
    }
    // Whether lines holds expected in this order (others may come between).
    static bool inOrder(const std::vector<std::string>& lines,
                        const std::vector<std::string>& expected)
    {
        std::size_t at = 0;
        for (const std::string& line : expected) {
            while (at < lines.size() && lines[at] != line)
                ++at;
            if (at == lines.size())
                return false;
            ++at;
        }
        return true;
    }
    static std::string readText(KvsDB* db, std::string_view path)
    {
        std::string text;
        kvsq_dsReadString(db, path, "", 1, 4, &text);
        return text;
    }
    // The objects' names of a loaded slot's "image" list, in order.
    static std::vector<std::string> topNames(int32_t slot)
    {
        KvsDB* db = &Slots[slot].DB;
        std::vector<std::string> names;
        const int32_t image = kvsq_d2GetR(db, FSI_PATH_IMAGE);
        for (int32_t i = 0; i < kvs_tlCount(db, image); ++i) {
            int32_t item = 0;
            std::string name;
            if (kvs_oGetLinkJ(db, kvs_tlGet(db, image, i), 0, &item) == 0 && item > 0)
                kvso_sGet(db, item, &name);
            names.push_back(name);
        }
        return names;
    }

    fs::path dir;
    ScriptedUi ui;
    Statistics stats;
};

} // namespace createkit
