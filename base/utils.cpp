/*
 * Trims, splits and converts texts and paths, matches wildcard masks and walks folder trees with
 * POSIX directory calls. MatchMask first rewrites a mask that ends in several stars. It then runs
 * a byte-wise matcher, which hands the whole match to a character-wise one at the first byte above
 * 127 that it would consume. WalkFolder reports the root and runs a Walker. For each open folder,
 * the Walker lists the files, rewinds the same stream and lists the sub-folders, refusing any
 * folder already on the open chain. Only the stopwatch keeps state between calls.
 */
#include "base/utils.h"

#include "platform/text/utf8.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <span>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// flags is a set of SepSlash and SepBackslash bits; with neither bit set no character counts, so
// the callers below strip or collapse nothing.
bool isSeparator(char c, int flags)
{
    return (c == '/' && (flags & SepSlash)) || (c == '\\' && (flags & SepBackslash));
}

bool isBlank(char c)
{
    // Read unsigned, so control bytes and the blank count, but UTF-8 bytes above 127 never do.
    return static_cast<unsigned char>(c) <= 32;
}

// For parts "a/", "/b", "c" with separator '/' and SepSlash: "a/" stays "a/", "/b" becomes "/b/"
// and then "b/", and "c" is left alone, giving "a/b/c".
std::string joinParts(std::span<const std::string_view> parts, char separator, int flags)
{
    std::string result;
    const std::size_t last = parts.empty() ? 0 : parts.size() - 1;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::string part(parts[i]);
        if (i != last) {
            // Stripping before appending leaves exactly one separator at each joint; the first
            // part keeps its leading separators, so an absolute root survives.
            part = ExcludeTrailingSeparators(part, flags);
            part += separator;
        }
        // This runs after the append, so a middle part that is empty or all separators shrinks to
        // "" and adds nothing.
        if (i > 0)
            part = ExcludeLeadingSeparators(part, flags);
        result += part;
    }
    return result;
}

// Bytes of the character at s[i]: one UTF-8 sequence, or one byte that is not
// part of one.
std::size_t charLength(std::string_view s, std::size_t i)
{
    if (static_cast<unsigned char>(s[i]) < 0x80)
        return 1;
    std::size_t next = i;
    // The length is how far decode moves next past i.
    kodal::text::decode(s, next);
    return next - i;
}

// Wildcard matching one character at a time, greedy with a single backtrack
// point (the last star): linear for ordinary masks, at worst name length
// times mask length. Kept out of matchStandard, whose loop then saves no
// registers.
[[gnu::noinline]] bool matchChars(std::string_view name, std::string_view mask)
{
    // starJ is npos until a star is seen; after that it holds the last star's position, and starI
    // holds the name position where that star currently stops.
    std::size_t i = 0, j = 0;
    std::size_t starJ = std::string_view::npos, starI = 0;
    while (i < name.size()) {
        if (j < mask.size() && mask[j] == '*') {
            starJ = j++;
            starI = i;
            continue;
        }
        if (j < mask.size()) {
            // A "?" or a literal consumes a whole character of the name, not one byte.
            const std::size_t n = charLength(name, i);
            if (mask[j] == '?') {
                i += n;
                ++j;
                continue;
            }
            // A literal matches only when the mask's character at j has the same byte length and
            // the same bytes.
            if (charLength(mask, j) == n && mask.substr(j, n) == name.substr(i, n)) {
                i += n;
                j += n;
                continue;
            }
        }
        if (starJ == std::string_view::npos)
            return false;
        // Backtrack: the last star takes one more character and matching resumes just after the
        // star. For name "ab" and mask "*b", 'a' fails against 'b', the star takes 'a', and 'b'
        // then matches.
        j = starJ + 1;
        starI += charLength(name, starI);
        i = starI;
    }
    while (j < mask.size() && mask[j] == '*')
        ++j;
    return j == mask.size();
}

