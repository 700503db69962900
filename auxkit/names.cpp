// File-name character checks and the case rules for names.
#include "auxkit/auxkit.h"
#include "platform/text/utf8.h"

namespace {

// Control characters are not counted as wrong here.
bool isWrongChar(char c)
{
    switch (c) {
    case '\\':
    case '/':
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
        return true;
    default:
        return false;
    }
}

// The wrong characters are all ASCII, so byte-wise work never splits a UTF-8
// character.
bool haveWrong(std::string_view name)
{
    for (char c : name) {
        if (isWrongChar(c))
            return true;
    }
    return false;
}

std::string deleteWrong(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        if (!isWrongChar(c))
            out.push_back(c);
    }
    return out;
}

std::string replaceWrong(std::string_view name, char replacement)
{
    // The length is kept: each wrong byte becomes one replacement byte, even when replacement is
    // itself a wrong character such as '/'.
    std::string out(name);
    for (char& c : out) {
        if (isWrongChar(c))
            c = replacement;
    }
    return out;
}

// Splits "D:\a\b" into the drive part "D" (when the path has ":\"), the
// components "a" and "b", and rebuilds the path from the treated parts. The
// drive part is everything before the first ":\", so no character of the path
// is dropped or repeated whatever colons it holds.
template <typename Treat>
std::string treatPath(std::string_view path, Treat treat)
{
    std::string out;
    std::string_view rest = path;
    // Only the first ":\" counts as the drive separator. Example: "D:\a:b\c" with deleteWrong
    // gives "D" + ":\" + "ab" + "\" + "c", that is "D:\ab\c".
    const auto drive = path.find(":\\");
    if (drive != std::string_view::npos) {
        out += treat(path.substr(0, drive));
        out += ":\\";
        rest = path.substr(drive + 2);
    }
    // A trailing backslash leaves an empty last part, so it is kept; "a\\b" keeps both separators
    // with an empty part between.
    for (auto slash = rest.find('\\'); slash != std::string_view::npos; slash = rest.find('\\')) {
        out += treat(rest.substr(0, slash));
        out += '\\';
        rest = rest.substr(slash + 1);
    }
    out += treat(rest);
    return out;
}

// Splits exactly as treatPath does but stops at the first bad part; separators are never tested,
// so "C:\a\b" passes while "a/b" does not.
bool haveWrongInPath(std::string_view path)
{
    const auto drive = path.find(":\\");
    if (drive != std::string_view::npos) {
        if (haveWrong(path.substr(0, drive)))
            return true;
        path = path.substr(drive + 2);
    }
    for (auto slash = path.find('\\'); slash != std::string_view::npos; slash = path.find('\\')) {
        if (haveWrong(path.substr(0, slash)))
            return true;
        path = path.substr(slash + 1);
    }
    return haveWrong(path);
}

template <typename Fn>
void writeResult(std::string* result, Fn make)
{
    if (!result)
        return;
    try {
        *result = make();
    } catch (...) {
        // Out of memory: the caller's string keeps its old value.
    }
}

void appendUpper(std::string_view text, std::size_t& i, std::string& out)
{
    const std::size_t start = i;
    const char32_t c = kodal::text::decode(text, i);
    // A byte that does not decode is copied unchanged instead of encoding the invalid marker.
    if (c == kodal::text::kInvalid)
        out.push_back(text[start]);
    else
        kodal::text::encode(kodal::text::toUpper(c), out);
}

void appendAsIs(std::string_view text, std::size_t& i, std::string& out)
{
    const std::size_t start = i;
    kodal::text::decode(text, i);
    out.append(text.substr(start, i - start));
}

std::string changeCase(std::string_view text, int flags)
{
    std::string s(text);
    if (flags & 256) {
        for (char& c : s) {
            if (c == '_')
                c = ' ';
        }
    }
    // Flag 1 wins over 2, 4 and 8; only the underscore step of 256 is applied before it.
    if (flags & 1)
        return kodal::text::toUpper(s);
    if (!(flags & (2 | 4 | 8)))
        return s;
    const std::string lower = kodal::text::toLower(s);
    // Masking drops 256, so 4|256 still capitalises; but any mix among 2, 4 and 8 (2|4 or 4|8)
    // gives plain lower case.
    const int mode = flags & 0xFF;
    if (mode != 4 && mode != 8)
        return lower;
    std::string out;
    out.reserve(lower.size());
    std::size_t i = 0;
    // Leading blanks are copied first so the first non-blank is capitalised: "  hello world"
    // becomes "  Hello world".
    if (mode == 4) {
        while (i < lower.size() && lower[i] == ' ')
            out.push_back(lower[i++]);
        if (i < lower.size())
            appendUpper(lower, i, out);
        out.append(lower, i);
        return out;
    }
    // Example: "my  file" becomes "My  File"; the second blank is "capitalised" unchanged and sets
    // capital again. Only blanks count, so tabs do not start a word, and underscores do only when
    // flag 256 turned them into blanks.
    bool capital = true; // the first character, then each one after a blank
    while (i < lower.size()) {
        const bool blank = lower[i] == ' ';
        if (capital)
            appendUpper(lower, i, out);
        else
            appendAsIs(lower, i, out);
        capital = blank;
    }
    return out;
}

} // namespace

bool HaveFileNameWrongChars(std::string_view name)
{
    return haveWrong(name);
}

void DeleteFileNameWrongChars(std::string_view name, std::string* result)
{
    writeResult(result, [&] { return deleteWrong(name); });
}

void ReplaceFileNameWrongChars(std::string_view name, char replacement, std::string* result)
{
    writeResult(result, [&] { return replaceWrong(name, replacement); });
}

bool HaveFileNameWrongCharsF(std::string_view path)
{
    return haveWrongInPath(path);
}

void DeleteFileNameWrongCharsF(std::string_view path, std::string* result)
{
    // Applied part by part, so backslashes survive while slashes and colons inside components are
    // removed.
    writeResult(result, [&] { return treatPath(path, deleteWrong); });
}

void ReplaceFileNameWrongCharsF(std::string_view path, char replacement, std::string* result)
{
    writeResult(result, [&] {
        return treatPath(path,
                         [&](std::string_view part) { return replaceWrong(part, replacement); });
    });
}

void StrRChange(std::string_view text, int flags, std::string* result)
{
    writeResult(result, [&] { return changeCase(text, flags); });
}
