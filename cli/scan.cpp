// kodal-cli scan SOURCE -o IMAGE.fsi.kvs [options]
#include "core/create/scan.h"

#include "base/text.h"
#include "cli/commands.h"
#include "core/catalog/fsi.h"
#include "core/catalog/registry.h"
#include "core/create/bbs.h"
#include "platform/io/files.h"
#include "platform/text/utf8.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <malloc.h>
#include <ostream>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

volatile std::sig_atomic_t g_interrupted = 0;

void onInterrupt(int)
{
    g_interrupted = 1;
}

// Progress on the terminal: one line on stderr, rewritten in place at most
// ten times a second; nothing when stderr is not a terminal. Ctrl+C cancels
// the scan at the next folder.
class TerminalUi : public Ui
{
public:
    TerminalUi() : m_tty(::isatty(STDERR_FILENO) == 1) {}

    void processEvents() override
    {
        if (g_interrupted)
            ScanRunning = false;
    }

    void scanProgress(ScanTarget, std::string_view text) override
    {
        if (!m_tty)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (m_shown && now - m_last < std::chrono::milliseconds(100))
            return;
        m_last = now;
        m_shown = true;
        const std::string line = fitToWidth(text, terminalWidth() - 1);
        std::fprintf(stderr, "\r%s\x1b[K", line.c_str());
        std::fflush(stderr);
    }

    void finish()
    {
        if (m_tty && m_shown) {
            std::fputs("\r\x1b[K", stderr);
            std::fflush(stderr);
        }
    }

private:
    static std::size_t terminalWidth()
    {
        winsize ws{};
        if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 10)
            return ws.ws_col;
        return 80;
    }

    // Long paths keep their end, where the folder being scanned is named.
    static std::string fitToWidth(std::string_view text, std::size_t width)
    {
        std::size_t chars = 0;
        for (std::size_t i = 0; i < text.size();) {
            kodal::text::decode(text, i);
            ++chars;
        }
        if (chars <= width)
            return std::string(text);
        std::size_t skip = chars - width + 1;
        std::size_t i = 0;
        while (skip > 0 && i < text.size()) {
            kodal::text::decode(text, i);
            --skip;
        }
        std::string out = "\xE2\x80\xA6"; // an ellipsis
        for (char c : text.substr(i))
            out += static_cast<unsigned char>(c) < 32 ? '?' : c;
        return out;
    }

    bool m_tty;
    bool m_shown = false;
    std::chrono::steady_clock::time_point m_last;
};

// A scan only grows its memory until the image is saved: keeping freed
// blocks in the heap lets the store's growing tables reuse pages already
// faulted in instead of mapping fresh ones.
void keepFreedMemory()
{
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_TOP_PAD, 64 << 20);
}

// A deep tree keeps one folder open per level.
void raiseOpenFileLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    const rlim_t wanted =
        limit.rlim_max == RLIM_INFINITY ? 65536 : std::min<rlim_t>(limit.rlim_max, 65536);
    if (limit.rlim_cur < wanted) {
        limit.rlim_cur = wanted;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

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
};

