/*
 * Turns loaded images into CSV or JSON Lines rows written through one AtomicFile. ExportData walks
 * the image list, finds or loads each image's slot and hands it to a Writer. The Writer emits an
 * image line for JSON Lines, then one row per object the object walk reports. It buffers text in
 * memory and writes it out at about a megabyte and after each image. Helpers make text valid UTF-8
 * and quote or escape it for CSV and JSON, while PlanDataExport and the two image-listing
 * functions pick the images and the output file name. The file is committed only after the last
 * flush succeeds, and aborted on any failure or stop.
 */
#include "core/export/dataexport.h"

#include "core/catalog/checksums.h"
#include "core/catalog/fsi.h"
#include "core/catalog/objectwalk.h"
#include "core/catalog/registry.h"
#include "platform/io/atomicfile.h"
#include "platform/text/utf8.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Buffer size at which rows are written out during an image walk: 1 << 20 = 1,048,576 bytes. The
// buffer stays near this size rather than holding a whole large image.
constexpr std::size_t kFlushAt = std::size_t{1} << 20;

// Text as valid UTF-8: bytes that are not become U+FFFD.
void appendClean(std::string& out, std::string_view s)
{
    // Copies ASCII runs in bulk and hands each non-ASCII position to decode, which moves i past
    // what it consumed. A literal U+FFFD already in the input (its three bytes EF BF BD) is kept
    // as it is. Any other 0xFFFD result means the consumed bytes were not valid UTF-8, and one
    // replacement character stands for them. Valid multi-byte sequences are copied unchanged.
    std::size_t i = 0;
    while (i < s.size()) {
        // Runs of ASCII go as they are.
        const std::size_t start = i;
        while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80)
            ++i;
        out.append(s.data() + start, i - start);
        if (i >= s.size())
            break;
        const std::size_t before = i;
        const char32_t c = kodal::text::decode(s, i);
        if (c == 0xfffd && !(i - before == 3 && s.compare(before, 3, "\xEF\xBF\xBD") == 0))
            out.append("\xEF\xBF\xBD");
        else
            out.append(s.data() + before, i - before);
    }
}

// What a field holds that needs care: separators, quotes or line breaks
// (quoted), bytes above ASCII (checked as UTF-8).
struct FieldScan
{
    bool quote = false;
    bool ascii = true;
};

// Byte classes for scanField, built at compile time. 1 marks comma, double quote, CR and LF (the
// field must be quoted). 2 marks every byte from 0x80 up (the field must be checked as UTF-8). 0
// marks everything else.
constexpr auto kFieldBytes = [] {
    std::array<uint8_t, 256> t{};
    for (int c : {',', '"', '\r', '\n'})
        t[static_cast<std::size_t>(c)] = 1;
    for (std::size_t c = 0x80; c < 256; ++c)
        t[c] = 2;
    return t;
}();

// ORs the class of every byte together, so one pass answers both questions. E.g. "é,x" gives 1|2 =
// 3, so quote is true and ascii false. An empty string gives the defaults: no quoting, ascii.
FieldScan scanField(std::string_view s)
{
    uint8_t seen = 0;
    for (const char c : s)
        seen |= kFieldBytes[static_cast<unsigned char>(c)];
    return FieldScan{(seen & 1) != 0, (seen & 2) == 0};
}

void csvField(std::string& out, std::string_view s)
{
    // Non-ASCII text is cleaned into a local copy first and s is pointed at it, so clean must
    // outlive every later use of s in this function.
    const FieldScan f = scanField(s);
    std::string clean;
    if (!f.ascii) {
        appendClean(clean, s);
        s = clean;
    }
    if (!f.quote) {
        out.append(s);
        return;
    }
    out.push_back('"');
    // Each pass copies up to and including the next quote, then adds a second one, doubling it as
    // RFC 4180 asks: a"b becomes "a""b". When no quote remains, the rest is copied and the loop
    // ends.
    for (std::size_t at = 0;;) {
        const std::size_t q = s.find('"', at);
        out.append(s.substr(at, q == std::string_view::npos ? std::string_view::npos : q + 1 - at));
        if (q == std::string_view::npos)
            break;
        out.push_back('"');
        at = q + 1;
    }
    out.push_back('"');
}

