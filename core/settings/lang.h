// Strings by number: every text the user sees is LP_String (number), taken
// from the open language pack, else from the built-in English table. A
// control's string number is its tag (see config/translate.h for windows).
#pragma once

#include "base/logs.h"
#include "core/settings/inifile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// The open pack; null when none is open (every text is then built-in).
extern std::unique_ptr<IniFile> ActivePack;
// File name of the open pack as it was given to LP_Open.
extern std::string ActivePackName;

// No pack open, ActivePackName empty.
void LP_start();
// Opens the pack fileName. An empty name opens a pack that finds nothing. A
// file that does not exist opens "Default.ini" in LanguageFolder instead (or
// nothing when that is missing too), tells the user with string 3106 and
// keeps ActivePackName.
void LP_Open(const std::string& fileName);
// Releases the open pack (the main window's destruction).
void LP_Close();

// Text of a string number: the pack's value unless absent or "<null>" (an
// empty value is a valid empty text), else the built-in text, else
// "<WRONG LP ID>" with an "[ERROR] FG wrong LP ID: " log line. The escapes
// "\n" and "\t" become CR LF and a tab.
std::string LP_String(int32_t number);
// LP_String (number) with "%1", "%2" ... replaced by the values in order.
std::string LP_Format(int32_t number, const TValueList& values);
// Replaces "%1", "%2" ... in text by the values: integers in decimal,
// booleans "true"/"false", floats in the general format, strings as they
// stand, pointers as upper-case hex digits (at least 8) followed by "h". One
// pass from left to right, so a value holding "%2" stays as it is, and "%10"
// is the tenth value when there are ten.
std::string SubstituteValues(std::string_view text, const TValueList& values);

// The pack's "External"/"WebsiteLang": the language code in help file names
// and web links; "en" when absent or not a plain language code.
std::string WebsiteLang();

// Reads a pack file into pack, decoding an old 8-bit pack to UTF-8; false
// (pack empty) when the file cannot be read.
bool LoadPackIni(const std::string& path, IniFile& pack);

// Writes the built-in texts as the pack "english.original.0.93.ini" in
// LanguageFolder (atomically); afterwards no pack is open. False, with a run
// log line, when the file cannot be written.
bool GenerateEnglishPack();
