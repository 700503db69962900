// The beginning of a text file as raw bytes, for automatic descriptions.
#include "auxkit/auxkit.h"
#include "platform/io/files.h"

#include <algorithm>
#include <cstdint>
#include <unistd.h>

namespace {

constexpr int kFailed = 255;

// Reads from the start while the position is below limit and fewer than
// maxLines line feeds were read, so the result ends with the maxLines-th line
// feed when the line limit stops it. Reads in blocks; the result is the same
// as reading byte by byte.
bool readLines(int fd, std::uint64_t limit, long long maxLines, std::string& out)
{
    long long lines = 0;
    char buf[8192];
    while (out.size() < limit && lines < maxLines) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buf, limit - out.size()));
        const long long n = readFully(fd, buf, want);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        for (long long k = 0; k < n; ++k) {
            out.push_back(buf[k]);
            if (buf[k] == '\n' && ++lines >= maxLines)
                break;
        }
        if (n < static_cast<long long>(want))
            break;
    }
    return true;
}

int readContent(std::string_view fileName, std::string& content, int maxBytes, int maxLines)
{
    std::uint64_t size = 0;
    const int fd = openRegularFile(std::string(fileName), size);
    if (fd < 0)
        return kFailed;
    FdCloser closer(fd);
    if (maxLines == -1) {
        long long amount = static_cast<long long>(std::min<std::uint64_t>(size, INT64_MAX));
        if (maxBytes != -1 && maxBytes < amount)
            amount = maxBytes;
        if (amount <= 0)
            return 0;
        std::string bytes(static_cast<std::size_t>(amount), '\0');
        if (readFully(fd, bytes.data(), bytes.size()) != amount)
            return kFailed;
        content = std::move(bytes);
        return 0;
    }
    std::uint64_t limit = size;
    if (maxBytes != -1)
        limit =
            maxBytes < 0 ? 0 : std::min<std::uint64_t>(limit, static_cast<std::uint64_t>(maxBytes));
    std::string bytes;
    if (!readLines(fd, limit, maxLines, bytes))
        return kFailed;
    content = std::move(bytes);
    return 0;
}

} // namespace

int GetTextContent(std::string_view fileName, std::string* content, int maxBytes, int maxLines)
{
    if (!content)
        return kFailed;
    try {
        content->clear();
        const int rc = readContent(fileName, *content, maxBytes, maxLines);
        if (rc != 0)
            content->clear();
        return rc;
    } catch (...) {
        content->clear();
        return kFailed;
    }
}

void GetTextFileContentNLines(std::string_view fileName, int lineCount, std::string* content)
{
    if (!content)
        return;
    try {
        content->clear();
        std::uint64_t size = 0;
        const int fd = openRegularFile(std::string(fileName), size);
        if (fd < 0)
            return;
        FdCloser closer(fd);
        std::string bytes;
        if (readLines(fd, size, lineCount, bytes))
            *content = std::move(bytes);
    } catch (...) {
        content->clear();
    }
}
