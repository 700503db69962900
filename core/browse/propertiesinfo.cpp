/*
 * Builds what the image properties and object properties dialogs show from a loaded slot's
 * key-value database and the catalogue's object queries, and writes edited image values back.
 * ReadImageProperties gathers the header values and asks ImageFormatSummary for the text block.
 * WriteImageProperties reads those same values again first, so that only changed fields are
 * written and the slot is marked modified only after a real change. ElidePath shortens a name
 * against a fit test the caller supplies. SummarizeObjects walks the selected rows, descending
 * into folders, to count objects, total their sizes and collect times and comments for
 * TimeSpanText and the comment editor.
 */
#include "core/browse/propertiesinfo.h"

#include "base/text.h"
#include "core/catalog/fsi.h"
#include "core/catalog/objects.h"
#include "core/catalog/objtext.h"
#include "core/catalog/registry.h"
#include "core/settings/lang.h"
#include "platform/text/utf8.h"

#include <cstdio>

namespace {

// Returns the string stored at path, or fallback when the read supplies it; the trailing arguments
// match the ones the write in WriteImageProperties uses.
std::string readText(KvsDB* db, std::string_view path, std::string_view fallback)
{
    std::string text;
    kvsq_dsReadString(db, path, fallback, 1, 4, &text);
    return text;
}

int32_t readInt(KvsDB* db, std::string_view path, int32_t fallback)
{
    return kvsq_dsReadInt32(db, path, fallback, 1, 4);
}

// Byte offsets of the characters of text (a byte that is no UTF-8 is one).
std::vector<std::size_t> characterStarts(std::string_view text)
{
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size();) {
        starts.push_back(i);
        // decode moves i past one character, and past one byte for invalid UTF-8, so the loop
        // always advances; "aé" (3 bytes) gives starts {0, 1}.
        kodal::text::decode(text, i);
    }
    return starts;
}

} // namespace

ImageProperties ReadImageProperties(int32_t slot)
{
    ImageProperties p;
    // An unloaded slot yields default values: empty strings and SLASH_DEFAULT.
    if (!IsSlotLoaded(slot))
        return p;
    KvsDB* db = &Slots[slot].DB;
    p.name = Slots[slot].Title;
    // The name must already be set, because it is the argument of string 9018.
    p.caption = LP_Format(9018, {p.name});
    p.file = Slots[slot].ImageFile;
    p.root = readText(db, FSI_PATH_ROOT_DEFAULT, "");
    const std::string slash = readText(db, FSI_PATH_INFO_SLASH, "");
    // Only the exact texts "/" and "\" select their entries; empty or any other stored text maps
    // to SLASH_DEFAULT.
    p.slash = slash == "/" ? SLASH_SLASH : slash == "\\" ? SLASH_BACKSLASH : SLASH_DEFAULT;
    p.creator = readText(db, FSI_PATH_INFO_CREATOR, "");
    p.description = readText(db, FSI_PATH_INFO_DIZ, "");
    p.format = ImageFormatSummary(slot);
    return p;
}

std::string ImageFormatSummary(int32_t slot)
{
    if (!IsSlotLoaded(slot))
        return {};
    KvsDB* db = &Slots[slot].DB;
    std::vector<std::string> lines = {
        " [Format]",
        "  id: " + readText(db, FSI_PATH_FORMAT_ID, "<unknown>"),
        "  version: " + std::to_string(readInt(db, FSI_PATH_FORMAT_VER, -1)),
        "  param: " + std::to_string(readInt(db, FSI_PATH_FORMAT_PARAM, -1)),
        "  description: " + readText(db, FSI_PATH_FORMAT_DIZ, "<unknown>"),
        "",
        " [Information]",
        "  program: " + readText(db, FSI_PATH_INFO_PROGRAM, "<unknown>"),
    };
    // -1 marks a missing serial, so a stored 0xFFFFFFFF is not shown either. The unsigned cast
    // keeps the shift from sign-extending: 0x1234ABCD prints as "1234:ABCD", and the 16-byte
    // buffer holds those 9 characters plus NUL.
    if (const int32_t sn = readInt(db, FSI_PATH_INFO_SN, -1); sn != -1) {
        char text[16];
        const auto serial = static_cast<uint32_t>(sn);
        std::snprintf(text, sizeof text, "%04X:%04X", serial >> 16, serial & 0xFFFF);
        lines.push_back(std::string("  disc serial number: ") + text);
    }
    if (const std::string label = readText(db, FSI_PATH_INFO_LABEL, ""); !label.empty())
        lines.push_back("  label: " + label);
    if (const int32_t sdt = readInt(db, FSI_PATH_INFO_SDT, -1); sdt != -1)
        lines.push_back("  SDT: " + std::to_string(sdt));
    // A packed time of 0 counts as absent, for both the creation and the modification time.
    if (const int32_t t = readInt(db, FSI_PATH_INFO_CRTTIME, 0); t != 0)
        lines.push_back("  create time: " + PackedToText(t));
    if (const int32_t t = readInt(db, FSI_PATH_INFO_MODRTIME, 0); t != 0)
        lines.push_back("  modification time: " + PackedToText(t));
    std::string text;
    // Lines are joined with CR LF between them and none after the last.
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += (i == 0 ? "" : "\r\n") + lines[i];
    return text;
}

