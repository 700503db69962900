// Listing what an archive or disc image holds (names, sizes, times, folders)
// from its headers, never its contents, through libarchive. The kind is told
// by content (zip, 7z, rar 4 and 5, tar with gzip, bzip2, xz, lzma or zstd,
// cpio, cab, ISO 9660 with Joliet and Rock Ridge), not by the file's name.
// Archives are hostile input: this runs in the listing helper's process
// (listerclient.h), never in the program, and stops at its limits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace kodal::archive {

// What one listing may cost. Memory and processor time are the helper
// process's limits (listerclient.h).
struct Limits
{
    uint64_t maxEntries = 1000000;   // entries of one archive
    std::size_t maxNameBytes = 4096; // one entry's name
};

// One entry as stored: the name is bytes, never a path to follow ("../x",
// "/etc/passwd" and empty names are names like any other).
struct Entry
{
    std::string name;
    int64_t size = 0;  // unpacked size; 0 when the header has none
    int64_t mtime = 0; // seconds since 1970 UTC; 0 when the header has none
    bool folder = false;
};

enum class ListStatus : uint8_t
{
    Listed = 0,         // every entry was listed
    NotArchive = 1,     // no kind libarchive reads here recognises the content
    Damaged = 2,        // a header could not be read; the entries before it were listed
    TooManyEntries = 3, // stopped at Limits::maxEntries
    NameTooLong = 4,    // an entry's name was longer than Limits::maxNameBytes
    Unreadable = 5,     // the file could not be opened or read
    Stopped = 6,        // the caller's callback asked to stop
};

struct ListResult
{
    ListStatus status = ListStatus::Listed;
    uint64_t entries = 0;
    std::string format; // libarchive's name of the kind ("ZIP 2.0 (deflation)"), when known
    std::string message;
};

// Calls each for every entry in order; each returns false to stop.
using EntryCallback = std::function<bool(const Entry&)>;

// Lists the archive open at fd (read from its current position).
ListResult listArchiveFd(int fd, const Limits& limits, const EntryCallback& each);
// Lists an archive held in memory (the fuzz target's way in).
ListResult listArchiveMemory(const void* data, std::size_t size, const Limits& limits,
                             const EntryCallback& each);

// A short English text for a status ("too many entries").
const char* describe(ListStatus status);

} // namespace kodal::archive
