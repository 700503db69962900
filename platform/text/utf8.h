// UTF-8 helpers shared by the store library, auxkit and the engine: decoding,
// validity, and simple (one-to-one) case mapping for the scripts users name
// their files in (Latin, Greek, Cyrillic, Armenian). Bytes that are not valid
// UTF-8 pass through unchanged, so legacy 8-bit text is never damaged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kodal::text {

inline constexpr char32_t kInvalid = 0xFFFFFFFF;

// Decodes the code point at s[i] and advances i past it. On an invalid or
// truncated sequence returns kInvalid and advances i by one byte.
char32_t decode(std::string_view s, std::size_t& i);
// Appends the UTF-8 form of c (c must be a valid scalar value).
void encode(char32_t c, std::string& out);
bool isValidUtf8(std::string_view s);

char32_t toLower(char32_t c);
char32_t toUpper(char32_t c);

// Whole-text case mapping; invalid bytes are kept as they are.
std::string toLower(std::string_view s);
std::string toUpper(std::string_view s);

// Comparison without regard to letter case (by the mapping above).
bool equalsNoCase(std::string_view a, std::string_view b);
// Lower-cased key for hashing names that compare without regard to case.
std::string foldKey(std::string_view s);

} // namespace kodal::text
