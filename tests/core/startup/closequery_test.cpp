// The close query over modified images, with a fake Ui answering.
#include "base/globals.h"
#include "base/logs.h"
#include "base/ui.h"
#include "core/catalog/registry.h"
#include "core/settings/lang.h"
#include "core/settings/settings.h"
#include "tests/kit/testkit.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

// Each test gets a RecordingUi that records questions, calls, messages and progress, and answers
// questions in the scripted order.
class CloseQueryTest : public ::testing::Test
{
protected:
    // Runs before each test body, so the default answer is set before any loadImage or
    // CloseQueryImages call.
    void SetUp() override
    {
        // A question closed without an answer, unless a test scripts one.
        fake.defaultAnswer = {UiAnswer::Closed, false};
    }
    // ClosingUnattended and ExitStatus are program globals; resetting them keeps one test's
    // signalled close from reaching the next test.
    void TearDown() override
    {
        ClosingUnattended = false;
        ExitStatus = 0;
    }
    // A loaded image in slot, modified unless told otherwise.
    void loadImage(int32_t slot, const std::string& title, bool modified = true,
                   std::string file = {})
    {
        // Slots is shared and indexed by slot number, so slot 9 works as well as slot 0. Each
        // image gets a fresh default database, which gives the save something to write.
        VirtualPanel& p = Slots[slot];
        kvs_dbStart(&p.DB);
        kvs_dbCreateDefault(&p.DB, 0);
        p.Loaded = true;
        p.Modified = modified;
        p.Title = title;
        // An empty file puts the image in the test folder as title plus ".fsi.kvs", so "first"
        // becomes dir/first.fsi.kvs. A given file lets a test aim the save at a place that cannot
        // be written.
        p.ImageFile = file.empty() ? (dir / (title + ".fsi.kvs")).string() : file;
    }
    // No image file exists beforehand, so its existence alone shows that a save happened.
    bool saved(int32_t slot) const { return fs::exists(Slots[slot].ImageFile); }

    // The EngineState owns the temp folder and the fake Ui. dir and fake are declared after it
    // because they are set up from it.
    testkit::EngineState state{"close"};
    const fs::path dir{state.dir.path};
    testkit::RecordingUi& fake = state.ui;
};

// A clean image needs no save, so the Ui gets no question and no progress calls at all.
TEST_F(CloseQueryTest, NothingModifiedAsksNothingAndShowsNothing)
{
    loadImage(0, "clean", false);
    EXPECT_TRUE(CloseQueryImages());
    EXPECT_TRUE(fake.questions.empty());
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_FALSE(saved(0));
}

// Slots 0, 3 and 9 are modified and slot 2 is not. Yes saves "first" and clears its flag. Cancel
// on "second" makes the call return false before "third" is asked, so only two questions are
// recorded.
TEST_F(CloseQueryTest, CancelOnTheSecondOfThreeKeepsTheProgramRunning)
{
    loadImage(0, "first");
    loadImage(2, "unchanged", false);
    loadImage(3, "second");
    loadImage(9, "third");
    fake.answers = {{UiAnswer::Yes, false}, {UiAnswer::Cancel, false}};

    EXPECT_FALSE(CloseQueryImages());
    EXPECT_TRUE(saved(0));
    EXPECT_FALSE(Slots[0].Modified);
    EXPECT_FALSE(saved(3));
    EXPECT_TRUE(Slots[3].Modified);
    EXPECT_FALSE(saved(9));
    EXPECT_TRUE(Slots[9].Modified);
    EXPECT_FALSE(saved(2));
    ASSERT_EQ(fake.questions.size(), 2u);

    const UiQuestion& q = fake.questions[0];
    EXPECT_EQ(q.title, "Exit");
    EXPECT_THAT(q.text, HasSubstr("Image \"first\" is changed."));
    EXPECT_THAT(q.text, HasSubstr("Save this file (" + Slots[0].ImageFile + ") ?"));
    EXPECT_TRUE(q.yes && q.no && q.cancel && q.forAllEnabled);
    EXPECT_FALSE(q.forAllChecked);

    // The range 0..3 counts the three modified images, not the four loaded ones. The single
    // position 1 shows that only one image was handled before the cancel.
    EXPECT_EQ(fake.calls.front(), "progressClear");
    EXPECT_EQ(fake.calls[1], "progressRange 0..3");
    EXPECT_EQ(fake.calls[2], "progressShow");
    EXPECT_EQ(fake.calls[fake.calls.size() - 2], "progressHide");
    EXPECT_EQ(fake.calls.back(), "progressClear");
    EXPECT_THAT(fake.progress[0], HasSubstr(Slots[0].ImageFile));
    EXPECT_EQ(fake.positions, std::vector<int64_t>{1});
}

