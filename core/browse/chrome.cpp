/*
 * Holds the widget-free logic behind the browser's chrome: icon style lookup, the rotating tips
 * ticker, the eject menu for optical drives, help pages and web links, hover hints for list and
 * tree, and menu mnemonics. The ticker runs in two steps: TickerTurn loads stored counters, grows
 * each by its weight, lets TurnNext pick and reset the largest, and saves them back.
 * TickerMessageOf then turns that winner's index into a text, a display time and a colour. Loaded
 * images are read from Slots through kvsq calls for their root path, source drive type and
 * description.
 */
#include "core/browse/chrome.h"

#include "base/folderwalk.h"
#include "base/globals.h"
#include "base/logs.h"
#include "base/paths.h"
#include "base/text.h"
#include "core/browse/imagestree.h"
#include "core/browse/treecommands.h"
#include "core/catalog/fsi.h"
#include "core/catalog/objects.h"
#include "core/catalog/objtext.h"
#include "core/catalog/registry.h"
#include "core/lending/lendingstore.h"
#include "core/settings/lang.h"
#include "core/settings/settings.h"
#include "core/store/kvsobjectmodel.h"
#include "platform/cdrom.h"
#include "platform/text/utf8.h"
#include "platform/volumes.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace fs = std::filesystem;

// ---- Icon styles ------------------------------------------------------------

const std::vector<IconStyle>& IconStyles()
{
    // Index 4 is "WinXP (big)", the style CurrentIconStyle falls back to, so reordering this list
    // changes the default.
    static const std::vector<IconStyle> styles = {
        {"Blue", 32, 6, 24},         {"Blue (big)", 38, 12, 32},
        {"Light Blue", 32, 6, 24},   {"Light Blue (big)", 38, 12, 32},
        {"WinXP (big)", 38, 12, 32}, {"WinXP", 32, 6, 24},
    };
    return styles;
}

IconStyle CurrentIconStyle()
{
    const std::string name = ConfReadText("Main/StyleName", "WinXP (big)");
    for (const IconStyle& style : IconStyles())
        if (name == style.name)
            return style;
    // An unknown stored name is overwritten with the default, so later reads find a valid name.
    ConfWriteText("Main/StyleName", "WinXP (big)");
    return IconStyles()[4];
}

// ---- Tips ticker ------------------------------------------------------------

const std::array<const char*, TICKER_COUNTERS> TickerCounterNames = {
    "FHI.ELOG", "FHI.VER", "FHI.BS", "FHI.OFH", "FHI.STH"};

int32_t TurnNext(TickerCounters& counters)
{
    // Only a strictly greater value replaces the winner, so ties go to the lowest index; resetting
    // the winner to zero lets the others catch up on later turns.
    int32_t winner = 0;
    for (std::size_t i = 1; i < counters.size(); ++i)
        if (counters[i] > counters[static_cast<std::size_t>(winner)])
            winner = static_cast<int32_t>(i);
    counters[static_cast<std::size_t>(winner)] = 0;
    LogLine("[FHI] TurnNext " + std::to_string(winner));
    std::string line = "[FHI] Counters:";
    for (std::size_t i = 0; i < counters.size(); ++i)
        line += "[" + std::to_string(i) + "]=" + std::to_string(counters[i]) + " ";
    LogLine(line);
    return winner;
}

int32_t TickerTurn(int32_t exceptionLogs, int32_t lent, int32_t due)
{
    // Per turn, counter 0 grows by twice the exception logs, 1 by 3, 2 by three per due item plus
    // one per lent item, 3 by 10 and 4 by 20. From all zeros with no logs or loans: {0,3,0,10,20}
    // makes 4 win and reset; next turn {0,6,0,20,20} ties 3 and 4, and 3 wins.
    const TickerCounters growth = {2 * exceptionLogs, 3, 3 * due + lent, 10, 20};
    TickerCounters counters{};
    for (std::size_t i = 0; i < TICKER_COUNTERS; ++i) {
        const int64_t value =
            int64_t{variantToInt32(StatGet(TickerCounterNames[i], intVariant(0)), 0)} + growth[i];
        // A counter never wraps: a damaged settings file cannot stop the rotation.
        counters[i] = static_cast<int32_t>(std::clamp<int64_t>(value, 0, INT32_MAX));
    }
    // The counters are saved after TurnNext, so the winner's reset to zero carries over to the
    // next run.
    const int32_t winner = TurnNext(counters);
    for (std::size_t i = 0; i < TICKER_COUNTERS; ++i)
        StatSet(TickerCounterNames[i], intVariant(counters[i]));
    return winner;
}

