// CountLetters: is a text mostly letters, or junk from a binary file?
#include "auxkit/auxkit.h"
#include "platform/text/utf8.h"

#include <algorithm>
#include <iterator>

namespace {

enum class CharClass
{
    Letter,
    Junk,
    Neither,
};

// Windows-1251 bytes, for text that is not UTF-8. Besides control bytes, the
// code page's typographic symbols (and a few rare letters beside them) count
// as junk: in a file that is not text they are what stray bytes look like.
CharClass classifyByte(unsigned char b)
{
    if ((b >= 65 && b <= 90) || (b >= 97 && b <= 122) || b == 168 || b == 170 || b == 175 ||
        b == 184 || b == 186 || b >= 191)
        return CharClass::Letter;
    if (b <= 8 || b == 11 || b == 12 || (b >= 14 && b <= 31) || (b >= 127 && b <= 167) ||
        b == 169 || (b >= 171 && b <= 174) || (b >= 176 && b <= 183))
        return CharClass::Junk;
    return CharClass::Neither;
}

struct Range
{
    char32_t first, last;
};

// Letters of the scripts people write file descriptions in (sorted, not
// overlapping). Combining vowel signs of the Indic scripts count as letters.
constexpr Range kLetters[] = {
    {0x00AA, 0x00AA}, {0x00B5, 0x00B5}, {0x00BA, 0x00BA},   {0x00C0, 0x00D6},   {0x00D8, 0x00F6},
    {0x00F8, 0x02C1}, {0x02C6, 0x02D1}, {0x02E0, 0x02E4},   {0x0370, 0x0374},   {0x0376, 0x0377},
    {0x037A, 0x037D}, {0x037F, 0x037F}, {0x0386, 0x0386},   {0x0388, 0x03F5},   {0x03F7, 0x0481},
    {0x048A, 0x052F}, {0x0531, 0x0556}, {0x0559, 0x0559},   {0x0560, 0x0588},   {0x05D0, 0x05EA},
    {0x05EF, 0x05F2}, {0x0620, 0x064A}, {0x066E, 0x06D3},   {0x06D5, 0x06D5},   {0x06E5, 0x06E6},
    {0x06EE, 0x06EF}, {0x06FA, 0x06FF}, {0x0750, 0x077F},   {0x0900, 0x0963},   {0x0971, 0x0DF4},
    {0x0E01, 0x0E3A}, {0x0E40, 0x0E4E}, {0x0E81, 0x0ECE},   {0x0F40, 0x0FBC},   {0x1000, 0x103F},
    {0x10A0, 0x10FF}, {0x1100, 0x135A}, {0x13A0, 0x13FD},   {0x1401, 0x166C},   {0x1780, 0x17B3},
    {0x1C80, 0x1C88}, {0x1C90, 0x1CBF}, {0x1D00, 0x1DBF},   {0x1E00, 0x1FBC},   {0x1FC2, 0x1FCC},
    {0x1FD0, 0x1FDB}, {0x1FE0, 0x1FEC}, {0x1FF2, 0x1FFC},   {0x2071, 0x2071},   {0x207F, 0x207F},
    {0x2090, 0x209C}, {0x2C00, 0x2CE4}, {0x2D00, 0x2D25},   {0x2DE0, 0x2DFF},   {0x3041, 0x3096},
    {0x309D, 0x309F}, {0x30A1, 0x30FA}, {0x30FC, 0x30FF},   {0x3105, 0x312F},   {0x3131, 0x318E},
    {0x31A0, 0x31BF}, {0x31F0, 0x31FF}, {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA48C},
    {0xA640, 0xA69F}, {0xA722, 0xA788}, {0xA78B, 0xA7FF},   {0xAB30, 0xAB5A},   {0xAC00, 0xD7A3},
    {0xF900, 0xFAFF}, {0xFB00, 0xFB06}, {0xFB13, 0xFB17},   {0xFB1D, 0xFB28},   {0xFB2A, 0xFBB1},
    {0xFBD3, 0xFD3D}, {0xFD50, 0xFDC7}, {0xFDF0, 0xFDFB},   {0xFE70, 0xFEFC},   {0xFF21, 0xFF3A},
    {0xFF41, 0xFF5A}, {0xFF66, 0xFFDC}, {0x20000, 0x2FA1F}, {0x30000, 0x3134F},
};

// What ordinary text holds besides letters: blanks, punctuation, digits,
// combining marks, the byte-order mark. Everything else outside ASCII that is
// not a letter (symbols, box drawing, private use, U+FFFD) is junk.
constexpr Range kNeutral[] = {
    {0x00A0, 0x00A1}, {0x00AB, 0x00AB}, {0x00AD, 0x00AD}, {0x00B7, 0x00B7}, {0x00BB, 0x00BB},
    {0x00BF, 0x00BF}, {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05C7}, {0x060C, 0x060C},
    {0x0610, 0x061B}, {0x061F, 0x061F}, {0x064B, 0x066D}, {0x06D4, 0x06D4}, {0x06F0, 0x06F9},
    {0x0964, 0x0970}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x2000, 0x206F}, {0x20D0, 0x20FF},
    {0x2116, 0x2116}, {0x3000, 0x303F}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE6B}, {0xFEFF, 0xFEFF},
    {0xFF01, 0xFF20}, {0xFF3B, 0xFF40}, {0xFF5B, 0xFF65},
};

template <std::size_t N>
constexpr bool sortedApart(const Range (&ranges)[N])
{
    for (std::size_t i = 0; i < N; ++i) {
        if (ranges[i].first > ranges[i].last || (i > 0 && ranges[i - 1].last >= ranges[i].first))
            return false;
    }
    return true;
}
static_assert(sortedApart(kLetters) && sortedApart(kNeutral), "ranges are searched by bisection");

template <std::size_t N>
bool inRanges(const Range (&ranges)[N], char32_t c)
{
    const auto it = std::upper_bound(std::begin(ranges), std::end(ranges), c,
                                     [](char32_t v, const Range& r) { return v < r.first; });
    return it != std::begin(ranges) && c <= std::prev(it)->last;
}

CharClass classifyChar(char32_t c)
{
    if (c < 0x80)
        return classifyByte(static_cast<unsigned char>(c));
    if (inRanges(kLetters, c))
        return CharClass::Letter;
    if (inRanges(kNeutral, c))
        return CharClass::Neither;
    return CharClass::Junk;
}

} // namespace

bool CountLetters(std::string_view text)
{
    long long letters = 0;
    long long junk = 0;
    const auto count = [&](CharClass k) {
        if (k == CharClass::Letter)
            ++letters;
        else if (k == CharClass::Junk)
            ++junk;
    };
    if (kodal::text::isValidUtf8(text)) {
        std::size_t i = 0;
        while (i < text.size())
            count(classifyChar(kodal::text::decode(text, i)));
    } else {
        for (char c : text)
            count(classifyByte(static_cast<unsigned char>(c)));
    }
    return junk < letters;
}
