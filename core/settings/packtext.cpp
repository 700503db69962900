#include "core/settings/packtext.h"

#include "core/settings/inifile.h"
#include "platform/legacytext.h"
#include "platform/text/utf8.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// "1251" -> "CP1251", "65001" -> "UTF-8"; names pass through to iconv.
std::string iconvName(std::string_view codePage)
{
    const auto first = codePage.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return "CP1251";
    codePage = codePage.substr(first, codePage.find_last_not_of(" \t") - first + 1);
    const bool digits = std::all_of(codePage.begin(), codePage.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
    });
    if (!digits)
        return std::string(codePage);
    if (codePage == "65001")
        return "UTF-8";
    return "CP" + std::string(codePage);
}

} // namespace

std::string DecodePackText(std::string_view bytes)
{
    if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom)
        bytes.remove_prefix(kUtf8Bom.size());
    if (kodal::text::isValidUtf8(bytes))
        return std::string(bytes);

    // "Info" and "Codepage" are ASCII, so the raw bytes tell the code page.
    IniFile raw;
    raw.parse(bytes);
    std::string text =
        DecodeLegacyText(bytes, iconvName(raw.readString("Info", "Codepage", "")).c_str());
    // An unknown code page leaves the bytes undecoded (still not UTF-8).
    if (!kodal::text::isValidUtf8(text))
        text = DecodeLegacyText(bytes, "CP1251");
    return text;
}
