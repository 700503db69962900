// kodal-cli search TEXT [--images DIR] [--in WHERE] [--how mask|word|both]
//                       [--comments] [--no-archives] [--type CLASS] [--date FROM..TO]
//                       [--size OP N[K|M]] [--tsv]
//
// Hits are written as they are found, through one large buffer: printing a
// few hundred thousand hits must cost little beside the search itself.
#include "base/folders.h"
#include "base/globals.h"
#include "base/paths.h"
#include "cli/commands.h"
#include "cli/imagesfolder.h"
#include "cli/textout.h"
#include "core/catalog/fsi.h"
#include "core/catalog/objtext.h"
#include "core/catalog/readahead.h"
#include "core/catalog/registry.h"
#include "core/search/imagesearch.h"
#include "core/settings/settings.h"
#include "platform/io/files.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <system_error>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

constexpr std::size_t kBlock = std::size_t{1} << 20;

struct Options
{
    std::string text;
    std::string images;
    std::string where = "\\";
    int32_t how = SEARCH_HOW_BOTH;
    bool comments = false;
    bool archives = true;
    int32_t type = SEARCH_TYPE_ALL;
    bool dateOn = false;
    int32_t dateFrom = 0;
    int32_t dateTo = 0;
    bool sizeOn = false;
    int32_t sizeOp = SEARCH_SIZE_EQUAL;
    int64_t size = 0;
    bool tsv = false;
};

// Type class names (the type filter list's classes).
struct TypeName
{
    const char* name;
    int32_t type;
};
constexpr TypeName kTypes[] = {
    {"all", SEARCH_TYPE_ALL}, {"folder", 0},    {"folders", 0},  {"exec", 1},  {"music", 3},
    {"archive", 4},           {"database", 5},  {"document", 6}, {"video", 7}, {"web", 9},
    {"internet", 9},          {"graphics", 10}, {"system", 11},  {"text", 12},
};

