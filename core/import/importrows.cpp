/*
 * Turns rows of named columns into volumes and objects for the sink. ColumnOfHeader maps a header
 * or element name, in several languages, to a Column through the kHeaders table; a reader fills a
 * RowFields array by those columns and calls RowImporter::row once per row. row() keeps the
 * current volume across calls, starts a new one when the disc name changes, and builds each
 * object's path, size, time and description. It reuses member strings, so the views in the
 * ImportObject it sends point at storage owned by the importer.
 */
#include "core/import/importrows.h"

#include "core/import/looseparse.h"
#include "platform/text/utf8.h"

namespace {

struct ColumnName
{
    const char* name;
    Column column;
};

// Header texts are matched whole, after lowercasing and trimming; several texts may name the same
// column.
constexpr ColumnName kHeaders[] = {
    ColumnName{"disk", ColVolume},
    {"disk name", ColVolume},
    {"disc", ColVolume},
    {"volume", ColVolume},
    {"volume name", ColVolume},
    {"media", ColVolume},
    {"catalog", ColVolume},
    {"disque", ColVolume},
    {"datenträger", ColVolume},
    {"диск", ColVolume},
    {"path", ColPath},
    {"folder", ColPath},
    {"location", ColPath},
    {"full path", ColPath},
    {"chemin", ColPath},
    {"pfad", ColPath},
    {"путь", ColPath},
    {"name", ColName},
    {"file name", ColName},
    {"filename", ColName},
    {"file", ColName},
    {"nom", ColName},
    {"dateiname", ColName},
    {"имя", ColName},
    {"ext", ColExt},
    {"extension", ColExt},
    {"erweiterung", ColExt},
    {"расширение", ColExt},
    {"size", ColSize},
    {"file size", ColSize},
    {"taille", ColSize},
    {"größe", ColSize},
    {"размер", ColSize},
    {"date", ColDate},
    {"modified", ColDate},
    {"last modified", ColDate},
    {"last modify", ColDate},
    {"date modified", ColDate},
    {"modification date", ColDate},
    {"last modification", ColDate},
    {"datum", ColDate},
    {"дата", ColDate},
    {"time", ColTime},
    {"heure", ColTime},
    {"zeit", ColTime},
    {"время", ColTime},
    {"description", ColDescription},
    {"comment", ColDescription},
    {"comments", ColDescription},
    {"beschreibung", ColDescription},
    {"kommentar", ColDescription},
    {"описание", ColDescription},
    {"комментарий", ColDescription},
    {"type", ColKind},
    {"item type", ColKind},
    {"kind", ColKind},
    {"label", ColLabel},
    {"volume label", ColLabel},
};

} // namespace

Column ColumnOfHeader(std::string_view header)
{
    // Trailing spaces and colons and leading spaces are removed, so "Size: " finds "size"; text
    // not in the table gives ColCount.
    std::string lower = kodal::text::toLower(header);
    while (!lower.empty() && (lower.back() == ' ' || lower.back() == ':'))
        lower.pop_back();
    while (!lower.empty() && lower.front() == ' ')
        lower.erase(0, 1);
    for (const ColumnName& c : kHeaders)
        if (lower == c.name)
            return c.column;
    return ColCount;
}

namespace {

// A substring test on the lowercased kind, so "Directory" matches through "dir".
bool kindIsFolder(std::string_view kind)
{
    const std::string lower = kodal::text::toLower(kind);
    for (const char* word : {"folder", "dir", "ordner", "dossier", "répertoire", "папка", "каталог",
                             "carpeta", "cartella", "map"})
        if (lower.find(word) != std::string::npos)
            return true;
    return false;
}

bool kindIsVolume(std::string_view kind)
{
    const std::string lower = kodal::text::toLower(kind);
    for (const char* word : {"disk", "disc", "volume", "disque", "datenträger", "диск"})
        if (lower.find(word) != std::string::npos)
            return true;
    return false;
}

// "D:\Music\", "\Music\", "/Music" -> "Music"; the drive goes.
std::string_view folderPart(std::string_view path)
{
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
        path.remove_prefix(2);
    return path;
}

} // namespace