// matchChars over bytes, for names and masks that are ASCII where they meet
// (nearly all). An ASCII byte is always a character of its own, so while each
// "?" and letter of the mask takes an ASCII byte, the stars take whole
// characters between them and bytes give the characters' answer. The first
// name byte above 127 that a "?" or a letter would take hands the match to
// matchChars.
bool matchStandard(std::string_view name, std::string_view mask)
{
    std::size_t i = 0, j = 0;
    std::size_t starJ = std::string_view::npos, starI = 0;
    // Set when a "?" or a literal would consume a byte above 127; the whole match is then redone
    // from the start by matchChars.
    bool chars = false;
    while (i < name.size()) {
        if (j < mask.size() && mask[j] == '*') {
            starJ = j++;
            starI = i;
        } else if (j < mask.size() && (mask[j] == '?' || mask[j] == name[i])) {
            if (static_cast<unsigned char>(name[i]) >= 0x80) {
                chars = true;
                break;
            }
            ++i;
            ++j;
        } else if (starJ != std::string_view::npos) {
            j = starJ + 1;
            // A star may take a byte above 127 here. Any later attempt to hand such a byte to "?"
            // or an equal literal ends the loop, and an ASCII literal never equals one.
            i = ++starI;
        } else {
            return false;
        }
    }
    if (chars)
        return matchChars(name, mask);
    while (j < mask.size() && mask[j] == '*')
        ++j;
    return j == mask.size();
}

// A mask ending in a run of two or more stars, which cannot match an exhausted
// name (only a lone final star can): the run needs at least one character, it
// means the same as "?*". Out of line, so that MatchMask needs no frame.
[[gnu::noinline]] bool matchTrailingStars(std::string_view name, std::string_view mask,
                                          std::size_t stars)
{
    // For mask "a**", stars is 2 and the mask becomes "a?*", which rejects "a" and accepts "ab".
    std::string adjusted(mask.substr(0, mask.size() - stars));
    adjusted += "?*";
    return matchStandard(name, adjusted);
}

// --- folder walk ---------------------------------------------------------

// Deeper trees are not entered: each level holds one open folder handle.
constexpr int kMaxWalkDepth = 1024;

