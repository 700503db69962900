// Helpers of the catalogue tests: images built by hand in a slot and a fixture
// that leaves every slot free, with the shared test kit's recording Ui and
// temporary folder.
#pragma once

#include "base/globals.h"
#include "base/logs.h"
#include "base/ui.h"
#include "core/catalog/fsi.h"
#include "core/catalog/registry.h"
#include "tests/kit/testkit.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace catalogkit {

// Builds an "FSI Std" image in a slot through the store calls, the way the
// scanner lays it out; the slot is loaded and bound when done.
class ImageBuilder
{
public:
    explicit ImageBuilder(int32_t slot, std::string title = "Test image")
    {
        VirtualPanel& p = Slots[slot];
        db = &p.DB;
        kvs_dbStart(db);
        kvs_dbCreateDefault(db, 0);
        kvs_sSet(db, 0, title);
        const int32_t conf = kvsq_dsCreateDir(db, 1, FSI_DIR_CONF);
        image = kvsq_dsCreateDir(db, 1, FSI_DIR_IMAGE);
        kvsq_dsCreateDir(db, 1, FSI_DIR_ROOTS);
        kvsq_dsCreateDir(db, 1, FSI_DIR_RPS);
        kvs_dsWriteString(db, FSI_PATH_ROOT_DEFAULT, "/media/disc", 1, 4);
        const int32_t format = kvsq_dsCreateDir(db, conf, FSI_DIR_FORMAT);
        kvsq_dsCreateString(db, format, FSI_VAL_ID, FSI_FORMAT_ID);
        kvsq_dsCreateInt32(db, format, FSI_VAL_VER, FSI_FORMAT_VERSION, 4);
        kvsq_dsCreateString(db, format, FSI_VAL_DIZ, FSI_FORMAT_DIZ);
        const int32_t info = kvsq_dsCreateDir(db, conf, FSI_DIR_INFO);
        kvsq_dsCreateString(db, info, FSI_VAL_DIZ, "");
        kvsq_dsCreateInt32(db, info, FSI_VAL_CRTTIME, 0x58A46C00, 4); // 2024-05-04 13:32:00
        kvsq_dsCreateInt32(db, info, FSI_VAL_MODRTIME, 0x58A46C00, 4);
        kvsq_dsCreateString(db, info, FSI_VAL_PROGRAM, FSI_PROGRAM);
        kvsq_dsCreateString(db, info, FSI_VAL_CREATOR, "tester");
        kvsq_dsCreateInt32(db, info, FSI_VAL_SDT, 3, 4);
        kvsq_dsCreateDir(db, conf, FSI_DIR_VIEWER);
        const int32_t masks = kvsq_dsCreateDir(db, conf, FSI_DIR_MASKS);
        kvsq_dsCreateDir(db, masks, FSI_DIR_MASKS_DIR);
        kvsq_dsCreateDir(db, masks, FSI_DIR_MASKS_FILE);
        EXPECT_TRUE(CreateFsiMasks(db, &dirMask, &fileMask));
        p.Loaded = true;
        p.Modified = false;
        p.Title = title;
        RefreshSlot(slot, {});
    }

    // A folder object appended to list; returns the object (its children
    // list is childrenOf(object)).
    int32_t folder(int32_t list, const std::string& name, const std::string& diz = {})
    {
        const int32_t id = kvs_GetFirstFree(db);
        EXPECT_EQ(kvs_oCreate(db, id, dirMask, FSI_OBJECT_FLAGS), KVS_OK);
        setText(id, DIR_ITEM_NAME, name);
        int32_t link = 0;
        kvs_oItemCreate(db, id, DIR_ITEM_LINK, &link);
        kvs_tlNew(db, link, 2);
        if (!diz.empty())
            setText(id, DIR_ITEM_DIZ, diz);
        kvs_tlAdd(db, list, id);
        return id;
    }

    int32_t file(int32_t list, const std::string& name, int64_t size, int32_t time = 0,
                 const std::string& diz = {})
    {
        const int32_t id = kvs_GetFirstFree(db);
        EXPECT_EQ(kvs_oCreate(db, id, fileMask, FSI_OBJECT_FLAGS), KVS_OK);
        setText(id, FILE_ITEM_NAME, name);
        int32_t item = 0;
        kvs_oItemCreate(db, id, FILE_ITEM_SIZE, &item);
        kvs_iSet(db, item, size);
        if (time != 0) {
            kvs_oItemCreate(db, id, FILE_ITEM_TIME, &item);
            kvs_iSet(db, item, time);
        }
        if (!diz.empty())
            setText(id, FILE_ITEM_DIZ, diz);
        kvs_tlAdd(db, list, id);
        return id;
    }

    int32_t childrenOf(int32_t folderObject)
    {
        return kvs_oGetI(db, folderObject, DIR_ITEM_LINK, 0);
    }

    void setText(int32_t object, int32_t index, const std::string& text)
    {
        int32_t item = 0;
        kvs_oItemCreate(db, object, index, &item);
        kvs_sSet(db, item, text);
    }

    KvsDB* db = nullptr;
    int32_t image = 0;
    int32_t dirMask = 0;
    int32_t fileMask = 0;
};

using testkit::RecordingUi;
using testkit::TempDir;
using testkit::writeFile;

// Every slot free, no current image, a fresh buffered run log in log mode,
// the recording Ui installed.
class CatalogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        freeAll();
        LogMode = true;
        LogOpen(RunLog, tmp / "run.log", LOG_CREATE | LOG_BUFFERED, "ss");
        setUi(&ui);
    }
    void TearDown() override
    {
        setUi(nullptr);
        freeAll();
        LogFlush(RunLog, true, false);
        LogMode = false;
    }
    static void freeAll()
    {
        for (int32_t i = 0; i < SLOT_COUNT; ++i) {
            UnloadSlot(i);
            Slots[i].Title.clear();
            Slots[i].ImageFile.clear();
            Slots[i].Locked = 0;
        }
        CurrentImage = -1;
    }
    bool logged(const std::string& line) const
    {
        for (const std::string& l : RunLog.Buffer) {
            if (l == line)
                return true;
        }
        return false;
    }

    TempDir tmp{"catalog"};
    RecordingUi ui;
};

} // namespace catalogkit
