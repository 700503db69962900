// kodal-cli info and ls on small images built here: exit codes, messages and
// the exact TSV form.
#include "base/text.h"
#include "catalogkit.h"
#include "clirun.h"
#include "core/catalog/objects.h"
#include "tests/kit/unprivileged.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gmock/gmock.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using namespace catalogkit;
using ::testing::HasSubstr;

using clirun::CliRun;

// Puts the built command-line program in front of the arguments and hands them, with the temporary
// folder's path, to clirun::runProgram. Each call is a separate process, so anything it changes
// reaches the test only through the files it writes.
CliRun runCli(const TempDir& tmp, std::vector<std::string> args)
{
    args.insert(args.begin(), KODAL_CLI);
    return clirun::runProgram(tmp.path, std::move(args));
}

// Packed time stored on the files below. Every line in these tests that carries a time expects
// exactly this moment: to the second in TSV, to the minute in the human form.
constexpr int32_t kTime = 0x58A46C00; // 2024-05-04 13:32:00

// Each test starts from one saved image file, Disc.fsi.kvs, with slot 0 free again, so the CLI
// sees only what is on disk.
class Cli : public CatalogTest
{
protected:
    void SetUp() override
    {
        CatalogTest::SetUp();
        image = tmp / "Disc.fsi.kvs";
        {
            ImageBuilder b(0, "Disc one");
            // The CR LF pair in this description must come out as the escapes \r\n in TSV and as
            // blanks in the human listing.
            const int32_t docs = b.folder(b.image, "Docs", "all\r\nthe docs");
            // The name holds a real tab, which TSV has to escape so it cannot split the line into
            // an extra field.
            b.file(b.childrenOf(docs), "tab\there", 5, kTime);
            // A backslash in a folder name; TSV doubles it so it stays apart from escapes such as
            // \t.
            const int32_t odd = b.folder(b.childrenOf(docs), "back\\slash");
            b.file(b.childrenOf(odd), "line\nbreak", 0);
            // 3221225472 bytes does not fit in 32 bits, so the size travels as int64_t. The info
            // totals add it to the 5- and 0-byte files: 3221225472 + 5 + 0 = 3221225477.
            b.file(b.image, "big.iso", 3221225472, kTime, "an image");
            // The cast keeps the bit pattern of the unsigned value; info is expected to print it
            // as "ABCD:1234".
            kvs_dsWriteInt32(b.db, FSI_PATH_INFO_SN, static_cast<int32_t>(0xABCD1234u), 1, 4);
            kvs_dsWriteString(b.db, FSI_PATH_INFO_LABEL, "DISC_1", 1, 4);
        }
        // SaveFSI writes to the slot's ImageFile, so the name must be set first. Unloading
        // afterwards leaves the slot free for the tests that load the file again.
        Slots[0].ImageFile = image;
        ASSERT_EQ(SaveFSI(0), SAVEFSI_OK);
        UnloadSlot(0);
    }

    std::string image;
};

TEST_F(Cli, TsvListsEveryObjectOnOneEscapedLine)
{
    const CliRun r = runCli(tmp, {"ls", image, "-R", "--tsv"});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Each object takes one line of six tab-separated fields: kind (d or f), size, time, path from
    // the image's top joined by "/", description, and a last field that is empty here. Folders
    // leave size and time empty. A folder's contents follow it, in the order they were added.
    EXPECT_EQ(r.out, "d\t\t\tDocs\tall\\r\\nthe docs\t\n"
                     "f\t5\t2024-05-04 13:32:00\tDocs/tab\\there\t\t\n"
                     "d\t\t\tDocs/back\\\\slash\t\t\n"
                     "f\t0\t\tDocs/back\\\\slash/line\\nbreak\t\t\n"
                     "f\t3221225472\t2024-05-04 13:32:00\tbig.iso\tan image\t\n");
}

