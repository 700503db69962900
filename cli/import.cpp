// kodal-cli import FILE [--images DIR] [--category C] [--format F] [--dry-run]
#include "core/import/import.h"

#include "base/globals.h"
#include "cli/commands.h"
#include "cli/imagesfolder.h"
#include "cli/scanrun.h"
#include "core/catalog/fsi.h"
#include "core/lending/lendingstore.h"

#include <algorithm>
#include <ostream>
#include <unistd.h>

namespace {

struct Options
{
    std::string file;
    std::string images;
    std::string category;
    std::string format;
    bool dryRun = false;
};

int usage(std::ostream& err, const std::string& what)
{
    err << "kodal-cli import: " << what << " (see kodal-cli import --help)\n";
    return CliUsage;
}

// Several aliases map to each format. Any other name gives Unknown, which runImport reports as a
// usage error. Without --format, options.Format keeps its default.
ImportFormat formatNamed(const std::string& name)
{
    if (name == "json" || name == "jsonl" || name == "kodal")
        return ImportFormat::KodalJson;
    if (name == "cdcat" || name == "hcf")
        return ImportFormat::CdCat;
    if (name == "whereisit-xml" || name == "wii-xml")
        return ImportFormat::WhereIsItXml;
    if (name == "csv" || name == "whereisit-csv" || name == "vvv")
        return ImportFormat::Csv;
    if (name == "snap2html")
        return ImportFormat::Snap2Html;
    if (name == "katalog")
        return ImportFormat::Katalog;
    return ImportFormat::Unknown;
}

} // namespace

int runImport(const CliArgs& args, std::ostream& out, std::ostream& err)
{
    Options o;
    // value refuses only an empty next argument, so it may start with '-'. The first non-option is
    // FILE and a second one is a usage error. A lone "-" counts as FILE.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& target) {
            if (i + 1 >= args.size() || args[i + 1].empty())
                return false;
            target = args[++i];
            return true;
        };
        if (a == "--images") {
            if (!value(o.images))
                return usage(err, "--images needs a folder");
        } else if (a == "--category") {
            if (!value(o.category))
                return usage(err, "--category needs a name");
        } else if (a == "--format") {
            if (!value(o.format))
                return usage(err, "--format needs a name");
        } else if (a == "--dry-run") {
            o.dryRun = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return usage(err, "unknown option \"" + a + "\"");
        } else if (o.file.empty()) {
            o.file = a;
        } else {
            return usage(err, "too many arguments");
        }
    }
    if (o.file.empty())
        return usage(err, "expected a catalogue FILE");
    ImportOptions options;
    if (!o.format.empty()) {
        options.Format = formatNamed(o.format);
        if (options.Format == ImportFormat::Unknown)
            return usage(err, "unknown format \"" + o.format + "\"");
    }
    options.ImagesFolder = CliImagesFolder(o.images);
    options.Category = o.category;
    options.DryRun = o.dryRun;
    // Progress is shown only when stderr is a terminal and the total is known. It is rewritten
    // with '\r' only when the whole percent changes. For example, 512 of 2048 bytes read prints
    // 25.
    const bool tty = ::isatty(STDERR_FILENO) == 1;
    int lastPercent = -1;
    options.Progress = [&](uint64_t read, uint64_t total) {
        if (!tty || total == 0)
            return;
        const int percent = static_cast<int>(read * 100 / total);
        if (percent != lastPercent) {
            err << "\rkodal-cli import: " << percent << " %" << std::flush;
            lastPercent = percent;
        }
    };
    // The catcher stays alive for the whole ImportCatalogue call, and the Stop callback polls it.
    InterruptCatcher interrupts;
    options.Stop = [] { return InterruptCatcher::interrupted(); };
    const ImportReport report = ImportCatalogue(o.file, options);
    // The progress line is erased (carriage return, then ESC[K) only if one was printed.
    if (lastPercent >= 0)
        err << "\r\033[K" << std::flush;
    if (!report.Ok) {
        err << "kodal-cli import: " << report.Error << "\n";
        return CliFailed;
    }
    // The totals in the summary line are sums over every imported image.
    int64_t folders = 0, files = 0, descriptions = 0;
    for (const ImportedImage& image : report.Images) {
        folders += image.Folders;
        files += image.Files;
        descriptions += image.Descriptions;
    }
    out << (o.dryRun ? "Would import " : "Imported ") << report.Images.size()
        << (report.Images.size() == 1 ? " image" : " images") << " from a "
        << ImportFormatName(report.Format) << " into \"" << report.Category << "\": " << folders
        << " folders, " << files << " files, " << descriptions << " descriptions\n";
    for (const ImportedImage& image : report.Images) {
        // The image's name is shown when it has no file name.
        out << "  " << (image.File.empty() ? image.Name : image.File) << ": " << image.Folders
            << " folders, " << image.Files << " files";
        if (image.ArchiveEntries > 0)
            out << ", " << image.ArchiveEntries << " archive entries";
        if (!image.Borrower.empty())
            out << ", lent to " << image.Borrower;
        out << "\n";
    }
    for (const auto& [why, count] : report.Skipped)
        out << "  skipped: " << count << " " << why << "\n";
    // Loans are recorded only for a real import into Kodal's own Images folder, not a dry run and
    // not one given with --images. RecordImportLoans runs between StartBS and EndBS, and only when
    // some image has a borrower.
    if (!o.dryRun && o.images.empty()) {
        int32_t lent = 0;
        if (std::any_of(report.Images.begin(), report.Images.end(),
                        [](const ImportedImage& i) { return !i.Borrower.empty(); })) {
            StartBS();
            lent = RecordImportLoans(report);
            EndBS();
        }
        if (lent > 0)
            out << "  " << lent << " lent discs added to the lending list\n";
    }
    // Items that were skipped are listed but do not change the exit code.
    return CliOk;
}
