/*
 * Tests WalkFolder and WalkFolderSimple against a temporary tree that SetUp builds with hidden
 * names, a 5 GiB sparse file, a FIFO, two directory symlinks (one pointing back at the root) and
 * nested folders. Each test runs a walk into a Recorder, whose callbacks append folder and file
 * events in call order and keep each file's WalkEntry by relative path. paths() turns the events
 * into "D "/"F " strings for unordered comparison, while walkOrderHolds checks depth-first order
 * on the raw event list. Relative paths use backslashes; the root is a single backslash, or empty
 * when the root mark is off.
 */
#include "base/folderwalk.h"
#include "tests/kit/testkit.h"
#include "tests/kit/unprivileged.h"

#include <fcntl.h>
#include <filesystem>
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using ::testing::UnorderedElementsAreArray;

namespace {

// One callback as it arrived, so the order checks can work on the exact sequence the walk
// produced.
struct Event
{
    // True for events from the folder callback, false for events from the file callback.
    bool folder;
    std::string path;
    std::string name; // folder name, or the entry's name for files
};

// Collects both callbacks' output in one place; the lambdas capture this, so the Recorder must
// stay alive and in place while WalkFolder runs.
struct Recorder
{
    std::vector<Event> events;
    std::map<std::string, WalkEntry> entries;

    WalkFileCallback files()
    {
        return [this](const std::string& rel, const WalkEntry& e) {
            events.push_back({false, rel, e.Name});
            // Keyed by relative path; a repeated path would overwrite the earlier entry, while
            // events keeps both.
            entries[rel] = e;
        };
    }
    WalkFolderCallback folders()
    {
        return [this](const std::string& rel, const std::string& name) {
            events.push_back({true, rel, name});
        };
    }
    // Keeps the event order and filters by kind, so a folder event for \sub becomes "D \sub" and a
    // file event for \a.txt becomes "F \a.txt".
    std::vector<std::string> paths(bool folders, bool files) const
    {
        std::vector<std::string> out;
        for (const Event& e : events) {
            if ((e.folder && folders) || (!e.folder && files))
                out.push_back((e.folder ? "D " : "F ") + e.path);
        }
        return out;
    }
};

// Cuts at the last backslash: \sub\deep gives \sub, while \a.txt and \sub give an empty parent
// because their only backslash is at index 0.
std::string parentOf(const std::string& path)
{
    const auto cut = path.rfind('\\');
    return cut == std::string::npos || cut == 0 ? std::string() : path.substr(0, cut);
}

bool isBelow(const std::string& path, const std::string& folder)
{
    // The trailing backslash stops \subx from counting as below \sub; an empty folder means the
    // root, which contains everything.
    return folder.empty() || path.rfind(folder + "\\", 0) == 0;
}

// Depth-first order: a folder's callback comes first, then its files, then its
// sub-folders, each sub-folder's whole subtree before the next one.
::testing::AssertionResult walkOrderHolds(const std::vector<Event>& events)
{
    // The first callback must be a folder event, which is the root.
    if (events.empty() || !events[0].folder)
        return ::testing::AssertionFailure() << "the root folder is not reported first";
    for (std::size_t k = 1; k < events.size(); ++k) {
        const Event& e = events[k];
        if (e.path == "\\" || e.path.empty())
            return ::testing::AssertionFailure() << "root reported twice";
        // Top-level entries get an empty parent, so the search below is skipped and p stays 0, the
        // root's index.
        const std::string parent = parentOf(e.path);
        std::size_t p = 0;
        if (!parent.empty()) {
            // Linear search for the parent's folder event among earlier events; reaching k means
            // the parent was never reported before this entry.
            while (p < k && !(events[p].folder && events[p].path == parent))
                ++p;
            if (p == k)
                return ::testing::AssertionFailure() << e.path << " comes before its folder";
        }
        // Everything between the parent and e lies below the parent; a file
        // never follows a sibling folder.
        for (std::size_t q = p + 1; q < k; ++q) {
            if (!isBelow(events[q].path, parent))
                return ::testing::AssertionFailure() << e.path << " is cut off from its folder";
            // Example: after D \, D \sub, F \sub\b.ini, a following F \big.bin fails, because \sub
            // is a folder whose parent is also the empty root parent.
            if (!e.folder && events[q].folder && parentOf(events[q].path) == parent)
                return ::testing::AssertionFailure()
                       << "file " << e.path << " after folder " << events[q].path;
        }
    }
    return ::testing::AssertionSuccess();
}

// root/
//   a.txt  UP.INI  .hidden.ini  big.bin (5 GiB, sparse)  fifo
//   link_dir -> sub   loop -> .
//   sub/ b.ini  deep/ c.ini
//   skip/ s.ini
//   .hiddendir/ h.ini
class WalkFolderTest : public ::testing::Test
{
protected:
    // Every small file holds "12345", which is why a.txt must report a Size of 5.
    void SetUp() override
    {
        fs::create_directories(m_root / "sub" / "deep");
        fs::create_directories(m_root / "skip");
        fs::create_directories(m_root / ".hiddendir");
        for (const char* file : {"a.txt", "UP.INI", ".hidden.ini", "sub/b.ini", "sub/deep/c.ini",
                                 "skip/s.ini", ".hiddendir/h.ini"})
            ASSERT_TRUE(testkit::writeFile(m_root / file, "12345"));
        ASSERT_TRUE(testkit::writeFile(m_root / "big.bin", ""));
        // 5368709120 is 5 × 2^30, above 2^32 (4294967296), so the reported Size only matches if it
        // is kept as a 64-bit value.
        fs::resize_file(m_root / "big.bin", 5368709120ULL);
        ASSERT_EQ(::mkfifo((m_root / "fifo").c_str(), 0644), 0);
        // link_dir points at the real sub folder, and loop points at the root itself; following
        // either would repeat or never end, so the tests expect both as plain symlink files.
        fs::create_directory_symlink("sub", m_root / "link_dir");
        fs::create_directory_symlink(".", m_root / "loop");
        // UTIME_OMIT leaves the access time unchanged; the second entry sets the modification time
        // to 1000000000 s plus 500 ns, which the first test reads back.
        const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 500}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (m_root / "a.txt").c_str(), times, 0), 0);
    }

    // Passes the arguments in WalkFolder's order: excluded holds folder paths, exclude and include
    // hold name masks, and rootMark goes last.
    void walk(Recorder& rec, std::string_view mask, bool recursive, bool rootMark = true,
              const std::vector<std::string>& excluded = {},
              const std::vector<std::string>& exclude = {},
              const std::vector<std::string>& include = {})
    {
        WalkFolder(m_root.string(), mask, rec.files(), rec.folders(), recursive, excluded, exclude,
                   include, rootMark);
    }

    testkit::TempDir m_tmp{"walk"};
    // Members initialise in declaration order, so m_tmp exists before m_root reads its path.
    const fs::path m_root{m_tmp.path};
};

