// How a search compares names: lower-casing, substring tests and the
// wildcard test of a search text, each with shortcuts for the common cases.
// Used by the per-image search and the result rows; not part of the engine's
// interface to its callers.
//
// The per-name steps (FoldedName, MaskTest::match) are defined here rather
// than in matching.cpp: the walk calls them for every name of every image,
// and only inlined into it do they cost what the search speed allows.
#pragma once

#include "base/text.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kodal::search {

// Appends the lower-cased text to out; ASCII without a table call, other
// characters by the shared case mapping (invalid bytes kept as they are).
void appendLower(std::string_view s, std::string& out);

inline void lowerInto(std::string_view s, std::string& out)
{
    out.clear();
    appendLower(s, out);
}

// Substring test for texts of any form: a short text is scanned inline for
// the first and last byte of the pattern, a long one goes to find (memchr).
bool containsText(std::string_view text, std::string_view pattern);

// containsText for a text with kFoldPad readable bytes after it: 16 start
// positions at a time are filtered by the pattern's first and last byte.
bool containsPadded(std::string_view text, std::string_view pattern);

// Whether text holds only bytes below 128.
bool isAscii(std::string_view text);

// The first maxChars characters of text (UTF-8 aware).
std::string_view firstChars(std::string_view text, std::size_t maxChars);
// Cuts text to at most maxChars characters (UTF-8 aware).
void limitChars(std::string& text, std::size_t maxChars);

// Bytes a folded name may hold, and readable bytes kept after it so that the
// substring test can load 16 bytes at any position of the name.
inline constexpr std::size_t kFoldRoom = 1024;
inline constexpr std::size_t kFoldPad = 32;

// A name lower-cased into a padded buffer of its own. ASCII names (nearly
// all) are folded 16 bytes at a time; others go through the shared case
// mapping. Names are short and many: the cost per name is what the search
// speed is made of, so there are no calls and few branches here.
class FoldedName
{
public:
    FoldedName() { std::memset(m_buf, 0, sizeof m_buf); }

    // The pattern whose first and last bytes are marked while folding.
    void setPattern(std::string_view pattern)
    {
        m_pattern = pattern;
        m_first = pattern.empty() ? 0 : pattern.front();
        m_last = pattern.empty() ? 0 : pattern.back();
    }

    // raw: the name as stored; when 16 bytes after it can be read (readable),
    // blocks are read straight from it. spare: scratch space.
    void set(std::string_view raw, bool readable, std::string& spare)
    {
        const std::size_t n = raw.size();
#if defined(__SSE2__)
        if (n <= kFoldRoom && readable) {
            const char* src = raw.data();
            const __m128i below = _mm_set1_epi8('A' - 1);
            const __m128i above = _mm_set1_epi8('Z' + 1);
            const __m128i caseBit = _mm_set1_epi8(0x20);
            const __m128i first = _mm_set1_epi8(m_first);
            const __m128i last = _mm_set1_epi8(m_last);
            unsigned high = 0;
            m_firstBits = 0;
            m_lastBits = 0;
            for (std::size_t i = 0; i < n; i += 16) {
                __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
                unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(v));
                if (n - i < 16)
                    bits &= (1u << (n - i)) - 1;
                high |= bits;
                // Bytes above 127 compare as negative: never taken for letters.
                const __m128i upper =
                    _mm_and_si128(_mm_cmpgt_epi8(v, below), _mm_cmplt_epi8(v, above));
                v = _mm_or_si128(v, _mm_and_si128(upper, caseBit));
                _mm_store_si128(reinterpret_cast<__m128i*>(m_buf + i), v);
                // Where the pattern may start and end, one bit per byte: the
                // test then needs no second look at the bytes just written.
                if (i < 64) {
                    m_firstBits |= static_cast<uint64_t>(static_cast<unsigned>(
                                       _mm_movemask_epi8(_mm_cmpeq_epi8(v, first))))
                                   << i;
                    m_lastBits |= static_cast<uint64_t>(static_cast<unsigned>(
                                      _mm_movemask_epi8(_mm_cmpeq_epi8(v, last))))
                                  << i;
                }
            }
            if (high == 0) {
                m_view = std::string_view(m_buf, n);
                m_padded = true;
                m_marked = n <= 64;
                m_ascii = true;
                return;
            }
        }
#endif
        m_marked = false;
        m_ascii = false; // not known
        lowerInto(raw, spare);
        if (spare.size() <= kFoldRoom) {
            std::memcpy(m_buf, spare.data(), spare.size());
            m_view = std::string_view(m_buf, spare.size());
            m_padded = true;
        } else {
            m_long.swap(spare);
            m_view = m_long;
            m_padded = false;
        }
    }

    // The name as it is, when the search heeds letter case.
    void setRaw(std::string_view raw)
    {
        m_view = raw;
        m_padded = false;
        m_marked = false;
        m_ascii = false;
    }

    std::string_view view() const
    {
        return m_view;
    }
    bool padded() const
    {
        return m_padded;
    }
    // True when the name is known to be ASCII.
    bool ascii() const
    {
        return m_ascii;
    }

    // Whether the name holds the pattern given to setPattern.
    bool containsPattern() const
    {
        if (!m_marked)
            return m_padded ? containsPadded(m_view, m_pattern) : containsText(m_view, m_pattern);
        const std::size_t n = m_view.size();
        const std::size_t m = m_pattern.size();
        if (m == 0)
            return true;
        if (n < m)
            return false;
        const std::size_t starts = n - m + 1;
        uint64_t candidates = m_firstBits & (m_lastBits >> (m - 1));
        if (starts < 64)
            candidates &= (uint64_t{1} << starts) - 1;
        while (candidates != 0) {
            const auto k = static_cast<std::size_t>(__builtin_ctzll(candidates));
            if (m <= 2 || std::memcmp(m_buf + k + 1, m_pattern.data() + 1, m - 2) == 0)
                return true;
            candidates &= candidates - 1;
        }
        return false;
    }

