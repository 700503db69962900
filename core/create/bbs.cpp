/*
 * Fills the description item of catalogued file and folder objects from three sources: the ID3v1
 * tag block of a .mp3 file, the first bytes and lines of files whose lower-cased names match the
 * include masks, and a folder's descript.ion or files.bbs listing. DescribeFile runs once per
 * stored file and stores a description at once, except for a listing, whose raw bytes it only
 * keeps in DescribeState. DescribeBBS must run after the folder's entries are stored, because it
 * parses that listing against their names and appends each matching description to the entry's
 * item. All outside text passes through decodeExternalText.
 */
#include "core/create/bbs.h"

#include "auxkit/auxkit.h"
#include "base/globals.h"
#include "base/logs.h"
#include "base/stats.h"
#include "base/text.h"
#include "core/catalog/fsi.h"
#include "core/create/tagreader.h"
#include "core/settings/lang.h"
#include "platform/io/files.h"
#include "platform/legacytext.h"
#include "platform/text/utf8.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace {

// Joins the lines of every description built here, both the ID3 text and the listing descriptions
// that DescribeBBS appends to an existing item.
constexpr std::string_view kCrLf = "\r\n";

// A description file larger than this is refused rather than held in memory.
constexpr std::size_t kMaxDescriptionFileBytes = 32u << 20;

// The dialog's own bounds for the content limits; anything outside is clamped
// so that a bad record can never ask for an unbounded read.
constexpr int32_t kMaxLimitBytes = 10'000'000;
constexpr int32_t kMaxLimitLines = 1'000'000;

// Indexed by the tag's genre byte. The 148 names cover codes 0-147, so byte values 148-255,
// including the 255 default in Id3Fields, give no genre line.
constexpr std::array<std::string_view, 148> kGenres = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz",
    "Metal", "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno",
    "Industrial", "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno",
    "Ambient", "Trip-Hop", "Vocal", "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental",
    "Acid", "House", "Game", "Sound Clip", "Gospel", "Noise", "AlternRock", "Bass", "Soul", "Punk",
    "Space", "Meditative", "Instrumental Pop", "Instrumental Rock", "Ethnic", "Gothic", "Darkwave",
    "Techno-Industrial", "Electronic", "Pop-Folk", "Eurodance", "Dream", "Southern Rock", "Comedy",
    "Cult", "Gangsta", "Top 40", "Christian Rap", "Pop/Funk", "Jungle", "Native American",
    "Cabaret", "New Wave", "Psychadelic", "Rave", "Showtunes", "Trailer", "Lo-Fi", "Tribal",
    "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical", "Rock & Roll", "Hard Rock",
    // Winamp's extensions.
    "Folk", "Folk-Rock", "National Folk", "Swing", "Fast Fusion", "Bebob", "Latin", "Revival",
    "Celtic", "Bluegrass", "Avantgarde", "Gothic Rock", "Progressive Rock", "Psychedelic Rock",
    "Symphonic Rock", "Slow Rock", "Big Band", "Chorus", "Easy Listening", "Acoustic", "Humour",
    "Speech", "Chanson", "Opera", "Chamber Music", "Sonata", "Symphony", "Booty Bass", "Primus",
    "Porn Groove", "Satire", "Slow Jam", "Club", "Tango", "Samba", "Folklore", "Ballad",
    "Power Ballad", "Rhythmic Soul", "Freestyle", "Duet", "Punk Rock", "Drum Solo", "A capella",
    "Euro-House", "Dance Hall", "Goa", "Drum & Bass", "Club-House", "Hardcore", "Terror", "Indie",
    "BritPop", "Negerpunk", "Polsk Punk", "Beat", "Christian Gangsta Rap", "Heavy Metal",
    "Black Metal", "Crossover", "Contemporary Christian", "Christian Rock", "Merengue", "Salsa",
    "Thrash Metal", "Anime", "JPop", "Synthpop"};

// ASCII only, so any byte of a UTF-8 character fails; this is what the three-letter extension rule
// in ParseDescriptionLine relies on.
bool isLatinLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The characters a description file's name may not hold (the asterisk may).
bool isBadNameChar(char c)
{
    switch (c) {
    case '"':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '\\':
    case '|':
        return true;
    default:
        return false;
    }
}

