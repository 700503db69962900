// Exported pages written atomically through the careful-file unit: a page's
// text goes to a temporary file in the target's folder and replaces the target
// only after it reached the disk, so a crash or a failed write never leaves a
// truncated page under the real name. An export writes thousands of small
// pages; one fsync per page would cost more than all the rest, so finished
// pages wait in a batch that is made durable with one file-system sync and
// then renamed into place.
#pragma once

#include "platform/io/atomicfile.h"

#include <cstddef>
#include <string>
#include <string_view>

class PageBatch;

class PageFile
{
public:
    PageFile() = default;
    ~PageFile(); // drops an unfinished page
    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;

    // Starts the page that will become path (a native path). False, with
    // error(), when no temporary file can be made in its folder.
    bool open(const std::string& path);
    // Appends text; errors are sticky and reported by finish().
    void write(std::string_view text);
    // Appends text and a CR LF.
    void line(std::string_view text);
    // Writes what is buffered, closes the file and hands it to batch, which
    // puts it in place. False, with error(), when a write failed; the
    // temporary file is removed then.
    bool finish(PageBatch& batch);
    // finish() with a batch of its own, committed at once.
    bool commit();
    // Removes the temporary file without touching path.
    void discard();

    bool isOpen() const { return m_file.isOpen(); }
    const std::string& error() const { return m_error; }
    const std::string& path() const { return m_path; }
    // Bytes given to the page so far.
    long long size() const { return m_size; }

private:
    void flushBuffer();
    void fail(std::string_view what, const FileResult& result);

    AtomicFile m_file;
    std::string m_path;
    std::string m_buffer;
    std::string m_error;
    long long m_size = 0;
};

// Finished pages waiting to be put in place.
class PageBatch
{
public:
    std::size_t size() const { return m_files.size(); }
    // Syncs the pages' data, renames each over its target in the order they
    // were finished and syncs their folders. False, with error(), at the first
    // rename that fails: the pages before it are in place, the rest dropped.
    bool commit();
    const std::string& error() const { return m_error; }

private:
    friend class PageFile;

    SyncBatch m_files; // removes the temporary files of pages never committed
    std::string m_error;
};
