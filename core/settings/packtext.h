// The text of a language pack file as UTF-8. Packs are UTF-8; packs made for
// the Windows program are 8-bit text in a Windows code page and are decoded
// here, once, when the file is read.
#pragma once

#include <string>
#include <string_view>

// Drops a UTF-8 byte-order mark and returns valid UTF-8 unchanged. Other bytes
// are decoded from the code page the pack names in "Info"/"Codepage" (a
// number such as 1251, or a name such as KOI8-R), or from Windows-1251 when
// it names none or one this system cannot convert.
std::string DecodePackText(std::string_view bytes);
