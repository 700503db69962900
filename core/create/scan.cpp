#include "core/create/scan.h"

#include "auxkit/auxkit.h"
#include "base/globals.h"
#include "base/logs.h"
#include "base/paths.h"
#include "base/text.h"
#include "core/catalog/archives.h"
#include "core/catalog/checksums.h"
#include "core/catalog/fsi.h"
#include "core/catalog/registry.h"
#include "core/create/bbs.h"
#include "core/create/tagreader.h"
#include "core/settings/lang.h"
#include "platform/archive/listerclient.h"
#include "platform/io/files.h"
#include "platform/text/utf8.h"
#include "platform/volumes.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

bool ScanRunning = false;

namespace {

// Deeper folders are not entered: each level holds an open folder and a
// stack frame.
constexpr int kMaxDepth = 4096;

void ignoreMessage(std::string_view) {}

// Packed local times of file stamps without a time-zone lookup per file. A
// zone changes its offset at most once a day, so a day whose first and last
// second have the same offset has it throughout; such days are remembered.
// Days with a change look every stamp up.
class PackedTimes
{
public:
    int32_t pack(std::time_t t)
    {
        const int64_t day = floorDiv(t, 86400);
        Slot& slot = m_days[static_cast<std::size_t>(day) & (kSlots - 1)];
        if (slot.day != day || slot.state == kUnknown) {
            long first = 0;
            long last = 0;
            const bool known = day >= INT32_MIN && day <= INT32_MAX &&
                               offsetAt(day * 86400, first) && offsetAt(day * 86400 + 86399, last);
            slot.day = static_cast<int32_t>(day);
            slot.offset = static_cast<int32_t>(first);
            slot.state = !known ? kUnknown : first == last ? kWholeDay : kChanges;
        }
        long offset = slot.offset;
        if (slot.state == kUnknown || (slot.state == kChanges && !offsetAt(t, offset)))
            return UnixTimeToPacked(t);
        return packLocal(static_cast<int64_t>(t) + offset);
    }

private:
    static constexpr std::size_t kSlots = 8192; // about 22 years of distinct days

    enum : int8_t
    {
        kUnknown,
        kWholeDay,
        kChanges
    };

    // Eight bytes, so that the table stays in a near cache.
    struct Slot
    {
        int32_t day = 0;
        int32_t offset : 24 = 0; // seconds east of UTC, at most a day
        int32_t state : 8 = kUnknown;
    };

    static int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

    static bool offsetAt(int64_t t, long& offset)
    {
        const std::time_t tt = static_cast<std::time_t>(t);
        std::tm tm{};
        if (localtime_r(&tt, &tm) == nullptr)
            return false;
        offset = tm.tm_gmtoff;
        return true;
    }

    static int32_t packLocal(int64_t local)
    {
        int64_t days = floorDiv(local, 86400);
        const int64_t secs = local - days * 86400;
        // Civil date from days since 1970-01-01 (Howard Hinnant's algorithm).
        days += 719468;
        const int64_t era = floorDiv(days, 146097);
        const int64_t doe = days - era * 146097;
        const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        const int64_t mp = (5 * doy + 2) / 153;
        const int64_t day = doy - (153 * mp + 2) / 5 + 1;
        const int64_t month = mp < 10 ? mp + 3 : mp - 9;
        const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
        CivilTime c;
        c.year = static_cast<int>(std::clamp<int64_t>(year, -100000, 100000));
        c.month = static_cast<int>(month);
        c.day = static_cast<int>(day);
        c.hour = static_cast<int>(secs / 3600);
        c.minute = static_cast<int>(secs / 60 % 60);
        c.second = static_cast<int>(secs % 60);
        return static_cast<int32_t>(CivilToPacked(c));
    }

    std::vector<Slot> m_days = std::vector<Slot>(kSlots);
};

enum class EntryKind : uint8_t
{
    Folder,
    Regular,
    Other, // symbolic link, FIFO, socket, device: stored, never opened or entered
};

struct EntryRef
{
    uint32_t nameOffset;
    uint32_t nameLength;
    EntryKind kind;
};

// The entries of one folder, read once. Kept per depth and reused, so that a
// scan allocates only while it meets a larger folder than before.
struct FolderEntries
{
    std::string names; // every name followed by a zero byte
    std::vector<EntryRef> folders;
    std::vector<EntryRef> files;
    // The ".mp3" files among them, read ahead: the batch's entry of each
    // file (-1 for none).
    TagBatch tags;
    std::vector<int32_t> tagOf;