TEST_F(CloseQueryTest, AnswerForAllIsNotAskedAgain)
{
    loadImage(0, "a");
    loadImage(1, "b");
    loadImage(2, "c");
    // No leaves "a" unsaved. Yes with for-all checked on "b" also saves "c" without a third
    // question, and each image advances the progress by one.
    fake.answers = {{UiAnswer::No, false}, {UiAnswer::Yes, true}};
    EXPECT_TRUE(CloseQueryImages());
    EXPECT_EQ(fake.questions.size(), 2u);
    EXPECT_FALSE(saved(0));
    EXPECT_TRUE(saved(1));
    EXPECT_TRUE(saved(2));
    EXPECT_EQ(fake.positions, (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(fake.calls.back(), "progressClear");
}

TEST_F(CloseQueryTest, ClosingTheQuestionLeavesTheImageAndGoesOn)
{
    loadImage(0, "a");
    loadImage(1, "b");
    // A Closed answer skips only its own image, even with for-all checked, so "b" is still asked.
    fake.answers = {{UiAnswer::Closed, true}, {UiAnswer::Yes, false}};
    EXPECT_TRUE(CloseQueryImages());
    EXPECT_EQ(fake.questions.size(), 2u);
    EXPECT_FALSE(saved(0));
    EXPECT_TRUE(saved(1));
}

TEST_F(CloseQueryTest, OnExitSettingAnswersWithoutAsking)
{
    struct Case
    {
        int32_t onExit;
        bool savedAfter;
    };
    // Each pass uses new titles, so a file saved in the first pass cannot count as saved in the
    // second. OnExit/Changes 1 saves both images and 2 discards them, and neither value asks
    // anything.
    for (const Case c : {Case{1, true}, Case{2, false}}) {
        loadImage(0, "a" + std::to_string(c.onExit));
        loadImage(1, "b" + std::to_string(c.onExit));
        ConfWriteInt("OnExit/Changes", c.onExit);
        fake.questions.clear();
        EXPECT_TRUE(CloseQueryImages());
        EXPECT_TRUE(fake.questions.empty());
        EXPECT_EQ(saved(0), c.savedAfter);
        EXPECT_EQ(saved(1), c.savedAfter);
        EXPECT_EQ(Slots[1].Modified, !c.savedAfter);
        UnloadSlot(0);
        UnloadSlot(1);
    }
}

TEST_F(CloseQueryTest, AFailedSaveStopsTheExit)
{
    // A regular file where the image's folder should be: the save must fail.
    ASSERT_TRUE(testkit::writeFile(dir / "blocker", "x"));
    // The path runs through "blocker", which is a plain file, so creating the image's folder
    // fails.
    loadImage(0, "lost", true, (dir / "blocker" / "lost.fsi.kvs").string());
    loadImage(1, "later");
    // For-all Yes would also save "later", so the unsaved slot 1 shows that the failure stopped
    // the whole run.
    fake.answers = {{UiAnswer::Yes, true}};
    EXPECT_FALSE(CloseQueryImages());
    EXPECT_TRUE(Slots[0].Modified);
    EXPECT_FALSE(saved(1));              // nothing further was done
    EXPECT_FALSE(fake.messages.empty()); // the failed save was told
    EXPECT_EQ(fake.calls.back(), "progressClear");
}

TEST_F(CloseQueryTest, AClosingBySignalAsksNothingAndSavesUnlessToldToIgnore)
{
    struct Case
    {
        int32_t onExit;
        bool savedAfter;
    };
    // A signalled close asks nothing. Even onExit 0 saves here, and only 2 discards.
    ClosingUnattended = true;
    for (const Case c : {Case{0, true}, Case{1, true}, Case{2, false}}) {
        // Written again each pass, ahead of loading slot 1, so slot 1's save always has a file in
        // its way.
        ASSERT_TRUE(testkit::writeFile(dir / "blocker", "x"));
        loadImage(0, "a" + std::to_string(c.onExit));
        loadImage(1, "lost", true, (dir / "blocker" / "lost.fsi.kvs").string());
        loadImage(2, "b" + std::to_string(c.onExit));
        ConfWriteInt("OnExit/Changes", c.onExit);
        fake.questions.clear();
        ExitStatus = 0;
        // An image that cannot be saved does not keep a signalled Kodal running.
        EXPECT_TRUE(CloseQueryImages());
        EXPECT_TRUE(fake.questions.empty());
        EXPECT_EQ(saved(0), c.savedAfter);
        EXPECT_EQ(saved(2), c.savedAfter);
        // ExitStatus ends as 1 in the passes that save, where slot 1's save fails, and as 0 in the
        // pass that discards.
        EXPECT_EQ(ExitStatus, c.savedAfter ? 1 : 0);
        for (int32_t slot : {0, 1, 2})
            UnloadSlot(slot);
    }
}

} // namespace
