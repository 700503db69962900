// Where a load reads from: the stored bytes of a file or a buffer, read a
// section at a time and a piece at a time (summed and decompressed as they
// arrive), and the bounded column reader the loader parses them with. Shared
// by the loader and the single-section readers; private to the store library.
#pragma once

#include "platform/io/files.h"
#include "platform/kvs/fileshared.h"
#include "platform/kvs/format.h"
#include "platform/kvs/store.h"

#define ZSTD_STATIC_LINKING_ONLY // the stable output buffer of streaming decompression
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <zstd.h>

namespace kvs::loadinput {

using namespace format;
using namespace fileshared;

// Larger files are refused before anything of them is read.
constexpr uint64_t kMaxFileBytes = uint64_t{8} << 30;
// Loading reads stored bytes in pieces of this size.
constexpr std::size_t kReadPiece = std::size_t{64} << 10;
// Columns are parsed through a window of this size (a name is at most 64 KiB).
constexpr std::size_t kWindow = (std::size_t{64} << 10) + 64;

// Where the stored bytes come from: a file or a buffer in memory.
class Source
{
public:
    virtual ~Source() = default;
    // n bytes at offset; false when they cannot be read (error() tells why).
    virtual bool read(uint64_t offset, unsigned char* dst, std::size_t n) = 0;
    // The bytes in place when the whole file is in memory, else null.
    virtual const unsigned char* view(uint64_t offset) const = 0;
    // The system's error of the first failed read; 0 when none failed.
    int error() const { return m_error.load(); }

protected:
    void setError(int err)
    {
        int none = 0;
        m_error.compare_exchange_strong(none, err != 0 ? err : EIO);
    }

private:
    std::atomic<int> m_error{0};
};

class MemorySource final : public Source
{
public:
    MemorySource(const unsigned char* data, std::size_t size) : m_data(data), m_size(size) {}
    bool read(uint64_t offset, unsigned char* dst, std::size_t n) override
    {
        if (offset > m_size || n > m_size - offset) {
            setError(EIO);
            return false;
        }
        if (n != 0)
            std::memcpy(dst, m_data + offset, n);
        return true;
    }
    const unsigned char* view(uint64_t offset) const override { return m_data + offset; }

private:
    const unsigned char* m_data;
    std::size_t m_size;
};

class FileSource final : public Source
{
public:
    explicit FileSource(int fd) : m_fd(fd) {}
    bool read(uint64_t offset, unsigned char* dst, std::size_t n) override
    {
        const long long got = readFullyAt(m_fd, reinterpret_cast<char*>(dst), n, offset);
        if (got == static_cast<long long>(n))
            return true;
        setError(got < 0 ? errno : EIO); // a short read: the file shrank while being read
        return false;
    }
    const unsigned char* view(uint64_t) const override { return nullptr; }

private:
    int m_fd;
};

using SectionIn = SectionRef;

// What one stream of a load works in: a decompression context that cannot
// grow past the window saved sections use, a piece of stored bytes and a
// parsing window. Made once per load and used section after section.
struct Room
{
    ZSTD_DCtx* dctx = nullptr;
    unsigned char* piece = nullptr;  // kReadPiece bytes
    unsigned char* window = nullptr; // kWindow bytes
};

inline std::size_t contextBytes()
{
    return (ZSTD_estimateDStreamSize(std::size_t{1} << kWindowLog) + 63) / 64 * 64;
}

// The rooms of a load, cut from one block of memory (one huge page where the
// system has them): the load's passing buffers cost a single page fault.
class Rooms
{
public:
    explicit Rooms(int count)
    {
        const std::size_t context = contextBytes();
        const std::size_t each = context + kReadPiece + kWindow;
        m_block = Buffer(
            std::max<std::size_t>(std::size_t{2} << 20, each * static_cast<std::size_t>(count)));
        for (int i = 0; i < count; ++i) {
            unsigned char* at = m_block.get() + each * static_cast<std::size_t>(i);
            Room r;
            r.dctx = ZSTD_initStaticDCtx(at, context);
            if (r.dctx == nullptr)
                throw std::bad_alloc();
            r.piece = at + context;
            r.window = r.piece + kReadPiece;
            m_rooms.push_back(r);
        }
    }
    Room& operator[](std::size_t i) { return m_rooms[i]; }

private:
    Buffer m_block;
    std::vector<Room> m_rooms;
};

// The content of one section in order: its stored bytes are read a piece at
// a time, summed for the checksum and decompressed as they come.
class SectionInput
{
public:
    SectionInput(Source& source, const SectionIn& section, bool verify, Room& room)
        : m_source(source), m_s(section), m_verify(verify), m_sum(section.stored), m_room(room)
    {
        if (m_s.encoding == kZstd &&
            (ZSTD_isError(ZSTD_DCtx_reset(m_room.dctx, ZSTD_reset_session_and_parameters)) ||
             ZSTD_isError(ZSTD_DCtx_setParameter(m_room.dctx, ZSTD_d_windowLogMax, kWindowLog))))
            m_failed = true;
    }
    SectionInput(const SectionInput&) = delete;
    SectionInput& operator=(const SectionInput&) = delete;

