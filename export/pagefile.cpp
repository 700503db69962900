#include "export/pagefile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Pages are written out in blocks of this size, so a huge single page never
// sits whole in memory.
constexpr std::size_t FlushThreshold = 256 * 1024;

// mkstemp makes 0600 files; pages are for sharing, so they get what a plain
// creat() would give under the user's umask.
mode_t pageMode()
{
    static const mode_t mode = [] {
        const mode_t mask = ::umask(022);
        ::umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// 0, or the errno of the failed step.
int syncPath(const std::string& path, int flags)
{
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int result = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}

} // namespace

std::string SystemErrorText(int errorNumber)
{
    char buffer[256];
    // GNU strerror_r may return a static text instead of filling buffer.
    const char* text = strerror_r(errorNumber, buffer, sizeof buffer);
    return text ? text : "unknown error";
}

// ---- PageFile --------------------------------------------------------------------

PageFile::~PageFile()
{
    discard();
}

bool PageFile::open(const std::string& path)
{
    discard();
    m_path = path;
    m_error.clear();
    m_buffer.clear();
    m_size = 0;
    // The rename at the end could not replace a folder: say so now, before
    // later pages are written.
    struct stat st
    {
    };
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        fail("Cannot create", EISDIR);
        return false;
    }
    // A short fixed name: the page's own name may be near the length limit.
    m_temp = folderOf(path) + "/.kodal-page-XXXXXX";
    m_fd = ::mkostemp(m_temp.data(), O_CLOEXEC);
    if (m_fd < 0) {
        const int e = errno;
        m_temp.clear();
        fail("Cannot create", e);
        return false;
    }
    ::fchmod(m_fd, pageMode());
    return true;
}

void PageFile::write(std::string_view text)
{
    if (m_fd < 0 || !m_error.empty())
        return;
    m_buffer.append(text);
    m_size += static_cast<long long>(text.size());
    if (m_buffer.size() >= FlushThreshold)
        flushBuffer();
}

void PageFile::line(std::string_view text)
{
    write(text);
    write("\r\n");
}

void PageFile::flushBuffer()
{
    std::size_t done = 0;
    while (done < m_buffer.size()) {
        const ssize_t n = ::write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail("Cannot write", errno);
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    m_buffer.clear();
}

bool PageFile::finish(PageBatch& batch)
{
    if (m_fd < 0) {
        if (m_error.empty())
            m_error = "Cannot write \"" + m_path + "\": the page was not opened";
        return false;
    }
    if (m_error.empty())
        flushBuffer();
#ifdef __linux__
    // Start writing the page out now; the batch's sync then mostly waits
    // for what is already on its way.
    if (m_error.empty())
        ::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    if (m_error.empty() && ::fsync(m_fd) != 0)
        fail("Cannot write", errno);
#endif
    if (::close(m_fd) != 0 && m_error.empty())
        fail("Cannot write", errno);
    m_fd = -1;
    if (!m_error.empty()) {
        discard();
        return false;
    }
    batch.add(std::move(m_temp), m_path);
    m_temp.clear();
    return true;
}

bool PageFile::commit()
{
    PageBatch batch;
    if (!finish(batch))
        return false;
    if (!batch.commit()) {
        m_error = batch.error();
        return false;
    }
    return true;
}

void PageFile::discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.empty()) {
        ::unlink(m_temp.c_str());
        m_temp.clear();
    }
    m_buffer.clear();
}

void PageFile::fail(std::string_view what, int errorNumber)
{
    if (!m_error.empty())
        return;
    m_error = std::string(what) + " \"" + m_path + "\": " + SystemErrorText(errorNumber);
}

// ---- PageBatch -------------------------------------------------------------------

PageBatch::~PageBatch()
{
    drop(0);
}

void PageBatch::add(std::string temp, std::string path)
{
    m_pages.emplace_back(std::move(temp), std::move(path));
}

void PageBatch::drop(std::size_t from)
{
    for (std::size_t i = from; i < m_pages.size(); ++i)
        ::unlink(m_pages[i].first.c_str());
    m_pages.clear();
}

bool PageBatch::commit()
{
    m_error.clear();
    if (m_pages.empty())
        return true;

    std::set<std::string> folders;
    for (const auto& page : m_pages)
        folders.insert(folderOf(page.second));

    bool synced = false;
#ifdef __linux__
    // One sync of each file system the pages are on instead of one per page.
    std::set<dev_t> devices;
    synced = true;
    for (const std::string& folder : folders) {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat st
        {
        };
        if (fd < 0 || ::fstat(fd, &st) != 0 ||
            (devices.insert(st.st_dev).second && ::syncfs(fd) != 0))
            synced = false;
        if (fd >= 0)
            ::close(fd);
    }
#endif
    for (std::size_t i = 0; !synced && i < m_pages.size(); ++i) {
        if (const int e = syncPath(m_pages[i].first, O_RDONLY); e != 0) {
            m_error = "Cannot write \"" + m_pages[i].second + "\": " + SystemErrorText(e);
            drop(0);
            return false;
        }
    }

    for (std::size_t i = 0; i < m_pages.size(); ++i) {
        if (::rename(m_pages[i].first.c_str(), m_pages[i].second.c_str()) != 0) {
            m_error = "Cannot create \"" + m_pages[i].second + "\": " + SystemErrorText(errno);
            drop(i);
            break;
        }
    }
    m_pages.clear();
    // Make the renames durable too; the pages are in place either way.
    for (const std::string& folder : folders)
        syncPath(folder, O_RDONLY | O_DIRECTORY);
    return m_error.empty();
}
