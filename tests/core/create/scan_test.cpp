/*
 * Tests the standard scanner, CreateFSI_Std, against real folders made in the kit's temporary
 * directory, checking the stored image against the tree that readdir and lstat report. ScannerTest
 * gives each test a fresh src folder and a TScanSet that scans it into the fixture's own KvsDB. It
 * raises ScanRunning before each scan, since a scan stops once that flag drops. expectedTree and
 * flat turn both sides into indented text lines, so a mismatch shows up as a readable diff of
 * names, sizes and times. The tests cover entry order, exclusion and include masks, the header
 * layout, time zones, cancelling, saving, reporting, permissions and very deep paths.
 */
#include "cli/commands.h"
#include "core/create/scan.h"
#include "core/settings/lang.h"
#include "platform/volumes.h"
#include "tests/core/create/scankit.h"
#include "tests/kit/unprivileged.h"

#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <gmock/gmock.h>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace scankit;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// The tree as the file system lists it: each folder's sub-folders in the
// order readdir returns them, then its other entries in that order, with the
// entries' own (lstat) sizes and times.
std::vector<Obj> expectedTree(const std::string& path, bool withTimes)
{
    // Folders and other entries are gathered apart so that folders can come first; within each
    // group readdir's own order is kept unsorted, since that is the order the scanner is expected
    // to store.
    std::vector<Obj> folders, files;
    DIR* d = ::opendir(path.c_str());
    if (d == nullptr)
        return {};
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        // lstat rather than stat, so a symbolic link is judged by itself: the "loop" link to "."
        // becomes a plain entry with the link's own size, and the recursion never follows it.
        struct stat st
        {
        };
        ::lstat((path + "/" + name).c_str(), &st);
        Obj o;
        o.name = name;
        if (S_ISDIR(st.st_mode)) {
            o.folder = true;
            o.children = expectedTree(path + "/" + name, withTimes);
            folders.push_back(std::move(o));
        } else {
            o.size = st.st_size;
            o.hasTime = withTimes;
            // Times are packed as local time with UnixTimeToPacked; without withTimes, hasTime
            // stays false and time stays 0, matching a scan with AddFileTime off.
            o.time = withTimes ? UnixTimeToPacked(st.st_mtime) : 0;
            files.push_back(std::move(o));
        }
    }
    ::closedir(d);
    folders.insert(folders.end(), files.begin(), files.end());
    return folders;
}

// Writes one line per object: "D name" for a folder, followed by its children indented two more
// spaces, or "F name size" with " t<time>" only when hasTime. Example: folder a holding a 3-byte
// file f with time 42 gives "D a" then "  F f 3 t42".
void flatten(const std::vector<Obj>& list, const std::string& indent, std::vector<std::string>& out)
{
    for (const Obj& o : list) {
        if (o.folder) {
            out.push_back(indent + "D " + o.name);
            flatten(o.children, indent + "  ", out);
        } else {
            out.push_back(indent + "F " + o.name + " " + std::to_string(o.size) +
                          (o.hasTime ? " t" + std::to_string(o.time) : ""));
        }
    }
}

std::vector<std::string> flat(const std::vector<Obj>& list)
{
    std::vector<std::string> out;
    flatten(list, "", out);
    return out;
}

class ScannerTest : public ScanTest
{
protected:
    void SetUp() override
    {
        ScanTest::SetUp();
        src = dir / "src";
        fs::create_directories(src);
    }
    // The database is destroyed and the global ScanRunning cleared, so no test inherits an image
    // or a running flag from the one before.
    void TearDown() override
    {
        kvs_dbDestroy(&db);
        ScanRunning = false;
        ScanTest::TearDown();
    }

    // Baseline settings with file times on; each test changes fields on its own copy.
    TScanSet settings()
    {
        TScanSet set;
        set.Db = &db;
        set.Source = src.string();
        set.Title = "Disc";
        set.Description = "First disc";
        set.Creator = "Ann";
        set.AddFileTime = true;
        return set;
    }

    // ScanRunning must be true before CreateFSI_Std starts, because the walk stops as soon as it
    // is false (see the cancel test). The set is taken by value, so changes the scanner makes to
    // it stay out of the caller's copy.
    ScanOutcome scan(TScanSet set)
    {
        ScanRunning = true;
        return CreateFSI_Std(set);
    }

    fs::path src;
    KvsDB db{};
};

