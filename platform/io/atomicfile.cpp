#include "platform/io/atomicfile.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace {

// The target's name is cut to this many bytes in the temporary name, so the
// name stays within the 255 bytes a folder entry may have.
constexpr std::size_t kNameBytesKept = 180;
constexpr int kNameAttempts = 100;

// Pages were once written to ".kodal-page-XXXXXX" (mkostemp), without the
// writer's id: those are judged by age, as no export keeps a page that long.
constexpr std::string_view kOldPagePrefix = ".kodal-page-";
constexpr auto kOldPageAge = std::chrono::hours(24);

bool isDigits(std::string_view s, std::size_t most)
{
    if (s.empty() || s.size() > most)
        return false;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

bool isAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The writer's process id when name is one of our temporary names,
// ".NAME.tmp-<pid>-<n>" with a NAME of at least one byte; else 0.
pid_t writerOfTemporary(std::string_view name)
{
    const std::size_t dash = name.rfind('-');
    if (name.empty() || name[0] != '.' || dash == std::string_view::npos ||
        !isDigits(name.substr(dash + 1), 10))
        return 0;
    const std::string_view head = name.substr(0, dash);
    const std::size_t tmp = head.rfind(".tmp-");
    if (tmp == std::string_view::npos || tmp < 2)
        return 0;
    const std::string_view pid = head.substr(tmp + 5);
    if (!isDigits(pid, 9))
        return 0;
    return static_cast<pid_t>(std::stol(std::string(pid)));
}

bool isOldPageTemporary(std::string_view name)
{
    if (name.size() != kOldPagePrefix.size() + 6 ||
        name.substr(0, kOldPagePrefix.size()) != kOldPagePrefix)
        return false;
    for (char c : name.substr(kOldPagePrefix.size())) {
        if (!isAlnum(c))
            return false;
    }
    return true;
}

bool isRunning(pid_t pid)
{
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

// Removes the temporary files that a Kodal killed while writing left in
// folder: regular files of our own temporary names whose writer has ended.
// Once per folder and process, so thousands of pages into one folder cost
// one look at it.
void removeStaleTemporaries(const std::string& folder)
{
    static std::mutex mutex;
    static std::unordered_set<std::string> seen;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (seen.count(folder) != 0)
            return;
    }
    // A folder not there yet is looked at when a later write finds it.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!seen.insert(folder).second) {
            ::close(fd);
            return;
        }
    }
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return;
    }
    const auto oldest = std::chrono::system_clock::now() - kOldPageAge;
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        const pid_t writer = writerOfTemporary(name);
        const bool oldPage = writer == 0 && isOldPageTemporary(name);
        if (writer == 0 && !oldPage)
            continue;
        struct stat st
        {
        };
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        const bool stale = oldPage ? std::chrono::system_clock::from_time_t(st.st_mtime) < oldest
                                   : writer != self && !isRunning(writer);
        if (stale)
            ::unlinkat(fd, entry->d_name, 0);
    }
    ::closedir(dir);
}

} // namespace

FileResult replaceFile(const std::string& path, std::string_view bytes)
{
    return replaceFile(path, std::vector<std::string_view>{bytes});
}

FileResult replaceFile(const std::string& path, const std::vector<std::string_view>& chunks)
{
    AtomicFile file;
    if (FileResult r = file.open(path); !r.ok())
        return r;
    for (std::string_view chunk : chunks) {
        if (FileResult r = file.write(chunk); !r.ok())
            return r;
    }
    return file.commit();
}

// ---- AtomicFile ------------------------------------------------------------------

AtomicFile::~AtomicFile()
{
    abort();
}

FileResult AtomicFile::open(const std::string& path)
{
    abort();
    m_path = path;
    m_failure = {};
    const std::string base = fileNameOfPath(path);
    struct stat st
    {
    };
    if (base.empty() || base == "." || base == ".." ||
        (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
        return m_failure = fileFailure("cannot write", path, EISDIR);
    // The permission bits of the file replaced (through a link, its target's).
    const bool keepMode = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);

    const std::string folder = folderOfPath(path);
    removeStaleTemporaries(folder);
    static std::atomic<unsigned> counter{0};
    const std::string stem =
        folder + "/." + base.substr(0, kNameBytesKept) + ".tmp-" + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < kNameAttempts && m_fd < 0; ++attempt) {
        m_temp = stem + std::to_string(counter++);
        m_fd = ::open(m_temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd < 0 && errno != EEXIST) {
            const int err = errno;
            m_temp.clear();
            return m_failure = fileFailure("cannot write", path, err);
        }
    }
    if (m_fd < 0) {
        m_temp.clear();
        return m_failure = fileFailure("cannot write", path, EEXIST);
    }
    if (keepMode && ::fchmod(m_fd, st.st_mode & 07777) != 0) {
        const int err = errno;
        abort();
        return m_failure = fileFailure("cannot write", path, err);
    }
    return {};
}

