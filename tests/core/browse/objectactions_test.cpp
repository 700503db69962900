// The object actions as a table: action × selection × programs found → what
// a fake host would start (argument list, working folder) or put on the
// clipboard; the root question; the retry boxes; the shell's error texts;
// the menu enabling table, default marking and the programs found on PATH.
#include "core/browse/objectactions.h"
#include "core/catalog/objects.h"
#include "core/settings/lang.h"
#include "tests/core/catalog/catalogkit.h"
#include "tests/kit/unprivileged.h"

#include <gmock/gmock.h>
#include <sys/stat.h>

namespace {

using namespace catalogkit;
using ::testing::ElementsAre;

// One start as the host saw it. The defaulted == lets a whole expected vector of starts be checked
// with a single EXPECT_EQ.
struct Started
{
    ShellKind kind;
    std::string program;
    std::vector<std::string> arguments;
    std::string directory;
    bool operator==(const Started&) const = default;
};

// gtest uses this in failure messages. Each argument is wrapped in angle brackets, so spaces and
// quotes inside a path show exactly where one argument begins and ends.
std::ostream& operator<<(std::ostream& out, const Started& s)
{
    out << static_cast<int>(s.kind) << " " << s.program << " [";
    for (const std::string& a : s.arguments)
        out << "<" << a << ">";
    return out << "] in " << s.directory;
}

// Records every request it receives and answers from scripted queues, so a test can decide how
// each start and each retry box turns out.
class FakeHost : public ObjectActionHost
{
public:
    // The request is recorded before any code is taken, so a failed start still shows in started.
    // An empty queue means success, so tests script only the failures. For example, codes =
    // {SHELL_NO_ASSOCIATION} followed by a Retry gives two entries in started: the first call
    // fails and the second gets SHELL_STARTED.
    int32_t execute(const ShellRequest& r) override
    {
        started.push_back({r.kind, r.program, r.arguments, r.directory});
        if (codes.empty())
            return SHELL_STARTED;
        const int32_t code = codes.front();
        codes.pop_front();
        return code;
    }
    // Each box is stored as "caption|text", with "|ignore" added when the Ignore choice is
    // offered. Once answers runs out, the reply is Cancel, so a failure the test did not script
    // stops the action.
    RetryAnswer askRetry(std::string_view caption, std::string_view text, bool withIgnore) override
    {
        boxes.push_back(std::string(caption) + "|" + std::string(text) +
                        (withIgnore ? "|ignore" : ""));
        if (answers.empty())
            return RetryAnswer::Cancel;
        const RetryAnswer a = answers.front();
        answers.pop_front();
        return a;
    }
    std::string clipboardText() override { return clipboard; }
    void setClipboardText(std::string_view text) override { clipboard = text; }

    std::vector<Started> started;
    std::deque<int32_t> codes;
    std::deque<RetryAnswer> answers;
    std::vector<std::string> boxes;
    // Starts non-empty so a test can tell an append, which keeps "old\n", from a replace.
    std::string clipboard = "old\n";
};

// A real folder stands for the disc: Docs/a b.txt, c.txt, song $1;'x".mp3;
// the image in slot 0 catalogues it with that folder as its root.
class ObjectActions : public CatalogTest
{
protected:
    // The builder writes the root setting, so Modified is reset afterwards. A later check of
    // Modified then sees only what an action stored. All three outside programs are marked as
    // found with full paths.
    void SetUp() override
    {
        CatalogTest::SetUp();
        root = tmp / "disc";
        ASSERT_TRUE(writeFile(root + "/Docs/a b.txt", "a"));
        ASSERT_TRUE(writeFile(root + "/c.txt", "c"));
        // The song's name holds a dollar sign, a semicolon and both kinds of quote. The expected
        // lists below require that this path reach the host as one argument, unchanged.
        ASSERT_TRUE(writeFile(root + "/" + song, "s"));
        b = std::make_unique<ImageBuilder>(0);
        kvs_dsWriteString(b->db, FSI_PATH_ROOT_DEFAULT, root, 1, 4);
        docs = b->folder(b->image, "Docs");
        ab = b->file(b->childrenOf(docs), "a b.txt", 1);
        c = b->file(b->image, "c.txt", 1);
        s = b->file(b->image, song, 1);
        Slots[0].Modified = false;
        CurrentImage = 0;
        programs.far = {"/opt/far2l/bin/far2l", "far2l", "far2l", true};
        programs.player = {"/usr/bin/audacious", "audacious", "Audacious", true};
        programs.commander = {"/usr/bin/doublecmd", "doublecmd", "Double Commander", true};
    }