TEST_F(ScannerTest, StoresEveryEntryFoldersFirstInFileSystemOrder)
{
    write("src/a/f", "fff");
    write("src/a/b/g", "gg");
    write("src/.hidden", "h");
    write("src/.hidden_dir/x", "");
    write("src/c/one", "1");
    write("src/c/two", "22");
    write("src/top.txt", "top");
    // A 5 GiB file that takes no space.
    const fs::path big = src / "big.bin";
    std::ofstream(big).close();
    // A sparse file of 5 × 2^30 = 5368709120 bytes, past the 32-bit range, checks that sizes are
    // stored without being cut short.
    fs::resize_file(big, 5368709120ull);
    // A link loop and a FIFO: stored as entries, never followed or opened.
    fs::create_directory_symlink(".", src / "loop");
    // Opening a FIFO for reading blocks until a writer appears, so the scan finishing at all shows
    // that pipe.mp3 was not opened for a description.
    ASSERT_EQ(::mkfifo((src / "pipe.mp3").c_str(), 0600), 0);

    TScanSet set = settings();
    set.AutoDiz = true;
    set.AutoDizId3 = true;
    const ScanOutcome outcome = scan(set);

    // A scan that ends normally leaves ScanRunning true; only a stop request lowers it.
    ASSERT_TRUE(ScanRunning);
    EXPECT_TRUE(outcome.Completed);
    const std::vector<Obj> image = readImage(&db);
    EXPECT_EQ(flat(image), flat(expectedTree(src.string(), true)));
    // Folders: a, a/b, .hidden_dir, c = 4. Files: f, g, .hidden, x, one, two, top.txt, big.bin,
    // loop, pipe.mp3 = 10, so the link and the FIFO count as files.
    EXPECT_EQ(outcome.Folders, 4);
    EXPECT_EQ(outcome.Files, 10);

    // The fixed parts of that order: a holds b and then f; b holds g.
    const Obj* a = find(image, "a");
    ASSERT_NE(a, nullptr);
    EXPECT_THAT(flat(a->children), ElementsAre("D b", HasSubstr("F g 2 t"), HasSubstr("F f 3 t")));
    EXPECT_EQ(find(image, "big.bin")->size, 5368709120);
    ASSERT_NE(find(image, "loop"), nullptr);
    EXPECT_FALSE(find(image, "loop")->folder);
    // lstat gives a symbolic link's size as the length of its target text, here "." = 1 byte.
    EXPECT_EQ(find(image, "loop")->size, 1);
    ASSERT_NE(find(image, ".hidden"), nullptr);
    ASSERT_NE(find(image, ".hidden_dir"), nullptr);
    // The FIFO got no description and was not read.
    EXPECT_FALSE(find(image, "pipe.mp3")->hasDiz);
    EXPECT_EQ(find(image, "pipe.mp3")->size, 0);
    // Folders carry no description or size of their own.
    EXPECT_FALSE(a->hasDiz);
}

TEST_F(ScannerTest, ExcludedNamesAreSkippedWithEverythingBelow)
{
    write("src/$RECYCLE.BIN/deleted.doc", "x");
    write("src/@eaDir/thumb.jpg", "x");
    write("src/.Trash-1000/files/old", "x");
    write("src/keep/Über.tmp", "x");
    write("src/keep/über.txt", "x");
    write("src/keep/song.mp3", "x");
    write("src/trash-not-hidden/kept", "x");

    TScanSet set = settings();
    // Patterns match regardless of case, including ü against Ü, and the empty pattern excludes
    // nothing. Excluded: $RECYCLE.BIN, @eaDir, .Trash-1000 and Über.tmp = 4; "trash-not-hidden"
    // lacks the leading dot, so it stays. Entries inside an excluded folder are not counted,
    // leaving 2 folders (keep, trash-not-hidden) and 3 files (über.txt, song.mp3, kept).
    set.ExcludePatterns = {"$recycle.bin", "@EADIR", ".trash-*", "ü*.TMP", ""};
    const ScanOutcome outcome = scan(set);

    ASSERT_TRUE(outcome.Completed);
    const std::vector<Obj> image = readImage(&db);
    std::vector<std::string> top;
    for (const Obj& o : image)
        top.push_back(o.name);
    EXPECT_THAT(top, ::testing::UnorderedElementsAre("keep", "trash-not-hidden"));
    std::vector<std::string> kept;
    for (const Obj& o : find(image, "keep")->children)
        kept.push_back(o.name);
    EXPECT_THAT(kept, ::testing::UnorderedElementsAre("über.txt", "song.mp3"));
    EXPECT_EQ(outcome.Excluded, 4);
    EXPECT_EQ(outcome.Folders, 2);
    EXPECT_EQ(outcome.Files, 3);
}

