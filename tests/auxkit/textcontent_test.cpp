/*
 * Tests GetTextContent and GetTextFileContentNLines against files made in a fresh temporary
 * folder. The cases cover byte and line limits, bytes kept unchanged, empty and failing inputs,
 * symbolic links and FIFOs. GetTextContent returns 0 on success and 255 on failure, and leaves the
 * content empty on failure.
 */
#include "auxkit/auxkit.h"
#include "tests/kit/testkit.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class TextContentTest : public testing::Test
{
protected:
    // Writes the bytes into the temporary folder and returns the path. A failed write is recorded
    // as a test failure, but the path is still returned.
    std::string write(const std::string& name, const std::string& bytes)
    {
        const std::string path = m_tmp / name;
        EXPECT_TRUE(testkit::writeFile(path, bytes));
        return path;
    }

    // Declared before m_dir so that it is initialized first, because m_dir copies its path.
    testkit::TempDir m_tmp{"auxkit"};
    const fs::path m_dir{m_tmp.path};
};

// One row of limits. A value of -1 lifts that limit, while 0 or other negative byte limits give
// empty text. Whichever limit is reached first stops the read.
struct Limits
{
    int maxBytes;
    int maxLines;
    const char* expected;
};

TEST_F(TextContentTest, LimitsByBytesAndLines)
{
    const std::string file = write("abc.txt", "a\nb\nc");
    // Traced on "a\nb\nc": {3,-1} stops after three bytes, giving "a\nb". {2,1} keeps "a\n"
    // because the first line ends within two bytes. {1,1} cuts that line after one byte.
    const Limits cases[] = {
        {-1, 2, "a\nb\n"},  {-1, -1, "a\nb\nc"},  {3, -1, "a\nb"}, {3, 5, "a\nb"},
        {-1, 5, "a\nb\nc"}, {100, -1, "a\nb\nc"}, {0, -1, ""},     {-1, 0, ""},
        {-7, -1, ""},       {1, 1, "a"},          {2, 1, "a\n"},   {5, 1, "a\n"},
    };
    for (const auto& c : cases) {
        std::string content = "stale";
        EXPECT_EQ(GetTextContent(file, &content, c.maxBytes, c.maxLines), 0);
        EXPECT_EQ(content, c.expected) << "maxBytes " << c.maxBytes << " maxLines " << c.maxLines;
    }
}

TEST_F(TextContentTest, KeepsBytesAsTheyAre)
{
    // Windows-1251 text with CRLF: no conversion, carriage returns kept.
    const std::string bytes = "\xCF\xF0\xE8\r\n\xE2\xE5\xF2\r\n";
    const std::string file = write("cp1251.txt", bytes);
    std::string content;
    EXPECT_EQ(GetTextContent(file, &content, 100, 1), 0);
    // One line is taken: five bytes, three text bytes plus CR and LF, with nothing converted.
    EXPECT_EQ(content, bytes.substr(0, 5));
}

TEST_F(TextContentTest, LineLimitAcrossLongLines)
{
    const std::string first(20000, 'x');
    const std::string file = write("long.txt", first + "\n" + "y\nz\n");
    std::string content;
    EXPECT_EQ(GetTextContent(file, &content, -1, 2), 0);
    EXPECT_EQ(content, first + "\ny\n");
    // A byte limit shorter than the first line beats the line limit and cuts that line in the
    // middle.
    EXPECT_EQ(GetTextContent(file, &content, 15000, 2), 0);
    EXPECT_EQ(content, std::string(15000, 'x'));
}

TEST_F(TextContentTest, EmptyFileGivesNoContent)
{
    const std::string file = write("empty.txt", "");
    std::string content = "stale";
    EXPECT_EQ(GetTextContent(file, &content, 10, 10), 0);
    EXPECT_EQ(content, "");
}

TEST_F(TextContentTest, FailuresGive255AndEmptyContent)
{
    std::string content = "stale";
    // A missing file, a folder, a device with no line limit, and a null output pointer all give
    // 255.
    EXPECT_EQ(GetTextContent((m_dir / "missing.txt").string(), &content, 10, 10), 255);
    EXPECT_EQ(content, "");
    content = "stale";
    EXPECT_EQ(GetTextContent(m_dir.string(), &content, 10, 10), 255);
    EXPECT_EQ(content, "");
    EXPECT_EQ(GetTextContent("/dev/zero", &content, 10, -1), 255);
    EXPECT_EQ(GetTextContent(write("x.txt", "x"), nullptr, 10, 10), 255);
}

TEST_F(TextContentTest, FollowsLinksToRegularFilesOnly)
{
    const std::string file = write("target.txt", "hello\n");
    // A link to a regular file is read exactly like its target.
    fs::create_symlink(file, m_dir / "link.txt");
    std::string content;
    EXPECT_EQ(GetTextContent((m_dir / "link.txt").string(), &content, 100, 5), 0);
    EXPECT_EQ(content, "hello\n");
}

TEST_F(TextContentTest, FifoIsRefusedWithoutBlocking)
{
    const std::string fifo = (m_dir / "pipe.txt").string();
    // A reader that opens a FIFO waits for a writer, so the function must refuse the FIFO and the
    // link to it rather than read them.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(fifo, m_dir / "pipe-link.txt");
    for (const std::string& path : {fifo, (m_dir / "pipe-link.txt").string()}) {
        // Runs on its own thread so that a blocking call shows up as a timeout instead of hanging
        // the whole suite.
        auto result = std::async(std::launch::async, [path] {
            std::string content = "stale";
            const int rc = GetTextContent(path, &content, 100, 5);
            return rc == 255 && content.empty();
        });
        const bool done = result.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        if (!done) {
            // Release the blocked reader so the test can end.
            const int fd = ::open(fifo.c_str(), O_RDWR);
            ::close(fd);
        }
        EXPECT_TRUE(done) << path << " blocked the caller";
        // get() would wait forever on a blocked reader. The O_RDWR open acts as a writer and
        // releases the reader first.
        EXPECT_TRUE(result.get()) << path;
    }
}

TEST_F(TextContentTest, FirstLinesOfAFile)
{
    const std::string file = write("abc.txt", "a\nb\nc");
    std::string content = "stale";
    // Lines keep their newline. Asking for more lines than exist returns the whole file, zero
    // lines returns nothing, and a missing file clears the output.
    GetTextFileContentNLines(file, 2, &content);
    EXPECT_EQ(content, "a\nb\n");
    GetTextFileContentNLines(file, 9, &content);
    EXPECT_EQ(content, "a\nb\nc");
    GetTextFileContentNLines(file, 0, &content);
    EXPECT_EQ(content, "");
    content = "stale";
    GetTextFileContentNLines((m_dir / "missing").string(), 2, &content);
    EXPECT_EQ(content, "");
}

} // namespace
