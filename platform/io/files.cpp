/*
 * Wraps the POSIX calls that the file readers and writers here go through. Reads use
 * openRegularFile, which opens only a regular file and checks that the opened file is the one
 * examined, and readFully or readFullyAt, which loop over short reads and EINTR. Writes use
 * writeFully and syncFile, and every failure becomes a FileResult from fileFailure, whose message
 * joins an action, the path and systemErrorText. The only shared state is the test limit set by
 * setFileWriteFailureAfter, which every writeFully call reads.
 */
#include "platform/io/files.h"

#include "platform/io/testing.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The test hook: bytes a file may hold before writes fail (-1: no limit).
std::atomic<int64_t> g_failWritesAfter{-1};

// No single read or write call asks for more than 1 GiB; the loops below split larger counts over
// several calls.
constexpr std::size_t kMaxChunk = std::size_t{1} << 30;

} // namespace

void setFileWriteFailureAfter(int64_t bytes)
{
    // writeFully loads the limit once at its start, so a change takes effect from the next write
    // call.
    g_failWritesAfter.store(bytes);
}

FileResult fileFailure(std::string_view what, std::string_view path, int errorNumber)
{
    // A zero errno becomes EIO, so a failure never reads as success: ok() tests code alone.
    const int code = errorNumber != 0 ? errorNumber : EIO;
    std::string message(what);
    message += " \"";
    message += path;
    message += "\": ";
    message += systemErrorText(code);
    return FileResult{code, std::move(message)};
}

std::string systemErrorText(int errorNumber)
{
    char buffer[256];
    // GNU strerror_r may return a static text instead of filling buffer.
    const char* text = strerror_r(errorNumber, buffer, sizeof buffer);
    return text ? text : "unknown error";
}

bool pathExists(const std::string& path)
{
    struct stat st
    {
    };
    // stat follows links, so a link to nothing gives false here while nameTaken, using lstat,
    // gives true.
    return ::stat(path.c_str(), &st) == 0;
}

bool nameTaken(const std::string& path)
{
    struct stat st
    {
    };
    return ::lstat(path.c_str(), &st) == 0;
}

bool isFolder(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isNonFolderEntry(const std::string& path)
{
    struct stat st
    {
    };
    return ::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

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
    // The open is started again when a signal interrupts it.
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    struct stat st
    {
    };
    // The same device and inode as the earlier stat prove the opened file is the one checked; a
    // negative size is refused so the cast below stays in range.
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
        const ssize_t n = ::read(fd, buf + done, std::min(count - done, kMaxChunk));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        // End of file: the count read so far is returned, less than count only here.
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long long>(done);
}

long long readFullyAt(int fd, char* buf, std::size_t count, std::uint64_t offset)
{
    std::size_t done = 0;
    while (done < count) {
        // pread takes the offset itself, so the descriptor's position stays as it was; offset +
        // done moves on with each partial read.
        const ssize_t n = ::pread(fd, buf + done, std::min(count - done, kMaxChunk),
                                  static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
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
        // The cap is checked before appending, so text never grows past cap; a file of exactly cap
        // bytes is accepted.
        if (text.size() + static_cast<std::size_t>(n) > cap)
            return false;
        text.append(buf, static_cast<std::size_t>(n));
    }
    out = std::move(text);
    return true;
}

bool readFirstLine(const std::string& path, std::string& out)
{
    std::string text;
    if (!readSmallFile(path, 4096, text))
        return false;
    // Cuts at the first CR or LF, so "ab\r\ncd" gives "ab"; a text with no line end is returned
    // whole.
    const auto end = text.find_first_of("\r\n");
    out = text.substr(0, end);
    return true;
}

FileResult writeFully(int fd, std::string_view bytes, std::string_view path)
{
    // One limit value holds for the whole call.
    const int64_t limit = g_failWritesAfter.load(std::memory_order_relaxed);
    std::size_t done = 0;
    while (done < bytes.size()) {
        std::size_t chunk = std::min(bytes.size() - done, kMaxChunk);
        // With a limit of 100 and 60 bytes held, a 70-byte write sends only 40 bytes; the next
        // pass sees 100 held and fails with ENOSPC.
        if (limit >= 0) {
            // Files are written from their start: the position is what the
            // file holds so far.
            const off_t at = ::lseek(fd, 0, SEEK_CUR);
            // A failed lseek (-1) counts as nothing held.
            const int64_t held = at > 0 ? static_cast<int64_t>(at) : 0;
            if (held >= limit)
                return fileFailure("cannot write", path, ENOSPC);
            chunk = std::min(chunk, static_cast<std::size_t>(limit - held));
        }
        const ssize_t n = ::write(fd, bytes.data() + done, chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fileFailure("cannot write", path, errno);
        }
        // A write of 0 bytes for a non-zero count would repeat forever, so it counts as EIO.
        if (n == 0)
            return fileFailure("cannot write", path, EIO);
        done += static_cast<std::size_t>(n);
    }
    return {};
}

FileResult syncFile(int fd, std::string_view path)
{
    if (::fsync(fd) != 0)
        return fileFailure("cannot write", path, errno);
    return {};
}

FileResult syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        // A folder that may be written but not read cannot be opened to be
        // synced; what was put in it stays there all the same.
        if (errno == EACCES || errno == EPERM)
            return {};
        return fileFailure("cannot sync the folder", folder, errno);
    }
    FdCloser closer(fd);
    if (::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP)
        return fileFailure("cannot sync the folder", folder, errno);
    return {};
}

bool currentFolder(std::string& out)
{
    // Starts at PATH_MAX + 1 and doubles on each ERANGE, for at most 8 tries.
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
    // realpath with a null buffer returns memory from malloc, which is why free follows the copy.
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        std::string out(real);
        std::free(real);
        return out;
    }
    return path;
}

std::string fileNameOfPath(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    // "/a/b" gives "b"; a trailing slash gives an empty name, "/a/" gives "".
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folderOfPath(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    // A slash only at the start means the root: "/x" gives "/", while "a/b" gives "a".
    return slash == 0 ? "/" : path.substr(0, slash);
}
