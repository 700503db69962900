/*
 * Lower-cases text, tests substrings and analyses wildcard masks for the name comparisons declared
 * in matching.h. appendLower folds ASCII in a tight loop and switches to decoding code points at
 * the first byte above 127. containsText and containsPadded keep only start positions whose first
 * and last bytes match the pattern, then compare the bytes between. MaskTest::set sorts a mask
 * into the cases that match tests with plain comparisons.
 */
#include "core/search/matching.h"

#include "platform/text/utf8.h"

namespace kodal::search {

namespace {

char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

} // namespace

void appendLower(std::string_view s, std::string& out)
{
    std::size_t i = 0;
    const std::size_t base = out.size();
    out.resize(base + s.size());
    char* d = out.data() + base;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (static_cast<unsigned char>(c) >= 0x80)
            break;
        d[i] = lowerAscii(c);
    }
    if (i == s.size())
        return;
    // The fast loop filled a buffer sized for all of s; on a high byte it is cut back to what was
    // written, and the rest is appended character by character.
    out.resize(base + i);
    while (i < s.size()) {
        const char c = s[i];
        if (static_cast<unsigned char>(c) < 0x80) {
            out += lowerAscii(c);
            ++i;
            continue;
        }
        const std::size_t start = i;
        const char32_t cp = kodal::text::decode(s, i);
        // An invalid sequence is copied exactly as the bytes decode consumed, so no input byte is
        // dropped.
        if (cp == kodal::text::kInvalid)
            out.append(s.substr(start, i - start));
        else
            kodal::text::encode(kodal::text::toLower(cp), out);
    }
}

bool containsText(std::string_view text, std::string_view pattern)
{
    const std::size_t m = pattern.size();
    if (m == 0)
        return true;
    if (text.size() < m)
        return false;
    // Texts over 64 bytes go to find; shorter ones are scanned inline.
    if (text.size() > 64)
        return text.find(pattern) != std::string_view::npos;
    const char first = pattern[0];
    const char last = pattern[m - 1];
    const char* p = text.data();
    // Bytes between the first and the last; for a one-byte pattern first and last are the same
    // byte, so nothing more is compared.
    const std::size_t inner = m < 2 ? 0 : m - 2;
    for (std::size_t i = 0, end = text.size() - m; i <= end; ++i) {
        if (p[i] == first && p[i + m - 1] == last &&
            std::memcmp(p + i + 1, pattern.data() + 1, inner) == 0)
            return true;
    }
    return false;
}

bool containsPadded(std::string_view text, std::string_view pattern)
{
#if defined(__SSE2__)
    const std::size_t n = text.size();
    const std::size_t m = pattern.size();
    if (m == 0)
        return true;
    if (n < m)
        return false;
    const char* f = text.data();
    const __m128i first = _mm_set1_epi8(pattern[0]);
    const __m128i last = _mm_set1_epi8(pattern[m - 1]);
    // For example n = 20 and m = 4 give 17 starts: the block at i = 0 covers 16, and at i = 16 the
    // mask at 337 keeps one bit. Both loads may read past n, hence the kFoldPad readable bytes.
    const std::size_t starts = n - m + 1;
    for (std::size_t i = 0; i < starts; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f + i + m - 1));
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
        if (starts - i < 16)
            mask &= (1u << (starts - i)) - 1;
        while (mask != 0) {
            const unsigned k = static_cast<unsigned>(__builtin_ctz(mask));
            if (m <= 2 || std::memcmp(f + i + k + 1, pattern.data() + 1, m - 2) == 0)
                return true;
            mask &= mask - 1;
        }
    }
    return false;
#else
    return containsText(text, pattern);
#endif
}

bool isAscii(std::string_view text)
{
    // Any byte with its high bit set leaves high at 0x80 or more.
    unsigned char high = 0;
    for (const char c : text)
        high |= static_cast<unsigned char>(c);
    return high < 0x80;
}

std::string_view firstChars(std::string_view text, std::size_t maxChars)
{
    if (text.size() <= maxChars)
        return text;
    std::size_t i = 0;
    // Each decode moves i past one character, so i ends at the byte length of maxChars characters.
    for (std::size_t chars = 0; i < text.size() && chars < maxChars; ++chars)
        kodal::text::decode(text, i);
    return text.substr(0, i);
}

void limitChars(std::string& text, std::size_t maxChars)
{
    text.resize(firstChars(text, maxChars).size());
}

void MaskTest::set(std::string_view mask)
{
    // A run of two or more final stars needs at least one character:
    // the same as "?*" (what MatchMask does on every call).
    std::size_t stars = 0;
    while (stars < mask.size() && mask[mask.size() - 1 - stars] == '*')
        ++stars;
    // For example "ab***" has three final stars and becomes "ab?*"; "ab*" stays as it is.
    m_mask.assign(mask.substr(0, mask.size() - (stars >= 2 ? stars : 0)));
    if (stars >= 2)
        m_mask += "?*";
    m_kind = Kind::General;
    const bool question = m_mask.find('?') != std::string::npos;
    const bool valid = kodal::text::isValidUtf8(m_mask);
    // Such masks stay General: a byte of the mask may not be a character of the name.
    m_bytesNotChars = question || !valid;
    const std::size_t firstStar = m_mask.find('*');
    m_hasStar = firstStar != std::string::npos;
    m_head = m_mask.substr(0, firstStar);
    // For "a*b*c" head is "a" and tail is "c"; match checks both ends before calling MatchMask.
    m_tail = m_hasStar ? m_mask.substr(m_mask.rfind('*') + 1) : std::string();
    if (m_mask == "*") {
        m_kind = Kind::All;
        return;
    }
    if (m_bytesNotChars)
        return;
    std::string_view core = m_mask;
    const bool leading = !core.empty() && core.front() == '*';
    if (leading)
        core.remove_prefix(1);
    const bool trailing = !core.empty() && core.back() == '*';
    if (trailing)
        core.remove_suffix(1);
    // A star left inside, as in "a*b", keeps the General kind.
    if (core.find('*') != std::string_view::npos)
        return;
    m_literal.assign(core);
    // For example "*.mp3" gives Suffix with ".mp3", "abc*" Prefix, "*abc*" Contains and "abc"
    // Equal.
    m_kind = leading && trailing ? Kind::Contains
             : leading           ? Kind::Suffix
             : trailing          ? Kind::Prefix
                                 : Kind::Equal;
}

} // namespace kodal::search