bool hasBadNameChar(std::string_view s)
{
    return std::any_of(s.begin(), s.end(), isBadNameChar);
}

// Checks the last three bytes only, and a string shorter than three fails: "song.mp3" passes,
// "a.b1c" does not.
bool lastThreeLatin(std::string_view s)
{
    return s.size() >= 3 && isLatinLetter(s[s.size() - 1]) && isLatinLetter(s[s.size() - 2]) &&
           isLatinLetter(s[s.size() - 3]);
}

std::string_view dropLeadingBlanks(std::string_view s)
{
    std::size_t i = 0;
    // Bytes 0-32 count as blanks (space, tab, CR, LF and the other control bytes); a byte of 0x80
    // or above stops the skip, so non-ASCII text is kept.
    while (i < s.size() && static_cast<unsigned char>(s[i]) <= 32)
        ++i;
    return s.substr(i);
}

// Bytes at the end that begin a UTF-8 sequence without its continuation: what
// a byte limit leaves when it cuts through a character. 0 when there is none.
std::size_t cutUtf8Tail(std::string_view s)
{
    const std::size_t n = s.size();
    // Example: a tail ending in 0xE2 0x82 sees the continuation byte 0x82 at back 1, then the lead
    // 0xE2 at back 2, which needs 3 > 2, so 2 is returned. For a complete 0xE2 0x82 0xAC the lead
    // sits at back 3 and needs 3, so 0 is returned. An ASCII last byte gives need 1 and 0; three
    // continuation bytes in a row end the loop with 0.
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
        const auto c = static_cast<unsigned char>(s[n - back]);
        if ((c & 0xC0) == 0x80)
            continue; // a continuation byte: look further back for its lead
        const std::size_t need = (c & 0xE0) == 0xC0   ? 2
                                 : (c & 0xF0) == 0xE0 ? 3
                                 : (c & 0xF8) == 0xF0 ? 4
                                                      : 1;
        return need > back ? back : 0;
    }
    return 0;
}

// Outside text into UTF-8: valid UTF-8 stays; text cut by a length limit
// (mayBeCut) loses a split last character; anything else is Windows-1251.
std::string decodeExternalText(std::string_view bytes, bool mayBeCut)
{
    if (kodal::text::isValidUtf8(bytes))
        return std::string(bytes);
    // Only a tail that a limit could have split is dropped. If the shortened text is still not
    // valid UTF-8, all the bytes, tail included, go to the Windows-1251 decoder.
    if (mayBeCut) {
        const std::size_t tail = cutUtf8Tail(bytes);
        if (tail > 0 && kodal::text::isValidUtf8(bytes.substr(0, bytes.size() - tail)))
            return std::string(bytes.substr(0, bytes.size() - tail));
    }
    return DecodeLegacyText(bytes);
}

// Untagged means the file was read but holds no tag (a file under 128 bytes counts here too);
// Unreadable means opening or reading failed. DescribeFile stores an empty description for
// Untagged and nothing at all for Unreadable.
enum class Id3Result
{
    Tagged,
    Untagged,
    Unreadable
};

struct Id3Fields
{
    std::string title, artist, album, year, comment;
    int genre = 255;
};

// One text field: control characters (the zero padding too) become blanks,
// then trimmed and decoded. A field that fills its bytes may end in a cut
// UTF-8 character.
std::string id3Field(const char* raw, std::size_t size)
{
    // Control characters are replaced before trimming, so zero padding trims away. mayBeCut is
    // true only when nothing was trimmed: "Song" plus 26 zero bytes gives 4 bytes and is not cut,
    // while 30 non-blank bytes may end mid-character.
    const std::string text = TrimText(ReplaceControlChars(std::string_view(raw, size)));
    return decodeExternalText(text, text.size() == size);
}

