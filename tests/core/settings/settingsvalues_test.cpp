// What the settings dialog reads and writes: the values round-trip with the
// dialog's defaults, the lending values reach the lending store (reminders
// only when changed), the language pack is opened and the windows
// retranslated, the Images folder rules, and the dialog's lists.
#include "base/globals.h"
#include "base/logs.h"
#include "base/ui.h"
#include "core/lending/lendingstore.h"
#include "core/settings/lang.h"
#include "core/settings/settings.h"
#include "core/settings/settingsvalues.h"
#include "tests/kit/testkit.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;
using ::testing::ElementsAre;

namespace {

// Creates the parent folders first, so packs and help files can be placed in sub-folders such as
// old/ and ru/.
void writeText(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Each test gets an engine state with its own temporary root and Ui, a minimal Default.ini so that
// opening "Default" succeeds without a message, a loaded settings store, a started lending store
// and no open pack. TearDown ends the lending store before the settings store.
class SettingsValuesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClearMode = false;
        DebugInfoMode = PreviewMode = false;
        writeText(root / "Language/Default.ini", "[Info]\nLanguage=English\n");
        ConfLoad();
        StartBS();
        LP_start();
        // Clearing the log after setup means logged counts only lines written by the test itself.
        RunLog.Buffer.clear();
    }
    void TearDown() override
    {
        EndBS();
        ConfEnd();
        LP_start();
        DebugInfoMode = PreviewMode = false;
    }
    long logged(const std::string& line) const
    {
        // Counts exact occurrences, so a test can require a line to appear once per write.
        return std::count(RunLog.Buffer.begin(), RunLog.Buffer.end(), line);
    }
    void write(const SettingsValues& v)
    {
        // The callback stands in for retranslating the windows; retranslated counts how often
        // WriteSettingsValues asks for it.
        WriteSettingsValues(v, [this] { ++retranslated; });
    }

    testkit::EngineState state{"options"};
    const fs::path root{state.dir.path};
    testkit::RecordingUi& fakeUi = state.ui;
    int retranslated = 0;
};

// On a first-start store the dialog supplies its own defaults; then every value is set away from
// its default, written, and read back unchanged.
TEST_F(SettingsValuesTest, EveryValueRoundTripsWithTheDialogsDefaults)
{
    const SettingsValues d = ReadSettingsValues();
    // First-start store: the dialog's own defaults where a key was never written.
    EXPECT_FALSE(d.rowSelect);
    EXPECT_EQ(d.hintDelayValue, 7);
    EXPECT_TRUE(d.showWizard);    // -1
    EXPECT_TRUE(d.showBorrowers); // a new lending file reminds
    EXPECT_EQ(d.doubleClickAction, 11);
    EXPECT_EQ(d.helpFile, "Kodal nil en.hlp");
    EXPECT_EQ(d.imagesFolder, "Images");
    EXPECT_TRUE(d.forwardSlashes); // Linux: "/"

    // Every value the other way round.
    SettingsValues v;
    v.loadAllImages = false;
    v.showWizard = false;
    v.showBorrowers = false;
    v.onExit = 2;
    v.sortTree = v.treeShowRoot = v.treeShowLines = v.treeShowButtons = v.treeHint = false;
    v.turnVisible = false;
    v.hotTrack = v.rowSelect = v.gridLines = true;
    v.listHint = false;
    v.hintOnlyComment = true;
    v.calcDirSize = false;
    v.doubleClickAction = 52;
    v.styleName = "Light Blue";
    v.hintFollow = true;
    v.hintDelay = false;
    v.hintDelayValue = 15;
    v.languagePack = "Default";
    v.helpFile = "other.hlp";
    v.imagesFolder = "Images";
    v.forwardSlashes = false;
    v.blockAutoRunMain = true;
    v.blockAutoRunCreate = false;
    v.sameNameOneDisc = true;
    write(v);
    const SettingsValues r = ReadSettingsValues();
    EXPECT_EQ(r.loadAllImages, v.loadAllImages);
    EXPECT_EQ(r.showWizard, v.showWizard);
    EXPECT_EQ(r.showBorrowers, v.showBorrowers);
    EXPECT_EQ(r.onExit, v.onExit);
    EXPECT_EQ(r.sortTree, v.sortTree);
    EXPECT_EQ(r.treeShowRoot, v.treeShowRoot);
    EXPECT_EQ(r.treeShowLines, v.treeShowLines);
    EXPECT_EQ(r.treeShowButtons, v.treeShowButtons);
    EXPECT_EQ(r.treeHint, v.treeHint);
    EXPECT_EQ(r.turnVisible, v.turnVisible);
    EXPECT_EQ(r.hotTrack, v.hotTrack);
    EXPECT_EQ(r.rowSelect, v.rowSelect);
    EXPECT_EQ(r.gridLines, v.gridLines);
    EXPECT_EQ(r.listHint, v.listHint);
    EXPECT_EQ(r.hintOnlyComment, v.hintOnlyComment);
    EXPECT_EQ(r.calcDirSize, v.calcDirSize);
    EXPECT_EQ(r.doubleClickAction, v.doubleClickAction);
    EXPECT_EQ(r.styleName, v.styleName);
    EXPECT_EQ(r.hintFollow, v.hintFollow);
    EXPECT_EQ(r.hintDelay, v.hintDelay);
    EXPECT_EQ(r.hintDelayValue, v.hintDelayValue);
    EXPECT_EQ(r.helpFile, v.helpFile);
    EXPECT_EQ(r.forwardSlashes, v.forwardSlashes);
    EXPECT_EQ(r.blockAutoRunMain, v.blockAutoRunMain);
    EXPECT_EQ(r.blockAutoRunCreate, v.blockAutoRunCreate);
    EXPECT_EQ(r.sameNameOneDisc, v.sameNameOneDisc);
    // Stored as the settings store names them.
    EXPECT_EQ(ConfReadInt("startup/wizard", -1), 0);
    EXPECT_TRUE(ConfReadBool("main/winslash", false));
    EXPECT_EQ(variantToBool(StatGet("BS.type2", boolVariant(false)), false), true);
    // The lending file carries BStype with its next write.
    EXPECT_EQ(variantToBool(BSReadValue(BS_PATH_BSTYPE, boolVariant(false)), false), true);
    // One write runs the apply step once, logging its start and end line once each.
    EXPECT_EQ(logged("Options.ApplyConf()"), 1);
    EXPECT_EQ(logged("Options.ApplyConf() end"), 1);
}

