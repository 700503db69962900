// Whole files replaced atomically. The new content goes to a temporary file
// beside the target (".NAME.tmp-<pid>-<n>"), every write is checked, the file
// is synced and renamed over the target and the folder is synced, so a crash
// or a failed write leaves the old file as it was. The new file keeps the
// permission bits of the one it replaces; a new file gets 0666 less the umask.
// The first write into a folder in a process run removes the temporary files
// that a Kodal killed while writing left there (of our names only, and only
// when the process that wrote them has ended).
#pragma once

#include "platform/io/files.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class SyncBatch;

// bytes become the file path (a native path).
FileResult replaceFile(const std::string& path, std::string_view bytes);
// The chunks, one after another, become the file path.
FileResult replaceFile(const std::string& path, const std::vector<std::string_view>& chunks);

// A file written piece by piece and put in place whole. Owns its temporary
// file until commit() or finish() hands it on.
class AtomicFile
{
public:
    AtomicFile() = default;
    ~AtomicFile(); // aborts a file neither committed nor finished
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Makes the temporary file that will become path. A folder at path is
    // refused here, as the rename could not replace it.
    FileResult open(const std::string& path);
    // Appends bytes. The first failure sticks: later writes return it again
    // and so do commit() and finish().
    FileResult write(std::string_view bytes);
    // Syncs, closes and renames over path, then syncs the folder. On a
    // failure before the rename the temporary file is gone and path untouched.
    FileResult commit();
    // Closes the file and hands it to batch, which syncs it and puts it in
    // place. On a failure the temporary file is gone.
    FileResult finish(SyncBatch& batch);
    // Removes the temporary file; path is untouched.
    void abort();

    bool isOpen() const { return m_fd >= 0; }
    const std::string& path() const { return m_path; }

private:
    FileResult closeFile();

    int m_fd = -1;
    std::string m_path;
    std::string m_temp;
    FileResult m_failure;
};

// Finished files waiting to be put in place. Thousands of small files (the
// pages of an export) are made durable by one sync of each file system they
// are on, instead of one sync per file.
class SyncBatch
{
public:
    SyncBatch() = default;
    ~SyncBatch(); // removes the temporary files of files never committed
    SyncBatch(const SyncBatch&) = delete;
    SyncBatch& operator=(const SyncBatch&) = delete;

    std::size_t size() const { return m_files.size(); }
    // Syncs the files, renames each over its target in the order they were
    // finished and syncs their folders. At the first rename that fails the
    // files before it are in place and the rest are dropped.
    FileResult commit();

private:
    friend class AtomicFile;
    void add(std::string temp, std::string path);
    void drop(std::size_t from);

    std::vector<std::pair<std::string, std::string>> m_files; // temporary file, target
};
