// What kodal-cli scan and rescan share: the scan options, progress on the
// terminal with Ctrl+C cancelling, and the process settings of a long scan.
#pragma once

#include "cli/commands.h"
#include "core/create/scan.h"

#include <string>
#include <vector>

struct ScanOptions
{
    std::string source;
    std::string image;
    std::string title;
    bool hasTitle = false;
    std::string creator;
    std::string description;
    bool times = true;
    bool autoDiz = true;
    bool id3 = true;
    bool bbs = true;
    bool symbolFilter = true;
    bool hasMasks = false;
    std::string masks;
    std::vector<std::string> exclude;
    bool archives = true;
    bool checksums = false;
};

// Takes the scan option at args[i] (moving i past its value): 1 taken, 0 not
// a scan option, -1 a bad one (problem says why).
int parseScanOption(const CliArgs& args, std::size_t& i, ScanOptions& o, std::string& problem);

// The options as a scan's settings (the source, image and title aside).
void applyScanOptions(const ScanOptions& o, TScanSet& set);

// While it lives, Ctrl+C only asks the long work to stop (interrupted()).
class InterruptCatcher
{
public:
    InterruptCatcher();
    ~InterruptCatcher();
    InterruptCatcher(const InterruptCatcher&) = delete;
    InterruptCatcher& operator=(const InterruptCatcher&) = delete;
    static bool interrupted();

private:
    void (*m_previous)(int);
};

// While it lives: progress on stderr when it is a terminal, Ctrl+C cancels
// the scan at the next folder, a deep tree may keep many folders open, and
// freed memory stays in the heap for the store's growing tables.
class ScanTerminal
{
public:
    ScanTerminal();
    ~ScanTerminal();
    ScanTerminal(const ScanTerminal&) = delete;
    ScanTerminal& operator=(const ScanTerminal&) = delete;

private:
    InterruptCatcher m_interrupts;
};