// The seven non-folder entries at the root; the FIFO and both symlinks are reported as files, and
// nothing under .hiddendir appears in any expected list.
const std::vector<std::string> kRootFiles = {"F \\a.txt",   "F \\UP.INI", "F \\.hidden.ini",
                                             "F \\big.bin", "F \\fifo",   "F \\link_dir",
                                             "F \\loop"};

} // namespace

TEST_F(WalkFolderTest, RecursiveWalkIsDepthFirstAndNeverFollowsLinks)
{
    Recorder rec;
    walk(rec, "*.*", true);

    std::vector<std::string> expected = kRootFiles;
    expected.insert(expected.end(), {"D \\", "D \\sub", "F \\sub\\b.ini", "D \\sub\\deep",
                                     "F \\sub\\deep\\c.ini", "D \\skip", "F \\skip\\s.ini"});
    EXPECT_THAT(rec.paths(true, true), UnorderedElementsAreArray(expected));
    EXPECT_TRUE(walkOrderHolds(rec.events));
    // With the root mark on, the root's name argument is a single backslash; a sub-folder gets its
    // own last component.
    EXPECT_EQ(rec.events[0].name, "\\");
    for (const Event& e : rec.events) {
        if (e.path == "\\sub\\deep") {
            EXPECT_EQ(e.name, "deep");
        }
    }

    // operator[] would insert a default WalkEntry if the walk had missed the file, so a miss shows
    // up as wrong values rather than a crash.
    const WalkEntry& big = rec.entries["\\big.bin"];
    EXPECT_EQ(big.Size, 5368709120LL);
    EXPECT_EQ(big.Attributes, EntryRegular);
    const WalkEntry& a = rec.entries["\\a.txt"];
    EXPECT_EQ(a.Name, "a.txt");
    EXPECT_EQ(a.Size, 5);
    EXPECT_EQ(a.ModifiedSeconds, 1000000000);
    EXPECT_EQ(a.ModifiedNanoseconds, 500u);
    EXPECT_EQ(rec.entries["\\.hidden.ini"].Attributes, EntryRegular | EntryHidden);
    EXPECT_EQ(rec.entries["\\link_dir"].Attributes, EntrySymlink);
    EXPECT_EQ(rec.entries["\\fifo"].Attributes, EntrySpecial);
}

TEST_F(WalkFolderTest, NonRecursiveWalkReportsOnlyTheRootLevel)
{
    Recorder rec;
    // The root is given with a trailing "//" and the root mark off, so the root is reported with
    // an empty path and name; the walk still reports the first-level folders \sub and \skip, but
    // nothing inside them.
    WalkFolder(m_root.string() + "//", "*.*", rec.files(), rec.folders(), false, {}, {}, {}, false);

    std::vector<std::string> expected = kRootFiles;
    expected.insert(expected.end(), {"D ", "D \\sub", "D \\skip"});
    EXPECT_THAT(rec.paths(true, true), UnorderedElementsAreArray(expected));
    EXPECT_TRUE(rec.events[0].folder);
    EXPECT_EQ(rec.events[0].path, "");
    EXPECT_EQ(rec.events[0].name, "");
}

