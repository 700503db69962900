// kodal-cli import and export --format csv|json run as programs: every format's
// fixture becomes the images and rows it describes, Kodal's JSON Lines come
// back as the same objects, the data exports parse with Python's csv and json
// modules, and an import killed halfway leaves no image.
#include "tests/core/catalog/clirun.h"
#include "tests/kit/testkit.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <gmock/gmock.h>
#include <thread>

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

using clirun::CliRun;

class ImportCli : public ::testing::Test
{
protected:
    // The expected times in the rows below are written in UTC, so the local zone is pinned to UTC
    // before any program is run.
    void SetUp() override
    {
        // File times of Unix-time formats are shown in local time.
        ::setenv("TZ", "UTC", 1);
        // The Images folder must exist before an import, because an import into a missing folder
        // fails with "no Images folder" (see ErrorsAndDryRun).
        fs::create_directories(images);
    }

    // Args are taken by value so the program path can be put in front as the first element without
    // touching the caller's list.
    CliRun cli(std::vector<std::string> args)
    {
        args.insert(args.begin(), KODAL_CLI);
        return clirun::runProgram(tmp.path, std::move(args));
    }

    // Image files below the Images folder, sorted.
    std::vector<std::string> imageFiles()
    {
        // No error_code is passed here, so a missing Images folder makes the iterator throw rather
        // than yield an empty list.
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(images))
            if (e.is_regular_file())
                out.push_back(fs::relative(e.path(), images).string());
        // Sorting makes the list comparable with the literal lists in the tests; the sort is by
        // bytes, so "Holiday CD (2).fsi.kvs" comes before "Holiday CD.fsi.kvs" because a space
        // (0x20) sorts before a dot (0x2E).
        std::sort(out.begin(), out.end());
        return out;
    }

    std::string tsv(const std::string& image)
    {
        // Each row of ls -R --tsv is kind, size, time, path, description and a last empty column;
        // folder rows leave size and time empty.
        const CliRun r = cli({"ls", "-R", "--tsv", images + "/" + image});
        // EXPECT rather than ASSERT, so the caller still gets the output and can compare it even
        // when ls failed.
        EXPECT_EQ(r.rc, 0) << r.err;
        return r.out;
    }

    testkit::TempDir tmp{"importcli"};
    std::string images = tmp / "Images";
};

