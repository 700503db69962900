// Katalog's .idx catalogues: header lines "<catalogSourcePath>/media/disk",
// "<catalogFileCount>1234" and so on, then one line per file: its full path,
// size and modification time ("2021/05/04 12:30:00"), separated by tabs.
#include "core/import/importreaders.h"
#include "core/import/looseparse.h"

#include <vector>

bool ReadKatalog(ImportInput& in, ImportSink& sink, std::string& error)
{
    std::string line;
    std::string source;
    std::vector<std::string_view> fields;
    bool started = false;
    uint64_t lines = 0;
    uint64_t files = 0;
    ImportVolume v;
    while (!sink.stopped() && in.line(line, kMaxImportLine)) {
        // lines counts every line read, empty ones too, and drives progress once per 1024 lines.
        if ((++lines & 0x3ff) == 0)
            sink.progress(in.fileBytesRead());
        if (line.starts_with("\xEF\xBB\xBF"))
            line.erase(0, 3);
        if (line.empty())
            continue;
        if (lines == 1 && !line.starts_with("<catalog")) {
            error = "holds no Katalog header (no Katalog catalogue)";
            return false;
        }
        // Header lines are "<key>value". One without '>' is ignored, and keys other than the three
        // below are read and dropped.
        if (line[0] == '<') {
            const std::size_t close = line.find('>');
            if (close == std::string::npos)
                continue;
            const std::string_view key = std::string_view(line).substr(1, close - 1);
            const std::string_view value = std::string_view(line).substr(close + 1);
            if (key == "catalogSourcePath") {
                source.assign(value);
                v.Root = source;
            } else if (key == "catalogName") {
                v.Name.assign(value);
            } else if (key == "catalogStorage") {
                v.Label.assign(value);
            }
            continue;
        }
        if (!started) {
            // Without a catalogName, the name is the last component of the source path with
            // trailing slashes trimmed: "/media/disk/" gives "disk".
            if (v.Name.empty()) {
                std::string_view s = source;
                while (s.size() > 1 && s.back() == '/')
                    s.remove_suffix(1);
                const std::size_t cut = s.rfind('/');
                v.Name.assign(cut == std::string_view::npos ? s : s.substr(cut + 1));
            }
            sink.volume(v);
            started = true;
        }
        fields.clear();
        std::string_view rest = line;
        for (std::size_t tab; (tab = rest.find('\t')) != std::string_view::npos;) {
            fields.push_back(rest.substr(0, tab));
            rest.remove_prefix(tab + 1);
        }
        fields.push_back(rest);
        // Field 0 is the path, optionally in double quotes; later fields, when present, are size
        // and time.
        std::string_view path = fields[0];
        if (path.size() >= 2 && path.front() == '"' && path.back() == '"')
            path = path.substr(1, path.size() - 2);
        // Paths are stored relative to the source path: source "/media/disk" turns
        // "/media/disk/docs/a.txt" into "/docs/a.txt". A line whose path equals the source becomes
        // empty and is skipped.
        if (!source.empty() && path.starts_with(source))
            path.remove_prefix(source.size());
        if (path.empty()) {
            sink.skipped("lines without a path");
            continue;
        }
        ImportObject o;
        o.Path = path;
        o.SlashOnly = true;
        if (fields.size() > 1) {
            // An unparsable size is counted as skipped, but the object is still sent.
            if (const auto size = ParseSizeText(fields[1]))
                o.Size = *size;
            else
                sink.skipped("sizes that are no number (kept as 0)");
        }
        if (fields.size() > 2)
            o.Time = ParseDateText(fields[2]);
        sink.object(o);
        ++files;
    }
    if (in.failed())
        return false;
    if (!started && !sink.stopped()) {
        error = "holds no files (no Katalog catalogue)";
        return false;
    }
    (void)files;
    return true;
}
