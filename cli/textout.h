// How kodal-cli writes names and descriptions that came from a disc: a
// hostile file name must not drive the terminal that shows it, and a TSV line
// must stay one line. Both forms treat as control characters the C0 codes,
// DEL (0x7F) and the C1 codes (U+0080 to U+009F, such as an 8-bit CSI "C2 9B"),
// and bytes that are not part of valid UTF-8 as bytes of their own.
#pragma once

#include <string>
#include <string_view>

namespace cliout {

// At most this many bytes are written per byte of the input.
inline constexpr std::size_t kMaxGrowth = 4;

// TSV form: tab, line feed, carriage return and backslash as \t \n \r \\;
// other control characters, bytes that are not UTF-8, and in a name the "/"
// that joins names in paths, as \xHH (a C1 code: both its bytes). Valid UTF-8
// stays as it is. Writes at d (room for kMaxGrowth * s.size() bytes and 8
// more); returns the end.
char* putEscaped(char* d, std::string_view s, bool name);
void appendEscaped(std::string& out, std::string_view s, bool name);

// Human form: control characters as blanks (a comment of several lines stays
// on one), bytes that are not UTF-8 as "?". Never longer than s.
char* putPlain(char* d, std::string_view s);
void appendPlain(std::string& out, std::string_view s);

} // namespace cliout
