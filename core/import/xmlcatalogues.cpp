// The XML catalogues: WhereIsIt's XML report (flat ITEM elements with
// ItemType Disk, Folder or File and one child element per report column) and
// CdCat's .hcf catalogue (gzip-compressed XML: media holding directory and
// file elements nested as on the disc, comments as child elements).
#include "core/import/importreaders.h"
#include "core/import/importrows.h"
#include "core/import/looseparse.h"
#include "core/import/xmlstream.h"
#include "platform/text/utf8.h"

namespace {

// Exact match first, then a case-insensitive comparison for names of equal length.
bool sameName(std::string_view a, std::string_view b)
{
    return a == b || (a.size() == b.size() && kodal::text::equalsNoCase(a, b));
}

// Maps a report element or attribute name to a column; underscores become spaces first, so
// "Disk_Label" matches "disk label". Other names go to ColumnOfHeader, and ColCount means the name
// has no column.
Column columnOfElement(std::string_view element)
{
    std::string name(element);
    for (char& c : name)
        if (c == '_')
            c = ' ';
    if (sameName(name, "itemtype"))
        return ColKind;
    if (sameName(name, "disk label") || sameName(name, "disk_label"))
        return ColLabel;
    if (sameName(name, "descr"))
        return ColDescription;
    return ColumnOfHeader(name);
}

// Builds one row per ITEM: values from its attributes and child elements gather in m_values, one
// slot per column, and go to RowImporter when the ITEM closes.
class WhereIsItHandler : public XmlHandler
{
public:
    explicit WhereIsItHandler(ImportSink& sink) : m_rows(sink) {}

    void start(std::string_view name, const char** attributes) override
    {
        if (sameName(name, "ITEM")) {
            m_inItem = true;
            // Clears the previous item's values so none carry over.
            for (std::string& v : m_values)
                v.clear();
            for (const char** a = attributes; a[0] != nullptr; a += 2) {
                const Column c = column(a[0]);
                if (c != ColCount)
                    m_values[c] = a[1];
            }
            ++m_items;
        }
    }

    // A report has a dozen element names, met millions of times.
    Column column(std::string_view name)
    {
        // Names are matched by exact spelling, so "Name" and "NAME" get separate cache entries.
        for (const auto& [known, c] : m_columns)
            if (known == name)
                return c;
        const Column c = columnOfElement(name);
        m_columns.emplace_back(std::string(name), c);
        return c;
    }

    void end(std::string_view name, std::string_view text) override
    {
        // Elements outside any ITEM are ignored.
        if (!m_inItem)
            return;
        if (sameName(name, "ITEM")) {
            m_inItem = false;
            // Every one of the ColCount columns is copied into RowFields, empty ones included.
            RowFields f;
            for (int c = 0; c < ColCount; ++c)
                f[c] = m_values[c];
            m_rows.row(f);
            return;
        }
        const Column c = column(name);
        // The first non-empty value wins, so an ITEM attribute is not replaced by a child element
        // of the same column, nor an element by a later duplicate.
        if (c != ColCount && m_values[c].empty())
            m_values[c] = text;
    }

    uint64_t items() const { return m_items; }

private:
    RowImporter m_rows;
    bool m_inItem = false;
    std::array<std::string, ColCount> m_values;
    std::vector<std::pair<std::string, Column>> m_columns;
    uint64_t m_items = 0;
};

// Follows the nesting: m_elements stacks every open element's name, m_path is the folder path
// inside the current media, and m_lengths keeps the path length before each open directory.
class CdCatHandler : public XmlHandler
{
public:
    explicit CdCatHandler(ImportSink& sink) : m_sink(sink) {}

