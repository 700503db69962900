// The settings store: first start, an existing file, "clear" mode, a damaged
// file, the window state written on exit, counters, typed reads, SlashOf.
#include "base/globals.h"
#include "base/logs.h"
#include "base/stats.h"
#include "base/ui.h"
#include "core/catalog/registry.h"
#include "core/settings/lang.h"
#include "core/settings/settings.h"
#include "tests/kit/testkit.h"

#include <algorithm>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

using testkit::readFile;

// Each test starts with a new root, ClearMode off, no language override, no current image, no open
// pack, a buffered RunLog and a recording Ui. ClearMode and LanguageOverride are process-wide, so
// TearDown resets them after the tests that set them, and ConfEnd drops the store so the next
// ConfLoad reads from disk.
class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set first so SettingsFilePath and the Images folder resolve inside this test's temporary
        // root.
        SetRootFolder(tmp.path);
        ClearMode = false;
        LanguageOverride.clear();
        // ConfApplyRead can select an image; the last test expects -1 to survive when no image
        // exists.
        CurrentImage = -1;
        LP_start();
        RunLog = TLOG{};
        LogOpen(RunLog, (root / "run.log").string(), LOG_CREATE | LOG_BUFFERED, "nn:ss.zzz");
        setUi(&fakeUi);
    }
    void TearDown() override
    {
        ConfEnd();
        setUi(nullptr);
        LogFlush(RunLog, true, false);
        ClearMode = false;
        LanguageOverride.clear();
    }
    bool logged(const std::string& line) const
    {
        return std::find(RunLog.Buffer.begin(), RunLog.Buffer.end(), line) != RunLog.Buffer.end();
    }
    // Settings as a fresh load of the file sees them.
    static std::unique_ptr<TkvsObject> reload()
    {
        auto store = std::make_unique<TkvsObject>();
        // A result of 0 means the file loaded; anything else fails the test, because a reload has
        // to see a complete file.
        EXPECT_EQ(store->LoadFromFile(SettingsFilePath(), 3), 0);
        return store;
    }

    testkit::TempDir tmp{"settings"};
    const fs::path root{tmp.path};
    testkit::RecordingUi fakeUi;
};

// Missing keys read as "<absent>", so a key that was never written can be told apart from one
// holding an empty text.
std::string textAt(TkvsObject& store, std::string_view path)
{
    return variantToText(store.System->ReadValue(path, textVariant("<absent>")), "<absent>");
}

// Without a file ConfLoad logs the default-settings line instead of a load and writes only the
// first-start keys; other keys return the caller's default, and the relative "Images" resolves
// under root. The file is created only by ConfSave.
TEST_F(SettingsTest, FirstStartWritesExactlyTheFirstStartValues)
{
    ConfLoad();
    EXPECT_TRUE(logged(" Set Default settings"));
    EXPECT_FALSE(logged(" Load settings"));
    EXPECT_EQ(ConfReadText("Main/StyleName", "?"), "WinXP (big)");
    EXPECT_TRUE(ConfReadBool("startup/load all images", false));
    EXPECT_EQ(ConfReadInt("startup/wizard", 0), -1);
    EXPECT_TRUE(ConfReadBool("windows/main/Tree/Hint", false));
    EXPECT_TRUE(ConfReadBool("windows/main/V0/Hint", false));
    EXPECT_EQ(ConfReadText("Paths/Images", "?"), "Images");
    std::vector<std::string> masks;
    EXPECT_TRUE(ConfReadStrings("windows/form1/include masks", masks));
    EXPECT_THAT(masks,
                ElementsAre("*info*.txt", "*readme*.txt", "*text document*.txt", "dirinfo*",
                            "file*id.diz", "descript.ion", "readme", "read.me", "files.bbs"));
    // Nothing else: keys never written read as the reader's default.
    EXPECT_EQ(ConfReadInt("windows/main/width", 4242), 4242);
    EXPECT_EQ(ConfReadText("main/language pack", "Default"), "Default");
    EXPECT_EQ(ImagesFolder, (root / "Images").string());
    // The file itself appears only at exit.
    EXPECT_FALSE(fs::exists(SettingsFilePath()));
}

