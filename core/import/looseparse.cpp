/*
 * Reads loosely written sizes and dates from catalogue text into byte counts and packed
 * timestamps. ParseSizeText takes plain digit strings on a fast path; otherwise it collects digits
 * with group separators, decides which separator is the decimal point, and applies a unit
 * multiplier. ParseDateText first tries fixed-position shapes through isoDate. Failing that, it
 * splits the text into number and word tokens, pulls out a clock time, AM/PM markers and a month
 * name through monthOf, and assigns the remaining numbers to year, month and day by their width
 * and separators. Unreadable input gives nullopt or 0 rather than a partial result.
 */
#include "core/import/looseparse.h"

#include "core/catalog/fsi.h"
#include "platform/text/utf8.h"

#include <array>
#include <cmath>
#include <span>
#include <string>
#include <vector>

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Every byte at or above 0x80 counts as a letter, so multibyte UTF-8 words stay in one token.
bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           static_cast<unsigned char>(c) >= 0x80;
}

// Month names and their usual short forms, lower case; a word names a month
// when it is one of these or a prefix of one at least three letters long.
struct MonthName
{
    const char* name;
    int month;
};
constexpr MonthName kMonths[] = {
    // English
    MonthName{"january", 1},
    {"february", 2},
    {"march", 3},
    {"april", 4},
    {"may", 5},
    {"june", 6},
    {"july", 7},
    {"august", 8},
    {"september", 9},
    {"october", 10},
    {"november", 11},
    {"december", 12},
    // German
    {"januar", 1},
    {"jänner", 1},
    {"februar", 2},
    {"märz", 3},
    {"mai", 5},
    {"juni", 6},
    {"juli", 7},
    {"oktober", 10},
    {"dezember", 12},
    // French
    {"janvier", 1},
    {"février", 2},
    {"mars", 3},
    {"avril", 4},
    {"juin", 6},
    {"juillet", 7},
    {"août", 8},
    {"septembre", 9},
    {"octobre", 10},
    {"novembre", 11},
    {"décembre", 12},
    // Spanish, Italian, Portuguese
    {"enero", 1},
    {"febrero", 2},
    {"marzo", 3},
    {"abril", 4},
    {"mayo", 5},
    {"junio", 6},
    {"julio", 7},
    {"agosto", 8},
    {"septiembre", 9},
    {"setiembre", 9},
    {"octubre", 10},
    {"noviembre", 11},
    {"diciembre", 12},
    {"gennaio", 1},
    {"febbraio", 2},
    {"aprile", 4},
    {"maggio", 5},
    {"giugno", 6},
    {"luglio", 7},
    {"settembre", 9},
    {"ottobre", 10},
    {"dicembre", 12},
    {"janeiro", 1},
    {"fevereiro", 2},
    {"março", 3},
    {"maio", 5},
    {"junho", 6},
    {"julho", 7},
    {"setembro", 9},
    {"outubro", 10},
    {"novembro", 11},
    {"dezembro", 12},
    // Dutch
    {"januari", 1},
    {"februari", 2},
    {"maart", 3},
    {"mei", 5},
    {"augustus", 8},
    // Russian (nominative and genitive)
    {"январь", 1},
    {"января", 1},
    {"февраль", 2},
    {"февраля", 2},
    {"март", 3},
    {"марта", 3},
    {"апрель", 4},
    {"апреля", 4},
    {"май", 5},
    {"мая", 5},
    {"июнь", 6},
    {"июня", 6},
    {"июль", 7},
    {"июля", 7},
    {"август", 8},
    {"августа", 8},
    {"сентябрь", 9},
    {"сентября", 9},
    {"октябрь", 10},
    {"октября", 10},
    {"ноябрь", 11},
    {"ноября", 11},
    {"декабрь", 12},
    {"декабря", 12},
};

// Counts code points, not bytes, by stepping decode through the lowered word. An exact match
// anywhere in the table wins first, then the first entry the word is a prefix of, provided the
// word has at least three letters. "sep" gives 9, "mär" is three letters though four bytes, and
// "ju" gives 0.
int monthNamed(std::string_view word)
{
    const std::string lower = kodal::text::toLower(word);
    std::size_t letters = 0;
    for (std::size_t i = 0; i < lower.size();) {
        kodal::text::decode(lower, i);
        ++letters;
    }
    // Exact matches are tried over the whole table first, so a full entry is resolved as itself
    // rather than through an earlier, longer name it happens to prefix.
    for (const MonthName& m : kMonths) {
        const std::string_view name(m.name);
        if (lower == name)
            return m.month;
    }
    if (letters < 3)
        return 0;
    for (const MonthName& m : kMonths) {
        const std::string_view name(m.name);
        if (name.starts_with(lower))
            return m.month;
    }
    return 0;
}