bool parseInt(std::string_view s, int64_t& out)
{
    if (s.empty())
        return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool parseType(std::string_view s, int32_t& type)
{
    int64_t n = 0;
    if (parseInt(s, n)) {
        if (n < 0 || n > 12 || n == 2)
            return false;
        type = static_cast<int32_t>(n);
        return true;
    }
    std::string lower(s);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    for (const TypeName& t : kTypes) {
        if (lower == t.name) {
            type = t.type;
            return true;
        }
    }
    return false;
}

// "YYYY-MM-DD" as the packed time of its first or last second.
bool parseDate(std::string_view s, bool endOfDay, int32_t& packed)
{
    if (s.size() != 10 || s[4] != '-' || s[7] != '-')
        return false;
    int64_t y = 0, m = 0, d = 0;
    if (!parseInt(s.substr(0, 4), y) || !parseInt(s.substr(5, 2), m) ||
        !parseInt(s.substr(8, 2), d))
        return false;
    CivilTime t;
    t.year = static_cast<int>(y);
    t.month = static_cast<int>(m);
    t.day = static_cast<int>(d);
    if (endOfDay) {
        t.hour = 23;
        t.minute = 59;
        t.second = 59;
    }
    if (m < 1 || m > 12 || d < 1)
        return false;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (d > kDays[m - 1] + (m == 2 && leap ? 1 : 0))
        return false;
    // Years outside 1980..2107 are clamped to what the packed form holds.
    packed = static_cast<int32_t>(CivilToPacked(t));
    return true;
}

// FROM..TO, either side may be left out.
bool parseDateRange(std::string_view s, Options& opt)
{
    const std::size_t dots = s.find("..");
    if (dots == std::string_view::npos)
        return false;
    const std::string_view from = s.substr(0, dots);
    const std::string_view to = s.substr(dots + 2);
    if (from.empty() && to.empty())
        return false;
    opt.dateFrom = static_cast<int32_t>(PACKED_MIN);
    opt.dateTo = static_cast<int32_t>(PACKED_MAX);
    if (!from.empty() && !parseDate(from, false, opt.dateFrom))
        return false;
    if (!to.empty() && !parseDate(to, true, opt.dateTo))
        return false;
    opt.dateOn = true;
    return true;
}

bool parseSizeOp(std::string_view s, int32_t& op)
{
    if (s == "=" || s == "eq")
        op = SEARCH_SIZE_EQUAL;
    else if (s == ">" || s == "gt")
        op = SEARCH_SIZE_GREATER;
    else if (s == "<" || s == "lt")
        op = SEARCH_SIZE_LESS;
    else
        return false;
    return true;
}

// N, NB, NK, NKB, NM or NMB (letters in any case): bytes, KB = 1024, MB = 1048576.
bool parseSizeValue(std::string_view s, int64_t& bytes)
{
    std::string upper(s);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    std::string_view v = upper;
    int32_t unit = 0;
    if (v.ends_with("B"))
        v.remove_suffix(1);
    if (v.ends_with("K")) {
        unit = 1;
        v.remove_suffix(1);
    } else if (v.ends_with("M")) {
        unit = 2;
        v.remove_suffix(1);
    }
    int64_t n = 0;
    if (!parseInt(v, n) || n < 0)
        return false;
    const int64_t limit = unit == 2   ? INT64_MAX / 1048576
                          : unit == 1 ? INT64_MAX / 1024
                                      : INT64_MAX;
    if (n > limit)
        return false;
    bytes = SearchSizeBytes(n, unit);
    return true;
}

int usage(std::ostream& err, const std::string& what)
{
    err << "kodal-cli search: " << what << " (see kodal-cli search --help)\n";
    return CliUsage;
}

int parse(const CliArgs& args, Options& opt, std::ostream& err)
{
    bool options = true;
    bool haveText = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size())
                return false;
            out = args[++i];
            return true;
        };
        std::string v;
        if (options && a == "--") {
            options = false;
        } else if (options && a == "--tsv") {
            opt.tsv = true;
        } else if (options && a == "--comments") {
            opt.comments = true;
        } else if (options && a == "--no-archives") {
            opt.archives = false;
        } else if (options && a == "--images") {
            if (!value(opt.images) || opt.images.empty())
                return usage(err, "--images needs a folder");
        } else if (options && a == "--in") {
            if (!value(opt.where))
                return usage(err, "--in needs a place");
        } else if (options && a == "--how") {
            if (!value(v))
                return usage(err, "--how needs mask, word or both");
            if (v == "mask" || v == "0")
                opt.how = SEARCH_HOW_MASK;
            else if (v == "word" || v == "1")
                opt.how = SEARCH_HOW_WORD;
            else if (v == "both" || v == "2")
                opt.how = SEARCH_HOW_BOTH;
            else
                return usage(err, "--how needs mask, word or both, not \"" + v + "\"");
        } else if (options && a == "--type") {
            if (!value(v) || !parseType(v, opt.type))
                return usage(err, "unknown type class \"" + v + "\"");
        } else if (options && a == "--date") {
            if (!value(v) || !parseDateRange(v, opt))
                return usage(err,
                             "--date needs FROM..TO with dates as YYYY-MM-DD, not \"" + v + "\"");
        } else if (options && a == "--size") {
            if (!value(v))
                return usage(err, "--size needs an operator and a size, such as \">\" 1K");
            std::string number;
            if (parseSizeOp(v, opt.sizeOp)) {
                if (!value(number))
                    return usage(err, "--size needs a size after \"" + v + "\"");
            } else if (!v.empty() && parseSizeOp(v.substr(0, 1), opt.sizeOp)) {
                number = v.substr(1);
            } else {
                return usage(err, "--size needs an operator =, > or < first, not \"" + v + "\"");
            }
            if (!parseSizeValue(number, opt.size))
                return usage(err, "--size needs a whole number with an optional K or M, not \"" +
                                      number + "\"");
            opt.sizeOn = true;
        } else if (options && a.size() > 1 && a[0] == '-') {
            return usage(err, "unknown option \"" + a + "\"");
        } else if (!haveText) {
            opt.text = a;
            haveText = true;
        } else {
            return usage(err, "too many arguments");
        }
    }
    if (opt.text.empty())
        return usage(err, "expected a search TEXT");
    if (const std::string problem = SearchTextProblem(opt.text); !problem.empty()) {
        err << "kodal-cli search: " << problem << "\n";
        return CliUsage;
    }
    return CliOk;
}