// The fields of a 128-byte tag block; false when it is no ID3v1 tag.
bool parseId3(std::string_view tag, Id3Fields& out)
{
    // The first three bytes must read "TAG" once control characters are blanked and the text is
    // trimmed, so "TA" followed by a zero byte is refused.
    if (tag.size() != 128 || TrimText(ReplaceControlChars(tag.substr(0, 3))) != "TAG")
        return false;
    // Fixed offsets of the 128-byte block: title 3-32, artist 33-62, album 63-92, year 93-96,
    // comment 97-126, genre byte 127.
    out.title = id3Field(tag.data() + 3, 30);
    out.artist = id3Field(tag.data() + 33, 30);
    out.album = id3Field(tag.data() + 63, 30);
    out.year = id3Field(tag.data() + 93, 4);
    // ID3v1.1 keeps a track number in the comment's last byte behind a zero.
    const bool hasTrack = tag[97 + 28] == 0 && tag[97 + 29] != 0;
    out.comment = id3Field(tag.data() + 97, hasTrack ? 28 : 30);
    out.genre = static_cast<unsigned char>(tag[127]);
    return true;
}

// Reads only the last 128 bytes, at offset size - 128; FdCloser closes the descriptor on every
// return. A 100-byte file is Untagged, not Unreadable.
Id3Result readId3(const std::string& path, Id3Fields& out)
{
    std::uint64_t size = 0;
    const int fd = openRegularFile(path, size);
    if (fd < 0)
        return Id3Result::Unreadable;
    FdCloser closer(fd);
    if (size < 128)
        return Id3Result::Untagged;
    char tag[128];
    if (readFullyAt(fd, tag, sizeof tag, size - 128) != 128)
        return Id3Result::Unreadable;
    return parseId3(std::string_view(tag, sizeof tag), out) ? Id3Result::Tagged
                                                            : Id3Result::Untagged;
}

// Layout: artist CRLF title CRLF, then a line with the localized album label and the year in
// parentheses, then the comment line only when it is non-empty, then the genre label with no line
// break after it. The third line ends in CRLF even with neither album nor year, so it stays empty;
// a year of "1999" alone gives " (1999)".
std::string id3Text(const Id3Fields& f)
{
    std::string text = f.artist;
    text += kCrLf;
    text += f.title;
    text += kCrLf;
    if (!f.album.empty()) {
        text += LP_String(1038);
        text += ' ';
        text += f.album;
    }
    if (!f.year.empty()) {
        text += " (";
        text += f.year;
        text += ')';
    }
    text += kCrLf;
    if (!f.comment.empty()) {
        text += f.comment;
        text += kCrLf;
    }
    const std::string_view genre = Id3GenreName(f.genre);
    if (!genre.empty()) {
        text += LP_String(1039);
        text += ' ';
        text += genre;
    }
    return text;
}

// Creates the item through kvs_oItemCreate and writes the text only when that call returns KVS_OK
// with a positive item id; otherwise the text is dropped without a log line.
void setDescription(KvsDB* db, int32_t object, std::string_view text)
{
    int32_t item = 0;
    if (kvs_oItemCreate(db, object, FILE_ITEM_DIZ, &item) == KVS_OK && item > 0)
        kvs_sSet(db, item, text);
}

// Stores text unless the symbol filter rejects it; counts either way.
void acceptOrReject(DescribeState& state, int32_t object, const std::string& text,
                    std::string_view fullPath)
{
    if (state.Set->SymbolFilter && !CountLetters(text)) {
        statistics().add("NCL-", 1);
        std::string line = "[NCL-] ";
        line += fullPath;
        LogLine(line);
        return;
    }
    setDescription(state.Set->Db, object, text);
    statistics().add("NCL+", 1);
}

