// kodal-cli search: output forms and exit codes.
#include "cli/commands.h"
#include "core/search/imagesearch.h"
#include "searchkit.h"
#include "tests/kit/unprivileged.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <sstream>

namespace {

using namespace searchkit;
using ::testing::HasSubstr;

// Runs the search command against the fixture's Images folder and keeps everything it writes, so
// each check can compare the whole standard output or error text.
class CliSearch : public SearchFixture
{
protected:
    // Empties both streams first, so a test can call run several times and each check sees only
    // that call's output; the result is the command's exit code.
    int run(CliArgs args)
    {
        out.str({});
        err.str({});
        return runSearch(args, out, err);
    }
    std::ostringstream out, err;
};

TEST_F(CliSearch, TsvLinesWithEscapes)
{
    // --in with a trailing backslash names a folder inside the Images folder, in the same form the
    // Where list uses.
    ASSERT_EQ(
        run({"x", "--images", images, "--in", "music\\", "--how", "word", "--comments", "--tsv"}),
        CliOk)
        << err.str();
    // TSV fields in order: kind, image path, object path in the image, size in bytes, time,
    // comment, and an empty last field; the backslashes of the image path come out doubled.
    EXPECT_EQ(out.str(), "f\t\\\\music\\\\Rock\t/Albums/xa\t1025\t2020-01-01 10:00:00\tbcz\t\n");
    // The command frees what it loaded.
    EXPECT_FALSE(IsSlotLoaded(0));
}

// As kodal-cli ls --tsv: names joined by "/" with their own backslashes,
// tabs and slashes escaped, so no two objects share a path.
TEST_F(CliSearch, TsvPathsTellNamesFromFolders)
{
    {
        // Builds two pairs of names that would collide if joined plainly: file tools in folder sub
        // against a file whose name holds a tab, and file c in folder a\b against a file named
        // a/b.
        catalogkit::ImageBuilder b(0, "Clash");
        b.file(b.childrenOf(b.folder(b.image, "sub")), "tools", 1);
        b.file(b.image, "sub\tools", 2);
        b.file(b.childrenOf(b.folder(b.image, "a\\b")), "c", 3);
        b.file(b.image, "a/b", 4);
        save(b, images + "/clash.fsi.kvs");
    }
    ASSERT_EQ(run({"*", "--images", images, "--in", "clash.fsi.kvs", "--how", "mask", "--tsv"}),
              CliOk)
        << err.str();
    // A backslash in a name is doubled, a slash becomes \x2F and a tab becomes backslash-t, so the
    // folder a\b with its file c and the file a/b get four different paths.
    EXPECT_EQ(out.str(), "d\tClash\t/sub\t\t\t\t\n"
                         "f\tClash\t/sub/tools\t1\t\t\t\n"
                         "f\tClash\t/sub\\tools\t2\t\t\t\n"
                         "d\tClash\t/a\\\\b\t\t\t\t\n"
                         "f\tClash\t/a\\\\b/c\t3\t\t\t\n"
                         "f\tClash\t/a\\x2Fb\t4\t\t\t\n");
}

TEST_F(CliSearch, HumanLinesAndImageRows)
{
    // Letter case is ignored and a trailing slash on --images is accepted; the only hit is the
    // image row itself, shown with its creation time, image path and description.
    ASSERT_EQ(run({"GUITARS", "--images", images + "/"}), CliOk) << err.str();
    EXPECT_EQ(out.str(), "i             2024-05-04 13:32  \\music\\Rock  Loud guitars\n");
    // Only the 2 KB mp3 passes the size filter; a file row joins the image path and the object
    // path with a colon.
    ASSERT_EQ(run({"*.mp3", "--images", images, "--how", "mask", "--size", ">", "1k"}), CliOk);
    EXPECT_EQ(out.str(), "-       2 KB  2022-06-15 12:00  \\music\\Rock:\\Albums\\Sub\\deep.mp3\n");
    // --in also accepts forward slashes; folder rows leave size and time blank and show a comment,
    // where there is one, after two spaces.
    ASSERT_EQ(run({"*", "--images", images, "--how", "mask", "--type", "folder", "--in",
                   "music/rock.fsi.kvs"}),
              CliOk);
    EXPECT_EQ(out.str(), "d                               \\music\\Rock:\\Albums  best\n"
                         "d                               \\music\\Rock:\\Albums\\Sub\n"
                         "d                               \\music\\Rock:\\Empty\n");
    // An open-ended date range keeps everything from that day on, and the music type keeps both
    // mp3 files whatever their letter case.
    ASSERT_EQ(run({"*", "--images", images, "--how", "mask", "--date", "2022-06-15..", "--type",
                   "music"}),
              CliOk);
    EXPECT_THAT(out.str(), HasSubstr("deep.mp3"));
    EXPECT_THAT(out.str(), HasSubstr("song.MP3"));
    // No hit still exits ok and writes nothing.
    ASSERT_EQ(run({"nothing like it", "--images", images}), CliOk);
    EXPECT_EQ(out.str(), "");
}

// One command line, the exit code it must give, and a piece of text the error stream must contain;
// an empty message matches any error text.
struct ExitCase
{
    CliArgs args;
    int rc;
    const char* message;
};

TEST_F(CliSearch, ExitCodesAndMessages)
{
    const std::string missing = images + "/none";
    // Usage errors come from the arguments alone: a missing or second text, an unknown option or
    // type class, a --date that is not FROM..TO with real days (February 30, a lone day and bare
    // dots are all refused), a size without =, > or <, a size with a unit other than K or M, an
    // oversized number, and a text over 255 characters. Failures come from the file system; the
    // last line, with operator lt and an open-start date, must succeed.
    const std::vector<ExitCase> cases = {
        {{}, CliUsage, "expected a search TEXT"},
        {{"a", "b"}, CliUsage, "too many arguments"},
        {{"a", "--bogus"}, CliUsage, "unknown option \"--bogus\""},
        {{"a", "--how", "fuzzy"}, CliUsage, "--how needs mask, word or both"},
        {{"a", "--type", "2"}, CliUsage, "unknown type class \"2\""},
        {{"a", "--date", "2021-02-30..2021-03-01"}, CliUsage, "--date needs FROM..TO"},
        {{"a", "--date", "2021-01-01"}, CliUsage, "--date needs FROM..TO"},
        {{"a", "--date", ".."}, CliUsage, "--date needs FROM..TO"},
        {{"a", "--size", "~5"}, CliUsage, "operator =, > or < first"},
        {{"a", "--size", ">"}, CliUsage, "needs a size after"},
        {{"a", "--size", ">5X"}, CliUsage, "whole number with an optional K or M"},
        {{"a", "--size", "=99999999999999999999"}, CliUsage, "whole number"},
        {{std::string(255, '*') + "b", "--images", images},
         CliUsage,
         "The search text is longer than 255 characters."},
        {{"a", "--images", missing}, CliFailed, "no Images folder at"},
        {{"a", "--images", images, "--in", "nowhere\\"},
         CliFailed,
         "no image or folder \"nowhere\\\""},
        {{"a", "--images", images, "--size", "lt", "3M", "--date", "..2030-12-31"}, CliOk, ""},
    };
    // The arguments are joined into one line that is printed with any failure, so the failing case
    // can be told apart.
    for (const ExitCase& c : cases) {
        std::string line;
        for (const std::string& a : c.args)
            line += a + " ";
        EXPECT_EQ(run(c.args), c.rc) << line;
        EXPECT_THAT(err.str(), HasSubstr(c.message)) << line;
    }
}

// An Images folder the user may not list, or not look into, is no empty one:
// the search fails and says why.
TEST_F(CliSearch, UnreadableImagesFolderFails)
{
    namespace fs = std::filesystem;
    // Three modes: no rights at all, read without search, and search without read; each must fail
    // in the same way.
    for (const fs::perms perms : {fs::perms::none, fs::perms::owner_read, fs::perms::owner_exec}) {
        // The lambda's bool carries the verdict, and unprivileged::run must report Passed.
        const auto outcome = unprivileged::run(tmp.path, [&] {
            fs::permissions(images, perms);
            const int rc = run({"readme", "--images", images});
            // Full owner rights come back before the result is judged, so the folder can be read
            // and removed again whatever happened.
            fs::permissions(images, fs::perms::owner_all);
            // The message quotes the folder and the system's reason, and nothing goes to standard
            // output.
            return rc == CliFailed && out.str().empty() &&
                   err.str() == "kodal-cli search: cannot read the Images folder \"" + images +
                                    "\": Permission denied\n";
        });
        EXPECT_EQ(outcome, unprivileged::Passed)
            << unprivileged::describe(outcome) << " (mode " << static_cast<int>(perms) << ")";
    }
}

TEST_F(CliSearch, SkippedImagesAreNamed)
{
    // The file has the image suffix but is no database; the search still exits ok, finds
    // readme.txt in a good image, and names the bad file on the error stream.
    catalogkit::writeFile(images + "/bad.fsi.kvs", "junk");
    ASSERT_EQ(run({"readme", "--images", images}), CliOk);
    EXPECT_THAT(out.str(), HasSubstr("\\readme.txt"));
    EXPECT_THAT(err.str(), HasSubstr("skipped \"" + images + "/bad.fsi.kvs\""));
}

// An image saved by another Kodal while kodal-cli reads it: replaced (a new
// file renamed over it) after its texts were read. It is read again, and a
// skip that remains says what happened, not what the file holds afterwards.
namespace replaced {
std::string g_file;
std::string g_next;
int g_times = 0; // how many times to replace it
// Load pause hook. It does nothing for other files or once g_times is used up. Otherwise it copies
// g_next to a temporary name beside the file and renames that over the file, so the file is
// swapped in one step while it is being read.
void replace(const std::string& file)
{
    if (file != g_file || g_times == 0)
        return;
    --g_times;
    const std::string temp = file + ".new";
    std::filesystem::copy_file(g_next, temp, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::rename(temp, file);
}
} // namespace replaced

TEST_F(CliSearch, AnImageReplacedWhileReadIsReadAgain)
{
    // A variant value makes the search read texts first and the rest after.
    const std::string file = images + "/saved.fsi.kvs";
    // Two images with the same caption and the same report.doc, told apart only by its size: 11 in
    // the file searched, 22 in the replacement.
    const std::string next = tmp / "next.fsi.kvs";
    for (const std::string& target : {file, next}) {
        catalogkit::ImageBuilder b(0, "Saved");
        b.file(b.image, "report.doc", target == next ? 22 : 11);
        KvsVariant seven;
        seven.type = KVS_VAR_INT;
        seven.i = 7;
        kvs_dsWriteV(b.db, ".conf/viewer/v", seven, 1, 4);
        save(b, target);
    }
    ASSERT_EQ(ImageFileMayHold(file, "report"), -1);
    replaced::g_file = file;
    replaced::g_next = next;
    // The hook is global, so it is cleared again at the end of the test.
    SetLoadPauseHook(&replaced::replace);

    // Replaced once: the read that follows sees the replacement, so the row shows size 22 and no
    // skip is reported.
    replaced::g_times = 1;
    ASSERT_EQ(run({"report", "--images", images, "--in", "saved.fsi.kvs", "--tsv"}), CliOk);
    EXPECT_EQ(err.str(), "");
    EXPECT_THAT(out.str(), HasSubstr("/report.doc\t22\t"));

    // Replaced at every read: skipped, and the reason is the replacement.
    replaced::g_times = 100;
    ASSERT_EQ(run({"report", "--images", images, "--in", "saved.fsi.kvs"}), CliOk);
    // The exit code stays ok; only the error stream names the skipped file and the reason.
    EXPECT_EQ(err.str(),
              "kodal-cli search: skipped \"" + file + "\": the file changed while it was read\n");
    SetLoadPauseHook(nullptr);
}

// Whole checksums over a broken structure: refused with the reason, not
// searched as an empty image.
TEST_F(CliSearch, AnImageWithoutItsStructureIsReportedDamaged)
{
    // A file holding only a default database and the format id, so its list of folders and files
    // is absent.
    KvsDB hollow{};
    kvs_dbStart(&hollow);
    kvs_dbCreateDefault(&hollow, 0);
    kvs_dsWriteString(&hollow, FSI_PATH_FORMAT_ID, FSI_FORMAT_ID, 1, 4);
    ASSERT_EQ(kvs_dbSave(&hollow, images + "/hollow.fsi.kvs", FSI_SAVE_MODE), KVS_OK);
    kvs_dbDestroy(&hollow);
    // The command still exits ok, and the skip message gives the damage as its reason.
    ASSERT_EQ(run({"*", "--images", images, "--how", "mask", "--in", "hollow.fsi.kvs"}), CliOk);
    EXPECT_EQ(err.str(), "kodal-cli search: skipped \"" + images +
                             "/hollow.fsi.kvs\": is damaged: its list of folders and files is "
                             "missing\n");
}

// Hostile names reach no terminal raw, in either form.
TEST_F(CliSearch, TerminalControlsInNamesAreEscaped)
{
    {
        // The name mixes control bytes with printable ones and ends with a valid multibyte letter.
        catalogkit::ImageBuilder b(0, "Hostile");
        b.file(b.image,
               "x\x7f|\xc2\x9b"
               "2J|\x9b|caf\xc3\xa9",
               1);
        save(b, images + "/hostile.fsi.kvs");
    }
    ASSERT_EQ(run({"x*", "--images", images, "--how", "mask", "--in", "hostile.fsi.kvs", "--tsv"}),
              CliOk);
    // TSV writes each control byte as a backslash, x and two hex digits, and leaves the valid
    // letter as it is.
    EXPECT_EQ(out.str(), "f\tHostile\t/x\\x7F|\\xC2\\x9B2J|\\x9B|caf\xc3\xa9\t1\t\t\t\n");
    ASSERT_EQ(run({"x*", "--images", images, "--how", "mask", "--in", "hostile.fsi.kvs"}), CliOk);
    // The human form puts a blank or a question mark in place of control bytes instead.
    EXPECT_THAT(out.str(), HasSubstr("x |\x20"
                                     "2J|?|caf\xc3\xa9\n"));
}

} // namespace
