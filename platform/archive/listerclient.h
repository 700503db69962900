// The program's side of the listing helper (kodal-archive-lister): one
// helper process started on first use and reused for many archives. A helper
// that crashes, hangs past the wall-time limit, breaks a limit or says
// anything malformed costs only the archive it was reading: it is killed, the
// archive's listing says why, and the next archive starts a new helper.
#pragma once

#include "platform/archive/entrylist.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace kodal::archive {

struct ListerOptions
{
    std::string helperPath;                      // the kodal-archive-lister program
    Limits limits;                               // passed on, and checked again here
    unsigned cpuSeconds = 10;                    // processor time per archive
    unsigned wallSeconds = 30;                   // wall time per archive
    unsigned long long memoryBytes = 1ULL << 30; // the helper's address space
};

struct ArchiveListing
{
    ListStatus status = ListStatus::Listed;
    bool helperFailed = false; // crashed, hung, broke a limit or said nonsense
    std::string format;
    std::string message;
    std::vector<Entry> entries;

    // Listed in full.
    bool usable() const { return !helperFailed && (status == ListStatus::Listed); }
};

// The helper beside the running program (a build) or installed under
// ../libexec/kodal from it; the first that exists, else the one beside it.
std::string InstalledListerPath();

class ArchiveLister
{
public:
    explicit ArchiveLister(ListerOptions options);
    ~ArchiveLister();
    ArchiveLister(const ArchiveLister&) = delete;
    ArchiveLister& operator=(const ArchiveLister&) = delete;

    ArchiveListing list(const std::string& path);

    // How many helper processes were started so far.
    int helperStarts() const { return m_starts; }

private:
    bool start(std::string& why);
    void stop(bool kill);
    std::string ended(); // why the helper is gone (exit status or signal)

    ListerOptions m_options;
    pid_t m_pid = -1;
    int m_fd = -1;
    int m_starts = 0;
};

} // namespace kodal::archive