    void clear()
    {
        names.clear();
        folders.clear();
        files.clear();
        tags.names.clear();
        tagOf.clear();
    }
    const char* name(const EntryRef& e) const { return names.data() + e.nameOffset; }
    std::string_view view(const EntryRef& e) const { return {name(e), e.nameLength}; }
};

int openFolderAt(int parentFd, const char* name)
{
    // O_NOATIME is refused for files of other users; then open without it.
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY;
    int fd;
    do {
        fd = ::openat(parentFd, name, flags | O_NOFOLLOW | O_NOATIME);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == EPERM) {
        do {
            fd = ::openat(parentFd, name, flags | O_NOFOLLOW);
        } while (fd < 0 && errno == EINTR);
    }
    return fd;
}

// The source itself may be a symbolic link the user chose to scan.
int openSource(const std::string& path)
{
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY;
    int fd = ::open(path.c_str(), flags | O_NOATIME);
    if (fd < 0 && errno == EPERM)
        fd = ::open(path.c_str(), flags);
    return fd;
}

class Scanner
{
public:
    Scanner(const TScanSet& set, int32_t dirMask, int32_t fileMask, ScanOutcome& outcome)
        : m_set(set), m_db(set.Db), m_dirMask(dirMask), m_fileMask(fileMask), m_outcome(outcome)
    {
        m_describe.Set = &set;
        for (const std::string& pattern : set.ExcludePatterns) {
            if (!pattern.empty())
                m_exclude.push_back(kodal::text::toLower(pattern));
        }
        m_describe.DirMaskId = dirMask;
        m_describe.FileMaskId = fileMask;
        if (set.ReadArchives && !set.ArchiveEndings.empty()) {
            kodal::archive::ListerOptions options;
            options.helperPath = set.ArchiveHelper.empty() ? kodal::archive::InstalledListerPath()
                                                           : set.ArchiveHelper;
            m_lister = std::make_unique<kodal::archive::ArchiveLister>(options);
            for (const std::string& ending : set.ArchiveEndings) {
                // Endings are ASCII ("tar.gz"); longer ones could never match a tail.
                const std::string dotted = "." + kodal::text::toLower(ending);
                if (!ending.empty() && dotted.size() <= kEndingRoom)
                    m_endings.push_back(dotted);
            }
        }
        if (set.AutoDiz && set.AutoDizId3 && ScanReadAhead()) {
            m_tags = std::make_unique<TagReader>();
            if (!m_tags->running())
                m_tags.reset();
        }
    }