// Caches the last word and its month per thread; a repeated word skips the lowering and both table
// scans.
int monthOf(std::string_view word)
{
    // Catalogues repeat a dozen month words millions of times.
    thread_local std::string lastWord;
    thread_local int lastMonth = 0;
    if (word == lastWord)
        return lastMonth;
    lastWord.assign(word);
    lastMonth = monthNamed(word);
    return lastMonth;
}

struct Token
{
    std::string_view text;
    bool number = false;
    char before = 0; // the separator before it
};

} // namespace

// Returns nullopt for text that is no size. The fast path accepts up to 18 plain digits, which
// always fit int64_t.
std::optional<int64_t> ParseSizeText(std::string_view text)
{
    // Most catalogues write plain counts of bytes.
    if (!text.empty() && text.size() <= 18) {
        int64_t v = 0;
        bool digits = true;
        for (char c : text) {
            if (!isDigit(c)) {
                digits = false;
                break;
            }
            v = v * 10 + (c - '0');
        }
        if (digits)
            return v;
    }
    // Digits and separators, then an optional unit.
    std::string digits; // the number with '.' as its decimal point
    std::string unit;
    std::size_t i = 0;
    // Leading blanks and one '+' are skipped. A '-' ends the number with nothing read, so
    // negatives give nullopt.
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (i < text.size() && text[i] == '+')
        ++i;
    std::string raw;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        // Apostrophes are kept as group separators but dropped later, since only '.' and ',' can
        // become the decimal point: "1'234" gives 1234.
        if (isDigit(c) || c == '.' || c == ',' || c == '\'') {
            raw.push_back(c);
        } else if (c == ' ') {
            // "1 234 567": a blank between digit groups.
            if (i + 1 < text.size() && isDigit(text[i + 1]) && !raw.empty())
                raw.push_back(' ');
            else
                break;
        } else if (static_cast<unsigned char>(c) == 0xc2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) == 0xa0) {
            ++i; // a no-break space between groups
            raw.push_back(' ');
        } else {
            break;
        }
    }
    // Only letters and blanks may follow the number. Any other character, such as ")" in "12 KB)",
    // rejects the whole text.
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\t')
            continue;
        if (!isLetter(c))
            return std::nullopt;
        unit.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
    }
    unit = kodal::text::toLower(unit);
    if (raw.empty() || !isDigit(raw.front()) || !isDigit(raw.back()))
        return std::nullopt;
    // Which separator is the decimal point: the last one of two kinds; of one
    // kind, it is a decimal point when it appears once and is not followed by
    // exactly three digits of a count in bytes.
    char lastSep = 0;
    int kinds = 0;
    bool seenDot = false;
    bool seenComma = false;
    int count = 0;
    std::size_t after = 0;
    for (char c : raw) {
        if (c == '.' || c == ',') {
            lastSep = c;
            ++count;
            after = 0;
            seenDot |= c == '.';
            seenComma |= c == ',';
        } else if (isDigit(c)) {
            ++after;
        }
    }
    kinds = int(seenDot) + int(seenComma);
    const bool bytesUnit = unit.empty() || unit == "b" || unit == "byte" || unit == "bytes" ||
                           unit == "o" || unit == "octets" || unit == "байт" || unit == "б";
    char decimal = 0;
    // "1.234,56" has two kinds, so ',' is the decimal point. "1,234" with no unit has one
    // separator followed by three digits, so it is grouping and gives 1234. In "1,5 KB" the
    // separator is followed by one digit, so it is a decimal point.
    if (kinds == 2)
        decimal = lastSep;
    else if (kinds == 1 && count == 1 && !(after == 3 && bytesUnit))
        decimal = lastSep;
    // Group separators, blanks and apostrophes are dropped here, keeping the digits and the chosen
    // decimal point: "1 234 567" becomes "1234567".
    for (char c : raw) {
        if (isDigit(c))
            digits.push_back(c);
        else if (c == decimal)
            digits.push_back('.');
    }
    double multiplier = 1;
    if (bytesUnit) {
        multiplier = 1;
    } else {
        const char u = unit[0];
        // Units of up to three letters, or ending in "byte" or "bytes", are read by their first
        // letter as binary multiples: "kb" and "kib" give 1024, and "gigabytes" gives 1073741824.
        // A longer unknown word rejects the text.
        const bool known = unit.size() <= 3 || unit.ends_with("bytes") || unit.ends_with("byte");
        const std::string_view cyr(unit);
        // These prefixes are tested before the length check, so a longer unit beginning with one
        // of them is still accepted.
        if (cyr.starts_with("кб") || cyr.starts_with("к"))
            multiplier = 1024.0;
        else if (cyr.starts_with("мб") || cyr.starts_with("м"))
            multiplier = 1048576.0;
        else if (cyr.starts_with("гб") || cyr.starts_with("г"))
            multiplier = 1073741824.0;
        else if (!known)
            return std::nullopt;
        else if (u == 'k')
            multiplier = 1024.0;
        else if (u == 'm')
            multiplier = 1048576.0;
        else if (u == 'g')
            multiplier = 1073741824.0;
        else if (u == 't')
            multiplier = 1099511627776.0;
        else
            return std::nullopt;
    }
    // More than 30 digits are refused before they reach the long double arithmetic.
    if (digits.size() > 30)
        return std::nullopt;
    // The digits as a whole number and a count of decimals.
    long double mantissa = 0;
    int decimals = -1;
    for (char c : digits) {
        if (c == '.') {
            decimals = 0;
            continue;
        }
        mantissa = mantissa * 10 + (c - '0');
        if (decimals >= 0)
            ++decimals;
    }
    long double scaled = mantissa * multiplier;
    for (int k = 0; k < decimals; ++k)
        scaled /= 10;
    const double value = static_cast<double>(scaled);
    // The 9.0e18 bound keeps the rounded value inside int64_t.
    if (!std::isfinite(value) || value < 0 || value > 9.0e18)
        return std::nullopt;
    return static_cast<int64_t>(std::llround(value));
}