    // Always acts on slot 0, with this fixture's programs and fake host.
    ActionOutcome run(int32_t action, const std::vector<int32_t>& selected)
    {
        return RunObjectAction(action, 0, selected, programs, host);
    }

    const std::string song = "song $1;'x\".mp3";
    std::string root;
    std::unique_ptr<ImageBuilder> b;
    int32_t docs = 0, ab = 0, c = 0, s = 0;
    OutsidePrograms programs;
    FakeHost host;
};

TEST_F(ObjectActions, EachActionStartsItsProgramWithItsArgumentList)
{
    const std::string cPath = root + "/c.txt";
    const std::string sPath = root + "/" + song;
    const ShellKind P = ShellKind::Program;
    // Each row gives an action, a selection and the complete list of expected starts. An empty
    // list means nothing may be started. The unknown action 77 must also start nothing.
    const struct
    {
        int32_t action;
        std::vector<int32_t> selected;
        std::vector<Started> expected;
    } cases[] = {
        {ACTION_OPEN,
         {c, s},
         {{ShellKind::Open, "", {cPath}, ""}, {ShellKind::Open, "", {sPath}, ""}}},
        {ACTION_OPEN, {}, {}},
        {ACTION_SHOW, {}, {{ShellKind::OpenFolder, "", {root}, ""}}},
        {ACTION_SHOW, {s, c}, {{ShellKind::ShowItem, "", {sPath}, ""}}},
        {ACTION_FAR_OPEN, {c, s}, {{P, "/opt/far2l/bin/far2l", {cPath}, "/opt/far2l/bin"}}},
        {ACTION_FAR_VIEW, {s}, {{P, "/opt/far2l/bin/far2l", {"-v", sPath}, "/opt/far2l/bin"}}},
        {ACTION_FAR_EDIT, {c}, {{P, "/opt/far2l/bin/far2l", {"-e", cPath}, "/opt/far2l/bin"}}},
        {ACTION_FAR_OPEN, {}, {}},
        {ACTION_FAR_FOLDER, {}, {{P, "/opt/far2l/bin/far2l", {root}, "/opt/far2l/bin"}}},
        {ACTION_PLAY,
         {s, c, docs},
         {{P, "/usr/bin/audacious", {sPath, cPath, root + "/Docs"}, "/usr/bin"}}},
        {ACTION_PLAY_FOLDER, {c}, {{P, "/usr/bin/audacious", {root}, "/usr/bin"}}},
        {ACTION_PLAY_IMAGE, {}, {{P, "/usr/bin/audacious", {root}, "/usr/bin"}}},
        {ACTION_COMMANDER_OPEN, {s}, {{P, "/usr/bin/doublecmd", {"-C", sPath}, "/usr/bin"}}},
        {ACTION_COMMANDER_FOLDER, {}, {{P, "/usr/bin/doublecmd", {"-C", root + "/"}, "/usr/bin"}}},
        {ACTION_DELETE, {c}, {}},
        {ACTION_PROPERTIES, {c}, {}},
        {ACTION_NONE, {c}, {}},
        {77, {c}, {}},
    };
    // started is cleared for every row but boxes is not, so the boxes check also proves that no
    // earlier row raised a box.
    for (const auto& k : cases) {
        host.started.clear();
        run(k.action, k.selected);
        EXPECT_EQ(host.started, k.expected) << "action " << k.action;
        EXPECT_TRUE(host.boxes.empty()) << "action " << k.action;
    }
    // None of the rows touched the clipboard or stored anything in the image.
    EXPECT_EQ(host.clipboard, "old\n");
    EXPECT_FALSE(Slots[0].Modified);
    // Delete and Properties start nothing themselves; they only hand an outcome back to the
    // caller.
    EXPECT_EQ(run(ACTION_DELETE, {c}), ActionOutcome::DeleteEntries);
    EXPECT_EQ(run(ACTION_PROPERTIES, {}), ActionOutcome::Properties);
    // Checks the run log: an entry and exit line for the action, and a line with the program, its
    // arguments and its working folder, in that order.
    EXPECT_TRUE(logged("Open()"));
    EXPECT_TRUE(logged("  ActionType = 52"));
    EXPECT_TRUE(logged("Open() end"));
    EXPECT_TRUE(
        logged("ShellExecuteM0(): /opt/far2l/bin/far2l -v " + sPath + " /opt/far2l/bin 5 open"));
}

// The lookup finds nothing, so the Far and commander actions start nothing at all. The player is
// still started by its bare command name with no working folder. Its failure produces exactly one
// box, and that box offers no Ignore choice.
TEST_F(ObjectActions, MissingProgramsStartNothingButThePlayerIsAskedForByName)
{
    programs = FindOutsidePrograms([](std::string_view) { return std::string(); });
    for (int32_t action :
         {ACTION_FAR_OPEN, ACTION_FAR_FOLDER, ACTION_COMMANDER_OPEN, ACTION_COMMANDER_FOLDER})
        run(action, {c});
    EXPECT_TRUE(host.started.empty());
    host.codes = {SHELL_FILE_NOT_FOUND};
    run(ACTION_PLAY_IMAGE, {});
    ASSERT_EQ(host.started.size(), 1u);
    EXPECT_EQ(host.started[0], (Started{ShellKind::Program, "audacious", {root}, ""}));
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0], LP_String(3269) + "|" + ShellErrorText(2, "audacious"));
}