    void scanSource(const std::string& source, int32_t list)
    {
        m_path = source;
        const int fd = source.empty() ? -1 : openSource(source);
        if (fd < 0) {
            unreadable(errno);
            // The steps still run, so a cancellation is noticed as usual.
            ui().processEvents();
            return;
        }
        scanFolder(fd, list, 0);
    }

private:
    // The folder step and then the file step of the open folder fd (owned).
    void scanFolder(int fd, int32_t list, int depth)
    {
        ui().processEvents();
        ui().scanCounts(m_set.ProgressTarget, m_outcome.Folders, m_outcome.Files);
        if (!ScanRunning) {
            ::close(fd);
            return;
        }
        DIR* dir = ::fdopendir(fd);
        if (dir == nullptr) {
            unreadable(errno);
            ::close(fd);
            return;
        }
        if (m_levels.size() <= static_cast<std::size_t>(depth))
            m_levels.push_back(std::make_unique<FolderEntries>());
        FolderEntries& entries = *m_levels[static_cast<std::size_t>(depth)];
        int lookError = 0;
        if (!readEntries(dir, entries, lookError, m_exclude, m_outcome.Excluded)) {
            unreadable(errno);
            ::closedir(dir);
            return;
        }
        // Listed, but its entries cannot be looked at (no search permission).
        bool notLookedInto = lookError != 0;
        if (notLookedInto)
            cannotLookInto(lookError);
        const bool readAhead = m_tags && queueTags(::dirfd(dir), entries);

        const std::size_t pathLength = m_path.size();
        for (const EntryRef& e : entries.folders) {
            // Whatever would follow a cancellation is discarded anyway.
            if (!ScanRunning)
                break;
            appendName(entries.view(e));
            ShowProgress(m_set, LP_Format(1031, {m_path}));
            const int32_t object = kvs_GetFirstFree(m_db);
            kvs_oCreate(m_db, object, m_dirMask, FSI_OBJECT_FLAGS);
            int32_t item = 0;
            kvs_oItemCreate(m_db, object, DIR_ITEM_NAME, &item);
            kvs_sSet(m_db, item, entries.view(e));
            int32_t link = 0;
            kvs_oItemCreate(m_db, object, DIR_ITEM_LINK, &link);
            kvs_tlAdd(m_db, list, object);
            ++m_outcome.Folders;

            if (depth + 1 >= kMaxDepth) {
                LogLine("[ERROR] Folder too deep, not scanned: \"" + m_path + "\"");
                ++m_outcome.UnreadableFolders;
            } else {
                const int sub = openFolderAt(::dirfd(dir), entries.name(e));
                if (sub < 0)
                    unreadable(errno);
                else
                    scanFolder(sub, link, depth + 1);
            }
            m_path.resize(pathLength);
        }

        scanFiles(::dirfd(dir), entries, list, notLookedInto);
        if (readAhead)
            m_tags->finish(entries.tags);
        ::closedir(dir);
    }

    // Hands the folder's ".mp3" files to the tag reader; false when it has
    // none. Names that end otherwise but lower-case to ".mp3" are read in turn.
    bool queueTags(int fd, FolderEntries& entries)
    {
        TagBatch& batch = entries.tags;
        batch.names.clear();
        entries.tagOf.assign(entries.files.size(), -1);
        for (std::size_t k = 0; k < entries.files.size(); ++k) {
            const EntryRef& e = entries.files[k];
            const std::string_view name = entries.view(e);
            if (e.kind != EntryKind::Regular || name.size() < 4)
                continue;
            const std::string_view end = name.substr(name.size() - 4);
            if (end[0] != '.' || (end[1] | 0x20) != 'm' || (end[2] | 0x20) != 'p' || end[3] != '3')
                continue;
            entries.tagOf[k] = static_cast<int32_t>(batch.names.size());
            batch.names.emplace_back(name);
        }
        if (batch.names.empty())
            return false;
        batch.dirFd = fd;
        m_tags->add(batch);
        return true;
    }

    void scanFiles(int fd, const FolderEntries& entries, int32_t list, bool& notLookedInto)
    {
        if (!ScanRunning)
            return;
        if (m_set.GroupDiz) {
            m_describe.Names.clear();
            m_describe.Descriptions.clear();
            m_describe.Listing.clear();
            m_describe.HaveListing = false;
        }
        m_describe.DirFd = fd;
        struct stat st
        {
        };
        const bool readAhead = m_tags && !entries.tagOf.empty();
        for (std::size_t k = 0; k < entries.files.size(); ++k) {
            const EntryRef& e = entries.files[k];
            // An entry that vanished since the folder was read is not stored;
            // one that cannot be looked at makes the folder incomplete.
            if (::fstatat(fd, entries.name(e), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT && !notLookedInto) {
                    notLookedInto = true;
                    cannotLookInto(errno);
                }
                continue;
            }
            const int32_t object = kvs_GetFirstFree(m_db);
            kvs_oCreate(m_db, object, m_fileMask, FSI_OBJECT_FLAGS);
            int32_t item = 0;
            kvs_oItemCreate(m_db, object, FILE_ITEM_NAME, &item);
            kvs_sSet(m_db, item, entries.view(e));
            kvs_oItemCreate(m_db, object, FILE_ITEM_SIZE, &item);
            kvs_iSet(m_db, item, static_cast<int64_t>(st.st_size));
            if (m_set.AddFileTime) {
                kvs_oItemCreate(m_db, object, FILE_ITEM_TIME, &item);
                kvs_iSet(m_db, item, m_times.pack(st.st_mtim.tv_sec));
            }
            kvs_tlAdd(m_db, list, object);
            ++m_outcome.Files;
            if (m_set.AutoDiz) {
                // A tag read ahead counts only when it is of this very file.
                m_describe.Tag = nullptr;
                if (readAhead && entries.tagOf[k] >= 0 && S_ISREG(st.st_mode)) {
                    const TagRead& r =
                        m_tags->wait(entries.tags, static_cast<std::size_t>(entries.tagOf[k]));
                    if (r.read && r.dev == st.st_dev && r.ino == st.st_ino)
                        m_describe.Tag = &r;
                }
                DescribeFile(m_describe, m_path, entries.view(e), object, S_ISREG(st.st_mode));
            }
            // Shorter files hold no entry in any kind read: they are not
            // handed to the helper at all.
            if (m_set.Checksums && S_ISREG(st.st_mode))
                checksum(fd, entries.name(e), object);
            if (m_lister && S_ISREG(st.st_mode) && st.st_size >= kSmallestArchive &&
                st.st_size <= m_set.ArchiveMaxBytes && isArchiveName(entries.view(e)))
                readArchive(entries.view(e), object);
        }
        if (m_set.GroupDiz && m_describe.HaveListing)
            DescribeBBS(m_describe, list);
        m_describe.DirFd = -1;
    }