class Output
{
public:
    explicit Output(std::ostream& out) : m_out(out) { m_buf.reserve(kBlock + 4096); }
    ~Output() { flush(); }

    std::string& buf() { return m_buf; }
    void number(int64_t v)
    {
        char digits[24];
        const auto r = std::to_chars(digits, digits + sizeof digits, v);
        m_buf.append(digits, r.ptr);
    }
    // yyyy-mm-dd hh:nn[:ss]; nothing for no time. Returns the width written.
    std::size_t time(int32_t packed, bool seconds)
    {
        char s[19];
        const std::size_t n = static_cast<std::size_t>(WritePackedTime(s, packed, seconds) - s);
        m_buf.append(s, n);
        return n;
    }
    // Control characters as blanks: a comment of several lines stays on one.
    void plain(std::string_view s) { cliout::appendPlain(m_buf, s); }
    // Tab, line breaks and backslash as \t \n \r \\, other control characters
    // and, in a name, the slash that joins names in paths as \xHH.
    void escaped(std::string_view s, bool name = false) { cliout::appendEscaped(m_buf, s, name); }
    void pad(std::size_t width, std::size_t used)
    {
        if (used < width)
            m_buf.append(width - used, ' ');
    }
    void endLine()
    {
        m_buf.push_back('\n');
        if (m_buf.size() >= kBlock)
            flush();
    }
    void flush()
    {
        if (!m_buf.empty())
            m_out.write(m_buf.data(), static_cast<std::streamsize>(m_buf.size()));
        m_buf.clear();
    }

private:
    std::ostream& m_out;
    std::string m_buf;
};

class CliSink : public SearchSink
{
public:
    CliSink(Output& o, bool tsv, std::ostream& err) : m_o(o), m_tsv(tsv), m_err(err) {}

    // TSV: kind (i image, d folder, f file), image label, path (escaped
    // names, each after a "/"), size in bytes, time, comment, and for an
    // entry inside an archive the archive's path (empty otherwise). Human: kind,
    // size, time, label:path, comment.
    void addHit(const SearchHit& h) override
    {
        const char kind = h.imageRow ? 'i' : h.folder ? 'd' : 'f';
        const std::string_view path = h.imageRow ? std::string_view() : h.caption;
        std::string& b = m_o.buf();
        if (m_tsv) {
            b.push_back(kind);
            b.push_back('\t');
            m_o.escaped(h.label);
            b.push_back('\t');
            if (!h.imageRow)
                tsvPath(h);
            b.push_back('\t');
            if (h.hasSize)
                m_o.number(h.size);
            b.push_back('\t');
            m_o.time(h.time, true);
            b.push_back('\t');
            m_o.escaped(h.comment);
            b.push_back('\t');
            if (h.archiveLevel > 0)
                tsvPath(h, static_cast<std::size_t>(h.archiveLevel));
            m_o.endLine();
            return;
        }
        b.push_back(kind == 'f' ? '-' : kind);
        b.push_back(' ');
        if (h.hasSize) {
            const std::string size = SizeToText(h.size);
            m_o.pad(10, size.size());
            b += size;
        } else {
            m_o.pad(10, 0);
        }
        b.append("  ");
        m_o.pad(16, m_o.time(h.time, false));
        b.append("  ");
        m_o.plain(h.label);
        if (!h.imageRow) {
            b.push_back(':');
            m_o.plain(path);
        }
        if (!h.comment.empty()) {
            b.append("  ");
            m_o.plain(h.comment);
        }
        m_o.endLine();
    }

    void processEvents() override {}

