// kodal-cli verify IMAGE [SOURCE]
#include "core/create/verify.h"

#include "cli/commands.h"
#include "cli/scanrun.h"
#include "cli/textout.h"
#include "core/catalog/checksums.h"
#include "core/catalog/fsi.h"
#include "core/catalog/registry.h"
#include "core/create/scan.h"

#include <chrono>
#include <cstdio>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

int runVerify(const CliArgs& args, std::ostream& out, std::ostream& err)
{
    // The image must be given, and neither argument may begin with "-", so a stray option is
    // refused as a usage error instead of being opened as a path. An empty SOURCE is not refused
    // here.
    if (args.empty() || args.size() > 2 || args[0].empty() || args[0][0] == '-' ||
        (args.size() == 2 && !args[1].empty() && args[1][0] == '-')) {
        err << "kodal-cli verify: expected IMAGE [SOURCE] (see kodal-cli verify --help)\n";
        return CliUsage;
    }
    const std::string& image = args[0];
    const int32_t slot = 0;
    // Slot 0 is the only slot this command uses; once it is loaded, every exit below unloads it
    // again.
    if (LoadFSI(image, slot) != LOADFSI_OK) {
        err << "kodal-cli verify: \"" << image << "\" " << DescribeImageFileProblem(image) << "\n";
        return CliUsage;
    }
    // Without SOURCE, the folder comes from the root folder stored in the image.
    const std::string source = ScanSourceText(args.size() == 2 ? args[1] : SlotRootFolder(slot));
    struct stat st
    {
    };
    // An image whose checksum entry reads as zero or less has nothing to compare against, so it is
    // refused before the source folder is examined.
    if (kvsq_d2GetR(&Slots[slot].DB, FSI_PATH_XXH3_128) <= 0) {
        err << "kodal-cli verify: \"" << image
            << "\" keeps no checksums (made without kodal-cli scan --checksums)\n";
        UnloadSlot(slot);
        return CliUsage;
    }
    if (source.empty() || ::stat(source.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        err << "kodal-cli verify: source \"" << source << "\" is no folder that can be read\n";
        UnloadSlot(slot);
        return CliUsage;
    }

    // Progress on the terminal, at most ten times a second; Ctrl+C stops.
    const bool tty = ::isatty(STDERR_FILENO) == 1;
    auto last = std::chrono::steady_clock::now();
    bool shown = false;
    // VerifyImage calls this with files checked, total files and bytes read; it returns false once
    // Ctrl+C has been caught. The bytes are shown in whole MB: 3,500,000 >> 20 prints 3.
    const VerifyProgress progress = [&](int64_t checked, int64_t files, uint64_t bytes) {
        if (tty) {
            const auto now = std::chrono::steady_clock::now();
            if (now - last >= std::chrono::milliseconds(100)) {
                last = now;
                shown = true;
                std::fprintf(stderr, "\r%lld of %lld files, %llu MB\x1b[K",
                             static_cast<long long>(checked), static_cast<long long>(files),
                             static_cast<unsigned long long>(bytes >> 20));
                std::fflush(stderr);
            }
        }
        return !InterruptCatcher::interrupted();
    };
    VerifyReport report;
    {
        // The catcher lives only for the VerifyImage call, so Ctrl+C is caught only while files
        // are being checked.
        const InterruptCatcher interrupts;
        report = VerifyImage(slot, source, progress);
    }
    // A progress line is erased only if one was drawn, so a fast run leaves stderr untouched.
    if (shown) {
        std::fputs("\r\x1b[K", stderr);
        std::fflush(stderr);
    }
    UnloadSlot(slot);

    std::string line;
    for (const VerifyProblem& p : report.Problems) {
        line = p.Kind == VerifyKind::Changed   ? "changed "
               : p.Kind == VerifyKind::Missing ? "missing "
                                               : "unreadable ";
        // Paths from the disc go through appendPlain, so control characters in a file name cannot
        // reach the terminal.
        cliout::appendPlain(line, p.Path);
        if (!p.Reason.empty())
            line += ": " + p.Reason;
        out << line << '\n';
    }
    out << report.Checked << " of " << report.Files << " files verified: " << report.Changed
        << " changed, " << report.Missing << " missing, " << report.Unreadable << " unreadable\n";
    // Partial counts are printed before an interrupted run returns CliUsage; a finished run
    // returns CliFailed whenever its report is not clean.
    if (!report.Completed) {
        err << "kodal-cli verify: stopped before the end\n";
        return CliUsage;
    }
    return report.clean() ? CliOk : CliFailed;
}