    // Called for every file: the name's tail is lower-cased once, in place.
    bool isArchiveName(std::string_view name) const
    {
        char tail[kEndingRoom];
        const std::size_t n = std::min(name.size(), sizeof tail);
        for (std::size_t i = 0; i < n; ++i) {
            const char c = name[name.size() - n + i];
            tail[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        }
        const std::string_view lower(tail, n);
        for (const std::string& ending : m_endings) {
            if (name.size() > ending.size() && lower.ends_with(ending))
                return true;
        }
        return false;
    }

    // Reads the file whole for its content checksum. A file that cannot be
    // read stays in the image without one.
    void checksum(int dirFd, const char* name, int32_t object)
    {
        const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK;
        int fd = ::openat(dirFd, name, flags | O_NOATIME);
        if (fd < 0 && errno == EPERM)
            fd = ::openat(dirFd, name, flags);
        struct stat st
        {
        };
        ContentHash hash;
        const bool read =
            fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && HashFileContent(fd, &hash);
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        if (!read) {
            ++m_outcome.ChecksumFailures;
            LogLine("[ERROR] Cannot read \"" + m_path + "/" + name +
                    "\" for its checksum: " + systemErrorText(error));
            return;
        }
        m_checksums.push_back({object, hash});
    }

public:
    // The checksums made, into the image.
    void storeChecksums()
    {
        const auto made = static_cast<int64_t>(m_checksums.size());
        if (made > 0 && StoreChecksums(m_db, std::move(m_checksums)))
            m_outcome.Checksums = made;
    }

private:
    // Lists the archive and stores its entries. An archive that cannot be
    // listed in full stays an ordinary file; the scan goes on.
    void readArchive(std::string_view name, int32_t object)
    {
        const std::size_t pathLength = m_path.size();
        appendName(name);
        ShowProgress(m_set, LP_Format(1031, {m_path}));
        const kodal::archive::ArchiveListing listing = m_lister->list(m_path);
        if (listing.usable()) {
            m_in.clear();
            m_in.reserve(listing.entries.size());
            for (const kodal::archive::Entry& entry : listing.entries) {
                const int32_t time =
                    entry.mtime != 0 ? UnixTimeToPacked(static_cast<std::time_t>(entry.mtime)) : 0;
                m_in.push_back({entry.name, entry.size, time, entry.folder});
            }
            if (AddArchiveContents(m_db, object, m_dirMask, m_fileMask, m_in) > 0) {
                ++m_outcome.Archives;
                m_outcome.ArchiveEntries += static_cast<int64_t>(listing.entries.size());
            } else {
                ++m_outcome.UnreadableArchives;
            }
        } else if (listing.helperFailed ||
                   listing.status != kodal::archive::ListStatus::NotArchive) {
            ++m_outcome.UnreadableArchives;
            LogLine("[ERROR] Cannot read archive \"" + m_path + "\": " +
                    (listing.message.empty() ? std::string(kodal::archive::describe(listing.status))
                                             : listing.message));
        }
        m_path.resize(pathLength);
    }

    // Whether a name matches one of the exclusion masks (lower case).
    static bool excluded(const char* name, const std::vector<std::string>& exclude)
    {
        const std::string lower = kodal::text::toLower(name);
        for (const std::string& mask : exclude) {
            if (MatchMask(lower, mask))
                return true;
        }
        return false;
    }

    // One pass over the folder: sub-folders and files apart, each in the order
    // the file system returned them, without the names exclude skips (counted
    // in skipped). lookError: why an entry of unknown type could not be
    // looked at (0 when all could).
    static bool readEntries(DIR* dir, FolderEntries& entries, int& lookError,
                            const std::vector<std::string>& exclude, int64_t& skipped)
    {
        entries.clear();
        const int fd = ::dirfd(dir);
        for (;;) {
            errno = 0;
            const dirent* d = ::readdir(dir);
            if (d == nullptr)
                return errno == 0;
            const char* name = d->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            if (!exclude.empty() && excluded(name, exclude)) {
                ++skipped;
                continue;
            }
            EntryKind kind;
            switch (d->d_type) {
            case DT_DIR:
                kind = EntryKind::Folder;
                break;
            case DT_REG:
                kind = EntryKind::Regular;
                break;
            case DT_UNKNOWN: {
                struct stat st
                {
                };
                if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                    if (errno != ENOENT && lookError == 0)
                        lookError = errno;
                    continue;
                }
                kind = S_ISDIR(st.st_mode)   ? EntryKind::Folder
                       : S_ISREG(st.st_mode) ? EntryKind::Regular
                                             : EntryKind::Other;
                break;
            }
            default:
                kind = EntryKind::Other;
                break;
            }
            const std::size_t length = std::strlen(name);
            const EntryRef ref{static_cast<uint32_t>(entries.names.size()),
                               static_cast<uint32_t>(length), kind};
            entries.names.append(name, length + 1);
            (kind == EntryKind::Folder ? entries.folders : entries.files).push_back(ref);
        }
    }

