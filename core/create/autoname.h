// Naming images: a free image file name from a name mask with a running
// number, and the case rules applied to an image's base name from the create
// dialog's case menu, its "A" button and on leaving the base-name field.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Candidates AutoName tries before it gives up.
inline constexpr int64_t AutoNameMaxCandidates = 1'000'000;

// The first free image path in folder (native) made from mask ("create/ANG/Mask":
// every "?" is the running number, padded with zeros to charsMin digits,
// "create/ANG/CharsMin") and ".fsi.kvs". Wrong file-name characters are
// removed from the mask first; a mask without "?" gets one at its end. A name
// is free when nothing of that name exists in the folder. False when no free
// name was found among the first AutoNameMaxCandidates numbers, or the folder
// cannot be examined.
[[nodiscard]] bool AutoName(const std::string& folder, std::string_view mask, int32_t charsMin,
                            std::string& path, std::string& name);

// Bits of "create/RChange" and of StrRChange.
inline constexpr int32_t CaseAllCapital = 1;
inline constexpr int32_t CaseAllLower = 2;
inline constexpr int32_t CaseStartCapital = 4;
inline constexpr int32_t CaseEachWordCapital = 8;
inline constexpr int32_t CaseModeBits = 0x0F;
inline constexpr int32_t CaseUnderlineToSpace = 256;

// Who asked for a case change: the menu entries (strings 1051-1058) and the
// "A" button.
enum class CaseSender
{
    AllCapital,       // "ALL CAPITAL"
    AllLowerCase,     // "all lower case"
    StartWithCapital, // "Start with capital"
    EachWordCapital,  // "Start With Capital"
    UnderlineSpace,   // "underline a space"
    DoNotReplace,     // "do not replace" (automatic sub-menu only)
    AButton,          // the "A" button: the automatic rule
};

// StrRChange flags of a one-shot rewrite by sender (the automatic rule for the
// "A" button).
int32_t CaseFlagsOf(CaseSender sender, int32_t rchange);

// One-shot rewrite (menu entry or "A" button): the new base name; counts "RCH".
std::string CaseMenuOneShot(CaseSender sender, std::string_view baseName, int32_t rchange);

struct CaseRuleChange
{
    int32_t RChange = 0;  // the value to store in "create/RChange"
    std::string BaseName; // the base name rewritten with it
};

// An entry of the "Automatically" sub-menu: a case entry replaces the case
// mode and keeps bit 256; "underline a space" keeps the case mode and sets or
// clears bit 256 by its new check state. The base name is then rewritten as
// the "A" button does.
CaseRuleChange CaseMenuAutomatic(CaseSender sender, std::string_view baseName, int32_t rchange,
                                 bool underlineChecked);

// Leaving the base-name field: rewritten with the automatic rule, as the "A"
// button does.
std::string CaseRuleOnLeave(std::string_view baseName, int32_t rchange);

// Check marks of the "Automatically" sub-menu for a stored rule.
bool CaseMenuChecked(CaseSender entry, int32_t rchange);
