/*
 * Builds the short texts and icon numbers the list views show for catalogued files. SizeToText
 * scales a byte count by powers of 1000 and keeps three significant digits. FileTypeIcon and
 * FileTypeEndings both read one ordered table of icons and name endings.
 */
#include "core/catalog/objtext.h"

#include "core/settings/lang.h"
#include "platform/text/utf8.h"

#include <array>
#include <initializer_list>

namespace {

// One icon number with the lowercase, dotted endings that select it.
struct IconRule
{
    int32_t icon;
    std::initializer_list<std::string_view> endings;
};

// Checked in this order; the first list with a matching ending wins.
const std::array<IconRule, 10> kIconRules{{
    {3,
     {".mp3", ".ogg", ".wav", ".wma", ".mid", ".aif", ".mpa", ".aifc", ".snd", ".aiff", ".ac3",
      ".au", ".kar", ".midi", ".rmi", ".mp2"}},
    {4, {".rar", ".zip", ".arj", ".tar.gz", ".tar", ".7z"}},
    {10, {".bmp", ".jpg", ".jpeg", ".gif", ".png", ".swf", ".tiff", ".tif", ".ico", ".cur"}},
    {7,
     {".mpg", ".avi", ".dat", ".divx", ".wmv", ".asf", ".enc", ".m1v", ".m2v", ".mov", ".mpe",
      ".mpeg", ".mpv", ".ogm", ".qt", ".vob", ".wm"}},
    {1, {".exe", ".com", ".bat"}},
    {11, {".sys", ".dll", ".vxd", ".res"}},
    {9, {".html", ".htm", ".hta", ".chm"}},
    {12, {".txt", ".ini", ".php", ".log", ".inf", ".pas", ".dpr", ".cpp", ".h"}},
    {5, {".xls", ".db", ".kvs"}},
    {6, {".doc"}},
}};

// Decimal digits of v; 0 counts as one digit.
int digitCount(uint64_t v)
{
    int n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

} // namespace

std::vector<std::string_view> FileTypeEndings(int32_t icon)
{
    // Each icon appears once in the table, so the first matching rule holds its whole list.
    for (const IconRule& rule : kIconRules) {
        if (rule.icon == icon)
            return {rule.endings.begin(), rule.endings.end()};
    }
    return {};
}

std::string SizeToText(int64_t bytes)
{
    if (bytes < 0)
        return std::to_string(bytes);
    const auto b = static_cast<uint64_t>(bytes);
    int unit = 0;
    uint64_t divisor = 1;
    // GB is the largest unit with a word; 1000 GB and more stay in GB.
    while (unit < 3 && b > 900 * divisor) {
        ++unit;
        divisor *= 1000;
    }
    const uint64_t whole = b / divisor;
    std::string text = std::to_string(whole);
    const int digits = digitCount(whole);
    // Example: 1050 bytes passes 900 once, so divisor is 1000 and whole is 1. Two fraction digits
    // give 50 * 100 / 1000 = 5, padded to "1.05". 901 bytes gives "0.90", and 1000 bytes has no
    // fraction, so it stays "1".
    if (digits < 3) {
        int fractionDigits = 3 - digits;
        uint64_t scale = 1;
        for (int i = 0; i < fractionDigits; ++i)
            scale *= 10;
        // remainder < divisor <= 10^9, so remainder * 100 cannot overflow.
        const uint64_t fraction = b % divisor * scale / divisor;
        if (fraction != 0) {
            std::string f = std::to_string(fraction);
            text += '.';
            // Leading zeros keep the fraction's place value, so 5 becomes "05".
            text.append(static_cast<std::size_t>(fractionDigits) - f.size(), '0');
            text += f;
        }
    }
    if (unit > 0) {
        text += ' ';
        // Units 1 to 3 select strings 3086 to 3088.
        text += LP_String(3085 + unit);
    }
    return text;
}

int32_t FileTypeIcon(std::string_view name)
{
    // The whole name is lowercased once so that the lowercase endings match any letter case;
    // "x.TAR.GZ" ends with ".tar.gz" and gets icon 4.
    const std::string lower = kodal::text::toLower(name);
    const std::string_view n = lower;
    for (const IconRule& rule : kIconRules) {
        for (std::string_view ending : rule.endings) {
            if (n.ends_with(ending))
                return rule.icon;
        }
    }
    return ICON_OTHER;
}
