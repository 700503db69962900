// kodal-cli rescan IMAGE [SOURCE] [--dry-run] [--tsv] [scan options]
#include "core/create/rescan.h"

#include "base/text.h"
#include "cli/commands.h"
#include "cli/difflines.h"
#include "cli/scanrun.h"
#include "core/catalog/registry.h"

#include <ostream>
#include <sys/stat.h>

// Scans an image's source folder again and replaces the image with the new scan, keeping what the
// image added. parseScanOption is tried on each argument first; title, creator and description are
// refused, because the image keeps its own. The one or two remaining names are IMAGE and SOURCE,
// and SOURCE defaults to the root the image records. The image loads into slot 0, and
// PrepareRescan builds the new scan in slot 1 while a ScanTerminal exists. After the differences
// print, --dry-run discards slot 1; otherwise CommitRescan writes it, and a failure leaves the
// image reported unchanged.
int runRescan(const CliArgs& args, std::ostream& out, std::ostream& err)
{
    ScanOptions o;
    bool dryRun = false;
    bool tsv = false;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string problem;
        if (const int taken = parseScanOption(args, i, o, problem); taken < 0) {
            err << "kodal-cli rescan: " << problem << " (see kodal-cli rescan --help)\n";
            return CliUsage;
        } else if (taken > 0) {
            if (o.hasTitle || !o.creator.empty() || !o.description.empty()) {
                err << "kodal-cli rescan: the image keeps its title, creator and description\n";
                return CliUsage;
            }
        } else if (a == "--dry-run") {
            dryRun = true;
        } else if (a == "--tsv") {
            tsv = true;
        } else if (a.size() > 1 && a[0] == '-') {
            err << "kodal-cli rescan: unknown option \"" << a << "\"\n";
            return CliUsage;
        } else {
            names.push_back(a);
        }
    }
    if (names.empty() || names.size() > 2) {
        err << "kodal-cli rescan: expected IMAGE [SOURCE] (see kodal-cli rescan --help)\n";
        return CliUsage;
    }
    const std::string& image = names[0];
    const int32_t oldSlot = 0, newSlot = 1;
    if (LoadFSI(image, oldSlot) != LOADFSI_OK) {
        err << "kodal-cli rescan: \"" << image << "\" " << DescribeImageFileProblem(image) << "\n";
        return CliFailed;
    }
    const std::string source =
        ScanSourceText(names.size() == 2 ? names[1] : SlotRootFolder(oldSlot));
    struct stat st
    {
    };
    if (source.empty()) {
        err << "kodal-cli rescan: \"" << image << "\" keeps no root; name the SOURCE\n";
        UnloadSlot(oldSlot);
        return CliUsage;
    }
    if (::stat(source.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        err << "kodal-cli rescan: source \"" << source << "\" is no folder that can be read\n";
        UnloadSlot(oldSlot);
        return CliFailed;
    }

    TScanSet set;
    applyScanOptions(o, set);
    set.Source = source;
    RescanPlan plan;
    {
        ScanTerminal terminal;
        plan = PrepareRescan(oldSlot, newSlot, set);
    }
    if (!plan.Completed) {
        err << "kodal-cli rescan: the scan of \"" << source << "\" did not complete; \"" << image
            << "\" is unchanged\n";
        UnloadSlot(oldSlot);
        return CliFailed;
    }
    writeDiffLines(plan.Diff, tsv, out);
    if (!tsv) {
        if (plan.Diff.same())
            out << "nothing was added, removed or changed\n";
        if (plan.DescriptionsKept > 0)
            out << plan.DescriptionsKept << " descriptions kept from the image\n";
        if (plan.DescriptionsLost > 0)
            out << plan.DescriptionsLost << " descriptions go with the objects removed\n";
        if (plan.Outcome.UnreadableFolders > 0)
            out << plan.Outcome.UnreadableFolders << " folders could not be read\n";
    }
    int result = CliOk;
    if (dryRun) {
        if (!tsv)
            out << "dry run: \"" << image << "\" is unchanged\n";
        Slots[newSlot].Modified = false;
        UnloadSlot(newSlot);
    } else if (const int32_t saved = CommitRescan(oldSlot, newSlot); saved != SAVEFSI_OK) {
        std::string reason;
        kvs_dbLastErrorText(&Slots[newSlot].DB, &reason);
        err << "kodal-cli rescan: cannot write \"" << image << "\""
            << (reason.empty() ? " (store error " + std::to_string(saved) + ")" : ": " + reason)
            << "; it is unchanged\n";
        Slots[newSlot].Modified = false;
        UnloadSlot(newSlot);
        result = CliFailed;
    }
    Slots[oldSlot].Modified = false;
    UnloadSlot(oldSlot);
    return result;
}
