// Shared by the scan, description and naming tests: the test kit's engine
// state (temporary folder, recording Ui, counting statistics, a captured run
// log) and readers for the objects of a scanned image.
#pragma once

#include "base/globals.h"
#include "base/logs.h"
#include "base/stats.h"
#include "base/ui.h"
#include "core/catalog/fsi.h"
#include "platform/kvs/kvs.h"
#include "tests/kit/testkit.h"

#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace scankit {

namespace fs = std::filesystem;

// The engine state of the test kit: a temporary root folder, the recording
// Ui and counting statistics installed, the run log kept in memory.
class ScanTest : public ::testing::Test
{
protected:
    bool logHas(const std::string& line) const
    {
        for (const std::string& l : RunLog.Buffer) {
            if (l == line)
                return true;
        }
        return false;
    }

    // Writes bytes to a file below dir, making its folders.
    fs::path write(const std::string& rel, const std::string& bytes) const
    {
        const fs::path p = dir / rel;
        testkit::writeFile(p.string(), bytes);
        return p;
    }

    testkit::EngineState state{"scan"};
    const fs::path dir{state.dir.path};
    testkit::RecordingUi& fakeUi = state.ui;
    testkit::CountingStatistics& stats = state.stats;
};

// One object of an image as the tests compare it.
struct Obj
{
    bool folder = false;
    std::string name;
    bool hasDiz = false;
    std::string diz;
    int64_t size = 0;
    bool hasTime = false;
    int64_t time = 0;
    std::vector<Obj> children;
};

inline std::string itemText(KvsDB* db, int32_t object, int32_t index, bool* present = nullptr)
{
    int32_t item = 0;
    const bool has = kvs_oGetLinkJ(db, object, index, &item) == 0 && item > 0;
    if (present)
        *present = has;
    std::string text;
    if (has)
        kvso_sGet(db, item, &text);
    return text;
}

inline int64_t itemInt(KvsDB* db, int32_t object, int32_t index, bool* present = nullptr)
{
    int32_t item = 0;
    const bool has = kvs_oGetLinkJ(db, object, index, &item) == 0 && item > 0;
    if (present)
        *present = has;
    int64_t value = 0;
    if (has)
        kvs_iGet(db, item, &value);
    return value;
}

// The objects of list, recursively, as stored.
inline std::vector<Obj> readList(KvsDB* db, int32_t list)
{
    const int32_t dirMask = kvsq_d2GetR(db, FSI_PATH_DIR_MASK);
    std::vector<Obj> out;
    const int32_t n = kvs_tlCount(db, list);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t id = kvs_tlGet(db, list, i);
        Obj o;
        o.folder = kvs_oGetMask(db, id) == dirMask;
        o.name = itemText(db, id, 0);
        o.diz = itemText(db, id, 1, &o.hasDiz);
        if (o.folder) {
            int32_t link = 0;
            if (kvs_oGetLinkJ(db, id, DIR_ITEM_LINK, &link) == 0 && link > 0)
                o.children = readList(db, link);
        } else {
            o.size = itemInt(db, id, FILE_ITEM_SIZE);
            o.time = itemInt(db, id, FILE_ITEM_TIME, &o.hasTime);
        }
        out.push_back(std::move(o));
    }
    return out;
}

inline std::vector<Obj> readImage(KvsDB* db)
{
    return readList(db, kvsq_d2GetR(db, FSI_PATH_IMAGE));
}

inline const Obj* find(const std::vector<Obj>& list, const std::string& name)
{
    for (const Obj& o : list) {
        if (o.name == name)
            return &o;
    }
    return nullptr;
}

} // namespace scankit
