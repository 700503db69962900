// The import session: one image per volume, each saved under a hidden name
// in the Images folder when its volume ends (so memory holds one image at a
// time), all of them moved into the category only when the whole file was
// read. Hidden names hold no ".fsi.kvs", so nothing loads a half-made import;
// what a killed import left is removed by the next one.
#include "core/catalog/archives.h"
#include "core/catalog/checksums.h"
#include "core/catalog/fsi.h"
#include "core/catalog/objects.h"
#include "core/create/scan.h"
#include "core/import/import.h"
#include "core/import/importinput.h"
#include "core/import/importreaders.h"
#include "platform/io/filemoves.h"
#include "platform/io/files.h"
#include "platform/kvs/kvs.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <memory>
#include <unistd.h>
#include <unordered_map>

namespace fs = std::filesystem;

namespace {

// Staged images are named with this prefix followed by the process id, "-" and the image's index;
// the leading dot hides them, and removeLeftovers reads the id back from the name.
constexpr std::string_view kStagePrefix = ".kodal-import-";
// The longest single name splitPath keeps; longer parts are cut to this many bytes.
constexpr std::size_t kMaxNameBytes = 255;

// Messages from each image's store are dropped; failures show up through return values instead.
void ignoreMessage(std::string_view) {}

// Only A to Z are folded, so names that differ only in the case of other letters count as
// distinct.
std::string lowerAscii(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return s;
}

// A name as a file or folder name: no separators or control characters, no
// leading dot (hidden) and not too long.
std::string fileNameOf(std::string_view name, std::string_view fallback)
{
    // Control characters, DEL and both separators become "_", so a name never reaches into another
    // folder: "a/b" gives "a_b".
    std::string out;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        out.push_back(u < 0x20 || c == '/' || c == '\\' || u == 0x7f ? '_' : c);
    }
    // Leading and trailing spaces and dots are removed: "../x" gives "_x", and ".." becomes empty
    // and takes the fallback.
    while (!out.empty() && (out.front() == ' ' || out.front() == '.'))
        out.erase(0, 1);
    while (!out.empty() && (out.back() == ' ' || out.back() == '.'))
        out.pop_back();
    // Cuts at 120 bytes, stepping back over UTF-8 continuation bytes (10xxxxxx) so no character is
    // split; the lead byte at the cut is removed too.
    if (out.size() > 120) {
        std::size_t cut = 120;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xc0) == 0x80)
            --cut;
        out.resize(cut);
    }
    return out.empty() ? std::string(fallback) : out;
}

// The names of a path: split at "/" and "\", empty and "." parts dropped.
void splitPath(std::string_view path, std::vector<std::string_view>& parts, bool slashOnly = false)
{
    // i runs up to path.size() inclusive, so the last name is emitted without a trailing
    // separator. Example: "a\b/./c" gives a, b and c, or with slashOnly "a\b" and c. The parts are
    // views into path, which must outlive them.
    parts.clear();
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/' || (path[i] == '\\' && !slashOnly)) {
            const std::string_view part = path.substr(start, i - start);
            if (!part.empty() && part != ".")
                parts.push_back(part.substr(0, kMaxNameBytes));
            start = i + 1;
        }
    }
}

// 32 hexadecimal digits, the high half first (as exports write them).
bool parseChecksum(std::string_view hex, ContentHash& out)
{
    // A wrong length or any non-hex digit returns false, and the caller drops the checksum.
    if (hex.size() != 32)
        return false;
    uint64_t halves[2] = {0, 0};
    for (std::size_t i = 0; i < 32; ++i) {
        const char c = hex[i];
        int d = -1;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        if (d < 0)
            return false;
        // Digits 0 to 15 fill halves[0] and digits 16 to 31 fill halves[1], four bits each, most
        // significant first.
        halves[i / 16] = halves[i / 16] << 4 | static_cast<uint64_t>(d);
    }
    out.high = halves[0];
    out.low = halves[1];
    return true;
}

