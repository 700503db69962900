/*
 * Holds the open language pack and turns string numbers into texts: LP_String() looks a number up
 * in its pack section, falls back to the built-in table and expands the "\n" and "\t" escapes.
 * LP_Format() and SubstituteValues() then fill "%n" markers from a value list in one left-to-right
 * pass. LP_Open() picks the pack file, falling back to Default.ini, and LoadPackIni() decodes and
 * parses it, while GenerateEnglishPack() writes the built-in texts out as a pack.
 */
#include "core/settings/lang.h"

#include "base/globals.h"
#include "base/ui.h"
#include "core/settings/lang_builtin.h"
#include "core/settings/packtext.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <sys/stat.h>

std::unique_ptr<IniFile> ActivePack;
std::string ActivePackName;

namespace {

// Used as the lookup default, so a key that is missing and a key whose value is this text both
// count as absent, while an empty value is found.
constexpr std::string_view kNull = "<null>";
constexpr std::string_view kWrongId = "<WRONG LP ID>";

void replaceAll(std::string& text, std::string_view from, std::string_view to)
{
    // The search resumes after the inserted text, so it is never scanned again.
    for (auto pos = text.find(from); pos != std::string::npos;
         pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
}

bool isRegularFile(const std::string& path)
{
    struct stat st
    {
    };
    // An empty path is refused before stat() is called.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Pack names chosen in the settings dialog name sub-folders with a backslash
// ("old\Russian"); the file system wants its own separator.
std::string nativeSeparators(std::string path)
{
#ifndef _WIN32
    for (char& c : path) {
        if (c == '\\')
            c = '/';
    }
#endif
    return path;
}

std::string valueText(const TVarRec& v)
{
    switch (v.VType) {
    case vtInteger:
    case vtInt64:
        // Both integer kinds are read from the same field I.
        return std::to_string(v.I);
    case vtBoolean:
        return v.I != 0 ? "true" : "false";
    case vtExtended:
        return FormatValues({v}, ""); // the run log's general float format
    case vtPointer: {
        char buffer[32];
        // A pointer 0x1A2B gives "00001A2Bh": at least eight upper-case hex digits, padded with
        // zeros.
        std::snprintf(buffer, sizeof buffer, "%08" PRIXPTR "h",
                      reinterpret_cast<std::uintptr_t>(v.P));
        return buffer;
    }
    case vtChar:
    case vtString:
    case vtPChar:
    case vtAnsiString:
    case vtObject:
    case vtClass:
    case vtWideChar:
    case vtPWideChar:
    case vtWideString:
        return v.S;
    default:
        return {};
    }
}

bool isLanguageCode(std::string_view code)
{
    // Only ASCII letters, digits, "-" and "_", 1 to 16 characters, are accepted.
    if (code.empty() || code.size() > 16)
        return false;
    for (char c : code) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

std::string inLanguageFolder(std::string_view name)
{
    // With no language folder the bare name is used, resolved against the working directory.
    if (LanguageFolder.empty())
        return std::string(name);
    return LanguageFolder + "/" + std::string(name);
}

} // namespace

void LP_start()
{
    ActivePack.reset();
    ActivePackName.clear();
}

void LP_Open(const std::string& fileName)
{
    if (fileName.empty()) {
        ActivePackName.clear();
        ActivePack = std::make_unique<IniFile>();
        return;
    }

    std::string path = fileName;
    // The name is tried as given first and only then with converted separators, so "old\Russian"
    // can be found as "old/Russian".
    if (!isRegularFile(path) && isRegularFile(nativeSeparators(fileName)))
        path = nativeSeparators(fileName);

    auto pack = std::make_unique<IniFile>();
    if (isRegularFile(path)) {
        // A file that exists but cannot be read still becomes the open pack, empty, under its
        // given name.
        if (!LoadPackIni(path, *pack))
            LogLine("[ERROR] LP_Open() cannot read " + fileName);
        ActivePackName = fileName;
        ActivePack = std::move(pack);
        return;
    }

    const std::string fallback = inLanguageFolder("Default.ini");
    if (isRegularFile(fallback) && !LoadPackIni(fallback, *pack))
        LogLine("[ERROR] LP_Open() cannot read " + fallback);
    // The pack is installed before the message is built, so string 3106 comes from the fallback
    // pack or, without one, from the built-in table.
    ActivePack = std::move(pack);
    ui().message(LP_Format(3106, {fileName}), "Kodal", UiIcon::Warning);
}

void LP_Close()
{
    ActivePack.reset();
}

std::string LP_String(int32_t number)
{
    // A number with no section never reaches the pack and goes straight to the built-in text.
    const auto section = LanguageSection(number);
    std::string text;
    bool found = false;
    if (section && ActivePack) {
        text = ActivePack->readString(*section, std::to_string(number), kNull);
        found = text != kNull;
    }
    if (!found) {
        if (InBuiltinRange(number)) {
            // A number inside a built-in range that has no entry gets BuiltinText()'s empty text,
            // with no log line.
            text = BuiltinText(number);
        } else {
            text = kWrongId;
            LogLine("[ERROR] FG wrong LP ID: " + std::to_string(number));
        }
    }
    replaceAll(text, "\\n", "\r\n");
    replaceAll(text, "\\t", "\t");
    return text;
}

std::string LP_Format(int32_t number, const TValueList& values)
{
    return SubstituteValues(LP_String(number), values);
}

std::string SubstituteValues(std::string_view text, const TValueList& values)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            std::size_t end = i + 1;
            while (end < text.size() && text[end] >= '0' && text[end] <= '9')
                ++end;
            // The longest run of digits that names a value: with two values
            // "%12" is the first value followed by "2".
            bool replaced = false;
            // The digit run is capped at 9 so n cannot overflow; with 12 values, "%123" tries 123,
            // then 12, and gives the twelfth value followed by "3".
            for (std::size_t len = std::min<std::size_t>(end - i - 1, 9); len > 0 && !replaced;
                 --len) {
                std::size_t n = 0;
                for (std::size_t k = 0; k < len; ++k)
                    n = n * 10 + static_cast<std::size_t>(text[i + 1 + k] - '0');
                if (n >= 1 && n <= values.size()) {
                    out += valueText(values[n - 1]);
                    i += 1 + len;
                    replaced = true;
                }
            }
            if (replaced)
                continue;
        }
        // A "%" that names no value is copied, and the digits after it follow as ordinary
        // characters.
        out += text[i];
        ++i;
    }
    return out;
}

std::string WebsiteLang()
{
    if (!ActivePack)
        return "en";
    const std::string code = ActivePack->readString("External", "WebsiteLang", "en");
    // The code becomes part of file names and web addresses.
    return isLanguageCode(code) ? code : "en";
}

bool LoadPackIni(const std::string& path, IniFile& pack)
{
    std::string bytes;
    if (!IniFile::readFileBytes(path, bytes)) {
        pack.clear();
        return false;
    }
    // The bytes are decoded to UTF-8 before parsing, so the pack's keys and values are always
    // UTF-8.
    pack.parse(DecodePackText(bytes));
    return true;
}

bool GenerateEnglishPack()
{
    // While the pack is built, ActivePack is an empty pack, so every LP_String() lookup falls
    // through to the built-in text.
    LP_Open("");
    IniFile pack;
    BuildEnglishPack(pack);
    std::string error;
    const bool ok = pack.save(inLanguageFolder(kEnglishPackFileName), &error);
    if (!ok)
        LogLine("[ERROR] GenerateEnglishPack() " + error);
    // The temporary empty pack is dropped, leaving no pack open whether or not the save worked.
    ActivePack.reset();
    return ok;
}