void appendNumber(std::string& out, int64_t value)
{
    // 24 bytes hold any int64_t. The longest, the minimum, is a minus sign and 19 digits, so
    // to_chars cannot run out of room.
    char buffer[24];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, r.ptr);
}

void jsonString(std::string& out, std::string_view s)
{
    // Cleans to valid UTF-8 before escaping, so the JSON text is valid UTF-8; bytes from 0x80 up
    // then pass through unescaped.
    std::string clean;
    appendClean(clean, s);
    out.push_back('"');
    for (char c : clean) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (u < 0x20) {
            static const char hex[] = "0123456789abcdef";
            switch (c) {
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += "\\u00";
                out.push_back(hex[u >> 4]);
                out.push_back(hex[u & 15]);
            }
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
}

// Always writes a leading comma, so it may only follow an earlier member; each object here opens
// with its "type" member first. The key is copied without escaping, so callers pass plain
// literals.
void jsonKey(std::string& out, const char* key)
{
    out.push_back(',');
    out.push_back('"');
    out.append(key);
    out.append("\":");
}

// Formats a packed time through WritePackedTime, which returns the end of what it wrote into the
// 24-byte buffer.
std::string timeText(int32_t packed)
{
    char buffer[24];
    char* end = WritePackedTime(buffer, packed, true);
    return std::string(buffer, end);
}

// Reads one string value at path, starting from an empty string. The call's result code is not
// looked at, so text is whatever the call left there.
std::string readText(KvsDB* db, std::string_view path)
{
    std::string text;
    kvsq_dsReadString(db, path, "", 1, 4, &text);
    return text;
}

// Formats rows for one export into m_out and writes them to the file in chunks. Call header once
// before the first image, then image for each loaded image, then flush at the end. rows and error
// report the total and the message of the first failed write.
class Writer
{
public:
    Writer(DataFormat format, AtomicFile& file) : m_format(format), m_file(file) {}

    // For JSON Lines, first writes one image line from the image's own store, then loads that
    // image's typed-comment ids and checksums for row to consult. Both formats then walk every
    // object below the image's root folder, calling row for each. They end with a flush, so each
    // image's text reaches the file before its slot may be unloaded.
    bool image(const DataExportImage& image, int32_t slot)
    {
        VirtualPanel& p = Slots[slot];
        KvsDB* db = &p.DB;
        if (m_format == DataFormat::JsonLines) {
            m_out += "{\"type\":\"image\"";
            jsonKey(m_out, "image");
            jsonString(m_out, image.Image);
            jsonKey(m_out, "category");
            jsonString(m_out, image.Category);
            std::string title;
            kvs_sGet(db, 0, &title);
            jsonKey(m_out, "title");
            jsonString(m_out, title);
            jsonKey(m_out, "description");
            jsonString(m_out, readText(db, FSI_PATH_INFO_DIZ));
            const std::string label = readText(db, FSI_PATH_INFO_LABEL);
            if (!label.empty()) {
                jsonKey(m_out, "label");
                jsonString(m_out, label);
            }
            std::string serial;
            // Reading as a string only tests that a serial is stored (result 0). The value itself
            // is read as a 32-bit number and formatted by SerialToText.
            if (kvsq_dsReadString(db, FSI_PATH_INFO_SN, "", 1, 4, &serial) == 0) {
                jsonKey(m_out, "serial");
                jsonString(m_out, SerialToText(static_cast<uint32_t>(
                                      kvsq_dsReadInt32(db, FSI_PATH_INFO_SN, 0, 1, 4))));
            }
            jsonKey(m_out, "root");
            jsonString(m_out, readText(db, FSI_PATH_ROOT_DEFAULT));
            jsonKey(m_out, "created");
            jsonString(m_out, timeText(kvsq_dsReadInt32(db, FSI_PATH_INFO_CRTTIME, 0, 1, 4)));
            jsonKey(m_out, "creator");
            jsonString(m_out, readText(db, FSI_PATH_INFO_CREATOR));
            m_out += "}\n";
            // Replaced per image, since object ids belong to one image. For CSV these are never
            // filled, and row never looks at them.
            m_typed = TypedComments(db);
            m_checksums = ChecksumTable(db);
        }
        ObjectReader reader(db, p.DirMaskId, p.FileMaskId);
        bool ok = true;
        WalkObjects(
            db, reader, p.ImageDirId, std::string(), true, '/',
            [](std::string& path, std::string_view name) { path.append(name); },
            [&](const ObjectFacts& f, std::string_view parent, std::string_view archive) {
                // After a failed flush the walk still runs to its end, but every later object is
                // passed over and nothing more is buffered.
                if (!ok)
                    return;
                row(image, f, parent, archive);
                if (m_out.size() >= kFlushAt)
                    ok = flush();
            });
        // With ok false, the final flush is short-circuited; the failed flush already emptied the
        // buffer and kept its message.
        return ok && flush();
    }

    bool flush()
    {
        if (m_out.empty())
            return true;
        const FileResult r = m_file.write(m_out);
        // The buffer is emptied even when the write fails; the message stays in m_error for
        // ExportData to report.
        m_out.clear();
        if (!r.ok())
            m_error = r.message;
        return r.ok();
    }

    // Only CSV has a header row. It must run before the first image so it comes first in the
    // buffer; for JSON Lines this writes nothing.
    void header()
    {
        if (m_format == DataFormat::Csv) {
            m_out += kDataCsvHeader;
            m_out += "\r\n";
        }
    }

    int64_t rows() const { return m_rows; }
    const std::string& error() const { return m_error; }

private:
    // Appends one object's row. CSV columns follow kDataCsvHeader: image, category, full path,
    // name, kind, size, time, description. Folders leave size and time empty, as does a file with
    // time 0. E.g. image disc 1 in Music, parent a, a 12-byte file b.txt gives disc
    // 1,Music,a/b.txt,b.txt,file,12,<time>,<description> and a CRLF.
    void row(const DataExportImage& image, const ObjectFacts& f, std::string_view parent,
             std::string_view archive)
    {
        ++m_rows;
        if (m_format == DataFormat::Csv) {
            // The image's two fields are the same on every row, the folder's
            // path on every row of a folder: each is looked at once.
            if (m_prefixOf != &image) {
                m_prefix.clear();
                csvField(m_prefix, image.Image);
                m_prefix.push_back(',');
                csvField(m_prefix, image.Category);
                m_prefix.push_back(',');
                // The prefix is cached by the image's address. Each element of ExportData's const
                // vector has its own address, so a new image always gets a fresh prefix.
                m_prefixOf = &image;
            }
            m_out += m_prefix;
            // An empty m_parent may mean this is the first row, so an empty parent is rescanned
            // each time. A non-empty parent equal to the previous one reuses its scan.
            if (parent != m_parent || m_parent.empty()) {
                m_parent.assign(parent);
                m_parentScan = scanField(parent);
            }
            const FieldScan name = scanField(f.name);
            // Fast path: when neither path part needs quoting or UTF-8 checking, path and name are
            // written straight in. Otherwise the joined path goes through csvField as one field,
            // since a comma in either part needs the whole field quoted.
            if (m_parentScan.ascii && !m_parentScan.quote && name.ascii && !name.quote) {
                m_out += parent;
                if (!parent.empty())
                    m_out.push_back('/');
                m_out += f.name;
                m_out.push_back(',');
                m_out += f.name;
            } else {
                m_path.assign(parent);
                if (!m_path.empty())
                    m_path.push_back('/');
                m_path.append(f.name);
                csvField(m_out, m_path);
                m_out.push_back(',');
                csvField(m_out, f.name);
            }
            m_out += f.folder ? ",folder," : ",file,";
            if (!f.folder)
                appendNumber(m_out, f.size);
            m_out.push_back(',');
            if (!f.folder && f.time != 0) {
                char buffer[24];
                m_out.append(buffer, WritePackedTime(buffer, f.time, true));
            }
            m_out.push_back(',');
            csvField(m_out, f.diz);
            m_out += "\r\n";
            return;
        }
        // JSON rows join the path the same way: parent, a slash when the parent is not empty, then
        // the name. An object at the root has just its name as path.
        m_path.assign(parent);
        if (!m_path.empty())
            m_path.push_back('/');
        m_path.append(f.name);
        m_out += "{\"type\":\"object\"";
        jsonKey(m_out, "image");
        jsonString(m_out, image.Image);
        jsonKey(m_out, "category");
        jsonString(m_out, image.Category);
        jsonKey(m_out, "path");
        jsonString(m_out, m_path);
        jsonKey(m_out, "name");
        jsonString(m_out, f.name);
        jsonKey(m_out, "kind");
        m_out += f.folder ? "\"folder\"" : "\"file\"";
        if (!f.folder) {
            jsonKey(m_out, "size");
            appendNumber(m_out, f.size);
            if (f.time != 0) {
                jsonKey(m_out, "time");
                jsonString(m_out, timeText(f.time));
            }
        }
        if (!f.diz.empty()) {
            jsonKey(m_out, "description");
            jsonString(m_out, f.diz);
            // binary_search needs m_typed sorted ascending by id. typed is written only along with
            // a non-empty description.
            if (std::binary_search(m_typed.begin(), m_typed.end(), f.id)) {
                jsonKey(m_out, "typed");
                m_out += "true";
            }
        }
        if (!archive.empty()) {
            jsonKey(m_out, "archive");
            jsonString(m_out, archive);
        }
        // Checksums are looked up only for files. The hash goes in as the hex text from
        // ContentHash::hex, not through jsonString.
        if (!f.folder && !m_checksums.empty())
            if (const ContentHash* h = m_checksums.find(f.id)) {
                jsonKey(m_out, "xxh3");
                m_out += "\"" + h->hex() + "\"";
            }
        m_out += "}\n";
    }

    DataFormat m_format;
    AtomicFile& m_file;
    std::string m_out;
    std::string m_path;
    std::string m_prefix; // the image's fields of a CSV row
    const DataExportImage* m_prefixOf = nullptr;
    std::string m_parent;
    FieldScan m_parentScan;
    std::string m_error;
    int64_t m_rows = 0;
    std::vector<int32_t> m_typed;
    ChecksumTable m_checksums;
};

// Strips every leading and trailing forward slash: "/Music/Rock/" becomes "Music/Rock", and "/"
// becomes empty.
std::string categoryOf(const std::string& relFolder)
{
    std::string c = relFolder;
    while (!c.empty() && c.front() == '/')
        c.erase(0, 1);
    while (!c.empty() && c.back() == '/')
        c.pop_back();
    return c;
}

} // namespace