    void appendName(std::string_view name)
    {
        if (m_path.empty() || m_path.back() != '/')
            m_path += '/';
        m_path += name;
    }

    void unreadable(int error)
    {
        ++m_outcome.UnreadableFolders;
        LogLine("[ERROR] Cannot read folder \"" + m_path + "\": " + systemErrorText(error));
    }

    // A folder whose names could be read but not what they are: what cannot
    // be looked at is missing from the image.
    void cannotLookInto(int error)
    {
        ++m_outcome.UnreadableFolders;
        LogLine("[ERROR] Cannot look into folder \"" + m_path + "\": " + systemErrorText(error));
    }

    const TScanSet& m_set;
    KvsDB* m_db;
    int32_t m_dirMask;
    int32_t m_fileMask;
    ScanOutcome& m_outcome;
    DescribeState m_describe;
    PackedTimes m_times;
    std::string m_path; // native path of the folder being scanned
    std::vector<std::unique_ptr<FolderEntries>> m_levels;
    std::vector<std::string> m_exclude; // ExcludePatterns in lower case
    std::unique_ptr<kodal::archive::ArchiveLister> m_lister;
    std::vector<ObjectChecksum> m_checksums;
    static constexpr std::size_t kEndingRoom = 16;
    static constexpr off_t kSmallestArchive = 16;
    std::vector<std::string> m_endings; // ".zip", ".tar.gz"
    std::vector<ArchiveEntryIn> m_in;
    std::unique_ptr<TagReader> m_tags; // destroyed first: its thread may read below m_levels
};

} // namespace

