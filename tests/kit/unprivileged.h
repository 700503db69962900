// Checks that rely on folder permissions: root passes every permission test,
// so under root the check runs in a child process as user and group 65534,
// owning the given folder tree, and otherwise runs directly. Paths the check
// needs besides that tree (the program it runs, fixtures in the checkout) are
// named in reach: when user 65534 cannot reach them (a checkout in a private
// folder), the outcome is NoReach and the test is skipped, not failed.
#pragma once

#include <filesystem>
#include <functional>
#include <grp.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace unprivileged {

enum Outcome
{
    Passed = 0,
    Failed = 1,
    NoDrop = 2, // the child could not become user 65534
    NoChild = 3,
    NoReach = 4, // user 65534 cannot reach a path of reach
};

inline Outcome run(const std::string& ownedTree, const std::function<bool()>& check,
                   const std::vector<std::string>& reach = {})
{
    if (::geteuid() != 0)
        return check() ? Passed : Failed;
    constexpr uid_t kNobody = 65534;
    std::error_code ec;
    ::lchown(ownedTree.c_str(), kNobody, kNobody);
    for (auto it = std::filesystem::recursive_directory_iterator(ownedTree, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        ::lchown(it->path().c_str(), kNobody, kNobody);
    const pid_t child = ::fork();
    if (child < 0)
        return NoChild;
    if (child == 0) {
        const bool dropped =
            ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
        if (!dropped)
            ::_exit(NoDrop);
        for (const std::string& path : reach) {
            if (::access(path.c_str(), R_OK) != 0)
                ::_exit(NoReach);
        }
        ::_exit(check() ? Passed : Failed);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return NoChild;
    return static_cast<Outcome>(WEXITSTATUS(status));
}

inline const char* describe(Outcome o)
{
    switch (o) {
    case Passed:
        return "passed";
    case Failed:
        return "the check failed";
    case NoDrop:
        return "could not run as user 65534";
    case NoChild:
        return "the check's process did not end normally";
    case NoReach:
        return "user 65534 cannot reach the program or fixtures (a private checkout)";
    }
    return "?";
}

} // namespace unprivileged
