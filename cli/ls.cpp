// kodal-cli ls IMAGE [FOLDER] [-R] [--tsv]
//
// Output is built in one large buffer and written in blocks: a listing of a
// million objects must cost little more than the walk itself.
#include "catalog/fsi.h"
#include "catalog/objects.h"
#include "catalog/objtext.h"
#include "catalog/registry.h"
#include "cli/commands.h"

#include <array>
#include <charconv>
#include <cstring>
#include <ostream>
#include <unordered_map>

namespace {

constexpr std::size_t kBlock = std::size_t{1} << 20;

// Tab, line breaks and backslash escaped as \t \n \r \\; other control
// characters as \xHH. Everything else as stored.
void appendEscaped(std::string& dst, std::string_view s)
{
    std::size_t from = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '\\')
            continue;
        dst.append(s.substr(from, i - from));
        from = i + 1;
        switch (c) {
        case '\t': dst.append("\\t"); break;
        case '\n': dst.append("\\n"); break;
        case '\r': dst.append("\\r"); break;
        case '\\': dst.append("\\\\"); break;
        default: {
            static const char hex[] = "0123456789ABCDEF";
            const char e[4] = {'\\', 'x', hex[c >> 4], hex[c & 15]};
            dst.append(e, 4);
        }
        }
    }
    dst.append(s.substr(from));
}

class Output
{
public:
    explicit Output(std::ostream& out) : m_out(out) { m_buf.reserve(kBlock + 4096); }
    ~Output() { flush(); }

