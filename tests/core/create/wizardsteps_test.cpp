// The wizard's page table, its show-on-start setting, the presets and the
// steps of its creation pages.
#include "core/create/createflow.h"
#include "core/create/wizardsteps.h"
#include "tests/core/create/createkit.h"

#include <gmock/gmock.h>

using namespace createkit;

namespace {

TEST(WizardPageTable, EveryPageWithARow)
{
    // LP_start runs before any page is read, so that WizardPageOf has its titles to return.
    LP_start();
    // One expected page: its number, its title, the pages Back and Next lead to (-1 where there is
    // none), and whether each button is enabled.
    struct Row
    {
        int page;
        const char* title;
        int back, next;
        bool backOn, nextOn;
    };
    // Pages 7 and 12 lead back to 3 and 1, and 29's Next returns to 28. Page 26 has Next -1 yet
    // enabled, and page 1 has Next -1 and disabled. Pages missing from this table belong to the
    // next test.
    const Row rows[] = {
        {0, "What is Kodal?", -1, 1, false, true},
        {1, "Main menu", 0, -1, true, false},
        {3, "Create image > Choose source", 1, 4, true, true},
        {4, "Create image > Disk description", 3, 5, true, true},
        {5, "Create image > Image folder", 4, 6, true, true},
        {6, "Create image > Options", 5, 7, true, true},
        {7, "Create image > Process", 6, 3, true, true},
        {9, "Export > About", 1, 10, true, true},
        {10, "Export > What?", 9, 11, true, true},
        {11, "Export > Where?", 10, 12, true, true},
        {12, "Export > Progress", 11, 1, true, false},
        {26, "Quick image creation > common settings", 1, -1, true, true},
        {27, "Quick image creation > additional parameters [1]", 26, 30, true, true},
        {28, "Quick image creation > image creation", 26, 29, true, false},
        {29, "Quick image creation > image description", 28, 28, true, true},
        {30, "Quick image creation > additional parameters [2]", 27, 28, true, true},
    };
    for (const Row& r : rows) {
        // Each page is asked with 17 and 18 as the current Back and Next values and false as the
        // last argument. No row expects 17 or 18, so every target checked here comes from the page
        // table, not from those arguments.
        const WizardPageView v = WizardPageOf(r.page, 17, 18, false);
        EXPECT_EQ(v.Title, r.title) << r.page;
        EXPECT_EQ(v.Back, r.back) << r.page;
        EXPECT_EQ(v.Next, r.next) << r.page;
        EXPECT_EQ(v.BackEnabled, r.backOn) << r.page;
        EXPECT_EQ(v.NextEnabled, r.nextOn) << r.page;
    }
    // Back from the scan page leads to the options page after "select...".
    EXPECT_EQ(WizardPageOf(28, 17, 18, true).Back, 27);
}

TEST(WizardPageTable, PagesWithoutARowLockBothButtons)
{
    // For a page with no row, the title is empty and Back and Next return the 4 and 6 passed in
    // unchanged, with both buttons disabled.
    for (int page : {2, 8, 13, 16, 22, 25, 31}) {
        const WizardPageView v = WizardPageOf(page, 4, 6, false);
        EXPECT_EQ(v.Title, "") << page;
        EXPECT_EQ(v.Back, 4) << page;
        EXPECT_EQ(v.Next, 6) << page;
        EXPECT_FALSE(v.BackEnabled || v.NextEnabled) << page;
    }
}

TEST(WizardPageTable, EachEntryPointHasItsPage)
{
    // Entry codes 3065 and 3068 give -1, meaning no page. The other three each open a page named
    // in WizardPages.
    EXPECT_EQ(WizardEntryPage(3065), -1);
    EXPECT_EQ(WizardEntryPage(3066), WizardPages::QuickSettings);
    EXPECT_EQ(WizardEntryPage(3067), WizardPages::CreateSource);
    EXPECT_EQ(WizardEntryPage(3069), WizardPages::ExportAbout);
    EXPECT_EQ(WizardEntryPage(3068), -1); // the switched-off search
}

TEST(WizardStartupSetting, DecidesPageBoxAndWriteBack)
{
    // Each case holds a stored value of the startup setting, the page it opens on, whether the box
    // shows ticked, and whether a 1 is written back.
    struct Case
    {
        int32_t value;
        int page;
        bool ticked, writeOne;
    };
    // Traced from the table: 0 gives page 1 with the box clear, and 1 gives page 1 with it ticked.
    // 256 and -1 both give page 0, ticked, and write a 1 back. 7 gives page 0 with the box clear
    // and no write.
    const Case cases[] = {
        {0, 1, false, false}, {1, 1, true, false},
        {256, 0, true, true}, {-1, 0, true, true}, // the first start's default: nobody chose yet
        {7, 0, false, false},
    };
    for (const Case& c : cases) {
        const WizardStartup s = DecodeStartupWizard(c.value);
        EXPECT_EQ(s.Page, c.page) << c.value;
        EXPECT_EQ(s.BoxTicked, c.ticked) << c.value;
        EXPECT_EQ(s.WriteOne, c.writeOne) << c.value;
    }
}

TEST_F(CreateTest, WizardSettingsSavedFromTheBox)
{
    // Without a stored setting, the value read is 256. By the cases above, that opens page 0 and
    // writes a 1 back.
    EXPECT_EQ(LoadWizardSettings().StartupWizard, 256);
    WizardSettings s = LoadWizardSettings();
    EXPECT_TRUE(s.ExportFpf && s.ExportRun);
    s.ExportRun = false;
    // The second argument alone decides startup/wizard: false stores 0 and true stores 1. The -5
    // fallback would show if nothing had been written.
    SaveWizardSettings(s, false);
    EXPECT_EQ(ConfReadInt("startup/wizard", -5), 0);
    EXPECT_FALSE(LoadWizardSettings().ExportRun);
    SaveWizardSettings(s, true);
    EXPECT_EQ(ConfReadInt("startup/wizard", -5), 1);
}

TEST(ScanPresets, AsTheTableSays)
{
    struct Case
    {
        int preset;
        bool full;
        int32_t bytes, lines;
    };
    // Presets 0 and 2 turn all five description switches on, and preset 1 turns them off. The
    // limits are 10000/1000, 1000/50 and 20000/2000 bytes and lines.
    for (const Case c :
         {Case{0, true, 10000, 1000}, Case{1, false, 1000, 50}, Case{2, true, 20000, 2000}}) {
        const TScanSet s = ScanPreset(c.preset);
        for (bool flag : {s.AutoDiz, s.AutoDizId3, s.IncludeByMask, s.AddFileTime, s.GroupDiz})
            EXPECT_EQ(flag, c.full) << c.preset;
        EXPECT_TRUE(s.LimitBytesOn && s.LimitLinesOn && s.SymbolFilter) << c.preset;
        EXPECT_EQ(s.LimitBytes, c.bytes) << c.preset;
        EXPECT_EQ(s.LimitLines, c.lines) << c.preset;
        // Every preset files the image at the root "\\", leaves source, title and masks empty, and
        // keeps SaveAtEnd off.
        EXPECT_EQ(s.Folder, "\\");
        EXPECT_TRUE(s.Source.empty() && s.Title.empty() && s.IncludeMasks.empty());
        EXPECT_FALSE(s.SaveAtEnd);
    }
}

TEST(QuickSettingsPage, OptionsEntryChoosesPresetAndNextPage)
{
    LP_start();
    // Each case holds a menu entry, the LimitBytes it must give, the page after the settings page,
    // and the entry number that gets stored.
    const struct
    {
        int entry;
        int32_t bytes;
        int next, stored;
    } cases[] = {{OptionsDefault, 10000, 28, 0},
                 {OptionsMinimum, 1000, 28, 1},
                 {OptionsMaximum, 20000, 28, 2},
                 {OptionsSelected, 10000, 28, 3},
                 {OptionsSelect, 10000, 27, 3}};
    for (const auto& c : cases) {
        TScanSet set;
        // SaveAtEnd starts true so the check below proves that QuickSetFromCommonSettings clears
        // it.
        set.SaveAtEnd = true;
        QuickSetFromCommonSettings(set, c.entry, "me", "/dev/sr0");
        EXPECT_EQ(set.LimitBytes, c.bytes) << c.entry;
        EXPECT_EQ(set.Creator, "me");
        EXPECT_EQ(set.Source, "/dev/sr0");
        EXPECT_FALSE(set.SaveAtEnd);
        // All five entries fill in the same nine include masks, even the minimum preset whose
        // IncludeByMask is off.
        EXPECT_EQ(set.IncludeMasks.size(), 9u);
        EXPECT_EQ(set.IncludeMasks[0], "*info*.txt");
        // OptionsSelected and OptionsSelect both store 3 and keep the default 10000 bytes. Only
        // OptionsSelect goes to 27, the additional parameters page, rather than 28, image
        // creation.
        EXPECT_EQ(NextAfterQuickSettings(c.entry), c.next) << c.entry;
        EXPECT_EQ(StoredOptionsEntry(c.entry), c.stored) << c.entry;
    }
}

TEST(QuickOptionPages, CopiedIntoTheQuickSet)
{
    // From the checks below, ILimit1 becomes LimitBytes, Limit2 false turns LimitLinesOn off, and
    // Bbs false turns GroupDiz off.
    CreateDialogSettings o;
    o.AutoDiz = true;
    o.Id3 = false;
    o.Include = true;
    o.IncludeMasks = {"*.nfo"};
    o.ILimit1 = 7;
    o.Limit2 = false;
    o.Bbs = false;
    o.AddFileTime = false;
    // Preset 0 has every switch on, so each false checked afterwards was set by
    // QuickSetFromOptions.
    TScanSet set = ScanPreset(0);
    QuickSetFromOptions(set, o);
    EXPECT_FALSE(set.AutoDizId3);
    EXPECT_EQ(set.IncludeMasks, std::vector<std::string>{"*.nfo"});
    EXPECT_EQ(set.LimitBytes, 7);
    EXPECT_FALSE(set.LimitLinesOn);
    EXPECT_FALSE(set.GroupDiz);
    EXPECT_FALSE(set.AddFileTime);

    // Without automatic descriptions only the switches that say so change.
    o.AutoDiz = false;
    // With AutoDiz off, LimitBytes keeps the preset's 10000 even though ILimit1 is still 7.
    set = ScanPreset(0);
    QuickSetFromOptions(set, o);
    EXPECT_FALSE(set.AutoDiz || set.AutoDizId3 || set.IncludeByMask);
    EXPECT_EQ(set.LimitBytes, 10000);
}

TEST_F(CreateTest, StepByStepPagesFillTheSetAndTheScanSavesIt)
{
    // A single file two folders deep, so the scan has one top folder, "a".
    write("src/a/b.txt");
    TScanSet set;
    StepSetFromSource(set, (dir / "src").string());
    // The source path gets a "/" appended.
    EXPECT_EQ(set.Source, (dir / "src").string() + "/");
    EXPECT_TRUE(set.SaveAtEnd && set.AutoDiz);
    // A name of blanks only falls back to "base." with 234 taken from the 1234 passed. " disc " is
    // trimmed to "disc".
    StepSetNames(set, "  ", "My disc", 1234);
    EXPECT_EQ(set.ImageFile, "base.234");
    StepSetNames(set, " disc ", "My disc", 5);
    EXPECT_EQ(set.ImageFile, "disc");
    EXPECT_EQ(set.Title, "My disc");
    StepSetFolder(set, "\\Music");
    StepSetAutoDescription(set, false);
    EXPECT_FALSE(set.AutoDiz || set.AutoDizId3);

    // StepScan returns the slot of the new image, or a negative value on failure. The scan has
    // finished by the time it returns.
    const int32_t slot = StepScan(set);
    ASSERT_GE(slot, 0);
    EXPECT_FALSE(ScanRunning);
    // The file goes below Images in the folder set by StepSetFolder, "\\Music" becoming Music, as
    // ImageFile plus ".fsi.kvs".
    const fs::path file = dir / "Images/Music/disc.fsi.kvs";
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(Slots[slot].ImageFile, file.string());
    EXPECT_EQ(Slots[slot].Title, "My disc");
    EXPECT_FALSE(Slots[slot].Modified);
    // The source folder's contents become the image's root, so "src" itself does not appear.
    EXPECT_EQ(topNames(slot), std::vector<std::string>{"a"});
    EXPECT_EQ(CurrentImage, slot);
    // The last scan text goes to the wizard's status target.
    EXPECT_EQ(ui.scanTargets.back(), ScanTarget::WizardStatus);
    EXPECT_EQ(ui.scanTexts.back(), LP_String(1035));
}

TEST_F(CreateTest, CategoryListsForTheFolderFields)
{
    // Each folder below Images counts as a category.
    fs::create_directories(dir / "Images/Music/Rock");
    using ::testing::UnorderedElementsAre;
    // With false every entry has a leading backslash. With true only the root keeps one and it
    // comes first, with the others relative.
    EXPECT_THAT(CategoryList(false), UnorderedElementsAre("\\", "\\Music", "\\Music\\Rock"));
    EXPECT_THAT(CategoryList(true), UnorderedElementsAre("\\", "Music", "Music\\Rock"));
    EXPECT_EQ(CategoryList(true).front(), "\\");
}

} // namespace