// A fixed clock makes the check time written by the lending store predictable.
double fixedNow()
{
    return 45366.4375; // 2024-03-15 10:30
}

// Writing with showBorrowers unchanged leaves the reminders alone; each change logs Do_remind once
// and stores the new check flag. Switching it on also stores today's check time with the time of
// day cut off: 45366.4375 becomes 45366.0.
TEST_F(SettingsValuesTest, RemindersChangeOnlyWhenShowBorrowersChanged)
{
    SetLendingClock(&fixedNow);
    SettingsValues v = ReadSettingsValues();
    ASSERT_TRUE(v.showBorrowers);
    write(v); // unchanged: the lending reminders are left alone
    EXPECT_EQ(logged("Do_remind"), 0);
    v.showBorrowers = false;
    write(v);
    EXPECT_EQ(logged("Do_remind"), 1);
    EXPECT_FALSE(variantToBool(BSReadValue(BS_PATH_CHECK, boolVariant(true)), true));
    v.showBorrowers = true;
    write(v);
    EXPECT_EQ(logged("Do_remind"), 2);
    EXPECT_TRUE(variantToBool(BSReadValue(BS_PATH_CHECK, boolVariant(false)), false));
    EXPECT_DOUBLE_EQ(variantToDateTime(BSReadValue(BS_PATH_CHECKTIME, {}), -1), 45366.0);
    SetLendingClock(nullptr);
}

TEST_F(SettingsValuesTest, TheChosenPackIsOpenedAndTheWindowsRetranslated)
{
    writeText(root / "Language/old/Russian.ini", "[Main]\n3090=Имя\n");
    SettingsValues v = ReadSettingsValues();
    // A pack name uses backslashes and no extension; it is opened from LanguageFolder and the
    // windows are retranslated once.
    v.languagePack = "old\\Russian";
    write(v);
    EXPECT_EQ(retranslated, 1);
    EXPECT_EQ(LP_String(3090), "Имя");
    EXPECT_EQ(ConfReadText("main/language pack", ""), "old\\Russian");

    // No pack chosen: "Default" is opened, and the empty choice is stored.
    v.languagePack = "  ";
    write(v);
    EXPECT_EQ(LP_String(3090), "Name");
    EXPECT_EQ(ActivePackName, LanguageFolder + "/Default.ini");
    EXPECT_EQ(ConfReadText("main/language pack", "?"), "  ");
    EXPECT_TRUE(fakeUi.messages.empty());
}

TEST_F(SettingsValuesTest, TheImagesFolderIsStoredOnlyWhenItExists)
{
    const fs::path other = root / "Other";
    fs::create_directories(other);
    struct Case
    {
        std::string typed;
        std::string stored;
        bool restart;
    };
    // The rows share one SettingsValues and run in order, so each stored value follows the
    // previous row's write: a folder that does not exist keeps the path stored by the row before
    // it.
    const Case cases[] = {
        {"Images", "Images", false},
        {other.string(), other.string(), true},
        {(root / "missing").string(), other.string(), true},
        {"", "Images", false},
        {"Images", "Images", false},
    };
    SettingsValues v = ReadSettingsValues();
    for (const Case& c : cases) {
        fakeUi.messages.clear();
        v.imagesFolder = c.typed;
        write(v);
        EXPECT_EQ(ConfReadText("Paths/Images", "?"), c.stored) << c.typed;
        EXPECT_EQ(fakeUi.messages, c.restart ? std::vector<std::string>{"Please restart Kodal"}
                                             : std::vector<std::string>{})
            << c.typed;
    }
}

