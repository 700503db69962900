// What the create-image dialog keeps in the settings store, read when it is
// shown and written when it is hidden and when a scan starts. The wizard's
// creation pages share the description, limit and time keys.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CreateDialogSettings
{
    std::string ScanPath;                    // "create/scanpath": the source text
    std::vector<std::string> Paths;          // "create/paths": the source history, newest first
    bool Auto1 = false;                      // "create/auto1": base name locked (never shown)
    bool Auto2 = true;                       // "create/auto2": file name follows the base name
    bool EjectCd = true;                     // "create/eject cd"
    bool CloseAfter = true;                  // "create/closeAD"
    bool DoneMessage = true;                 // "create/DoneMessage": the "Report" box
    int32_t RChange = 0;                     // "create/RChange": the automatic case rule
    bool AutoDiz = true;                     // "create/autodiz/enable"
    bool Id3 = true;                         // "create/autodiz/id3"
    bool Include = true;                     // "windows/form1/bInclude"
    std::vector<std::string> IncludeMasks;   // "windows/form1/include masks"
    bool Limit1 = true;                      // "windows/form1/bLimit1": byte limit on
    bool Limit2 = true;                      // "windows/form1/bLimit2": line limit on
    int32_t ILimit1 = 10000;                 // "windows/form1/iLimit1"
    int32_t ILimit2 = 1000;                  // "windows/form1/iLimit2"
    bool AddFileTime = true;                 // "create/addftime"
    std::string Creator;                     // "create/creator"
    bool SymbolFilter = true;                // "create/autodiz/SFilter"
    bool Bbs = true;                         // "create/autodiz/BBS"
    std::string AngMask = "?";               // "create/ANG/Mask"
    int32_t AngCharsMin = 3;                 // "create/ANG/CharsMin"
    std::string MoveFolder = "\\";           // "create/MoveFolder": category, logical path
    bool Archives = true;                    // "create/archives": store what archives hold
    bool Checksums = false;                  // "create/checksums": content checksums of files
    std::vector<std::string> ArchiveEndings; // "create/archive endings" (default: the scan's)
    int32_t ArchiveMaxMB = 4096;             // "create/archive max MB": larger files are not listed
    // "create/exclude": names of folders and files a scan skips with all below them.
    std::vector<std::string> ExcludePatterns;
};

// The keys above with their defaults (the number boxes held to their ranges).
CreateDialogSettings LoadCreateDialogSettings();
// Writes every key but "create/RChange", which only the case menu writes.
void SaveCreateDialogSettings(const CreateDialogSettings& settings);

// Junk that discs and drives carry, offered to exclude from scans.
std::vector<std::string> SuggestedExclusions();
// The patterns of a Skip names text with the suggestions it lacks added, as
// the text again ("Common junk").
std::string WithSuggestedExclusions(const std::string& text);
// The patterns of a ';'-separated text (trimmed, no empty ones) and back.
std::vector<std::string> ExclusionsOfText(const std::string& text);
std::string ExclusionsText(const std::vector<std::string>& patterns);

struct TScanSet;
// The exclusions and archive choices of the settings into a scan's settings.
void ApplyScanChoices(TScanSet& set, const CreateDialogSettings& settings);

inline constexpr int32_t ArchiveMaxMBLow = 1, ArchiveMaxMBHigh = 1 << 20;

// Ranges of the dialog's number boxes.
inline constexpr int32_t LimitBytesMin = 1, LimitBytesMax = 10'000'000;
inline constexpr int32_t LimitLinesMin = 1, LimitLinesMax = 1'000'000;
inline constexpr int32_t AngCharsMinLow = 1, AngCharsMinHigh = 8;

// Moves source to the top of the history (added when it is not there yet);
// an empty source leaves the history alone.
void AddSourceToHistory(std::vector<std::string>& history, const std::string& source);

// String 2100 lower-cased and split at ";" (trimmed, no empty entries): the
// masks "Set to defaults" and the wizard's fresh scan sets start from.
std::vector<std::string> DefaultMaskList();

// A mask as the list keeps it: lower-cased (Unicode-aware), blanks around it
// dropped. Empty when nothing is left.
std::string NormalizeMask(const std::string& mask);
