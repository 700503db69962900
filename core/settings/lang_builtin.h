// The built-in English texts and the layout of string numbers in a language
// pack. No dependencies beyond the INI reader, so the build-time pack generator
// links only these files.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

class IniFile;

// One range of numbers the built-in table covers (both ends included).
struct BuiltinRange
{
    int32_t first;
    int32_t last;
};

struct BuiltinEntry
{
    int32_t number;
    std::string_view text; // as packs store it: "\n" and "\t" are still escapes
};

// The ranges in the order the English pack lists them.
std::span<const BuiltinRange> BuiltinRanges();
// Every built-in text, sorted by number.
std::span<const BuiltinEntry> BuiltinEntries();

bool InBuiltinRange(int32_t number);
// The built-in text of number, empty when the table has none.
std::string_view BuiltinText(int32_t number);

// Pack section of a string number (by thousands); nullopt for numbers that
// have no section (negative, or 16000 and above).
std::optional<std::string_view> LanguageSection(int32_t number);

// File name of the English pack GenerateEnglishPack writes.
inline constexpr std::string_view kEnglishPackFileName = "english.original.0.93.ini";

// Fills pack with the English pack: "Info" and "External" first, then every
// non-empty built-in text under its section, range by range.
void BuildEnglishPack(IniFile& pack);
