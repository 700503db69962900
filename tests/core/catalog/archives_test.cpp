// What archives hold, from the scan to the reader: entries stored as objects
// beside the image's tree, reached by walks that ask for them, by search and
// Go to, and by browsing; images without archives stay as they were; a
// helper that fails costs only its archive; hostile names stay names.
#include "catalogkit.h"
#include "core/browse/contentpanel.h"
#include "core/catalog/archives.h"
#include "core/catalog/objects.h"
#include "core/create/rescan.h"
#include "core/create/scan.h"
#include "core/search/imagesearch.h"
#include "core/search/results.h"
#include "tests/kit/makearchive.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <sys/stat.h>

namespace {

using namespace catalogkit;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testkit::Item;
using testkit::makeArchive;
namespace fs = std::filesystem;

struct Hits : SearchSink
{
    void addHit(const SearchHit& h) override
    {
        if (!h.imageRow)
            lines.push_back(std::string(h.caption) + " @" + std::to_string(h.archiveLevel));
        refs.push_back(h.ref);
    }
    std::vector<std::string> lines;
    std::vector<ResultRef> refs;
};

class ArchiveContents : public CatalogTest
{
protected:
    void SetUp() override
    {
        CatalogTest::SetUp();
        fs::create_directories(src / "sub");
        writeFile((src / "sub" / "backup.zip").string(),
                  makeArchive("zip", {{"inner/", "", true},
                                      {"inner/report.doc", "hello", false, 1600000000},
                                      {"b.txt", "abc"}}));
        writeFile((src / "readme.txt").string(), "plain");
    }

    // Scans src to an image file and loads it into slot 0.
    ScanOutcome scanAndLoad(const std::function<void(TScanSet&)>& change = {})
    {
        TScanSet set;
        set.Db = &Slots[0].DB;
        set.Source = src.string();
        set.Title = "Disc";
        set.ImageFile = image;
        set.SaveAtEnd = true;
        set.ArchiveHelper = KODAL_ARCHIVE_LISTER;
        if (change)
            change(set);
        ScanRunning = true;
        const ScanOutcome outcome = CreateFSI_Std(set);
        ScanRunning = false;
        kvs_dbDestroy(&Slots[0].DB);
        EXPECT_EQ(LoadFSI(image, 0), LOADFSI_OK);
        CurrentImage = 0;
        return outcome;
    }

    // "D path" / "F path size" of a walk from the image list.
    std::vector<std::string> walk(int32_t flags)
    {
        std::vector<std::string> out;
        fsiObject rec;
        bool flag = true;
        EnumerateObjects(
            0, [&](const fsiObject& o) { out.push_back("D " + o.Path + "\\" + o.Name); },
            [&](const fsiObject& o) {
                out.push_back("F " + o.Path + "\\" + o.Name + " " + std::to_string(o.Size) +
                              (o.ArchiveDepth > 0 ? " in" : "") +
                              (o.Contents > 0 ? " archive" : ""));
            },
            rec, flag, -1, flags | ENUM_FOLDER_NAMES);
        return out;
    }