    void put(char c) { m_buf.push_back(c); }
    void put(std::string_view s) { m_buf.append(s); }
    void number(int64_t v)
    {
        char digits[24];
        const auto r = std::to_chars(digits, digits + sizeof digits, v);
        m_buf.append(digits, r.ptr);
    }
    // yyyy-mm-dd hh:nn:ss, or nothing for no time; seconds optional.
    void time(int32_t packed, bool seconds)
    {
        CivilTime t;
        if (packed == 0 || !PackedToCivil(static_cast<uint32_t>(packed), t))
            return;
        static constexpr auto kPairs = [] {
            std::array<char, 200> pairs{};
            for (int i = 0; i < 100; ++i) {
                pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
                pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
            }
            return pairs;
        }();
        char s[19] = {0, 0, 0, 0, '-', 0, 0, '-', 0, 0, ' ', 0, 0, ':', 0, 0, ':', 0, 0};
        auto two = [](char* at, int v) { std::memcpy(at, &kPairs[static_cast<std::size_t>(2 * v)], 2); };
        two(s, t.year / 100);
        two(s + 2, t.year % 100);
        two(s + 5, t.month);
        two(s + 8, t.day);
        two(s + 11, t.hour);
        two(s + 14, t.minute);
        two(s + 17, t.second);
        m_buf.append(s, seconds ? 19 : 16);
    }
    void escaped(std::string_view s) { appendEscaped(m_buf, s); }
    // Control characters shown as blanks (several lines become one).
    void plain(std::string_view s)
    {
        const std::size_t at = m_buf.size();
        m_buf.append(s);
        for (std::size_t i = at; i < m_buf.size(); ++i) {
            if (static_cast<unsigned char>(m_buf[i]) < 0x20)
                m_buf[i] = ' ';
        }
    }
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

struct Options
{
    std::string image;
    std::string folder;
    bool hasFolder = false;
    bool recursive = false;
    bool tsv = false;
};

// The line of one object, its path written as parent + "\\" + name. Paths in
// TSV are escaped and complete from the image root (parent comes escaped);
// the human form shows names, or paths below the listed folder.
void emit(Output& o, const Options& opt, const fsiObject& rec, bool folder,
          std::string_view parent, std::string_view name)
{
    auto path = [&] {
        o.put(parent);
        if (!parent.empty())
            o.put('\\');
        if (opt.tsv)
            o.escaped(name);
        else
            o.plain(name);
    };
    if (opt.tsv) {
        o.put(folder ? "d\t" : "f\t");
        if (!folder)
            o.number(rec.Size);
        o.put('\t');
        if (!folder)
            o.time(rec.Time, true);
        o.put('\t');
        path();
        o.put('\t');
        o.escaped(rec.Diz);
        o.endLine();
        return;
    }
    o.put(folder ? "d " : "- ");
    const std::string size = folder ? std::string() : SizeToText(rec.Size);
    o.pad(10, size.size());
    o.put(size);
    o.put("  ");
    if (folder || rec.Time == 0 || PackedToDateTime(rec.Time) == 0.0)
        o.pad(16, 0);
    else
        o.time(rec.Time, false);
    o.put("  ");
    path();
    if (!rec.Diz.empty()) {
        o.put("  ");
        o.plain(rec.Diz);
    }
    o.endLine();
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
    std::string prefix; // the target's path from the image root
    for (const std::string& n : names)
    {
        if (!prefix.empty())
            prefix.push_back('\\');
        if (opt.tsv)
            appendEscaped(prefix, n);
        else
            prefix += n;
    }

    fsiObject rec;
    bool flag = true;
    KvsDB* db = &p.DB;
    const bool isFolder = target == p.ImageDirId || kvs_oGetMask(db, target) == p.DirMaskId;
    if (!isFolder) {
        // A file names itself.
        TGOI info;
        if (!GOI(target, info, slot))
            return CliFailed;
        rec.Name = info.Name;
        rec.Size = info.Size;
        rec.Diz = info.Description;
        rec.Time = info.Time == 0.0 ? 0 : DateTimeToPacked(info.Time);
        // The path above the file, and the file's own name as stored.
        std::string parent;
        for (std::size_t i = 0; i + 1 < names.size(); ++i) {
            if (!parent.empty())
                parent.push_back('\\');
            if (opt.tsv)
                appendEscaped(parent, names[i]);
            else
                parent += names[i];
        }
        emit(o, opt, rec, false, opt.tsv ? parent : std::string(), rec.Name);
        o.flush();
        return out.good() ? CliOk : CliFailed;
    }
    const int32_t start = target == p.ImageDirId ? -1 : target;
    const int32_t startList = start == -1 ? p.ImageDirId : kvs_oGetI(db, target, DIR_ITEM_LINK, 0);
    // Human paths are relative to the listed folder, TSV paths complete.
    const std::string base = opt.tsv ? prefix : std::string();

    if (!opt.recursive) {
        ListObjects(
            slot, startList,
            [&](const fsiObject& r) {
                const bool folder = r.Link != 0 || kvs_oGetMask(db, r.Id) == p.DirMaskId;
                emit(o, opt, r, folder, base, r.Name);
            },
            rec, flag);
    } else {
        // The path of each children list, kept as its folder is reported.
        std::unordered_map<int32_t, std::string> paths;
        paths.emplace(startList, base);
        int32_t lastList = -1;
        const std::string* lastPath = &base;
        auto parentPath = [&](int32_t list) -> const std::string& {
            if (list != lastList) {
                lastList = list;
                const auto it = paths.find(list);
                lastPath = it != paths.end() ? &it->second : &base;
            }
            return *lastPath;
        };
        EnumerateObjects(
            slot,
            [&](const fsiObject& r) {
                const std::string& parent = parentPath(r.List);
                emit(o, opt, r, true, parent, r.Name);
                if (r.Link < 1 || paths.count(r.Link) != 0)
                    return;
                std::string mine = parent;
                if (!mine.empty())
                    mine.push_back('\\');
                if (opt.tsv)
                    appendEscaped(mine, r.Name);
                else
                    mine += r.Name;
                paths.emplace(r.Link, std::move(mine));
            },
            [&](const fsiObject& r) { emit(o, opt, r, false, parentPath(r.List), r.Name); }, rec,
            flag, start, ENUM_FOLDER_NAMES | ENUM_FOLDER_DIZ);
    }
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
