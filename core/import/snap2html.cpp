// Snap2HTML pages: the listing lives in the page's script as one array per
// folder, D.p(["PATH*0*TIME", "NAME*SIZE*TIME", ..., TOTAL, "SUBFOLDERS"]).
// Pages of the 2.0 series write sizes in decimal and times as en-US date
// texts; later pages, whose data sits between "[DIR DATA]" marker comments,
// write sizes in base 36 and times as Unix seconds.
#include "core/import/importreaders.h"
#include "core/import/looseparse.h"
#include "platform/text/utf8.h"

#include <vector>

namespace {

// Passed to in.line as the longest line accepted; jsArray works within one line, so a folder's
// whole array, with all its entries, must fit in one line of up to 64 MiB.
constexpr std::size_t kMaxSnapLine = std::size_t{64} << 20;

// One array element: text is true for a quoted string, with its unescaped contents in value;
// otherwise value holds the bare token as written.
struct Element
{
    bool text = false;
    std::string value;
};

// A JavaScript string at s[i] (i on the quote); i ends after it.
bool jsString(std::string_view s, std::size_t& i, std::string& out)
{
    const char quote = s[i++];
    out.clear();
    while (i < s.size()) {
        const char c = s[i++];
        if (c == quote)
            return true;
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (i >= s.size())
            return false;
        const char e = s[i++];
        switch (e) {
        case 'n':
            out.push_back('\n');
            break;
        case 't':
            out.push_back('\t');
            break;
        case 'r':
            out.push_back('\r');
            break;
        case 'u': {
            if (i + 4 > s.size())
                return false;
            char32_t cp = 0;
            for (int k = 0; k < 4; ++k) {
                const char h = s[i++];
                cp <<= 4;
                if (h >= '0' && h <= '9')
                    cp |= static_cast<char32_t>(h - '0');
                else if (h >= 'a' && h <= 'f')
                    cp |= static_cast<char32_t>(h - 'a' + 10);
                else if (h >= 'A' && h <= 'F')
                    cp |= static_cast<char32_t>(h - 'A' + 10);
                else
                    return false;
            }
            if (cp >= 0xd800 && cp <= 0xdfff)
                cp = 0xfffd;
            kodal::text::encode(cp, out);
            break;
        }
        default:
            out.push_back(e);
            break;
        }
    }
    return false;
}

// The elements of the array that starts at s[i] ('['); false when malformed.
bool jsArray(std::string_view s, std::size_t i, std::vector<Element>& out)
{
    out.clear();
    ++i;
    std::string value;
    while (i < s.size()) {
        const char c = s[i];
        // Commas and whitespace are skipped alike, so empty slots as in [1,,2] add no element.
        if (c == ' ' || c == '\t' || c == ',' || c == '\n' || c == '\r') {
            ++i;
        } else if (c == ']') {
            return true;
        } else if (c == '"' || c == '\'') {
            if (!jsString(s, i, value))
                return false;
            out.push_back({true, value});
        } else {
            // A bare token runs to the next comma or closing bracket, keeping trailing spaces, as
            // in "12 " before "]".
            const std::size_t start = i;
            while (i < s.size() && s[i] != ',' && s[i] != ']')
                ++i;
            out.push_back({false, std::string(s.substr(start, i - start))});
        }
    }
    return false;
}

// Letters of either case count as digits 10 to 35, and any digit at or above base rejects the
// whole text: "1z" is 1*36+35 = 71 in base 36 but fails in base 10. Empty text and text over 14
// characters fail.
bool parseInteger(std::string_view text, int base, int64_t& out)
{
    if (text.empty() || text.size() > 14)
        return false;
    int64_t v = 0;
    for (char c : text) {
        int d = -1;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'z')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'Z')
            d = c - 'A' + 10;
        if (d < 0 || d >= base)
            return false;
        v = v * base + d;
    }
    out = v;
    return true;
}

// "NAME*SIZE*TIME": the name may hold "*" only where the page's author's
// file system allowed it, so the two last stars split.
bool splitEntry(std::string_view e, std::string_view& name, std::string_view& size,
                std::string_view& time)
{
    // rfind keeps any star in the name: "a*b*12*1700000000" gives name "a*b", size "12", time
    // "1700000000".
    const std::size_t last = e.rfind('*');
    if (last == std::string_view::npos || last == 0)
        return false;
    const std::size_t mid = e.rfind('*', last - 1);
    if (mid == std::string_view::npos)
        return false;
    name = e.substr(0, mid);
    size = e.substr(mid + 1, last - mid - 1);
    time = e.substr(last + 1);
    return true;
}

} // namespace