private:
    alignas(16) char m_buf[kFoldRoom + kFoldPad];
    std::string m_long;
    std::string_view m_view;
    bool m_padded = false;
    std::string_view m_pattern;
    char m_first = 0;
    char m_last = 0;
    bool m_marked = false; // the bits below cover the whole name
    bool m_ascii = false;
    uint64_t m_firstBits = 0;
    uint64_t m_lastBits = 0;
};

// The wildcard test of a search, analysed once: the common masks ("*",
// "*.mp3", "abc*", "*abc*", no wildcard) become plain comparisons, the rest
// goes to MatchMask. "?" takes one character: bytes stand for characters
// unless the name holds bytes above 127 and the mask a "?" (or bytes that are
// not valid UTF-8); such names go to MatchMask whole.
class MaskTest
{
public:
    void set(std::string_view mask);

    // padded: name has kFoldPad readable bytes after it; ascii: the name is
    // known to be ASCII. Called for every name from one place in the walk,
    // which must not pay a call for it.
    [[gnu::always_inline]] bool match(std::string_view name, bool padded, bool ascii) const
    {
        switch (m_kind) {
        case Kind::All:
            return true;
        case Kind::Equal:
            return name == m_literal;
        case Kind::Prefix:
            return name.starts_with(m_literal);
        case Kind::Suffix:
            return name.ends_with(m_literal);
        case Kind::Contains:
            return padded ? containsPadded(name, m_literal) : containsText(name, m_literal);
        case Kind::General:
            break;
        }
        // A name shorter than head and tail together cannot match, in bytes
        // as in characters.
        if (name.size() < m_head.size() + m_tail.size())
            return false;
        if (m_bytesNotChars && !ascii && !isAscii(name))
            return MatchMask(name, m_mask);
        // What comes before the first star and after the last one must sit
        // at the name's start and end: a cheap test that settles most names.
        if (!m_hasStar)
            return name.size() == m_mask.size() && fixedMatch(m_mask, name.data());
        if (!fixedMatch(m_head, name.data()) ||
            !fixedMatch(m_tail, name.data() + name.size() - m_tail.size()))
            return false;
        return MatchMask(name, m_mask);
    }

private:
    enum class Kind
    {
        All,
        Equal,
        Prefix,
        Suffix,
        Contains,
        General
    };
    // A part of a mask without stars against the bytes at: "?" takes any byte
    // (a character, where match calls it).
    static bool fixedMatch(std::string_view part, const char* at)
    {
        for (std::size_t i = 0; i < part.size(); ++i) {
            if (part[i] != '?' && part[i] != at[i])
                return false;
        }
        return true;
    }

    Kind m_kind = Kind::General;
    std::string m_mask;
    std::string m_literal;
    bool m_hasStar = false;
    std::string m_head; // before the first star (the whole mask without one)
    std::string m_tail; // after the last star
    // A "?" or bytes that are not valid UTF-8: a byte of the mask may then
    // stand for other than a character of the name.
    bool m_bytesNotChars = false;
};

} // namespace kodal::search
