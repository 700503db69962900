// Shared by the creation tests: the engine state of the test kit (a temporary
// root folder with its Images folder, settings and language in memory, the
// recording Ui), fake drives (fakedrives.h), and small file helpers.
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
#include "tests/kit/testkit.h"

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

class CreateTest : public ::testing::Test
{
protected:
    // A question nobody answers counts as a closed question box here.
    void SetUp() override { ui.defaultAnswer = {UiAnswer::Closed, false}; }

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
    std::vector<std::string> logLines() const { return state.logLines(); }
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

    testkit::EngineState state{"create"};
    testkit::RecordingUi& ui = state.ui;
    testkit::CountingStatistics& stats = state.stats;
    fs::path dir{state.dir.path};
};

} // namespace createkit