int32_t CountExceptionLogs(const std::string& logsFolder)
{
    int32_t count = 0;
    // Each entry WalkFolder reports for the mask "*Exception.log" under logsFolder adds one to the
    // count.
    WalkFolder(
        logsFolder, "*Exception.log", [&](const std::string&, const WalkEntry&) { ++count; }, {},
        true, {}, {}, {}, true);
    return count;
}

TickerMessage TickerMessageOf(int32_t winner, int32_t lent, int32_t due,
                              const std::function<int32_t(int32_t)>& random)
{
    TickerMessage m;
    // Counts characters, not bytes, by stepping decode through the text; the display times below
    // scale with this count.
    const auto characters = [](std::string_view text) {
        int32_t n = 0;
        for (std::size_t i = 0; i < text.size();) {
            kodal::text::decode(text, i);
            ++n;
        }
        return n;
    };
    // The cases follow the counter indices that TickerTurn and TurnNext use.
    switch (winner) {
    case 0:
        m = {LP_String(3350), 9000, 0x68C8FF, false};
        break;
    case 1:
        // The project's origin, in the language it came from.
        m = {"Kodal 0.93\r\nЗроблено в Україні", 5000, 0xD1FFE2, false};
        break;
    case 2:
        // The lending message uses another colour as soon as any item is due.
        m = {LP_Format(3351, {lent, due}), 3500, due > 0 ? 0xADE7FFu : 0xD1FFE2u, false};
        break;
    case 3: {
        m.text = LP_String(3360 + random(6));
        // Shown for 100 ms per character; for example, 40 characters stay 4000 ms.
        m.displayMs = 100 * characters(m.text);
        m.colour = 0xF8E1C0;
        break;
    }
    default: {
        int32_t tip = 3380 + random(21);
        // Id 3388 is mapped to 3380, so its text never appears. The tip is wrapped in format 3352
        // and shown for 75 ms per character, so 60 characters stay 4500 ms.
        if (tip == 3388)
            tip = 3380;
        m.text = LP_Format(3352, {LP_String(tip)});
        m.displayMs = 75 * characters(m.text);
        m.hintColour = true;
        break;
    }
    }
    return m;
}

int32_t TickerShowInterval(int32_t displayMs)
{
    // Only a display time of exactly 2000 ms is stretched to 2100; any other value is returned
    // unchanged.
    return displayMs == 2000 ? 2100 : displayMs;
}

int32_t TickerWidth(int32_t toolbarWidth, int32_t buttonLeft, int32_t buttonWidth)
{
    // Takes the room right of the button minus two button widths. Widths of 220 or more lose a
    // 20-pixel margin, smaller ones become 200, and the result is capped at 500: 900 - 300 - 2*50
    // = 500 gives 480.
    int32_t width = toolbarWidth - buttonLeft - 2 * buttonWidth;
    width = width >= 220 ? width - 20 : 200;
    return std::min(width, 500);
}

// ---- Eject button -----------------------------------------------------------

std::vector<CdMenuEntry> CdMenuEntries(const std::vector<std::string>& drives,
                                       std::string_view defaultDrive)
{
    std::vector<CdMenuEntry> entries;
    // The carrier drive comes first with its Insert and Eject pair. Each optical drive follows
    // behind a separator with its own pair, then a submenu of radio items where the entry equal to
    // defaultDrive is checked.
    const std::string carrier(CarrierDrive);
    entries.push_back({CdMenuEntry::Insert, LP_String(3152), carrier, false});
    entries.push_back({CdMenuEntry::Eject, LP_String(3151), carrier, false});
    for (const std::string& drive : drives) {
        entries.push_back({CdMenuEntry::Separator, {}, {}, false});
        entries.push_back({CdMenuEntry::Insert, LP_Format(3154, {drive}), drive, false});
        entries.push_back({CdMenuEntry::Eject, LP_Format(3153, {drive}), drive, false});
    }
    entries.push_back({CdMenuEntry::Separator, {}, {}, false});
    entries.push_back({CdMenuEntry::SubmenuStart, LP_String(3156), {}, false});
    entries.push_back({CdMenuEntry::Radio, LP_String(3157), carrier, defaultDrive == carrier});
    for (const std::string& drive : drives)
        entries.push_back(
            {CdMenuEntry::Radio, LP_Format(3153, {drive}), drive, defaultDrive == drive});
    entries.push_back({CdMenuEntry::SubmenuEnd, {}, {}, false});
    return entries;
}