// closedir also closes the descriptor that fdopendir took over, so a DirHandle owns both.
struct DirCloser
{
    void operator()(DIR* d) const { ::closedir(d); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

int openFolderAt(int parent, const char* name)
{
    // O_NOFOLLOW makes the open fail when the entry is a symbolic link, so no link is ever
    // entered.
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    // Cataloguing should not touch access times where the kernel lets us.
    int fd = ::openat(parent, name, flags | O_NOATIME);
    // O_NOATIME is refused with EPERM when the process does not own the folder; the open is then
    // repeated without it.
    if (fd < 0 && errno == EPERM)
        fd = ::openat(parent, name, flags);
    return fd;
}

// Holds the filters and callbacks of one WalkFolder call, together with the chain of folders
// currently open.
class Walker
{
public:
    // The callbacks and mask lists are kept by reference, so they must outlive the Walker; only
    // the excluded folders and the file mask are copied.
    Walker(std::string_view fileMask, const WalkFileCallback& onFile,
           const WalkFolderCallback& onFolder, bool recursive,
           const std::vector<std::string>& excludedFolders,
           const std::vector<std::string>& excludeMasks,
           const std::vector<std::string>& includeMasks)
        : m_onFile(onFile), m_onFolder(onFolder), m_recursive(recursive),
          m_excludeMasks(excludeMasks), m_includeMasks(includeMasks)
    {
        m_fileMask = kodal::text::toLower(fileMask);
        // Empty, "*.*" and "*" skip matching altogether. Through MatchMask, "*.*" would demand a
        // dot; here it means every file.
        m_allFiles = m_fileMask.empty() || m_fileMask == "*.*" || m_fileMask == "*";
        // Trailing separators are removed so that "/data/music/" compares equal to the
        // "/data/music" that isExcluded builds.
        for (const std::string& folder : excludedFolders)
            m_excludedFolders.push_back(ExcludeTrailingSeparators(folder, SepBoth));
    }

    void walk(const std::string& root, const std::string& openPath)
    {
        // m_root has no trailing separators, so root plus "/" plus a sub path has a single slash
        // at the joint.
        m_root = root;
        const int fd = ::open(openPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return;
        DirHandle dir(::fdopendir(fd));
        if (!dir) {
            ::close(fd);
            return;
        }
        enter(dir.get(), std::string(), std::string(), 0);
    }

private:
    // Files, then sub-folders, of the open folder dir (relative paths rel in
    // logical form and nativeRel in native form).
    void enter(DIR* dir, const std::string& rel, const std::string& nativeRel, int depth)
    {
        // The folder is identified by device and inode of the open descriptor, whatever path
        // reached it.
        struct stat st
        {
        };
        if (::fstat(::dirfd(dir), &st) != 0)
            return;
        const std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
        // A bind mount can make a folder its own descendant; links are never followed.
        for (const auto& ancestor : m_ancestors) {
            // Only the current chain is checked, so a folder reached again through a separate
            // branch is still walked.
            if (ancestor == id)
                return;
        }
        m_ancestors.push_back(id);
        if (m_onFile)
            listFiles(dir, rel);
        ::rewinddir(dir);
        listFolders(dir, rel, nativeRel, depth);
        m_ancestors.pop_back();
    }

    // A file passes three filters in turn: its lower-cased name against the file mask, its name as
    // found against any include mask, and its lower-cased name against each exclude mask, which is
    // used as given.
    bool wantFile(const std::string& name) const
    {
        if (!m_allFiles && !MatchMask(kodal::text::toLower(name), m_fileMask))
            return false;
        if (!m_includeMasks.empty()) {
            bool included = false;
            for (const std::string& mask : m_includeMasks) {
                if (MatchMask(name, mask)) {
                    included = true;
                    break;
                }
            }
            if (!included)
                return false;
        }
        if (!m_excludeMasks.empty()) {
            const std::string lower = kodal::text::toLower(name);
            for (const std::string& mask : m_excludeMasks) {
                if (MatchMask(lower, mask))
                    return false;
            }
        }
        return true;
    }

    void listFiles(DIR* dir, const std::string& rel)
    {
        const int dfd = ::dirfd(dir);
        while (const dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            // The DT_DIR test is a cheap early skip; when d_type is DT_UNKNOWN, the stat below
            // catches folders.
            if (name == "." || name == ".." || e->d_type == DT_DIR)
                continue;
            struct stat st
            {
            };
            // This reads the entry's own status without following links; an entry that cannot be
            // stat'ed is skipped.
            if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode))
                continue;
            if (!wantFile(name))
                continue;
            WalkEntry entry;
            entry.Name = name;
            entry.Size = static_cast<int64_t>(st.st_size);
            entry.ModifiedSeconds = static_cast<int64_t>(st.st_mtim.tv_sec);
            entry.ModifiedNanoseconds = static_cast<uint32_t>(st.st_mtim.tv_nsec);
            // For a symbolic link, size and time are the link's own.
            if (S_ISLNK(st.st_mode))
                entry.Attributes |= EntrySymlink;
            else if (S_ISREG(st.st_mode))
                entry.Attributes |= EntryRegular;
            else
                entry.Attributes |= EntrySpecial;
            if (name[0] == '.')
                entry.Attributes |= EntryHidden;
            // The root's files come out as "\a.mp3", deeper ones as "\music\a.mp3".
            m_onFile(rel + "\\" + name, entry);
        }
    }

    bool isExcluded(const std::string& nativeRel) const
    {
        if (m_excludedFolders.empty())
            return false;
        // nativeRel begins with "/": root "/data" and sub-folder "music" give "/data/music".
        const std::string full = m_root + nativeRel;
        for (const std::string& folder : m_excludedFolders) {
            if (kodal::text::equalsNoCase(folder, full))
                return true;
        }
        return false;
    }

    void listFolders(DIR* dir, const std::string& rel, const std::string& nativeRel, int depth)
    {
        const int dfd = ::dirfd(dir);
        while (const dirent* e = ::readdir(dir)) {
            // Hidden folders are not seen (this also skips "." and "..").
            if (e->d_name[0] == '.')
                continue;
            // d_type is only a hint; some file systems leave it as DT_UNKNOWN, and only then is
            // fstatat needed.
            bool isDir = e->d_type == DT_DIR;
            if (e->d_type == DT_UNKNOWN) {
                struct stat st
                {
                };
                isDir =
                    ::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
            }
            if (!isDir)
                continue;
            const std::string name = e->d_name;
            const std::string subRel = rel + "\\" + name;
            const std::string subNative = nativeRel + "/" + name;
            // An excluded folder gets no callback, and nothing below it is visited.
            if (isExcluded(subNative))
                continue;
            if (m_onFolder)
                m_onFolder(subRel, name);
            // The callback still fires at the depth limit. The root has depth 0, so depths up to
            // 1023 are entered, and folders one level deeper are reported but not opened.
            if (!m_recursive || depth + 1 >= kMaxWalkDepth)
                continue;
            // The folder is opened relative to its parent's descriptor, so its path is not
            // resolved again from the root.
            const int fd = openFolderAt(dfd, e->d_name);
            if (fd < 0)
                continue; // unreadable: contributes nothing
            DirHandle sub(::fdopendir(fd));
            if (!sub) {
                ::close(fd);
                continue;
            }
            enter(sub.get(), subRel, subNative, depth + 1);
        }
    }

    const WalkFileCallback& m_onFile;
    const WalkFolderCallback& m_onFolder;
    bool m_recursive;
    const std::vector<std::string>& m_excludeMasks;
    const std::vector<std::string>& m_includeMasks;
    std::vector<std::string> m_excludedFolders;
    std::string m_fileMask;
    bool m_allFiles = true;
    std::string m_root;
    // Device and inode of each folder from the root down to the one being listed.
    std::vector<std::pair<dev_t, ino_t>> m_ancestors;
};

// Set at static initialisation, so StopwatchSeconds without StartStopwatch counts from then.
std::chrono::steady_clock::time_point g_stopwatchStart = std::chrono::steady_clock::now();

} // namespace

