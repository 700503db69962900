/*
 * Lists an archive's entries through libarchive. makeReader builds a reader limited to a fixed set
 * of filters and formats, the two public entry points open it on a file descriptor or a memory
 * block, and listOpen walks the headers, handing each to the callback. The walk ends at end of
 * archive, at the first fatal header error, at either limit or when the callback returns false.
 * ListResult reports which, with the count of entries already passed on.
 */
#include "platform/archive/entrylist.h"

#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <memory>

namespace kodal::archive {

namespace {

// Lets unique_ptr free the reader with archive_read_free on every return path, including the early
// error returns.
struct ArchiveCloser
{
    void operator()(struct archive* a) const { archive_read_free(a); }
};
using ArchiveHandle = std::unique_ptr<struct archive, ArchiveCloser>;

// The kinds read, each by content. Filters are the ones libarchive decodes
// itself; none that would start an outside program.
ArchiveHandle makeReader()
{
    ArchiveHandle a(archive_read_new());
    // A reader that could not be allocated is returned null; both callers test for that before
    // opening.
    if (!a)
        return a;
    archive_read_support_filter_gzip(a.get());
    archive_read_support_filter_bzip2(a.get());
    archive_read_support_filter_xz(a.get());
    archive_read_support_filter_lzma(a.get());
    archive_read_support_filter_zstd(a.get());
    archive_read_support_filter_compress(a.get());
    archive_read_support_format_zip(a.get());
    archive_read_support_format_7zip(a.get());
    archive_read_support_format_rar(a.get());
    archive_read_support_format_rar5(a.get());
    archive_read_support_format_tar(a.get());
    archive_read_support_format_cpio(a.get());
    archive_read_support_format_cab(a.get());
    archive_read_support_format_iso9660(a.get());
    return a;
}

ListResult listOpen(struct archive* a, const Limits& limits, const EntryCallback& each)
{
    ListResult r;
    // One Entry is reused for every header; each of its fields is reassigned per header, so
    // nothing carries over from the previous one.
    Entry e;
    for (;;) {
        struct archive_entry* header = nullptr;
        const int got = archive_read_next_header(a, &header);
        if (got == ARCHIVE_EOF)
            break;
        // The format name is known only once a header has been read, so it is taken from the first
        // header that offers one and kept thereafter.
        if (r.format.empty() && archive_format_name(a) != nullptr)
            r.format = archive_format_name(a);
        // ARCHIVE_WARN passes as a readable header; only worse codes end the walk. A failure
        // before any entry with no format detected (archive_format 0) means nothing recognised the
        // content; after an entry, or once a format was found, it counts as damage.
        if (got < ARCHIVE_WARN || header == nullptr) {
            r.status = r.entries == 0 && archive_format(a) == 0 ? ListStatus::NotArchive
                                                                : ListStatus::Damaged;
            const char* why = archive_error_string(a);
            r.message = why != nullptr ? why : "";
            return r;
        }
        // Checked before counting, so with maxEntries 3 the callback sees three entries and the
        // fourth header ends the walk with TooManyEntries and entries 3.
        if (r.entries >= limits.maxEntries) {
            r.status = ListStatus::TooManyEntries;
            return r;
        }
        // The name as the archive holds it: UTF-8 when the archive says so,
        // else its bytes as they are.
        const char* name = archive_entry_pathname_utf8(header);
        if (name == nullptr)
            name = archive_entry_pathname(header);
        e.name.assign(name != nullptr ? name : "");
        // The limit is in bytes, not characters: with the default 4096, a 4097-byte name stops the
        // listing rather than being cut.
        if (e.name.size() > limits.maxNameBytes) {
            r.status = ListStatus::NameTooLong;
            return r;
        }
        // Only AE_IFDIR counts as a folder; links, devices and other types are listed as
        // non-folders.
        e.folder = archive_entry_filetype(header) == AE_IFDIR;
        // An unset or negative size becomes 0, the header-has-none value, so no negative size is
        // passed on.
        e.size = archive_entry_size_is_set(header) != 0 && archive_entry_size(header) > 0
                     ? archive_entry_size(header)
                     : 0;
        e.mtime = archive_entry_mtime_is_set(header) != 0 ? archive_entry_mtime(header) : 0;
        // Counted before the callback, so a Stopped result includes the entry that asked to stop.
        ++r.entries;
        if (!each(e)) {
            r.status = ListStatus::Stopped;
            return r;
        }
    }
    // Reached only at ARCHIVE_EOF, leaving the status Listed.
    return r;
}

} // namespace

ListResult listArchiveFd(int fd, const Limits& limits, const EntryCallback& each)
{
    ArchiveHandle a = makeReader();
    // 64 KiB is the block size libarchive reads from the descriptor. An open failure is sorted by
    // errno: EIO, EBADF or a failed allocation means the file could not be read; any other errno
    // is taken as unrecognised content.
    if (!a || archive_read_open_fd(a.get(), fd, 64 * 1024) != ARCHIVE_OK) {
        ListResult r;
        const char* why = a ? archive_error_string(a.get()) : nullptr;
        r.message = why != nullptr ? why : "cannot be read";
        // Content no reader recognises is the usual case; reading itself
        // failing is the rarer one.
        const int err = a ? archive_errno(a.get()) : ENOMEM;
        r.status = err == EIO || err == EBADF || err == ENOMEM ? ListStatus::Unreadable
                                                               : ListStatus::NotArchive;
        return r;
    }
    return listOpen(a.get(), limits, each);
}

ListResult listArchiveMemory(const void* data, std::size_t size, const Limits& limits,
                             const EntryCallback& each)
{
    ArchiveHandle a = makeReader();
    // Unlike the descriptor path, every failure here, including a failed allocation, is reported
    // as NotArchive, with libarchive's message or an empty one.
    if (!a || archive_read_open_memory(a.get(), data, size) != ARCHIVE_OK) {
        ListResult r;
        r.status = ListStatus::NotArchive;
        const char* why = a ? archive_error_string(a.get()) : nullptr;
        r.message = why != nullptr ? why : "";
        return r;
    }
    return listOpen(a.get(), limits, each);
}

} // namespace kodal::archive
