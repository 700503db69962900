// kodal-cli info IMAGE
#include "cli/commands.h"
#include "core/catalog/fsi.h"
#include "core/catalog/objects.h"
#include "core/catalog/objtext.h"
#include "core/catalog/registry.h"

#include <ostream>

namespace {

// Prints the header record and content totals of one image file as aligned "name: value" rows.
// runInfo loads the image into slot 0 and reads text and integer fields from the slot's store
// through readText and readInt. It formats each value with row, counts folders, files and bytes
// with CountImageContent, and unloads the slot. Times, serial, label and drive type get a row only
// when the store holds a usable value. driveTypeName maps drive type codes 0 to 6 to names and
// every other code to "unknown".
const char* driveTypeName(int32_t type)
{
    static const char* const kNames[] = {"undetermined", "no root", "removable", "fixed",
                                         "remote",       "CD-ROM",  "RAM disk"};
    return type >= 0 && type <= 6 ? kNames[type] : "unknown";
}

void row(std::ostream& out, std::string_view name, std::string_view value)
{
    // Names are padded to a 20-character column; a name of 20 characters or more gets one space
    // instead. For example, "title:" (6 characters) gets 14 spaces and "format description:" (19
    // characters) gets 1.
    out << name << std::string(name.size() < 20 ? 20 - name.size() : 1, ' ');
    // Later lines of a text of several lines are indented under the first.
    std::size_t start = 0;
    while (true) {
        // Each pass prints one line of the value. When no '\n' is left, npos is passed as the
        // length, so substr takes the rest. For "a\r\nb" this prints "a", then 20 spaces and "b".
        // An empty value prints just a newline.
        std::size_t end = value.find('\n', start);
        std::string_view line =
            value.substr(start, end == std::string_view::npos ? end : end - start);
        // A CRLF text would otherwise leave a stray '\r' at the end of every line but the last.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        out << line << "\n";
        if (end == std::string_view::npos)
            break;
        out << std::string(20, ' ');
        start = end + 1;
    }
}

std::string readText(KvsDB* db, std::string_view path, std::string_view fallback)
{
    std::string text;
    kvsq_dsReadString(db, path, fallback, 1, 4, &text);
    return text;
}

int32_t readInt(KvsDB* db, std::string_view path)
{
    // -1 is the default read back when the store gives no number. runInfo treats it as absent for
    // the times and the drive type.
    return kvsq_dsReadInt32(db, path, -1, 1, 4);
}

} // namespace

int runInfo(const CliArgs& args, std::ostream& out, std::ostream& err)
{
    // Exactly one argument is accepted, and it must not be empty or look like an option. Anything
    // else is a usage error before any image is loaded.
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-') {
        err << "kodal-cli info: expected one IMAGE file (see kodal-cli info --help)\n";
        return CliUsage;
    }
    const std::string& file = args[0];
    const int32_t slot = 0;
    if (LoadFSI(file, slot) != LOADFSI_OK) {
        err << "kodal-cli info: \"" << file << "\" " << DescribeImageFileProblem(file) << "\n";
        return CliFailed;
    }
    KvsDB* db = &Slots[slot].DB;

    row(out, "title:", Slots[slot].Title);
    row(out, "file:", file);
    row(out, "format id:", readText(db, FSI_PATH_FORMAT_ID, "<unknown>"));
    row(out, "format version:", std::to_string(readInt(db, FSI_PATH_FORMAT_VER)));
    row(out, "format param:", std::to_string(readInt(db, FSI_PATH_FORMAT_PARAM)));
    row(out, "format description:", readText(db, FSI_PATH_FORMAT_DIZ, "<unknown>"));
    row(out, "description:", readText(db, FSI_PATH_INFO_DIZ, ""));
    // Both 0 and -1 (the readInt default) mean no time is stored, so the "created:" row is left
    // out. The "modified:" row below follows the same rule.
    if (const int32_t t = readInt(db, FSI_PATH_INFO_CRTTIME); t != 0 && t != -1)
        row(out, "created:", PackedToText(t));
    if (const int32_t t = readInt(db, FSI_PATH_INFO_MODRTIME); t != 0 && t != -1)
        row(out, "modified:", PackedToText(t));
    row(out, "program:", readText(db, FSI_PATH_INFO_PROGRAM, "<unknown>"));
    row(out, "creator:", readText(db, FSI_PATH_INFO_CREATOR, ""));
    // Present rather than "not -1": FFFF:FFFF is a serial too.
    if (kvsq_d2GetR(db, FSI_PATH_INFO_SN) > 0)
        row(out, "serial:", SerialToText(static_cast<uint32_t>(readInt(db, FSI_PATH_INFO_SN))));
    if (const std::string label = readText(db, FSI_PATH_INFO_LABEL, ""); !label.empty())
        row(out, "label:", label);
    // -1 means no drive type is stored. Any other value prints as the number with its name, e.g. 3
    // gives "3 (fixed)" and 9 gives "9 (unknown)".
    if (const int32_t sdt = readInt(db, FSI_PATH_INFO_SDT); sdt != -1)
        row(out, "drive type:", std::to_string(sdt) + " (" + driveTypeName(sdt) + ")");
    row(out, "root:", readText(db, FSI_PATH_ROOT_DEFAULT, "<none>"));
    const std::string slash = readText(db, FSI_PATH_INFO_SLASH, "");
    // An empty slash setting is shown as "(program setting)" rather than as a blank row.
    row(out, "slash:", slash.empty() ? "(program setting)" : slash);

    // A newest time of 0 is taken as "no file has a time", so the time-range row is skipped.
    const ImageTotals totals = CountImageContent(slot);
    row(out, "folders:", std::to_string(totals.folders));
    row(out, "files:", std::to_string(totals.files));
    row(out,
        "total size:", SizeToText(totals.size) + " (" + std::to_string(totals.size) + " bytes)");
    if (totals.newest != 0)
        row(out,
            "file times:", PackedToText(totals.oldest) + " ... " + PackedToText(totals.newest));
    // The slot is unloaded only on the success path; the load-failure return above happens before
    // anything is shown.
    UnloadSlot(slot);
    return CliOk;
}
