/*
 * Loads image files into fresh databases on worker threads ahead of the caller, who takes them
 * back in file order through takeNext. Workers claim files by advancing m_next under m_mutex and
 * run at most kAhead files past the last one taken. m_changed wakes both sides after every change.
 */
#include "core/catalog/readahead.h"

#include "core/catalog/fsi.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <utility>

namespace {

std::atomic<bool> g_loadAhead{true};

} // namespace

void SetImagesLoadAhead(bool on)
{
    g_loadAhead.store(on, std::memory_order_relaxed);
}

bool ImagesLoadAhead()
{
    return g_loadAhead.load(std::memory_order_relaxed);
}

ImageReadAhead::ImageReadAhead(std::vector<std::string> files, Reader reader)
    : m_files(std::move(files)), m_reader(std::move(reader)), m_items(m_files.size())
{
    if (!m_reader) {
        m_reader = [](KvsDB* db, const std::string& file, std::string&) {
            return kvs_dbLoad(db, file, FSI_LOAD_MODE);
        };
    }
    for (std::thread& worker : m_workers) {
        try {
            // When a thread cannot start, this slot and every later one stay unstarted; takeNext
            // checks slot 0 to see whether any worker runs.
            worker = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            break; // fewer threads; none: the caller loads each file in turn
        }
    }
}

ImageReadAhead::~ImageReadAhead()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    for (std::thread& worker : m_workers) {
        if (worker.joinable())
            worker.join();
    }
    // Images that were loaded but never taken are destroyed here, after the workers have ended.
    for (std::optional<Item>& item : m_items) {
        if (item && item->db)
            kvs_dbDestroy(item->db.get());
    }
}

std::optional<ImageReadAhead::Item> ImageReadAhead::takeNext()
{
    std::unique_lock lock(m_mutex);
    const std::size_t at = m_taken;
    if (!m_workers[0].joinable() || at >= m_items.size())
        return std::nullopt;
    // Waits for the file at m_taken even when later files are already loaded.
    m_changed.wait(lock, [&] { return m_items[at].has_value(); });
    std::optional<Item> item = std::move(m_items[at]);
    m_items[at].reset();
    ++m_taken;
    lock.unlock();
    // Taking an item widens the window, so waiting workers can claim another file.
    m_changed.notify_all();
    return item;
}

void ImageReadAhead::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(
            lock, [this] { return m_stop || m_next < std::min(m_items.size(), m_taken + kAhead); });
        if (m_stop || m_next >= m_items.size())
            return;
        // Claiming under the lock gives each file to exactly one worker; the load itself runs
        // unlocked.
        const std::size_t at = m_next++;
        lock.unlock();
        Item item;
        item.file = m_files[at];
        item.db = std::make_unique<KvsDB>(); // zeroed, no message handler
        item.code = m_reader(item.db.get(), item.file, item.reason);
        lock.lock();
        m_items[at] = std::move(item);
        m_changed.notify_all();
    }
}