// Names from a disc may hold bytes that drive a terminal: DEL, C1 codes (an
// 8-bit CSI is C2 9B) and bytes that are no UTF-8 are escaped like the C0 codes
// in TSV and blanked (or "?") in the human form; valid UTF-8 stays as it is.
TEST_F(Cli, TerminalControlsInNamesAreNeverWrittenRaw)
{
    const std::string hostile = tmp / "hostile.fsi.kvs";
    {
        ImageBuilder b(0, "Hostile");
        // ESC followed by a lone 0x9B byte, which is not valid UTF-8 on its own.
        const int32_t folder = b.folder(b.image, "dir\x1b\x9b");
        // DEL, the two-byte UTF-8 form C2 9B, a lone 9B, and "café" in valid UTF-8. The literal is
        // split because a \x escape would otherwise swallow the hex digit "2" that follows it.
        b.file(b.childrenOf(folder),
               "del\x7f|csi\xc2\x9b"
               "2J|lone\x9b|caf\xc3\xa9",
               1);
    }
    Slots[0].ImageFile = hostile;
    ASSERT_EQ(SaveFSI(0), SAVEFSI_OK);
    UnloadSlot(0);

    const CliRun tsv = runCli(tmp, {"ls", hostile, "-R", "--tsv"});
    EXPECT_EQ(tsv.rc, 0) << tsv.err;
    // Each escaped byte shows as \x plus two upper-case hex digits, one escape per byte, so C2 9B
    // becomes two escapes while é stays as its raw two bytes.
    EXPECT_EQ(tsv.out,
              "d\t\t\tdir\\x1B\\x9B\t\t\n"
              "f\t1\t\tdir\\x1B\\x9B/del\\x7F|csi\\xC2\\x9B2J|lone\\x9B|caf\xc3\xa9\t\t\n");
    const CliRun human = runCli(tmp, {"ls", hostile, "-R"});
    EXPECT_EQ(human.rc, 0) << human.err;
    // In the human form ESC, DEL and the C2 9B pair each become one space, and a lone 9B becomes
    // "?". Folder and name are joined by a backslash here.
    EXPECT_THAT(human.out, HasSubstr("dir ?\\del |csi 2J|lone?|caf\xc3\xa9\n"));
    // Checks both outputs byte by byte: nothing below 0x20 except newline and tab, and no DEL.
    // Bytes from 0x80 up pass this loop, since é needs them, so the two checks after it look for
    // the C1 bytes explicitly.
    for (const char c : human.out + tsv.out) {
        const auto b = static_cast<unsigned char>(c);
        EXPECT_TRUE(b >= 0x20 || b == '\n' || b == '\t') << int(b);
        EXPECT_NE(b, 0x7F);
    }
    EXPECT_EQ(human.out.find("\xc2\x9b"), std::string::npos);
    EXPECT_EQ(human.out.find("\x9b"), std::string::npos);
}

TEST_F(Cli, AFolderInsideTheImage)
{
    // Letter case may differ; paths stay complete from the image's top.
    CliRun r = runCli(tmp, {"ls", image, "docs", "--tsv"});
    EXPECT_EQ(r.rc, 0) << r.err;
    // Listing a folder gives only its direct contents. The file inside back\slash is left out,
    // though the folder itself is listed.
    EXPECT_EQ(r.out, "f\t5\t2024-05-04 13:32:00\tDocs/tab\\there\t\t\n"
                     "d\t\t\tDocs/back\\\\slash\t\t\n");
    // A path may end at a file, which then lists just that file; the argument holds a real tab,
    // matched against the stored name.
    r = runCli(tmp, {"ls", image, "docs/tab\there", "--tsv"});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out, "f\t5\t2024-05-04 13:32:00\tDocs/tab\\there\t\t\n");
    // A leading "/" is taken as the image's top.
    r = runCli(tmp, {"ls", image, "/big.iso", "--tsv"});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out, "f\t3221225472\t2024-05-04 13:32:00\tbig.iso\tan image\t\n");
    r = runCli(tmp, {"ls", image});
    EXPECT_EQ(r.rc, 0) << r.err;
    // Without --tsv or -R the human form lists only the top level, in columns: "d" or "-", size in
    // decimal units (3221225472 bytes shows as 3.22 GB), time to the minute, the name, and the
    // description with CR and LF each turned into a space.
    EXPECT_EQ(r.out, "d                               Docs  all  the docs\n"
                     "-    3.22 GB  2024-05-04 13:32  big.iso  an image\n");
}

// Folders are joined by "/", which no name on Linux holds: a folder "sub"
// with a file "tools" and a file named "sub<TAB>ools" print apart, and so do a
// folder "a\b" and a name holding "/" from an image made elsewhere.
TEST_F(Cli, TsvPathsTellNamesFromFolders)
{
    const std::string clash = tmp / "Clash.fsi.kvs";
    {
        ImageBuilder b(0, "Clash");
        b.file(b.childrenOf(b.folder(b.image, "sub")), "tools", 1);
        // "sub", a tab, then "ools": TSV prints the tab as \t, so this name can never read as the
        // path sub/tools above.
        b.file(b.image, "sub\tools", 2);
        b.file(b.childrenOf(b.folder(b.image, "a\\b")), "c", 3);
        // A "/" inside a name is escaped as \x2F, so the name "a/b" stays apart from any path that
        // uses "/" as the separator.
        b.file(b.image, "a/b", 4);
    }
    Slots[0].ImageFile = clash;
    ASSERT_EQ(SaveFSI(0), SAVEFSI_OK);
    UnloadSlot(0);
    const CliRun r = runCli(tmp, {"ls", clash, "-R", "--tsv"});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out, "d\t\t\tsub\t\t\n"
                     "f\t1\t\tsub/tools\t\t\n"
                     "f\t2\t\tsub\\tools\t\t\n"
                     "d\t\t\ta\\\\b\t\t\n"
                     "f\t3\t\ta\\\\b/c\t\t\n"
                     "f\t4\t\ta\\x2Fb\t\t\n");
}