// Lower-cases into out, without allocating for plain ASCII names.
void lowerName(std::string_view name, std::string& out)
{
    // out is state.LowerName, reused across files, so clear() keeps its capacity.
    out.clear();
    for (const char c : name) {
        // The first non-ASCII byte restarts the whole name through toLower, so the ASCII prefix
        // built so far is replaced, not extended.
        if (static_cast<unsigned char>(c) >= 0x80) {
            out = kodal::text::toLower(name);
            return;
        }
        out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
}

bool hasMp3Extension(std::string_view lname)
{
    // Only the last dot counts, and the name is already lower-case: "x.MP3" matches, "a.mp3.txt"
    // does not.
    const std::size_t dot = lname.rfind('.');
    return dot != std::string_view::npos && lname.substr(dot) == ".mp3";
}

// The path a file is opened by: its full path, or for a path the system
// cannot take whole, the name below the open folder.
std::string openPathOf(const DescribeState& state, const std::string& fullPath,
                       std::string_view fileName)
{
    // A path shorter than PATH_MAX, or one with no open folder descriptor, is used as it is.
    // Longer paths go through /proc/self/fd/<DirFd>/<name>, which Linux resolves against the open
    // folder, so the long prefix is never passed to open.
    if (fullPath.size() < PATH_MAX || state.DirFd < 0)
        return fullPath;
    std::string path = "/proc/self/fd/" + std::to_string(state.DirFd) + "/";
    path += fileName;
    return path;
}

} // namespace

std::string_view Id3GenreName(int code)
{
    // Range check before indexing: negative codes and codes 148-255 return an empty view.
    if (code < 0 || code >= static_cast<int>(kGenres.size()))
        return {};
    return kGenres[static_cast<std::size_t>(code)];
}

std::vector<std::string> DefaultIncludeMasks()
{
    std::vector<std::string> masks;
    // Lower-cased so they compare directly with the names lowerName produces for MatchMask; the
    // trailing ";" leaves an empty piece for SplitText to drop.
    SplitText(kodal::text::toLower("*info*.txt;*ReadMe*.txt;*Text document*.txt;DirInfo*;"
                                   "File*id.diz;Descript.ion;ReadMe;Read.Me;Files.bbs;"),
              ";", masks, true, true);
    return masks;
}

// For a tag block read elsewhere; a block that is not exactly 128 bytes, or lacks "TAG", yields an
// empty string.
std::string Id3DescriptionOfTag(std::string_view block)
{
    Id3Fields fields;
    return parseId3(block, fields) ? id3Text(fields) : std::string();
}

std::string ReadId3Description(const std::string& filePath)
{
    Id3Fields fields;
    if (readId3(filePath, fields) != Id3Result::Tagged)
        return {};
    return id3Text(fields);
}

// Tries three rules in order: a first word the folder's entry test accepts, then a bare name with
// a three-letter extension, then a quoted name anywhere in the line. When none applies, name stays
// empty and the whole trimmed line is returned.
std::string ParseDescriptionLine(std::string_view line, std::string& name,
                                 const EntryNameTest* isEntry)
{
    const std::string trimmed = TrimText(line);
    const std::string_view s = trimmed;
    name.clear();

    // The first word naming an entry of the folder: "Makefile", "main.c",
    // "track01.mp3", "archive.tar.gz" or "a long name.md" in quotes.
    if (isEntry != nullptr && *isEntry && !s.empty()) {
        std::string_view word;
        std::size_t after = 0;
        // A quote without a closing one leaves word empty, so the line falls through to the other
        // rules.
        if (s.front() == '"') {
            const std::size_t close = s.find('"', 1);
            if (close != std::string_view::npos) {
                word = s.substr(1, close - 1);
                after = close + 1;
            }
        } else {
            // With no blank or tab, find_first_of gives npos, clamped to the size, so the whole
            // line is the word and the rest is empty.
            after = std::min(s.find_first_of(" \t"), s.size());
            word = s.substr(0, after);
        }
        if (!word.empty() && (*isEntry)(word)) {
            name = word;
            return std::string(dropLeadingBlanks(s.substr(after)));
        }
    }

    // A bare name: up to the third character after the first dot, ending in
    // three Latin letters.
    const std::size_t dot = s.find('.');
    // dot >= 1 refuses a name that starts with its dot, and dot + 4 < size demands at least one
    // byte after the extension, so a line holding only "song.mp3" is not split here. Blanks before
    // the dot are allowed: "my song.mp3 great" gives "my song.mp3" and "great". Only the first dot
    // is used, so "archive.tar.gz x" gives "archive.tar" and ".gz x"; only the entry test takes
    // such a name whole.
    if (!s.empty() && dot != std::string_view::npos && dot >= 1 && dot + 4 < s.size()) {
        const std::string_view candidate = s.substr(0, dot + 4);
        if (!hasBadNameChar(candidate) && lastThreeLatin(candidate)) {
            name = candidate;
            return std::string(dropLeadingBlanks(s.substr(candidate.size())));
        }
    }

    // A quoted name: "long name.ext".
    const std::size_t open = s.find('"');
    if (open != std::string_view::npos) {
        const std::size_t close = s.find('"', open + 1);
        if (close != std::string_view::npos) {
            const std::string_view candidate = s.substr(open + 1, close - open - 1);
            // The quoted text must end in a dot and three Latin letters. Text before the opening
            // quote is kept ahead of the text after the closing one: "see "long name.txt" now"
            // gives "long name.txt" and "see  now".
            if (candidate.size() >= 4 && !hasBadNameChar(candidate) &&
                candidate[candidate.size() - 4] == '.' && lastThreeLatin(candidate)) {
                name = candidate;
                std::string rest(s.substr(0, open));
                rest += s.substr(close + 1);
                return std::string(dropLeadingBlanks(rest));
            }
        }
    }
    return trimmed;
}