TEST_F(ScannerTest, WithoutFileTimesNoObjectHasATime)
{
    write("src/a/f", "x");
    write("src/g", "y");
    TScanSet set = settings();
    set.AddFileTime = false;
    scan(set);
    EXPECT_EQ(flat(readImage(&db)), flat(expectedTree(src.string(), false)));
}

TEST_F(ScannerTest, HeaderIsWrittenInSchemaOrder)
{
    TScanSet set = settings();
    // The trailing "//" on the source is expected to be trimmed before the path is stored as the
    // default root.
    set.Source = src.string() + "//";
    scan(set);

    EXPECT_TRUE(IsFsiImage(&db));
    std::string title;
    kvs_sGet(&db, 0, &title);
    EXPECT_EQ(title, "Disc");
    auto text = [&](std::string_view path) {
        std::string out;
        EXPECT_EQ(kvsq_dsReadString(&db, path, "<missing>", 1, 4, &out), 0) << path;
        return out;
    };
    auto number = [&](std::string_view path) { return kvsq_dsReadInt32(&db, path, -12345, 1, 4); };
    EXPECT_EQ(text(FSI_PATH_ROOT_DEFAULT), src.string());
    EXPECT_EQ(text(FSI_PATH_FORMAT_ID), "FSI Std");
    EXPECT_EQ(number(FSI_PATH_FORMAT_VER), 3);
    EXPECT_EQ(text(FSI_PATH_FORMAT_DIZ), "FSI Std");
    // The format's param node is expected to be absent; lookups of a missing path return an id
    // below 1.
    EXPECT_LT(kvsq_d2GetR(&db, FSI_PATH_FORMAT_PARAM), 1);
    EXPECT_EQ(text(FSI_PATH_INFO_DIZ), "First disc");
    EXPECT_EQ(text(FSI_PATH_INFO_PROGRAM), "Kodal 0.93");
    EXPECT_EQ(text(FSI_PATH_INFO_CREATOR), "Ann");
    EXPECT_EQ(number(FSI_PATH_INFO_SDT), driveTypeOf(src.string()));
    const int32_t created = number(FSI_PATH_INFO_CRTTIME);
    EXPECT_NE(PackedToText(created), "");
    // A freshly created image carries the same time as both creation and modification time.
    EXPECT_EQ(number(FSI_PATH_INFO_MODRTIME), created);
    // An empty source folder gives an empty "image" list.
    EXPECT_EQ(kvs_tlCount(&db, kvsq_d2GetR(&db, FSI_PATH_IMAGE)), 0);
    // After the scan the navigation stack is left at depth 0, pointing at the "image" list.
    EXPECT_EQ(db.NavStack[0], kvsq_d2GetR(&db, FSI_PATH_IMAGE));
    EXPECT_EQ(db.NavDepth, 0);

    // A fresh database hands out ids in creation order, so ascending ids are
    // the order the header was made in ("sn" and "label" only when known).
    std::vector<std::string> order = {".conf",
                                      "image",
                                      "roots",
                                      "rps",
                                      "roots/default",
                                      ".conf/format",
                                      ".conf/format/id",
                                      ".conf/format/ver",
                                      ".conf/format/diz",
                                      ".conf/info",
                                      ".conf/info/diz",
                                      ".conf/info/crttime",
                                      ".conf/info/modrtime",
                                      ".conf/info/program",
                                      ".conf/info/creator"};
    for (const char* optional : {".conf/info/sn", ".conf/info/label"}) {
        if (kvsq_d2GetR(&db, optional) > 0)
            order.emplace_back(optional);
    }
    for (const char* rest :
         {".conf/info/SDT", ".conf/viewer", ".conf/masks", ".conf/masks/dir", ".conf/masks/file",
          ".conf/masks/dir/DirMask", ".conf/masks/file/FileMask"})
        order.emplace_back(rest);
    // Starting at 1 makes every listed path prove it exists, because a missing path gives an id
    // below 1, and each id must be strictly larger than the one before.
    int32_t previous = 1;
    for (const std::string& path : order) {
        const int32_t id = kvsq_d2GetR(&db, path);
        EXPECT_GT(id, previous) << path;
        previous = id;
    }
}