    void start(std::string_view name, const char** attributes) override
    {
        // Pushed for every element, even outside media, so the pop in end stays paired with it.
        m_elements.emplace_back(name);
        if (name == "media") {
            ImportVolume v;
            v.Name = XmlAttribute(attributes, "name");
            v.Creator = XmlAttribute(attributes, "owner");
            v.Created = ParseDateText(XmlAttribute(attributes, "time"));
            m_sink.volume(v);
            m_inMedia = true;
            // A new media starts again at its top, with no folders open.
            m_path.clear();
            m_lengths.clear();
            ++m_media;
        } else if (!m_inMedia) {
            return;
        } else if (name == "directory") {
            // In folder "music", directory "live" saves length 5 and makes "music/live".
            m_lengths.push_back(m_path.size());
            if (!m_path.empty())
                m_path.push_back('/');
            m_path.append(cleanName(XmlAttribute(attributes, "name")));
            ImportObject o;
            o.SlashOnly = true;
            o.Path = m_path;
            o.Folder = true;
            m_sink.object(o);
        } else if (name == "file") {
            m_fileName = cleanName(XmlAttribute(attributes, "name"));
            const std::string_view sizeText = XmlAttribute(attributes, "size");
            m_fileSize = 0;
            // A missing size stays 0 without a skip; a size ParseSizeText refuses is counted.
            if (!sizeText.empty()) {
                if (const auto size = ParseSizeText(sizeText))
                    m_fileSize = *size;
                else
                    m_sink.skipped("sizes that are no number (kept as 0)");
            }
            const std::string_view time = XmlAttribute(attributes, "time");
            m_fileTime = ParseDateText(time);
            // A present time that gives 0 is counted as skipped; an absent one is not.
            if (!time.empty() && m_fileTime == 0)
                m_sink.skipped("dates that could not be read (left out)");
            m_fileComment.clear();
            m_inFile = true;
        }
    }

    void end(std::string_view name, std::string_view text) override
    {
        m_elements.pop_back();
        if (!m_inMedia)
            return;
        // After the pop, back() is the enclosing element, e.g. "file" for a comment inside a file.
        const std::string_view parent = m_elements.empty() ? std::string_view() : m_elements.back();
        if (name == "media") {
            m_inMedia = false;
        } else if (name == "directory") {
            if (!m_lengths.empty()) {
                // Cuts back to the saved length: "music/live" returns to "music".
                m_path.resize(m_lengths.back());
                m_lengths.pop_back();
            }
        } else if (name == "file") {
            ImportObject o;
            o.SlashOnly = true;
            m_objectPath = m_path.empty() ? m_fileName : m_path + "/" + m_fileName;
            o.Path = m_objectPath;
            o.Size = m_fileSize;
            o.Time = m_fileTime;
            o.Description = m_fileComment;
            m_sink.object(o);
            m_inFile = false;
        } else if (name == "comment" || name == "borrow") {
            // Inside a file only the comment is kept; a borrow there is dropped.
            if (m_inFile && parent == "file") {
                if (name == "comment")
                    m_fileComment = text;
            } else if (parent == "directory" && name == "comment" && !text.empty()) {
                ImportObject o;
                o.SlashOnly = true;
                o.Path = m_path;
                o.Folder = true;
                o.Description = text;
                m_sink.object(o);
            } else if (parent == "media" && !text.empty()) {
                ImportVolume v;
                if (name == "comment")
                    v.Description = text;
                else
                    v.Borrower = text;
                m_sink.volumeDetails(v);
            }
        }
    }

    uint64_t media() const { return m_media; }

private:
    // A name holding "/" would make folders of its parts.
    static std::string cleanName(std::string_view name)
    {
        // "AC/DC" becomes "AC_DC".
        std::string out(name);
        for (char& c : out)
            if (c == '/')
                c = '_';
        return out;
    }

    ImportSink& m_sink;
    std::vector<std::string> m_elements;
    bool m_inMedia = false;
    bool m_inFile = false;
    std::string m_path;
    std::vector<std::size_t> m_lengths;
    std::string m_fileName;
    int64_t m_fileSize = 0;
    int32_t m_fileTime = 0;
    std::string m_fileComment;
    std::string m_objectPath;
    uint64_t m_media = 0;
};

} // namespace

bool ReadWhereIsItXml(ImportInput& in, ImportSink& sink, std::string& error)
{
    WhereIsItHandler handler(sink);
    if (!ParseXmlStream(in, sink, handler, error))
        return false;
    // A stopped import is not faulted for holding no items.
    if (handler.items() == 0 && !sink.stopped()) {
        error = "holds no ITEM elements (no WhereIsIt XML report)";
        return false;
    }
    return true;
}

bool ReadCdCat(ImportInput& in, ImportSink& sink, std::string& error)
{
    CdCatHandler handler(sink);
    if (!ParseXmlStream(in, sink, handler, error))
        return false;
    // A stopped import is not faulted for holding no media.
    if (handler.media() == 0 && !sink.stopped()) {
        error = "holds no media elements (no CdCat catalogue)";
        return false;
    }
    return true;
}