std::vector<std::string> OpticalDrives()
{
    std::vector<std::string> drives;
    for (const DriveEntry& d : listDrives()) {
        if (d.type != DriveCdrom)
            continue;
        // A drive is named by its device when one is known, else by its path; entries naming the
        // same drive are kept once.
        const std::string drive = d.device.empty() ? d.path : d.device;
        if (std::find(drives.begin(), drives.end(), drive) == drives.end())
            drives.push_back(drive);
    }
    return drives;
}

namespace {

std::string imageRootText(int32_t slot)
{
    if (!IsSlotLoaded(slot))
        return {};
    std::string root;
    // Reads the image's default root text; a slot that is not loaded yields an empty string.
    kvsq_dsReadString(&Slots[slot].DB, FSI_PATH_ROOT_DEFAULT, "", 1, 4, &root);
    return root;
}

} // namespace

std::string ResolveDrive(std::string_view drive, int32_t currentSlot)
{
    if (drive != CarrierDrive)
        return std::string(drive);
    const std::string root = imageRootText(currentSlot);
    // CarrierDrive stands for the current image's root. A root of one character or less gives an
    // empty string, so there is no drive to act on.
    return root.size() > 1 ? NativePath(root) : std::string();
}

bool CarrierIsOptical(int32_t slot)
{
    if (!IsSlotLoaded(slot))
        return false;
    // The stored source drive type decides first; failing that, the root path is checked for an
    // optical device on this system now.
    if (kvsq_dsReadInt32(&Slots[slot].DB, FSI_PATH_INFO_SDT, -1, 1, 4) == DriveCdrom)
        return true;
    const std::string root = imageRootText(slot);
    return root.size() > 1 && !opticalDeviceOf(NativePath(root)).empty();
}

// ---- Help menu --------------------------------------------------------------

std::vector<std::string> LocalPageFiles(int32_t tag, const std::string& rootFolder,
                                        std::string_view lang)
{
    std::vector<std::string> files;
    const auto add = [&](const std::string& file) {
        std::error_code ec;
        if (fs::is_regular_file(file, ec))
            files.push_back(file);
    };
    // add keeps only paths that exist as regular files, so a missing page yields an empty list.
    const std::string additional = rootFolder + "/Help/additional/";
    switch (tag) {
    case 3060:
        add(additional + "whatsnew." + std::string(lang) + ".htm");
        break;
    case 3061:
        add(additional + "ph.htm");
        break;
    case 3050:
        add(additional + "projects.htm");
        break;
    case 3049: {
        std::error_code ec;
        // Iteration stops at the first error and keeps what it has collected. Names are
        // lowercased, so "License.txt" also matches "license*", and the list is sorted for a
        // stable menu order.
        for (fs::directory_iterator it(rootFolder, ec), end; !ec && it != end; it.increment(ec)) {
            // "LICENSE" as Linux packages name it counts too.
            std::string name = it->path().filename().string();
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
            if (MatchMask(name, "license*"))
                add(it->path().string());
        }
        std::sort(files.begin(), files.end());
        break;
    }
    default:
        break;
    }
    return files;
}

const std::vector<int32_t>& WebLinkTags()
{
    static const std::vector<int32_t> tags = {3045, 3056, 3043, 3057, 3058, 3059,
                                              3051, 3047, 3052, 3053, 3054, 3055};
    return tags;
}

std::string WebLinkAddress(int32_t tag, std::string_view lang)
{
    // Hosts and addresses are settings; Kodal ships none, so an entry shows
    // only where somebody set its address.
    const auto setting = [](std::string_view key) {
        // Each setting is trimmed and its trailing separators are dropped, so a host stored as
        // "site/" gives no "//" when a path is appended.
        return ExcludeTrailingSeparators(TrimText(ConfReadText(key, "")), SepSlash);
    };
    const auto under = [](const std::string& host, const std::string& path) {
        // An empty host gives an empty address instead of a bare path.
        return host.empty() ? std::string() : host + path;
    };
    const auto mail = [](const std::string& address) {
        return address.empty() ? std::string() : "mailto:" + address;
    };
    const std::string code(lang);
    switch (tag) {
    case 3045:
        return under(setting("web/update site"), "/update/?id=kodal&ver=0.93&lng=" + code);
    case 3056:
        return under(setting("web/program site"), "/?lng=" + code);
    case 3043:
    case 3058:
        return mail(setting("web/support mail"));
    case 3057:
        return under(setting("web/forum site"), "/forum.php?from=kodal&f5f=4");
    case 3059:
        return under(setting("web/program site"), "/subj.php?from=kodal&go=report&lng=" + code);
    case 3051:
        return under(setting("web/maker site"), "/?lng=" + code);
    case 3047:
        return mail(setting("web/maker mail"));
    case 3052: {
        const std::string group = setting("web/group page");
        // This tag needs both the group page and the maker site; without a group page it stays
        // empty.
        return group.empty()
                   ? std::string()
                   : under(setting("web/maker site"), "/?from=kodal&go=" + group + "&lng=" + code);
    }
    case 3053:
        return under(setting("web/maker site"), "/?from=kodal&go=projects&lng=" + code);
    case 3054:
        return under(setting("web/forum site"), "/forum.php");
    case 3055:
        // The newsletter setting is returned whole, with no host or language added.
        return setting("web/newsletter");
    default:
        return {};
    }
}