TEST_F(SettingsValuesTest, TipIsWrittenInDeveloperModesAndUnknownActionsAreKept)
{
    SettingsValues v = ReadSettingsValues();
    v.showTip = false;
    // 99 matches no row of the action table, so the key stays unwritten and reads as the default
    // -5.
    v.doubleClickAction = 99; // no row chosen
    write(v);
    EXPECT_TRUE(ConfReadBool("startup/t", true));
    EXPECT_EQ(ConfReadInt("windows/main/V0/DoubleClickAction", -5), -5);
    ConfWriteInt("startup/wizard", 256);
    // A stored 256 still reads as showWizard true.
    EXPECT_TRUE(ReadSettingsValues().showWizard);

    // In debug-info mode the tip flag is written, and the showWizard true read above is stored as
    // 1, replacing 256.
    DebugInfoMode = true;
    write(v);
    EXPECT_FALSE(ConfReadBool("startup/t", true));
    EXPECT_EQ(ConfReadInt("startup/wizard", -1), 1);
}

TEST(SettingsLists, DoubleClickRowsFollowTheActionTable)
{
    // Resets the packs so the captions come from the built-in English texts.
    LP_start();
    EXPECT_THAT(DoubleClickCaptions(),
                ElementsAre("File manager - Open", "File manager - Show", "far2l - Open",
                            "far2l - View", "far2l - Edit", "far2l - Open current folder",
                            "Audacious - Play", "Audacious - Play current folder",
                            "Audacious - Play current image", "Double Commander - Open",
                            "Double Commander - Open current folder",
                            "Text (filenames) - Add to clipboard",
                            "Text (filenames) - Copy to clipboard", "Delete", "Properties..."));
    // The action codes in row order; codes 0 and 13 are in no row and give -1.
    const int32_t actions[] = {11, 12, 21, 22, 23, 24, 31, 32, 33, 61, 62, 41, 42, 51, 52};
    for (int32_t row = 0; row < 15; ++row)
        EXPECT_EQ(DoubleClickRowOf(actions[row]), row);
    EXPECT_EQ(DoubleClickRowOf(0), -1);
    EXPECT_EQ(DoubleClickRowOf(13), -1);
}

TEST(SettingsLists, StylesMatchWithoutRegardToCase)
{
    // Names match without regard to case; an empty name gives 0, the same index as "Plastic".
    EXPECT_EQ(IconStyleIndexOf("WinXP (big)"), 4);
    EXPECT_EQ(IconStyleIndexOf("light blue (BIG)"), 3);
    EXPECT_EQ(IconStyleIndexOf("Plastic"), 0);
    EXPECT_EQ(IconStyleIndexOf(""), 0);
}

TEST_F(SettingsValuesTest, PacksAndHelpFilesAreListedFromTheirFolders)
{
    writeText(root / "Language/old/Russian.ini",
              "[Info]\nLanguage=Русский\nCodepage=UTF-8\nTranslator=Me\nComment=Old\n");
    writeText(root / "Language/readme.txt", "not a pack");
    writeText(root / "Language/my.ini.ini", "");
    writeText(root / "Help/Kodal nil en.hlp", "");
    writeText(root / "Help/ru/Kodal nil ru.hlp", "");

    // Only .ini files are listed, without the extension and with sub-folders joined by a
    // backslash: readme.txt is skipped and my.ini.ini loses one ".ini".
    std::vector<std::string> packs = LanguagePackEntries(LanguageFolder);
    std::sort(packs.begin(), packs.end()); // the walk's order is the file system's
    EXPECT_THAT(packs, ElementsAre("Default", "my", "old\\Russian"));
    // Help files keep their extension and use the same backslash form for sub-folders.
    std::vector<std::string> helps = HelpFileEntries(RootFolder + "/Help");
    std::sort(helps.begin(), helps.end());
    EXPECT_THAT(helps, ElementsAre("Kodal nil en.hlp", "ru\\Kodal nil ru.hlp"));

    // With two matches that differ only in case, the test expects index 2, the later one.
    EXPECT_EQ(EntryIndexOf({"a", "Old\\russian", "OLD\\RUSSIAN"}, "old\\Russian"), 2);
    EXPECT_EQ(EntryIndexOf({"a"}, "b"), -1);

    // Five fields joined by CR LF; a field the pack lacks, or a pack that does not exist, gives an
    // empty value after its label.
    EXPECT_EQ(LanguagePackInfo(LanguageFolder, "old\\Russian"),
              " Language: Русский\r\n Version: \r\n Codepage: UTF-8\r\n Translator: Me\r\n"
              " Comment: Old");
    EXPECT_EQ(LanguagePackInfo(LanguageFolder, "gone"),
              " Language: \r\n Version: \r\n Codepage: \r\n Translator: \r\n Comment: ");
}

} // namespace
