/*
 * Reads and writes the create dialog's options in the settings store one key at a time, and
 * converts the Skip names text to pattern lists and back. Loading holds each number box to its
 * range and falls back to the scan's default archive endings, so the dialog never starts from an
 * out-of-range or empty value. ApplyScanChoices is the step that carries the stored exclusion and
 * archive choices into a TScanSet before a scan runs.
 */
#include "core/create/createsettings.h"

#include "base/text.h"
#include "core/create/scan.h"
#include "core/settings/lang.h"
#include "core/settings/settings.h"
#include "platform/text/utf8.h"

#include <algorithm>

CreateDialogSettings LoadCreateDialogSettings()
{
    CreateDialogSettings s;
    s.ScanPath = ConfReadText("create/scanpath", "");
    ConfReadStrings("create/paths", s.Paths);
    s.Auto1 = ConfReadBool("create/auto1", false);
    s.Auto2 = ConfReadBool("create/auto2", true);
    s.EjectCd = ConfReadBool("create/eject cd", true);
    s.CloseAfter = ConfReadBool("create/closeAD", true);
    s.DoneMessage = ConfReadBool("create/DoneMessage", true);
    s.RChange = ConfReadInt("create/RChange", 0);
    s.AutoDiz = ConfReadBool("create/autodiz/enable", true);
    s.Id3 = ConfReadBool("create/autodiz/id3", true);
    s.Include = ConfReadBool("windows/form1/bInclude", true);
    ConfReadStrings("windows/form1/include masks", s.IncludeMasks);
    s.Limit1 = ConfReadBool("windows/form1/bLimit1", true);
    s.Limit2 = ConfReadBool("windows/form1/bLimit2", true);
    // A hand-edited store is held to the box's range here: a stored 0 becomes 1, and a stored
    // 20'000'000 becomes 10'000'000.
    s.ILimit1 =
        std::clamp(ConfReadInt("windows/form1/iLimit1", 10000), LimitBytesMin, LimitBytesMax);
    s.ILimit2 =
        std::clamp(ConfReadInt("windows/form1/iLimit2", 1000), LimitLinesMin, LimitLinesMax);
    s.AddFileTime = ConfReadBool("create/addftime", true);
    s.Creator = ConfReadText("create/creator", "");
    s.SymbolFilter = ConfReadBool("create/autodiz/SFilter", true);
    s.Bbs = ConfReadBool("create/autodiz/BBS", true);
    s.AngMask = ConfReadText("create/ANG/Mask", "?");
    s.AngCharsMin =
        std::clamp(ConfReadInt("create/ANG/CharsMin", 3), AngCharsMinLow, AngCharsMinHigh);
    s.MoveFolder = ConfReadText("create/MoveFolder", "\\");
    ConfReadStrings("create/exclude", s.ExcludePatterns);
    s.Archives = ConfReadBool("create/archives", true);
    s.Checksums = ConfReadBool("create/checksums", false);
    // A missing key and an empty stored list both give the default endings.
    // SaveCreateDialogSettings writes the list back, so the defaults end up stored after the next
    // save.
    if (!ConfReadStrings("create/archive endings", s.ArchiveEndings) || s.ArchiveEndings.empty())
        s.ArchiveEndings = DefaultArchiveEndings();
    s.ArchiveMaxMB =
        std::clamp(ConfReadInt("create/archive max MB", 4096), ArchiveMaxMBLow, ArchiveMaxMBHigh);
    return s;
}