TEST_F(SettingsTest, ExitWritesTheWindowStateAndAnExistingFileIsReadBack)
{
    ConfLoad();
    MainWindowState state;
    state.width = 900;
    state.height = 640;
    state.left = 10;
    state.top = 20;
    state.panel1Width = 250;
    state.columns[1] = 77;
    state.viewStyle = 3;
    state.sortMode = 1;
    state.sortDescending = true;
    state.helpFile = "Kodal nil en.hlp";
    ASSERT_TRUE(ConfSave(state));
    ConfEnd();

    auto saved = reload();
    EXPECT_EQ(textAt(*saved, "windows/main/width"), "900");
    EXPECT_EQ(textAt(*saved, "windows/main/column 1"), "77");
    EXPECT_EQ(textAt(*saved, "windows/main/viewstyle"), "3");
    EXPECT_EQ(textAt(*saved, "Stat/VER"), "0.93");
    EXPECT_EQ(textAt(*saved, "paths/Help path"), "Kodal nil en.hlp");

    // A maximised window keeps the size and place saved before.
    ConfLoad();
    EXPECT_TRUE(logged(" Load settings"));
    EXPECT_EQ(ConfReadInt("windows/main/width", 0), 900);
    MainWindowState maximised = state;
    maximised.maximized = true;
    maximised.width = 1920;
    maximised.left = 0;
    ASSERT_TRUE(ConfSave(maximised));
    ConfEnd();
    saved = reload();
    EXPECT_EQ(textAt(*saved, "windows/main/wsMax"), "True");
    EXPECT_EQ(textAt(*saved, "windows/main/width"), "900");
    EXPECT_EQ(textAt(*saved, "windows/main/left"), "10");
}

// A relative or empty value gives root/Images; trailing "/" or backslashes (two of them in the
// fourth case) are stripped, but a lone "/" stays, so stripping never empties the path.
TEST_F(SettingsTest, ImagesFolderComesFromTheSettingsWithoutTrailingSeparators)
{
    struct Case
    {
        const char* stored;
        std::string expected;
    };
    const Case cases[] = {
        {"Images", (root / "Images").string()},
        {"", (root / "Images").string()},
        {"/data/disks/", "/data/disks"},
        {"/data/disks\\\\", "/data/disks"},
        {"/", "/"},
    };
    // Each case writes a new file, clears ImagesFolder so a stale value cannot pass, and ends the
    // store so the next ConfLoad reads the file again.
    for (const Case& c : cases) {
        {
            // The store is destroyed when the block ends, so only the saved file carries the value
            // into ConfLoad.
            TkvsObject store;
            store.System->WriteValue("Paths/Images", textVariant(c.stored));
            ASSERT_EQ(store.SaveToFile(SettingsFilePath(), 2), 0);
        }
        ImagesFolder.clear();
        ConfLoad();
        EXPECT_EQ(ImagesFolder, c.expected) << c.stored;
        ConfEnd();
    }
}

// The file holds non-default values, yet in clear mode it is not loaded and the clear defaults
// differ from first start: images not loaded at start, wizard 1, hints off. The width is never
// written, so only the reader's default comes back.
TEST_F(SettingsTest, ClearModeIgnoresTheFileAndWritesClearDefaults)
{
    {
        TkvsObject store;
        store.System->WriteValue("startup/load all images", boolVariant(true));
        store.System->WriteValue("windows/main/width", intVariant(1000));
        store.System->WriteValue("Paths/Images", textVariant("/elsewhere"));
        ASSERT_EQ(store.SaveToFile(SettingsFilePath(), 2), 0);
    }
    ClearMode = true;
    ConfLoad();
    EXPECT_FALSE(logged(" Load settings"));
    EXPECT_FALSE(ConfReadBool("startup/load all images", true));
    EXPECT_EQ(ConfReadInt("startup/wizard", 0), 1);
    EXPECT_FALSE(ConfReadBool("windows/main/Tree/Hint", true));
    EXPECT_FALSE(ConfReadBool("windows/main/V0/Hint", true));
    EXPECT_EQ(ConfReadInt("windows/main/width", 818), 818);
    EXPECT_EQ(ImagesFolder, (root / "Images").string());

    // Nothing is loaded at start in clear mode.
    ConfApplyValues current;
    // Passing false asks for start values; clear mode stores "load all images" as false, so no
    // image load happens.
    const ConfApplyValues v = ConfApplyRead(false, current);
    EXPECT_FALSE(v.imagesLoaded);
    EXPECT_FALSE(logged("Images_LoadAll()"));

    // A normal exit overwrites the file with this run's state.
    ASSERT_TRUE(ConfSave(MainWindowState{}));
    ConfEnd();
    auto saved = reload();
    EXPECT_EQ(textAt(*saved, "windows/main/width"), "818");
    EXPECT_EQ(textAt(*saved, "startup/load all images"), "False");
}

