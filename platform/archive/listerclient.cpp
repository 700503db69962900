/*
 * Runs archive listing in a separate helper process and reads its answers back over a Unix socket
 * pair. ArchiveLister starts the helper on the first list call, passing the limits as arguments,
 * and keeps it for later calls. list sends one request, then reads entry records until a done
 * record, checking each length and count against the limits and the whole answer against one
 * wall-clock deadline. A protocol breach, timeout or early end kills or reaps the helper, so the
 * next list starts a new one, and yields Unreadable with helperFailed set.
 */
#include "platform/archive/listerclient.h"

#include "platform/archive/wire.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace kodal::archive {

namespace {

using Clock = std::chrono::steady_clock;

// Reads the helper's answer through a buffer, never past the deadline.
class Input
{
public:
    // The deadline is fixed once per answer, so it bounds the whole answer, not each read.
    Input(int fd, Clock::time_point deadline) : m_fd(fd), m_deadline(deadline) {}

    // n bytes into out; false on end, error or the deadline (timedOut tells).
    bool take(std::size_t n, std::string& out)
    {
        // With n 0 nothing is read and true is returned, which empty names and formats need;
        // buffered bytes are used before fill reads more.
        out.clear();
        while (out.size() < n) {
            if (m_at == m_buf.size() && !fill())
                return false;
            // A take spanning reads is assembled from parts, e.g. 4 bytes as 3 from one fill and 1
            // from the next.
            const std::size_t part = std::min(n - out.size(), m_buf.size() - m_at);
            out.append(m_buf, m_at, part);
            m_at += part;
        }
        return true;
    }

    // Set only by fill when the deadline passes, letting callers tell a timeout from an end or
    // error.
    bool timedOut = false;

private:
    bool fill()
    {
        // Grown to 64 KiB for the read, then shrunk to the bytes read, so m_buf.size() marks the
        // end of valid data.
        m_buf.resize(1 << 16);
        for (;;) {
            // Recomputed each round, so interrupted or empty polls cannot stretch the deadline.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - Clock::now());
            if (left.count() <= 0) {
                timedOut = true;
                return false;
            }
            pollfd p{m_fd, POLLIN, 0};
            // Waits in slices of at most one second: 2500 ms left gives waits of 1000, 1000 and
            // about 500.
            const int ready =
                ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
            if (ready < 0 && errno != EINTR)
                return false;
            if (ready <= 0)
                continue;
            const ssize_t got = ::read(m_fd, m_buf.data(), m_buf.size());
            if (got < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            // 0 means the helper closed its end; callers then ask ended for the reason.
            if (got <= 0)
                return false;
            m_buf.resize(static_cast<std::size_t>(got));
            m_at = 0;
            return true;
        }
    }

    int m_fd;
    Clock::time_point m_deadline;
    std::string m_buf;
    std::size_t m_at = 0;
};

// Loops over partial sends; MSG_NOSIGNAL makes a send to a dead helper fail with an error instead
// of raising SIGPIPE here.
bool sendAll(int fd, const std::string& bytes)
{
    const char* p = bytes.data();
    std::size_t n = bytes.size();
    while (n > 0) {
        const ssize_t put = ::send(fd, p, n, MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        p += put;
        n -= static_cast<std::size_t>(put);
    }
    return true;
}

} // namespace

// Prefers a helper beside the running executable; the libexec path is used only when that one is
// not executable and the installed one is.
std::string InstalledListerPath()
{
    char exe[4096];
    // readlink does not terminate its result, so the length n is used and one byte stays spare; on
    // failure folder is empty and the paths start at the root.
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string folder = n > 0 ? std::string(exe, static_cast<std::size_t>(n)) : std::string();
    // Cuts at the last slash: "/opt/k/bin/kodal" becomes "/opt/k/bin".
    folder = folder.substr(0, folder.rfind('/') == std::string::npos ? 0 : folder.rfind('/'));
    const std::string beside = folder + "/kodal-archive-lister";
    const std::string installed = folder + "/../libexec/kodal/kodal-archive-lister";
    if (::access(beside.c_str(), X_OK) != 0 && ::access(installed.c_str(), X_OK) == 0)
        return installed;
    return beside;
}

ArchiveLister::ArchiveLister(ListerOptions options) : m_options(std::move(options)) {}

ArchiveLister::~ArchiveLister()
{
    // Reaps the helper without SIGKILL, so no zombie process is left.
    stop(false);
}

bool ArchiveLister::start(std::string& why)
{
    int pair[2];
    // SOCK_CLOEXEC keeps both ends out of other programs this process starts; dup2 clears that
    // flag on the child's copies at 0 and 1, so the helper still gets them.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        why = std::strerror(errno);
        return false;
    }
    // The limits travel as arguments, so they apply at every start, including restarts after a
    // failure.
    const std::vector<std::string> args = {m_options.helperPath,
                                           "--max-entries",
                                           std::to_string(m_options.limits.maxEntries),
                                           "--max-name",
                                           std::to_string(m_options.limits.maxNameBytes),
                                           "--cpu",
                                           std::to_string(m_options.cpuSeconds),
                                           "--memory",
                                           std::to_string(m_options.memoryBytes)};
    // execv needs a null-terminated char* array; the pointers point into args, which lives until
    // the exec.
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0) {
        why = std::strerror(errno);
        ::close(pair[0]);
        ::close(pair[1]);
        return false;
    }
    if (pid == 0) {
        // Only the socket (as standard input and output) and a null error
        // output reach the helper.
        ::dup2(pair[1], 0);
        ::dup2(pair[1], 1);
        // close_range then closes every descriptor from 3 up, including both pair ends and this
        // one once copied, so the helper holds only 0, 1 and 2; exit 127 marks a failed exec for
        // ended.
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0)
            ::dup2(null, 2);
        ::close_range(3, ~0U, 0);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pair[1]);
    // The parent closed the child's end so that the helper closing its socket reads as end of
    // input here.
    m_pid = pid;
    m_fd = pair[0];
    ++m_starts;
    return true;
}