// After entering Docs, both a selected entry and the empty-selection Show resolve below root/Docs.
TEST_F(ObjectActions, InsideAFolderPathsFollowTheFolders)
{
    ASSERT_EQ(EnterFolder(docs), ENTER_OK);
    run(ACTION_OPEN, {ab});
    run(ACTION_SHOW, {});
    EXPECT_THAT(host.started,
                ElementsAre(Started{ShellKind::Open, "", {root + "/Docs/a b.txt"}, ""},
                            Started{ShellKind::OpenFolder, "", {root + "/Docs"}, ""}));
}

// ADD appends each path plus a newline to the existing text. COPY with nothing selected leaves an
// empty string.
TEST_F(ObjectActions, ClipboardTakesThePathsWithTheImagesSeparator)
{
    run(ACTION_CLIPBOARD_ADD, {c, s});
    EXPECT_EQ(host.clipboard, "old\n" + root + "/c.txt\n" + root + "/" + song + "\n");
    run(ACTION_CLIPBOARD_COPY, {});
    EXPECT_EQ(host.clipboard, "");
    // An image made with backslashes shows them, and copies them; programs
    // still get the file system's separator.
    kvs_dsWriteString(b->db, FSI_PATH_INFO_SLASH, "\\", 1, 4);
    ASSERT_EQ(EnterFolder(docs), ENTER_OK);
    run(ACTION_CLIPBOARD_COPY, {ab});
    // Only the part inside the image takes the image's separator; the root keeps its own slashes.
    EXPECT_EQ(host.clipboard, root + "\\Docs\\a b.txt\n");
    run(ACTION_OPEN, {ab});
    EXPECT_THAT(host.started,
                ElementsAre(Started{ShellKind::Open, "", {root + "/Docs/a b.txt"}, ""}));
    EXPECT_TRUE(host.boxes.empty());
}

