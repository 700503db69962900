// kodal-cli scan SOURCE -o IMAGE.fsi.kvs [options]
#include "core/create/scan.h"

#include "base/text.h"
#include "cli/commands.h"
#include "cli/scanrun.h"
#include "core/catalog/fsi.h"
#include "core/catalog/registry.h"
#include "platform/io/files.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <ostream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Parses the arguments; an empty result is fine, otherwise it is the error.
std::string parse(const CliArgs& args, ScanOptions& o)
{
    // Scan options are tried first, so the options shared with rescan take precedence over -o and
    // SOURCE.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string problem;
        if (const int taken = parseScanOption(args, i, o, problem); taken != 0) {
            if (taken < 0)
                return problem;
        } else if (a == "-o" || a == "--output") {
            if (i + 1 >= args.size())
                return a + " needs IMAGE";
            o.image = args[++i];
        } else if (a.size() > 1 && a[0] == '-') {
            return "unknown option \"" + a + "\"";
        } else if (o.source.empty()) {
            o.source = a;
        } else {
            return "more than one SOURCE (\"" + o.source + "\", \"" + a + "\")";
        }
    }
    // These checks run after the loop, so SOURCE and -o may appear in either order.
    if (o.source.empty())
        return "expected a SOURCE folder";
    if (o.image.empty())
        return "expected -o IMAGE";
    return {};
}

std::string absolute(const std::string& path)
{
    std::error_code ec;
    const fs::path p = fs::absolute(path, ec);
    // On error the path is kept exactly as typed. lexically_normal resolves "." and ".." in the
    // text alone, e.g. "a/../b" from /home/u becomes /home/u/b.
    return ec ? path : p.lexically_normal().string();
}

} // namespace

int runScan(const CliArgs& args, std::ostream& out, std::ostream& err)
{
    ScanOptions o;
    if (const std::string problem = parse(args, o); !problem.empty()) {
        err << "kodal-cli scan: " << problem << " (see kodal-cli scan --help)\n";
        return CliUsage;
    }

    // The checks below use the resolved path, but the messages quote o.source as the user typed
    // it.
    const std::string source = ScanSourceText(absolute(o.source));
    struct stat st
    {
    };
    // stat follows symbolic links, so a link to a folder is accepted.
    if (::stat(source.c_str(), &st) != 0) {
        err << "kodal-cli scan: source \"" << o.source << "\" does not exist\n";
        return CliFailed;
    }
    if (!S_ISDIR(st.st_mode)) {
        err << "kodal-cli scan: source \"" << o.source << "\" is not a folder\n";
        return CliFailed;
    }
    // Opening the folder once up front turns a permission problem into a clear message before any
    // slot is taken.
    if (DIR* d = ::opendir(source.c_str())) {
        ::closedir(d);
    } else {
        err << "kodal-cli scan: cannot read source \"" << o.source
            << "\": " << systemErrorText(errno) << "\n";
        return CliFailed;
    }

    const std::string image = absolute(o.image);
    const fs::path folder = fs::path(image).parent_path();
    std::error_code ec;
    // Any error from is_directory reads as false, so an unreachable parent folder is reported as
    // missing.
    if (!fs::is_directory(folder, ec)) {
        err << "kodal-cli scan: cannot write \"" << o.image << "\": folder \"" << folder.string()
            << "\" does not exist\n";
        return CliFailed;
    }
    if (fs::is_directory(image, ec)) {
        err << "kodal-cli scan: cannot write \"" << o.image << "\": it is a folder\n";
        return CliFailed;
    }

    // A negative slot means every image slot is in use.
    const int32_t slot = FirstFreeSlot();
    if (slot < 0) {
        err << "kodal-cli scan: no free image slot\n";
        return CliFailed;
    }
    TScanSet set;
    // The scanner builds the new database directly inside the slot's record.
    set.Db = &Slots[slot].DB;
    set.ImageFile = image;
    set.SaveAtEnd = true;
    set.Source = source;
    // Without --title, the title comes from the image's file name.
    set.Title = o.hasTitle ? o.title : ImageDisplayName(fs::path(image).filename().string());
    // applyScanOptions leaves Source, ImageFile and Title alone, so the values set above stay.
    applyScanOptions(o, set);

    const auto started = std::chrono::steady_clock::now();
    ScanOutcome outcome;
    bool completed = false;
    {
        // The inner scope ends the progress display and restores Ctrl+C handling before any result
        // is printed.
        ScanTerminal terminal;
        ScanRunning = true;
        outcome = CreateFSI_Std(set);
        // Ctrl+C clears ScanRunning during the scan, so it is still true afterwards only when the
        // scan ran to the end.
        completed = ScanRunning;
        ScanRunning = false;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (completed) {
        // The slot owns the new database until the command ends.
        VirtualPanel& panel = Slots[slot];
        // Marking the slot loaded lets RefreshSlot and UnloadSlot release the database it now
        // owns; Modified records a failed save.
        panel.Loaded = true;
        panel.Modified = outcome.SaveResult != 0;
        panel.Title = set.Title;
        RefreshSlot(slot, image);
        UnloadSlot(slot);
    }

    // A cancelled scan returns without touching the slot.
    if (!completed) {
        err << "kodal-cli scan: cancelled; nothing was written\n";
        return CliFailed;
    }
    if (outcome.SaveResult != 0) {
        // The store's own message is preferred; the numeric code is used only when none was given.
        if (outcome.SaveError.empty())
            err << "kodal-cli scan: cannot write \"" << o.image << "\" (store error "
                << outcome.SaveResult << ")\n";
        else
            err << "kodal-cli scan: " << outcome.SaveError << "\n";
        return CliFailed;
    }
    // Unreadable folders produce a warning but still count as success.
    if (outcome.UnreadableFolders > 0)
        err << "kodal-cli scan: " << outcome.UnreadableFolders
            << " folder(s) could not be read; what they hold is missing from the image\n";
    char secs[32];
    // Two decimals, e.g. 3.14159 s prints as "3.14".
    std::snprintf(secs, sizeof secs, "%.2f", seconds);
    // Writes e.g. "/x/a.fsi.kvs: 10 folders, 200 files in 1.25 s; 3 skipped by --exclude", adding
    // each clause only when its count is above zero.
    out << image << ": " << outcome.Folders << " folders, " << outcome.Files << " files in " << secs
        << " s";
    if (outcome.Excluded > 0)
        out << "; " << outcome.Excluded << " skipped by --exclude";
    if (outcome.UnreadableFolders > 0)
        out << "; " << outcome.UnreadableFolders << " folders could not be read";
    if (outcome.Archives > 0)
        out << "; " << outcome.ArchiveEntries << " entries in " << outcome.Archives << " archives";
    if (outcome.UnreadableArchives > 0)
        out << "; " << outcome.UnreadableArchives << " archives could not be read";
    if (outcome.Checksums > 0)
        out << "; " << outcome.Checksums << " checksums";
    if (outcome.ChecksumFailures > 0)
        out << "; " << outcome.ChecksumFailures << " files could not be read for a checksum";
    out << "\n";
    return CliOk;
}
