/*
 * Finds a free image file name from a name mask and applies the create dialog's case rules to a
 * base name. AutoName cleans the mask with its question marks hidden behind a placeholder, then
 * tries the numbers 1, 2 and so on in place of every '?', probing each path with lstat until one
 * does not exist. The case functions turn a menu entry or the "A" button into StrRChange flags;
 * the automatic sub-menu rewrites a stored rule whose low four bits hold the case mode and bit 256
 * the underline rule, and each rewrite goes through CaseMenuOneShot, which counts it.
 */
#include "core/create/autoname.h"

#include "auxkit/auxkit.h"
#include "base/paths.h"
#include "base/stats.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace {

// Stands in for '?' while DeleteFileNameWrongChars runs, so the number marks survive the cleaning;
// this text in the mask itself also turns into '?' afterwards.
constexpr std::string_view kPlaceholder = "QUESTIONCHARREPLACE";
constexpr std::string_view kExtension = ".fsi.kvs";

// pos moves past the inserted text, so a replacement that contains from is not searched again.
void replaceAll(std::string& text, std::string_view from, std::string_view to)
{
    std::size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        pos += to.size();
    }
}

// The mask without wrong file-name characters, its question marks kept.
std::string cleanMask(std::string_view mask)
{
    std::string protectedMask(mask);
    replaceAll(protectedMask, "?", kPlaceholder);
    std::string cleaned;
    DeleteFileNameWrongChars(protectedMask, &cleaned);
    replaceAll(cleaned, kPlaceholder, "?");
    return cleaned;
}

enum class Entry
{
    Free,
    Taken,
    Error
};

Entry probe(const std::string& path)
{
    struct stat st
    {
    };
    // lstat rather than stat: a link whose target is missing still occupies the name and counts as
    // taken. Any failure other than ENOENT is Error.
    if (::lstat(path.c_str(), &st) == 0)
        return Entry::Taken;
    return errno == ENOENT ? Entry::Free : Entry::Error;
}

} // namespace

bool AutoName(const std::string& folder, std::string_view mask, int32_t charsMin, std::string& path,
              std::string& name)
{
    // Example: mask "Disk" becomes "Disk?"; with charsMin 3 the candidates are "Disk001",
    // "Disk002" and so on, and from 1000 on the number simply grows, as in "Disk1000".
    std::string pattern = cleanMask(mask);
    if (pattern.find('?') == std::string::npos)
        pattern += '?';
    const std::string base = IncludeTrailingChar(folder, '/');
    // More digits than a file name can hold would only fail later.
    const std::size_t digits = static_cast<std::size_t>(std::clamp(charsMin, 0, 255));

    std::string candidate;
    for (int64_t n = 1; n <= AutoNameMaxCandidates; ++n) {
        std::string number = std::to_string(n);
        if (number.size() < digits)
            number.insert(0, digits - number.size(), '0');
        candidate = pattern;
        // Every '?' receives the same number: "A?-?" with charsMin 2 first tries "A01-01".
        replaceAll(candidate, "?", number);
        std::string full = base + candidate;
        full += kExtension;
        switch (probe(full)) {
        case Entry::Free:
            path = std::move(full);
            name = std::move(candidate);
            return true;
        case Entry::Taken:
            break;
        case Entry::Error:
            // The folder is missing, unreadable or the name too long: no
            // further number would do better.
            return false;
        }
    }
    return false;
}

// DoNotReplace gives no flags; AButton returns the stored rule as it is, so a one-shot rewrite
// applies the automatic rule.
int32_t CaseFlagsOf(CaseSender sender, int32_t rchange)
{
    switch (sender) {
    case CaseSender::AllCapital:
        return CaseAllCapital;
    case CaseSender::AllLowerCase:
        return CaseAllLower;
    case CaseSender::StartWithCapital:
        return CaseStartCapital;
    case CaseSender::EachWordCapital:
        return CaseEachWordCapital;
    case CaseSender::UnderlineSpace:
        return CaseUnderlineToSpace;
    case CaseSender::DoNotReplace:
        return 0;
    case CaseSender::AButton:
        return rchange;
    }
    return 0;
}

std::string CaseMenuOneShot(CaseSender sender, std::string_view baseName, int32_t rchange)
{
    std::string result;
    StrRChange(baseName, CaseFlagsOf(sender, rchange), &result);
    statistics().add("RCH", 1);
    return result;
}

CaseRuleChange CaseMenuAutomatic(CaseSender sender, std::string_view baseName, int32_t rchange,
                                 bool underlineChecked)
{
    CaseRuleChange change;
    // Clears only the four mode bits, keeping bit 256 and any higher bits.
    const int32_t withoutMode = rchange & ~CaseModeBits;
    switch (sender) {
    case CaseSender::UnderlineSpace:
        change.RChange =
            underlineChecked ? (rchange | CaseUnderlineToSpace) : (rchange & ~CaseUnderlineToSpace);
        break;
    case CaseSender::DoNotReplace:
        change.RChange = withoutMode;
        break;
    case CaseSender::AButton: // not an entry of the sub-menu: the rule stays
        change.RChange = rchange;
        break;
    default:
        // The four case entries: the new mode replaces the old one, so one case mode is stored at
        // a time. Example: rchange 257 (bit 256 and AllCapital) with StartWithCapital gives 260.
        change.RChange = withoutMode | CaseFlagsOf(sender, 0);
        break;
    }
    // Rewritten through AButton, so the complete new rule decides the name, and the rewrite is
    // counted as "RCH".
    change.BaseName = CaseMenuOneShot(CaseSender::AButton, baseName, change.RChange);
    return change;
}

std::string CaseRuleOnLeave(std::string_view baseName, int32_t rchange)
{
    return CaseMenuOneShot(CaseSender::AButton, baseName, rchange);
}

bool CaseMenuChecked(CaseSender entry, int32_t rchange)
{
    // A case entry is checked when its bit is set in the mode, DoNotReplace only when no mode bit
    // is set, and AButton never.
    const int32_t mode = rchange & CaseModeBits;
    switch (entry) {
    case CaseSender::DoNotReplace:
        return mode == 0;
    case CaseSender::UnderlineSpace:
        return (rchange & CaseUnderlineToSpace) != 0;
    case CaseSender::AButton:
        return false;
    default:
        return (mode & CaseFlagsOf(entry, 0)) != 0;
    }
}