    uint64_t rawLeft() const { return m_s.raw - m_rawDone; }
    Room& room() { return m_room; }

    // The whole content where it lies, when the file is in memory and the
    // section is stored as it is; else null.
    const unsigned char* inPlace()
    {
        if (m_s.encoding != kRaw || m_rawDone != 0)
            return nullptr;
        const unsigned char* p = m_source.view(m_s.offset);
        if (p == nullptr)
            return nullptr;
        if (m_verify)
            m_sum.update(p, static_cast<std::size_t>(m_s.stored));
        m_storedDone = m_s.stored;
        m_rawDone = m_s.raw;
        return p;
    }

    // Up to n bytes of content into dst; fewer only at its end or when the
    // section is damaged or cannot be read.
    std::size_t pull(unsigned char* dst, std::size_t n)
    {
        n = static_cast<std::size_t>(std::min<uint64_t>(n, rawLeft()));
        if (n == 0 || m_failed)
            return 0;
        if (m_s.encoding == kRaw) {
            if (!m_source.read(m_s.offset + m_storedDone, dst, n)) {
                m_failed = true;
                return 0;
            }
            if (m_verify)
                m_sum.update(dst, n);
            m_storedDone += n;
            m_rawDone += n;
            return n;
        }
        ZSTD_outBuffer out{dst, n, 0};
        decompress(out);
        m_rawDone += out.pos;
        return out.pos;
    }

    // The whole content into dst (rawLeft() bytes), decompressed straight
    // into it.
    bool pullAll(unsigned char* dst)
    {
        const auto n = static_cast<std::size_t>(rawLeft());
        if (m_s.encoding == kZstd && m_rawDone == 0 && !m_failed) {
            m_stable =
                !ZSTD_isError(ZSTD_DCtx_setParameter(m_room.dctx, ZSTD_d_stableOutBuffer, 1));
        }
        return pull(dst, n) == n;
    }

    // After the content: true when it had its declared size, every stored
    // byte was used and the checksum matches.
    bool finish()
    {
        if (m_failed || m_rawDone != m_s.raw)
            return false;
        if (m_s.encoding == kZstd) {
            if (!m_frameDone) {
                if (m_stable)
                    return false;
                // The declared size is reached: the frame must end here.
                unsigned char extra[16];
                ZSTD_outBuffer out{extra, sizeof extra, 0};
                decompress(out);
                if (m_failed || out.pos != 0 || !m_frameDone)
                    return false;
            }
            if (m_zin.pos != m_zin.size)
                return false; // bytes after the frame
        }
        return m_storedDone == m_s.stored && (!m_verify || m_sum.finish() == m_s.sum);
    }

private:
    void decompress(ZSTD_outBuffer& out)
    {
        if (m_frameDone || m_failed)
            return; // one frame per section
        while (out.pos < out.size) {
            if (m_zin.pos == m_zin.size && m_storedDone < m_s.stored && !nextInput())
                return;
            const std::size_t outBefore = out.pos;
            const std::size_t inBefore = m_zin.pos;
            const std::size_t r = ZSTD_decompressStream(m_room.dctx, &out, &m_zin);
            if (ZSTD_isError(r)) {
                m_failed = true;
                return;
            }
            if (r == 0) {
                m_frameDone = true;
                return;
            }
            if (out.pos == outBefore && m_zin.pos == inBefore)
                return; // the stored bytes ended before the frame
        }
    }

    bool nextInput()
    {
        const uint64_t left = m_s.stored - m_storedDone;
        const unsigned char* piece = m_source.view(m_s.offset + m_storedDone);
        std::size_t n = 0;
        if (piece != nullptr) {
            n = static_cast<std::size_t>(left);
        } else {
            n = static_cast<std::size_t>(std::min<uint64_t>(left, kReadPiece));
            if (!m_source.read(m_s.offset + m_storedDone, m_room.piece, n)) {
                m_failed = true;
                return false;
            }
            piece = m_room.piece;
        }
        if (m_verify)
            m_sum.update(piece, n);
        m_storedDone += n;
        m_zin = ZSTD_inBuffer{piece, n, 0};
        return true;
    }

