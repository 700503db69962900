/*
 * Careful file helpers. openRegularFile checks the type both before and after opening. readFully
 * retries partial reads. readSmallFile joins the two under a byte cap, and readFirstLine builds on
 * it. currentFolder grows its buffer as needed, and realPathOr falls back to the path it was
 * given.
 */
#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

FdCloser::~FdCloser()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int openRegularFile(const std::string& path, std::uint64_t& size)
{
    // The type is checked before opening, because opening a device can have
    // side effects of its own; O_NONBLOCK covers a swap between the two calls,
    // and fstat below confirms we hold what was checked.
    struct stat before
    {
    };
    if (path.empty() || ::stat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode))
        return -1;
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    struct stat st
    {
    };
    // Matching device and inode refuses a path swapped to another file between stat and open; a
    // negative size is refused before the unsigned cast.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != before.st_dev ||
        st.st_ino != before.st_ino || st.st_size < 0) {
        ::close(fd);
        return -1;
    }
    size = static_cast<std::uint64_t>(st.st_size);
    return fd;
}

long long readFully(int fd, char* buf, std::size_t count)
{
    std::size_t done = 0;
    while (done < count) {
        // Each request is capped at 1 GiB, so a 3 GiB count takes at least three reads.
        const std::size_t chunk = std::min<std::size_t>(count - done, 1u << 30);
        const ssize_t n = ::read(fd, buf + done, chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        // End of file stops early and returns fewer bytes than count.
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long long>(done);
}

bool readSmallFile(const std::string& path, std::size_t cap, std::string& out)
{
    std::uint64_t size = 0;
    const int fd = openRegularFile(path, size);
    if (fd < 0)
        return false;
    FdCloser closer(fd);
    std::string text;
    char buf[16384];
    for (;;) {
        const long long n = readFully(fd, buf, sizeof buf);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        // Checked before appending, so text never passes cap: exactly cap bytes succeed, cap + 1
        // fails.
        if (text.size() + static_cast<std::size_t>(n) > cap)
            return false;
        text.append(buf, static_cast<std::size_t>(n));
    }
    // out changes only on success.
    out = std::move(text);
    return true;
}

bool readFirstLine(const std::string& path, std::string& out)
{
    std::string text;
    if (!readSmallFile(path, 4096, text))
        return false;
    // Cuts at the first CR or LF: "1\r\n" gives "1". With no line end, npos keeps the whole text.
    const auto end = text.find_first_of("\r\n");
    out = text.substr(0, end);
    return true;
}

bool currentFolder(std::string& out)
{
    // Starts at PATH_MAX + 1 and doubles on each ERANGE, for eight tries. With PATH_MAX 4096 the
    // largest buffer tried is 524416 bytes.
    std::vector<char> buf(PATH_MAX + 1);
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (::getcwd(buf.data(), buf.size())) {
            out = buf.data();
            return true;
        }
        if (errno != ERANGE)
            return false;
        buf.resize(buf.size() * 2);
    }
    return false;
}

std::string realPathOr(const std::string& path)
{
    // realpath with nullptr allocates the result; it is copied and freed here.
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        std::string out(real);
        std::free(real);
        return out;
    }
    return path;
}
