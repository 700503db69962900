/*
 * Keeps INI text as an ordered list of sections, each holding its entries in file order plus a map
 * from case-folded key to entry position, with a second map from case-folded section name to
 * section position. parse() and writeString() are the only ways in; both go through addSection()
 * and addEntry(), which enforce the section and entry limits and the first-value-wins rule.
 * toText() writes the same structure back, quoting values so that parse() reads them unchanged,
 * and save() hands that text to an atomic file replace. Lookups fold the name on every call, so
 * stored keys and names keep their original spelling.
 */
#include "core/settings/inifile.h"

#include "platform/io/atomicfile.h"
#include "platform/io/files.h"
#include "platform/text/utf8.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The CR is a blank, so trimming a line split at LF also drops the CR of a CR LF line end.
constexpr std::string_view kBlanks = " \t\r";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Returns a view into s, so the result must not outlive it; a string of blanks only gives an empty
// view.
std::string_view trim(std::string_view s)
{
    const auto first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(kBlanks);
    return s.substr(first, last - first + 1);
}

bool isQuote(char c)
{
    return c == '"' || c == '\'';
}

// A value whose ends a reader would change (trimming, quote removal) is
// written inside double quotes.
bool needsQuotes(std::string_view value)
{
    if (value.empty())
        return false;
    // A value such as " a" or "a\t" would lose its blanks when read back, so it is quoted.
    if (trim(value).size() != value.size())
        return true;
    // A value such as "x" in double quotes would lose that pair when read back; wrapped once more,
    // the reader strips only the outer pair and gets the original.
    return value.size() >= 2 && isQuote(value.front()) && value.front() == value.back();
}

bool hasLineBreakOrNul(std::string_view s)
{
    // The explicit length 3 keeps the NUL in the set; the bare literal would end at it.
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

} // namespace

void IniFile::clear()
{
    m_sections.clear();
    m_sectionIndex.clear();
    m_entryCount = 0;
}

void IniFile::parse(std::string_view text)
{
    clear();
    // The mark is dropped only at the very start of the text.
    if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom)
        text.remove_prefix(kUtf8Bom.size());

    Section* current = nullptr;
    std::string line;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view raw = text.substr(0, end);
        // A last line without LF is consumed whole, which ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // The whole line is skipped, section headers included, so the keys that follow go on into
        // the section before it.
        if (raw.size() > kMaxLineBytes)
            continue;

        // One buffer is reused for every line; content below is a view into it and is valid only
        // until the next line clears it.
        line.clear();
        for (char c : raw) {
            if (c != '\0')
                line.push_back(c);
        }
        const std::string_view content = trim(line);
        if (content.empty() || content.front() == ';')
            continue;

        if (content.front() == '[') {
            // Text after the first "]" is ignored: "[ Main ]x" opens "Main".
            const auto close = content.find(']');
            if (close == std::string_view::npos)
                continue;
            const std::string_view name = trim(content.substr(1, close - 1));
            // A name already seen, in any letter case, switches back to that section instead of
            // adding a second one.
            current = findSection(name);
            // addSection() gives null at the section limit, so the keys under this header are
            // dropped until a known section follows.
            if (!current)
                current = addSection(name);
            continue;
        }

        const auto equals = content.find('=');
        // Keys before the first header, or after a header refused at the limit, have no section
        // and are skipped.
        if (!current || equals == std::string_view::npos)
            continue;
        const std::string_view key = trim(content.substr(0, equals));
        std::string_view value = trim(content.substr(equals + 1));
        if (key.empty())
            continue;
        // Exactly one matching pair is removed: 'a' gives a, "a' stays as it is.
        if (value.size() >= 2 && isQuote(value.front()) && value.front() == value.back())
            value = value.substr(1, value.size() - 2);
        addEntry(*current, key, value);
    }
}

// On a read failure the contents are cleared, so nothing of an earlier file is left.
bool IniFile::load(const std::string& path)
{
    std::string bytes;
    if (!readFileBytes(path, bytes)) {
        clear();
        return false;
    }
    parse(bytes);
    return true;
}

bool IniFile::hasSection(std::string_view section) const
{
    return findSection(section) != nullptr;
}

bool IniFile::hasKey(std::string_view section, std::string_view key) const
{
    const Section* s = findSection(section);
    return s && s->index.count(kodal::text::foldKey(key)) != 0;
}

std::string IniFile::readString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const
{
    if (const Section* s = findSection(section)) {
        const auto it = s->index.find(kodal::text::foldKey(key));
        if (it != s->index.end())
            return s->entries[it->second].value;
    }
    return std::string(defaultValue);
}