    Source& m_source;
    SectionIn m_s;
    bool m_verify;
    Checksum m_sum;
    Room& m_room;
    ZSTD_inBuffer m_zin{nullptr, 0, 0};
    uint64_t m_storedDone = 0;
    uint64_t m_rawDone = 0;
    bool m_failed = false;
    bool m_frameDone = false;
    bool m_stable = false;
};

// A bounded reader of one section's content through its room's window; any
// overrun or malformed varint makes it fail for good, and every later read
// returns 0.
class Column
{
public:
    explicit Column(SectionInput& in) : m_in(in), m_left(in.rawLeft())
    {
        if (const unsigned char* p = in.inPlace()) {
            m_p = p;
            m_end = p + m_left;
            m_left = 0;
        } else {
            m_p = m_end = in.room().window;
        }
    }

    bool ok() const { return m_ok; }
    bool atEnd() const { return m_p == m_end && m_left == 0; }
    uint64_t remaining() const { return static_cast<uint64_t>(m_end - m_p) + m_left; }
    void fail()
    {
        m_ok = false;
        m_p = m_end;
        m_left = 0;
    }

    // The common cases inline: a byte, or up to eight bytes taken at once
    // (the first byte without the high bit ends the number; the 7-bit
    // groups are then joined in three steps).
    uint64_t varint()
    {
        if (static_cast<std::size_t>(m_end - m_p) >= kMaxVarint) {
            if (*m_p < 0x80)
                return *m_p++;
            const uint64_t w = getU64(m_p);
            const uint64_t stops = ~w & 0x8080808080808080ull;
            if (stops != 0) {
                const int bits = __builtin_ctzll(stops) + 1;
                uint64_t x =
                    (bits == 64 ? w : w & ((uint64_t{1} << bits) - 1)) & 0x7F7F7F7F7F7F7F7Full;
                x = (x & 0x007F007F007F007Full) | ((x & 0x7F007F007F007F00ull) >> 1);
                x = (x & 0x00003FFF00003FFFull) | ((x & 0x3FFF00003FFF0000ull) >> 2);
                x = (x & 0x000000000FFFFFFFull) | ((x & 0x0FFFFFFF00000000ull) >> 4);
                m_p += bits / 8;
                return x;
            }
        }
        return slowVarint();
    }

    int64_t svarint() { return unzigzag(varint()); }

    // A varint that must not exceed limit.
    uint64_t bounded(uint64_t limit)
    {
        const uint64_t v = varint();
        if (v > limit) {
            fail();
            return 0;
        }
        return v;
    }

    const unsigned char* bytes(std::size_t n)
    {
        if (n > remaining()) {
            fail();
            return nullptr;
        }
        if (static_cast<std::size_t>(m_end - m_p) < n) {
            if (n > kWindow) {
                fail();
                return nullptr;
            }
            refill();
            if (static_cast<std::size_t>(m_end - m_p) < n) {
                fail();
                return nullptr;
            }
        }
        const unsigned char* p = m_p;
        m_p += n;
        return p;
    }

    // Passes over the rest (fields a later version appends).
    void skipRest()
    {
        while (m_ok && m_left != 0) {
            m_p = m_end;
            refill();
        }
        m_p = m_end;
    }

private:
    // Near the window's end, or nine and ten byte numbers.
    [[gnu::noinline]] uint64_t slowVarint()
    {
        if (static_cast<std::size_t>(m_end - m_p) < kMaxVarint && m_left != 0)
            refill();
        uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (m_p == m_end) {
                fail();
                return 0;
            }
            const unsigned char b = *m_p++;
            if (shift == 63 && b > 1) {
                fail();
                return 0;
            }
            v |= static_cast<uint64_t>(b & 0x7F) << shift;
            if ((b & 0x80) == 0)
                return v;
        }
        fail();
        return 0;
    }

    void refill()
    {
        unsigned char* window = m_in.room().window;
        const auto have = static_cast<std::size_t>(m_end - m_p);
        if (have != 0)
            std::memmove(window, m_p, have);
        const auto want = static_cast<std::size_t>(std::min<uint64_t>(kWindow - have, m_left));
        const std::size_t got = m_in.pull(window + have, want);
        // Content that ends early runs the reads out; finish() tells why.
        m_left = got == want ? m_left - got : 0;
        m_p = window;
        m_end = window + have + got;
    }

    SectionInput& m_in;
    const unsigned char* m_p = nullptr;
    const unsigned char* m_end = nullptr;
    uint64_t m_left = 0;
    bool m_ok = true;
};

inline IoResult damaged(std::string what)
{
    return failure(KVS_E_FORMAT, "damaged file: " + what);
}

// Opens a database file for reading: a regular file of at most kMaxFileBytes.
// The descriptor (the caller closes it), or -1 with the reason in r.
int openDatabase(const std::string& path, struct stat& st, IoResult& r);

int64_t modifiedNs(const struct stat& st);

} // namespace kvs::loadinput