// The root setting is deleted, so the first action must ask for a folder. In ui.folders, nullopt
// stands for a cancelled prompt.
TEST_F(ObjectActions, AnImageWithoutARootAsksOnceAndKeepsTheAnswer)
{
    kvs_Delete(b->db, kvsq_d2GetR(b->db, FSI_PATH_ROOT_DEFAULT));
    ASSERT_LT(kvsq_d2GetR(b->db, FSI_PATH_ROOT_DEFAULT), 1);
    // Cancelling changes nothing and starts nothing.
    ui.folders = {std::nullopt};
    run(ACTION_OPEN, {c});
    EXPECT_EQ(ui.folderPrompts, std::vector<std::string>{LP_Format(3100, {"Test image"})});
    EXPECT_TRUE(host.started.empty());
    EXPECT_FALSE(Slots[0].Modified);

    // The answer has a trailing slash. The copy asks and keeps the answer, and the Open that
    // follows does not ask again, so the prompts total two. The root is stored without the
    // trailing slash, and the slot becomes Modified.
    ui.folders = {root + "/"};
    run(ACTION_CLIPBOARD_COPY, {c});
    EXPECT_EQ(host.clipboard, root + "/c.txt\n");
    run(ACTION_OPEN, {c});
    EXPECT_EQ(ui.folderPrompts.size(), 2u);
    EXPECT_TRUE(Slots[0].Modified);
    std::string stored;
    kvsq_dsReadString(b->db, FSI_PATH_ROOT_DEFAULT, "", 1, 4, &stored);
    EXPECT_EQ(stored, root);
    EXPECT_THAT(host.started, ElementsAre(Started{ShellKind::Open, "", {root + "/c.txt"}, ""}));
}

// Show fails once and is retried, so the host sees two starts. A single-item action offers no
// Ignore choice.
TEST_F(ObjectActions, FailedStartsOfferRetryAndTheListSkipsOrStops)
{
    // A refused start, retried, then started.
    host.codes = {SHELL_NO_ASSOCIATION};
    host.answers = {RetryAnswer::Retry};
    run(ACTION_SHOW, {c});
    EXPECT_EQ(host.started.size(), 2u);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0], LP_String(3269) + "|" + ShellErrorText(31, root + "/c.txt"));

    // A list: the first file fails and is ignored, the second fails and the
    // user stops; the third is never tried.
    host.started.clear();
    host.boxes.clear();
    // c fails and Ignore moves on to s. s fails and Cancel stops the list, so ab is never tried:
    // two starts and two boxes in all.
    host.codes = {SHELL_NO_ASSOCIATION, SHELL_NO_ASSOCIATION};
    host.answers = {RetryAnswer::Ignore, RetryAnswer::Cancel};
    run(ACTION_OPEN, {c, s, ab});
    EXPECT_EQ(host.started.size(), 2u);
    ASSERT_EQ(host.boxes.size(), 2u);
    EXPECT_EQ(host.boxes[1],
              LP_String(3269) + "|" + ShellErrorText(31, root + "/" + song) + "|ignore");
}

TEST_F(ObjectActions, AFileThatIsNotThereIsNeverStarted)
{
    // The file went from the disc (the disc itself is there): not found, as
    // often as the user retries; the host is never asked.
    ASSERT_EQ(::remove((root + "/c.txt").c_str()), 0);
    // Two Retry answers and then an empty queue, which means Cancel, give three boxes. The file is
    // checked again before each try and the host is never called.
    host.answers = {RetryAnswer::Retry, RetryAnswer::Retry};
    run(ACTION_OPEN, {c});
    EXPECT_TRUE(host.started.empty());
    EXPECT_THAT(
        host.boxes,
        ElementsAre(LP_String(3269) + "|" + ShellErrorText(2, root + "/c.txt") + "|ignore",
                    LP_String(3269) + "|" + ShellErrorText(2, root + "/c.txt") + "|ignore",
                    LP_String(3269) + "|" + ShellErrorText(2, root + "/c.txt") + "|ignore"));
}

// The disc test names the mount point rather than reporting plain not-found. The message for code
// 3 with a missing root is the same text.
TEST_F(ObjectActions, ADiscThatIsNotMountedIsNamedAndRetryAfterInsertingWorks)
{
    // The disc's mount point is there but empty: the disc is not inserted.
    const std::string mount = tmp / "cdrom";
    ASSERT_TRUE(std::filesystem::create_directory(mount));
    kvs_dsWriteString(b->db, FSI_PATH_ROOT_DEFAULT, mount, 1, 4);
    // Creates the file before answering, so the retry finds it and Open starts exactly once.
    struct InsertingHost : FakeHost
    {
        RetryAnswer askRetry(std::string_view caption, std::string_view text,
                             bool withIgnore) override
        {
            // "Inserting" the disc before answering Retry.
            writeFile(mount + "/c.txt", "c");
            return FakeHost::askRetry(caption, text, withIgnore);
        }
        std::string mount;
    } inserting;
    inserting.mount = mount;
    inserting.answers = {RetryAnswer::Retry};
    RunObjectAction(ACTION_OPEN, 0, {c}, programs, inserting);
    ASSERT_EQ(inserting.boxes.size(), 1u);
    EXPECT_EQ(inserting.boxes[0],
              LP_String(3269) + "|" + LP_Format(3290, {mount + "/c.txt", mount}) + "|ignore");
    EXPECT_THAT(inserting.started,
                ElementsAre(Started{ShellKind::Open, "", {mount + "/c.txt"}, ""}));
    // A root that does not exist at all reads the same.
    EXPECT_EQ(OpenFailureText(3, "/no/such/disc/x", "/no/such/disc"),
              LP_Format(3290, {"/no/such/disc/x", "/no/such/disc"}));
    // With the disc there, a missing file is just not found.
    EXPECT_EQ(OpenFailureText(2, root + "/gone", root), ShellErrorText(2, root + "/gone"));
}