// Calling it again does nothing, as fd and pid are reset to -1; with kill false it blocks until
// the helper exits.
void ArchiveLister::stop(bool kill)
{
    if (m_fd >= 0)
        ::close(m_fd); // a helper waiting for a path ends on its own
    m_fd = -1;
    if (m_pid > 0) {
        if (kill)
            ::kill(m_pid, SIGKILL);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    m_pid = -1;
}

// Reaps the helper after its socket failed and turns the exit into a message; it polls up to 50
// times 2 ms, about 100 ms, before killing.
std::string ArchiveLister::ended()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    int status = 0;
    pid_t got = -1;
    // A helper that closed its socket but lives on is killed.
    for (int i = 0; i < 50 && (got = ::waitpid(m_pid, &status, WNOHANG)) == 0; ++i)
        ::usleep(2000);
    if (got == 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &status, 0);
    }
    m_pid = -1;
    // After a kill above, got stays 0, so that case is reported as ending unexpectedly; SIGXCPU
    // gets its own processor-time message.
    if (got > 0 && WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        if (sig == SIGXCPU)
            return "the listing took more than its processor time";
        return std::string("the listing helper stopped on signal ") + std::to_string(sig);
    }
    // 127 is the child's exit code when execv fails.
    if (got > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 127)
        return "the listing helper could not be started";
    return "the listing helper ended unexpectedly";
}

