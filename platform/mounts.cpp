/*
 * Turns the kernel's mountinfo text into MountEntry records and finds the mount that holds a path.
 * readMountTable takes either the view's inline text or the capped file and hands it to
 * parseMountInfo, which cuts the text into lines and lets parseLine split each line into fields
 * around the "-" separator. Callers pass a path through resolvePathForMount first, because
 * findMountOf matches only absolute paths, by whole leading components.
 */
#include "platform/mounts.h"

#include "platform/io/files.h"

#include <charconv>
#include <cstdlib>

namespace {

// Big container hosts list thousands of mounts; anything past this is not a
// mount table.
constexpr std::size_t kMountInfoCap = 64u << 20;

bool isOctal(char c)
{
    return c >= '0' && c <= '7';
}

// Succeeds only when the whole field is a number: "12a", an empty field or a value too big for Int
// all give false.
template <typename Int>
bool parseNumber(std::string_view s, Int& out)
{
    if (s.empty())
        return false;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), out);
    return res.ec == std::errc() && res.ptr == s.data() + s.size();
}

// Splits on blanks; mountinfo never has empty fields (paths are escaped).
std::vector<std::string_view> splitFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start)
            fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

bool parseLine(std::string_view line, MountEntry& e)
{
    const auto f = splitFields(line);
    // id, parent, maj:min, root, mount point, options, [optional...], "-", type, source, super
    if (f.size() < 10)
        return false;
    // The optional fields start at index 6 and run up to "-". In "36 35 98:0 /a /b rw master:1 -
    // ext3 /dev/root rw", sep is 7, the type is f[8], the source f[9] and the super options f[10].
    std::size_t sep = 6;
    while (sep < f.size() && f[sep] != "-")
        ++sep;
    // The type and the source must follow "-", while the super options may be missing. When no "-"
    // is found, sep equals f.size() and the line is rejected.
    if (sep + 3 > f.size())
        return false;
    if (!parseNumber(f[0], e.id) || !parseNumber(f[1], e.parentId))
        return false;
    const auto colon = f[2].find(':');
    if (colon == std::string_view::npos || !parseNumber(f[2].substr(0, colon), e.major) ||
        !parseNumber(f[2].substr(colon + 1), e.minor))
        return false;
    e.root = unescapeMountField(f[3]);
    e.mountPoint = unescapeMountField(f[4]);
    if (e.mountPoint.empty() || e.mountPoint.front() != '/')
        return false;
    e.options = std::string(f[5]);
    e.fsType = unescapeMountField(f[sep + 1]);
    e.source = unescapeMountField(f[sep + 2]);
    e.superOptions = sep + 3 < f.size() ? std::string(f[sep + 3]) : std::string();
    return true;
}

bool isPrefixAtBoundary(std::string_view mountPoint, std::string_view path)
{
    // The root mount holds every absolute path. Any other mount point "/mnt" matches "/mnt" and
    // "/mnt/a" but not "/mnt2", which is why the next character must be "/" or the end.
    if (mountPoint == "/")
        return !path.empty() && path.front() == '/';
    if (path.size() < mountPoint.size() || path.substr(0, mountPoint.size()) != mountPoint)
        return false;
    return path.size() == mountPoint.size() || path[mountPoint.size()] == '/';
}

} // namespace

const SystemView& realSystem()
{
    static const SystemView view;
    return view;
}

std::string unescapeMountField(std::string_view field)
{
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        // The test i + 3 < size keeps all three digits inside the field. "a\040b" becomes "a b".
        // "\777" (511) does not fit in a byte and stays literal, as does a backslash near the end.
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) &&
            isOctal(field[i + 2]) && isOctal(field[i + 3])) {
            const int v =
                (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            if (v <= 0xFF) {
                out.push_back(static_cast<char>(v));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

std::vector<MountEntry> parseMountInfo(std::string_view text)
{
    std::vector<MountEntry> mounts;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        // A last line without a newline ends at the end of the text, and pos then passes the end,
        // so a trailing newline adds no extra line. Blank or malformed lines fail parseLine and
        // are dropped.
        if (end == std::string_view::npos)
            end = text.size();
        MountEntry e;
        if (parseLine(text.substr(pos, end - pos), e))
            mounts.push_back(std::move(e));
        pos = end + 1;
    }
    return mounts;
}

std::vector<MountEntry> readMountTable(const SystemView& view)
{
    if (view.useMountInfoText)
        return parseMountInfo(view.mountInfoText);
    std::string text;
    // mountinfo reports size 0, so it is read to its end, not by its size.
    if (!readSmallFile(view.mountInfoFile, kMountInfoCap, text))
        return {};
    return parseMountInfo(text);
}

const MountEntry* findMountOf(const std::vector<MountEntry>& mounts, std::string_view path)
{
    const MountEntry* best = nullptr;
    for (const auto& m : mounts) {
        if (!isPrefixAtBoundary(m.mountPoint, path))
            continue;
        // Using ">=" lets a later entry of equal length replace an earlier one, so an over-mounted
        // point resolves to the entry listed last.
        if (!best || m.mountPoint.size() >= best->mountPoint.size())
            best = &m;
    }
    return best;
}

std::string normalizeAbsolutePath(std::string_view path)
{
    std::vector<std::string_view> parts;
    std::size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && path[i] == '/')
            ++i;
        const std::size_t start = i;
        while (i < path.size() && path[i] != '/')
            ++i;
        const auto part = path.substr(start, i - start);
        // Empty parts come from repeated or trailing slashes. A ".." at the top is dropped, so
        // "//a/./b/../c/" gives "/a/c" and "/../x" gives "/x". No links are followed.
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string out;
    for (const auto& p : parts) {
        out += '/';
        out += p;
    }
    return out.empty() ? std::string("/") : out;
}

std::string resolvePathForMount(std::string_view path)
{
    if (path.empty())
        return {};
    const std::string p(path);
    // With a null buffer, realpath allocates the result, which is copied and then freed. It fails
    // for a path that does not exist, and the lexical fallback below takes over.
    if (char* real = ::realpath(p.c_str(), nullptr)) {
        std::string out(real);
        std::free(real);
        return out;
    }
    if (p.front() == '/')
        return normalizeAbsolutePath(p);
    std::string cwd;
    // A relative path that does not exist is joined to the current folder: "x/../y" in "/home/u"
    // gives "/home/u/y". When the current folder cannot be read, the result is empty.
    if (!currentFolder(cwd))
        return {};
    return normalizeAbsolutePath(cwd + "/" + p);
}