    // The caption's names joined by "/": a name may hold a backslash, which
    // is also the caption's separator.
    // With names, only the first names names.
    void tsvPath(const SearchHit& h, std::size_t names = SIZE_MAX)
    {
        const std::string_view caption = h.caption;
        const std::span<const uint32_t> at =
            h.separators.first(std::min(names, h.separators.size()));
        if (at.empty() || at.front() >= caption.size()) {
            m_o.escaped(caption);
            return;
        }
        for (std::size_t k = 0; k < at.size(); ++k) {
            const std::size_t from = at[k] + 1;
            const std::size_t to = k + 1 < at.size()                 ? at[k + 1]
                                   : at.size() < h.separators.size() ? h.separators[k + 1]
                                                                     : caption.size();
            if (to < from || to > caption.size())
                break;
            m_o.buf().push_back('/');
            m_o.escaped(caption.substr(from, to - from), true);
        }
    }

    // The reason a load gave as it happened, when the loader kept one.
    using Reasons = std::function<std::string(const std::string& file)>;
    void setReasons(Reasons reasons) { m_reasons = std::move(reasons); }

    void imageSkipped(std::string_view path, int32_t code) override
    {
        const std::string file(path);
        std::string reason = m_reasons ? m_reasons(file) : std::string();
        if (code == LOADFSI_NO_SLOT)
            reason = "no free image slot";
        else if (reason.empty())
            reason = DescribeImageFileProblem(file);
        m_err << "kodal-cli search: skipped \"" << file << "\": " << reason << "\n";
    }

private:
    Output& m_o;
    bool m_tsv;
    std::ostream& m_err;
    Reasons m_reasons;
};

// Loads the images of the place ahead of the search (ImageReadAhead): a
// loaded database waits in its own record until the search asks for that
// file; it then moves into the slot, as the scanner binds a new image.
//
// With a key (SearchTextKey), an image is first ruled out by its text index
// or by its texts alone; only an image that may hold a hit is loaded whole.
// A rare name then costs little more than reading the names.
class Prefetcher
{
public:
    Prefetcher(std::vector<std::string> files, std::string key)
        : m_ahead(std::move(files),
                  [key = std::move(key)](KvsDB* db, const std::string& file, std::string& reason) {
                      std::string why;
                      const int32_t code = LoadUnlessRuledOut(db, file, key, &why);
                      if (code == KVS_OK)
                          reason = DescribeLoadedImageProblem(db);
                      else if (code != SEARCH_IMAGE_RULED_OUT)
                          reason = loadFailure(file, code, why);
                      return code;
                  })
    {}

    // LoadFSI's contract for file and slot.
    int32_t load(const std::string& file, int32_t slot, int32_t* foundSlot)
    {
        std::optional<ImageReadAhead::Item> item = m_ahead.takeNext();
        if (!item)
            return LoadFSI(file, slot, foundSlot);
        if (item->file != file) {
            // The folder changed between the two walks: load this one in turn.
            kvs_dbDestroy(item->db.get());
            return LoadFSI(file, slot, foundSlot);
        }
        if (item->code == SEARCH_IMAGE_RULED_OUT) {
            kvs_dbDestroy(item->db.get());
            return SEARCH_IMAGE_RULED_OUT;
        }
        if (item->code != KVS_OK || !item->reason.empty()) {
            kvs_dbDestroy(item->db.get());
            m_failed = {file, item->reason};
            return LOADFSI_WRONG_FORMAT;
        }
        VirtualPanel& p = Slots[slot];
        UnloadSlot(slot);
        p.DB = *item->db; // the record moves; its state now belongs to the slot
        p.DB.MessageHandler = &SlotMessageHandler;
        p.Loaded = true;
        p.Modified = false;
        std::string title;
        kvso_sGet(&p.DB, 0, &title);
        p.Title = std::move(title);
        RefreshSlot(slot, file);
        if (foundSlot != nullptr)
            *foundSlot = slot;
        return LOADFSI_OK;
    }