TEST_F(ImportCli, EachFormatImportsItsFixture)
{
    const struct
    {
        const char* fixture;
        const char* format;
        // Files must be listed in sorted order here, since they are compared with the sorted
        // imageFiles().
        std::vector<std::pair<const char*, const char*>> images; // file, ls -R --tsv
    } cases[] = {
        {"cdcat.hcf",
         "CdCat",
         {{"cdcat/Holiday CD.fsi.kvs",
           "d\t\t\tphotos\tAll the pictures\t\n"
           "f\t2345\t2006-08-19 10:15:00\tphotos/beach.jpg\tAt the sea\t\n"
           "f\t1153434\t2006-08-18 09:40:00\tphotos/łódka.jpg\t\t\n"
           "f\t852\t2006-08-20 18:29:00\treadme.txt\t\t\n"},
          {"cdcat/Work.fsi.kvs", "d\t\t\tsrc\t\t\n"
                                 "d\t\t\tsrc/lib\t\t\n"
                                 "f\t12288\t2007-01-05 11:00:00\tsrc/lib/main.c\t\t\n"}}},
        {"whereisit-report.xml",
         "WhereIsIt XML",
         {{"whereisit-report/Backup 2003.fsi.kvs",
           "d\t\t\tDocs\tLetters\t\n"
           "f\t2048\t2003-01-12 14:05:00\tDocs/report.doc\tYear report\t\n"
           "f\t964\t2002-03-03 00:00:00\tDocs/résumé.txt\t\t\n"},
          {"whereisit-report/Photos.fsi.kvs",
           "d\t\t\t2004\t\t\n"
           "f\t1234567\t2004-07-07 00:00:00\t2004/dsc0001.jpg\t\t\n"}}},
        {"whereisit-report.csv",
         "CSV",
         {{"whereisit-report/Backup 2003.fsi.kvs",
           "d\t\t\tDocs\tLetters\t\n"
           "f\t2048\t2003-01-12 14:05:00\tDocs/report.doc\tYear report; final\t\n"
           "f\t1536\t2003-01-12 09:00:00\tDocs/notes.txt\tTwo\\nlines\t\n"},
          {"whereisit-report/Photos.fsi.kvs",
           "d\t\t\t2004\t\t\n"
           "f\t1234567\t2004-07-07 00:00:00\t2004/dsc0001.jpg\t\t\n"}}},
        {"vvv-export.txt",
         "CSV",
         {{"vvv-export/Music 1.fsi.kvs",
           "d\t\t\tRock\t\t\n"
           "f\t4096000\t2010-05-01 10:00:00\tRock/song.mp3\tGood one\t\n"
           "d\t\t\tRock/Live\t\t\n"
           "f\t5000000\t2010-05-02 11:30:00\tRock/Live/live.mp3\t\t\n"},
          {"vvv-export/Music 2.fsi.kvs", "f\t123\t2011-01-01 00:00:00\tпесня.flac\tРусская\t\n"}}},
        {"vvv-noheader.csv",
         "CSV",
         {{"vvv-noheader/Music 1.fsi.kvs",
           "d\t\t\tRock\t\t\n"
           "f\t4096000\t2010-05-01 10:00:00\tRock/song.mp3\tGood one\t\n"
           "d\t\t\tRock/Live\t\t\n"
           "f\t5000000\t2010-05-02 11:30:00\tRock/Live/live.mp3\t\t\n"}}},
        {"snap2html-20.html",
         "Snap2HTML",
         {{"snap2html-20/Media.fsi.kvs",
           "f\t10485760\t2015-05-31 11:05:12\tclip.avi\t\t\n"
           "f\t120\t2015-06-01 14:29:58\tnotes.txt\t\t\n"
           "d\t\t\tTrip \"2015\"\t\t\n"
           "f\t204800\t2015-05-30 09:00:00\tTrip \"2015\"/münchen.jpg\t\t\n"}}},
        {"snap2html-25.html",
         "Snap2HTML",
         {{"snap2html-25/Music.fsi.kvs", "f\t3600\t2015-06-01 14:29:52\ta.mp3\t\t\n"
                                         "f\t1295\t2015-06-01 14:13:20\tb.flac\t\t\n"
                                         "d\t\t\tJazz\t\t\n"
                                         "f\t46656\t2015-06-01 12:00:00\tJazz/trés.ogg\t\t\n"}}},
        {"katalog.idx",
         "Katalog",
         {{"katalog/USB1.fsi.kvs", "d\t\t\tdocs\t\t\n"
                                   "f\t5000\t2021-05-04 12:30:00\tdocs/plan.odt\t\t\n"
                                   "f\t1500\t2020-01-02 08:00:00\tdocs/старое.txt\t\t\n"
                                   "f\t500\t2019-12-31 23:59:58\ttop.txt\t\t\n"}}},
    };
    // The Images folder is wiped for each case, because whereisit-report.xml and
    // whereisit-report.csv both write to "whereisit-report/", and leftovers from one case would
    // fail the next one's file list.
    for (const auto& c : cases) {
        fs::remove_all(images);
        fs::create_directories(images);
        const CliRun r = cli(
            {"import", std::string(KODAL_FIXTURES) + "/import/" + c.fixture, "--images", images});
        ASSERT_EQ(r.rc, 0) << c.fixture << ": " << r.err;
        // The program's output must name the format it detected; the two vvv files use other
        // extensions but are still read as CSV.
        EXPECT_THAT(r.out, HasSubstr(c.format)) << c.fixture;
        std::vector<std::string> expected;
        for (const auto& [file, rows] : c.images)
            expected.push_back(file);
        // Only the named image files may exist, so an extra or misnamed image fails here before
        // its rows are checked.
        EXPECT_EQ(imageFiles(), expected) << c.fixture;
        for (const auto& [file, rows] : c.images)
            EXPECT_EQ(tsv(file), rows) << c.fixture << " " << file;
    }
}