TEST(ShellErrors, EveryCodeHasItsText)
{
    // Each shell code is paired with the language string that 3267 inserts after the path.
    const std::pair<int32_t, int32_t> codes[] = {
        {0, 3270},  {2, 3271},  {3, 3272},  {5, 3274},  {8, 3281},  {11, 3273}, {26, 3282},
        {27, 3275}, {28, 3278}, {29, 3277}, {30, 3276}, {31, 3280}, {32, 3279},
    };
    for (const auto& [code, text] : codes)
        EXPECT_EQ(ShellErrorText(code, "/x/y z"), LP_Format(3267, {"/x/y z", LP_String(text)}))
            << code;
    // A code with no entry falls back to a generic text carrying its number. The next check pins
    // the full English text, including the CRLF.
    EXPECT_EQ(ShellErrorText(7, "f"), LP_Format(3267, {"f", "Unknown error #7"}));
    EXPECT_EQ(ShellErrorText(2, "/a/b"),
              "Error :\r\nThe specified file was not found occurred at opening the file \"/a/b\"");
}

// ProbeTarget reports file not found when only the last component is missing, and path not found
// when a parent folder is missing.
TEST(ShellErrors, ProbeTellsMissingFromDeniedFromThere)
{
    testkit::TempDir dir("probe");
    ASSERT_TRUE(testkit::writeFile(dir / "f", "x"));
    ASSERT_TRUE(testkit::writeFile(dir / "closed/g", "x"));
    EXPECT_EQ(ProbeTarget(dir / "f"), 0);
    EXPECT_EQ(ProbeTarget(dir.path), 0);
    EXPECT_EQ(ProbeTarget(dir / "nope"), SHELL_FILE_NOT_FOUND);
    EXPECT_EQ(ProbeTarget(dir / "no/such"), SHELL_PATH_NOT_FOUND);
    // The mode-0 checks run in an unprivileged process, because a privileged one is not stopped by
    // file modes. Afterwards closed is given back to its owner.
    ASSERT_EQ(::chmod((dir / "f").c_str(), 0), 0);
    ASSERT_EQ(::chmod((dir / "closed").c_str(), 0), 0);
    const std::string tree = dir.path;
    const auto outcome = unprivileged::run(tree, [&] {
        return ProbeTarget(tree + "/f") == SHELL_ACCESS_DENIED &&
               ProbeTarget(tree + "/closed") == SHELL_ACCESS_DENIED &&
               ProbeTarget(tree + "/closed/g") == SHELL_ACCESS_DENIED;
    });
    EXPECT_EQ(outcome, unprivileged::Passed) << unprivileged::describe(outcome);
    ::chmod((dir / "closed").c_str(), 0700);
}

