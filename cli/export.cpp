// kodal-cli export (--all | --category C | --image I) --to DIR [options]
#include "base/folders.h"
#include "base/globals.h"
#include "base/paths.h"
#include "base/ui.h"
#include "cli/commands.h"
#include "cli/imagesfolder.h"
#include "core/browse/imagestree.h"
#include "core/catalog/fsi.h"
#include "core/catalog/registry.h"
#include "core/export/dataexport.h"
#include "core/export/htmlexport.h"
#include "core/settings/lang.h"
#include "core/settings/settings.h"

#include <csignal>
#include <filesystem>
#include <ostream>

namespace fs = std::filesystem;

namespace {

// This flag is written by the signal handler and polled by the export. It is reset to 0 before
// each export run.
volatile std::sig_atomic_t g_interrupted = 0;

// Besides setting the flag, the handler restores the default SIGINT action, so a second Ctrl+C
// terminates the process.
void onInterrupt(int)
{
    g_interrupted = 1;
    // A second Ctrl+C ends the program at once.
    std::signal(SIGINT, SIG_DFL);
}

// Ctrl+C lets the image being written finish, then every later one skips.
class ExportCliUi : public Ui
{
public:
    // When processEvents is called while the interrupt flag is set, it asks the exporter to stop.
    explicit ExportCliUi(HtmlExport& exporter) : m_exporter(exporter) {}
    void processEvents() override
    {
        if (g_interrupted)
            m_exporter.stop();
    }

private:
    HtmlExport& m_exporter;
};

// The run's log lines on stderr (with --verbose), each once it is complete.
class StreamLog : public ExportLog
{
public:
    // A line is held until the next addLine or an explicit flush, so appendToLastLine can still
    // extend it. Without verbose, every line is dropped. The destructor flushes the last pending
    // line.
    StreamLog(std::ostream& err, bool verbose) : m_err(err), m_verbose(verbose) {}
    ~StreamLog() override { flush(); }
    void addLine(std::string_view text) override
    {
        flush();
        m_line = text;
        m_pending = true;
    }
    void appendToLastLine(std::string_view text) override { m_line += text; }
    void flush()
    {
        if (m_pending && m_verbose)
            m_err << m_line << "\n";
        m_pending = false;
    }

private:
    std::ostream& m_err;
    bool m_verbose;
    bool m_pending = false;
    std::string m_line;
};

struct Options
{
    // This counts how many of --all, --category and --image were given. parse accepts exactly one,
    // so "--all --all" also fails.
    int kinds = 0;
    ExportKind kind = ExportKind::All;
    std::string item;
    std::string to;
    std::string images;
    std::string templates;
    bool singlePage = false;
    bool verbose = false;
    std::string format = "html";
};

int usage(std::ostream& err, const std::string& what)
{
    err << "kodal-cli export: " << what << " (see kodal-cli export --help)\n";
    return CliUsage;
}

// value refuses a next argument that is empty or starts with "--". For example, "--to --all"
// reports a missing folder instead of taking "--all" as the folder.
int parse(const CliArgs& args, Options& o, std::ostream& err)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option's value is never the next option.
        auto value = [&](std::string& target) {
            if (i + 1 >= args.size() || args[i + 1].empty() || args[i + 1].starts_with("--"))
                return false;
            target = args[++i];
            return true;
        };
        if (a == "--all") {
            ++o.kinds;
            o.kind = ExportKind::All;
        } else if (a == "--category" || a == "--image") {
            ++o.kinds;
            o.kind = a == "--image" ? ExportKind::Image : ExportKind::Category;
            if (!value(o.item))
                return usage(err, a + " needs a name");
        } else if (a == "--to" || a == "-o") {
            if (!value(o.to))
                return usage(err, a + " needs a folder");
        } else if (a == "--images") {
            if (!value(o.images))
                return usage(err, "--images needs a folder");
        } else if (a == "--templates") {
            if (!value(o.templates))
                return usage(err, "--templates needs a file");
        } else if (a == "--format") {
            if (!value(o.format))
                return usage(err, "--format needs html, csv or json");
            if (o.format != "html" && o.format != "csv" && o.format != "json")
                return usage(err, "unknown format \"" + o.format + "\" (html, csv or json)");
        } else if (a == "--single-page") {
            o.singlePage = true;
        } else if (a == "-v" || a == "--verbose") {
            o.verbose = true;
        } else {
            return usage(err, "unknown argument \"" + a + "\"");
        }
    }
    // The scope check and the --to check run only after every argument has been read.
    if (o.kinds != 1)
        return usage(err, "choose one of --all, --category C or --image I");
    if (o.to.empty())
        return usage(err, "--to DIR is needed");
    return CliOk;
}