// Parses the arguments; an empty result is fine, otherwise it is the error.
std::string parse(const CliArgs& args, ScanOptions& o)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& target) -> bool {
            if (i + 1 >= args.size())
                return false;
            target = args[++i];
            return true;
        };
        if (a == "-o" || a == "--output") {
            if (!value(o.image))
                return a + " needs IMAGE";
        } else if (a == "--title") {
            if (!value(o.title))
                return "--title needs a text";
            o.hasTitle = true;
        } else if (a == "--creator") {
            if (!value(o.creator))
                return "--creator needs a text";
        } else if (a == "--description") {
            if (!value(o.description))
                return "--description needs a text";
        } else if (a == "--include-masks") {
            if (!value(o.masks))
                return "--include-masks needs a list";
            o.hasMasks = true;
        } else if (a == "--exclude") {
            std::string pattern;
            if (!value(pattern) || pattern.empty())
                return "--exclude needs a PATTERN";
            o.exclude.push_back(pattern);
        } else if (a == "--archives" || a == "--no-archives") {
            o.archives = a == "--archives";
        } else if (a == "--no-times") {
            o.times = false;
        } else if (a == "--no-autodiz") {
            o.autoDiz = false;
        } else if (a == "--no-id3") {
            o.id3 = false;
        } else if (a == "--no-bbs") {
            o.bbs = false;
        } else if (a == "--no-symbol-filter") {
            o.symbolFilter = false;
        } else if (a.size() > 1 && a[0] == '-') {
            return "unknown option \"" + a + "\"";
        } else if (o.source.empty()) {
            o.source = a;
        } else {
            return "more than one SOURCE (\"" + o.source + "\", \"" + a + "\")";
        }
    }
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

    const std::string source = ScanSourceText(absolute(o.source));
    struct stat st
    {
    };
    if (::stat(source.c_str(), &st) != 0) {
        err << "kodal-cli scan: source \"" << o.source << "\" does not exist\n";
        return CliFailed;
    }
    if (!S_ISDIR(st.st_mode)) {
        err << "kodal-cli scan: source \"" << o.source << "\" is not a folder\n";
        return CliFailed;
    }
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
    if (!fs::is_directory(folder, ec)) {
        err << "kodal-cli scan: cannot write \"" << o.image << "\": folder \"" << folder.string()
            << "\" does not exist\n";
        return CliFailed;
    }
    if (fs::is_directory(image, ec)) {
        err << "kodal-cli scan: cannot write \"" << o.image << "\": it is a folder\n";
        return CliFailed;
    }

    const int32_t slot = FirstFreeSlot();
    if (slot < 0) {
        err << "kodal-cli scan: no free image slot\n";
        return CliFailed;
    }
    TScanSet set;
    set.Db = &Slots[slot].DB;
    set.ImageFile = image;
    set.SaveAtEnd = true;
    set.Source = source;
    set.Title = o.hasTitle ? o.title : ImageDisplayName(fs::path(image).filename().string());
    set.Description = o.description;
    set.Creator = o.creator;
    set.AddFileTime = o.times;
    set.AutoDiz = o.autoDiz;
    set.AutoDizId3 = o.autoDiz && o.id3;
    set.GroupDiz = o.bbs;
    set.SymbolFilter = o.symbolFilter;
    set.ExcludePatterns = o.exclude;
    set.ReadArchives = o.archives;
    if (o.hasMasks)
        SplitText(o.masks, ";", set.IncludeMasks, true, true);
    else
        set.IncludeMasks = DefaultIncludeMasks();
    set.IncludeByMask = o.autoDiz && !set.IncludeMasks.empty();

    raiseOpenFileLimit();
    keepFreedMemory();
    TerminalUi terminal;
    setUi(&terminal);
    g_interrupted = 0;
    const auto previous = std::signal(SIGINT, onInterrupt);
    const auto started = std::chrono::steady_clock::now();
    ScanRunning = true;
    const ScanOutcome outcome = CreateFSI_Std(set);
    const bool completed = ScanRunning;
    ScanRunning = false;
    std::signal(SIGINT, previous);
    terminal.finish();
    setUi(nullptr);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (completed) {
        // The slot owns the new database until the command ends.
        VirtualPanel& panel = Slots[slot];
        panel.Loaded = true;
        panel.Modified = outcome.SaveResult != 0;
        panel.Title = set.Title;
        RefreshSlot(slot, image);
        UnloadSlot(slot);
    }

    if (!completed) {
        err << "kodal-cli scan: cancelled; nothing was written\n";
        return CliFailed;
    }
    if (outcome.SaveResult != 0) {
        if (outcome.SaveError.empty())
            err << "kodal-cli scan: cannot write \"" << o.image << "\" (store error "
                << outcome.SaveResult << ")\n";
        else
            err << "kodal-cli scan: " << outcome.SaveError << "\n";
        return CliFailed;
    }
    if (outcome.UnreadableFolders > 0)
        err << "kodal-cli scan: " << outcome.UnreadableFolders
            << " folder(s) could not be read; what they hold is missing from the image\n";
    char secs[32];
    std::snprintf(secs, sizeof secs, "%.2f", seconds);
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
    out << "\n";
    return CliOk;
}
