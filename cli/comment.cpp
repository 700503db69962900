// kodal-cli comment IMAGE PATH [TEXT]
#include "cli/commands.h"
#include "core/catalog/objects.h"
#include "core/catalog/registry.h"

#include <ostream>

int runComment(const CliArgs& args, std::ostream& out, std::ostream& err)
{
    // Two or three arguments are accepted. An IMAGE that is empty or starts with '-' is refused,
    // so a mistyped option is never opened as an image file.
    if (args.size() < 2 || args.size() > 3 || args[0].empty() || args[0][0] == '-') {
        err << "kodal-cli comment: expected IMAGE PATH [TEXT] (see kodal-cli comment --help)\n";
        return CliUsage;
    }
    const std::string& file = args[0];
    const std::string& path = args[1];
    // The command works on one image only, so it always uses the first slot.
    const int32_t slot = 0;
    // Any result other than LOADFSI_OK ends the command, and the image file's problem is described
    // on stderr.
    if (LoadFSI(file, slot) != LOADFSI_OK) {
        err << "kodal-cli comment: \"" << file << "\" " << DescribeImageFileProblem(file) << "\n";
        return CliFailed;
    }
    const int32_t object = FindObjectByPath(slot, path);
    TGOI info;
    // An object number of zero or below, a failed GOI lookup, or a kind that is neither file nor
    // folder are all reported as the same "no folder or file" error.
    if (object <= 0 || !GOI(object, info, slot) ||
        (info.Kind != GOI_KIND_FILE && info.Kind != GOI_KIND_FOLDER)) {
        err << "kodal-cli comment: no folder or file \"" << path << "\" in \"" << file << "\"\n";
        UnloadSlot(slot);
        return CliFailed;
    }
    // With no TEXT, the current description is printed and the image is unloaded without saving.
    if (args.size() == 2) {
        out << info.Description << "\n";
        UnloadSlot(slot);
        return CliOk;
    }
    // The same text again writes nothing; anything else replaces the file
    // whole (a new file renamed over the old one).
    if (SetObjectComment(slot, object, args[2])) {
        // A save is attempted only when SetObjectComment reports that the text changed.
        if (const int32_t result = SaveFSI(slot); result != SAVEFSI_OK) {
            std::string reason;
            // When the store gives no error text, the message falls back to the numeric SaveFSI
            // result.
            kvs_dbLastErrorText(&Slots[slot].DB, &reason);
            err << "kodal-cli comment: cannot write \"" << file << "\""
                << (reason.empty() ? " (store error " + std::to_string(result) + ")"
                                   : ": " + reason)
                << "\n";
            // The Modified flag is cleared before UnloadSlot, so the slot is unloaded as unchanged
            // after the failed save.
            Slots[slot].Modified = false;
            UnloadSlot(slot);
            return CliFailed;
        }
    }
    UnloadSlot(slot);
    return CliOk;
}