// Lists image files under imagesFolder, or under its category subfolder when the trimmed category
// is not empty. Each image's category joins the requested one with the file's own subfolder.
// Asking for Music and finding a file in its Rock subfolder gives Music/Rock; asking for nothing
// gives just the subfolder.
std::vector<DataExportImage> DataExportImagesBelow(const std::string& imagesFolder,
                                                   const std::string& category)
{
    std::vector<DataExportImage> out;
    const std::string below = categoryOf(category);
    const std::string folder = below.empty() ? imagesFolder : imagesFolder + "/" + below;
    for (const ImageFileEntry& e : CollectImageFiles(folder)) {
        DataExportImage image;
        // No separator is added between folder and RelPath.
        image.File = folder + e.RelPath;
        const fs::path rel(e.RelPath);
        image.Image = ImageDisplayName(rel.filename().string());
        const std::string sub = categoryOf(rel.parent_path().string());
        image.Category = below.empty() ? sub : sub.empty() ? below : below + "/" + sub;
        out.push_back(std::move(image));
    }
    return out;
}

DataExportImage DataExportImageOf(const std::string& imagesFolder, const std::string& file)
{
    DataExportImage image;
    image.File = file;
    const fs::path p(file);
    image.Image = ImageDisplayName(p.filename().string());
    const std::string folder = p.parent_path().string();
    // The category is set only when the file's folder starts with imagesFolder; the rest of the
    // folder, slashes trimmed, becomes the category. E.g. imagesFolder /i and file
    // /i/Music/disc.fsi.kvs give Music. Files elsewhere keep an empty category.
    if (folder.size() >= imagesFolder.size() &&
        folder.compare(0, imagesFolder.size(), imagesFolder) == 0)
        image.Category = categoryOf(folder.substr(imagesFolder.size()));
    return image;
}