TEST_F(Cli, InfoShowsTheHeaderAndTotals)
{
    const CliRun r = runCli(tmp, {"info", image});
    EXPECT_EQ(r.rc, 0) << r.err;
    // Drive type 3 and root /media/disc are the values ImageBuilder writes. The counts are the
    // fixture's two folders (Docs, back\slash) and three files, totalling 3221225472 + 5 + 0
    // bytes.
    for (const char* line :
         {"title:              Disc one\n", "format id:          FSI Std\n",
          "format version:     3\n", "format param:       -1\n", "program:            Kodal 0.93\n",
          "created:            2024-05-04 13:32:00\n", "serial:             ABCD:1234\n",
          "label:              DISC_1\n", "drive type:         3 (fixed)\n",
          "root:               /media/disc\n", "slash:              (program setting)\n",
          "folders:            2\n", "files:              3\n",
          "total size:         3.22 GB (3221225477 bytes)\n"})
        EXPECT_THAT(r.out, HasSubstr(line));
}

TEST_F(Cli, BadFilesAndArgumentsFailClearly)
{
    // Damaged inputs made from the fixture: the first half of its bytes, and a copy with one byte
    // flipped in the middle.
    const std::string bytes = testkit::readFile(image);
    writeFile(tmp / "cut.fsi.kvs", bytes.substr(0, bytes.size() / 2));
    std::string flipped = bytes;
    // XOR with 0x5A changes one byte but keeps the size; it must be refused with the same message
    // as the cut file.
    flipped[flipped.size() / 2] ^= 0x5A;
    writeFile(tmp / "flipped.fsi.kvs", flipped);
    KvsDB other{};
    kvs_dbStart(&other);
    kvs_dbCreateDefault(&other, 0);
    // One store is saved twice: first as a valid store under a foreign format id, then renamed
    // "FSI Std" but without any folder-and-file list.
    kvs_dsWriteString(&other, FSI_PATH_FORMAT_ID, "Settings", 1, 4);
    ASSERT_EQ(kvs_dbSave(&other, tmp / "other.kvs", 2), KVS_OK);
    // Whole checksums over a broken structure: "FSI Std", but no object list.
    kvs_dsWriteString(&other, FSI_PATH_FORMAT_ID, "FSI Std", 1, 4);
    ASSERT_EQ(kvs_dbSave(&other, tmp / "hollow.fsi.kvs", 2), KVS_OK);
    kvs_dbDestroy(&other);

    struct Case
    {
        std::vector<std::string> args;
        int rc;
        std::string message;
    };
    // rc 1 covers files that are missing, unreadable or damaged, or that lack the asked path; rc 2
    // covers wrong arguments.
    const Case cases[] = {
        {{"ls", tmp / "cut.fsi.kvs"}, 1, "cannot be read as a catalogue"},
        {{"info", tmp / "flipped.fsi.kvs"}, 1, "cannot be read as a catalogue"},
        {{"ls", tmp / "other.kvs"}, 1, "is no \"FSI Std\" image (format id \"Settings\")"},
        {{"info", tmp / "none.fsi.kvs"}, 1, "does not exist"},
        {{"info", tmp / "hollow.fsi.kvs"},
         1,
         "is damaged: its list of folders and files is missing"},
        {{"ls", tmp / "hollow.fsi.kvs", "-R"}, 1, "is damaged: its list of folders"},
        {{"ls", tmp.path}, 1, "is a folder"},
        {{"ls", image, "Docs/none"}, 1, "no \"Docs/none\" in"},
        {{"ls"}, 2, "expected an IMAGE"},
        {{"ls", image, "Docs", "more"}, 2, "too many arguments"},
        {{"ls", image, "--long"}, 2, "unknown option \"--long\""},
        {{"info"}, 2, "expected one IMAGE"},
        {{"info", image, image}, 2, "expected one IMAGE"},
    };
    // Every failure goes to stderr with stdout left empty; args.back() tells which case failed.
    for (const Case& c : cases) {
        const CliRun r = runCli(tmp, c.args);
        EXPECT_EQ(r.rc, c.rc) << c.args.back();
        EXPECT_THAT(r.err, HasSubstr(c.message)) << c.args.back();
        EXPECT_EQ(r.out, "") << c.args.back();
    }
}

