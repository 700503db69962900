/*
 * A worker thread reads ahead the last 128 bytes of files that the scanner queues in per-folder
 * batches. It always serves the batch at the back of m_batches, which is the last one added, and
 * takes that batch's names in index order. Each result goes into the batch's TagRead slot and is
 * then published through the slot's ready flag, which the scanner waits on. m_mutex guards the
 * queue, each batch's next index and m_reading, and finish waits on m_reading before the caller
 * may drop a batch.
 */
#include "core/create/tagreader.h"

#include "platform/io/files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

std::atomic<bool> g_readAhead{true};

// Leaves out untouched when the open fails or the entry is not a regular file, so out.read stays
// false.
void readTag(int dirFd, const std::string& name, TagRead& out)
{
    constexpr int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW;
    // O_NOATIME is refused for files of other users; then open without it.
    int fd = ::openat(dirFd, name.c_str(), flags | O_NOATIME);
    if (fd < 0 && errno == EPERM)
        fd = ::openat(dirFd, name.c_str(), flags);
    if (fd < 0)
        return;
    struct stat st
    {
    };
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0) {
        out.dev = st.st_dev;
        out.ino = st.st_ino;
        out.whole = st.st_size >= 128;
        // A file too short for a tag is read: it has none.
        out.read = !out.whole || readFullyAt(fd, out.tag, sizeof out.tag,
                                             static_cast<uint64_t>(st.st_size) - 128) == 128;
    }
    ::close(fd);
}

} // namespace

void SetScanReadAhead(bool on)
{
    g_readAhead.store(on, std::memory_order_relaxed);
}

bool ScanReadAhead()
{
    return g_readAhead.load(std::memory_order_relaxed);
}

TagReader::TagReader()
{
    try {
        // If the thread cannot start, the error is swallowed and m_worker stays unjoinable, so
        // running() reports false.
        m_worker = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        // Not running: the scanner reads each file in turn.
    }
}

TagReader::~TagReader()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

void TagReader::add(TagBatch& batch)
{
    // The result slots are allocated before the batch is queued, because the worker and wait index
    // into them. An empty batch is never queued, since the worker would otherwise take index 0 of
    // an empty list.
    batch.reads = std::make_unique<TagRead[]>(batch.names.size());
    batch.next = 0;
    if (batch.names.empty())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_batches.push_back(&batch);
    }
    m_changed.notify_all();
}

const TagRead& TagReader::wait(const TagBatch& batch, std::size_t i)
{
    TagRead& r = batch.reads[i];
    r.ready.wait(false, std::memory_order_acquire);
    return r;
}

void TagReader::finish(TagBatch& batch)
{
    std::unique_lock lock(m_mutex);
    std::erase(m_batches, &batch);
    // After the erase the worker can no longer pick this batch. It may still be writing into
    // batch.reads outside the lock, though, so the caller must not free the batch until m_reading
    // has moved off it.
    m_changed.wait(lock, [&] { return m_reading != &batch; });
}

void TagReader::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stop || !m_batches.empty(); });
        if (m_stop)
            return;
        TagBatch& batch = *m_batches.back();
        // The index is taken under the lock. With 3 names, next goes 1, 2, 3, and the batch is
        // popped after the third take, so no index is handed out twice.
        const std::size_t i = batch.next++;
        if (batch.next >= batch.names.size())
            m_batches.pop_back();
        m_reading = &batch;
        lock.unlock();
        TagRead& r = batch.reads[i];
        readTag(batch.dirFd, batch.names[i], r);
        // The release store pairs with the acquire wait in wait(), so the caller sees the finished
        // dev, ino and tag.
        r.ready.store(true, std::memory_order_release);
        r.ready.notify_all();
        lock.lock();
        m_reading = nullptr;
        m_changed.notify_all();
    }
}