// An unreadable file is moved aside under a "damaged-" name in the root with its bytes unchanged,
// the settings path is left free, and one message names the kept copy. The run goes on with
// first-start defaults, and exit writes a new file without touching the kept one.
TEST_F(SettingsTest, DamagedFileIsKeptAsideAndTheRunStartsWithDefaults)
{
    const std::string garbage = "this is not a settings store\x01\x02\x03";
    ASSERT_TRUE(testkit::writeFile(SettingsFilePath(), garbage));
    ConfLoad();
    EXPECT_TRUE(logged(" Set Default settings"));
    EXPECT_EQ(ConfReadText("Main/StyleName", "?"), "WinXP (big)");

    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(root))
        if (entry.path().filename().string().rfind("kodal.conf.kvs.damaged-", 0) == 0)
            aside.push_back(entry.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(readFile(aside[0]), garbage);
    EXPECT_FALSE(fs::exists(SettingsFilePath()));
    ASSERT_EQ(fakeUi.messages.size(), 1u);
    EXPECT_THAT(fakeUi.messages[0], HasSubstr(aside[0].string()));

    // Exit writes a good file beside the kept one.
    ASSERT_TRUE(ConfSave(MainWindowState{}));
    EXPECT_TRUE(fs::exists(SettingsFilePath()));
    EXPECT_EQ(readFile(aside[0]), garbage);
}

TEST_F(SettingsTest, LanguageSwitchIsStoredAsThePack)
{
    // During ConfLoad the override is stored as the language pack setting, where the settings
    // dialog reads it.
    LanguageOverride = "Russian";
    ConfLoad();
    EXPECT_EQ(ConfReadText("main/language pack", "Default"), "Russian");
}

// StatAdd counts from zero, so -1 as the read default is never returned once a counter exists: 20
// + 20 gives 40.
TEST_F(SettingsTest, CountersStartAtZeroAndTheStatisticsGoToTheStore)
{
    ConfLoad();
    StatAdd("STA", 1);
    EXPECT_EQ(variantToInt32(StatGet("STA", intVariant(-1)), -1), 1);
    StatAdd("FHI.STH", 20);
    StatAdd("FHI.STH", 20);
    EXPECT_EQ(variantToInt32(StatGet("FHI.STH", intVariant(-1)), -1), 40);

    // The failure handler counts through base/stats.h.
    statistics().add("EXPT", 1);
    statistics().setText("EXPT.LOG", "first\n");
    // The statistics object writes under Stat/, and keys ignore letter case, so "stat/expt.log"
    // reads "EXPT.LOG".
    EXPECT_EQ(ConfReadInt("Stat/EXPT", 0), 1);
    EXPECT_EQ(ConfReadText("stat/expt.log", ""), "first\n");
    ConfEnd();
    statistics().add("EXPT", 1); // no store: counted nowhere, no crash
}

TEST_F(SettingsTest, TypedReadsConvertAndFallBack)
{
    ConfLoad();
    ConfWriteText("a/number", "12");
    ConfWriteText("a/word", "abc");
    ConfWriteText("a/flag", "true");
    ConfWriteInt("a/int", 0);
    ConfWriteBool("a/bool", true);
    EXPECT_EQ(ConfReadInt("A/Number", 5), 12);  // keys ignore letter case
    EXPECT_EQ(ConfReadInt("/a/number", 5), 12); // a leading "/" is the same as none
    // Text that holds no number returns the default and logs one error line naming the key and the
    // text.
    EXPECT_EQ(ConfReadInt("a/word", 5), 5);
    EXPECT_TRUE(logged("[ERROR] Settings: \"a/word\" holds no number: \"abc\""));
    EXPECT_TRUE(ConfReadBool("a/flag", false));
    // An integer 0 reads as false, the opposite of the default passed.
    EXPECT_FALSE(ConfReadBool("a/int", true));
    // A flag that is neither reads as its default, and says so like a number does.
    EXPECT_TRUE(ConfReadBool("a/word", true));
    EXPECT_TRUE(logged("[ERROR] Settings: \"a/word\" holds no true or false: \"abc\""));
    EXPECT_EQ(std::count_if(RunLog.Buffer.begin(), RunLog.Buffer.end(),
                            [](const std::string& l) { return l.find("true or false") != l.npos; }),
              1); // the good flags above are not logged
    // A stored true reads as integer 1 and as the text "True".
    EXPECT_EQ(ConfReadInt("a/bool", 0), 1);
    EXPECT_EQ(ConfReadText("a/bool", ""), "True");
    EXPECT_EQ(ConfReadText("a/missing", "dflt"), "dflt");
    ConfEnd();
    // After ConfEnd reads return their defaults and writes return false.
    EXPECT_EQ(ConfReadInt("a/number", 7), 7); // no store: defaults
    EXPECT_FALSE(ConfWriteInt("a/number", 1));
}