// Parses without an entry test, so only the bare and quoted name rules apply.
bool GetFilesDescription(const std::string& filePath, std::vector<std::string>& names,
                         std::vector<std::string>& descriptions)
{
    names.clear();
    descriptions.clear();
    std::string bytes;
    if (!ReadDescriptionFile(filePath, bytes))
        return false;
    ParseDescriptionText(bytes, names, descriptions);
    return true;
}

bool ReadDescriptionFile(const std::string& filePath, std::string& bytes)
{
    bytes.clear();
    std::uint64_t size = 0;
    const int fd = openRegularFile(filePath, size);
    if (fd < 0)
        return false;
    FdCloser closer(fd);
    // The size comes from openRegularFile before any read. The buffer is cut to what readFully
    // returned, so a file that shrank after opening yields fewer bytes rather than zero padding.
    if (size > kMaxDescriptionFileBytes)
        return false;
    bytes.assign(static_cast<std::size_t>(size), '\0');
    const long long got = readFully(fd, bytes.data(), bytes.size());
    if (got < 0) {
        bytes.clear();
        return false;
    }
    bytes.resize(static_cast<std::size_t>(got));
    return true;
}

void ParseDescriptionText(std::string_view bytes, std::vector<std::string>& names,
                          std::vector<std::string>& descriptions, const EntryNameTest* isEntry)
{
    names.clear();
    descriptions.clear();
    std::string_view rest = bytes;
    // The UTF-8 byte order mark is skipped only at the very start of the file.
    if (rest.substr(0, 3) == "\xEF\xBB\xBF")
        rest.remove_prefix(3);
    std::string pending;
    std::string name;
    while (!rest.empty()) {
        // A line ends at CR LF, LF or CR.
        const std::size_t end = rest.find_first_of("\r\n");
        const std::string_view raw = rest.substr(0, end);
        if (end == std::string_view::npos) {
            rest = {};
        } else {
            // CR LF is taken as one line end, a lone CR or LF as one each, so "\r\r\n" leaves an
            // empty line between. Empty lines matter because they close a description.
            const bool crlf = rest[end] == '\r' && end + 1 < rest.size() && rest[end + 1] == '\n';
            rest.remove_prefix(end + (crlf ? 2 : 1));
        }
        // Each line is decoded on its own with mayBeCut false, so a file that mixes UTF-8 and
        // Windows-1251 lines is decoded line by line.
        const std::string text =
            ParseDescriptionLine(decodeExternalText(raw, false), name, isEntry);
        // A blank line closes the pending description; a name line starts a new entry; a line
        // without a name continues the pending text after CRLF; text with nothing pending starts
        // an entry under the name " ". Example: "a.txt One", "more", "", "b.txt Two" give names
        // [a.txt, b.txt] and descriptions ["One\r\nmore", "Two"]. A name line with no text adds a
        // name but, as pending stays empty, no description, so the counts differ and DescribeBBS
        // refuses the lists.
        if (name.empty() && text.empty()) {
            if (!pending.empty()) {
                descriptions.push_back(std::move(pending));
                pending.clear();
            }
        } else if (!name.empty()) {
            if (!pending.empty())
                descriptions.push_back(std::move(pending));
            pending = text;
            names.push_back(name);
        } else if (!pending.empty()) {
            pending += kCrLf;
            pending += text;
        } else {
            names.emplace_back(" ");
            pending = text;
        }
    }
    if (!pending.empty())
        descriptions.push_back(std::move(pending));
}