bool WriteImageProperties(int32_t slot, const ImageProperties& values, int32_t slash)
{
    if (!IsSlotLoaded(slot))
        return false;
    VirtualPanel& p = Slots[slot];
    KvsDB* db = &p.DB;
    // The current stored values are the baseline for every comparison below.
    const ImageProperties stored = ReadImageProperties(slot);
    bool changed = false;
    // Writes only a value that differs from the stored one, and records that something changed.
    const auto write = [&](std::string_view path, std::string_view now, std::string_view before) {
        if (now == before)
            return;
        kvs_dsWriteString(db, path, now, 1, 4);
        changed = true;
    };
    // The name goes to string node 0 and also to the panel's Title, so the loaded slot shows the
    // new name at once.
    if (values.name != stored.name) {
        kvs_sSet(db, 0, values.name);
        p.Title = values.name;
        changed = true;
    }
    write(FSI_PATH_INFO_CREATOR, values.creator, stored.creator);
    // KeepLineBreaks is given the stored description as well, and its result is what gets compared
    // and written.
    write(FSI_PATH_INFO_DIZ, KeepLineBreaks(values.description, stored.description),
          stored.description);
    write(FSI_PATH_ROOT_DEFAULT, values.root, stored.root);
    // A negative slash means the separator controls were hidden, so nothing is written. Otherwise
    // both choices are mapped back to their texts, and SLASH_DEFAULT becomes an empty string.
    if (slash >= 0 && slash != stored.slash)
        write(FSI_PATH_INFO_SLASH,
              slash == SLASH_SLASH       ? "/"
              : slash == SLASH_BACKSLASH ? "\\"
                                         : "",
              stored.slash == SLASH_SLASH       ? "/"
              : stored.slash == SLASH_BACKSLASH ? "\\"
                                                : "");
    // True means only that the slot was loaded; whether anything changed shows in Modified.
    if (changed)
        p.Modified = true;
    return true;
}

std::string ElidePath(std::string_view text, const std::function<bool(std::string_view)>& fits)
{
    // The fit test always receives a trailing "...", even when the whole text is tested.
    if (fits(std::string(text) + "..."))
        return std::string(text);
    const std::vector<std::size_t> starts = characterStarts(text);
    const auto length = static_cast<int64_t>(starts.size());
    std::string candidate;
    // h = (length - k) / 2 drops by one on every second k. For 10 characters, k = 1 keeps 4 head
    // and 5 tail characters, k = 3 keeps 3 and 4, and k = length leaves "..." plus the last
    // character. Empty text skips the loop and yields "".
    for (int64_t k = 1; k <= length; ++k) {
        const int64_t h = (length - k) / 2;
        const std::size_t headEnd = starts[static_cast<std::size_t>(h)];
        const int64_t tailFirst = std::max<int64_t>(h, length - (h + 1));
        const std::size_t tailStart =
            tailFirst < length ? starts[static_cast<std::size_t>(tailFirst)] : text.size();
        candidate =
            std::string(text.substr(0, headEnd)) + "..." + std::string(text.substr(tailStart));
        // As with the whole text, the test includes an extra "...", but the candidate is returned
        // without it.
        if (fits(candidate + "..."))
            return candidate;
    }
    // When no candidate fits, the last one tried is returned: "..." and the final character.
    return candidate;
}