bool processAlive(long pid)
{
    // Signal 0 only checks that the process exists; EPERM means it exists under another user. Ids
    // of 0 or less, which strtol gives for a name without digits, count as gone.
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

// Hidden files of imports whose process is gone.
void removeLeftovers(const std::string& imagesFolder)
{
    std::error_code ec;
    // An error ends the scan quietly, and a file that cannot be removed stays for a later import.
    for (fs::directory_iterator it(imagesFolder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(kStagePrefix))
            continue;
        const long pid = std::strtol(name.c_str() + kStagePrefix.size(), nullptr, 10);
        // Files that carry this process's own id are removed too.
        if (!processAlive(pid) || pid == ::getpid()) {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
}

// A folder made in the image: its object, and the list its contents are added to.
struct FolderNode
{
    int32_t object = 0;
    int32_t link = 0;
};

// One image being built.
class VolumeBuilder
{
public:
    // objectsLeft is the session's counter, shared by every volume, so the object limit covers the
    // whole file.
    VolumeBuilder(const ImportVolume& v, int64_t& objectsLeft) : m_objectsLeft(objectsLeft)
    {
        m_db.MessageHandler = ignoreMessage;
        FsiHeaderFields fields;
        fields.Description = v.Description;
        fields.Creator = v.Creator;
        fields.Created = v.Created;
        fields.HasSerial = v.HasSerial;
        fields.Serial = v.Serial;
        fields.HasLabel = !v.Label.empty();
        fields.Label = v.Label;
        // The title falls back to the volume's name; StartFsiImage returns the image's top list
        // and sets the masks used to create folder and file objects.
        m_image = StartFsiImage(&m_db, v.Title.empty() ? v.Name : v.Title, v.Root, fields,
                                &m_dirMask, &m_fileMask);
        m_info.Name = v.Name;
        m_info.Borrower = v.Borrower;
    }
    // Frees this image's whole store, so memory holds only the image being built.
    ~VolumeBuilder() { kvs_dbDestroy(&m_db); }
    VolumeBuilder(const VolumeBuilder&) = delete;
    VolumeBuilder& operator=(const VolumeBuilder&) = delete;

    // The image could be started when its top list id is positive.
    bool ok() const { return m_image > 0; }
    ImportedImage& info() { return m_info; }

    // False when the store refused (out of room).
    bool add(const ImportObject& o)
    {
        // Archive entries are buffered and stored with their archive, not placed by path.
        if (!o.Archive.empty())
            return addArchiveEntry(o);
        splitPath(o.Path, m_parts, o.SlashOnly);
        // A path made only of separators and "." leaves no parts; nothing is stored for it, not
        // even its description.
        if (m_parts.empty())
            return true; // the volume's top itself
        const std::size_t n = m_parts.size();
        int32_t list = m_image;
        // Catalogues list a folder's objects together and folders in
        // pre-order: the parent is most often the last one met, or the
        // folder last made.
        m_parent.clear();
        // m_parent joins every name but the last with "/", so "a\b\c.txt" gives "a/b".
        for (std::size_t i = 0; i + 1 < n; ++i) {
            if (i != 0)
                m_parent.push_back('/');
            m_parent.append(m_parts[i]);
        }
        // On a cache hit, the parent's list is reused and m_key is set to the parent's key,
        // because folder() below extends m_key from there.
        if (n > 1 && m_parent == m_lastParent) {
            list = m_lastParentList;
            m_key = m_parent;
        } else {
            m_key.clear();
            // Otherwise the folders are walked from the top, each made when missing; folder()
            // appends each name to m_key, which ends as the parent's key.
            for (std::size_t i = 0; i + 1 < n; ++i) {
                const FolderNode* f = folder(list, m_parts[i]);
                if (f == nullptr)
                    return false;
                list = f->link;
            }
            m_lastParent = m_parent;
            m_lastParentList = list;
        }
        // A folder row for a folder already made through an earlier file's path only adds its
        // description; a folder is never made twice.
        if (o.Folder) {
            const FolderNode* f = folder(list, m_parts[n - 1]);
            if (f == nullptr)
                return false;
            // Its objects most likely come next.
            m_lastParent = m_key;
            m_lastParentList = f->link;
            if (!o.Description.empty()) {
                describe(f->object, DIR_ITEM_DIZ, o.Description);
                if (o.Typed)
                    m_typed.push_back(f->object);
            }
            return true;
        }
        // Each file, each newly made folder and each archive entry uses one object of the limit;
        // once the counter is below zero, the caller reports the limit rather than a lack of room.
        if (--m_objectsLeft < 0)
            return false;
        const int32_t object = kvs_GetFirstFree(&m_db);
        if (kvs_oCreate(&m_db, object, m_fileMask, FSI_OBJECT_FLAGS) != KVS_OK)
            return false;
        int32_t item = 0;
        kvs_oItemCreate(&m_db, object, FILE_ITEM_NAME, &item);
        kvs_sSet(&m_db, item, m_parts[n - 1]);
        kvs_oItemCreate(&m_db, object, FILE_ITEM_SIZE, &item);
        // Negative sizes are stored as 0; a time of 0 means unknown and stores no time item.
        kvs_iSet(&m_db, item, o.Size < 0 ? 0 : o.Size);
        if (o.Time != 0) {
            kvs_oItemCreate(&m_db, object, FILE_ITEM_TIME, &item);
            kvs_iSet(&m_db, item, o.Time);
        }
        if (!o.Description.empty()) {
            describe(object, FILE_ITEM_DIZ, o.Description);
            if (o.Typed)
                m_typed.push_back(object);
        }
        // A checksum that does not parse is dropped without a count; valid ones are stored
        // together in finish().
        if (!o.Checksum.empty()) {
            ContentHash hash;
            if (parseChecksum(o.Checksum, hash))
                m_checksums.emplace_back(object, hash);
        }
        // The file joins its parent's list only after all its items are set.
        if (kvs_tlAdd(&m_db, list, object) < 0)
            return false;
        ++m_info.Files;
        // Remembered so that archive entries which follow can find the archive's object by its
        // path.
        m_lastFile = object;
        m_lastFilePath.assign(o.Path);
        return true;
    }

    // Volume details sent after objects began: the description and label go to the image's info
    // items, and a borrower replaces the one from the volume; empty values change nothing.
    void details(const ImportVolume& v)
    {
        if (!v.Description.empty())
            kvs_dsWriteString(&m_db, FSI_PATH_INFO_DIZ, v.Description, 1, 4);
        if (!v.Label.empty())
            kvs_dsWriteString(&m_db, FSI_PATH_INFO_LABEL, v.Label, 1, 4);
        if (!v.Borrower.empty())
            m_info.Borrower = v.Borrower;
    }

    // Stores what is pending; false when the store refused.
    bool finish()
    {
        // Must run before save(): the typed marks first, then the checksums in one batch, then the
        // last pending archive.
        for (int32_t object : m_typed)
            MarkTypedComment(&m_db, object);
        if (!m_checksums.empty() && !StoreChecksums(&m_db, std::move(m_checksums)))
            return false;
        return flushArchive();
    }

    // Saves under path; the system's reason in error on failure.
    bool save(const std::string& path, std::string& error)
    {
        if (kvs_dbSave(&m_db, path, FSI_SAVE_MODE) == KVS_OK)
            return true;
        kvs_dbLastErrorText(&m_db, &error);
        if (error.empty())
            error = "the image could not be written";
        return false;
    }

private:
    // Precondition: m_key holds the parent's key. The folder's name is appended, so after the call
    // m_key is this folder's key; for example "a" plus "b" gives "a/b". Keys are case-sensitive.
    const FolderNode* folder(int32_t list, std::string_view name)
    {
        if (!m_key.empty())
            m_key.push_back('/');
        m_key.append(name);
        auto found = m_folders.find(m_key);
        if (found != m_folders.end())
            return &found->second;
        // A missing folder is made, counted against the limit, named, and given a link item for
        // its contents.
        if (--m_objectsLeft < 0)
            return nullptr;
        const int32_t object = kvs_GetFirstFree(&m_db);
        if (kvs_oCreate(&m_db, object, m_dirMask, FSI_OBJECT_FLAGS) != KVS_OK)
            return nullptr;
        int32_t item = 0;
        kvs_oItemCreate(&m_db, object, DIR_ITEM_NAME, &item);
        kvs_sSet(&m_db, item, name);
        int32_t link = 0;
        kvs_oItemCreate(&m_db, object, DIR_ITEM_LINK, &link);
        if (link < 1 || kvs_tlAdd(&m_db, list, object) < 0)
            return nullptr;
        ++m_info.Folders;
        // The node is kept in the map, so later paths that name the same folder find its object
        // and link again.
        return &m_folders.emplace(m_key, FolderNode{object, link}).first->second;
    }

    void describe(int32_t object, int32_t index, std::string_view text)
    {
        int32_t item = 0;
        // An existing description item is overwritten; only a newly created one counts in
        // Descriptions, so a folder described twice counts once.
        if (kvs_oGetLinkJ(&m_db, object, index, &item) == 0 && item > 0) {
            kvs_sSet(&m_db, item, text);
            return;
        }
        if (kvs_oItemCreate(&m_db, object, index, &item) == KVS_OK && item > 0) {
            kvs_sSet(&m_db, item, text);
            ++m_info.Descriptions;
        }
    }

    // Owns a copy of the entry's name, because the ImportObject's views do not outlive the call.
    struct Entry
    {
        std::string name;
        int64_t size;
        int32_t time;
        bool folder;
    };

    // Entries of an archive come right after the archive's file, as Kodal's
    // own export writes them; others are left out.
    bool addArchiveEntry(const ImportObject& o)
    {
        // A new archive path ends the previous archive's group, then starts a new group only if
        // the file added just before has exactly this path; otherwise the entry is counted as an
        // orphan and dropped.
        if (o.Archive != m_archivePath) {
            if (!flushArchive())
                return false;
            if (m_lastFile == 0 || o.Archive != m_lastFilePath) {
                ++m_orphanEntries;
                return true;
            }
            m_archivePath.assign(o.Archive);
            m_archiveObject = m_lastFile;
        }
        if (--m_objectsLeft < 0)
            return false;
        m_entries.push_back({std::string(o.Path), o.Size, o.Time, o.Folder});
        return true;
    }

    bool flushArchive()
    {
        // With nothing pending, or with no archive object, the group is simply dropped.
        if (m_entries.empty() || m_archiveObject == 0) {
            m_entries.clear();
            m_archivePath.clear();
            return true;
        }
        std::vector<ArchiveEntryIn> in;
        in.reserve(m_entries.size());
        for (const Entry& e : m_entries)
            in.push_back({e.name, e.size, e.time, e.folder});
        const bool stored =
            AddArchiveContents(&m_db, m_archiveObject, m_dirMask, m_fileMask, in) > 0;
        // Entries count even when storing failed; the false return then makes the session fail.
        m_info.ArchiveEntries += static_cast<int64_t>(m_entries.size());
        m_entries.clear();
        m_archivePath.clear();
        m_archiveObject = 0;
        return stored;
    }

public:
    // Read by the session when the volume closes, to count the dropped entries under their reason.
    int64_t m_orphanEntries = 0;

private:
    KvsDB m_db{};
    int32_t m_image = 0;
    int32_t m_dirMask = 0;
    int32_t m_fileMask = 0;
    // Shared with the Session and with the other builders.
    int64_t& m_objectsLeft;
    ImportedImage m_info;
    std::unordered_map<std::string, FolderNode> m_folders;
    // Views into the current object's path, valid only during add().
    std::vector<std::string_view> m_parts;
    // The folder key that folder() builds: names joined with "/".
    std::string m_key;
    std::string m_parent;
    std::string m_lastParent; // the parent key of the last object ("" none)
    int32_t m_lastParentList = 0;
    int32_t m_lastFile = 0;
    std::string m_lastFilePath;
    std::string m_archivePath;
    int32_t m_archiveObject = 0;
    std::vector<Entry> m_entries;
    // Objects whose description is marked as typed in finish().
    std::vector<int32_t> m_typed;
    std::vector<ObjectChecksum> m_checksums;
};

class Session : public ImportSink
{
public:
    // m_objectsLeft starts at MaxObjects and counts down across all volumes.
    Session(const ImportOptions& options, ImportReport& report, std::string defaultVolume)
        : m_options(options), m_report(report), m_defaultVolume(std::move(defaultVolume)),
          m_objectsLeft(options.MaxObjects)
    {}

    // Without a successful commit, any staged files are deleted here, so a failed or abandoned
    // import leaves none behind.
    ~Session() override { abandon(); }

    void volume(const ImportVolume& v) override
    {
        if (stopped())
            return;
        // The previous volume is saved first, and its failure stops this one from starting.
        closeVolume();
        if (stopped())
            return;
        // The name is made into a file name, with "Disc N" when nothing is left (N is the number
        // of images stored so far plus one), and then made unique: a second "Music" becomes "Music
        // (2)", and "music" after "Music" becomes "music (2)".
        ImportVolume named = v;
        named.Name =
            uniqueName(fileNameOf(v.Name, "Disc " + std::to_string(m_report.Images.size() + 1)));
        m_builder = std::make_unique<VolumeBuilder>(named, m_objectsLeft);
        if (!m_builder->ok())
            fail("the image of \"" + named.Name + "\" could not be started");
    }

    void object(const ImportObject& o) override
    {
        if (stopped())
            return;
        // Objects that come before any volume go to a volume named after the catalogue file.
        if (!m_builder) {
            ImportVolume v;
            v.Name = m_defaultVolume;
            volume(v);
            if (stopped())
                return;
        }
        // add() does not say why it failed: a negative counter means the object limit, and
        // anything else means the store.
        if (!m_builder->add(o)) {
            if (m_objectsLeft < 0)
                fail("holds more than " + std::to_string(m_options.MaxObjects) + " objects");
            else
                fail("the image of \"" + m_builder->info().Name + "\" ran out of room");
        }
        // Stop is polled once every 4096 objects; when it answers true, the session fails with
        // "stopped", which the caller reports as a stop.
        if ((++m_tick & 0xfff) == 0 && m_options.Stop && m_options.Stop()) {
            m_report.Stopped = true;
            fail("stopped");
        }
    }

    void volumeDetails(const ImportVolume& v) override
    {
        if (!stopped() && m_builder)
            m_builder->details(v);
    }

    // Counts are kept per exact reason text.
    void skipped(std::string_view why) override { ++m_report.Skipped[std::string(why)]; }
    // Any failure counts as stopped, not only the Stop callback.
    bool stopped() const override { return !m_failure.empty(); }
    const std::string& failure() const override { return m_failure; }
    void progress(uint64_t bytesRead) override
    {
        if (m_options.Progress)
            m_options.Progress(bytesRead, m_total);
    }
    void setTotal(uint64_t total) { m_total = total; }

    // The first reason wins; later failures do not replace it.
    void fail(std::string why)
    {
        if (m_failure.empty())
            m_failure = std::move(why);
    }

    // Ends the file: the last volume is stored, then every image moved into
    // the category. False (nothing left behind) on any failure.
    bool commit()
    {
        // The last volume is still open and is stored here.
        closeVolume();
        if (stopped())
            return false;
        if (m_report.Images.empty()) {
            fail("holds no disc to import");
            return false;
        }
        // A dry run ends after counting: the report lists the images, with no files.
        if (m_options.DryRun)
            return true;
        const std::string folder = m_options.ImagesFolder + "/" + m_report.Category;
        std::error_code ec;
        // made records whether the folder was missing, so an undo removes only a folder that this
        // import created.
        const bool made = !fs::is_directory(folder, ec);
        fs::create_directories(folder, ec);
        if (!isFolder(folder)) {
            fail("the category folder \"" + folder + "\" could not be made");
            return false;
        }
        // Images[i] and m_staged[i] belong together, because closeVolume pushes both in the same
        // call.
        for (std::size_t i = 0; i < m_report.Images.size(); ++i) {
            ImportedImage& image = m_report.Images[i];
            for (int attempt = 0;; ++attempt) {
                // renameNoReplace fails with EEXIST when another file took the free name in
                // between; the name is then looked for again, up to 102 tries.
                const std::string target = freePath(folder, image.Name, FSI_EXTENSION);
                int err = 0;
                if (renameNoReplace(m_staged[i], target, &err)) {
                    image.File = target;
                    // The report takes the name the file ended up with, minus the extension.
                    image.Name = fs::path(target).filename().string();
                    image.Name.resize(image.Name.size() - FSI_EXTENSION.size());
                    m_placed.push_back(target);
                    break;
                }
                if (err != EEXIST || attempt > 100) {
                    fail("\"" + target + "\" could not be written: " + systemErrorText(err));
                    // Undo: the import appears whole or not at all.
                    for (const std::string& placed : m_placed)
                        ::unlink(placed.c_str());
                    m_placed.clear();
                    // fs::remove deletes a folder only when it is empty.
                    if (made)
                        fs::remove(folder, ec);
                    // Cleared Files keep RecordImportLoans from recording loans for images that
                    // are gone.
                    for (ImportedImage& im : m_report.Images)
                        im.File.clear();
                    return false;
                }
            }
        }
        // Cleared so the destructor does not delete the staged paths; the files have moved.
        m_staged.clear();
        // The images are in place; a folder that cannot be synced loses nothing now.
        (void)syncFolder(folder);
        return true;
    }

private:
    // Case-insensitive for ASCII letters: each candidate is looked up lowercased, with " (2)", "
    // (3)" and so on appended to the original name.
    std::string uniqueName(const std::string& name)
    {
        std::string candidate = name;
        for (int n = 2; m_names.count(lowerAscii(candidate)) != 0; ++n)
            candidate = name + " (" + std::to_string(n) + ")";
        m_names[lowerAscii(candidate)] = true;
        return candidate;
    }

    void closeVolume()
    {
        if (!m_builder)
            return;
        // Moved out first, so m_builder is empty even on the early returns, and the builder's
        // store is freed when this function ends.
        std::unique_ptr<VolumeBuilder> builder = std::move(m_builder);
        // After a failure, the volume is dropped unsaved.
        if (stopped())
            return;
        if (!builder->finish()) {
            fail("the image of \"" + builder->info().Name + "\" ran out of room");
            return;
        }
        if (builder->m_orphanEntries > 0)
            m_report.Skipped["archive entries whose archive is not listed just before them"] +=
                builder->m_orphanEntries;
        if (!m_options.DryRun) {
            // Staged under the process id and the image's index; the index grows with each image,
            // so names within one import differ.
            const std::string staged = m_options.ImagesFolder + "/" + std::string(kStagePrefix) +
                                       std::to_string(::getpid()) + "-" +
                                       std::to_string(m_report.Images.size());
            std::string error;
            if (!builder->save(staged, error)) {
                fail("the image of \"" + builder->info().Name +
                     "\" could not be written: " + error);
                return;
            }
            m_staged.push_back(staged);
        }
        // Pushed on a dry run too, so the report lists every volume.
        m_report.Images.push_back(builder->info());
    }

    void abandon()
    {
        m_builder.reset();
        for (const std::string& staged : m_staged)
            ::unlink(staged.c_str());
        m_staged.clear();
    }

    const ImportOptions& m_options;
    ImportReport& m_report;
    std::string m_defaultVolume;
    int64_t m_objectsLeft;
    std::unique_ptr<VolumeBuilder> m_builder;
    // Hidden paths of the saved images, in image order.
    std::vector<std::string> m_staged;
    // Images already moved into the category, removed again if a later move fails.
    std::vector<std::string> m_placed;
    // Lowercased names already given to images, used by uniqueName.
    std::unordered_map<std::string, bool> m_names;
    std::string m_failure;
    uint64_t m_total = 0;
    uint32_t m_tick = 0;
};

} // namespace

std::string ImportCategoryOf(std::string_view file)
{
    std::string name = fs::path(std::string(file)).filename().string();
    // "disks.csv", "cat.hcf", "export.jsonl", "catalog.xml.gz": every known ending goes.
    for (;;) {
        // Known endings are removed from the right one at a time: "catalog.xml.gz" gives
        // "catalog", and "a.b.csv" gives "a.b". A leading dot stops the loop, so ".csv" stays as
        // it is and fileNameOf then turns it into "csv".
        const std::size_t dot = name.rfind('.');
        if (dot == std::string::npos || dot == 0)
            break;
        const std::string ext = lowerAscii(name.substr(dot + 1));
        if (ext != "gz" && ext != "hcf" && ext != "xml" && ext != "csv" && ext != "txt" &&
            ext != "tsv" && ext != "jsonl" && ext != "json" && ext != "html" && ext != "htm" &&
            ext != "idx")
            break;
        name.resize(dot);
    }
    return fileNameOf(name, "Imported");
}

namespace {

ImportReport importFrom(ImportInput& input, const std::string& file, const ImportOptions& options)
{
    ImportReport report;
    report.Format = options.Format;
    // The bytes are only peeked: the 4096 bytes stay in the input, so the reader still starts at
    // the first byte.
    if (report.Format == ImportFormat::Unknown)
        report.Format = DetectImportFormat(input.peek(4096), file);
    // A read or decompression error during the peek ends the import here.
    if (input.failed()) {
        report.Error = "\"" + file + "\" " + input.error();
        return report;
    }
    if (report.Format == ImportFormat::Unknown) {
        report.Error = "\"" + file + "\" is in no format Kodal imports";
        return report;
    }

    // The category: given, or the catalogue's name; each level a plain name.
    std::vector<std::string_view> parts;
    // Each level goes through fileNameOf, so a ".." part comes out empty and becomes "Imported":
    // "../x" gives "Imported/x".
    const std::string given = options.Category.empty() ? ImportCategoryOf(file) : options.Category;
    splitPath(given, parts);
    for (std::string_view part : parts) {
        if (!report.Category.empty())
            report.Category += "/";
        report.Category += fileNameOf(part, "Imported");
    }
    if (report.Category.empty())
        report.Category = "Imported";

    if (!options.DryRun) {
        if (!isFolder(options.ImagesFolder)) {
            report.Error = "no Images folder at \"" + options.ImagesFolder + "\"";
            return report;
        }
        // Leftovers of dead imports are cleared before this import stages its own.
        removeLeftovers(options.ImagesFolder);
    }
    // The default volume is named after the file, whatever category was given.
    Session session(options, report, ImportCategoryOf(file));
    session.setTotal(input.fileSize());
    std::string error;
    const bool read = ReadImport(report.Format, input, session, error);
    if (!read || session.stopped() || input.failed()) {
        // The input's error comes first, then the session's, then the reader's.
        if (input.failed())
            report.Error = "\"" + file + "\" " + input.error();
        else if (session.stopped())
            report.Error = session.failure() == "stopped"
                               ? std::string("the import was stopped; nothing was imported")
                               : "\"" + file + "\" " + session.failure();
        else
            report.Error = "\"" + file + "\" " + error;
        // The images are cleared, so the report of a failed import lists none; the session's
        // destructor deletes the staged files.
        report.Images.clear();
        return report;
    }
    if (!session.commit()) {
        report.Error = "\"" + file + "\" " + session.failure();
        report.Images.clear();
        return report;
    }
    report.Ok = true;
    return report;
}

} // namespace

ImportReport ImportCatalogue(const std::string& file, const ImportOptions& options)
{
    ImportInput input;
    // An unreadable file returns a report with only Error set and Ok false.
    if (!input.open(file, options.MaxInputBytes)) {
        ImportReport report;
        report.Error = "\"" + file + "\" " + input.error();
        return report;
    }
    return importFrom(input, file, options);
}

ImportReport ImportCatalogueBytes(std::string_view bytes, const std::string& fileName,
                                  const ImportOptions& options)
{
    ImportInput input;
    // Memory input cannot fail to open; the bytes must outlive the import.
    input.openMemory(bytes, options.MaxInputBytes);
    return importFrom(input, fileName, options);
}
