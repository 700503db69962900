// Exported pages written atomically: a page's text goes to a temporary file
// in the target's folder and replaces the target only after it reached the
// disk, so a crash or a failed write never leaves a truncated page under the
// real name. An export writes thousands of small pages; one fsync per page
// would cost more than all the rest, so finished pages wait in a batch that
// is made durable with one file-system sync and then renamed into place.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

    bool isOpen() const { return m_fd >= 0; }
    const std::string& error() const { return m_error; }
    const std::string& path() const { return m_path; }
    // Bytes given to the page so far.
    long long size() const { return m_size; }

private:
    void flushBuffer();
    void fail(std::string_view what, int errorNumber);

    int m_fd = -1;
    std::string m_path;
    std::string m_temp;
    std::string m_buffer;
    std::string m_error;
    long long m_size = 0;
};

// Finished pages waiting to be put in place.
class PageBatch
{
public:
    PageBatch() = default;
    ~PageBatch(); // removes the temporary files of pages never committed
    PageBatch(const PageBatch&) = delete;
    PageBatch& operator=(const PageBatch&) = delete;

    void add(std::string temp, std::string path);
    std::size_t size() const { return m_pages.size(); }
    // Syncs the pages' data, renames each over its target in the order they
    // were added and syncs their folders. False, with error(), at the first
    // rename that fails: the pages before it are in place, the rest dropped.
    bool commit();
    const std::string& error() const { return m_error; }

private:
    void drop(std::size_t from);

    std::vector<std::pair<std::string, std::string>> m_pages; // temporary file, target
    std::string m_error;
};

// The text of an errno value as the platform words it.
std::string SystemErrorText(int errorNumber);
