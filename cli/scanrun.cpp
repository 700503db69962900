/*
 * Shared setup for scan and rescan: parseScanOption turns command-line flags into a ScanOptions,
 * and applyScanOptions copies them into a TScanSet. A ScanTerminal, for as long as it lives,
 * raises the open-file limit, makes malloc keep freed memory, installs the terminal progress UI,
 * and (through its InterruptCatcher member) routes SIGINT to a flag. While the scan runs, its
 * processEvents calls turn that flag into ScanRunning = false, which cancels the scan. When the
 * ScanTerminal is destroyed, its destructor body erases the progress line and detaches the UI; the
 * member's destructor then restores the previous SIGINT handler.
 */
#include "cli/scanrun.h"

#include "base/text.h"
#include "base/ui.h"
#include "core/create/bbs.h"
#include "platform/text/utf8.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <malloc.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The handler only sets this flag; the scanning thread reads it later, in processEvents.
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

    // The signal becomes a cancel here, on the scanning side, rather than in the handler itself.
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
        // The first call always draws; later calls within 100 ms are dropped, e.g. calls at 0, 40
        // and 120 ms draw at 0 and 120 only.
        if (m_shown && now - m_last < std::chrono::milliseconds(100))
            return;
        m_last = now;
        m_shown = true;
        // Keeping one column free stops the line from wrapping when it fills the terminal's last
        // column.
        const std::string line = fitToWidth(text, terminalWidth() - 1);
        // The \r returns to column 0, and ESC[K clears whatever remains of a longer earlier line.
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
        // Falls back to 80 columns when the size is unknown or too narrow, for instance when
        // stderr is redirected.
        if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 10)
            return ws.ws_col;
        return 80;
    }

    // Long paths keep their end, where the folder being scanned is named.
    static std::string fitToWidth(std::string_view text, std::size_t width)
    {
        // Counts decoded characters rather than bytes, so multi-byte UTF-8 names are measured
        // correctly.
        std::size_t chars = 0;
        for (std::size_t i = 0; i < text.size();) {
            kodal::text::decode(text, i);
            ++chars;
        }
        if (chars <= width)
            return std::string(text);
        // The ellipsis takes the freed column: 100 characters at width 79 skip 22, keep 78 and add
        // the ellipsis, giving 79.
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
    // Blocks under 32 MiB come from the heap, the top is trimmed only past 1 GiB free, and each
    // heap growth adds 64 MiB.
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
    // Aims for 65536, capped by the hard limit. The limit is only ever raised, and a failed
    // setrlimit is ignored.
    const rlim_t wanted =
        limit.rlim_max == RLIM_INFINITY ? 65536 : std::min<rlim_t>(limit.rlim_max, 65536);
    if (limit.rlim_cur < wanted) {
        limit.rlim_cur = wanted;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// setUi receives this object's address, so it lives for the whole process.
TerminalUi g_terminal;

} // namespace

int parseScanOption(const CliArgs& args, std::size_t& i, ScanOptions& o, std::string& problem)
{
    const std::string& a = args[i];
    // Consumes the next argument as the value. When none is left, it reports the missing value and
    // returns -1.
    auto value = [&](std::string& target, const char* what) -> int {
        if (i + 1 >= args.size()) {
            problem = a + " needs " + what;
            return -1;
        }
        target = args[++i];
        return 1;
    };
    if (a == "--title") {
        // hasTitle separates an explicitly empty --title "" from no title given.
        o.hasTitle = true;
        return value(o.title, "a text");
    }
    if (a == "--creator")
        return value(o.creator, "a text");
    if (a == "--description")
        return value(o.description, "a text");
    if (a == "--include-masks") {
        o.hasMasks = true;
        return value(o.masks, "a list");
    }
    if (a == "--exclude") {
        std::string pattern;
        // An empty pattern is refused just like a missing one.
        if (value(pattern, "a PATTERN") < 0 || pattern.empty()) {
            problem = "--exclude needs a PATTERN";
            return -1;
        }
        o.exclude.push_back(pattern);
        return 1;
    }
    // Paired flags let the last one win, e.g. "--archives --no-archives" gives false.
    if (a == "--archives" || a == "--no-archives")
        o.archives = a == "--archives";
    else if (a == "--checksums" || a == "--no-checksums")
        o.checksums = a == "--checksums";
    else if (a == "--no-times")
        o.times = false;
    else if (a == "--no-autodiz")
        o.autoDiz = false;
    else if (a == "--no-id3")
        o.id3 = false;
    else if (a == "--no-bbs")
        o.bbs = false;
    else if (a == "--no-symbol-filter")
        o.symbolFilter = false;
    else
        return 0;
    return 1;
}

void applyScanOptions(const ScanOptions& o, TScanSet& set)
{
    set.Description = o.description;
    set.Creator = o.creator;
    set.AddFileTime = o.times;
    set.AutoDiz = o.autoDiz;
    // ID3 descriptions count only when autoDiz is also on.
    set.AutoDizId3 = o.autoDiz && o.id3;
    set.GroupDiz = o.bbs;
    set.SymbolFilter = o.symbolFilter;
    set.ExcludePatterns = o.exclude;
    set.ReadArchives = o.archives;
    set.Checksums = o.checksums;
    if (o.hasMasks)
        SplitText(o.masks, ";", set.IncludeMasks, true, true);
    else
        set.IncludeMasks = DefaultIncludeMasks();
    // With --no-autodiz, including by mask stays off even when --include-masks is given.
    set.IncludeByMask = o.autoDiz && !set.IncludeMasks.empty();
}

InterruptCatcher::InterruptCatcher()
{
    // Clearing the flag keeps an earlier Ctrl+C from cancelling a new scan.
    g_interrupted = 0;
    m_previous = std::signal(SIGINT, onInterrupt);
}

InterruptCatcher::~InterruptCatcher()
{
    std::signal(SIGINT, m_previous);
}

bool InterruptCatcher::interrupted()
{
    return g_interrupted != 0;
}

ScanTerminal::ScanTerminal()
{
    raiseOpenFileLimit();
    keepFreedMemory();
    setUi(&g_terminal);
}

ScanTerminal::~ScanTerminal()
{
    // Erases the progress line before the UI is detached, so later messages start on a clean line.
    g_terminal.finish();
    setUi(nullptr);
}