// ---- Object properties ---------------------------------------------------------

ObjectSummary SummarizeObjects(const std::vector<ObjectRef>& rows)
{
    ObjectSummary s;
    // 0 means no time. The first nonzero time sets both bounds, and later ones widen them.
    const auto moveTimes = [&s](double t) {
        if (t == 0.0)
            return;
        if (s.oldest == 0.0 || t < s.oldest)
            s.oldest = t;
        if (s.newest == 0.0 || t > s.newest)
            s.newest = t;
    };
    bool lastIsFile = false;
    TGOI info;
    for (const ObjectRef& row : rows) {
        // Rows whose object information cannot be read are skipped and count for nothing.
        if (!GOI(row.object, info, row.slot))
            continue;
        if (info.Kind == GOI_KIND_FOLDER) {
            ++s.selectedFolders;
            ++s.allFolders;
            lastIsFile = false;
            fsiObject record;
            bool flag = true;
            // The folder-callback adds every folder found below, and the file-callback adds each
            // file's size and time. Times found below a folder are converted from packed form with
            // PackedToDateTime, while a selected file's info.Time is used as it is.
            EnumerateObjects(
                row.slot, [&](const fsiObject&) { ++s.allFolders; },
                [&](const fsiObject& o) {
                    ++s.allFiles;
                    s.size = AddSize(s.size, o.Size);
                    moveTimes(PackedToDateTime(o.Time));
                },
                record, flag, row.object, 0);
        } else {
            ++s.selectedFiles;
            ++s.allFiles;
            lastIsFile = true;
            s.size = AddSize(s.size, info.Size);
            moveTimes(info.Time);
        }
        // name and lastIsFile keep the last counted row, but they are used only when fewer than
        // two objects were counted.
        s.name = info.Name;
        // Descriptions that are blank after trimming are skipped; the others are kept untrimmed,
        // separated by CR LF.
        if (!TrimText(info.Description).empty())
            s.comments += (s.comments.empty() ? "" : "\r\n") + info.Description;
    }
    const int32_t objects = s.selectedFolders + s.selectedFiles;
    s.editable = objects < 2;
    // With no objects at all, lastIsFile stays false: the folder icon, an empty name and an
    // editable comment.
    if (objects < 2) {
        s.icon = lastIsFile ? FileTypeIcon(s.name) : ICON_FOLDER;
    } else {
        // With two or more objects, the name is replaced by string 11010 with the folder and file
        // counts, for example 2 and 3.
        s.name = LP_Format(11010, {s.selectedFolders, s.selectedFiles});
        s.icon = ICON_FOLDER;
    }
    // total is filled only when the descent found folders or files beyond the selection.
    if (s.allFolders != s.selectedFolders || s.allFiles != s.selectedFiles)
        s.total = LP_Format(11011, {s.allFolders, s.allFiles});
    s.sizeText = SizeToText(s.size) + " (" + std::to_string(s.size) + "b)";
    return s;
}

std::string TimeSpanText(double oldest, double newest,
                         const std::function<std::string(double)>& dateTime)
{
    // A zero bound means no time was collected.
    if (oldest == 0.0 || newest == 0.0)
        return {};
    // Times come from packed values: two seconds apart at the least.
    if (DateTimeToPacked(oldest) == DateTimeToPacked(newest))
        return dateTime(oldest);
    // The two instants differ at packed precision, so both are formatted with " - " between them.
    return dateTime(oldest) + " - " + dateTime(newest);
}

bool SaveObjectComment(const ObjectRef& focused, std::string_view text)
{
    // Object ids below 1 are refused before any lookup.
    if (!IsSlotLoaded(focused.slot) || focused.object < 1)
        return false;
    TGOI info;
    // The object must resolve in that slot; the result is whatever SetObjectComment reports.
    if (!GOI(focused.object, info, focused.slot))
        return false;
    return SetObjectComment(focused.slot, focused.object, text);
}