TEST(ObjectMenus, EnablingFollowsSlotListSelectionAndPrograms)
{
    OutsidePrograms none;
    OutsidePrograms all;
    all.far.path = "/f";
    all.player.path = "/p";
    all.commander.path = "/c";
    // The three flags, as these checks use them: an image is shown, the folder has entries, and
    // something is selected. With all three set and every program found, every item is enabled.
    const auto on = ObjectMenuStateOf(true, true, true, all);
    EXPECT_TRUE(on.open && on.show && on.player && on.play && on.playFolder && on.playImage &&
                on.commander && on.commanderOpen && on.commanderFolder && on.far && on.farItems &&
                on.farFolder && on.text && on.remove && on.properties);

    // Nothing selected: only what works on the folder or image.
    const auto folder = ObjectMenuStateOf(true, true, false, all);
    // With nothing selected, only items that act on the folder or the image remain enabled.
    EXPECT_FALSE(folder.open || folder.play || folder.commanderOpen || folder.farItems ||
                 folder.text || folder.remove || folder.properties);
    EXPECT_TRUE(folder.show && folder.playFolder && folder.playImage && folder.commanderFolder &&
                folder.farFolder && folder.player && folder.far && folder.commander);
    // An empty folder cannot be played.
    EXPECT_FALSE(ObjectMenuStateOf(true, false, false, all).playFolder);
    // Programs that are not installed disable their submenus.
    const auto missing = ObjectMenuStateOf(true, true, true, none);
    // A missing program disables its whole submenu, while Open and the text item stay enabled.
    EXPECT_FALSE(missing.player || missing.commander || missing.far);
    EXPECT_TRUE(missing.open && missing.text);
    // No image: no submenu and no Show.
    const auto noImage = ObjectMenuStateOf(false, false, false, all);
    EXPECT_FALSE(noImage.show || noImage.player || noImage.commander || noImage.far ||
                 noImage.playImage);
}

TEST(ObjectMenus, DefaultMarksTheActionAndItsSubmenu)
{
    const struct
    {
        int32_t action;
        std::vector<int32_t> marked;
    } cases[] = {
        {ACTION_OPEN, {3300, 3301}},           {ACTION_FAR_VIEW, {3303, 3305}},
        {ACTION_PLAY_IMAGE, {3308, 3311}},     {ACTION_COMMANDER_FOLDER, {3317, 3319}},
        {ACTION_CLIPBOARD_COPY, {3312, 3314}}, {ACTION_DELETE, {3315}},
        {ACTION_PROPERTIES, {3316}},           {99, {}},
    };
    // Scans tags 3000 to 3399. An action marks its own item and its submenu's tag. Delete and
    // Properties mark one tag each, and the unknown action 99 marks none.
    for (const auto& k : cases) {
        std::vector<int32_t> marked;
        for (int32_t tag = 3000; tag < 3400; ++tag)
            if (IsDefaultActionTag(tag, k.action))
                marked.push_back(tag);
        EXPECT_EQ(marked, k.marked) << k.action;
    }
    EXPECT_EQ(ActionOfTag(3305), ACTION_FAR_VIEW);
    // A submenu tag maps to no action.
    EXPECT_EQ(ActionOfTag(3300), ACTION_NONE);
    EXPECT_EQ(ObjectActionTable().size(), 15u);
}

TEST(OutsideProgramsFound, FirstCandidateFoundWinsAndNamesTheMenu)
{
    // Builds a lookup that finds only the listed commands, each reported under /usr/bin.
    const auto only = [](std::vector<std::string> present) {
        return [present](std::string_view command) {
            for (const std::string& p : present)
                if (p == command)
                    return "/usr/bin/" + p;
            return std::string();
        };
    };
    // audacious wins even though vlc is listed first. The order of preference comes from
    // FindOutsidePrograms, not from the present list.
    OutsidePrograms found = FindOutsidePrograms(only({"vlc", "far2l", "audacious"}));
    EXPECT_EQ(found.player.path, "/usr/bin/audacious");
    EXPECT_TRUE(found.player.preferred);
    EXPECT_EQ(found.far.path, "/usr/bin/far2l");
    // A commander that is not found has an empty path but keeps its menu name.
    EXPECT_TRUE(found.commander.path.empty());
    EXPECT_EQ(found.commander.name, "Double Commander");

    // With only the fallback player found, the menu takes its name and preferred is false.
    found = FindOutsidePrograms(only({"vlc"}));
    EXPECT_EQ(found.player.path, "/usr/bin/vlc");
    EXPECT_EQ(found.player.name, "VLC");
    EXPECT_FALSE(found.player.preferred);
}