void DescribeFile(DescribeState& state, std::string_view folderPath, std::string_view fileName,
                  int32_t object, bool regularFile)
{
    const TScanSet& set = *state.Set;
    lowerName(fileName, state.LowerName);
    const std::string& lname = state.LowerName;

    // The full path is built only for the files that are read or shown.
    bool havePath = false;
    // Builds state.FullPath at most once per call, since havePath is local; a slash is added
    // unless the folder already ends in one.
    auto fullPath = [&]() -> const std::string& {
        if (!havePath) {
            state.FullPath.assign(folderPath);
            if (state.FullPath.empty() || state.FullPath.back() != '/')
                state.FullPath += '/';
            state.FullPath += fileName;
            havePath = true;
        }
        return state.FullPath;
    };

    if (set.AutoDizId3 && hasMp3Extension(lname)) {
        ShowProgress(set, LP_Format(1030, {fullPath()}));
        Id3Fields fields;
        Id3Result r = Id3Result::Unreadable;
        // A tag read ahead is used only when it is whole; otherwise the file counts as Untagged
        // and is not read again. For a file that is not regular, r stays Unreadable and an error
        // line is logged.
        if (regularFile && state.Tag != nullptr)
            r = state.Tag->whole &&
                        parseId3(std::string_view(state.Tag->tag, sizeof state.Tag->tag), fields)
                    ? Id3Result::Tagged
                    : Id3Result::Untagged;
        else if (regularFile)
            r = readId3(openPathOf(state, fullPath(), fileName), fields);
        if (r == Id3Result::Unreadable) {
            // Nothing is known about the file: no description, nothing counted.
            LogLine("[ERROR] ReadId3Description() cannot read \"" + fullPath() + "\"");
        } else {
            // An Untagged file stores an empty description, still subject to the symbol filter.
            acceptOrReject(state, object, r == Id3Result::Tagged ? id3Text(fields) : std::string(),
                           fullPath());
        }
    }

    if (set.IncludeByMask) {
        const bool matched =
            std::any_of(set.IncludeMasks.begin(), set.IncludeMasks.end(),
                        [&](const std::string& mask) { return MatchMask(lname, mask); });
        if (matched) {
            ShowProgress(set, LP_Format(1030, {fullPath()}));
            // A zero or negative limit from the settings still reads one byte or one line, and no
            // limit above the dialog's bounds reaches GetTextContent.
            const int32_t maxBytes = std::clamp(set.LimitBytes, 1, kMaxLimitBytes);
            const int32_t maxLines = std::clamp(set.LimitLines, 1, kMaxLimitLines);
            std::string content;
            // Files that are not regular get the code 255 and are never opened.
            const int rc = regularFile ? GetTextContent(openPathOf(state, fullPath(), fileName),
                                                        &content, maxBytes, maxLines)
                                       : 255;
            if (rc == 0 && !content.empty()) {
                // Content that reached maxBytes may end inside a character: with maxBytes 100 and
                // 100 bytes read, cut is true and decodeExternalText may drop a split tail.
                const bool cut = content.size() >= static_cast<std::size_t>(maxBytes);
                acceptOrReject(state, object, decodeExternalText(content, cut), fullPath());
            }
        }
    }

    // Compared against the lower-cased name, so "DESCRIPT.ION" also matches. The bytes wait in
    // state.Listing for DescribeBBS. A later listing file in the same folder replaces them, and a
    // failed read clears them and HaveListing.
    if (set.GroupDiz && (lname == "descript.ion" || lname == "files.bbs")) {
        const bool ok = regularFile &&
                        ReadDescriptionFile(openPathOf(state, fullPath(), fileName), state.Listing);
        state.HaveListing = ok;
        if (ok) {
            ShowProgress(set, LP_Format(1030, {fullPath()}) + " [BBS]");
        } else {
            state.Listing.clear();
            LogLine("[ERROR] GetFilesDescription() false");
        }
    }
}