// A zero input gives zero directly instead of being converted as a time.
int32_t PackedFromUnix(int64_t seconds)
{
    if (seconds == 0)
        return 0;
    return UnixTimeToPacked(static_cast<std::time_t>(seconds));
}

namespace {

// "YYYY-MM-DD HH:MM[:SS]" and "YYYY.MM.DD HH:MM", as most catalogues write
// every date: read by position. 0 when the text has another shape.
int32_t isoDate(std::string_view t)
{
    // Reads n digits at position at into out. The positions are in range because the length is
    // checked first.
    auto num = [&t](std::size_t at, std::size_t n, int& out) {
        out = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            if (!isDigit(t[i]))
                return false;
            out = out * 10 + (t[i] - '0');
        }
        return true;
    };
    // Lengths 10, 16 and 19 are the date alone, the date with hours and minutes, and the date with
    // seconds.
    if (t.size() != 10 && t.size() != 16 && t.size() != 19)
        return 0;
    const char sep = t[4];
    if ((sep != '-' && sep != '.') || t[7] != sep)
        return 0;
    CivilTime c;
    if (!num(0, 4, c.year) || !num(5, 2, c.month) || !num(8, 2, c.day))
        return 0;
    if (t.size() >= 16 &&
        (t[10] != ' ' || t[13] != ':' || !num(11, 2, c.hour) || !num(14, 2, c.minute)))
        return 0;
    if (t.size() == 19 && (t[16] != ':' || !num(17, 2, c.second)))
        return 0;
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (c.year % 4 == 0 && c.year % 100 != 0) || c.year % 400 == 0;
    // Text of the right shape but with impossible fields returns -1, which ParseDateText turns
    // into 0 without trying the looser parse. "2021-02-29" gives -1 because 2021 is no leap year.
    if (c.year < 1 || c.month < 1 || c.month > 12 || c.day < 1 || c.day > kDays[c.month - 1] ||
        (c.month == 2 && c.day == 29 && !leap) || c.hour > 23 || c.minute > 59 || c.second > 59)
        return -1;
    return static_cast<int32_t>(CivilToPacked(c));
}

} // namespace

