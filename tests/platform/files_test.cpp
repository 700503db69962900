// The careful-file unit, and the writers that sit on it failing midway.
#include "core/export/pagefile.h"
#include "core/settings/inifile.h"
#include "platform/io/atomicfile.h"
#include "platform/io/testing.h"
#include "tests/kit/testkit.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

// The names in a folder, sorted.
std::vector<std::string> entries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    // directory_iterator gives no set order, so the names are sorted to let tests compare whole
    // listings with ==.
    std::sort(names.begin(), names.end());
    return names;
}

std::string readAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    // Read in binary so the exact bytes written are compared, with no newline translation.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

mode_t modeOf(const fs::path& file)
{
    struct stat st
    {
    };
    ::stat(file.c_str(), &st);
    // Masking keeps the permission, setuid, setgid and sticky bits and drops the file-type bits,
    // so a regular file made 0640 compares equal to 0640.
    return st.st_mode & 07777;
}

// The id of a process that has ended.
std::string endedProcess()
{
    // The child exits at once and is reaped by waitpid, so the returned pid names a process that
    // has ended.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return std::to_string(child);
}

class CarefulFiles : public ::testing::Test
{
protected:
    // -1 turns the injected write failure off; doing it after each test means a test that fails
    // early can't leave later writes failing.
    void TearDown() override { setFileWriteFailureAfter(-1); }
    testkit::TempDir tmp{"files"};
    const fs::path dir{tmp.path};
};

TEST_F(CarefulFiles, ReplacedFileKeepsItsPermissionBits)
{
    const fs::path file = dir / "kept.kvs";
    std::ofstream(file) << "old";
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    const FileResult r = replaceFile(file.string(), "new");
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(readAll(file), "new");
    EXPECT_EQ(modeOf(file), 0640u);
}

TEST_F(CarefulFiles, NewFileTakesTheUmask)
{
    // umask is process-wide, so it is restored straight after the call, before any assertion could
    // return and leave the mask changed for other tests.
    const mode_t saved = ::umask(027);
    const FileResult r = replaceFile((dir / "new.htm").string(), "page");
    ::umask(saved);
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(modeOf(dir / "new.htm"), 0640u);
}

TEST_F(CarefulFiles, FolderIsNeverReplaced)
{
    const fs::path target = dir / "page.htm";
    fs::create_directory(target);
    std::ofstream(target / "inside") << "kept";
    const FileResult r = replaceFile(target.string(), "x");
    EXPECT_EQ(r.code, EISDIR);
    EXPECT_EQ(readAll(target / "inside"), "kept");
    // The folder stays the only entry, so no temporary is left beside it either.
    EXPECT_EQ(entries(dir), std::vector<std::string>{"page.htm"});
}

TEST_F(CarefulFiles, FailureNamesTheFileAndTheSystemsReason)
{
    const std::string missing = (dir / "missing" / "a.ini").string();
    const FileResult noFolder = replaceFile(missing, "x");
    EXPECT_EQ(noFolder.code, ENOENT);
    EXPECT_EQ(noFolder.message, "cannot write \"" + missing + "\": No such file or directory");

    const std::string full = (dir / "y.fsi.kvs").string();
    // Lets two bytes through before writes fail with ENOSPC, so the 19-byte text fails partway;
    // the empty listing then shows nothing partial was left behind.
    setFileWriteFailureAfter(2);
    const FileResult noSpace = replaceFile(full, "more than two bytes");
    EXPECT_EQ(noSpace.code, ENOSPC);
    EXPECT_EQ(noSpace.message, "cannot write \"" + full + "\": No space left on device");
    EXPECT_TRUE(entries(dir).empty());
}

