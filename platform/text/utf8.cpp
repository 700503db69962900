/*
 * Decodes, validates and encodes UTF-8, and maps letter case one code point at a time. toLower and
 * toUpper search three tables in a fixed order: offset ranges, then alternating pair ranges, then
 * single pairs. mapText applies either mapping to a text, decoding only non-ASCII bytes and
 * copying the bytes decode rejects; the text forms of toLower and toUpper, and foldKey, are built
 * on it. equalsNoCase uses the same mapping while walking two strings side by side, without
 * building copies.
 */
#include "platform/text/utf8.h"

namespace kodal::text {

// s[i] must exist. "\xC3\xA9" takes the two-byte branch: c starts as 0x03, the continuation adds
// its low six bits, (0x03 << 6) | 0x29 = 0xE9, and i moves on by two.
char32_t decode(std::string_view s, std::size_t& i)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int len = 0;
    char32_t c = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        c = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        c = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        c = b0 & 0x07;
        min = 0x10000;
    } else {
        // A continuation byte (0x80 to 0xBF) or a byte from 0xF8 up cannot start a sequence.
        ++i;
        return kInvalid;
    }
    if (i + static_cast<std::size_t>(len) > s.size()) {
        ++i;
        return kInvalid;
    }
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return kInvalid;
        }
        c = (c << 6) | (b & 0x3F);
    }
    // min rejects overlong forms: C0 80 gives 0, which is below 0x80. Surrogates and values above
    // 0x10FFFF are rejected too. Every failure moves i by one byte only, so the caller resumes at
    // the very next byte.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return kInvalid;
    }
    i += static_cast<std::size_t>(len);
    return c;
}

// 0x20AC takes the three-byte branch: 0xE0 | 0x2, 0x80 | 0x02 and 0x80 | 0x2C give E2 82 AC.
void encode(char32_t c, std::string& out)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

bool isValidUtf8(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        if (decode(s, i) == kInvalid)
            return false;
    }
    return true;
}

namespace {

// Ranges where upper and lower case alternate: even code point upper, odd lower
// (or the reverse when oddUpper is set).
struct PairRange
{
    // first and last are inclusive. With oddUpper false, 0x0100 is upper and 0x0101 its lower
    // form. With oddUpper set, 0x0139 is upper and 0x013A lower.
    char32_t first, last;
    bool oddUpper;
};

constexpr PairRange kPairs[] = {
    {0x0100, 0x012F, false}, {0x0132, 0x0137, false}, {0x0139, 0x0148, true},
    {0x014A, 0x0177, false}, {0x0179, 0x017E, true},  {0x0182, 0x0185, false},
    {0x01A0, 0x01A5, false}, {0x01CD, 0x01DC, true},  {0x01DE, 0x01EF, false},
    {0x01F8, 0x021F, false}, {0x0222, 0x0233, false}, {0x03D8, 0x03EF, false},
    {0x0460, 0x0481, false}, {0x048A, 0x04BF, false}, {0x04C1, 0x04CE, true},
    {0x04D0, 0x052F, false}, {0x1E00, 0x1E95, false}, {0x1EA0, 0x1EFF, false},
};

// Ranges where the lower-case letter is the upper-case one plus an offset.
struct OffsetRange
{
    char32_t first, last; // upper-case range
    int32_t delta;        // lower = upper + delta
};

constexpr OffsetRange kOffsets[] = {
    {0x0041, 0x005A, 32}, {0x00C0, 0x00D6, 32}, {0x00D8, 0x00DE, 32}, {0x0388, 0x038A, 37},
    {0x0391, 0x03A1, 32}, {0x03A3, 0x03AB, 32}, {0x0400, 0x040F, 80}, {0x0410, 0x042F, 32},
    {0x0531, 0x0556, 48}, {0xFF21, 0xFF3A, 32},
};

// Pairs that fit no range: toLower reads them from upper to lower, and toUpper from lower to
// upper.
constexpr struct
{
    char32_t upper, lower;
} kSingles[] = {
    {0x0178, 0x00FF}, {0x0386, 0x03AC}, {0x038C, 0x03CC},
    {0x038E, 0x03CD}, {0x038F, 0x03CE}, {0x04C0, 0x04CF},
};

} // namespace