std::string TrimText(std::string_view text)
{
    std::size_t begin = 0, end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return std::string(text.substr(begin, end - begin));
}

std::string KeepLineBreaks(std::string_view edited, std::string_view stored)
{
    // One CR LF anywhere in stored is enough to turn every lone LF of edited into CR LF.
    if (stored.find("\r\n") == std::string_view::npos)
        return std::string(edited);
    std::string out;
    out.reserve(edited.size() + edited.size() / 16);
    for (std::size_t i = 0; i < edited.size(); ++i) {
        // An LF already preceded by CR is left alone, so "a\r\nb\nc" becomes "a\r\nb\r\nc" without
        // doubling.
        if (edited[i] == '\n' && (i == 0 || edited[i - 1] != '\r'))
            out += '\r';
        out += edited[i];
    }
    return out;
}

std::string ReplaceControlChars(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 32)
            c = ' ';
    }
    return out;
}

int SplitText(std::string_view text, std::string_view separator, std::vector<std::string>& target,
              bool trim, bool skipEmpty)
{
    target.clear();
    auto add = [&](std::string_view part) {
        std::string entry = trim ? TrimText(part) : std::string(part);
        if (!(skipEmpty && entry.empty()))
            target.push_back(std::move(entry));
    };
    if (separator.empty()) {
        add(text);
        return static_cast<int>(target.size());
    }
    // Appending one separator lets the loop emit the last part too: "a,,b" with "," is read as
    // "a,,b," and gives "a", "", "b". An empty text gives one empty part.
    const std::string rest = std::string(text) + std::string(separator);
    std::size_t start = 0;
    for (std::size_t pos; (pos = rest.find(separator, start)) != std::string::npos;) {
        add(std::string_view(rest).substr(start, pos - start));
        start = pos + separator.size();
    }
    return static_cast<int>(target.size());
}

std::string ExcludeTrailingSeparators(std::string_view text, int flags)
{
    std::size_t end = text.size();
    while (end > 0 && isSeparator(text[end - 1], flags))
        --end;
    return std::string(text.substr(0, end));
}

std::string ExcludeLeadingSeparators(std::string_view text, int flags)
{
    std::size_t begin = 0;
    while (begin < text.size() && isSeparator(text[begin], flags))
        ++begin;
    return std::string(text.substr(begin));
}

std::string IncludeTrailingChar(std::string_view text, char c)
{
    std::string out(text);
    if (out.empty() || out.back() != c)
        out += c;
    return out;
}

std::string CollapseSeparators(std::string_view text, int firstPos, int flags)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // beforeFirst holds for 1-based positions below firstPos. With firstPos 3, two leading
        // separators are both kept, while a later doubled separator keeps only its first
        // character. A firstPos of 0 or 1 collapses from the start.
        const bool beforeFirst = static_cast<long long>(i) + 1 < static_cast<long long>(firstPos);
        // The previous character is tested even when it lies before firstPos, so a separator at
        // firstPos that follows one is dropped.
        if (!beforeFirst && i > 0 && isSeparator(text[i], flags) && isSeparator(text[i - 1], flags))
            continue;
        out += text[i];
    }
    return out;
}

std::string JoinPath(std::initializer_list<std::string_view> parts, char separator, int flags)
{
    return joinParts(std::span<const std::string_view>(parts.begin(), parts.size()), separator,
                     flags);
}

std::string JoinPath(const std::vector<std::string>& parts, char separator, int flags)
{
    const std::vector<std::string_view> views(parts.begin(), parts.end());
    return joinParts(views, separator, flags);
}

bool MatchMask(std::string_view name, std::string_view mask)
{
    std::size_t stars = 0;
    while (stars < mask.size() && mask[mask.size() - 1 - stars] == '*')
        ++stars;
    // Counts the run of stars at the end: "a**" gives 2 and goes to the rewrite, while "a*" gives
    // 1 and "*" alone matches an empty name.
    if (stars >= 2)
        return matchTrailingStars(name, mask, stars);
    return matchStandard(name, mask);
}