void RowImporter::row(const RowFields& f)
{
    const std::string_view kind = f[ColKind];
    // Reports repeat three item types: the last one's meaning is kept.
    if (kind != m_kind) {
        m_kind.assign(kind);
        m_kindFolder = kindIsFolder(kind);
        m_kindVolume = kindIsVolume(kind);
    }
    const std::string volume(f[ColVolume]);
    // A volume row is one whose item type names a disc; it carries the disc's details and produces
    // no object.
    const bool volumeRow = !kind.empty() && m_kindVolume;
    // Rows without a disc column stay on the disc last named.
    const std::string_view volumeName = volumeRow && volume.empty() ? f[ColName]
                                        : volume.empty() && m_haveVolume
                                            ? std::string_view(m_currentVolume)
                                            : f[ColVolume];
    // volumeName is the name column on a volume row that has no disc column; otherwise it is the
    // current disc when the disc column is empty, and otherwise the disc column. A first row with
    // no disc at all starts a volume named "", which is left to the sink to name.
    if (!m_haveVolume || volumeName != m_currentVolume) {
        // A name met before, but not on the previous row, means the disc's rows are split; a new
        // volume still starts, and the reason is counted.
        if (m_haveVolume && m_volumesSeen.count(std::string(volumeName)) != 0)
            m_sink.skipped("discs whose rows are not together (imported as further images)");
        ImportVolume v;
        v.Name = std::string(volumeName);
        v.Label = std::string(f[ColLabel]);
        if (volumeRow)
            v.Description = std::string(f[ColDescription]);
        m_sink.volume(v);
        m_currentVolume = std::string(volumeName);
        m_volumesSeen.insert(m_currentVolume);
        m_haveVolume = true;
    } else if (volumeRow) {
        ImportVolume v;
        v.Description = std::string(f[ColDescription]);
        v.Label = std::string(f[ColLabel]);
        m_sink.volumeDetails(v);
    }
    if (volumeRow)
        return;
    m_name.assign(f[ColName]);
    const std::string_view ext = f[ColExt];
    // The extension is appended unless the name already ends in "." plus it: "song" with "mp3"
    // gives "song.mp3", and "song.mp3" with "mp3" stays as it is.
    if (!ext.empty() && !(m_name.size() > ext.size() && m_name.ends_with(ext) &&
                          m_name[m_name.size() - ext.size() - 1] == '.'))
        m_name += "." + std::string(ext);
    if (m_name.empty()) {
        m_sink.skipped("rows without a name");
        return;
    }
    m_path.assign(folderPart(f[ColPath]));
    // A path column that already ends in the name (full paths) is kept whole.
    std::string_view p = m_path;
    while (!p.empty() && (p.back() == '\\' || p.back() == '/'))
        p.remove_suffix(1);
    // Example: path "D:\Music\" with name "a.mp3" gives "\Music/a.mp3"; path "\Music\a.mp3" is
    // kept as it is; an empty path gives "/a.mp3". The mixed separators are split later.
    if (p.ends_with(m_name) &&
        (p.size() == m_name.size() || p[p.size() - m_name.size() - 1] == '\\' ||
         p[p.size() - m_name.size() - 1] == '/'))
        m_full.assign(p);
    else
        m_full = std::string(p) + "/" + m_name;
    // o.Path points into m_full, so it holds only until the next row reuses that string.
    ImportObject o;
    o.Path = m_full;
    const std::string_view sizeText = f[ColSize];
    // With an item type, the type decides; without one, a size of "<DIR>" or "DIR" marks a folder.
    o.Folder = !kind.empty() ? m_kindFolder : (sizeText == "<DIR>" || sizeText == "DIR");
    if (!o.Folder && !sizeText.empty()) {
        // Folders keep size 0; an unreadable size is counted and left at 0.
        const auto size = ParseSizeText(sizeText);
        if (size)
            o.Size = *size;
        else
            m_sink.skipped("sizes that are no number (kept as 0)");
    }
    // The date and time columns are joined with a space before parsing; non-empty text that parses
    // to 0 is counted as unreadable, and the object keeps time 0.
    m_when.assign(f[ColDate]);
    if (!f[ColTime].empty())
        m_when += " " + std::string(f[ColTime]);
    o.Time = ParseDateText(m_when);
    if (!m_when.empty() && o.Time == 0)
        m_sink.skipped("dates that could not be read (left out)");
    o.Description = f[ColDescription];
    m_sink.object(o);
}