TEST_F(CarefulFiles, WriteIntoAFolderRemovesTheTemporariesOfEndedKodals)
{
    const std::string ended = endedProcess();
    const std::string self = std::to_string(::getpid());
    // Stale names are hidden, carry the target's name, then .tmp-, an ended pid, a dash and a
    // number; each kept name breaks exactly one of these rules or names a live process.
    const std::vector<std::string> stale = {".image.fsi.kvs.tmp-" + ended + "-0",
                                            ".Music-disc_1.htm.tmp-" + ended + "-12"};
    std::vector<std::string> kept = {
        ".image.fsi.kvs.tmp-" + self + "-99", // a live process's
        ".pack.ini.tmp-1-0",                  // so is init's
        "image.fsi.kvs.tmp-" + ended + "-0",  // not hidden
        ".tmp-" + ended + "-0",               // no name
        ".image.tmp-" + ended + "-",          // no number
        ".image.tmp-" + ended + "-0.bak",
        ".image.tmp-x" + ended + "-0",
        ".kodal-page-Ab3xYz", // of the pattern pages had before, but new
    };
    for (const std::string& name : stale)
        std::ofstream(dir / name) << "left";
    for (const std::string& name : kept)
        std::ofstream(dir / name) << "left";
    // Made after the file loop so this matching name exists as a folder, which the sweep must
    // keep.
    kept.push_back(".folder.tmp-" + ended + "-0"); // never a folder
    fs::create_directory(dir / kept.back());

    // Writing any file into the folder is what runs the sweep; the new file then joins the names
    // expected to remain.
    ASSERT_TRUE(replaceFile((dir / "new.kvs").string(), "new").ok());
    kept.push_back("new.kvs");
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(entries(dir), kept);
}

// ---- writers failing midway ---------------------------------------------------------

struct Writer
{
    const char* name;
    // Replaces path with text; false and error when it failed.
    std::function<bool(const std::string& path, const std::string& text, std::string& error)> write;
};

// Each entry adapts one writer to the same bool-and-error shape, so the midway-failure test runs
// the same limits against both.
const Writer kWriters[] = {
    {"language pack",
     [](const std::string& path, const std::string& text, std::string& error) {
         return IniFile::writeFileAtomically(path, text, &error);
     }},
    {"exported page",
     [](const std::string& path, const std::string& text, std::string& error) {
         // Success is read from error() alone: an empty message after open, write and commit
         // counts as written.
         PageFile page;
         if (page.open(path)) {
             page.write(text);
             page.commit();
         }
         error = page.error();
         return error.empty();
     }},
};

TEST_F(CarefulFiles, WriterThatFailsMidwayLeavesTheOldFile)
{
    // Larger than a page's write buffer, so a page fails on a later write too.
    const std::string fresh(300 * 1024, 'n');
    for (const Writer& w : kWriters) {
        const fs::path file = dir / "target";
        std::string error;
        ASSERT_TRUE(w.write(file.string(), "old contents", error)) << w.name << ": " << error;
        // 0 fails on the first byte, 1 just after it, 256 KiB + 10 past the page's buffer so the
        // failure lands on a later write, and size − 1 on the very last byte.
        for (int64_t limit : {int64_t{0}, int64_t{1}, int64_t{256 * 1024 + 10},
                              static_cast<int64_t>(fresh.size() - 1)}) {
            const std::string what = std::string(w.name) + ", " + std::to_string(limit) + " bytes";
            setFileWriteFailureAfter(limit);
            error.clear();
            EXPECT_FALSE(w.write(file.string(), fresh, error)) << what;
            // Turned off at once so the checks below and the next round start with writes working.
            setFileWriteFailureAfter(-1);
            EXPECT_THAT(error, HasSubstr("\"" + file.string() + "\": No space left on device"))
                << what;
            EXPECT_EQ(readAll(file), "old contents") << what;
            EXPECT_EQ(entries(dir), std::vector<std::string>{"target"}) << what;
        }
        // With no limit the same text now replaces the old file, showing the failures came from
        // the limit; removing it lets the next writer start from scratch.
        ASSERT_TRUE(w.write(file.string(), fresh, error)) << w.name << ": " << error;
        EXPECT_EQ(readAll(file), fresh) << w.name;
        fs::remove(file);
    }
}

} // namespace
