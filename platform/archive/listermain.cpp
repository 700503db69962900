// kodal-archive-lister: the listing helper. It reads archive paths from its
// standard input (a socket the program holds) and answers each with the
// archive's entries (wire.h). It runs under limits it sets itself before
// reading anything: address space, no files written, no core dumps, no new
// privileges, and for each archive a processor-time budget; the program adds
// a wall-time limit and restarts it when it dies.
//
//   kodal-archive-lister [--max-entries N] [--max-name BYTES] [--cpu SECONDS]
//                        [--memory BYTES]
#include "platform/archive/entrylist.h"
#include "platform/archive/wire.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kodal::archive;

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KODAL_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KODAL_ADDRESS_SANITIZER 1
#endif

namespace {

bool readAll(int fd, char* buf, std::size_t n)
{
    while (n > 0) {
        const ssize_t got = ::read(fd, buf, n);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        buf += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

bool writeAll(int fd, const std::string& bytes)
{
    const char* p = bytes.data();
    std::size_t n = bytes.size();
    while (n > 0) {
        const ssize_t put = ::write(fd, p, n);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        p += put;
        n -= static_cast<std::size_t>(put);
    }
    return true;
}

uint64_t numberArg(const char* text)
{
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (end == text || *end != '\0') {
        std::fprintf(stderr, "kodal-archive-lister: not a number: %s\n", text);
        std::exit(2);
    }
    return v;
}

void limit(int resource, rlim_t value)
{
    struct rlimit r
    {
        value, value
    };
    ::setrlimit(resource, &r);
}

// Processor seconds used so far, rounded up.
rlim_t cpuSecondsUsed()
{
    struct rusage u
    {
    };
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<rlim_t>(u.ru_utime.tv_sec + u.ru_stime.tv_sec + 1);
}

} // namespace

int main(int argc, char** argv)
{
    Limits limits;
    rlim_t cpuSeconds = 10;
    rlim_t memoryBytes = rlim_t{1} << 30;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const uint64_t value = numberArg(argv[i + 1]);
        if (option == "--max-entries")
            limits.maxEntries = value;
        else if (option == "--max-name")
            limits.maxNameBytes = value;
        else if (option == "--cpu")
            cpuSeconds = value;
        else if (option == "--memory")
            memoryBytes = value;
        else {
            std::fprintf(stderr, "kodal-archive-lister: unknown option %s\n", option.c_str());
            return 2;
        }
    }
    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
#ifndef KODAL_ADDRESS_SANITIZER
    // The address sanitizer reserves terabytes of address space for itself.
    limit(RLIMIT_AS, memoryBytes);
#else
    (void)memoryBytes;
#endif
    limit(RLIMIT_FSIZE, 0);
    limit(RLIMIT_CORE, 0);
    std::signal(SIGPIPE, SIG_IGN);

    std::string out;
    for (;;) {
        char head[4];
        if (!readAll(0, head, sizeof head))
            return 0; // the program closed its end
        const uint32_t length = wire::getU32(head);
        if (length > wire::kMaxPathBytes)
            return 1;
        std::string path(length, '\0');
        if (!readAll(0, path.data(), length))
            return 1;

        // This archive's processor time starts now; the hard limit stays
        // where it is, so the soft one can move up again.
        struct rlimit cpu
        {
            cpuSecondsUsed() + cpuSeconds, RLIM_INFINITY
        };
        ::setrlimit(RLIMIT_CPU, &cpu);

        out.clear();
        ListResult result;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat st
        {
        };
        if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            result.status = ListStatus::Unreadable;
            result.message = fd < 0 ? std::strerror(errno) : "not a regular file";
        } else {
            bool written = true;
            result = listArchiveFd(fd, limits, [&](const Entry& e) {
                wire::appendEntry(out, e);
                if (out.size() >= (std::size_t{1} << 16)) {
                    written = writeAll(1, out);
                    out.clear();
                }
                return written;
            });
            if (!written)
                return 1;
        }
        if (fd >= 0)
            ::close(fd);
        wire::appendDone(out, result);
        if (!writeAll(1, out))
            return 1;
    }
}
