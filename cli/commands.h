// kodal-cli subcommands. Each takes the arguments after its name and returns
// the process exit code: 0 done, 1 failed, 2 bad usage.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

using CliArgs = std::vector<std::string>;

struct CliCommand
{
    const char* name;
    const char* arguments; // shown after the name in usage lines
    const char* summary;   // one line for the command list
    const char* help;      // the rest of "kodal-cli NAME --help"
    int (*run)(const CliArgs& args, std::ostream& out, std::ostream& err);
};

enum CliExit : int
{
    CliOk = 0,
    CliFailed = 1,
    CliUsage = 2,
};

int runVolume(const CliArgs& args, std::ostream& out, std::ostream& err);
int runInfo(const CliArgs& args, std::ostream& out, std::ostream& err);
int runLs(const CliArgs& args, std::ostream& out, std::ostream& err);
int runScan(const CliArgs& args, std::ostream& out, std::ostream& err);
int runSearch(const CliArgs& args, std::ostream& out, std::ostream& err);
int runComment(const CliArgs& args, std::ostream& out, std::ostream& err);
int runRescan(const CliArgs& args, std::ostream& out, std::ostream& err);
int runVerify(const CliArgs& args, std::ostream& out, std::ostream& err);
int runDiff(const CliArgs& args, std::ostream& out, std::ostream& err);
int runDuplicates(const CliArgs& args, std::ostream& out, std::ostream& err);
int runExport(const CliArgs& args, std::ostream& out, std::ostream& err);
int runImport(const CliArgs& args, std::ostream& out, std::ostream& err);
