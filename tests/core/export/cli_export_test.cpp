// kodal-cli export run as a program: what it prints and its exit codes.
#include "exportkit.h"
#include "tests/core/catalog/clirun.h"

#include <gmock/gmock.h>

namespace {

using namespace exportkit;
using ::testing::HasSubstr;

using clirun::CliRun;

class ExportCliTest : public ExportTest
{
protected:
    // Besides the base setup, the templates are saved to a file and two images are made,
    // "Music/disc 1" with a folder and a file, and an empty "top".
    void SetUp() override
    {
        ExportTest::SetUp();
        templatesFile = tmp / "export.kvs";
        // The CLI runs as a separate program, so it reads the templates from this file through
        // --templates.
        ASSERT_EQ(kvs_dbSave(&templates, templatesFile, 2), KVS_OK);
        makeImage("Music/disc 1", [](ImageBuilder& b) {
            b.folder(b.image, "CD1");
            b.file(b.image, "a.mp3", 3);
        });
        makeImage("top");
    }

    // kodal-cli export with the test's Images folder and templates unless
    // bare is set.
    CliRun cli(std::vector<std::string> args, bool bare = false)
    {
        // With bare set, neither flag is added, so a case can pass its own --images and
        // --templates.
        if (!bare) {
            for (const std::string& a :
                 {std::string("--images"), ImagesFolder, std::string("--templates"), templatesFile})
                args.push_back(a);
        }
        // The program path and the "export" command go before the test's arguments and any flags
        // appended above.
        args.insert(args.begin(), {KODAL_CLI, "export"});
        return clirun::runProgram(tmp.path, std::move(args));
    }

    std::string templatesFile;
};

TEST_F(ExportCliTest, ExportsAndPrintsThePageToOpen)
{
    // On success stdout holds only the page to open plus a newline. With --all that is index.htm.
    const CliRun all = cli({"--all", "--to", out});
    EXPECT_EQ(all.rc, 0) << all.err;
    EXPECT_EQ(all.out, out + "/Export/index.htm\n");
    EXPECT_EQ(page("index.htm"), "{Index}\r\n");
    EXPECT_TRUE(fs::exists(out + "/Export/Files/Music-disc_1.files"));

    // --single-page for one image writes only that image's page: no tree, no frame pages and no
    // .files folder.
    const CliRun one = cli({"--image", "Music/disc 1", "--to", tmp / "one", "--single-page"});
    EXPECT_EQ(one.rc, 0) << one.err;
    EXPECT_EQ(one.out, tmp / "one/Export/Files/Music-disc_1.htm\n");
    EXPECT_THAT(filesBelow(tmp / "one"), ::testing::ElementsAre("Export/Files/Music-disc_1.htm"));
}

TEST_F(ExportCliTest, ErrorsAndTheirExitCodes)
{
    // A file where the export folder should be made.
    catalogkit::writeFile(tmp / "blocked", "x");
    struct Case
    {
        std::vector<std::string> args;
        int rc;
        const char* message;
        bool bare;
    };
    // Argument errors end with code 2, and failures met while running end with code 1. In every
    // case the message goes to stderr and stdout stays empty.
    const Case cases[] = {
        {{"--to", out}, 2, "choose one of --all, --category C or --image I", false},
        {{"--all", "--image", "top", "--to", out}, 2, "choose one of", false},
        {{"--all"}, 2, "--to DIR is needed", false},
        {{"--all", "--to"}, 2, "--to needs a folder", false},
        {{"--all", "--to", out, "--frames"}, 2, "unknown argument \"--frames\"", false},
        {{"--category", "Jazz", "--to", out},
         1,
         "The category \"Jazz\" is not in the images tree",
         false},
        {{"--image", "Music/none", "--to", out}, 1, "none.fsi.kvs\" does not exist", false},
        {{"--all", "--to", tmp / "blocked"}, 1, "Cannot create", false},
        {{"--all", "--to", out, "--images", tmp / "nowhere", "--templates", tmp / "export.kvs"},
         1,
         "no Images folder at",
         true},
        {{"--all", "--to", out, "--images", ImagesFolder, "--templates", tmp / "missing.kvs"},
         1,
         "the export templates",
         true},
    };
    for (const Case& c : cases) {
        const CliRun r = cli(c.args, c.bare);
        EXPECT_EQ(r.rc, c.rc) << c.message << "\n" << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.message));
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    // No case, not even a failed run, leaves the export folder behind.
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(ExportCliTest, ImagesThatCannotBeReadFailTheRunButNotTheSite)
{
    // A file in the Images folder that is not a store.
    catalogkit::writeFile(ImagesFolder + "/broken.fsi.kvs", "not a store");

    const CliRun r = cli({"--all", "--to", out});

    // The broken image makes the exit code 1, yet the entry page is still printed and the other
    // image's page is written.
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.out, out + "/Export/index.htm\n");
    EXPECT_THAT(r.err, HasSubstr("skipped \"" + ImagesFolder + "/broken.fsi.kvs\""));
    EXPECT_TRUE(fs::exists(out + "/Export/Files/top.htm"));
}

} // namespace
