// A command-line program run as a child process: exit code and what it wrote
// to stdout and stderr (kept in files under a test folder, so large outputs
// cannot fill a pipe and stall the test).
#pragma once

#include "tests/kit/testkit.h"

#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace clirun {

struct CliRun
{
    int rc = -1; // -1 when the program did not exit normally
    std::string out, err;
};

// argv[0] is the program's path.
inline CliRun runProgram(const std::string& folder, std::vector<std::string> argv)
{
    const std::string outFile = folder + "/stdout", errFile = folder + "/stderr";
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int o = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (o < 0 || e < 0)
            _exit(126);
        ::dup2(o, 1);
        ::dup2(e, 2);
        std::vector<char*> args;
        for (std::string& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        _exit(127);
    }
    CliRun r;
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return r;
    r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = testkit::readFile(outFile);
    r.err = testkit::readFile(errFile);
    return r;
}

} // namespace clirun