std::string NativePath(std::string_view logical)
{
    std::string out(logical);
#ifndef _WIN32
    for (char& c : out) {
        if (c == '\\')
            c = '/';
    }
#endif
    return out;
}

std::string LogicalPath(std::string_view native)
{
    std::string out(native);
    for (char& c : out) {
        if (c == '/')
            c = '\\';
    }
    return out;
}

std::string ShownPath(std::string_view logical, std::string_view separator)
{
    // A separator may be several characters, and each backslash becomes all of them.
    if (separator.empty() || separator == "\\")
        return std::string(logical);
    std::string out;
    out.reserve(logical.size());
    for (const char c : logical) {
        if (c == '\\')
            out += separator;
        else
            out += c;
    }
    return out;
}

std::string LogicalFromShown(std::string_view shown, std::string_view separator)
{
    // Only a one-character separator can be mapped back; a longer one leaves the text unchanged.
    if (separator.size() != 1 || separator == "\\")
        return std::string(shown);
    std::string out(shown);
    for (char& c : out) {
        if (c == separator.front())
            c = '\\';
    }
    return out;
}

void WalkFolder(const std::string& root, std::string_view fileMask, const WalkFileCallback& onFile,
                const WalkFolderCallback& onFolder, bool recursive,
                const std::vector<std::string>& excludedFolders,
                const std::vector<std::string>& excludeMasks,
                const std::vector<std::string>& includeMasks, bool rootMark)
{
    const std::string base = ExcludeTrailingSeparators(root, SepBoth);
    // "/" loses its only character; the file system still needs it to open the root.
    const std::string openPath = base.empty() && !root.empty() ? std::string("/") : base;

    if (onFolder) {
        // rootMark chooses whether the root's relative path and name are "\" or empty.
        const std::string mark = rootMark ? "\\" : "";
        onFolder(mark, mark);
    }
    Walker walker(fileMask, onFile, onFolder, recursive, excludedFolders, excludeMasks,
                  includeMasks);
    walker.walk(base, openPath);
}

void WalkFolderSimple(const std::string& root, const WalkFileCallback& onFile,
                      const WalkFolderCallback& onFolder, bool recursive)
{
    WalkFolder(root, "*.*", onFile, onFolder, recursive, {}, {}, {}, true);
}

void StartStopwatch()
{
    g_stopwatchStart = std::chrono::steady_clock::now();
}

double StopwatchSeconds()
{
    const auto elapsed = std::chrono::steady_clock::now() - g_stopwatchStart;
    const double ms = std::chrono::duration<double, std::milli>(elapsed).count();
    // Rounded to whole milliseconds first: 1234.6 ms gives 1235, then 1.235 seconds.
    return std::round(ms) / 1000.0;
}

std::string BracketText(std::string_view text)
{
    std::string_view rest = text;
    const std::size_t open = rest.find('[');
    if (open != std::string_view::npos) {
        rest.remove_prefix(open + 1);
        // At most 255 characters, never splitting one.
        std::size_t i = 0;
        // decode advances i one character at a time, so the cut after 255 characters falls on a
        // character boundary.
        for (int count = 0; count < 255 && i < rest.size(); ++count)
            kodal::text::decode(rest, i);
        rest = rest.substr(0, i);
    }
    // The closing bracket is searched only within that window. Without "[", the first "]" still
    // cuts the text, so "x] y" gives "x".
    const std::size_t close = rest.find(']');
    if (close != std::string_view::npos)
        rest = rest.substr(0, close);
    return TrimText(rest);
}

std::string FormatValuesWithVariants(const TValueList& values, std::string_view separator)
{
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            out += separator;
        // Variants take their stored text S; every other value goes through FormatValue.
        out += values[i].VType == vtVariant ? values[i].S : FormatValue(values[i]);
    }
    return out;
}

bool ForEachFolderEntry(const std::string& path, const FolderEntryVisitor& visit)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Once fdopendir succeeds, dir owns fd, so the visitor must not close the descriptor it is
    // given.
    DirHandle dir(::fdopendir(fd));
    if (!dir) {
        ::close(fd);
        return false;
    }
    while (const dirent* e = ::readdir(dir.get())) {
        const std::string_view name = e->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st
        {
        };
        // An entry whose status cannot be read is skipped without notice.
        if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
            visit(fd, name, st);
    }
    return true;
}