TEST_F(WalkFolderTest, ExcludedFoldersAreSkippedWithEverythingBelow)
{
    Recorder rec;
    // The excluded paths differ in letter case and trailing slash, yet both skip, and the mask
    // keeps only .ini files while folders are still reported.
    walk(rec, "*.ini", true, true, {m_root.string() + "/SKIP/", m_root.string() + "/sub/deep"});
    EXPECT_THAT(rec.paths(true, true),
                UnorderedElementsAreArray(
                    {"D \\", "F \\UP.INI", "F \\.hidden.ini", "D \\sub", "F \\sub\\b.ini"}));
    EXPECT_TRUE(walkOrderHolds(rec.events));
}

TEST_F(WalkFolderTest, FileMaskIncludeAndExcludeMasks)
{
    struct Case
    {
        std::string mask;
        std::vector<std::string> exclude, include;
        std::vector<std::string> expected;
    };
    const std::vector<std::string> allIni = {"F \\UP.INI", "F \\.hidden.ini", "F \\sub\\b.ini",
                                             "F \\sub\\deep\\c.ini", "F \\skip\\s.ini"};
    // In the fifth case, "?.ini" drops the one-letter names b, c and s, and include "*" keeps
    // everything else, leaving UP.INI and .hidden.ini.
    const Case cases[] = {
        // The file mask ignores letter case, like the file systems it comes from.
        {"*.ini", {}, {}, allIni},
        {"*.INI", {}, {}, allIni},
        // Include masks see the name as found on disk.
        {"*.*",
         {},
         {"*.ini"},
         {"F \\.hidden.ini", "F \\sub\\b.ini", "F \\sub\\deep\\c.ini", "F \\skip\\s.ini"}},
        // Exclude masks see the lower-cased name.
        {"*.*", {"*.ini", "*.bin"}, {}, {"F \\a.txt", "F \\fifo", "F \\link_dir", "F \\loop"}},
        {"*.ini", {"?.ini"}, {"*"}, {"F \\UP.INI", "F \\.hidden.ini"}},
        {"nothing", {}, {}, {}},
    };
    for (const Case& c : cases) {
        Recorder rec;
        walk(rec, c.mask, true, true, {}, c.exclude, c.include);
        // The folder count is 4 in every case: the root, \sub, \sub\deep and \skip.
        EXPECT_THAT(rec.paths(false, true), UnorderedElementsAreArray(c.expected)) << c.mask;
        // Folders are reported whatever the masks say.
        EXPECT_EQ(rec.paths(true, false).size(), 4u) << c.mask;
    }
}

TEST_F(WalkFolderTest, SimpleWalkListsCategoryFolders)
{
    std::vector<std::string> folders;
    // The file callback is nullptr, so only folders are collected; the root must come first.
    WalkFolderSimple(
        m_root.string(), nullptr,
        [&](const std::string& rel, const std::string&) { folders.push_back(rel); }, true);
    ASSERT_FALSE(folders.empty());
    EXPECT_EQ(folders[0], "\\");
    EXPECT_THAT(folders, UnorderedElementsAreArray({"\\", "\\sub", "\\sub\\deep", "\\skip"}));
}

TEST_F(WalkFolderTest, MissingRootReportsOnlyItself)
{
    Recorder rec;
    // A root that does not exist still gets its own folder event, and the walk reports nothing
    // else.
    WalkFolder((m_root / "absent").string(), "*.*", rec.files(), rec.folders(), true, {}, {}, {},
               true);
    EXPECT_THAT(rec.paths(true, true), UnorderedElementsAreArray({"D \\"}));
}

TEST_F(WalkFolderTest, UnreadableFolderContributesNothing)
{
    // The root is set to 0755 so the unprivileged run can enter it, while deep loses every
    // permission bit.
    fs::permissions(m_root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(m_root / "sub" / "deep", fs::perms::none);

    const std::vector<std::string> expected = [] {
        std::vector<std::string> e = kRootFiles;
        // \sub\deep is still reported as a folder, but c.ini under it is missing.
        e.insert(e.end(), {"D \\", "D \\sub", "F \\sub\\b.ini", "D \\sub\\deep", "D \\skip",
                           "F \\skip\\s.ini"});
        return e;
    }();
    auto runWalk = [&] {
        Recorder rec;
        walk(rec, "*.*", true);
        std::vector<std::string> got = rec.paths(true, true);
        // Multisets compare regardless of order but count duplicates, so a path reported twice
        // still fails.
        std::multiset<std::string> a(got.begin(), got.end()), b(expected.begin(), expected.end());
        return a == b && walkOrderHolds(rec.events);
    };

    const auto outcome = unprivileged::run(m_root.string(), runWalk);
    EXPECT_EQ(outcome, unprivileged::Passed) << unprivileged::describe(outcome);
}
