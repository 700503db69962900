/*
 * Checks mountinfo parsing, the unescaping of its octal escapes, the lookup of the mount holding a
 * path, and lexical path normalisation, mostly over fixed text and a fixture file. The last two
 * tests read the live table and tables that can't be read.
 */
#include "fakesystem.h"
#include "platform/mounts.h"

#include <gtest/gtest.h>

namespace {

TEST(MountInfo, ParsesEscapedFieldsAndSkipsBrokenLines)
{
    // Broken lines in the fixture are dropped rather than failing the parse, leaving exactly five
    // entries.
    const auto mounts = parseMountInfo(readFixture("mountinfo-escaped.txt"));
    ASSERT_EQ(mounts.size(), 5u);
    EXPECT_EQ(mounts[0].mountPoint, "/media/My Disk");
    EXPECT_EQ(mounts[0].fsType, "vfat");
    EXPECT_EQ(mounts[0].source, "/dev/sdb1");
    EXPECT_EQ(mounts[0].major, 8u);
    EXPECT_EQ(mounts[0].minor, 17u);
    EXPECT_EQ(mounts[0].id, 30);
    EXPECT_EQ(mounts[0].parentId, 1);
    EXPECT_EQ(mounts[1].mountPoint, "/media/tab\tname");
    EXPECT_EQ(mounts[2].mountPoint, "/media/new\nline");
    // optional fields before "-" are skipped; escapes in every path field
    EXPECT_EQ(mounts[3].root, "/sub\\dir");
    EXPECT_EQ(mounts[3].mountPoint, "/media/back\\slash");
    EXPECT_EQ(mounts[3].source, "/dev/disk/by-label/A B");
    EXPECT_EQ(mounts[3].fsType, "ext4");
    EXPECT_EQ(mounts[3].superOptions, "rw");
    // an incomplete escape stays as written
    EXPECT_EQ(mounts[4].mountPoint, "/media/odd\\04");
}

TEST(MountInfo, UnescapesOnlyOctalTriples)
{
    // \040 is a space and \134 a backslash; a lone backslash, a triple holding the non-octal digit
    // 8, or one cut short by the end stays as written.
    EXPECT_EQ(unescapeMountField("a\\040b\\134c"), "a b\\c");
    EXPECT_EQ(unescapeMountField("\\"), "\\");
    EXPECT_EQ(unescapeMountField("x\\08y"), "x\\08y");
    EXPECT_EQ(unescapeMountField("end\\04"), "end\\04");
}

TEST(MountInfo, MountOfAPathIsTheLongestPrefixAtAFolderBoundary)
{
    // Ids 2 and 5 both sit on /media/cd and /media/cd2 shares its text prefix, so the cases test
    // stacking and the folder-boundary rule: /media/cdx falls back to the root mount.
    const auto mounts = parseMountInfo("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                       "2 1 11:0 / /media/cd rw - iso9660 /dev/sr0 ro\n"
                                       "3 1 8:17 / /media/cd2 rw - vfat /dev/sdb1 rw\n"
                                       "4 1 0:30 / /media/My\\040Disk rw - ext4 /dev/sdc1 rw\n"
                                       "5 1 0:31 / /media/cd rw - tmpfs tmpfs rw\n");
    ASSERT_EQ(mounts.size(), 5u);
    const struct
    {
        const char* path;
        int id;
    } cases[] = {
        {"/", 1},
        {"/home/u", 1},
        {"/media/cdx", 1},
        {"/media/cd2/a", 3},
        {"/media/cd2", 3},
        {"/media/My Disk/music", 4},
        // the later mount on the same point hides the earlier one
        {"/media/cd", 5},
        {"/media/cd/track", 5},
    };
    for (const auto& c : cases) {
        const MountEntry* m = findMountOf(mounts, c.path);
        ASSERT_NE(m, nullptr) << c.path;
        EXPECT_EQ(m->id, c.id) << c.path;
    }
    // A relative path or an empty table gives no match rather than a guess.
    EXPECT_EQ(findMountOf(mounts, "relative/path"), nullptr);
    EXPECT_EQ(findMountOf({}, "/"), nullptr);
}

TEST(MountInfo, NormalisesPathsLexically)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/a/./b//c/../d", "/a/b/d"}, {"/..", "/"}, {"", "/"}, {"/a/b/", "/a/b"}, {"//x", "/x"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(normalizeAbsolutePath(in), out) << in;
    // A path that doesn't exist is still resolved lexically, so .. drops kodal; empty input stays
    // empty here, unlike normalizeAbsolutePath, which gives /.
    EXPECT_EQ(resolvePathForMount("/no/such/kodal/../dir"), "/no/such/dir");
    EXPECT_EQ(resolvePathForMount(""), "");
}

TEST(MountInfo, ReadsTheRealTable)
{
    const auto mounts = readMountTable();
    ASSERT_FALSE(mounts.empty());
    const MountEntry* root = findMountOf(mounts, "/");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->mountPoint, "/");
    // /proc/self lies beneath /proc, so the longest-prefix rule must pick the proc mount over /.
    const MountEntry* proc = findMountOf(mounts, "/proc/self");
    ASSERT_NE(proc, nullptr);
    EXPECT_EQ(proc->fsType, "proc");
}

TEST(MountInfo, UnreadableTableIsEmpty)
{
    SystemView view;
    view.mountInfoFile = "/no/such/mountinfo";
    EXPECT_TRUE(readMountTable(view).empty());
    // /dev/zero opens but never ends, so it is refused rather than read.
    view.mountInfoFile = "/dev/zero"; // not a regular file: never read
    EXPECT_TRUE(readMountTable(view).empty());
}

} // namespace