    const fs::path src = fs::path(tmp.path) / "src";
    const std::string image = tmp / "disc.fsi.kvs";
};

TEST_F(ArchiveContents, ScanStoresEntriesThatWalksSearchAndBrowsingReach)
{
    const ScanOutcome outcome = scanAndLoad();
    EXPECT_EQ(outcome.Archives, 1);
    EXPECT_EQ(outcome.ArchiveEntries, 3);
    EXPECT_EQ(outcome.UnreadableArchives, 0);
    // The disc's own counts leave the entries out.
    EXPECT_EQ(outcome.Files, 2);
    EXPECT_EQ(CountImageContent(0).files, 2);

    // A walk that does not ask for archives is the walk of a reader that
    // knows nothing of them.
    EXPECT_THAT(walk(0),
                ElementsAre("D \\sub",
                            "F \\sub\\backup.zip " +
                                std::to_string(fs::file_size(src / "sub" / "backup.zip")) + "",
                            "F \\readme.txt 5"));
    const std::vector<std::string> inside = walk(ENUM_ARCHIVES);
    EXPECT_THAT(inside,
                ::testing::Contains(::testing::EndsWith(
                    "backup.zip " + std::to_string(fs::file_size(src / "sub" / "backup.zip")) +
                    " archive")));
    EXPECT_THAT(inside, ::testing::Contains("D \\sub\\backup.zip\\inner"));
    EXPECT_THAT(inside, ::testing::Contains("F \\sub\\backup.zip\\inner\\report.doc 5 in"));
    EXPECT_THAT(inside, ::testing::Contains("F \\sub\\backup.zip\\b.txt 3 in"));

    // Search finds the entry with the path through the archive; Go to enters it.
    SearchEngine engine;
    SearchRequest request;
    request.slot = 0;
    request.text = "report.doc";
    Hits hits;
    engine.start();
    engine.SearchImage(request, false, hits);
    ASSERT_THAT(hits.lines, ElementsAre("\\sub\\backup.zip\\inner\\report.doc @2"));
    const SearchGoToTarget target =
        SearchGoTo(hits.refs.back(), "\\sub\\backup.zip\\inner\\report.doc");
    EXPECT_TRUE(target.ok);
    EXPECT_EQ(target.select, hits.refs.back().object);
    EXPECT_EQ(PathLabelText(0), "/sub/backup.zip › inner/");
    ContentRows rows;
    rows.fill(0);
    EXPECT_GE(rows.rowOf(target.select), 0);
    EXPECT_THAT(ObjectInfo(0, target.select).lines,
                ::testing::Contains(
                    std::pair<std::string, std::string>("In archive", "backup.zip › inner")));
    // What can be opened of an entry is the archive itself.
    EXPECT_EQ(ObjectRealPath(0, target.select, NativeSeparator),
              (src / "sub" / "backup.zip").string());

    // Leaving the archive shows its row, which can be entered again.
    LeaveFolder();
    const int32_t archive = LeaveFolder();
    rows.fill(0);
    const int32_t row = rows.rowOf(archive);
    EXPECT_TRUE(rows.isArchive(row));
    EXPECT_FALSE(rows.isFolder(row));
    EXPECT_EQ(EnterFolder(archive), ENTER_OK);
    EXPECT_EQ(PathLabelText(0), "/sub/backup.zip › ");

    // The search option leaves archives out.
    request.archives = false;
    Hits none;
    engine.SearchImage(request, false, none);
    EXPECT_TRUE(none.lines.empty());
}

TEST_F(ArchiveContents, WithoutArchivesTheImageHasNothingNew)
{
    for (const bool read : {false, true}) {
        if (read)
            fs::remove(src / "sub" / "backup.zip");
        const ScanOutcome outcome = scanAndLoad([&](TScanSet& s) { s.ReadArchives = read; });
        EXPECT_EQ(outcome.Archives, 0);
        int32_t dir = 0;
        EXPECT_NE(kvs_d2GetR(&Slots[0].DB, FSI_PATH_ARCHIVES, &dir, 1, 4), KVS_OK) << read;
        EXPECT_EQ(walk(ENUM_ARCHIVES), walk(0));
        UnloadSlot(0);
    }
}

TEST_F(ArchiveContents, AFailingHelperOrDamagedArchiveCostsOnlyThatArchive)
{
    // Not an archive at all under an archive's name: an ordinary file, not counted.
    writeFile((src / "notes.zip").string(), "just a text, not an archive at all");
    // Too short to hold an entry: never handed to the helper.
    writeFile((src / "empty.zip").string(), "");
    // Cut short: counted, and stays an ordinary file.
    const std::string whole = makeArchive("7z", {{"a.txt", std::string(5000, 'a')}});
    writeFile((src / "cut.7z").string(), whole.substr(0, 40));
    ScanOutcome outcome = scanAndLoad();
    EXPECT_EQ(outcome.Archives, 1);
    EXPECT_EQ(outcome.UnreadableArchives, 1);
    EXPECT_EQ(outcome.Files, 5);
    UnloadSlot(0);

    const std::string crash = tmp / "crash.sh";
    writeFile(crash, "#!/bin/sh\nkill -SEGV $$\n");
    ::chmod(crash.c_str(), 0755);
    outcome = scanAndLoad([&](TScanSet& s) { s.ArchiveHelper = crash; });
    // A helper that dies cannot tell an archive from a text: all three count.
    EXPECT_EQ(outcome.Archives, 0);
    EXPECT_EQ(outcome.UnreadableArchives, 3);
    EXPECT_EQ(outcome.Files, 5);
    EXPECT_EQ(walk(ENUM_ARCHIVES), walk(0));
    EXPECT_THAT(RunLog.Buffer, ::testing::Contains(HasSubstr("Cannot read archive")));
}

// The comment typed on an entry inside an archive survives a rescan that
// finds the entry again, and is counted as going when the archive is gone.
TEST_F(ArchiveContents, ARescanKeepsACommentTypedOnAnEntry)
{
    scanAndLoad();
    SearchEngine engine;
    SearchRequest request;
    request.slot = 0;
    request.text = "report.doc";
    Hits hits;
    engine.start();
    engine.SearchImage(request, false, hits);
    ASSERT_EQ(hits.refs.size(), 1u);
    ASSERT_TRUE(SetObjectComment(0, hits.refs[0].object, "my report"));

    auto entryComments = [](int32_t slot) {
        std::vector<std::string> out;
        fsiObject rec;
        bool flag = true;
        EnumerateObjects(
            slot, [](const fsiObject&) {},
            [&](const fsiObject& o) {
                if (o.ArchiveDepth > 0 && !o.Diz.empty())
                    out.push_back(o.Name + ": " + o.Diz);
            },
            rec, flag, -1, ENUM_ARCHIVES);
        return out;
    };
    auto rescan = [&] {
        TScanSet set;
        set.Source = src.string();
        set.ArchiveHelper = KODAL_ARCHIVE_LISTER;
        ScanRunning = true;
        RescanPlan plan = PrepareRescan(0, 1, set);
        ScanRunning = false;
        return plan;
    };

    RescanPlan plan = rescan();
    ASSERT_TRUE(plan.Completed);
    EXPECT_EQ(plan.DescriptionsKept, 1);
    EXPECT_EQ(plan.DescriptionsLost, 0);
    // Nothing inside the archive is reported: the archive is the same file.
    EXPECT_TRUE(plan.Diff.same());
    EXPECT_THAT(entryComments(1), ElementsAre("report.doc: my report"));
    Slots[1].Modified = false;
    UnloadSlot(1);

    fs::remove(src / "sub" / "backup.zip");
    plan = rescan();
    ASSERT_TRUE(plan.Completed);
    EXPECT_EQ(plan.DescriptionsKept, 0);
    EXPECT_EQ(plan.DescriptionsLost, 1);
    EXPECT_EQ(plan.Diff.Removed, 1);
    EXPECT_TRUE(entryComments(1).empty());
    Slots[1].Modified = false;
    UnloadSlot(1);
}

TEST_F(ArchiveContents, NamesStayNamesAndRemovalTakesTheContents)
{
    ImageBuilder b(0);
    const int32_t folder = b.folder(b.image, "disc");
    const int32_t zip = b.file(b.childrenOf(folder), "x.zip", 10);
    const std::vector<ArchiveEntryIn> entries = {
        {"../../etc/passwd", 1}, {"/abs/x", 2}, {"", 3}, {"a//./b", 4}, {"///", 5}};
    ASSERT_GT(AddArchiveContents(b.db, zip, b.dirMask, b.fileMask, entries), 0);
    CurrentImage = 0;
    const std::vector<std::string> walked = walk(ENUM_ARCHIVES);
    EXPECT_THAT(walked, ::testing::IsSupersetOf(
                            {"D \\disc\\x.zip\\..", "D \\disc\\x.zip\\..\\..",
                             "F \\disc\\x.zip\\..\\..\\etc\\passwd 1 in",
                             "F \\disc\\x.zip\\abs\\x 2 in", "F \\disc\\x.zip\\ 3 in",
                             "F \\disc\\x.zip\\a\\b 4 in", "F \\disc\\x.zip\\/// 5 in"}));
    // An entry's real path is never built from its names.
    ASSERT_EQ(EnterFolder(folder), ENTER_OK);
    ASSERT_EQ(EnterFolder(zip), ENTER_OK);
    EXPECT_EQ(ObjectRealPath(0, kvs_tlGet(b.db, CurrentList(b.db), 0), NativeSeparator),
              "/media/disc/disc/x.zip");

    // Removing the folder takes the archive's contents with it.
    LeaveFolder();
    LeaveFolder();
    ASSERT_TRUE(RemoveObject(0, b.image, folder));
    EXPECT_EQ(ArchiveIndex(b.db, b.fileMask).size(), 0u);
    EXPECT_TRUE(walk(ENUM_ARCHIVES).empty());
}

} // namespace
