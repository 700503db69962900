// What the main window's chrome decides, without the windows: the icon
// styles, the tips ticker's rotation and messages, the eject button's drive
// menu and drive, the help menu's local pages and web links, the hints of the
// content list and the images tree, and the mnemonics of menu captions.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct TreeNode;

// ---- Icon styles ------------------------------------------------------------

struct IconStyle
{
    const char* name;
    int32_t button;    // toolbar button size
    int32_t separator; // separator width
    int32_t glyph;     // toolbar picture size
};
const std::vector<IconStyle>& IconStyles();
// UpdateStyle's choice: "Main/StyleName", where a name not in the table
// becomes "WinXP (big)" and is stored back.
IconStyle CurrentIconStyle();

// ---- Tips ticker ------------------------------------------------------------

inline constexpr std::size_t TICKER_COUNTERS = 5;
using TickerCounters = std::array<int32_t, TICKER_COUNTERS>;
// "FHI.ELOG", "FHI.VER", "FHI.BS", "FHI.OFH", "FHI.STH" under "Stat/".
extern const std::array<const char*, TICKER_COUNTERS> TickerCounterNames;

// TurnNext: the greatest counter wins, the lower index on a tie; the winner
// is reset to 0. Logs "[FHI] TurnNext " and the counters.
int32_t TurnNext(TickerCounters& counters);
// One message's turn: the counters under "Stat/" grow (error logs by 2 each,
// 3, 3 × due + lent, 10, 20), TurnNext picks and they are stored back.
int32_t TickerTurn(int32_t exceptionLogs, int32_t lent, int32_t due);
// Files matching "*Exception.log" in the folder and below.
int32_t CountExceptionLogs(const std::string& logsFolder);

struct TickerMessage
{
    std::string text;
    int32_t displayMs = 0;
    uint32_t colour = 0;     // a Windows colour value (blue, green, red bytes)
    bool hintColour = false; // the application's hint colour instead
};
// The winner's message; random(n) gives a number from 0 to n - 1.
TickerMessage TickerMessageOf(int32_t winner, int32_t lent, int32_t due,
                              const std::function<int32_t(int32_t)>& random);
// The timer interval while a message shows: its display time, 2100 for 2000
// (2000 is the interval that starts a message).
int32_t TickerShowInterval(int32_t displayMs);
// The message's width beside the eject button.
int32_t TickerWidth(int32_t toolbarWidth, int32_t buttonLeft, int32_t buttonWidth);

// ---- Eject button -----------------------------------------------------------

// "main/Default drive"; "C:" stands for the shown image's carrier.
inline constexpr std::string_view CarrierDrive = "C:";

struct CdMenuEntry
{
    enum Kind
    {
        Insert,
        Eject,
        Separator,
        SubmenuStart, // "Action by pressing the key"
        Radio,
        SubmenuEnd
    };
    Kind kind;
    std::string caption;
    std::string drive; // the drive the item acts on; CarrierDrive for the carrier
    bool checked = false;
};
// RebuildCdMenu's entries for the optical drives and the default drive.
std::vector<CdMenuEntry> CdMenuEntries(const std::vector<std::string>& drives,
                                       std::string_view defaultDrive);
// The optical drives of the system (their devices, "/dev/sr0").
std::vector<std::string> OpticalDrives();
// The drive an item or the button acts on: CarrierDrive means the shown
// image's root when it is longer than one character; empty when none.
std::string ResolveDrive(std::string_view drive, int32_t currentSlot);
// Whether the shown image sits on an optical drive (scanned from one, or its
// root is on one now).
bool CarrierIsOptical(int32_t slot);

// ---- Help menu --------------------------------------------------------------

// The files a local page entry (3060, 3061, 3050, 3049) opens; empty when
// none is there.
std::vector<std::string> LocalPageFiles(int32_t tag, const std::string& rootFolder,
                                        std::string_view lang);
// The web entries' tags (3045, 3056, 3043, 3057, 3058, 3059, 3051, 3047,
// 3052, 3053, 3054, 3055).
const std::vector<int32_t>& WebLinkTags();
// A web entry's address from its "web/..." setting; empty when that is not
// set, and the entry is hidden then.
std::string WebLinkAddress(int32_t tag, std::string_view lang);

// The help topic F1 opens for a window (by its object name); empty: the
// help's contents.
std::string HelpTopicOf(std::string_view windowName);

// ---- Hints ------------------------------------------------------------------

using DateTimeText = std::function<std::string(double dateTime)>;
// ListHintText for a row's object: strings 3260 or 3261 (or the description
// alone with "windows/main/V0/Hint.OnlyComment"); sizeCell is the row's Size
// cell for a folder. Empty for an object that cannot be read.
std::string ListHintText(int32_t slot, int32_t object, std::string_view sizeCell,
                         const DateTimeText& dateTime);
// TreeHintText for a node of the images tree; dateText formats a lending
// date as a short date.
std::string TreeHintText(const TreeNode* node, const DateTimeText& dateText);

// ---- Menus ------------------------------------------------------------------

// Captions with a mnemonic each: the first letter or digit not yet taken in
// the same menu (letter case ignored) gets "&"; captions that have one keep
// it; a "&" that is not one is doubled.
std::vector<std::string> WithMnemonics(const std::vector<std::string>& captions);
