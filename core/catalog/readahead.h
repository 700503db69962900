// Reading image files ahead of their use on two threads, each file into a
// record of its own, so that loading overlaps the work done with the images
// (as zstd and grep overlap in a pipe) and both cores load. Files are handed
// out in order; at most four wait. Start-up (Images_LoadAll) reads every file
// whole; kodal-cli search first rules an image out by its text key and reads
// only the images that may hold a hit.
#pragma once

#include "platform/kvs/kvs.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Whether Images_LoadAll reads images ahead (on by default). Benchmarks
// compare both ways.
void SetImagesLoadAhead(bool on);
bool ImagesLoadAhead();

class ImageReadAhead
{
public:
    // What a thread made of one file.
    struct Item
    {
        std::string file;
        std::unique_ptr<KvsDB> db; // zeroed record, no message handler; never null
        int32_t code = KVS_OK;     // what the reader returned
        std::string reason;        // what the reader said about it (empty: nothing)
    };

    // Reads file into db and may say why it is not to be used; runs on the
    // read-ahead threads. The default reads the whole file (kvs_dbLoad).
    using Reader = std::function<int32_t(KvsDB* db, const std::string& file, std::string& reason)>;

    explicit ImageReadAhead(std::vector<std::string> files, Reader reader = {});
    ~ImageReadAhead();
    ImageReadAhead(const ImageReadAhead&) = delete;
    ImageReadAhead& operator=(const ImageReadAhead&) = delete;

    // The next file in order, once read; nothing when no thread could be
    // started (the caller then loads each file itself) or every file was taken.
    std::optional<Item> takeNext();

private:
    static constexpr std::size_t kAhead = 4;

    void run();

    std::vector<std::string> m_files;
    Reader m_reader;
    std::vector<std::optional<Item>> m_items; // by file; taken in order
    std::size_t m_next = 0;                   // the next file a thread reads
    std::size_t m_taken = 0;                  // the next file handed out
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stop = false;
    std::thread m_workers[2];
};