FileResult AtomicFile::write(std::string_view bytes)
{
    if (!m_failure.ok())
        return m_failure;
    if (m_fd < 0)
        return m_failure = fileFailure("cannot write", m_path, EBADF);
    return m_failure = writeFully(m_fd, bytes, m_path);
}

FileResult AtomicFile::closeFile()
{
    const int fd = m_fd;
    m_fd = -1;
    // Delayed write errors of some file systems show only here.
    if (::close(fd) != 0 && errno != EINTR)
        return fileFailure("cannot write", m_path, errno);
    return {};
}

FileResult AtomicFile::commit()
{
    FileResult r = m_failure;
    if (r.ok() && m_fd < 0)
        r = fileFailure("cannot write", m_path, EBADF);
    if (r.ok())
        r = syncFile(m_fd, m_path);
    if (r.ok())
        r = closeFile();
    if (r.ok() && ::rename(m_temp.c_str(), m_path.c_str()) != 0)
        r = fileFailure("cannot write", m_path, errno);
    if (!r.ok()) {
        abort();
        return r;
    }
    m_temp.clear();
    return syncFolder(folderOfPath(m_path));
}

FileResult AtomicFile::finish(SyncBatch& batch)
{
    FileResult r = m_failure;
    if (r.ok() && m_fd < 0)
        r = fileFailure("cannot write", m_path, EBADF);
#ifdef __linux__
    // Start writing the file out now; the batch's sync then mostly waits for
    // what is already on its way.
    if (r.ok())
        ::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
    if (r.ok())
        r = closeFile();
    if (!r.ok()) {
        abort();
        return r;
    }
    batch.add(std::move(m_temp), m_path);
    m_temp.clear();
    return {};
}

void AtomicFile::abort()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.empty()) {
        ::unlink(m_temp.c_str());
        m_temp.clear();
    }
}

// ---- SyncBatch -------------------------------------------------------------------

SyncBatch::~SyncBatch()
{
    drop(0);
}

void SyncBatch::add(std::string temp, std::string path)
{
    m_files.emplace_back(std::move(temp), std::move(path));
}

void SyncBatch::drop(std::size_t from)
{
    for (std::size_t i = from; i < m_files.size(); ++i)
        ::unlink(m_files[i].first.c_str());
    m_files.clear();
}

FileResult SyncBatch::commit()
{
    if (m_files.empty())
        return {};
    std::set<std::string> folders;
    for (const auto& file : m_files)
        folders.insert(folderOfPath(file.second));

    bool synced = false;
#ifdef __linux__
    // One sync of each file system the files are on.
    std::set<dev_t> devices;
    synced = true;
    for (const std::string& folder : folders) {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        FdCloser closer(fd);
        struct stat st
        {
        };
        if (fd < 0 || ::fstat(fd, &st) != 0 ||
            (devices.insert(st.st_dev).second && ::syncfs(fd) != 0))
            synced = false;
    }
#endif
    for (std::size_t i = 0; !synced && i < m_files.size(); ++i) {
        const int fd = ::open(m_files[i].first.c_str(), O_RDONLY | O_CLOEXEC);
        FdCloser closer(fd);
        FileResult r = fd < 0 ? fileFailure("cannot write", m_files[i].second, errno)
                              : syncFile(fd, m_files[i].second);
        if (!r.ok()) {
            drop(0);
            return r;
        }
    }

    FileResult result;
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        if (::rename(m_files[i].first.c_str(), m_files[i].second.c_str()) != 0) {
            result = fileFailure("cannot write", m_files[i].second, errno);
            drop(i);
            break;
        }
    }
    m_files.clear();
    for (const std::string& folder : folders) {
        FileResult r = syncFolder(folder);
        if (result.ok() && !r.ok())
            result = std::move(r);
    }
    return result;
}