char32_t toLower(char32_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    // Within a table the first matching range wins, and the offset table is searched before the
    // pairs. For example, 0x0410 + 32 gives 0x0430.
    for (const auto& r : kOffsets) {
        if (c >= r.first && c <= r.last)
            return static_cast<char32_t>(static_cast<int32_t>(c) + r.delta);
    }
    for (const auto& r : kPairs) {
        if (c >= r.first && c <= r.last) {
            // isUpper holds when the parity matches oddUpper. 0x0100 is even in a range with
            // oddUpper false, so it maps to 0x0101, while 0x0101 comes back unchanged.
            const bool isUpper = ((c & 1) == 1) == r.oddUpper;
            return isUpper ? c + 1 : c;
        }
    }
    for (const auto& p : kSingles) {
        if (c == p.upper)
            return p.lower;
    }
    return c;
}

char32_t toUpper(char32_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') ? c - 32 : c;
    // No offset range yields 0x03C2, so it is mapped by hand. toLower(0x03A3) gives 0x03C3, so
    // this mapping is not a round trip.
    if (c == 0x03C2) // final sigma
        return 0x03A3;
    for (const auto& r : kOffsets) {
        // The lower ranges are the upper ones moved by delta: 0x0400..0x040F with 80 covers
        // 0x0450..0x045F, and subtracting delta returns the upper letter.
        const auto lo = static_cast<char32_t>(static_cast<int32_t>(r.first) + r.delta);
        const auto hi = static_cast<char32_t>(static_cast<int32_t>(r.last) + r.delta);
        if (c >= lo && c <= hi)
            return static_cast<char32_t>(static_cast<int32_t>(c) - r.delta);
    }
    for (const auto& r : kPairs) {
        if (c >= r.first && c <= r.last) {
            const bool isUpper = ((c & 1) == 1) == r.oddUpper;
            return isUpper ? c : c - 1;
        }
    }
    for (const auto& p : kSingles) {
        if (c == p.lower)
            return p.upper;
    }
    return c;
}

namespace {

template <typename Map>
std::string mapText(std::string_view s, Map map)
{
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        // Both mappings keep ASCII below 0x80, so one byte in gives one byte out.
        if (b < 0x80) {
            out.push_back(static_cast<char>(map(b)));
            ++i;
            continue;
        }
        const std::size_t start = i;
        const char32_t c = decode(s, i);
        // decode moved i by one on failure, so exactly the rejected byte is copied and the scan
        // resumes after it.
        if (c == kInvalid)
            out.push_back(s[start]);
        else
            encode(map(c), out);
    }
    return out;
}

} // namespace

std::string toLower(std::string_view s)
{
    return mapText(s, [](char32_t c) { return toLower(c); });
}

std::string toUpper(std::string_view s)
{
    return mapText(s, [](char32_t c) { return toUpper(c); });
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[j]);
        if (ca < 0x80 && cb < 0x80) {
            if (toLower(char32_t{ca}) != toLower(char32_t{cb}))
                return false;
            ++i;
            ++j;
            continue;
        }
        const std::size_t si = i, sj = j;
        const char32_t da = decode(a, i);
        const char32_t db = decode(b, j);
        if (da == kInvalid || db == kInvalid) {
            // Invalid bytes match only when both sides are invalid with the same lead byte. Each
            // side then moves on one byte. Both strings must be used up at the end, so "ab"
            // against "abc" is false.
            if (da != db || a[si] != b[sj])
                return false;
            continue;
        }
        if (toLower(da) != toLower(db))
            return false;
    }
    return i == a.size() && j == b.size();
}

std::string foldKey(std::string_view s)
{
    // Two names give the same key when their code points lower to the same values one by one.
    return toLower(s);
}

} // namespace kodal::text
