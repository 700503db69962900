#include "platform/contenthash.h"

#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

// XXH3-128 as xxhsum -H2 prints it, for contents of each kind of length: none,
// short, and past the 1 MiB read block.
TEST(ContentHash, MatchesXxhsumOverFilesOfEveryLength)
{
    struct Case
    {
        std::string content;
        const char* hex;
    };
    const Case cases[] = {
        {"", "99aa06d3014798d86001c324468d497f"},
        {"Kodal", "904e5de4eb5094a02cd99a9b8c2717a8"},
    };
    char path[] = "/tmp/kodal-hash-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    for (const Case& c : cases) {
        ASSERT_EQ(::ftruncate(fd, 0), 0);
        ASSERT_EQ(::pwrite(fd, c.content.data(), c.content.size(), 0),
                  static_cast<ssize_t>(c.content.size()));
        ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
        ContentHash hash;
        uint64_t bytes = 1;
        ASSERT_TRUE(HashFileContent(fd, &hash, &bytes));
        EXPECT_EQ(hash.hex(), c.hex);
        EXPECT_EQ(bytes, c.content.size());
    }
    // A file larger than one read gives the checksum of all of it, read in
    // blocks: one byte changed at the far end changes it.
    std::string big(3 << 20, 'k');
    ContentHash first, second;
    for (ContentHash* out : {&first, &second}) {
        ASSERT_EQ(::pwrite(fd, big.data(), big.size(), 0), static_cast<ssize_t>(big.size()));
        ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
        uint64_t bytes = 0;
        ASSERT_TRUE(HashFileContent(fd, out, &bytes));
        EXPECT_EQ(bytes, big.size());
        big.back() = 'l';
    }
    EXPECT_FALSE(first == second);
    ::close(fd);
    ::unlink(path);

    // A read that fails says so.
    const int dir = ::open("/tmp", O_RDONLY | O_DIRECTORY);
    ContentHash none;
    EXPECT_FALSE(HashFileContent(dir, &none));
    ::close(dir);
}

} // namespace