bool IniFile::writeString(std::string_view section, std::string_view key, std::string_view value)
{
    // These checks refuse any pair that parse() would read back differently.
    if (hasLineBreakOrNul(section) || hasLineBreakOrNul(key) || hasLineBreakOrNul(value))
        return false;
    // A "]" would end the header early, and blanks at the ends would be trimmed away on reading.
    if (section.find(']') != std::string_view::npos || trim(section).size() != section.size())
        return false;
    // An "=" would split the key, a leading ";" would make the line a comment and a leading "[" a
    // section header.
    if (key.empty() || key.find('=') != std::string_view::npos || key.front() == ';' ||
        key.front() == '[' || trim(key).size() != key.size())
        return false;

    Section* s = findSection(section);
    if (!s)
        s = addSection(section);
    // addSection() gave null because kMaxSections sections exist already.
    if (!s)
        return false;
    const auto it = s->index.find(kodal::text::foldKey(key));
    // An existing key, matched in any letter case, gets the new value but keeps its first
    // spelling.
    if (it != s->index.end()) {
        s->entries[it->second].value = std::string(value);
        return true;
    }
    // addEntry() returns nothing, so the count tells whether the entry limit refused the key.
    const std::size_t before = m_entryCount;
    addEntry(*s, key, value);
    return m_entryCount != before;
}

std::vector<std::string> IniFile::sectionNames() const
{
    std::vector<std::string> names;
    names.reserve(m_sections.size());
    for (const Section& s : m_sections)
        names.push_back(s.name);
    return names;
}

std::vector<std::pair<std::string, std::string>> IniFile::entries(std::string_view section) const
{
    std::vector<std::pair<std::string, std::string>> result;
    if (const Section* s = findSection(section)) {
        result.reserve(s->entries.size());
        for (const Entry& e : s->entries)
            result.emplace_back(e.key, e.value);
    }
    return result;
}

std::string IniFile::toText() const
{
    std::string text;
    for (std::size_t i = 0; i < m_sections.size(); ++i) {
        const Section& s = m_sections[i];
        // An empty line separates sections; none precedes the first one.
        if (i > 0)
            text += "\r\n";
        text += "[" + s.name + "]\r\n";
        for (const Entry& e : s.entries) {
            text += e.key;
            text += '=';
            if (needsQuotes(e.value))
                text += "\"" + e.value + "\"";
            else
                text += e.value;
            text += "\r\n";
        }
    }
    return text;
}

bool IniFile::save(const std::string& path, std::string* error) const
{
    return writeFileAtomically(path, toText(), error);
}

bool IniFile::readFileBytes(const std::string& path, std::string& out, std::size_t maxBytes)
{
    out.clear();
    // O_NONBLOCK keeps opening a FIFO from waiting for a writer, so fstat() below can refuse it at
    // once.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    // A negative size reads as zero, and a larger file is cut at maxBytes: a 10 MiB file with the
    // default limit gives its first 4 MiB.
    const std::size_t expected =
        std::min<std::size_t>(maxBytes, static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)));
    out.resize(expected);
    // Fewer bytes when the file shrank meanwhile.
    const long long got = readFully(fd, out.data(), expected);
    ::close(fd);
    // A read error leaves out empty and makes the result false.
    out.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return got >= 0;
}

bool IniFile::writeFileAtomically(const std::string& path, std::string_view bytes,
                                  std::string* error)
{
    // The temporary name does not end in ".ini", so a folder walk for packs
    // never picks up a half-written file.
    FileResult r = replaceFile(path, bytes);
    // The message is moved out only when the caller asked for it.
    if (!r.ok() && error)
        *error = std::move(r.message);
    return r.ok();
}

IniFile::Section* IniFile::findSection(std::string_view name)
{
    const auto it = m_sectionIndex.find(kodal::text::foldKey(name));
    // The pointer stays valid only until the next addSection(), whose push_back may move every
    // section.
    return it == m_sectionIndex.end() ? nullptr : &m_sections[it->second];
}

const IniFile::Section* IniFile::findSection(std::string_view name) const
{
    const auto it = m_sectionIndex.find(kodal::text::foldKey(name));
    return it == m_sectionIndex.end() ? nullptr : &m_sections[it->second];
}

IniFile::Section* IniFile::addSection(std::string_view name)
{
    // At the limit nothing is added and the caller gets null.
    if (m_sections.size() >= kMaxSections)
        return nullptr;
    // The index entry is made before the push, so it holds the position the new section is about
    // to take.
    m_sectionIndex.emplace(kodal::text::foldKey(name), m_sections.size());
    m_sections.push_back(Section{std::string(name), {}, {}});
    return &m_sections.back();
}

void IniFile::addEntry(Section& section, std::string_view key, std::string_view value)
{
    // The entry limit counts keys over all sections together, not per section.
    if (m_entryCount >= kMaxEntries)
        return;
    // The first value of a key wins, as the profile functions read it.
    if (!section.index.emplace(kodal::text::foldKey(key), section.entries.size()).second)
        return;
    section.entries.push_back(Entry{std::string(key), std::string(value)});
    ++m_entryCount;
}