TEST_F(ImportCli, CdCatCarriesTheDiscCommentOwnerAndLoan)
{
    const CliRun r = cli({"import", std::string(KODAL_FIXTURES) + "/import/cdcat.hcf", "--images",
                          images, "--category", "Old/CdCat"});
    ASSERT_EQ(r.rc, 0) << r.err;
    // The loan note from the catalogue shows up in the import's output, while description, creator
    // and created date land in the image's info.
    EXPECT_THAT(r.out, HasSubstr("lent to Piotr"));
    const CliRun info = cli({"info", images + "/Old/CdCat/Holiday CD.fsi.kvs"});
    EXPECT_THAT(info.out, HasSubstr("description:        Summer in Kraków"));
    EXPECT_THAT(info.out, HasSubstr("creator:            anna"));
    EXPECT_THAT(info.out, HasSubstr("created:            2006-08-20 18:30:00"));

    // A second import of the same file keeps the first: new names.
    const CliRun again = cli({"import", std::string(KODAL_FIXTURES) + "/import/cdcat.hcf",
                              "--images", images, "--category", "Old/CdCat"});
    ASSERT_EQ(again.rc, 0) << again.err;
    // A second import into the same category adds a " (2)" suffix instead of overwriting, so four
    // files exist; space before dot puts each suffixed name first.
    EXPECT_THAT(imageFiles(),
                ::testing::ElementsAre("Old/CdCat/Holiday CD (2).fsi.kvs",
                                       "Old/CdCat/Holiday CD.fsi.kvs", "Old/CdCat/Work (2).fsi.kvs",
                                       "Old/CdCat/Work.fsi.kvs"));
}