// A name below the Images folder as the engine's lists hold it: a leading
// backslash, backslashes between the names.
std::string entryOf(std::string name)
{
    const std::string images = ImagesFolder + "/";
    if (name.size() > images.size() && name.compare(0, images.size(), images) == 0)
        name.erase(0, images.size());
    for (char& c : name)
        if (c == '/')
            c = '\\';
    return "\\" +
           ExcludeTrailingSeparators(ExcludeLeadingSeparators(name, SepBackslash), SepBackslash);
}

// Turns a kvs_dbLoad code into the text printed after the file name. Any code other than the two
// named ones is reported as damaged.
std::string storeProblem(int32_t code)
{
    switch (code) {
    case KVS_E_IO:
        return "cannot be read";
    case KVS_E_VERSION:
        return "needs a newer Kodal";
    default:
        return "is damaged or no templates store";
    }
}

// CSV or JSON Lines: one file in the export folder, named after what is
// exported.
int exportData(const Options& o, const ExportRequest& request, std::ostream& out, std::ostream& err)
{
    // The scope passed to PlanDataExport is 2 for one image, 1 for a category and 0 for
    // everything.
    const int scope = o.kind == ExportKind::Image ? 2 : o.kind == ExportKind::Category ? 1 : 0;
    if (scope == 1) {
        std::error_code ec;
        // Only categories are checked here. An image file was already checked in runExport before
        // this function is called.
        if (!fs::is_directory(ImagesFolder + NativePath(request.Entry), ec)) {
            err << "kodal-cli export: no category \"" << o.item << "\" in \"" << ImagesFolder
                << "\"\n";
            return CliFailed;
        }
    }
    const DataFormat format = o.format == "csv" ? DataFormat::Csv : DataFormat::JsonLines;
    const DataExportPlan plan =
        PlanDataExport(ImagesFolder, scope, request.Entry, request.Folder, format);
    const std::string& file = plan.File;
    std::error_code ec;
    fs::create_directories(request.Folder, ec);
    g_interrupted = 0;
    // The handler is installed only around ExportData and the previous one is restored afterwards.
    // The stop callback polls the flag.
    auto previous = std::signal(SIGINT, onInterrupt);
    const DataExportResult result =
        ExportData(plan.Images, format, file, [] { return g_interrupted != 0; });
    std::signal(SIGINT, previous);
    if (!result.Ok) {
        err << "kodal-cli export: "
            << (result.Stopped ? "interrupted; nothing was written"
                               : "\"" + file + "\": " + result.Error)
            << "\n";
        return CliFailed;
    }
    out << file << "\n";
    for (const std::string& skipped : result.Skipped)
        err << "kodal-cli export: skipped " << skipped << "\n";
    // Any skipped image makes the exit code 1, even though the data file was written and its name
    // printed.
    return result.Skipped.empty() ? CliOk : CliFailed;
}

} // namespace

