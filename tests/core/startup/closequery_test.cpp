// The close query over modified images, with a fake Ui answering.
#include "base/globals.h"
#include "base/logs.h"
#include "catalog/registry.h"
#include "base/ui.h"
#include "config/lang.h"
#include "config/settings.h"

#include <deque>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

class ScriptedUi : public Ui
{
public:
    void progressClear() override { events.push_back("clear"); }
    void progressText(std::string_view text) override { lines.emplace_back(text); }
    void progressRange(int64_t min, int64_t max) override
    {
        events.push_back("range " + std::to_string(min) + ".." + std::to_string(max));
    }
    void progressPosition(int64_t position) override { positions.push_back(position); }
    void progressShow(bool visible) override { events.push_back(visible ? "show" : "hide"); }
    void message(std::string_view text, std::string_view, UiIcon) override
    {
        messages.emplace_back(text);
    }
    UiReply ask(const UiQuestion& q) override
    {
        questions.push_back(q);
        if (answers.empty())
            return {UiAnswer::Closed, false};
        const UiReply r = answers.front();
        answers.pop_front();
        return r;
    }

    std::deque<UiReply> answers;
    std::vector<UiQuestion> questions;
    std::vector<std::string> events;
    std::vector<std::string> lines;
    std::vector<int64_t> positions;
    std::vector<std::string> messages;
};

class CloseQueryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() /
              ("kodal-close-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        SetRootFolder(dir.string());
        LP_start();
        RunLog = TLOG{};
        LogOpen(RunLog, (dir / "run.log").string(), LOG_CREATE | LOG_BUFFERED, "nn:ss.zzz");
        Settings = std::make_unique<TkvsObject>();
        setUi(&fake);
    }
    void TearDown() override
    {
        for (int32_t i = 0; i < SLOT_COUNT; ++i)
            UnloadSlot(i);
        setUi(nullptr);
        Settings.reset();
        LogFlush(RunLog, true, false);
        fs::remove_all(dir);
    }
    // A loaded image in slot, modified unless told otherwise.
    void loadImage(int32_t slot, const std::string& title, bool modified = true,
                   std::string file = {})
    {
        VirtualPanel& p = Slots[slot];
        kvs_dbStart(&p.DB);
        kvs_dbCreateDefault(&p.DB, 0);
        p.Loaded = true;
        p.Modified = modified;
        p.Title = title;
        p.ImageFile = file.empty() ? (dir / (title + ".fsi.kvs")).string() : file;
    }
    bool saved(int32_t slot) const { return fs::exists(Slots[slot].ImageFile); }

    fs::path dir;
    ScriptedUi fake;
};

TEST_F(CloseQueryTest, NothingModifiedAsksNothingAndShowsNothing)
{
    loadImage(0, "clean", false);
    EXPECT_TRUE(CloseQueryImages());
    EXPECT_TRUE(fake.questions.empty());
    EXPECT_TRUE(fake.events.empty());
    EXPECT_FALSE(saved(0));
}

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

    EXPECT_EQ(fake.events.front(), "clear");
    EXPECT_EQ(fake.events[1], "range 0..3");
    EXPECT_EQ(fake.events[2], "show");
    EXPECT_EQ(fake.events[fake.events.size() - 2], "hide");
    EXPECT_EQ(fake.events.back(), "clear");
    EXPECT_THAT(fake.lines[0], HasSubstr(Slots[0].ImageFile));
    EXPECT_EQ(fake.positions, std::vector<int64_t>{1});
}

TEST_F(CloseQueryTest, AnswerForAllIsNotAskedAgain)
{
    loadImage(0, "a");
    loadImage(1, "b");
    loadImage(2, "c");
    fake.answers = {{UiAnswer::No, false}, {UiAnswer::Yes, true}};
    EXPECT_TRUE(CloseQueryImages());
    EXPECT_EQ(fake.questions.size(), 2u);
    EXPECT_FALSE(saved(0));
    EXPECT_TRUE(saved(1));
    EXPECT_TRUE(saved(2));
    EXPECT_EQ(fake.positions, (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(fake.events.back(), "clear");
}

TEST_F(CloseQueryTest, ClosingTheQuestionLeavesTheImageAndGoesOn)
{
    loadImage(0, "a");
    loadImage(1, "b");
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
    std::ofstream(dir / "blocker") << "x";
    loadImage(0, "lost", true, (dir / "blocker" / "lost.fsi.kvs").string());
    loadImage(1, "later");
    fake.answers = {{UiAnswer::Yes, true}};
    EXPECT_FALSE(CloseQueryImages());
    EXPECT_TRUE(Slots[0].Modified);
    EXPECT_FALSE(saved(1));              // nothing further was done
    EXPECT_FALSE(fake.messages.empty()); // the failed save was told
    EXPECT_EQ(fake.events.back(), "clear");
}

} // namespace
