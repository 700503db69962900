// Text that arrives from outside in an old 8-bit code page (description files,
// ID3v1 tags written on Windows) is turned into UTF-8 at the edge.
#pragma once

#include <string>
#include <string_view>

// Returns bytes unchanged when they already are valid UTF-8; otherwise decodes
// them from codepage (an iconv name) into UTF-8. A byte the code page does not
// define becomes U+FFFD. When the code page is unknown to the system the bytes
// are returned unchanged, so nothing is lost.
std::string DecodeLegacyText(std::string_view bytes, const char* codepage = "CP1251");