// Protocol read here: kEntry, a 4-byte name length, the name and 17 bytes (size, mtime, folder
// flag), repeated; then kDone, 11 bytes (status, count, format length), the format, a 2-byte
// message length and the message.
ArchiveListing ArchiveLister::list(const std::string& path)
{
    ArchiveListing out;
    // Every failure ends here: gathered entries are dropped and the result is Unreadable with
    // helperFailed; kill is set when the helper may still be running, so it is killed before the
    // wait.
    auto fail = [&](std::string why, bool kill) {
        if (kill)
            stop(true);
        out.helperFailed = true;
        out.status = ListStatus::Unreadable;
        out.message = std::move(why);
        out.entries.clear();
        return out;
    };
    // Checked before any helper starts, so helperFailed stays false for this result.
    if (path.size() > wire::kMaxPathBytes) {
        out.status = ListStatus::Unreadable;
        out.message = "the path is too long";
        return out;
    }
    std::string why;
    if (m_pid < 0 && !start(why))
        return fail("the listing helper could not be started: " + why, false);
    std::string request;
    wire::appendRequest(request, path);
    // A failed send means the helper is gone; ended reports why, such as exit 127 for a helper
    // that never started.
    if (!sendAll(m_fd, request))
        return fail(ended(), false);

    // With wallSeconds 10, a helper still streaming entries after 10 s is killed.
    Input in(m_fd, Clock::now() + std::chrono::seconds(m_options.wallSeconds));
    std::string bytes;
    for (;;) {
        if (!in.take(1, bytes)) {
            if (in.timedOut)
                return fail("the listing took more than " + std::to_string(m_options.wallSeconds) +
                                " s",
                            true);
            return fail(ended(), false);
        }
        if (bytes[0] == wire::kEntry) {
            if (!in.take(4, bytes))
                return fail(in.timedOut ? "the listing took too long" : ended(), true);
            const uint32_t nameBytes = wire::getU32(bytes.data());
            // Checked before the name is read, so a bogus length cannot make this side read or
            // grow beyond the limits.
            if (nameBytes > m_options.limits.maxNameBytes ||
                out.entries.size() >= m_options.limits.maxEntries)
                return fail("the listing helper broke its limits", true);
            Entry e;
            if (!in.take(nameBytes, e.name) || !in.take(17, bytes))
                return fail(in.timedOut ? "the listing took too long" : ended(), true);
            e.size = static_cast<int64_t>(wire::getU64(bytes.data()));
            e.mtime = static_cast<int64_t>(wire::getU64(bytes.data() + 8));
            // A negative size or a folder byte other than 0 or 1 is treated as a protocol breach.
            if (e.size < 0 || static_cast<unsigned char>(bytes[16]) > 1)
                return fail("the listing helper said something malformed", true);
            e.folder = bytes[16] == 1;
            out.entries.push_back(std::move(e));
            continue;
        }
        // Any tag other than an entry or done ends the listing as malformed.
        if (bytes[0] != wire::kDone)
            return fail("the listing helper said something malformed", true);
        if (!in.take(11, bytes))
            return fail(in.timedOut ? "the listing took too long" : ended(), true);
        const auto status = static_cast<unsigned char>(bytes[0]);
        // Offsets after the tag: status at 0, count at 1 to 8, format length at 9 and 10.
        const uint64_t count = wire::getU64(bytes.data() + 1);
        const uint16_t formatBytes = wire::getU16(bytes.data() + 9);
        // The status must be a ListStatus value, the count must match the entries received, and
        // format and message are capped at 255 and 1024 bytes.
        if (status > static_cast<unsigned char>(ListStatus::Stopped) ||
            count != out.entries.size() || formatBytes > 255 || !in.take(formatBytes, out.format) ||
            !in.take(2, bytes))
            return fail("the listing helper said something malformed", true);
        const uint16_t messageBytes = wire::getU16(bytes.data());
        if (messageBytes > 1024 || !in.take(messageBytes, out.message))
            return fail("the listing helper said something malformed", true);
        out.status = static_cast<ListStatus>(status);
        // Only Listed and Damaged keep their entries; for any other status, such as
        // TooManyEntries, a partial list is dropped and only status, format and message remain.
        if (out.status != ListStatus::Listed && out.status != ListStatus::Damaged)
            out.entries.clear();
        return out;
    }
}

} // namespace kodal::archive