TEST_F(Cli, CommentPrintsAndSetsAnObjectsDescription)
{
    // Printed as stored; another letter case finds the object too.
    CliRun r = runCli(tmp, {"comment", image, "docs"});
    EXPECT_EQ(r.rc, 0) << r.err;
    // comment prints the stored text raw, CR LF included, plus a newline, unlike ls, which escapes
    // or blanks it.
    EXPECT_EQ(r.out, "all\r\nthe docs\n");

    // A text after the path sets the description and writes the image file in place.
    r = runCli(tmp, {"comment", image, "Docs/tab\there", "typed by a script"});
    EXPECT_EQ(r.rc, 0) << r.err;
    // A backslash also works as the separator, so this finds the same file.
    EXPECT_EQ(runCli(tmp, {"comment", image, "Docs\\tab\there"}).out, "typed by a script\n");
    EXPECT_THAT(runCli(tmp, {"ls", image, "Docs", "--tsv"}).out, HasSubstr("typed by a script"));
    // The rest of the image is as it was.
    EXPECT_EQ(runCli(tmp, {"comment", image, "big.iso"}).out, "an image\n");
    EXPECT_THAT(runCli(tmp, {"info", image}).out, HasSubstr("DISC_1"));

    // An empty text removes it.
    EXPECT_EQ(runCli(tmp, {"comment", image, "big.iso", ""}).rc, 0);
    // After removal the printed text is empty and only the newline is left.
    EXPECT_EQ(runCli(tmp, {"comment", image, "big.iso"}).out, "\n");

    struct Case
    {
        std::vector<std::string> args;
        int rc;
        const char* message;
    };
    // Unknown paths, including the empty one, and missing files give rc 1; wrong argument counts
    // give rc 2.
    for (const Case& c : std::vector<Case>{
             {{"comment", image, "no/such"}, 1, "no folder or file \"no/such\""},
             {{"comment", image, ""}, 1, "no folder or file \"\""},
             {{"comment", tmp / "missing.fsi.kvs", "x"}, 1, "does not exist"},
             {{"comment", image}, 2, "expected IMAGE PATH [TEXT]"},
             {{"comment", image, "a", "b", "c"}, 2, "expected IMAGE PATH [TEXT]"},
         }) {
        const CliRun bad = runCli(tmp, c.args);
        EXPECT_EQ(bad.rc, c.rc) << c.message;
        EXPECT_THAT(bad.err, HasSubstr(c.message));
    }
}

// Two Kodals on one Images folder: this one has the image loaded and
// changed, kodal-cli (another process) writes the file meanwhile. The save
// keeps both versions instead of writing over the other one.
TEST_F(Cli, ASaveNeverWritesOverAFileChangedSinceItWasRead)
{
    // The image is loaded in this process while the CLI, a separate process, rewrites the same
    // file between two saves.
    ASSERT_EQ(LoadFSI(image, 0), LOADFSI_OK);
    const int32_t bigIso = FindObjectByPath(0, "big.iso");
    ASSERT_TRUE(SetObjectComment(0, bigIso, "said here"));

    // Unchanged on disk: saved in place, as always.
    ASSERT_EQ(SaveFSI(0), SAVEFSI_OK);
    // No other writer since the load, so the slot keeps its file name and the Ui is asked nothing.
    EXPECT_EQ(Slots[0].ImageFile, image);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(runCli(tmp, {"comment", image, "big.iso"}).out, "said here\n");

    // The CLI now rewrites the file, so the copy loaded here is older than the disk.
    ASSERT_EQ(runCli(tmp, {"comment", image, "Docs", "said there"}).rc, 0);
    ASSERT_TRUE(SetObjectComment(0, bigIso, "said here again"));
    // The save still reports success, but it writes a new file beside the original.
    ASSERT_EQ(SaveFSI(0), SAVEFSI_OK);
    // Expected copy name: the file's stem "Disc", then "(conflict", then the first ten characters
    // of PackedToText for the current time.
    const std::string copy =
        tmp / ("Disc (conflict " + PackedToText(PackedNow()).substr(0, 10) + ").fsi.kvs");
    // The slot now points at the copy and counts as saved; the single message names both the
    // original and the copy.
    EXPECT_EQ(Slots[0].ImageFile, copy);
    EXPECT_FALSE(Slots[0].Modified);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_THAT(ui.messages[0], HasSubstr(image));
    EXPECT_THAT(ui.messages[0], HasSubstr(copy));
    // The other writer's version is untouched; this one is whole beside it.
    EXPECT_EQ(runCli(tmp, {"comment", image, "Docs"}).out, "said there\n");
    EXPECT_EQ(runCli(tmp, {"comment", image, "big.iso"}).out, "said here\n");
    EXPECT_EQ(runCli(tmp, {"comment", copy, "big.iso"}).out, "said here again\n");
    EXPECT_EQ(runCli(tmp, {"comment", copy, "Docs"}).out, "all\r\nthe docs\n");

    // From then on the slot saves to its copy, without asking again.
    ASSERT_TRUE(SetObjectComment(0, bigIso, "third"));
    // Later saves go to the copy without a new message, and the original stays as the CLI left it.
    ASSERT_EQ(SaveFSI(0), SAVEFSI_OK);
    EXPECT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(runCli(tmp, {"comment", copy, "big.iso"}).out, "third\n");
    UnloadSlot(0);
}