DataExportPlan PlanDataExport(const std::string& imagesFolder, int scope, std::string entry,
                              const std::string& folder, DataFormat format)
{
    for (char& c : entry)
        if (c == '\\')
            c = '/';
    while (!entry.empty() && entry.back() == '/')
        entry.pop_back();
    DataExportPlan plan;
    std::string name;
    if (scope == 2) {
        // entry keeps its leading slash, so appending it to imagesFolder gives the image file's
        // path.
        plan.Images.push_back(DataExportImageOf(imagesFolder, imagesFolder + entry));
        name = plan.Images.back().Image;
    } else {
        plan.Images = DataExportImagesBelow(imagesFolder, scope == 1 ? entry : std::string());
        // The name is the text after the last slash: /Music/Rock gives Rock. With no slash,
        // find_last_of gives npos, and npos + 1 wraps to 0, taking the whole entry.
        if (scope == 1)
            name = entry.substr(entry.find_last_of('/') + 1);
    }
    // Scope 0, any scope other than 1 or 2, and a name that comes out empty all use Images.
    if (name.empty())
        name = "Images";
    std::string base = folder;
    // Trailing slashes are dropped from the output folder, but a lone / is kept. /out/ with
    // category Rock and CSV gives /out/Rock.csv.
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    plan.File = base + "/" + name + (format == DataFormat::Csv ? ".csv" : ".jsonl");
    return plan;
}

