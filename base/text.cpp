#include "base/text.h"

#include "platform/text/utf8.h"

namespace {

bool isBlank(char c)
{
    return static_cast<unsigned char>(c) <= 32;
}

// Bytes of the character at s[i]: one UTF-8 sequence, or one byte that is not
// part of one.
std::size_t charLength(std::string_view s, std::size_t i)
{
    if (static_cast<unsigned char>(s[i]) < 0x80)
        return 1;
    std::size_t next = i;
    kodal::text::decode(s, next);
    return next - i;
}

// Wildcard matching one character at a time, greedy with a single backtrack
// point (the last star): linear for ordinary masks, at worst name length
// times mask length. Kept out of matchStandard, whose loop then saves no
// registers.
[[gnu::noinline]] bool matchChars(std::string_view name, std::string_view mask)
{
    std::size_t i = 0, j = 0;
    std::size_t starJ = std::string_view::npos, starI = 0;
    while (i < name.size()) {
        if (j < mask.size() && mask[j] == '*') {
            starJ = j++;
            starI = i;
            continue;
        }
        if (j < mask.size()) {
            const std::size_t n = charLength(name, i);
            if (mask[j] == '?') {
                i += n;
                ++j;
                continue;
            }
            if (charLength(mask, j) == n && mask.substr(j, n) == name.substr(i, n)) {
                i += n;
                j += n;
                continue;
            }
        }
        if (starJ == std::string_view::npos)
            return false;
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
    std::string adjusted(mask.substr(0, mask.size() - stars));
    adjusted += "?*";
    return matchStandard(name, adjusted);
}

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
    if (stored.find("\r\n") == std::string_view::npos)
        return std::string(edited);
    std::string out;
    out.reserve(edited.size() + edited.size() / 16);
    for (std::size_t i = 0; i < edited.size(); ++i) {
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
    const std::string rest = std::string(text) + std::string(separator);
    std::size_t start = 0;
    for (std::size_t pos; (pos = rest.find(separator, start)) != std::string::npos;) {
        add(std::string_view(rest).substr(start, pos - start));
        start = pos + separator.size();
    }
    return static_cast<int>(target.size());
}

bool MatchMask(std::string_view name, std::string_view mask)
{
    std::size_t stars = 0;
    while (stars < mask.size() && mask[mask.size() - 1 - stars] == '*')
        ++stars;
    if (stars >= 2)
        return matchTrailingStars(name, mask, stars);
    return matchStandard(name, mask);
}

std::string BracketText(std::string_view text)
{
    std::string_view rest = text;
    const std::size_t open = rest.find('[');
    if (open != std::string_view::npos) {
        rest.remove_prefix(open + 1);
        // At most 255 characters, never splitting one.
        std::size_t i = 0;
        for (int count = 0; count < 255 && i < rest.size(); ++count)
            kodal::text::decode(rest, i);
        rest = rest.substr(0, i);
    }
    const std::size_t close = rest.find(']');
    if (close != std::string_view::npos)
        rest = rest.substr(0, close);
    return TrimText(rest);
}