TEST_F(Cli, DiffTellsWhatChangedOnTheDisc)
{
    const std::string src = tmp / "src";
    for (const auto& [rel, bytes] : std::vector<std::pair<std::string, std::string>>{
             {"a/x.txt", "1"}, {"a/b/y.txt", "22"}, {"gone/z", "z"}, {"keep", "k"}, {"same", "s"}})
        ASSERT_TRUE(testkit::writeFile(src + "/" + rel, bytes));
    const std::string before = tmp / "before.fsi.kvs";
    // diff given only the image compares it with the folder it was scanned from. With nothing
    // changed it prints nothing and returns 0.
    ASSERT_EQ(runCli(tmp, {"scan", src, "-o", before}).rc, 0);

    // Unchanged: nothing to say, as diff.
    CliRun r = runCli(tmp, {"diff", before});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out, "");

    // Four kinds of change: a folder removed whole, a file that becomes a folder, a file growing
    // from 1 to 6 bytes, and a new folder whose file name holds a tab.
    std::filesystem::remove_all(src + "/gone");
    std::filesystem::remove(src + "/keep");
    ASSERT_TRUE(testkit::writeFile(src + "/a/x.txt", "longer"));
    ASSERT_TRUE(testkit::writeFile(src + "/keep/inside", "i"));
    ASSERT_TRUE(testkit::writeFile(src + "/new/n\tab", "n"));
    // rc 1 means something differs; 0 means nothing does.
    r = runCli(tmp, {"diff", before, src, "--tsv"});
    EXPECT_EQ(r.rc, 1) << r.err;
    std::vector<std::string> lines;
    SplitText(r.out, "\n", lines, false, true);
    // Only four lines: a folder added or removed is reported once, without its contents, so gone/z
    // and new/n<TAB>ab do not appear on their own.
    ASSERT_EQ(lines.size(), 4u) << r.out;
    // Fields: what happened, the kind, old size, new size, two more fields, then the path. "keep"
    // shows as d with sizes 1 and 0.
    EXPECT_THAT(lines[0], ::testing::StartsWith("changed\tf\t1\t6\t"));
    EXPECT_THAT(lines[0], ::testing::EndsWith("\ta/x.txt"));
    EXPECT_EQ(lines[1], "removed\td\t0\t0\t\t\tgone");
    EXPECT_THAT(lines[2], ::testing::StartsWith("kind\td\t1\t0\t"));
    EXPECT_EQ(lines[3], "added\td\t0\t0\t\t\tnew");

    // Two images, and the human form with its counts.
    const std::string after = tmp / "after.fsi.kvs";
    ASSERT_EQ(runCli(tmp, {"scan", src, "-o", after}).rc, 0);
    r = runCli(tmp, {"diff", before, after});
    EXPECT_EQ(r.rc, 1);
    EXPECT_THAT(r.out, HasSubstr("- gone/\n"));
    EXPECT_THAT(r.out, HasSubstr("~ keep/  (was a file)\n"));
    // The human form marks removals with "-" and changes with "~" plus a note, and ends with the
    // counts. The kind change of keep counts as changed along with x.txt, which makes 2.
    EXPECT_THAT(r.out, ::testing::EndsWith("1 added, 1 removed, 2 changed\n"));
    // "after" was scanned from the changed folder, so comparing it with src finds nothing.
    EXPECT_EQ(runCli(tmp, {"diff", after, src}).rc, 0);

    // Every bad use here returns 2, even a missing image, where ls and info return 1.
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"diff"},
                                                {"diff", tmp / "none.fsi.kvs"},
                                                {"diff", before, tmp / "none"},
                                                {"diff", before, src, "--fast"}})
        EXPECT_EQ(runCli(tmp, bad).rc, 2) << bad.back();
}