void SaveCreateDialogSettings(const CreateDialogSettings& s)
{
    ConfWriteText("create/scanpath", s.ScanPath);
    ConfWriteStrings("create/paths", s.Paths);
    ConfWriteBool("create/auto1", s.Auto1);
    ConfWriteBool("create/auto2", s.Auto2);
    ConfWriteBool("create/eject cd", s.EjectCd);
    ConfWriteBool("create/closeAD", s.CloseAfter);
    ConfWriteBool("create/DoneMessage", s.DoneMessage);
    ConfWriteBool("create/autodiz/enable", s.AutoDiz);
    ConfWriteBool("create/autodiz/id3", s.Id3);
    ConfWriteBool("windows/form1/bInclude", s.Include);
    ConfWriteStrings("windows/form1/include masks", s.IncludeMasks);
    ConfWriteBool("windows/form1/bLimit1", s.Limit1);
    ConfWriteBool("windows/form1/bLimit2", s.Limit2);
    ConfWriteInt("windows/form1/iLimit1", s.ILimit1);
    ConfWriteInt("windows/form1/iLimit2", s.ILimit2);
    ConfWriteBool("create/addftime", s.AddFileTime);
    ConfWriteText("create/creator", s.Creator);
    ConfWriteBool("create/autodiz/SFilter", s.SymbolFilter);
    ConfWriteBool("create/autodiz/BBS", s.Bbs);
    ConfWriteStrings("create/exclude", s.ExcludePatterns);
    ConfWriteBool("create/archives", s.Archives);
    ConfWriteBool("create/checksums", s.Checksums);
    ConfWriteStrings("create/archive endings", s.ArchiveEndings);
    ConfWriteInt("create/archive max MB", s.ArchiveMaxMB);
    ConfWriteText("create/ANG/Mask", s.AngMask);
    ConfWriteInt("create/ANG/CharsMin", s.AngCharsMin);
    ConfWriteText("create/MoveFolder", s.MoveFolder);
}

// Exact, case-sensitive match. For example, history {a, b, c} with source "b" becomes {a, c} and
// then {b, a, c}. Only the first match is erased, so a second copy already in the history stays.
void AddSourceToHistory(std::vector<std::string>& history, const std::string& source)
{
    if (source.empty())
        return;
    const auto it = std::find(history.begin(), history.end(), source);
    if (it != history.end())
        history.erase(it);
    history.insert(history.begin(), source);
}

std::vector<std::string> DefaultMaskList()
{
    std::vector<std::string> masks;
    // The whole string is lower-cased before splitting, so the entries are in the same case as
    // NormalizeMask's results.
    SplitText(kodal::text::toLower(LP_String(2100)), ";", masks, true, true);
    return masks;
}

std::string NormalizeMask(const std::string& mask)
{
    // Trimmed first, then lower-cased: "  *.TXT " becomes "*.txt".
    return kodal::text::toLower(TrimText(mask));
}

std::vector<std::string> SuggestedExclusions()
{
    return {"$RECYCLE.BIN", "System Volume Information",
            ".Trash-*",     "@eaDir",
            "#snapshot",    "lost+found",
            ".git"};
}

std::string WithSuggestedExclusions(const std::string& text)
{
    // The user's patterns stay first and the missing suggestions follow in list order. "a; .git"
    // gives a, .git and then the six others, with .git not added twice. The comparison is
    // case-sensitive, so "$recycle.bin" does not stand in for "$RECYCLE.BIN".
    std::vector<std::string> patterns = ExclusionsOfText(text);
    for (const std::string& junk : SuggestedExclusions())
        if (std::find(patterns.begin(), patterns.end(), junk) == patterns.end())
            patterns.push_back(junk);
    return ExclusionsText(patterns);
}

std::vector<std::string> ExclusionsOfText(const std::string& text)
{
    std::vector<std::string> out;
    SplitText(text, ";", out, true, true);
    return out;
}

std::string ExclusionsText(const std::vector<std::string>& patterns)
{
    std::string text;
    // Joined with "; " and nothing before the first pattern; an empty list gives an empty text.
    // "a;b" read by ExclusionsOfText comes back as "a; b".
    for (const std::string& p : patterns)
        text += (text.empty() ? "" : "; ") + p;
    return text;
}

void ApplyScanChoices(TScanSet& set, const CreateDialogSettings& settings)
{
    set.ExcludePatterns = settings.ExcludePatterns;
    set.ReadArchives = settings.Archives;
    set.Checksums = settings.Checksums;
    // The fallback is repeated here for settings that were not built by LoadCreateDialogSettings
    // and carry no endings.
    set.ArchiveEndings =
        settings.ArchiveEndings.empty() ? DefaultArchiveEndings() : settings.ArchiveEndings;
    // The shift is done in 64 bits because the default 4096 MB is 4,294,967,296 bytes, which does
    // not fit in int32. The loaded maximum of 1<<20 MB gives 2^40 bytes.
    set.ArchiveMaxBytes = int64_t{settings.ArchiveMaxMB} << 20;
}