bool WriteFsiHeader(KvsDB* db, int32_t conf, const FsiHeaderFields& fields, int32_t* dirMask,
                    int32_t* fileMask)
{
    const int32_t format = kvsq_dsCreateDir(db, conf, FSI_DIR_FORMAT);
    kvsq_dsCreateString(db, format, FSI_VAL_ID, FSI_FORMAT_ID);
    kvsq_dsCreateInt32(db, format, FSI_VAL_VER, FSI_FORMAT_VERSION, 4);
    kvsq_dsCreateString(db, format, FSI_VAL_DIZ, FSI_FORMAT_DIZ);

    const int32_t info = kvsq_dsCreateDir(db, conf, FSI_DIR_INFO);
    kvsq_dsCreateString(db, info, FSI_VAL_DIZ, fields.Description);
    const int32_t now = PackedNow();
    kvsq_dsCreateInt32(db, info, FSI_VAL_CRTTIME, fields.Created != 0 ? fields.Created : now, 4);
    kvsq_dsCreateInt32(db, info, FSI_VAL_MODRTIME, now, 4);
    kvsq_dsCreateString(db, info, FSI_VAL_PROGRAM, FSI_PROGRAM);
    kvsq_dsCreateString(db, info, FSI_VAL_CREATOR, fields.Creator);
    if (fields.HasSerial)
        kvsq_dsCreateInt32(db, info, FSI_VAL_SN, static_cast<int32_t>(fields.Serial), 4);
    if (fields.HasLabel)
        kvsq_dsCreateString(db, info, FSI_VAL_LABEL, fields.Label);
    kvsq_dsCreateInt32(db, info, FSI_VAL_SDT, fields.DriveType, 4);

    kvsq_dsCreateDir(db, conf, FSI_DIR_VIEWER);
    const int32_t masks = kvsq_dsCreateDir(db, conf, FSI_DIR_MASKS);
    kvsq_dsCreateDir(db, masks, FSI_DIR_MASKS_DIR);
    kvsq_dsCreateDir(db, masks, FSI_DIR_MASKS_FILE);
    return format > 0 && info > 0 && masks > 0 && CreateFsiMasks(db, dirMask, fileMask);
}

int32_t StartFsiImage(KvsDB* db, std::string_view title, std::string_view root,
                      const FsiHeaderFields& fields, int32_t* dirMask, int32_t* fileMask)
{
    kvs_dbStart(db);
    kvs_dbCreateDefault(db, 0);
    kvs_sSet(db, 0, title);
    const int32_t conf = kvsq_dsCreateDir(db, 1, FSI_DIR_CONF);
    const int32_t image = kvsq_dsCreateDir(db, 1, FSI_DIR_IMAGE);
    kvsq_dsCreateDir(db, 1, FSI_DIR_ROOTS);
    kvsq_dsCreateDir(db, 1, FSI_DIR_RPS);
    kvs_dsWriteString(db, FSI_PATH_ROOT_DEFAULT, root, 1, 4);
    if (!WriteFsiHeader(db, conf, fields, dirMask, fileMask) || image < 1)
        return 0;
    return image;
}

std::vector<std::string> DefaultArchiveEndings()
{
    return {"zip", "7z",     "rar",  "tar",     "tgz",  "tar.gz", "tbz2", "tar.bz2",
            "txz", "tar.xz", "tzst", "tar.zst", "cpio", "cab",    "iso"};
}

std::string ScanSourceText(const std::string& source)
{
    if (source.empty())
        return source;
    std::string trimmed = ExcludeTrailingSeparators(source, SepBoth);
    if (trimmed.empty() && source[0] == '/')
        trimmed = "/";
    return trimmed;
}

namespace {

void progressOut(const TScanSet& settings, std::string_view text, bool stage)
{
    if (stage)
        ui().scanStage(settings.ProgressTarget, text);
    else
        ui().scanProgress(settings.ProgressTarget, text);
    if (LogMode) {
        std::string line = "[ECHO2] ";
        line += text;
        LogLine(line);
    }
}

} // namespace

void ShowProgress(const TScanSet& settings, std::string_view text)
{
    progressOut(settings, text, false);
}

void ShowStage(const TScanSet& settings, std::string_view text)
{
    if (settings.Db != nullptr && settings.Db->Impl != nullptr)
        IV(settings.Db, text);
    progressOut(settings, text, true);
}

void ScanReport(const TScanSet& settings, std::string_view text, UiIcon icon)
{
    if (settings.ProgressTarget == ScanTarget::CreateDialog && settings.Report)
        ui().message(text, LP_String(1000), icon);
}