// Opens the atomic file first; a failed open returns before anything is written. Rows and Ok are
// set only once the file is committed. Images counts the images written, even when a later one
// fails.
DataExportResult ExportData(const std::vector<DataExportImage>& images, DataFormat format,
                            const std::string& outFile, const std::function<bool()>& stop)
{
    DataExportResult result;
    AtomicFile file;
    if (const FileResult r = file.open(outFile); !r.ok()) {
        result.Error = r.message;
        return result;
    }
    Writer writer(format, file);
    writer.header();
    for (const DataExportImage& image : images) {
        if (stop && stop()) {
            result.Stopped = true;
            file.abort();
            result.Error = "the export was stopped";
            return result;
        }
        // An image already open in a slot is read there and left loaded. A negative slot means
        // this function loads the image and must unload it afterwards.
        int32_t slot = FindLoadedImage(image.File);
        const bool loadedHere = slot < 0;
        if (loadedHere) {
            slot = FirstFreeSlot();
            // A missing free slot and a failed load both skip the image rather than ending the
            // export. The skip message uses the file's described problem, or the slot text when
            // that description is empty.
            if (slot < 0 || LoadFSI(image.File, slot) != LOADFSI_OK) {
                const std::string problem = DescribeImageFileProblem(image.File);
                result.Skipped.push_back(
                    "\"" + image.File +
                    "\": " + (problem.empty() ? std::string("no free image slot") : problem));
                // A slot was taken but the load failed, so it is released before moving on.
                if (slot >= 0)
                    UnloadSlot(slot);
                continue;
            }
        }
        // The slot is unloaded before the result is checked, so a failed write does not leave the
        // image loaded.
        const bool ok = writer.image(image, slot);
        if (loadedHere)
            UnloadSlot(slot);
        if (!ok) {
            file.abort();
            result.Error = writer.error();
            return result;
        }
        ++result.Images;
    }
    // After a successful image the buffer is already empty. This write only has text when no image
    // was written, e.g. the CSV header alone.
    if (!writer.flush()) {
        file.abort();
        result.Error = writer.error();
        return result;
    }
    if (const FileResult r = file.commit(); !r.ok()) {
        result.Error = r.message;
        return result;
    }
    result.Rows = writer.rows();
    result.Ok = true;
    return result;
}