TEST(OutsideProgramsFound, PathLookupTakesExecutableFilesOnly)
{
    testkit::TempDir dir("path");
    // writeFile leaves a/far2l without an execute bit, and c/vlc is a directory, so both must be
    // skipped.
    ASSERT_TRUE(testkit::writeFile(dir / "a/far2l", "#!/bin/sh\n"));
    ASSERT_TRUE(testkit::writeFile(dir / "b/far2l", "#!/bin/sh\n"));
    ASSERT_TRUE(std::filesystem::create_directories(dir / "c/vlc"));
    ASSERT_EQ(::chmod((dir / "b/far2l").c_str(), 0755), 0);
    const char* old = std::getenv("PATH");
    const std::string saved = old ? old : "";
    ::setenv("PATH", (dir / "a" + ":" + dir / "c" + "::" + dir / "b").c_str(), 1);
    EXPECT_EQ(FindOnPath("far2l"), dir / "b/far2l");
    EXPECT_EQ(FindOnPath("vlc"), "");
    EXPECT_EQ(FindOnPath("b/far2l"), "");
    ::setenv("PATH", saved.c_str(), 1);
}

} // namespace

namespace {

// Points the XDG folders at a temporary tree for one test.
class XdgFolders
{
public:
    // Saves the four variables, recording unset ones as nullopt, then points them below top.
    // XDG_DATA_DIRS gets two folders, usr and opt.
    explicit XdgFolders(const std::string& top)
    {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(value ? std::optional<std::string>(value) : std::nullopt);
        }
        ::setenv("XDG_CONFIG_HOME", (top + "/config").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (top + "/etc").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (top + "/home").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (top + "/usr:" + top + "/opt").c_str(), 1);
    }
    // Restores each variable, unsetting those that were absent, so one test's folders never reach
    // another.
    ~XdgFolders()
    {
        for (std::size_t i = 0; i < m_saved.size(); ++i) {
            if (m_saved[i])
                ::setenv(kNames[i], m_saved[i]->c_str(), 1);
            else
                ::unsetenv(kNames[i]);
        }
    }

private:
    // Indexed in step with m_saved.
    static constexpr const char* kNames[] = {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME",
                                             "XDG_DATA_DIRS"};
    std::vector<std::optional<std::string>> m_saved;
};

} // namespace

TEST(DesktopHandlers, AssociationListsTellWhetherATypeHasAProgram)
{
    testkit::TempDir dir("xdg");
    XdgFolders xdg(dir.path);
    // With no association files at all, the answer is Unknown rather than No.
    EXPECT_EQ(DesktopHandlerFor({"text/plain"}), HandlerKnown::Unknown);

    // An entry listed with an empty value names no program.
    ASSERT_TRUE(testkit::writeFile(dir / "usr/applications/mimeinfo.cache",
                                   "[MIME Cache]\ntext/plain=vim.desktop;\nimage/gif=\n"));
    // A folder with no cache: its desktop entries count.
    ASSERT_TRUE(testkit::writeFile(dir / "opt/applications/player.desktop",
                                   "[Desktop Entry]\nName=P\nMimeType=audio/mpeg;Audio/X-Wav;\n"));
    // The defaults and the MIME types inside desktop entries are written in mixed case. The cases
    // below expect them to match the lower-case types.
    ASSERT_TRUE(testkit::writeFile(dir / "config/mimeapps.list",
                                   "[Removed Associations]\nimage/jpeg=x.desktop\n"
                                   "[Default Applications]\nImage/PNG=viewer.desktop\n"));
    const struct
    {
        std::vector<std::string> types;
        HandlerKnown known;
    } cases[] = {
        {{"text/plain"}, HandlerKnown::Yes},
        {{"text/x-c++src", "text/plain"}, HandlerKnown::Yes}, // by what it inherits
        {{"image/png"}, HandlerKnown::Yes},
        {{"audio/x-wav"}, HandlerKnown::Yes},
        {{"image/jpeg"}, HandlerKnown::No}, // removed is not added
        {{"image/gif"}, HandlerKnown::No},  // listed without a program
        {{"application/octet-stream"}, HandlerKnown::No},
        {{}, HandlerKnown::No},
    };
    // Types are given as a list, and a later type that the first one inherits from can supply the
    // match. An empty list gives No.
    for (const auto& k : cases)
        EXPECT_EQ(DesktopHandlerFor(k.types), k.known) << (k.types.empty() ? "" : k.types[0]);
}