// Needs the folder's entries stored in list first: their names decide which listing lines are name
// lines, and their objects receive the descriptions.
void DescribeBBS(DescribeState& state, int32_t list)
{
    KvsDB* db = state.Set->Db;
    const int32_t count = kvs_tlCount(db, list);
    std::string name;
    // The names of the folder's entries, for telling name lines from the rest.
    const auto nameOf = [&](int32_t object) {
        // Checks the id range, the node kind and that the object carries the folder or file mask.
        // On success the name is left in the captured string name, which the callers read right
        // after the call.
        if (object < 1 || object >= db->NodeCount || db->NodeKinds[object] != KVS_KIND_OBJECT)
            return false;
        const int32_t mask = kvs_oGetMask(db, object);
        if (mask != state.DirMaskId && mask != state.FileMaskId)
            return false;
        int32_t nameItem = 0;
        if (kvs_oGetLinkJ(db, object, DIR_ITEM_NAME, &nameItem) != 0 || nameItem < 1)
            return false;
        kvso_sGet(db, nameItem, &name);
        return true;
    };
    if (state.HaveListing) {
        std::unordered_set<std::string> entries;
        // Names are stored folded by foldKey, and the entry test folds each word the same way, so
        // letter case does not matter.
        for (int32_t i = 0; i < count; ++i)
            if (nameOf(kvs_tlGet(db, list, i)))
                entries.insert(kodal::text::foldKey(name));
        const EntryNameTest isEntry = [&entries](std::string_view word) {
            return entries.contains(kodal::text::foldKey(word));
        };
        ParseDescriptionText(state.Listing, state.Names, state.Descriptions, &isEntry);
        // The listing is parsed only once; Names and Descriptions stay in the state for the
        // lookups below.
        state.Listing.clear();
        state.HaveListing = false;
    }
    if (state.Names.empty())
        return;
    for (std::string& n : state.Names)
        n = kodal::text::toLower(n);
    LogLine("DescribeBBS()");
    // Names and Descriptions are paired by index, so unequal lists are refused whole rather than
    // applied out of step.
    if (state.Names.size() != state.Descriptions.size()) {
        LogArgs({"[FFERROR] BBS[0].Count<>BBS[1].Count: ", state.Names.size(),
                 state.Descriptions.size()});
        return;
    }
    LogLine("[OK] Next parsing");
    if (LogMode) {
        LogLine("DescribeBBS() BBS[0]:");
        for (const std::string& n : state.Names)
            LogLine(n);
        LogLine("DescribeBBS() BBS[1]:");
        for (const std::string& d : state.Descriptions)
            LogLine(d);
    }

    // The first entry of a name wins, as a search from the top would find it.
    std::unordered_map<std::string, std::size_t> index;
    index.reserve(state.Names.size());
    for (std::size_t i = 0; i < state.Names.size(); ++i)
        index.emplace(kodal::text::foldKey(state.Names[i]), i);

    std::string old;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t object = kvs_tlGet(db, list, i);
        if (!nameOf(object))
            continue;
        // Folded the same way as the index keys; an entry with no line in the listing is left as
        // it is.
        const auto found = index.find(kodal::text::foldKey(name));
        if (found == index.end())
            continue;
        const std::string& text = state.Descriptions[found->second];
        int32_t diz = 0;
        // An existing item, such as one from an ID3 tag or a mask, gets the listing text appended
        // after CRLF; an object without one gets a new item holding just the text.
        if (kvs_oGetLinkJ(db, object, DIR_ITEM_DIZ, &diz) == 0 && diz > 0) {
            kvso_sGet(db, diz, &old);
            // Nothing said before (an .mp3 without a tag): no line break first.
            if (!old.empty())
                old += kCrLf;
            old += text;
            kvs_sSet(db, diz, old);
        } else if (kvs_oItemCreate(db, object, DIR_ITEM_DIZ, &diz) == KVS_OK && diz > 0) {
            kvs_sSet(db, diz, text);
        }
    }
}