TEST_F(ImportCli, JsonRoundTripAndExportsThatPythonReads)
{
    // A scanned disc with descriptions, odd names and an empty folder.
    const std::string disc = tmp / "disc";
    // docs/empty is a folder with nothing in it, and it must still appear as a folder row in both
    // exports.
    fs::create_directories(disc + "/docs/empty");
    ASSERT_TRUE(testkit::writeFile(disc + "/docs/a, \"quoted\".txt", "hello"));
    ASSERT_TRUE(testkit::writeFile(disc + "/docs/back\\slash.txt", "x"));
    // descript.ion gives back\slash.txt its description, which holds a quote and a comma to test
    // CSV quoting.
    ASSERT_TRUE(
        testkit::writeFile(disc + "/docs/descript.ion", "back\\slash.txt Say \"hi\", twice\n"));
    ASSERT_TRUE(testkit::writeFile(disc + "/ünï.txt", "123"));
    fs::create_directories(images + "/Discs");
    // --checksums makes the scan store checksums, which the re-export below must carry as "xxh3".
    const CliRun scan =
        cli({"scan", disc, "-o", images + "/Discs/disc 1.fsi.kvs", "--no-archives", "--checksums"});
    ASSERT_EQ(scan.rc, 0) << scan.err;
    // The description set here contains a real newline, which both exports must keep.
    ASSERT_EQ(
        cli({"comment", images + "/Discs/disc 1.fsi.kvs", "ünï.txt", "Line one\nline two"}).rc, 0);

    const std::string out = tmp / "out";
    const CliRun json = cli(
        {"export", "--image", "Discs/disc 1", "--images", images, "--to", out, "--format", "json"});
    ASSERT_EQ(json.rc, 0) << json.err;
    // A single-image JSON export is named after the image, "disc 1.jsonl"; an --all CSV export is
    // named "Images.csv".
    EXPECT_EQ(json.out, out + "/disc 1.jsonl\n");
    const CliRun csv = cli({"export", "--all", "--images", images, "--to", out, "--format", "csv"});
    ASSERT_EQ(csv.rc, 0) << csv.err;
    EXPECT_EQ(csv.out, out + "/Images.csv\n");

    // Python reads both: every object once, the same names and descriptions.
    const std::string script = tmp / "read.py";
    // The script pairs CSV rows with JSON object lines in order: the first line must be the image
    // record, and the counts must match. Folders carry no size, so str(o.get('size','')) yields ''
    // to match the empty CSV cell.
    ASSERT_TRUE(testkit::writeFile(script, R"(import csv, json, sys
rows = list(csv.DictReader(open(sys.argv[1], newline='', encoding='utf-8')))
lines = [json.loads(l) for l in open(sys.argv[2], encoding='utf-8')]
objects = [l for l in lines if l['type'] == 'object']
assert [l['type'] for l in lines[:1]] == ['image'], lines[0]
assert len(rows) == len(objects), (len(rows), len(objects))
for r, o in zip(rows, objects):
    assert r['path'] == o['path'] and r['name'] == o['name'] and r['kind'] == o['kind'], (r, o)
    assert r['description'] == o.get('description', ''), (r, o)
    assert r['size'] == str(o.get('size', '')), (r, o)
    assert r['image'] == 'disc 1' and r['category'] == 'Discs', r
for r in sorted(rows, key=lambda r: r['path']):
    print(r['kind'], r['path'], r['size'], repr(r['description']))
)"));
    const CliRun py = clirun::runProgram(
        tmp.path, {"/usr/bin/python3", script, out + "/Images.csv", out + "/disc 1.jsonl"});
    ASSERT_EQ(py.rc, 0) << py.err;
    // Rows are printed sorted by path, and folders print an empty size, hence two spaces.
    // descript.ion is 31 bytes: back\slash.txt (14) + " Say" (4) + " \"hi\"," (6) + " twice" (6) +
    // newline (1).
    EXPECT_EQ(py.out, "folder docs  ''\n"
                      "file docs/a, \"quoted\".txt 5 ''\n"
                      "file docs/back\\slash.txt 1 'Say \"hi\", twice'\n"
                      // text files are described by their first lines
                      "file docs/descript.ion 31 'back\\\\slash.txt Say \"hi\", twice\\n'\n"
                      "folder docs/empty  ''\n"
                      "file ünï.txt 3 'Line one\\nline two'\n");

    // Imported back, the image holds the same objects, typed descriptions
    // and checksums: exported again it gives the same lines but for the
    // category it went to.
    const CliRun back = cli({"import", out + "/disc 1.jsonl", "--images", images});
    ASSERT_EQ(back.rc, 0) << back.err;
    // Imported without --category, the image lands in a folder named after the file, "disc 1/",
    // like the fixture folders in the first test.
    EXPECT_EQ(tsv("disc 1/disc 1.fsi.kvs"), tsv("Discs/disc 1.fsi.kvs"));
    const CliRun again = cli({"export", "--image", "disc 1/disc 1", "--images", images, "--to",
                              tmp / "again", "--format", "json"});
    ASSERT_EQ(again.rc, 0) << again.err;
    std::string first = testkit::readFile(out + "/disc 1.jsonl");
    const std::string second = testkit::readFile(tmp / "again/disc 1.jsonl");
    const std::string from = "\"category\":\"Discs\"";
    // Every occurrence is replaced; the loop ends because the replacement text never contains the
    // searched text.
    for (std::size_t at; (at = first.find(from)) != std::string::npos;)
        first.replace(at, from.size(), "\"category\":\"disc 1\"");
    // With the category swapped, the second export must match the first byte for byte, so any
    // field the JSON import drops or changes fails here.
    EXPECT_EQ(second, first);
    EXPECT_THAT(second, HasSubstr("\"typed\":true"));
    EXPECT_THAT(second, HasSubstr("\"xxh3\":\""));
}

TEST_F(ImportCli, KilledImportLeavesNoImages)
{
    // Disc A is written aside early; disc B takes a while longer to read.
    std::string csv = "Disk;Name;Size\nA;first.txt;1\n";
    // 400000 rows for disc B keep the import busy long enough after disc A is staged for the test
    // to kill it in between.
    for (int i = 0; i < 400000; ++i)
        csv += "B;f" + std::to_string(i) + ".txt;" + std::to_string(i) + "\n";
    const std::string file = tmp / "big.csv";
    ASSERT_TRUE(testkit::writeFile(file, csv));

    const pid_t pid = ::fork();
    // In the child, execl only returns on failure; _exit(127) then ends the child without running
    // the test process's exit handlers.
    if (pid == 0) {
        ::execl(KODAL_CLI, KODAL_CLI, "import", file.c_str(), "--images", images.c_str(),
                static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    // Kill it once disc A lies in the Images folder under its hidden name.
    bool staged = false;
    // The loop polls at most 20000 times with a 1 ms sleep, looking for a file whose name starts
    // with ".kodal-import-" directly in the Images folder.
    for (int i = 0; i < 20000 && !staged; ++i) {
        for (const auto& e : fs::directory_iterator(images))
            staged |= e.path().filename().string().starts_with(".kodal-import-");
        if (!staged)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::kill(pid, SIGKILL);
    // waitpid runs before any ASSERT, so the child is reaped even when the checks below fail.
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(staged) << "the import ended before its first disc was written aside";
    // WIFSIGNALED proves the program died from the kill and did not finish the import normally.
    ASSERT_TRUE(WIFSIGNALED(status));
    // Nothing anywhere below Images may contain ".fsi.kvs", so the staged file must not look like
    // an image.
    for (const auto& e : fs::recursive_directory_iterator(images))
        EXPECT_THAT(e.path().string(), ::testing::Not(HasSubstr(".fsi.kvs")));

    // The next import clears what the killed one left.
    const CliRun next =
        cli({"import", std::string(KODAL_FIXTURES) + "/import/katalog.idx", "--images", images});
    ASSERT_EQ(next.rc, 0) << next.err;
    // imageFiles lists hidden files too, so a single entry shows the new import removed the killed
    // import's staged file.
    EXPECT_THAT(imageFiles(), ::testing::ElementsAre("katalog/USB1.fsi.kvs"));
}

TEST_F(ImportCli, ErrorsAndDryRun)
{
    const std::string fixture = std::string(KODAL_FIXTURES) + "/import/cdcat.hcf";
    const struct
    {
        std::vector<std::string> args;
        int rc;
        const char* err;
    } cases[] = {
        {{"import"}, 2, "expected a catalogue FILE"},
        {{"import", fixture, "--format", "nope"}, 2, "unknown format"},
        {{"import", fixture, "--bogus"}, 2, "unknown option"},
        {{"import", tmp / "missing.csv", "--images", images}, 1, "cannot be read"},
        {{"import", fixture, "--images", tmp / "no-such-folder"}, 1, "no Images folder"},
        {{"import", fixture, "--format", "katalog", "--images", images}, 1, "no Katalog catalogue"},
        {{"export", "--all", "--images", images, "--to", tmp / "o", "--format", "xml"},
         2,
         "unknown format"},
    };
    for (const auto& c : cases) {
        const CliRun r = cli(c.args);
        // The last argument labels the case, since several cases share the same fixture and
        // leading arguments.
        EXPECT_EQ(r.rc, c.rc) << c.args.back() << ": " << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.err)) << c.args.back();
    }
    const CliRun dry = cli({"import", fixture, "--images", images, "--dry-run"});
    ASSERT_EQ(dry.rc, 0) << dry.err;
    // A dry run reports how many images it would make and where, but writes no file.
    EXPECT_THAT(dry.out, HasSubstr("Would import 2 images from a CdCat catalogue into \"cdcat\""));
    EXPECT_TRUE(imageFiles().empty());
}

} // namespace
