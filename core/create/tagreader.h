// Reads the ID3v1 tags of ".mp3" files on a second thread while the scan
// walks on, so the opens and reads of tagged files overlap the walk. The
// scanner still attaches every description itself, in scan order: the image
// is the one a scan without read-ahead makes.
//
// A folder's tagged files go in as one batch when the folder has been
// listed; the newest batch is read first, as the walk finishes the deepest
// folder first. Each file is opened below its folder (O_NOFOLLOW, O_NOATIME
// where allowed, never blocking) and read with one pread of its last 128
// bytes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

// One file's read: valid once ready is set.
struct TagRead
{
    std::atomic<bool> ready{false};
    bool read = false;  // opened as a regular file and read: dev and ino tell which
    bool whole = false; // 128 bytes or more: its last 128 are in tag
    dev_t dev = 0;
    ino_t ino = 0;
    char tag[128] = {};
};

// The tagged files of one folder. The folder stays open (dirFd) until the
// scanner has called TagReader::finish for the batch.
struct TagBatch
{
    int dirFd = -1;
    std::vector<std::string> names;
    std::unique_ptr<TagRead[]> reads;
    std::size_t next = 0; // the next name the reader takes (under the reader's lock)
};

class TagReader
{
public:
    TagReader();
    ~TagReader();
    TagReader(const TagReader&) = delete;
    TagReader& operator=(const TagReader&) = delete;

    // False when no thread could be started: files are then read in turn.
    bool running() const { return m_worker.joinable(); }

    // Queues batch (kept alive by the caller until finish).
    void add(TagBatch& batch);
    // Waits for file i of batch.
    const TagRead& wait(const TagBatch& batch, std::size_t i);
    // Takes batch out of the queue and waits until the reader has left it.
    void finish(TagBatch& batch);

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<TagBatch*> m_batches; // newest last
    TagBatch* m_reading = nullptr;    // the batch a read is under way in
    bool m_stop = false;
    std::thread m_worker;
};

// Whether tags are read ahead on a second thread (on by default); tests
// compare both ways.
void SetScanReadAhead(bool on);
bool ScanReadAhead();