TEST_F(SettingsTest, SlashOfFollowsTheImageThenTheSetting)
{
    ConfLoad();
    constexpr int32_t slot = 7;
    // Slots -1 and SLOT_COUNT are out of range, and an unloaded slot also gives an empty text.
    EXPECT_EQ(SlashOf(-1), "");
    EXPECT_EQ(SlashOf(slot), ""); // not loaded
    EXPECT_EQ(SlashOf(SLOT_COUNT), "");

    VirtualPanel& p = Slots[slot];
    // Gives the slot an in-memory database and marks it loaded, so SlashOf consults the image;
    // UnloadSlot at the end releases it for later tests.
    kvs_dbStart(&p.DB);
    kvs_dbCreateDefault(&p.DB, 0);
    p.Loaded = true;
    // Before main/winslash is written, the platform default applies.
    EXPECT_EQ(SlashOf(slot), WinSlashDefault ? "\\" : "/");
    ConfWriteBool("main/winslash", true);
    EXPECT_EQ(SlashOf(slot), "\\");
    ConfWriteBool("main/winslash", false);
    EXPECT_EQ(SlashOf(slot), "/");
    // A non-empty ".conf/info/slash" in the image wins over the setting; the empty value written
    // next gives "/", the same as the false setting.
    kvs_dsWriteString(&p.DB, ".conf/info/slash", "\\", 1, 4);
    EXPECT_EQ(SlashOf(slot), "\\");
    kvs_dsWriteString(&p.DB, ".conf/info/slash", "", 1, 4);
    EXPECT_EQ(SlashOf(slot), "/");
    UnloadSlot(slot);
}

TEST_F(SettingsTest, ConfApplyReadsDefaultsAndLoadsImagesOnlyAtStart)
{
    ConfLoad();
    ConfApplyValues current;
    current.columns[0] = 111;
    current.sortMode = 0;
    // With true no start values are returned and nothing is loaded; where nothing is stored, the
    // caller's current values (column 0 at 111, sort mode 0) come back.
    ConfApplyValues v = ConfApplyRead(true, current);
    EXPECT_FALSE(v.startValues);
    EXPECT_FALSE(v.imagesLoaded);
    EXPECT_EQ(v.columns[0], 111);
    EXPECT_EQ(v.sortMode, 0); // no stored value: the present one
    EXPECT_EQ(v.hintIntervalMs, 500);
    EXPECT_EQ(v.helpFile, "Kodal nil en.hlp");
    EXPECT_TRUE(logged("[INFO] windows/main/viewstyle = 0"));

    ConfWriteInt("windows/main/Hint.DelayValue", 7);
    ConfWriteInt("windows/main/viewstyle", 3);
    // With false the start values apply, and because first start stores "load all images" as true,
    // all images are loaded; a hint delay value of 7 gives 700 ms.
    v = ConfApplyRead(false, current);
    EXPECT_TRUE(v.startValues);
    EXPECT_TRUE(v.imagesLoaded); // "Startup/load all images" is true at first start
    EXPECT_TRUE(logged("Images_LoadAll()"));
    EXPECT_EQ(v.width, 818);
    EXPECT_EQ(v.columns[0], 111);
    EXPECT_EQ(v.hintIntervalMs, 700);
    EXPECT_EQ(v.viewStyle, 3);
    EXPECT_EQ(CurrentImage, -1); // nothing under Images
}

TEST_F(SettingsTest, UnwritableSettingsFileIsReportedAtExit)
{
    ConfLoad();
    // A folder in the way: the store cannot replace it with a file.
    fs::create_directories(SettingsFilePath());
    fs::create_directories(fs::path(SettingsFilePath()) / "inside");
    EXPECT_FALSE(ConfSave(MainWindowState{}));
    ASSERT_EQ(fakeUi.messages.size(), 1u);
    EXPECT_THAT(fakeUi.messages[0], HasSubstr("could not be written"));
}

} // namespace
