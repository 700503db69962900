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
#include "core/catalog/objtext.h"
#include "core/catalog/registry.h"
#include "platform/text/utf8.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>

namespace {

constexpr std::size_t kBlock = std::size_t{256} << 10;
constexpr std::size_t kMaxNameChars = 255;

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
    if (value < 0) {
        *d++ = '-';
        v = ~v + 1;
    }
    char digits[20];
    char* end = digits + sizeof digits;
    char* p = end;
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
    explicit Output(std::ostream& out) : m_out(out), m_cap(kBlock + 4096), m_buf(new char[m_cap]) {}
    ~Output() { flush(); }

    // Room for n bytes at the end; commit() what was written there.
    char* room(std::size_t n)
    {
        if (n > m_cap - m_size) {
            flush();
            if (n > m_cap) {
                m_cap = n;
                m_buf.reset(new char[m_cap]);
            }
        }
        return m_buf.get() + m_size;
    }
    void commit(const char* end)
    {
        m_size = static_cast<std::size_t>(end - m_buf.get());
        if (m_size >= kBlock)
            flush();
    }
    void flush()
    {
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

// What a line shows of one object.
struct Facts
{
    bool folder = false;
    std::string_view name; // at most 255 characters
    std::string_view diz;
    int64_t size = 0;
    int32_t time = 0;     // packed
    int32_t link = 0;     // a folder's children list
    int32_t contents = 0; // an archive's entries list
};

// Reads the objects of an image's database in place. Texts that are not
// stored as plain text (variants) are converted into the reader's own
// strings, which keep them until the next object.
class ObjectReader
{
public:
    ObjectReader(KvsDB* db, int32_t dirMask, int32_t fileMask)
        : m_db(db), m_dirMask(dirMask), m_fileMask(fileMask), m_archives(db, fileMask)
    {}

    // False when id is no folder or file object of the image.
    bool read(int32_t id, Facts& f)
    {
        KvsItemValue v[4];
        const int32_t mask = kvs_oRead(m_db, id, v, 4);
        if (mask < 1)
            return false;
        if (mask == m_dirMask) {
            f.folder = true;
            f.name = limited(ItemText(m_db, v[DIR_ITEM_NAME], m_nameText));
            f.diz = ItemText(m_db, v[DIR_ITEM_DIZ], m_dizText);
            f.size = 0;
            f.time = 0;
            f.link = v[DIR_ITEM_LINK].id;
            f.contents = 0;
            return true;
        }
        if (mask == m_fileMask) {
            f.folder = false;
            f.name = limited(ItemText(m_db, v[FILE_ITEM_NAME], m_nameText));
            f.diz = ItemText(m_db, v[FILE_ITEM_DIZ], m_dizText);
            f.size = ItemNumber(m_db, v[FILE_ITEM_SIZE]);
            // Packed times are 32-bit patterns kept in a 64-bit item.
            f.time = static_cast<int32_t>(
                static_cast<uint32_t>(static_cast<uint64_t>(ItemNumber(m_db, v[FILE_ITEM_TIME]))));
            f.link = 0;
            f.contents = m_archives.empty() ? 0 : m_archives.contents(id);
            return true;
        }
        return false;
    }

private:
    static std::string_view limited(std::string_view name)
    {
        if (name.size() <= kMaxNameChars)
            return name;
        std::size_t i = 0;
        for (std::size_t chars = 0; i < name.size() && chars < kMaxNameChars; ++chars)
            kodal::text::decode(name, i);
        return name.substr(0, i);
    }

    KvsDB* m_db;
    int32_t m_dirMask;
    int32_t m_fileMask;
    ArchiveIndex m_archives;
    std::string m_nameText;
    std::string m_dizText;
};

// One object's line. TSV paths are escaped names joined by "/", complete from
// the image root (parent comes escaped); the last column is, for an entry
// inside an archive, the archive's path (archive, a prefix of parent). The
// human form shows names, or paths below the listed folder, with control
// characters as blanks.
void emit(Output& o, const Options& opt, const Facts& f, std::string_view parent,
          std::string_view archive = {})
{
    if (opt.tsv) {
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
    char* time = d;
    if (!f.folder && f.time != 0 && PackedToDateTime(f.time) != 0.0)
        d = WritePackedTime(d, f.time, false);
    while (d < time + 16)
        *d++ = ' ';
    *d++ = ' ';
    *d++ = ' ';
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

// Lists the objects of list and, with recursive, everything below them in
// pre-order (each folder before its contents). Every children list is walked
// at most once and no deeper than MAX_WALK_DEPTH, so odd images (lists that
// hold an ancestor, shared lists) end.
void walk(Output& o, const Options& opt, KvsDB* db, ObjectReader& reader, int32_t list,
          std::string path)
{
    struct Frame
    {
        const int32_t* ids;
        int32_t count;
        int32_t index;
        std::size_t pathLength;
        std::size_t archiveEnd; // the outermost archive's path; npos outside archives
    };
    // One bit per node id for the lists walked; calloc leaves untouched pages unmapped.
    const auto words = static_cast<std::size_t>(db->NodeCount) / 64 + 1;
    std::unique_ptr<uint64_t, decltype(&std::free)> walked(
        static_cast<uint64_t*>(std::calloc(words, sizeof(uint64_t))), &std::free);
    if (!walked)
        throw std::bad_alloc();
    auto enter = [&](int32_t l) {
        uint64_t& w = walked.get()[static_cast<std::size_t>(l) / 64];
        const uint64_t bit = uint64_t{1} << (l % 64);
        const bool fresh = (w & bit) == 0;
        w |= bit;
        return fresh;
    };
    std::vector<Frame> stack;
    Frame top{nullptr, 0, 0, path.size(), std::string::npos};
    if (list < 1 || list >= db->NodeCount || kvs_tlView(db, list, &top.ids, &top.count) != KVS_OK)
        return;
    enter(list);
    stack.push_back(top);
    Facts f;
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.index >= frame.count) {
            stack.pop_back();
            continue;
        }
        const int32_t id = frame.ids[frame.index++];
        const std::size_t pathLength = frame.pathLength;
        const std::size_t archiveEnd = frame.archiveEnd;
        if (!reader.read(id, f))
            continue;
        const std::string_view parent = std::string_view(path).substr(0, pathLength);
        emit(o, opt, f, parent,
             archiveEnd == std::string::npos ? std::string_view() : parent.substr(0, archiveEnd));
        const int32_t link = f.folder ? f.link : f.contents;
        if (!opt.recursive || link < 1 || link >= db->NodeCount ||
            stack.size() > static_cast<std::size_t>(MAX_WALK_DEPTH) || !enter(link))
            continue;
        Frame child{nullptr, 0, 0, 0, archiveEnd};
        if (kvs_tlView(db, link, &child.ids, &child.count) != KVS_OK)
            continue;
        path.resize(pathLength);
        if (!path.empty())
            path.push_back(opt.tsv ? '/' : '\\');
        if (opt.tsv)
            appendEscapedName(path, f.name);
        else
            cliout::appendPlain(path, f.name);
        child.pathLength = path.size();
        if (!f.folder && child.archiveEnd == std::string::npos)
            child.archiveEnd = path.size();
        stack.push_back(child);
    }
}

int parse(const CliArgs& args, Options& opt, std::ostream& err)
{
    bool options = true;
    int positional = 0;
    for (const std::string& a : args) {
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
    const bool isFolder = target == p.ImageDirId || kvs_oGetMask(db, target) == p.DirMaskId;
    if (!isFolder) {
        // A file names itself.
        TGOI info;
        if (!GOI(target, info, slot))
            return CliFailed;
        Facts f;
        f.name = info.Name;
        f.size = info.Size;
        f.diz = info.Description;
        f.time = info.Time == 0.0 ? 0 : DateTimeToPacked(info.Time);
        emit(o, opt, f, opt.tsv ? joined(names.empty() ? 0 : names.size() - 1) : std::string());
        o.flush();
        return out.good() ? CliOk : CliFailed;
    }
    const int32_t startList =
        target == p.ImageDirId ? p.ImageDirId : kvs_oGetI(db, target, DIR_ITEM_LINK, 0);
    ObjectReader reader(db, p.DirMaskId, p.FileMaskId);
    if (Slots[slot].Locked == 0)
        walk(o, opt, db, reader, startList, opt.tsv ? joined(names.size()) : std::string());
    o.flush();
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
