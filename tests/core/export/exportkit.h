// Helpers of the export tests: a temporary Kodal folder with an Images
// folder, a templates store whose templates are their own names ("{Dir1}"),
// images built through the store calls and saved as files, and page reading.
#pragma once

#include "core/browse/imagestree.h"
#include "core/export/htmlexport.h"
#include "tests/core/catalog/catalogkit.h"

#include <algorithm>
#include <functional>

namespace exportkit {

namespace fs = std::filesystem;
using catalogkit::ImageBuilder;
using testkit::readFile;

// Lines joined the way the export writes them: each followed by CR LF.
inline std::string crlf(std::initializer_list<std::string> lines)
{
    std::string out;
    for (const std::string& l : lines)
        out += l + "\r\n";
    return out;
}

// Every regular file below root, relative to it, sorted.
inline std::vector<std::string> filesBelow(const std::string& root)
{
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(root, ec))
        if (e.is_regular_file())
            out.push_back(fs::relative(e.path(), root).string());
    std::sort(out.begin(), out.end());
    return out;
}

// Picture bytes stored at the picture nodes of the test store.
inline std::string pictureBytes(int32_t node)
{
    return "\xFF\xD8 picture " + std::to_string(node);
}

// A templates store in memory: every template is "{Name}", every picture its
// pictureBytes().
inline void buildTemplates(KvsDB* db)
{
    kvs_dbStart(db);
    kvs_dbCreateDefault(db, 0);
    for (const ExportPicture& p : ExportPictures) {
        KvsVariant value;
        value.type = KVS_VAR_BYTES;
        value.s = pictureBytes(p.Node);
        int32_t id = p.Node;
        EXPECT_EQ(kvs_New(db, id, KVS_KIND_TEXT), KVS_OK);
        EXPECT_EQ(kvs_vSet(db, &id, value, -1), KVS_OK);
    }
    for (const char* name : ExportTemplateNames)
        EXPECT_EQ(kvs_dsWriteString(db, name, std::string("{") + name + "}", 1, 4), KVS_OK);
}

// The root folder "root" (Images inside it) and the export folder "out" in
// a temporary folder; slots free before and after.
class ExportTest : public catalogkit::CatalogTest
{
protected:
    void SetUp() override
    {
        CatalogTest::SetUp();
        SetRootFolder(tmp / "root");
        fs::create_directories(ImagesFolder);
        out = tmp / "out";
        buildTemplates(&templates);
    }
    void TearDown() override
    {
        kvs_dbDestroy(&templates);
        CatalogTest::TearDown();
    }

    // Builds an image in a free slot with fill, saves it as the image file
    // relPath (below the Images folder, without ".fsi.kvs") and frees the slot.
    void makeImage(const std::string& relPath, const std::function<void(ImageBuilder&)>& fill = {})
    {
        const int32_t slot = FirstFreeSlot();
        ImageBuilder b(slot, relPath);
        if (fill)
            fill(b);
        const std::string file = ImagesFolder + "/" + relPath + ".fsi.kvs";
        fs::create_directories(fs::path(file).parent_path());
        ASSERT_EQ(kvs_dbSave(&Slots[slot].DB, file, 2), KVS_OK);
        UnloadSlot(slot);
    }

    ExportResult runExport(ExportKind kind, const std::string& entry, bool perFolder,
                           bool run = true)
    {
        tree.load("My computer", true);
        HtmlExport exporter(&templates, tree, log);
        ExportRequest request;
        request.Kind = kind;
        request.Entry = entry;
        request.Folder = out + "/";
        request.PerFolder = perFolder;
        request.Run = run;
        return exporter.run(request);
    }

    std::string page(const std::string& rel) const { return readFile(out + "/Export/" + rel); }

    KvsDB templates{};
    ImagesTree tree;
    ExportLogLines log;
    std::string out;
};

} // namespace exportkit