std::string HelpTopicOf(std::string_view windowName)
{
    // An unknown window name gives an empty topic; "Form5" matches the object name set in TForm5's
    // constructor.
    static const std::pair<std::string_view, std::string_view> topics[] = {
        {"Form1", "CreateJump"},    {"Form5", "OptionsJump"},    {"Form7", "YNCJump"},
        {"Form9", "ImagePropJump"}, {"Form10", "UtilsJump"},     {"Form11", "ObjectPropJump"},
        {"asform", "SearchJump"},   {"Bform", "BSJump"},         {"BS_Add", "BSAddJump"},
        {"BS_Q", "BSStartUpJump"},  {"WizardForm", "CreateJump"}};
    for (const auto& [name, topic] : topics)
        if (name == windowName)
            return std::string(topic);
    return {};
}

// ---- Hints ------------------------------------------------------------------

namespace {

// At most count characters of text (a byte that is no UTF-8 counts as one).
std::string firstCharacters(std::string_view text, int32_t count)
{
    std::size_t i = 0;
    // Each decode step moves i past one whole character, so the cut lands between characters.
    for (int32_t n = 0; n < count && i < text.size(); ++n)
        kodal::text::decode(text, i);
    return std::string(text.substr(0, i));
}

std::string withoutTrailingBreaks(std::string text)
{
    // Strips any mix of CR and LF at the end, so the hint has no blank last line.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

int32_t countNodes(const TreeNode* node, const std::function<bool(const TreeNode*)>& wanted)
{
    int32_t n = 0;
    // Counts matching descendants at every depth; the starting node itself is never counted.
    for (const auto& child : node->Children) {
        if (wanted(child.get()))
            ++n;
        n += countNodes(child.get(), wanted);
    }
    return n;
}

} // namespace

std::string ListHintText(int32_t slot, int32_t object, std::string_view sizeCell,
                         const DateTimeText& dateTime)
{
    TGOI info;
    // An object that GOI cannot read gives no hint at all.
    if (!GOI(object, info, slot))
        return {};
    const std::string description = firstCharacters(info.Description, 256);
    // The description is cut to 256 characters first; with Hint.OnlyComment set, it is the whole
    // hint.
    if (ConfReadBool("windows/main/V0/Hint.OnlyComment", false))
        return withoutTrailingBreaks(description);
    std::string text;
    // Folders show the size cell the caller already formatted; files show their own size, plus a
    // date only when their time is nonzero.
    if (info.Kind == GOI_KIND_FOLDER)
        text = LP_Format(3260, {info.Name, description, std::string(sizeCell)});
    else
        text = LP_Format(3261, {info.Name, description, SizeToText(info.Size),
                                info.Time != 0.0 ? dateTime(info.Time) : std::string()});
    return withoutTrailingBreaks(text);
}

std::string TreeHintText(const TreeNode* node, const DateTimeText& dateText)
{
    if (node == nullptr)
        return {};
    const auto lent = [](const TreeNode* n) {
        // Any lending icon other than the plain image counts as lent, so expired loans count in
        // both totals.
        return IsImageNode(n) && LendingIcon(NodePath(n)) != TREE_ICON_IMAGE;
    };
    const auto expired = [](const TreeNode* n) {
        return IsImageNode(n) && LendingIcon(NodePath(n)) == TREE_ICON_IMAGE_EXPIRED;
    };
    const auto counts = [&](std::string& text) {
        // The expired line appears only when at least one image is lent.
        if (const int32_t n = countNodes(node, lent); n > 0) {
            text += "\r\n" + LP_String(3242) + " " + std::to_string(n);
            if (const int32_t e = countNodes(node, expired); e > 0)
                text += "\r\n" + LP_String(3252) + " " + std::to_string(e);
        }
    };
    switch (NodeKind(node)) {
    case TreeNodeKind::Root: {
        std::string text = "Kodal 0.93\r\n" + LP_String(3251) + " " +
                           std::to_string(countNodes(node, IsImageNode));
        counts(text);
        return text;
    }
    case TreeNodeKind::Category: {
        std::string text = LP_String(3249) + " " + node->Caption + "\r\n" + LP_String(3250) + " " +
                           std::to_string(countNodes(node, IsImageNode));
        counts(text);
        return text;
    }
    case TreeNodeKind::Image:
        break;
    }
    const std::vector<int32_t> slots = SlotsOfImage(NodeAbsolutePath(node));
    // An image may be loaded in several slots, and the first one is used; with none loaded (-1),
    // the title and description lines are left out.
    const int32_t slot = slots.empty() ? -1 : slots.front();
    std::vector<std::string> lines;
    // The title line appears only when it differs from the tree caption.
    if (slot >= 0 && Slots[slot].Title != node->Caption)
        lines.push_back(LP_String(3247) + " " + Slots[slot].Title);
    lines.push_back(LP_String(3246) + " " + node->Caption);
    const auto [borrower, returnTime] = LendingOf(node);
    if (borrower != BorrowNotFound)
        lines.push_back(LP_String(3241) + " " + borrower + " (" + dateText(returnTime) + ")");
    if (slot >= 0) {
        std::string diz;
        kvsq_dsReadString(&Slots[slot].DB, FSI_PATH_INFO_DIZ, "", 1, 4, &diz);
        if (!diz.empty()) {
            lines.push_back(LP_String(3248));
            lines.push_back(diz);
        }
    }
    std::string text;
    for (const std::string& line : lines)
        text += (text.empty() ? "" : "\r\n") + line;
    return text;
}

// ---- Menus ------------------------------------------------------------------

std::vector<std::string> WithMnemonics(const std::vector<std::string>& captions)
{
    const auto isKey = [](char32_t c) {
        // A key is a digit or a character with distinct upper and lower case; an invalid decode is
        // never a key.
        return c != kodal::text::kInvalid &&
               ((c >= '0' && c <= '9') || kodal::text::toLower(c) != kodal::text::toUpper(c));
    };
    std::vector<char32_t> taken;
    std::vector<std::string> out(captions.size());
    std::vector<bool> has(captions.size(), false);
    // Mnemonics already there are taken first; literal "&" are doubled.
    for (std::size_t k = 0; k < captions.size(); ++k) {
        const std::string& text = captions[k];
        std::string& result = out[k];
        for (std::size_t i = 0; i < text.size();) {
            if (text[i] != '&') {
                result += text[i++];
                continue;
            }
            // A doubled "&&" stays doubled. Only the first single "&" before a key keeps its
            // mnemonic, and any other single "&" is doubled so it shows literally: "Save && &Quit
            // &X" becomes "Save && &Quit &&X", with q taken.
            if (i + 1 < text.size() && text[i + 1] == '&') {
                result += "&&";
                i += 2;
                continue;
            }
            std::size_t next = i + 1;
            const char32_t c = next < text.size() ? kodal::text::decode(text, next) : 0;
            if (!has[k] && isKey(c)) {
                has[k] = true;
                taken.push_back(kodal::text::toLower(c));
                result += '&';
            } else {
                result += "&&";
            }
            ++i;
        }
    }
    // Captions still without a mnemonic get one on their first key not yet taken, compared in
    // lower case. Given ["&Open","Options"], o is taken, so the second becomes "O&ptions". A
    // caption whose keys are all taken gets none.
    for (std::size_t k = 0; k < captions.size(); ++k) {
        if (has[k])
            continue;
        std::string& text = out[k];
        for (std::size_t i = 0; i < text.size();) {
            const std::size_t at = i;
            const char32_t c = kodal::text::decode(text, i);
            // After the first pass, every "&" left in the text is doubled, so skipping one more
            // byte steps over the pair.
            if (c == '&') {
                ++i; // the second "&" of a doubled one
                continue;
            }
            if (!isKey(c))
                continue;
            const char32_t key = kodal::text::toLower(c);
            if (std::find(taken.begin(), taken.end(), key) != taken.end())
                continue;
            taken.push_back(key);
            // Inserting before the character's first byte keeps at valid; one mnemonic per caption
            // is enough, so the loop ends.
            text.insert(at, "&");
            break;
        }
    }
    return out;
}