TEST_F(Cli, RescanKeepsWhatTheUserAddedAndRefreshesTheRest)
{
    const std::string src = tmp / "src";
    const auto write = [&](const std::string& rel, const std::string& bytes) {
        ASSERT_TRUE(testkit::writeFile(src + "/" + rel, bytes));
    };
    write("a.txt", "a");
    write("b.txt", "b");
    write("docs/report.doc", "r");
    write("old/gone.txt", "g");
    // descript.ion gives descriptions by name: "a.txt Alpha text" sets a.txt's text to "Alpha
    // text". These are kept apart from comments typed through the CLI.
    write("descript.ion", "a.txt Alpha text\nb.txt Bee text\n");
    const std::string disc = tmp / "disc.fsi.kvs";
    // The title, creator and description given here must survive every rescan below.
    ASSERT_EQ(runCli(tmp, {"scan", src, "-o", disc, "--title", "Disc seventeen", "--creator", "Ann",
                           "--description", "Box 3"})
                  .rc,
              0);
    const auto comment = [&](const std::string& path) {
        return runCli(tmp, {"comment", disc, path}).out;
    };
    for (const auto& [path, text] :
         std::vector<std::pair<std::string, std::string>>{{"docs/report.doc", "my report"},
                                                          {"old/gone.txt", "gone note"},
                                                          {"a.txt", "typed over"}})
        ASSERT_EQ(runCli(tmp, {"comment", disc, path, text}).rc, 0);
    // The info output is kept whole so its header lines can be compared after the rescan.
    const std::string before = runCli(tmp, {"info", disc}).out;

    std::filesystem::remove_all(src + "/old");
    write("added.txt", "new");
    write("docs/report.doc", "longer");
    write("descript.ion", "a.txt Alpha two\nb.txt Bee two\n");

    // A dry run tells and writes nothing.
    CliRun r = runCli(tmp, {"rescan", disc, "--dry-run"});
    EXPECT_EQ(r.rc, 0) << r.err;
    // The dry run prints the planned changes, counts the one typed description that goes with
    // old/, and says the image is unchanged. The next check confirms the file still holds that
    // description.
    for (const char* line : {"+ added.txt\n", "- old/\n", "~ docs/report.doc  (1 -> 6 bytes",
                             "1 descriptions go with the objects removed\n", "is unchanged"})
        EXPECT_THAT(r.out, HasSubstr(line));
    EXPECT_EQ(comment("old/gone.txt"), "gone note\n");

    r = runCli(tmp, {"rescan", disc});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("1 added, 1 removed, 2 changed\n"));
    // Typed comments stay, those from the description file follow it.
    EXPECT_EQ(comment("docs/report.doc"), "my report\n");
    // a.txt keeps its typed text though descript.ion changed; b.txt, never typed over, takes the
    // file's new text.
    EXPECT_EQ(comment("a.txt"), "typed over\n");
    EXPECT_EQ(comment("b.txt"), "Bee two\n");
    // old/gone.txt was removed, so asking for its comment fails with rc 1.
    EXPECT_EQ(runCli(tmp, {"comment", disc, "old/gone.txt"}).rc, 1);
    EXPECT_THAT(runCli(tmp, {"ls", disc}).out, HasSubstr("added.txt"));
    // The header the user gave is the image's still; only the counts moved.
    const std::string after = runCli(tmp, {"info", disc}).out;
    for (const char* key : {"title:", "description:", "created:", "creator:", "root:"}) {
        const auto line = [&](const std::string& text) {
            const std::size_t at = text.find(key);
            return at == std::string::npos ? std::string()
                                           : text.substr(at, text.find('\n', at) - at);
        };
        // The line for each key runs from the key to the end of its line. Requiring it to exist
        // before the rescan makes a missing key fail instead of two empty strings comparing equal.
        EXPECT_FALSE(line(before).empty()) << key;
        EXPECT_EQ(line(after), line(before));
    }

    // What was typed is known as typed after a rescan too.
    write("descript.ion", "a.txt Alpha three\nb.txt Bee three\n");
    // The source is named explicitly this time. a.txt still keeps its typed text, so the first
    // rescan must have kept the mark that it was typed, or it would now read "Alpha three".
    ASSERT_EQ(runCli(tmp, {"rescan", disc, src}).rc, 0);
    EXPECT_EQ(comment("a.txt"), "typed over\n");
    EXPECT_EQ(comment("b.txt"), "Bee three\n");

    struct Case
    {
        std::vector<std::string> args;
        int rc;
        const char* message;
    };
    // --title is refused on rescan with rc 2, since the image keeps its title.
    for (const Case& c : std::vector<Case>{
             {{"rescan", tmp / "none.fsi.kvs"}, 1, "does not exist"},
             {{"rescan", disc, tmp / "none"}, 1, "is no folder that can be read"},
             {{"rescan", disc, "--title", "x"}, 2, "keeps its title"},
             {{"rescan"}, 2, "expected IMAGE [SOURCE]"},
         }) {
        const CliRun bad = runCli(tmp, c.args);
        EXPECT_EQ(bad.rc, c.rc) << c.message;
        EXPECT_THAT(bad.err, HasSubstr(c.message));
    }
}