int runExport(const CliArgs& args, std::ostream& out, std::ostream& err)
{
    Options o;
    if (const int r = parse(args, o, err); r != CliOk)
        return r;

    // Kodal's own folders: its root folder, and the Images folder its
    // settings name.
    SetRootFolder(ChooseRootFolder(ExecutableFolder(), UserDataHome()));
    ConfLoad();
    const std::string settingsImages = ImagesFolder;
    ConfEnd();
    if (o.images.empty()) {
        ImagesFolder = settingsImages;
    } else {
        ImagesFolder = GivenImagesFolder(o.images);
    }
    std::error_code ec;
    if (!fs::is_directory(ImagesFolder, ec)) {
        err << "kodal-cli export: no Images folder at \"" << ImagesFolder << "\""
            << (o.images.empty() ? " (give one with --images DIR)" : "") << "\n";
        return CliFailed;
    }

    ExportRequest request;
    request.Kind = o.kind;
    request.PerFolder = !o.singlePage;
    request.Run = false;
    request.UnloadAfter = true;
    // The export folder is made absolute.
    request.Folder = fs::absolute(o.to, ec).string();
    if (o.kind != ExportKind::All) {
        request.Entry = entryOf(o.item);
        // Rejects a name that reduces to nothing, such as "/".
        if (request.Entry == "\\")
            return usage(err, "an empty name was given");
    }
    if (o.kind == ExportKind::Image) {
        // When ImageDisplayName returns the entry unchanged, FSI_EXTENSION is appended to form the
        // file name.
        if (ImageDisplayName(request.Entry) == request.Entry)
            request.Entry += FSI_EXTENSION;
        const std::string file = ImagesFolder + NativePath(request.Entry);
        // The image file is checked before the exporter starts. A non-empty problem text ends the
        // command.
        if (const std::string problem = DescribeImageFileProblem(file); !problem.empty()) {
            err << "kodal-cli export: \"" << file << "\" " << problem << "\n";
            return CliFailed;
        }
    }

    // Csv and json exports never load the templates store.
    if (o.format != "html")
        return exportData(o, request, out, err);

    const std::string templatesFile =
        o.templates.empty() ? RootFolder + "/" + std::string(ExportTemplatesFileName) : o.templates;
    KvsDB templates{};
    // A failed load still destroys the templates record before the error is reported.
    if (const int32_t r = kvs_dbLoad(&templates, templatesFile, 3); r != KVS_OK) {
        kvs_dbDestroy(&templates);
        err << "kodal-cli export: the export templates \"" << templatesFile << "\" "
            << storeProblem(r) << "\n";
        return CliFailed;
    }

    ImagesTree tree;
    // The images tree is loaded only for category and whole-library exports.
    if (o.kind != ExportKind::Image)
        tree.load(LP_String(3168), true);

    StreamLog log(err, o.verbose);
    HtmlExport exporter(&templates, tree, log);
    ExportCliUi cliUi(exporter);
    // The UI hook and the SIGINT handler are installed only for exporter.run. Both are cleared
    // again afterwards, so nothing keeps pointing at these locals.
    setUi(&cliUi);
    g_interrupted = 0;
    auto previous = std::signal(SIGINT, onInterrupt);
    const ExportResult result = exporter.run(request);
    std::signal(SIGINT, previous);
    setUi(nullptr);
    // The last pending log line is written before the templates store is released.
    log.flush();
    kvs_dbDestroy(&templates);

    if (!result.Ok) {
        err << "kodal-cli export: " << result.Error << "\n";
        return CliFailed;
    }
    out << result.EntryPage << "\n";
    int rc = CliOk;
    for (const std::string& path : result.ImagesSkipped) {
        // A skipped path is rebuilt into its file name. If the file shows no problem, the skip is
        // reported as a lack of free image slots.
        const std::string file = ImagesFolder + "/" + NativePath(path) + std::string(FSI_EXTENSION);
        const std::string problem = DescribeImageFileProblem(file);
        err << "kodal-cli export: skipped \"" << file
            << "\": " << (problem.empty() ? std::string("no free image slot") : problem) << "\n";
        rc = CliFailed;
    }
    // An interrupted export still prints its entry page, but the exit code is 1.
    if (result.Stopped) {
        err << "kodal-cli export: interrupted; the images before stay exported\n";
        rc = CliFailed;
    }
    return rc;
}