ScanOutcome CreateFSI_Std(TScanSet& settings)
{
    LogLine("CreateFSI_Std()");
    ScanOutcome outcome;
    for (std::string& mask : settings.IncludeMasks)
        mask = kodal::text::toLower(mask);
    TScanSet set = settings;
    set.Source = ScanSourceText(set.Source);
    KvsDB* db = set.Db;
    if (db == nullptr) {
        LogLine("[ERROR] CreateFSI_Std() without a database");
        LogLine("CreateFSI_Std() normal end");
        return outcome;
    }

    kvs_SetIVhandler(db, ignoreMessage);
    ShowStage(set, LP_String(1032));
    FsiHeaderFields fields;
    fields.Description = set.Description;
    fields.Creator = set.Creator;
    if (!set.Source.empty()) {
        fields.HasSerial = GetSerialNumber(set.Source, &fields.Serial);
        fields.HasLabel = GetLabel(set.Source, &fields.Label);
    }
    fields.DriveType = driveTypeOf(set.Source);
    int32_t dirMask = 0;
    int32_t fileMask = 0;
    const int32_t image = StartFsiImage(db, set.Title, set.Source, fields, &dirMask, &fileMask);
    if (image < 1) {
        // Only a store that refuses to grow gets here; nothing can be scanned.
        LogLine("[ERROR] CreateFSI_Std() cannot write the image header");
        ScanRunning = false;
    }

    LogTrace(" >BEGIN");
    ShowStage(set, LP_String(1033));
    if (ScanRunning) {
        Scanner scanner(set, dirMask, fileMask, outcome);
        scanner.scanSource(set.Source, image);
        if (ScanRunning)
            scanner.storeChecksums();
    }
    LogTrace(" >END");
    if (outcome.UnreadableFolders > 0)
        LogLine("[ERROR] Folders that could not be read: " +
                std::to_string(outcome.UnreadableFolders));
    db->NavStack[0] = image;
    db->NavDepth = 0;

    if (ScanRunning) {
        outcome.Completed = true;
        bool saveFailed = false;
        if (!set.ImageFile.empty() && set.SaveAtEnd) {
            ShowStage(set, LP_Format(1034, {set.ImageFile}));
            LogLine("Save file to \"" + set.ImageFile + "\" ...");
            outcome.SaveAttempted = true;
            outcome.SaveResult = kvs_dbSave(db, set.ImageFile, FSI_SAVE_MODE);
            ForgetImageFileId(set.ImageFile);
            saveFailed = outcome.SaveResult != KVS_OK;
        }
        if (saveFailed) {
            // The image stays in its slot, so it can still be saved elsewhere.
            LogArgs({"[ERROR] CreateFSI_Std.kvs_dbSave =", outcome.SaveResult});
            kvs_dbLastErrorText(db, &outcome.SaveError);
            std::string text =
                LP_Format(1034, {set.ImageFile}) + " - " + LP_Format(3102, {outcome.SaveResult});
            if (!outcome.SaveError.empty())
                text += ": " + outcome.SaveError;
            ShowStage(set, text);
            ScanReport(set, text, UiIcon::Error);
        } else {
            // Archives that could not be read stay ordinary files, and names skipped
            // are missing: the user hears of both.
            std::string notes;
            if (outcome.UnreadableArchives > 0)
                notes = LP_Format(1061, {std::to_string(outcome.UnreadableArchives)});
            if (outcome.Excluded > 0)
                notes += (notes.empty() ? "" : " ") +
                         LP_Format(1066, {std::to_string(outcome.Excluded)});
            ShowStage(set, notes.empty() ? LP_String(1035) : LP_String(1035) + " " + notes);
            ScanReport(set, notes.empty() ? LP_String(1047) : LP_String(1047) + "\n" + notes,
                       outcome.UnreadableArchives > 0 ? UiIcon::Warning : UiIcon::Information);
        }
    } else {
        kvs_dbDestroy(db);
        ShowStage(set, LP_String(1036));
        ScanReport(set, LP_String(1036), UiIcon::Error);
    }
    LogLine("CreateFSI_Std() normal end");
    return outcome;
}
