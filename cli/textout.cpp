#include "cli/textout.h"

#include <cstdint>
#include <cstring>

namespace cliout {

namespace {

// Whether any of the eight bytes may need a second look: below 0x20, a
// backslash, (in names) a slash, or DEL and above (DEL, C1 codes and bytes
// that are not UTF-8 hide among them).
bool needsLook(uint64_t w, bool name)
{
    constexpr uint64_t ones = 0x0101010101010101ull;
    constexpr uint64_t highs = 0x8080808080808080ull;
    const uint64_t below = (w - ones * 0x20) & ~w & highs;
    const uint64_t backslash = w ^ (ones * '\\');
    // Bytes of 0x7F and above: 0x7F + 1 sets the high bit, as do bytes >= 0x80.
    const uint64_t high = ((w & ~highs) + ones) | w;
    uint64_t found = below | ((backslash - ones) & ~backslash & highs) | (high & highs);
    if (name) {
        const uint64_t slash = w ^ (ones * '/');
        found |= (slash - ones) & ~slash & highs;
    }
    return found != 0;
}

// The length of the valid UTF-8 sequence at s[i], or 0 when the byte there
// starts none (overlong forms, surrogates and values past U+10FFFF refused).
std::size_t sequenceAt(std::string_view s, std::size_t i)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        if (b0 == 0xE0)
            lo = 0xA0;
        else if (b0 == 0xED)
            hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        if (b0 == 0xF0)
            lo = 0x90;
        else if (b0 == 0xF4)
            hi = 0x8F;
    } else {
        return 0;
    }
    if (i + n > s.size())
        return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF))
            return 0;
    }
    return n;
}

bool isC1(std::string_view s, std::size_t i, std::size_t n)
{
    return n == 2 && static_cast<unsigned char>(s[i]) == 0xC2 &&
           static_cast<unsigned char>(s[i + 1]) <= 0x9F;
}

char* putHex(char* d, unsigned char c)
{
    static const char hex[] = "0123456789ABCDEF";
    *d++ = '\\';
    *d++ = 'x';
    *d++ = hex[c >> 4];
    *d++ = hex[c & 15];
    return d;
}

} // namespace

char* putEscaped(char* d, std::string_view s, bool name)
{
    std::size_t i = 0;
    // Plain ASCII runs go eight bytes at a time.
    for (; i + 8 <= s.size(); i += 8) {
        uint64_t w = 0;
        std::memcpy(&w, s.data() + i, 8);
        if (needsLook(w, name))
            break;
        std::memcpy(d, s.data() + i, 8);
        d += 8;
    }
    if (const std::size_t rest = s.size() - i; rest < 8) {
        // The tail in one word, padded with a letter (the room has 8 bytes to spare).
        char tail[8] = {'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a'};
        std::memcpy(tail, s.data() + i, rest);
        uint64_t w = 0;
        std::memcpy(&w, tail, 8);
        if (!needsLook(w, name)) {
            std::memcpy(d, tail, 8);
            return d + rest;
        }
    }
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\' && (c != '/' || !name)) {
            *d++ = static_cast<char>(c);
            ++i;
            continue;
        }
        if (c >= 0x80) {
            const std::size_t n = sequenceAt(s, i);
            if (n > 0 && !isC1(s, i, n)) {
                std::memcpy(d, s.data() + i, n);
                d += n;
                i += n;
                continue;
            }
            if (n > 0) { // a C1 code: both bytes
                d = putHex(d, c);
                d = putHex(d, static_cast<unsigned char>(s[i + 1]));
                i += 2;
                continue;
            }
            d = putHex(d, c);
            ++i;
            continue;
        }
        switch (c) {
        case '\t':
            *d++ = '\\';
            *d++ = 't';
            break;
        case '\n':
            *d++ = '\\';
            *d++ = 'n';
            break;
        case '\r':
            *d++ = '\\';
            *d++ = 'r';
            break;
        case '\\':
            *d++ = '\\';
            *d++ = '\\';
            break;
        default:
            d = putHex(d, c);
        }
        ++i;
    }
    return d;
}

void appendEscaped(std::string& out, std::string_view s, bool name)
{
    const std::size_t at = out.size();
    out.resize(at + kMaxGrowth * s.size() + 8);
    out.resize(static_cast<std::size_t>(putEscaped(out.data() + at, s, name) - out.data()));
}

char* putPlain(char* d, std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            *d++ = c < 0x20 || c == 0x7F ? ' ' : static_cast<char>(c);
            ++i;
            continue;
        }
        const std::size_t n = sequenceAt(s, i);
        if (n == 0) {
            *d++ = '?';
            ++i;
        } else if (isC1(s, i, n)) {
            *d++ = ' ';
            i += n;
        } else {
            std::memcpy(d, s.data() + i, n);
            d += n;
            i += n;
        }
    }
    return d;
}

void appendPlain(std::string& out, std::string_view s)
{
    const std::size_t at = out.size();
    out.resize(at + s.size());
    out.resize(static_cast<std::size_t>(putPlain(out.data() + at, s) - out.data()));
}

} // namespace cliout
