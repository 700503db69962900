// kodal-cli ls IMAGE [FOLDER] [-R] [--tsv]
//
// The walk reads names and items where the store keeps them (its views), and
// every line is written straight into one output buffer: a listing of a
// million objects must cost little more than the walk itself.
#include "cli/commands.h"
#include "cli/textout.h"
#include "core/catalog/archives.h"
#include "core/catalog/fsi.h"
#include "core/catalog/objects.h"
#include "core/catalog/objectwalk.h"
#include "core/catalog/objtext.h"
#include "core/catalog/registry.h"
#include "platform/text/utf8.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>

namespace {

// Lists the objects of an image, or of one folder inside it, either as aligned human-readable
// lines or as tab-separated lines for scripts. runLs parses the arguments into Options, loads the
// image into slot 0, and list resolves the folder path. A file target is printed as a single line;
// a folder is walked by WalkObjects, which calls emit for each object and builds child paths with
// the same escaping as the chosen format. Lines are formatted directly into Output, which writes
// to the stream in blocks of kBlock (256 KiB) and once more when flushed. runLs unloads the slot
// whatever list returns.
constexpr std::size_t kBlock = std::size_t{256} << 10;

// Holds the two-character digit pairs "00" to "99", built at compile time. The pair for n starts
// at index 2*n; for example, 42 is at index 84 and 84.
constexpr auto kPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
        pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

char* putNumber(char* d, int64_t value)
{
    uint64_t v = static_cast<uint64_t>(value);
    // The magnitude is taken in unsigned arithmetic (~v + 1), so INT64_MIN works too; negating it
    // as int64_t would overflow.
    if (value < 0) {
        *d++ = '-';
        v = ~v + 1;
    }
    // Twenty digits hold the largest uint64_t value. The caller's room must therefore allow up to
    // 21 bytes, counting the sign.
    char digits[20];
    char* end = digits + sizeof digits;
    char* p = end;
    // Digits are written two at a time from the right. For 12345: "45" first, then "23", then v is
    // 1 and goes in alone, giving "12345".
    while (v >= 100) {
        p -= 2;
        std::memcpy(p, &kPairs[static_cast<std::size_t>(2 * (v % 100))], 2);
        v /= 100;
    }
    if (v >= 10) {
        p -= 2;
        std::memcpy(p, &kPairs[static_cast<std::size_t>(2 * v)], 2);
    } else {
        *--p = static_cast<char>('0' + v);
    }
    std::memcpy(d, p, static_cast<std::size_t>(end - p));
    return d + (end - p);
}

void appendEscapedName(std::string& dst, std::string_view s)
{
    cliout::appendEscaped(dst, s, true);
}

// Lines are formatted in place at the end of one buffer, which goes out in
// blocks.
class Output
{
public:
    // Capacity is one block plus 4096 bytes of slack. Because commit flushes once kBlock is
    // reached, a line started below kBlock usually fits without an early flush.
    explicit Output(std::ostream& out) : m_out(out), m_cap(kBlock + 4096), m_buf(new char[m_cap]) {}
    ~Output() { flush(); }