TEST_F(Cli, ChecksumsFindChangesThatKeepSizeAndTime)
{
    const std::string src = tmp / "src";
    for (const auto& [rel, bytes] : std::vector<std::pair<std::string, std::string>>{
             {"a.txt", "alpha"}, {"sub/b.txt", "beta"}, {"c.txt", "gamma"}})
        ASSERT_TRUE(testkit::writeFile(src + "/" + rel, bytes));
    const std::string disc = tmp / "disc.fsi.kvs";
    // --checksums stores one checksum per file; the summary reports the count, 3 here.
    CliRun r = runCli(tmp, {"scan", src, "-o", disc, "--checksums"});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("; 3 checksums"));
    r = runCli(tmp, {"verify", disc});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out, "3 of 3 files verified: 0 changed, 0 missing, 0 unreadable\n");

    // One byte flipped, the size and time kept; one file gone.
    struct stat before
    {
    };
    ASSERT_EQ(::stat((src + "/a.txt").c_str(), &before), 0);
    ASSERT_TRUE(testkit::writeFile(src + "/a.txt", "alphA"));
    // utimensat takes access then modification time. Restoring both from the earlier stat keeps
    // size and time as scanned, so only a checksum can tell the files apart.
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, (src + "/a.txt").c_str(), times, 0), 0);
    std::filesystem::remove(src + "/sub/b.txt");
    r = runCli(tmp, {"verify", disc, src});
    EXPECT_EQ(r.rc, 1);
    // The missing file still counts among the 3 verified; missing is reported before changed.
    EXPECT_EQ(r.out, "missing sub/b.txt\nchanged a.txt\n"
                     "3 of 3 files verified: 1 changed, 1 missing, 0 unreadable\n");

    // Two images with checksums tell the change; a rescan keeps checksums.
    const std::string again = tmp / "again.fsi.kvs";
    ASSERT_EQ(runCli(tmp, {"scan", src, "-o", again, "--checksums"}).rc, 0);
    r = runCli(tmp, {"diff", disc, again});
    EXPECT_EQ(r.rc, 1);
    // Two checksum images show a.txt as changed even at 5 -> 5 bytes.
    EXPECT_THAT(r.out, HasSubstr("~ a.txt  (5 -> 5 bytes)\n"));
    r = runCli(tmp, {"rescan", disc});
    EXPECT_THAT(r.out, HasSubstr("~ a.txt"));
    // The rescan stored the new checksum, so verifying against the disc passes afterwards.
    EXPECT_EQ(runCli(tmp, {"verify", disc}).rc, 0);

    const std::string plain = tmp / "plain.fsi.kvs";
    // An image scanned without --checksums cannot be verified and gives rc 2.
    ASSERT_EQ(runCli(tmp, {"scan", src, "-o", plain}).rc, 0);
    for (const auto& [args, message] :
         std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"verify", plain}, "keeps no checksums"},
             {{"verify", disc, tmp / "none"}, "is no folder that can be read"},
             {{"verify"}, "expected IMAGE [SOURCE]"}}) {
        r = runCli(tmp, args);
        EXPECT_EQ(r.rc, 2) << message;
        EXPECT_THAT(r.err, HasSubstr(message));
    }
}