// File times around daylight-saving changes (Berlin: whole hours; Lord Howe:
// half an hour) pack to the same local time as a lookup of each stamp.
TEST_F(ScannerTest, FileTimesFollowTheLocalZoneAcrossChanges)
{
    // The caller's TZ is saved so it can be restored (or unset) after both zones have run.
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    const std::time_t changes[] = {1711846800, 1729990800,  // Berlin, 2024
                                   1712404800, 1728145800}; // Lord Howe, 2024
    for (const char* zone : {"Europe/Berlin", "Australia/Lord_Howe"}) {
        ::setenv("TZ", zone, 1);
        ::tzset();
        fs::remove_all(src);
        fs::create_directories(src);
        int n = 0;
        for (const std::time_t change : changes) {
            // Offsets straddle each change by a second, half an hour, an hour and a day, because
            // Lord Howe moves by only 30 minutes: 10 offsets × 4 changes = 40 files per zone.
            for (const int delta : {-86400, -3601, -1800, -1, 0, 1, 1799, 1800, 3600, 86399}) {
                const fs::path p = write("src/f" + std::to_string(n++), "");
                // Access and modification times are both set; only the modification time is
                // compared.
                const timespec times[2] = {{change + delta, 0}, {change + delta, 0}};
                ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
            }
        }
        // The previous zone's image is destroyed so each scan starts from an empty database.
        kvs_dbDestroy(&db);
        scan(settings());
        EXPECT_EQ(flat(readImage(&db)), flat(expectedTree(src.string(), true))) << zone;
    }
    if (old)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

// Trailing separators of either kind, / or \, are removed, but a path made only of slashes keeps
// one "/", and an empty source stays empty.
TEST(ScanSourceText, TrimsSeparatorsButKeepsTheRoot)
{
    EXPECT_EQ(ScanSourceText("/"), "/");
    EXPECT_EQ(ScanSourceText("///"), "/");
    EXPECT_EQ(ScanSourceText("/media/cd/"), "/media/cd");
    EXPECT_EQ(ScanSourceText("/home/music\\/"), "/home/music");
    EXPECT_EQ(ScanSourceText(""), "");
}

TEST_F(ScannerTest, CancelledScanLeavesTheSlotEmptyAndSaysSo)
{
    for (int i = 0; i < 5; ++i)
        write("src/d" + std::to_string(i) + "/f", "x");
    // The fake Ui counts event calls, which happen once per folder; dropping ScanRunning on the
    // third call stops the walk part-way.
    fakeUi.onEvents = [](int n) {
        if (n == 3)
            ScanRunning = false;
    };
    TScanSet set = settings();
    set.Report = true;
    set.ImageFile = (dir / "never.fsi.kvs").string();
    set.SaveAtEnd = true;
    const ScanOutcome outcome = scan(set);

    EXPECT_FALSE(ScanRunning);
    EXPECT_FALSE(outcome.Completed);
    // A stopped scan leaves no database behind, and nothing is written to ImageFile even though
    // SaveAtEnd asks for it.
    EXPECT_EQ(db.Impl, nullptr);
    EXPECT_FALSE(fs::exists(dir / "never.fsi.kvs"));
    ASSERT_FALSE(fakeUi.scanTexts.empty());
    EXPECT_EQ(fakeUi.scanTexts.back(), LP_String(1036));
    ASSERT_EQ(fakeUi.messages.size(), 1u);
    EXPECT_EQ(fakeUi.messages[0], "Scan aborted by user.");
    EXPECT_EQ(fakeUi.messageBoxes[0].icon, UiIcon::Error);
    // Events run once per folder, so the walk stopped early.
    EXPECT_EQ(fakeUi.events, 3);
}

TEST_F(ScannerTest, CompletedScanSavesAndReports)
{
    write("src/a/f", "x");
    TScanSet set = settings();
    set.Report = true;
    set.ImageFile = (dir / "disc.fsi.kvs").string();
    set.SaveAtEnd = true;
    const ScanOutcome outcome = scan(set);

    EXPECT_TRUE(outcome.SaveAttempted);
    EXPECT_EQ(outcome.SaveResult, 0);
    KvsDB loaded{};
    ASSERT_EQ(kvs_dbLoad(&loaded, set.ImageFile, 3), 0);
    EXPECT_TRUE(IsFsiImage(&loaded));
    // The saved and reloaded image must flatten to the same lines as the one still in memory.
    EXPECT_EQ(flat(readImage(&loaded)), flat(readImage(&db)));
    kvs_dbDestroy(&loaded);
    EXPECT_THAT(fakeUi.scanTexts, ::testing::Contains("Save image to \"" + set.ImageFile + "\""));
    EXPECT_EQ(fakeUi.scanTexts.back(), "Done.");
    ASSERT_EQ(fakeUi.messages.size(), 1u);
    EXPECT_EQ(fakeUi.messages[0], "Scan is done.");
    EXPECT_EQ(fakeUi.messageBoxes[0].icon, UiIcon::Information);
    EXPECT_TRUE(logHas("Save file to \"" + set.ImageFile + "\" ..."));
    EXPECT_TRUE(logHas("CreateFSI_Std()"));
    EXPECT_TRUE(logHas("CreateFSI_Std() normal end"));
}

TEST_F(ScannerTest, FailedSaveKeepsTheImageAndReportsAnError)
{
    write("src/f", "x");
    TScanSet set = settings();
    set.Report = true;
    // The parent folder does not exist, so the save fails. The scan still counts as completed and
    // the image stays in the database.
    set.ImageFile = (dir / "missing" / "disc.fsi.kvs").string();
    set.SaveAtEnd = true;
    const ScanOutcome outcome = scan(set);

    EXPECT_TRUE(ScanRunning);
    EXPECT_TRUE(outcome.Completed);
    EXPECT_NE(outcome.SaveResult, 0);
    EXPECT_EQ(readImage(&db).size(), 1u);
    ASSERT_EQ(fakeUi.messages.size(), 1u);
    EXPECT_EQ(fakeUi.messageBoxes[0].icon, UiIcon::Error);
    EXPECT_THAT(fakeUi.messages[0], HasSubstr("Error ("));
    EXPECT_NE(fakeUi.scanTexts.back(), "Done.");
}

TEST_F(ScannerTest, ProgressGoesToItsTargetAndToTheLogInLogMode)
{
    write("src/sub/f", "x");
    LogMode = true;
    TScanSet set = settings();
    set.ProgressTarget = ScanTarget::WizardScanLabel;
    set.Report = true;
    scan(set);

    EXPECT_THAT(fakeUi.scanTargets, ::testing::Each(ScanTarget::WizardScanLabel));
    // With Report set, the progress texts still go only to the chosen target, one for each
    // subfolder, and no message box is shown.
    EXPECT_THAT(fakeUi.scanTexts, ElementsAre("Creating format fields ... ", "Start scan ...",
                                              (src / "sub").string(), "Done."));
    EXPECT_TRUE(logHas("[ECHO2] " + (src / "sub").string()));
    EXPECT_TRUE(logHas("[TheOut]  >BEGIN"));
    EXPECT_TRUE(logHas("[TheOut]  >END"));
    // Reports are the create dialog's alone.
    EXPECT_TRUE(fakeUi.messages.empty());
}

TEST_F(ScannerTest, MissingSourceGivesAnEmptyImage)
{
    TScanSet set = settings();
    set.Source = (dir / "nothing").string();
    const ScanOutcome outcome = scan(set);
    EXPECT_TRUE(outcome.Completed);
    // A source that does not exist counts as one unreadable folder, yet the scan completes with an
    // empty image.
    EXPECT_EQ(outcome.UnreadableFolders, 1);
    EXPECT_TRUE(readImage(&db).empty());
}

TEST_F(ScannerTest, UnreadableFolderContributesNothing)
{
    write("src/locked/secret", "x");
    write("src/open/f", "x");
    // Permission checks are ignored for a privileged user, so the checks run inside
    // unprivileged::run and return one bool; permissions are restored before the image is
    // inspected.
    const auto outcome = unprivileged::run(dir.string(), [&] {
        fs::permissions(src / "locked", fs::perms::none);
        const ScanOutcome scanned = scan(settings());
        fs::permissions(src / "locked", fs::perms::owner_all);
        const std::vector<Obj> image = readImage(&db);
        const Obj* locked = find(image, "locked");
        const Obj* open = find(image, "open");
        return scanned.Completed && scanned.UnreadableFolders == 1 && locked != nullptr &&
               locked->children.empty() && open != nullptr && open->children.size() == 1u;
    });
    EXPECT_EQ(outcome, unprivileged::Passed) << unprivileged::describe(outcome);
}

// A folder that can be listed but not looked into (r-- without x): its files
// cannot be stored. The scan says so for the folder, counts it with the
// unreadable ones, and the count reaches the run log and kodal-cli's summary.
TEST_F(ScannerTest, FolderWithoutSearchPermissionIsCounted)
{
    write("src/listed/secret", "x");
    write("src/listed/inner/f", "x");
    write("src/open/f", "x");
    const fs::path listed = src / "listed";
    const auto outcome = unprivileged::run(dir.string(), [&] {
        // owner_read without execute lets the folder be listed but not entered. That gives 2
        // unreadable folders: "listed" itself, which cannot be looked into, and "inner", which
        // cannot be read. Only open/f is stored, so Files is 1, and the command-line summary
        // counts 3 folders (listed, inner, open).
        fs::permissions(listed, fs::perms::owner_read);
        const ScanOutcome scanned = scan(settings());
        std::ostringstream out, err;
        const int rc = runScan({src.string(), "-o", (dir / "cli.fsi.kvs").string()}, out, err);
        fs::permissions(listed, fs::perms::owner_all);
        const std::vector<Obj> image = readImage(&db);
        const Obj* folder = find(image, "listed");
        return scanned.Completed && scanned.UnreadableFolders == 2 && scanned.Files == 1 &&
               folder != nullptr && folder->children.size() == 1u &&
               logHas("[ERROR] Cannot look into folder \"" + listed.string() +
                      "\": Permission denied") &&
               logHas("[ERROR] Cannot read folder \"" + (listed / "inner").string() +
                      "\": Permission denied") &&
               logHas("[ERROR] Folders that could not be read: 2") && rc == CliOk &&
               std::regex_search(out.str(), std::regex(": 3 folders, 1 files in [0-9.]+ s; "
                                                       "2 folders could not be read\n$"));
    });
    EXPECT_EQ(outcome, unprivileged::Passed) << unprivileged::describe(outcome);
}

// Relative paths far beyond 255 characters, and beyond what the system takes
// as one path, keep their full names and their descriptions.
TEST_F(ScannerTest, DeepTreesKeepFullNamesAndDescriptions)
{
    const std::string level(100, 'n');
    // The tree is built one level at a time with mkdirat and openat on an open folder handle,
    // because the full path, about 45 × 101 characters, is longer than the system accepts as one
    // path.
    int fd = ::open(src.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    const int depth = 45; // about 4,500 characters below the source
    for (int i = 0; i < depth; ++i) {
        ASSERT_EQ(::mkdirat(fd, level.c_str(), 0700), 0);
        const int sub = ::openat(fd, level.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = sub;
        ASSERT_GE(fd, 0);
    }
    // Each name stays short enough for a single entry: 211 characters for the file, 100 for each
    // folder.
    const std::string file = std::string(200, 'f') + "-readme.txt";
    const int out = ::openat(fd, file.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(out, 0);
    ASSERT_EQ(::write(out, "Deep text", 9), 9);
    ::close(out);
    ::close(fd);

    TScanSet set = settings();
    set.AutoDiz = true;
    set.IncludeByMask = true;
    set.IncludeMasks = {"*readme*.txt"};
    const ScanOutcome outcome = scan(set);

    EXPECT_EQ(outcome.Folders, depth);
    std::vector<Obj> list = readImage(&db);
    for (int i = 0; i < depth; ++i) {
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].name, level);
        // The children are copied before list is replaced, since they belong to the very element
        // that the assignment destroys.
        list = std::vector<Obj>(list[0].children);
    }
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, file);
    EXPECT_EQ(list[0].diz, "Deep text");
}

// Here the scanner's lower-casing shows up in the caller's record, so CreateFSI_Std is called
// directly with the local set; the by-value scan() helper would hide that change. ScanRunning is
// raised by hand for the same reason.
TEST_F(ScannerTest, IncludeMasksAreLowerCasedInTheCallersRecord)
{
    TScanSet set = settings();
    set.IncludeMasks = {"*ReadMe*.TXT", "Files.BBS"};
    ScanRunning = true;
    CreateFSI_Std(set);
    EXPECT_THAT(set.IncludeMasks, ElementsAre("*readme*.txt", "files.bbs"));
}

} // namespace
