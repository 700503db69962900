// What saving and loading share: the limits every saved file keeps within
// (so the loader accepts what was saved) and the byte buffer both build on.
#pragma once

#include "platform/kvs/store.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace kvs::fileshared {

// A file may describe at most this many bytes of memory per byte of file
// (beyond a floor), so a small hostile file cannot make a load allocate
// gigabytes. Saving falls back to uncompressed sections to stay inside it.
inline constexpr uint64_t kMaxExpansion = 256;
inline constexpr uint64_t kExpansionFloor = uint64_t{64} << 20;
inline constexpr uint64_t kBytesPerNode = sizeof(int32_t) + sizeof(uint32_t);
// The decompression window of saved sections (2^15 bytes: 32 KiB; larger
// windows make catalogue files less than 0.2% smaller). A loader refuses
// frames that ask for more, so what a load holds besides the database stays
// small.
inline constexpr int kWindowLog = 15;

inline IoResult failure(int32_t code, std::string detail)
{
    return IoResult{code, std::move(detail)};
}

// A byte buffer from allocateTable (large ones mapped, and given back at once).
class Buffer
{
public:
    Buffer() = default;
    explicit Buffer(std::size_t n)
        : m_p(static_cast<unsigned char*>(allocateTable(std::max<std::size_t>(n, 1)))),
          m_n(std::max<std::size_t>(n, 1))
    {}
    Buffer(Buffer&& other) noexcept { swap(other); }
    Buffer& operator=(Buffer&& other) noexcept
    {
        if (this != &other) {
            reset();
            swap(other);
        }
        return *this;
    }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    ~Buffer() { reset(); }

    unsigned char* get() const { return m_p; }
    std::size_t size() const { return m_n; }
    void reset()
    {
        freeTable(m_p, m_n);
        m_p = nullptr;
        m_n = 0;
    }

private:
    void swap(Buffer& other) noexcept
    {
        std::swap(m_p, other.m_p);
        std::swap(m_n, other.m_n);
    }

    unsigned char* m_p = nullptr;
    std::size_t m_n = 0;
};

} // namespace kvs::fileshared
