// INI files as language packs use them: a reader that takes any bytes and
// keeps what it can make sense of, and a writer that replaces a file
// atomically. The rules follow the Windows profile functions the packs come
// from:
//  - lines end in LF or CR LF; a UTF-8 byte-order mark before the first line
//    is skipped; NUL bytes are dropped;
//  - blank lines and lines whose first non-blank character is ";" are comments;
//  - "[name]" opens a section: the name is the text between "[" and the first
//    "]", trimmed; "[]" opens the section with the empty name; a "[" line
//    without "]" is ignored;
//  - "key=value": the key is the text before the first "=", the value
//    everything after it, both trimmed of blanks and tabs; one pair of double
//    or single quotes around the whole value is removed, which is how a value
//    keeps blanks at its ends; nothing else is unescaped (";" in a value is
//    part of the value);
//  - sections and keys are matched without regard to letter case; the first
//    value of a key wins, and a section named twice continues the first one;
//  - key lines before the first section, lines without "=" and lines with an
//    empty key are ignored;
//  - only the first kMaxFileBytes of a file are read, lines longer than
//    kMaxLineBytes are skipped, and at most kMaxEntries keys and kMaxSections
//    sections are kept.
// Texts are bytes: decoding a pack's code page is the caller's business.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class IniFile
{
public:
    static constexpr std::size_t kMaxFileBytes = std::size_t{4} << 20;
    static constexpr std::size_t kMaxLineBytes = std::size_t{64} << 10;
    static constexpr std::size_t kMaxEntries = 100000;
    static constexpr std::size_t kMaxSections = 10000;

    void clear();
    // Replaces the contents with what text holds.
    void parse(std::string_view text);
    // Replaces the contents with the file's; false (and empty) when the file
    // cannot be read or is not a regular file.
    bool load(const std::string& path);

    bool hasSection(std::string_view section) const;
    bool hasKey(std::string_view section, std::string_view key) const;
    std::string readString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;

    // Sets a value, creating its section and key at the end when new. False,
    // and nothing changed, when the pair cannot be stored in an INI file: a
    // line break or NUL anywhere, "]" in the section name, "=" in the key, a
    // key that is empty or starts with ";" or "[", or a name with blanks at
    // its ends.
    bool writeString(std::string_view section, std::string_view key, std::string_view value);

    std::vector<std::string> sectionNames() const;
    // The keys and values of a section in file order (empty when absent).
    std::vector<std::pair<std::string, std::string>> entries(std::string_view section) const;

    // The file text: sections in order, CR LF line ends, values quoted where
    // reading them back needs it.
    std::string toText() const;
    // Writes toText() to path through a temporary file in the same folder
    // (flushed to disk, then renamed over path). On failure path is left as
    // it was and error, when given, says why.
    [[nodiscard]] bool save(const std::string& path, std::string* error = nullptr) const;

    // Reads at most maxBytes of a regular file (FIFOs and devices are refused).
    static bool readFileBytes(const std::string& path, std::string& out,
                              std::size_t maxBytes = kMaxFileBytes);
    // Replaces path with bytes atomically, as save() does.
    [[nodiscard]] static bool writeFileAtomically(const std::string& path, std::string_view bytes,
                                                  std::string* error = nullptr);

private:
    struct Entry
    {
        std::string key;
        std::string value;
    };
    struct Section
    {
        std::string name;
        std::vector<Entry> entries;
        std::unordered_map<std::string, std::size_t> index; // folded key -> entry
    };

    Section* findSection(std::string_view name);
    const Section* findSection(std::string_view name) const;
    Section* addSection(std::string_view name); // null when the limit is reached
    void addEntry(Section& section, std::string_view key, std::string_view value);

    std::vector<Section> m_sections;
    std::unordered_map<std::string, std::size_t> m_sectionIndex; // folded name -> section
    std::size_t m_entryCount = 0;
};
