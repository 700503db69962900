/*
 * Tests AutoName, which picks the next free numbered image name in a folder from a mask. It also
 * tests the case-rule helpers: they turn menu entries into flag bits, rewrite a base name by those
 * bits, count one-shot uses and mark menu items. AutoName cases each run in a freshly emptied
 * folder seeded with the listed entries.
 */
#include "auxkit/auxkit.h"
#include "core/create/autoname.h"
#include "tests/core/create/scankit.h"

using namespace scankit;

namespace {

class AutoNameTest : public ScanTest
{
protected:
    // An empty file is enough, since only the entry's name matters to AutoName.
    void touch(const std::string& name) { write(name, ""); }
};

TEST_F(AutoNameTest, Examples)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> existing;
        const char* mask;
        int digits;
        const char* name;
    };
    // Each ? becomes the number padded to the given digits, and a mask without ? gets the number
    // appended. < and > are removed and / is dropped, so ../x? gives ..x01. A number wider than
    // the padding is kept whole: after 1 to 9 with one digit comes 10.
    const Case cases[] = {
        {"next free number", {"001.fsi.kvs"}, "?", 3, "002"},
        {"mask with text", {}, "Disc ?", 3, "Disc 001"},
        {"mask without ?", {}, "Backup", 3, "Backup001"},
        {"every ? numbered", {}, "A?B?", 3, "A001B001"},
        {"numbers are not cut",
         {"1.fsi.kvs", "2.fsi.kvs", "3.fsi.kvs", "4.fsi.kvs", "5.fsi.kvs", "6.fsi.kvs", "7.fsi.kvs",
          "8.fsi.kvs", "9.fsi.kvs"},
         "?",
         1,
         "10"},
        {"wrong characters removed", {}, "<?>", 3, "001"},
        {"slashes cannot leave the folder", {}, "../x?", 2, "..x01"},
        {"a folder of that name is taken", {"001.fsi.kvs/inside"}, "?", 3, "002"},
    };
    for (const Case& c : cases) {
        const fs::path folder = dir / "case";
        // The folder is rebuilt for each case, so one case's files never take numbers from the
        // next.
        fs::remove_all(folder);
        fs::create_directories(folder);
        for (const std::string& e : c.existing)
            touch("case/" + e);
        std::string path, name;
        ASSERT_TRUE(AutoName(folder.string(), c.mask, c.digits, path, name)) << c.what;
        EXPECT_EQ(name, c.name) << c.what;
        EXPECT_EQ(path, (folder / (std::string(c.name) + ".fsi.kvs")).string()) << c.what;
    }
}

TEST_F(AutoNameTest, GivesUpInsteadOfSearchingForever)
{
    std::string path = "unchanged", name = "unchanged";
    // A "folder" that is a file never has a free name to offer.
    touch("plain");
    EXPECT_FALSE(AutoName((dir / "plain").string(), "?", 3, path, name));
    // Neither does a name longer than the file system allows.
    EXPECT_FALSE(AutoName(dir.string(), std::string(300, 'x'), 3, path, name));
    // Failing calls leave both outputs exactly as they were given.
    EXPECT_EQ(path, "unchanged");
    EXPECT_EQ(name, "unchanged");
}

// ---- Case rules ---------------------------------------------------------------

TEST(CaseRules, OneShotFlagsBySender)
{
    // Each one-shot entry gives its own flag. AButton returns the rule passed in, here 264, which
    // is 256 + 8: the underscore and each-word flags together.
    EXPECT_EQ(CaseFlagsOf(CaseSender::AllCapital, 264), 1);
    EXPECT_EQ(CaseFlagsOf(CaseSender::AllLowerCase, 264), 2);
    EXPECT_EQ(CaseFlagsOf(CaseSender::StartWithCapital, 264), 4);
    EXPECT_EQ(CaseFlagsOf(CaseSender::EachWordCapital, 264), 8);
    EXPECT_EQ(CaseFlagsOf(CaseSender::UnderlineSpace, 264), 256);
    EXPECT_EQ(CaseFlagsOf(CaseSender::AButton, 264), 264);
}

class CaseMenuTest : public ScanTest
{
};

TEST_F(CaseMenuTest, OneShotRewritesAndCounts)
{
    // EachWordCapital capitalises after spaces but not after the underscore. UnderlineSpace turns
    // underscores into spaces without touching case. The A button applies the stored 256 + 8 and
    // does both.
    EXPECT_EQ(CaseMenuOneShot(CaseSender::EachWordCapital, "my_song title", 0), "My_song Title");
    EXPECT_EQ(CaseMenuOneShot(CaseSender::UnderlineSpace, "my_song title", 0), "my song title");
    EXPECT_EQ(CaseMenuOneShot(CaseSender::AButton, "my_song title", 256 + 8), "My Song Title");
    // With no rule the "A" button changes nothing but is still counted.
    EXPECT_EQ(CaseMenuOneShot(CaseSender::AButton, "Mixed_Case", 0), "Mixed_Case");
    // Four one-shot calls give four RCH counts, including the A button call that changed nothing.
    EXPECT_EQ(stats.count("RCH"), 4);
    // Leaving the field applies the stored rule: 4 capitalises only the first letter, and 0 leaves
    // the name alone.
    EXPECT_EQ(CaseRuleOnLeave("disc one", 4), "Disc one");
    EXPECT_EQ(CaseRuleOnLeave("Disc_One", 0), "Disc_One");
}

TEST_F(CaseMenuTest, AutomaticRuleKeepsTheOtherPart)
{
    struct Case
    {
        const char* what;
        CaseSender entry;
        int32_t before;
        bool checked;
        int32_t after;
    };
    // Bit 256 is the underscore part and the lower bits hold the case mode. A case entry replaces
    // only the mode, DoNotReplace clears it, and UnderlineSpace sets or clears 256 according to
    // the checked flag.
    const Case cases[] = {
        {"case mode keeps the underscore bit", CaseSender::AllCapital, 256 + 8, false, 256 + 1},
        {"case mode replaces the old one", CaseSender::StartWithCapital, 2, false, 4},
        {"do not replace clears the mode only", CaseSender::DoNotReplace, 256 + 8, false, 256},
        {"underscore on keeps the mode", CaseSender::UnderlineSpace, 8, true, 256 + 8},
        {"underscore off keeps the mode", CaseSender::UnderlineSpace, 256 + 2, false, 2},
    };
    for (const Case& c : cases) {
        const CaseRuleChange change = CaseMenuAutomatic(c.entry, "my_disc", c.before, c.checked);
        EXPECT_EQ(change.RChange, c.after) << c.what;
        std::string expected;
        // The expected base name is made by StrRChange with the new rule. So this checks that the
        // rule was applied to the name, not how names are rewritten.
        StrRChange("my_disc", c.after, &expected);
        EXPECT_EQ(change.BaseName, expected) << c.what;
    }
}

TEST(CaseRules, MenuMarksFollowTheStoredRule)
{
    // DoNotReplace is marked when no case mode is set, and UnderlineSpace when bit 256 is set.
    EXPECT_TRUE(CaseMenuChecked(CaseSender::DoNotReplace, 256));
    EXPECT_TRUE(CaseMenuChecked(CaseSender::UnderlineSpace, 256));
    EXPECT_FALSE(CaseMenuChecked(CaseSender::AllCapital, 256));
    EXPECT_TRUE(CaseMenuChecked(CaseSender::EachWordCapital, 8));
    EXPECT_FALSE(CaseMenuChecked(CaseSender::DoNotReplace, 8));
    EXPECT_FALSE(CaseMenuChecked(CaseSender::UnderlineSpace, 8));
}

} // namespace