// Each D.p array yields a folder object and one object per entry; the first array read sets the
// volume, and its path is the root cut from every later folder path.
bool ReadSnap2Html(ImportInput& in, ImportSink& sink, std::string& error)
{
    std::string line;
    std::vector<Element> elements;
    bool markers = false;
    bool started = false;
    std::string root;
    std::string path;
    std::string full;
    uint64_t folders = 0;
    uint64_t lines = 0;
    while (!sink.stopped() && in.line(line, kMaxSnapLine)) {
        // Reports progress once every 256 lines.
        if ((++lines & 0xff) == 0)
            sink.progress(in.fileBytesRead());
        // The flag stays set for every later line, switching sizes to base 36 and times to Unix
        // seconds from then on.
        if (line.find("[DIR DATA]") != std::string::npos)
            markers = true;
        // Several arrays may share one line; at + 4 is the '[' and the next search starts past
        // this "D.p(".
        for (std::size_t at = line.find("D.p(["); at != std::string::npos;
             at = line.find("D.p([", at + 5)) {
            if (!jsArray(line, at + 4, elements) || elements.empty() || !elements[0].text) {
                sink.skipped("folder arrays that could not be read");
                continue;
            }
            std::string_view dirName, dirSize, dirTime;
            if (!splitEntry(elements[0].value, dirName, dirSize, dirTime)) {
                sink.skipped("folder arrays that could not be read");
                continue;
            }
            ++folders;
            // The volume takes the root's last path part once trailing separators are dropped:
            // "D:\Photos\" gives "Photos", and "C:\" gives "C:" and then "C".
            if (!started) {
                root.assign(dirName);
                ImportVolume v;
                std::string_view r = root;
                while (r.size() > 1 && (r.back() == '\\' || r.back() == '/'))
                    r.remove_suffix(1);
                const std::size_t cut = r.find_last_of("\\/");
                v.Name = std::string(
                    cut == std::string_view::npos || cut + 1 >= r.size() ? r : r.substr(cut + 1));
                if (v.Name.size() == 2 && v.Name[1] == ':')
                    v.Name.pop_back(); // "C:" names the drive "C"
                v.Root = root;
                sink.volume(v);
                started = true;
            }
            std::string_view below = dirName;
            // With root "D:\Photos", "D:\Photos\2004" leaves "\2004"; the root's own array leaves
            // an empty path and sends no folder object.
            if (below.starts_with(root))
                below.remove_prefix(root.size());
            else
                sink.skipped("folders outside the page's top folder (placed at the top)");
            path.assign(below);
            if (!path.empty()) {
                ImportObject folder;
                folder.Path = path;
                folder.Folder = true;
                sink.object(folder);
            }
            // Stops at the first bare element, the folder's TOTAL, so no later element is read; a
            // text without two stars is passed over.
            for (std::size_t k = 1; k < elements.size() && elements[k].text; ++k) {
                std::string_view name, size, time;
                if (!splitEntry(elements[k].value, name, size, time)) {
                    // The last text is the list of sub-folders.
                    continue;
                }
                ImportObject o;
                // Entries of the root folder get paths such as "/a.txt", those below it
                // "\2004/a.txt".
                full = path + "/" + std::string(name);
                o.Path = full;
                int64_t value = 0;
                // Under markers, size "zz" is 35*36+35 = 1295 bytes; a size that fails to parse is
                // counted as skipped.
                if (parseInteger(size, markers ? 36 : 10, value))
                    o.Size = value;
                else
                    sink.skipped("sizes that are no number (kept as 0)");
                // A time that fails as Unix seconds, or any time without markers, goes to
                // ParseDateText in its month-first order.
                if (markers && parseInteger(time, 10, value))
                    o.Time = PackedFromUnix(value);
                else
                    o.Time = ParseDateText(time);
                sink.object(o);
            }
        }
    }
    if (in.failed())
        return false;
    // A stopped import is not faulted for finding no folders.
    if (folders == 0 && !sink.stopped()) {
        error = "holds no Snap2HTML folder data";
        return false;
    }
    return true;
}