// Falls back to a token scan when isoDate does not recognise the shape: "2021-05-04T12:30:00"
// fails there because of the 'T' and is read here. Returns 0 for any text it cannot turn into a
// valid date.
int32_t ParseDateText(std::string_view text, bool dayFirst)
{
    if (const int32_t packed = isoDate(text); packed != 0)
        return packed < 0 ? 0 : packed;
    // A date and time is a dozen words at most; further words are ignored.
    std::array<Token, 24> tokenRoom;
    std::size_t tokenCount = 0;
    auto addToken = [&](Token t) {
        if (tokenCount < tokenRoom.size())
            tokenRoom[tokenCount++] = t;
    };
    // sep holds the last non-blank separator since the previous token, or a blank when only blanks
    // came between. In "04/05/2021 12:30" the tokens get before values of none, '/', '/', ' ' and
    // ':'.
    char sep = 0;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (isDigit(c)) {
            std::size_t j = i;
            while (j < text.size() && isDigit(text[j]))
                ++j;
            addToken({text.substr(i, j - i), true, sep});
            sep = 0;
            i = j;
        } else if (isLetter(c)) {
            std::size_t j = i;
            while (j < text.size() && isLetter(text[j]))
                ++j;
            addToken({text.substr(i, j - i), false, sep});
            sep = 0;
            i = j;
        } else {
            if (c != ' ' && c != '\t')
                sep = c;
            else if (sep == 0)
                sep = ' ';
            ++i;
        }
    }
    // Only the first six digits count, which keeps int from overflowing on long digit runs.
    auto value = [](std::string_view digits) {
        int v = 0;
        for (char c : digits.substr(0, 6))
            v = v * 10 + (c - '0');
        return v;
    };
    CivilTime t;
    int year = -1;
    int month = 0;
    int day = 0;
    const std::span<const Token> tokens(tokenRoom.data(), tokenCount);
    std::array<Token, 24> numberRoom;
    std::size_t numberCount = 0;
    bool pm = false;
    bool am = false;
    std::size_t k = 0;
    for (; k < tokens.size(); ++k) {
        const Token& tk = tokens[k];
        // hh:mm[:ss] begins where a number is followed by ':'.
        if (tk.number && k + 1 < tokens.size() && tokens[k + 1].number &&
            tokens[k + 1].before == ':' && tk.text.size() <= 2) {
            t.hour = value(tk.text);
            t.minute = value(tokens[k + 1].text);
            k += 2;
            if (k < tokens.size() && tokens[k].number && tokens[k].before == ':') {
                t.second = value(tokens[k].text);
                ++k;
                // Fractions of seconds.
                if (k < tokens.size() && tokens[k].number && tokens[k].before == '.')
                    ++k;
            }
            --k;
            continue;
        }
        if (!tk.number) {
            const std::string_view w = tk.text;
            // A marker is a single letter or a letter followed by 'm' or 'M', so "p", "pm" and
            // "PM" all set pm.
            const bool marker = (w.size() == 1 || (w.size() == 2 && (w[1] == 'm' || w[1] == 'M')));
            if (marker && (w[0] == 'p' || w[0] == 'P')) {
                pm = true;
                continue;
            }
            if (marker && (w[0] == 'a' || w[0] == 'A')) {
                am = true;
                continue;
            }
            // Only the first word that names a month is used; later month words are ignored.
            if (month == 0) {
                month = monthOf(tk.text);
                if (month != 0)
                    continue;
            }
            // Weekday names, "T", "г", time zones: ignored.
            continue;
        }
        // numberRoom cannot overflow, because it never holds more tokens than tokenRoom.
        numberRoom[numberCount++] = tk;
    }
    const std::span<const Token> numbers(numberRoom.data(), numberCount);
    if (pm && t.hour >= 1 && t.hour <= 11)
        t.hour += 12;
    if (am && t.hour == 12)
        t.hour = 0;
    // Two-digit years pivot at 70: "99" gives 1999 and "05" gives 2005.
    auto fullYear = [&](const Token& tk) {
        int y = value(tk.text);
        if (tk.text.size() <= 2)
            y += y >= 70 ? 1900 : 2000;
        return y;
    };
    if (month != 0) {
        // A month name: the four-digit number is the year, another the day.
        for (const Token& tk : numbers) {
            if (tk.text.size() == 4 && year < 0)
                year = value(tk.text);
            else if (day == 0 && tk.text.size() <= 2)
                day = value(tk.text);
            else if (year < 0)
                year = fullYear(tk);
        }
    } else if (numbers.size() >= 3) {
        const Token& a = numbers[0];
        const Token& b = numbers[1];
        const Token& c = numbers[2];
        // Without a month name, a four-digit first number means year, month, day order; otherwise
        // the third number is the year.
        if (a.text.size() == 4) {
            year = value(a.text);
            month = value(b.text);
            day = value(c.text);
        } else {
            year = fullYear(c);
            // Dates with dots or dashes are read day first. Slashed ones follow dayFirst unless a
            // value over 12 settles the order: "04/05/2021" gives 4 May with dayFirst and 5 April
            // without, while "13/05/2021" always gives 13 May.
            const bool slashed = b.before == '/';
            bool df = !slashed || dayFirst;
            if (slashed && value(a.text) > 12)
                df = true;
            else if (slashed && value(b.text) > 12)
                df = false;
            day = value(df ? a.text : b.text);
            month = value(df ? b.text : a.text);
        }
    } else if (numbers.size() == 1 && numbers[0].text.size() == 8) {
        // "20040307"
        const int v = value(numbers[0].text.substr(0, 4));
        year = v;
        month = value(numbers[0].text.substr(4, 2));
        day = value(numbers[0].text.substr(6, 2));
    }
    // These range checks cover every branch above. Day 31 passes here for any month and is
    // narrowed by the month table and the leap rule below.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > 31 || t.hour > 23 ||
        t.minute > 59 || t.second > 59)
        return 0;
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (day > kDays[month - 1] || (month == 2 && day == 29 && !leap))
        return 0;
    t.year = year;
    t.month = month;
    t.day = day;
    return static_cast<int32_t>(CivilToPacked(t));
}