TEST_F(Cli, DuplicatesGroupCopiesAcrossDiscsBiggestWasteFirst)
{
    const std::string images = tmp / "Images";
    const std::string d1 = tmp / "d1", d2 = tmp / "d2";
    for (const auto& [file, bytes] :
         std::vector<std::pair<std::string, std::string>>{{d1 + "/x/Song.mp3", "aaaa"},
                                                          {d2 + "/y/song.MP3", "aaaa"},
                                                          {d2 + "/z/song.mp3", "aaaa"},
                                                          {d1 + "/big.iso", "bbbbbbbb"},
                                                          {d2 + "/big.iso", "bbbbbbbb"},
                                                          {d2 + "/renamed.bin", "bbbbbbbb"},
                                                          {d1 + "/same-size.txt", "cccc"},
                                                          {d1 + "/empty", ""},
                                                          {d2 + "/empty", ""}})
        ASSERT_TRUE(testkit::writeFile(file, bytes));
    std::filesystem::create_directories(images + "/Music");
    ASSERT_EQ(runCli(tmp, {"scan", d1, "-o", images + "/Music/one.fsi.kvs"}).rc, 0);
    ASSERT_EQ(runCli(tmp, {"scan", d2, "-o", images + "/two.fsi.kvs"}).rc, 0);

    // song: 3 copies of 4 bytes (8 wasted) ties big.iso's 2 of 8; the name decides.
    CliRun r = runCli(tmp, {"duplicates", "--images", images, "--tsv"});
    EXPECT_EQ(r.rc, 0) << r.err;
    std::vector<std::string> lines;
    SplitText(r.out, "\n", lines, false, true);
    std::vector<std::string> groups, sizes;
    for (const std::string& line : lines) {
        std::vector<std::string> cells;
        SplitText(line, "\t", cells, false, false);
        ASSERT_EQ(cells.size(), 4u) << line;
        // Each TSV row has four cells: group number, size, a third field, then the path; only
        // cells 0, 1 and 3 are compared.
        groups.push_back(cells[0] + " " + cells[1] + " " + cells[3]);
    }
    // Grouping by name ignores letter case, so the three song files form one group. renamed.bin
    // holds the same bytes as big.iso but is left out, and the two zero-byte "empty" files form no
    // group.
    EXPECT_THAT(groups,
                ::testing::UnorderedElementsAre("1 8 big.iso", "1 8 big.iso", "2 4 x/Song.mp3",
                                                "2 4 y/song.MP3", "2 4 z/song.mp3"));
    // Copies beyond the first: song wastes (3−1)×4 = 8 bytes and big.iso (2−1)×8 = 8. With the
    // waste tied, big.iso comes first as group 1.
    EXPECT_THAT(r.out, ::testing::StartsWith("1\t8\t"));

    // --min-size 5 drops the 4-byte songs and leaves big.iso's group, with 8 bytes in extra
    // copies.
    r = runCli(tmp, {"duplicates", "--images", images, "--min-size", "5"});
    EXPECT_THAT(r.out, ::testing::EndsWith("1 groups, 8 bytes in copies beyond the first\n"));
    // Only images under Music count. one.fsi.kvs alone holds no file twice, so there is no group.
    r = runCli(tmp, {"duplicates", "--images", images, "--category", "Music\\"});
    EXPECT_EQ(r.out, "0 groups, 0 bytes in copies beyond the first\n");

    // By content: names do not matter, images without checksums take no part.
    const std::string summed = tmp / "Summed";
    std::filesystem::create_directories(summed);
    ASSERT_EQ(runCli(tmp, {"scan", d1, "-o", summed + "/one.fsi.kvs", "--checksums"}).rc, 0);
    ASSERT_EQ(runCli(tmp, {"scan", d2, "-o", summed + "/two.fsi.kvs", "--checksums"}).rc, 0);
    r = runCli(tmp, {"duplicates", "--images", summed, "--by", "size+checksum", "--tsv"});
    EXPECT_EQ(r.rc, 0) << r.err;
    lines.clear();
    SplitText(r.out, "\n", lines, false, true);
    groups.clear();
    for (const std::string& line : lines) {
        std::vector<std::string> cells;
        SplitText(line, "\t", cells, false, false);
        ASSERT_EQ(cells.size(), 4u) << line;
        groups.push_back(cells[0] + " " + cells[3]);
    }
    // By size and checksum the name no longer matters, so renamed.bin joins big.iso. same-size.txt
    // has the songs' 4 bytes but not their checksum, so it stays out.
    EXPECT_THAT(groups,
                ::testing::UnorderedElementsAre("1 big.iso", "1 big.iso", "1 renamed.bin",
                                                "2 x/Song.mp3", "2 y/song.MP3", "2 z/song.mp3"));
    // The images in this folder were scanned without checksums, so none of them take part.
    r = runCli(tmp, {"duplicates", "--images", images, "--by", "size+checksum"});
    EXPECT_EQ(r.out, "0 groups, 0 bytes in copies beyond the first\n");

    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"duplicates", "--by", "name"},
          {"duplicates", "--min-size", "-1"},
          {"duplicates", "--bogus"}})
        EXPECT_EQ(runCli(tmp, bad).rc, 2) << bad.back();
    // A missing images folder gives 1, while bad options give 2.
    EXPECT_EQ(runCli(tmp, {"duplicates", "--images", tmp / "none"}).rc, 1);
}

TEST_F(Cli, AScanThatCannotBeSavedSaysWhy)
{
    const std::string source = KODAL_FIXTURES "/scan/tree";
    // The file size limit stops the save as a full disk would.
    const std::string limited = tmp / "limited.fsi.kvs";
    struct rlimit saved
    {
    };
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // SIGXFSZ is ignored so that writing past the limit fails with EFBIG, shown as "File too
    // large", instead of ending the process. Both the signal setting and the limit are set in this
    // process for the CLI run that follows.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // A 512-byte cap on the size of any file written.
    small.rlim_cur = 512;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const CliRun tooLarge = runCli(tmp, {"scan", source, "-o", limited});
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(tooLarge.rc, 1);
    EXPECT_THAT(tooLarge.err, HasSubstr("cannot write \"" + limited + "\": File too large"));

    // A folder the user may not write.
    const std::string locked = tmp / "locked";
    std::filesystem::create_directories(locked);
    // chmod 0555 leaves the folder readable and enterable but not writable. The check runs through
    // unprivileged::run, since a privileged user could write there anyway.
    const auto outcome = unprivileged::run(
        tmp.path,
        [&] {
            ::chmod(locked.c_str(), 0555);
            const CliRun r = runCli(tmp, {"scan", source, "-o", locked + "/x.fsi.kvs"});
            return r.rc == 1 && r.err.find("cannot write \"" + locked +
                                           "/x.fsi.kvs\": Permission denied") != std::string::npos;
        },
        {KODAL_CLI, source});
    // When unprivileged::run reports NoReach, the test is skipped rather than failed.
    if (outcome == unprivileged::NoReach)
        GTEST_SKIP() << unprivileged::describe(outcome);
    EXPECT_EQ(outcome, unprivileged::Passed) << unprivileged::describe(outcome);
}

} // namespace