    // Why the last file refused was refused, as it was read (a file
    // described afterwards may have been replaced since).
    std::string reasonFor(const std::string& file) const
    {
        return m_failed.first == file ? m_failed.second : std::string();
    }

private:
    // A store failure in the words DescribeImageFileProblem uses.
    static std::string loadFailure(const std::string& file, int32_t code, const std::string& why)
    {
        std::string text =
            "cannot be read as a catalogue (store error " + std::to_string(code) + ")";
        const std::string prefix = "cannot read \"" + file + "\": ";
        if (why.starts_with(prefix))
            text += ": " + why.substr(prefix.size());
        else if (!why.empty())
            text = why;
        return text;
    }

    ImageReadAhead m_ahead;
    std::pair<std::string, std::string> m_failed; // file, reason
};

// Why a folder cannot be searched: listing it or looking into its entries is
// not allowed (0 when both are). Such a folder would search as an empty one.
int unsearchableFolder(const std::string& folder)
{
    return ::access(folder.c_str(), R_OK | X_OK) == 0 ? 0 : errno;
}

} // namespace

int runSearch(const CliArgs& args, std::ostream& out, std::ostream& err)
{
    Options opt;
    if (const int r = parse(args, opt, err); r != CliOk)
        return r;
    ImagesFolder = CliImagesFolder(opt.images);
    std::error_code ec;
    if (!std::filesystem::is_directory(ImagesFolder, ec)) {
        err << "kodal-cli search: no Images folder at \"" << ImagesFolder << "\""
            << (opt.images.empty() ? " (give one with --images DIR)" : "") << "\n";
        return CliFailed;
    }
    const std::string place = JoinPath(
        {std::string_view(ImagesFolder), std::string_view(NativePath(opt.where))}, '/', SepBoth);
    for (const std::string& folder : {ImagesFolder, place}) {
        if (!std::filesystem::is_directory(folder, ec))
            continue;
        if (const int error = unsearchableFolder(folder); error != 0) {
            err << "kodal-cli search: cannot read "
                << (folder == ImagesFolder ? "the Images folder" : "the folder") << " \"" << folder
                << "\": " << systemErrorText(error) << "\n";
            return CliFailed;
        }
    }

#if defined(__GLIBC__)
    // Each image is loaded, searched and freed in turn. Keeping freed memory
    // in the heap (no trimming, no separate mappings for large tables) lets
    // the next image reuse it without page faults: a third of the run time.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
#endif

    SearchOptions so;
    so.request.text = opt.text;
    so.request.how = opt.how;
    so.request.comm = opt.comments;
    so.request.archives = opt.archives;
    so.request.fileType = opt.type;
    so.request.dateOn = opt.dateOn;
    so.request.dateFrom = opt.dateFrom;
    so.request.dateTo = opt.dateTo;
    so.request.sizeOn = opt.sizeOn;
    so.request.sizeOp = opt.sizeOp;
    so.request.size = opt.size;
    so.where = opt.where;
    so.groupByImage = false;
    so.unloadAfter = true;

    Output o(out);
    CliSink sink(o, opt.tsv, err);
    SearchEngine engine;
    SearchSummary summary;
    {
        Prefetcher prefetcher(SearchPlaceFiles(so.where), SearchTextKey(so.request));
        so.load = [&prefetcher](const std::string& file, int32_t slot, int32_t* foundSlot) {
            return prefetcher.load(file, slot, foundSlot);
        };
        sink.setReasons(
            [&prefetcher](const std::string& file) { return prefetcher.reasonFor(file); });
        summary = engine.Search(so, sink);
        sink.setReasons({});
    }
    o.flush();
    out.flush();
    if (!summary.placeFound) {
        err << "kodal-cli search: no image or folder \"" << opt.where << "\" in \"" << ImagesFolder
            << "\"\n";
        return CliFailed;
    }
    if (!out.good()) {
        err << "kodal-cli search: the hits could not be written\n";
        return CliFailed;
    }
    return CliOk;
}