    // Room for n bytes at the end; commit() what was written there.
    char* room(std::size_t n)
    {
        // Buffered bytes are written out before the buffer is ever replaced, so nothing is lost. A
        // request larger than the capacity replaces the buffer with one of exactly n bytes, and it
        // stays that size.
        if (n > m_cap - m_size) {
            flush();
            if (n > m_cap) {
                m_cap = n;
                m_buf.reset(new char[m_cap]);
            }
        }
        return m_buf.get() + m_size;
    }
    // end must point inside the n bytes that the last room call returned. The new size is taken
    // from it, not added to the old size.
    void commit(const char* end)
    {
        m_size = static_cast<std::size_t>(end - m_buf.get());
        if (m_size >= kBlock)
            flush();
    }
    void flush()
    {
        // The size is reset even if the write fails. Callers check the stream's state afterwards
        // to catch the failure.
        if (m_size != 0)
            m_out.write(m_buf.get(), static_cast<std::streamsize>(m_size));
        m_size = 0;
    }

private:
    std::ostream& m_out;
    std::size_t m_cap;
    std::unique_ptr<char[]> m_buf;
    std::size_t m_size = 0;
};

struct Options
{
    std::string image;
    std::string folder;
    bool hasFolder = false;
    bool recursive = false;
    bool tsv = false;
};

// One object's line. TSV paths are escaped names joined by "/", complete from
// the image root (parent comes escaped); the last column is, for an entry
// inside an archive, the archive's path (archive, a prefix of parent). The
// human form shows names, or paths below the listed folder, with control
// characters as blanks.
void emit(Output& o, const Options& opt, const ObjectFacts& f, std::string_view parent,
          std::string_view archive = {})
{
    if (opt.tsv) {
        // Escaping can turn one byte into four ("\xHH"), so the name and description reserve four
        // times their length. parent and archive are already escaped; the 64 covers the kind, the
        // size number, the time, the tabs and the newline.
        char* d = o.room(parent.size() + archive.size() + 4 * (f.name.size() + f.diz.size()) + 64);
        *d++ = f.folder ? 'd' : 'f';
        *d++ = '\t';
        if (!f.folder)
            d = putNumber(d, f.size);
        *d++ = '\t';
        if (!f.folder)
            d = WritePackedTime(d, f.time, true);
        *d++ = '\t';
        if (!parent.empty()) {
            std::memcpy(d, parent.data(), parent.size());
            d += parent.size();
            *d++ = '/';
        }
        d = cliout::putEscaped(d, f.name, true);
        *d++ = '\t';
        d = cliout::putEscaped(d, f.diz, false);
        *d++ = '\t';
        if (!archive.empty()) { // memcpy wants a real pointer even for nothing
            std::memcpy(d, archive.data(), archive.size());
            d += archive.size();
        }
        *d++ = '\n';
        o.commit(d);
        return;
    }
    // In the human form, a file size is right-aligned in a 10-character column. A longer size text
    // pushes the later columns to the right.
    const std::string size = f.folder ? std::string() : SizeToText(f.size);
    char* d = o.room(parent.size() + f.name.size() + f.diz.size() + size.size() + 64);
    auto plain = [&d](std::string_view s) { d = cliout::putPlain(d, s); };
    *d++ = f.folder ? 'd' : '-';
    *d++ = ' ';
    for (std::size_t i = size.size(); i < 10; ++i)
        *d++ = ' ';
    std::memcpy(d, size.data(), size.size());
    d += size.size();
    *d++ = ' ';
    *d++ = ' ';
    // The time column is padded to 16 characters whether or not a time was written. A zero time,
    // or one PackedToDateTime turns into 0.0, leaves it blank.
    char* time = d;
    if (!f.folder && f.time != 0 && PackedToDateTime(f.time) != 0.0)
        d = WritePackedTime(d, f.time, false);
    while (d < time + 16)
        *d++ = ' ';
    *d++ = ' ';
    *d++ = ' ';
    // Human paths below the listed folder are joined with '\\'; TSV paths use '/'.
    if (!parent.empty()) {
        std::memcpy(d, parent.data(), parent.size());
        d += parent.size();
        *d++ = '\\';
    }
    plain(f.name);
    if (!f.diz.empty()) {
        *d++ = ' ';
        *d++ = ' ';
        plain(f.diz);
    }
    *d++ = '\n';
    o.commit(d);
}

void walk(Output& o, const Options& opt, KvsDB* db, ObjectReader& reader, int32_t list,
          std::string path)
{
    // The separator and the name appender must match joined in list. Otherwise TSV child paths
    // would mix escaped and unescaped names, or '/' and '\\'.
    WalkObjects(
        db, reader, list, std::move(path), opt.recursive, opt.tsv ? '/' : '\\',
        [&opt](std::string& p, std::string_view name) {
            if (opt.tsv)
                appendEscapedName(p, name);
            else
                cliout::appendPlain(p, name);
        },
        [&](const ObjectFacts& f, std::string_view parent, std::string_view archive) {
            emit(o, opt, f, parent, archive);
        });
}

int parse(const CliArgs& args, Options& opt, std::ostream& err)
{
    bool options = true;
    int positional = 0;
    for (const std::string& a : args) {
        // After "--", arguments starting with '-' become positionals, e.g. an image named "-R".
        if (options && a == "--") {
            options = false;
        } else if (options && (a == "-R" || a == "--recursive")) {
            opt.recursive = true;
        } else if (options && a == "--tsv") {
            opt.tsv = true;
        } else if (options && a.size() > 1 && a[0] == '-') {
            err << "kodal-cli ls: unknown option \"" << a << "\" (see kodal-cli ls --help)\n";
            return CliUsage;
        } else if (positional == 0) {
            opt.image = a;
            ++positional;
        } else if (positional == 1) {
            opt.folder = a;
            opt.hasFolder = true;
            ++positional;
        } else {
            err << "kodal-cli ls: too many arguments (see kodal-cli ls --help)\n";
            return CliUsage;
        }
    }
    if (opt.image.empty()) {
        err << "kodal-cli ls: expected an IMAGE file (see kodal-cli ls --help)\n";
        return CliUsage;
    }
    return CliOk;
}

int list(const Options& opt, std::ostream& out, std::ostream& err)
{
    const int32_t slot = 0;
    VirtualPanel& p = Slots[slot];
    std::vector<std::string> names;
    // names receives the path's components, and 0 means the path is not in the image. An ls
    // without FOLDER passes an empty string here.
    const int32_t target = FindObjectByPath(slot, opt.folder, &names);
    if (target == 0) {
        err << "kodal-cli ls: no \"" << opt.folder << "\" in \"" << opt.image << "\"\n";
        return CliFailed;
    }
    Output o(out);
    // The path above the target (its own name last): TSV paths are complete,
    // human ones relative to the listed folder.
    auto joined = [&](std::size_t levels) {
        std::string path;
        for (std::size_t i = 0; i < levels; ++i) {
            if (!path.empty())
                path.push_back(opt.tsv ? '/' : '\\');
            if (opt.tsv)
                appendEscapedName(path, names[i]);
            else
                cliout::appendPlain(path, names[i]);
        }
        return path;
    };

    KvsDB* db = &p.DB;
    // A target counts as a folder when it is the image's top or its mask is the folder mask;
    // anything else is listed as a file.
    const bool isFolder = target == p.ImageDirId || kvs_oGetMask(db, target) == p.DirMaskId;
    if (!isFolder) {
        // A file names itself.
        TGOI info;
        if (!GOI(target, info, slot))
            return CliFailed;
        ObjectFacts f;
        f.name = info.Name;
        f.size = info.Size;
        f.diz = info.Description;
        // A stored time of 0.0 stays 0, so emit shows no time for it.
        f.time = info.Time == 0.0 ? 0 : DateTimeToPacked(info.Time);
        // The parent of a file is its path without its own name, and only TSV shows it. The
        // names.empty() test keeps size() - 1 from wrapping around.
        emit(o, opt, f, opt.tsv ? joined(names.empty() ? 0 : names.size() - 1) : std::string());
        o.flush();
        return out.good() ? CliOk : CliFailed;
    }
    // The top folder is walked from ImageDirId itself; any other folder is walked from the item
    // its DIR_ITEM_LINK value points to.
    const int32_t startList =
        target == p.ImageDirId ? p.ImageDirId : kvs_oGetI(db, target, DIR_ITEM_LINK, 0);
    ObjectReader reader(db, p.DirMaskId, p.FileMaskId);
    // A locked slot lists nothing. The call still ends with CliOk when the stream is good.
    if (Slots[slot].Locked == 0)
        walk(o, opt, db, reader, startList, opt.tsv ? joined(names.size()) : std::string());
    o.flush();
    // Flushing the stream as well brings buffered write errors into out.good() before the result
    // is chosen.
    out.flush();
    if (!out.good()) {
        err << "kodal-cli ls: the listing could not be written\n";
        return CliFailed;
    }
    return CliOk;
}

} // namespace

int runLs(const CliArgs& args, std::ostream& out, std::ostream& err)
{
    Options opt;
    if (const int r = parse(args, opt, err); r != CliOk)
        return r;
    const int32_t slot = 0;
    if (LoadFSI(opt.image, slot) != LOADFSI_OK) {
        err << "kodal-cli ls: \"" << opt.image << "\" " << DescribeImageFileProblem(opt.image)
            << "\n";
        return CliFailed;
    }
    const int result = list(opt, out, err);
    UnloadSlot(slot);
    return result;
}
