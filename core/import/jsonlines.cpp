// Kodal's own JSON Lines export read back: an "image" line starts a volume,
// "object" lines fill it.
#include "core/import/importreaders.h"
#include "core/import/looseparse.h"

#include <nlohmann/json.hpp>

using json = nlohmann::json;

namespace {

// Returns the string under key, or an empty string when the key is missing or holds a non-string
// value, so later code treats absent and mistyped fields alike.
std::string text(const json& row, const char* key)
{
    const auto it = row.find(key);
    return it != row.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace

bool ReadKodalJson(ImportInput& in, ImportSink& sink, std::string& error)
{
    std::string line;
    uint64_t number = 0;
    std::string currentImage;
    bool anyImage = false;
    while (!sink.stopped() && in.line(line, kMaxImportLine)) {
        ++number;
        // The mask reports progress once every 1024 lines, blank lines included.
        if ((number & 0x3ff) == 0)
            sink.progress(in.fileBytesRead());
        // Blank lines and lines of only spaces or tabs still advance number.
        if (line.find_first_not_of(" \t") == std::string::npos)
            continue;
        const json row = json::parse(line, nullptr, false);
        if (row.is_discarded() || !row.is_object()) {
            if (number == 1) {
                error = "is no JSON Lines file (line 1 is no JSON object)";
                return false;
            }
            sink.skipped("lines that are no JSON object");
            continue;
        }
        const std::string type = text(row, "type");
        const std::string image = text(row, "image");
        // An "image" line always opens a volume. An "object" line opens one, named only after its
        // image field, when no volume exists yet or its image differs from the last one, so no
        // object is sent before a volume.
        if (type == "image" || (type == "object" && (!anyImage || image != currentImage))) {
            ImportVolume v;
            v.Name = image;
            if (type == "image") {
                v.Title = text(row, "title");
                v.Description = text(row, "description");
                v.Label = text(row, "label");
                v.Root = text(row, "root");
                v.Creator = text(row, "creator");
                v.Created = ParseDateText(text(row, "created"));
                const std::string serial = text(row, "serial");
                // A serial has the form "1A2B:3C4D". The halves are joined to "1A2B3C4D" and read
                // as hex, giving 0x1A2B3C4D. The end check requires all eight characters to be
                // consumed, otherwise HasSerial stays false.
                if (serial.size() == 9 && serial[4] == ':') {
                    char* end = nullptr;
                    const std::string hex = serial.substr(0, 4) + serial.substr(5);
                    const unsigned long value = std::strtoul(hex.c_str(), &end, 16);
                    if (end == hex.c_str() + 8) {
                        v.HasSerial = true;
                        v.Serial = static_cast<uint32_t>(value);
                    }
                }
            }
            sink.volume(v);
            anyImage = true;
            currentImage = image;
            // Image lines carry no object data, so they stop here once the volume is sent.
            if (type == "image")
                continue;
        }
        if (type != "object") {
            sink.skipped("lines of an unknown type");
            continue;
        }
        const std::string path = text(row, "path");
        const std::string archive = text(row, "archive");
        const std::string kind = text(row, "kind");
        ImportObject o;
        o.Folder = kind == "folder";
        if (!o.Folder && kind != "file") {
            sink.skipped("objects of an unknown kind");
            continue;
        }
        std::string_view p = path;
        // An archive member's path must begin with the archive path and a slash and name something
        // after it. Archive "a.zip" with path "a.zip/x/y" gives Path "x/y"; a path of "a.zip/" or
        // "b.zip/x" is skipped.
        if (!archive.empty()) {
            if (p.size() <= archive.size() + 1 || !p.starts_with(archive) ||
                p[archive.size()] != '/') {
                sink.skipped("archive entries whose path is not inside their archive");
                continue;
            }
            p.remove_prefix(archive.size() + 1);
            o.Archive = archive;
        }
        o.Path = p;
        o.SlashOnly = true;
        const auto size = row.find("size");
        // Size is taken only from an integer JSON number; floats and strings leave the default.
        if (size != row.end() && size->is_number_integer())
            o.Size = size->get<int64_t>();
        o.Time = ParseDateText(text(row, "time"));
        const std::string description = text(row, "description");
        o.Description = description;
        const auto typed = row.find("typed");
        // Typed is true only for a JSON boolean true; any other value or type gives false.
        o.Typed = typed != row.end() && typed->is_boolean() && typed->get<bool>();
        const std::string checksum = text(row, "xxh3");
        o.Checksum = checksum;
        sink.object(o);
    }
    if (in.failed())
        return false;
    return true;
}
