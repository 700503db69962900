// Loading databases (format in format.h), from a file or from memory.
#include "platform/io/files.h"
#include "platform/kvs/fileshared.h"
#include "platform/kvs/format.h"
#include "platform/kvs/store.h"

#define ZSTD_STATIC_LINKING_ONLY // the stable output buffer of streaming decompression
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <limits>
#include <new>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <unordered_set>
#include <zstd.h>

namespace kvs {

// A file is read a section at a time and a piece at a time: stored bytes are
// summed and decompressed as they arrive, straight into the final tables (the
// text section into the text arena), so a load holds little more than the
// loaded database at any moment.

namespace {

using namespace format;
using namespace fileshared;

// Larger files are refused before anything of them is read.
constexpr uint64_t kMaxFileBytes = uint64_t{8} << 30;
// Databases of at least this many nodes are loaded on two threads.
constexpr int32_t kParallelNodes = 100000;
// Loading reads stored bytes in pieces of this size.
constexpr std::size_t kReadPiece = std::size_t{64} << 10;
// Columns are parsed through a window of this size (a name is at most 64 KiB).
constexpr std::size_t kWindow = (std::size_t{64} << 10) + 64;

std::string errnoText(int err)
{
    return systemErrorText(err);
}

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

struct SectionIn
{
    bool present = false;
    uint32_t encoding = kRaw;
    uint64_t offset = 0;
    uint64_t stored = 0;
    uint64_t raw = 0;
    uint64_t sum = 0;
};

// What one stream of a load works in: a decompression context that cannot
// grow past the window saved sections use, a piece of stored bytes and a
// parsing window. Made once per load and used section after section.
struct Room
{
    ZSTD_DCtx* dctx = nullptr;
    unsigned char* piece = nullptr;  // kReadPiece bytes
    unsigned char* window = nullptr; // kWindow bytes
};

std::size_t contextBytes()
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

constexpr uint32_t kKnownSections = kMasks + 1;

IoResult damaged(std::string what)
{
    return failure(KVS_E_FORMAT, "damaged file: " + what);
}

// Range-checked id from a base id and a signed step read from the file.
bool stepId(int64_t base, int64_t step, int32_t n, int32_t& out)
{
    if (step < -static_cast<int64_t>(n) || step > static_cast<int64_t>(n))
        return false;
    const int64_t id = base + step;
    if (id < 0 || id >= n)
        return false;
    out = static_cast<int32_t>(id);
    return true;
}

bool fitsInt32(int64_t v)
{
    return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

bool isContainer(int32_t k)
{
    return k == KVS_KIND_DIR || k == KVS_KIND_OBJECT || k == KVS_KIND_LIST;
}

// Fills a database from a file, one section after another, each pass
// writing its own kinds' entries of the tables. Every count, offset, id and
// kind is checked before use; no table grows beyond what the file can
// describe.
class Loader
{
public:
    Loader(KvsImpl& db, Source& source, uint64_t size, bool verify, int32_t maxNodes)
        : m_db(db), m_source(source), m_size(size), m_verify(verify), m_maxNodes(maxNodes)
    {}

    IoResult run()
    {
        Rooms rooms(3);
        m_rooms = &rooms;
        IoResult r = readHeader();
        if (r.code == KVS_OK)
            r = readKinds();
        if (r.code == KVS_OK)
            r = readNamesAndMasks();
        if (r.code != KVS_OK)
            return r;
        // The passes that remain depend only on the kinds and names: the
        // texts and the lists go to a second thread when the database is
        // large (each pass writes only its own kinds' entries).
        IoResult second;
        std::exception_ptr secondFailed;
        auto secondPasses = [&] {
            try {
                second = readTexts(rooms[1]);
                if (second.code == KVS_OK)
                    second = readListsAndDirs(rooms[1], rooms[2]);
            } catch (...) {
                secondFailed = std::current_exception(); // passed on after the join
            }
        };
        std::thread worker;
        if (m_n >= kParallelNodes) {
            try {
                worker = std::thread(secondPasses);
            } catch (const std::system_error&) {
                // No thread to be had: the passes run here.
            }
        }
        try {
            r = readNumbers(rooms[0]);
            if (r.code == KVS_OK)
                r = readObjects(rooms[0]);
        } catch (...) {
            if (worker.joinable())
                worker.join();
            throw;
        }
        if (worker.joinable())
            worker.join();
        else
            secondPasses();
        if (secondFailed)
            std::rethrow_exception(secondFailed);
        if (r.code == KVS_OK)
            r = second;
        if (r.code == KVS_OK && (m_listsMayCycle || m_objectsMayCycle)) {
            if (const int32_t node = m_db.findCycle())
                r = damaged("node " + std::to_string(node) + " contains itself");
        }
        m_rooms = nullptr;
        return r;
    }

private:
    // A failed read of the file is an I/O error, not damage.
    IoResult bad(std::string what) const
    {
        if (const int err = m_source.error())
            return failure(KVS_E_IO, errnoText(err));
        return damaged(std::move(what));
    }
    IoResult finished(SectionInput& in, uint32_t sectionId) const
    {
        return in.finish() ? IoResult{} : bad("section " + std::to_string(sectionId));
    }

    IoResult readHeader();
    IoResult readKinds();
    IoResult readNamesAndMasks();
    IoResult readTexts(Room& room);
    IoResult readNumbers(Room& room);
    IoResult readObjects(Room& room);
    IoResult readListsAndDirs(Room& listsRoom, Room& dirsRoom);

    KvsImpl& m_db;
    Source& m_source;
    uint64_t m_size;
    bool m_verify;
    int32_t m_maxNodes;
    Rooms* m_rooms = nullptr;
    SectionIn m_sections[kKnownSections];
    int32_t m_n = 0;
    uint64_t m_slotEntries = 0;
    std::size_t m_kindCount[256] = {};
    std::vector<int32_t> m_listHolders; // list nodes and directories, ascending
    std::vector<int32_t> m_maskIds;     // ascending
    std::size_t m_childNodes = 0;
    // An edge from a container to a container of the same or a lower id
    // (one flag per thread): only then can the database contain itself
    // (edges that all lead upwards cannot close a loop), and the full search
    // runs.
    bool m_listsMayCycle = false;
    bool m_objectsMayCycle = false;
};

IoResult Loader::readHeader()
{
    if (m_size < kFixedHeaderSize + 8)
        return failure(KVS_E_FORMAT, m_size == 0 ? "empty file" : "not a kvs database (too short)");
    unsigned char fixed[kFixedHeaderSize];
    if (!m_source.read(0, fixed, sizeof fixed))
        return bad("header");
    if (std::memcmp(fixed, kMagic, sizeof kMagic) != 0)
        return failure(KVS_E_FORMAT, "not a kvs database");
    const uint32_t version = getU32(fixed + 8);
    const uint32_t minVersion = getU32(fixed + 12);
    if (minVersion > kVersion)
        return failure(KVS_E_VERSION, "file needs format version " + std::to_string(minVersion));
    if (version < kOldestReadVersion)
        return failure(KVS_E_VERSION, "file of format version " + std::to_string(version) +
                                          ", which this library no longer reads");
    const uint32_t headerSize = getU32(fixed + 16);
    const uint32_t sectionCount = getU32(fixed + 20);
    if (sectionCount == 0 || sectionCount > kMaxSections ||
        headerSize != kFixedHeaderSize + kSectionEntrySize * sectionCount + 8)
        return damaged("header");
    if (headerSize > m_size)
        return damaged("truncated header");
    std::vector<unsigned char> header(headerSize);
    if (!m_source.read(0, header.data(), headerSize))
        return bad("header");
    const unsigned char* data = header.data();
    if (m_verify && checksum(data, headerSize - 8) != getU64(data + headerSize - 8))
        return damaged("header checksum mismatch");
    const uint64_t fileSize = getU64(data + 24);
    if (fileSize != m_size)
        return damaged(fileSize > m_size ? "truncated" : "trailing bytes");

    uint64_t expected = headerSize;
    uint64_t rawTotal = 0;
    const uint64_t budget = std::max(kExpansionFloor, kMaxExpansion * m_size);
    for (uint32_t i = 0; i < sectionCount; ++i) {
        const unsigned char* e = data + kFixedHeaderSize + kSectionEntrySize * i;
        const uint32_t id = getU32(e);
        SectionIn s;
        s.encoding = getU32(e + 4);
        s.offset = getU64(e + 8);
        s.stored = getU64(e + 16);
        s.raw = getU64(e + 24);
        s.sum = getU64(e + 32);
        if (s.offset != expected || s.stored > m_size - s.offset)
            return damaged("section table");
        expected += s.stored;
        if (s.encoding > kZstd || (s.encoding == kRaw && s.raw != s.stored))
            return damaged("section encoding");
        if (id == 0 || id >= kKnownSections ||
            std::find(std::begin(kRequiredSections), std::end(kRequiredSections), id) ==
                std::end(kRequiredSections))
            continue; // a later version's section this reader may skip
        if (m_sections[id].present)
            return damaged("section " + std::to_string(id) + " twice");
        if (s.raw > budget || rawTotal + s.raw > budget)
            return damaged("sections larger than the file can hold");
        rawTotal += s.raw;
        s.present = true;
        m_sections[id] = s;
    }
    if (expected != m_size)
        return damaged("section table");
    for (uint32_t id : kRequiredSections) {
        if (!m_sections[id].present)
            return damaged("section " + std::to_string(id) + " missing");
    }

    // The node count first: with it the memory the file asks for is known
    // before any large section is read.
    SectionInput in(m_source, m_sections[kMeta], m_verify, (*m_rooms)[0]);
    Column meta(in);
    const uint64_t nodeCount = meta.varint();
    const uint64_t slotEntries = meta.varint();
    const bool counted = meta.ok();
    meta.skipRest(); // fields a later version appends
    if (IoResult r = finished(in, kMeta); r.code != KVS_OK)
        return r;
    if (!counted || nodeCount < 2 || nodeCount > static_cast<uint64_t>(m_maxNodes))
        return damaged("node count");
    if (nodeCount * kBytesPerNode + rawTotal > budget)
        return damaged("more nodes than the file can hold");
    if (m_sections[kKinds].raw != nodeCount)
        return damaged("kind table size");
    if (m_sections[kTexts].raw > kMaxArenaBytes)
        return damaged("texts larger than a database holds (4 GiB)");
    m_n = static_cast<int32_t>(nodeCount);
    m_slotEntries = slotEntries;
    return {};
}

IoResult Loader::readKinds()
{
    const auto n = static_cast<std::size_t>(m_n);
    m_db.kinds.resize(n);
    m_db.payload.resize(n); // every entry is written by the pass of its kind
    Room& room = (*m_rooms)[0];
    SectionInput in(m_source, m_sections[kKinds], m_verify, room);
    int32_t* kinds = m_db.kinds.data();
    uint32_t* payload = m_db.payload.data();
    for (std::size_t id = 0; id < n;) {
        const std::size_t got = in.pull(room.window, std::min(kWindow, n - id));
        if (got == 0)
            return bad("section " + std::to_string(kKinds));
        for (std::size_t j = 0; j < got; ++j, ++id) {
            const unsigned char k = room.window[j];
            ++m_kindCount[k];
            kinds[id] = k;
            switch (k) {
            case KVS_KIND_FREE:
                payload[id] = 0;
                m_db.freeIds.push_back(static_cast<int32_t>(id)); // ascending: a min-heap
                break;
            case KVS_KIND_DIR:
            case KVS_KIND_LIST:
                m_listHolders.push_back(static_cast<int32_t>(id));
                break;
            case KVS_KIND_MASK:
                m_maskIds.push_back(static_cast<int32_t>(id));
                break;
            default:
                break;
            }
        }
    }
    if (IoResult r = finished(in, kKinds); r.code != KVS_OK)
        return r;
    for (int k = 0; k < 256; ++k) {
        if (m_kindCount[k] == 0 || isKnownKind(k))
            continue;
        const auto at = std::find(m_db.kinds.begin(), m_db.kinds.end(), k) - m_db.kinds.begin();
        return damaged("unknown kind " + std::to_string(k) + " of node " + std::to_string(at));
    }
    if (kinds[0] != KVS_KIND_TEXT || kinds[1] != KVS_KIND_DIR)
        return damaged("no title or top directory");
    return {};
}

// Names first (directories check their children against them), then the
// masks, whose item names follow the node names in the same section.
IoResult Loader::readNamesAndMasks()
{
    KvsImpl& db = m_db;
    const int32_t n = m_n;
    SectionInput nameTextIn(m_source, m_sections[kNameText], m_verify, (*m_rooms)[1]);
    Column nameText(nameTextIn);
    {
        SectionInput namesIn(m_source, m_sections[kNames], m_verify, (*m_rooms)[0]);
        Column names(namesIn);
        std::size_t namedDirs = 0, namedMasks = 0;
        int64_t prev = -1;
        while (!names.atEnd()) {
            const uint64_t step = names.bounded(static_cast<uint64_t>(n));
            const uint64_t parent = names.bounded(static_cast<uint64_t>(n) - 1);
            const uint64_t len = names.bounded(kMaxNameBytes);
            const unsigned char* bytes = nameText.bytes(static_cast<std::size_t>(len));
            const int64_t id = prev + 1 + static_cast<int64_t>(step);
            if (!names.ok() || !nameText.ok() || id >= n)
                return bad("names");
            const int32_t k = db.kinds[static_cast<std::size_t>(id)];
            if (!isNamedKind(k) ||
                (parent != 0 && db.kinds[static_cast<std::size_t>(parent)] != KVS_KIND_DIR) ||
                (id == 1 && parent != 0))
                return damaged("name of node " + std::to_string(id));
            db.names.emplace(static_cast<int32_t>(id),
                             NameRec{static_cast<int32_t>(parent),
                                     std::string(reinterpret_cast<const char*>(bytes),
                                                 static_cast<std::size_t>(len))});
            namedDirs += k == KVS_KIND_DIR;
            namedMasks += k == KVS_KIND_MASK;
            m_childNodes += parent != 0;
            prev = id;
        }
        if (IoResult r = finished(namesIn, kNames); r.code != KVS_OK)
            return r;
        if (namedDirs != m_kindCount[KVS_KIND_DIR] || namedMasks != m_kindCount[KVS_KIND_MASK])
            return damaged("directory or mask without a name");
    }

    SectionInput masksIn(m_source, m_sections[kMasks], m_verify, (*m_rooms)[0]);
    Column masks(masksIn);
    db.masks.resize(m_maskIds.size());
    for (std::size_t maskIndex = 0; maskIndex < m_maskIds.size(); ++maskIndex) {
        const int32_t id = m_maskIds[maskIndex];
        MaskInfo& m = db.masks[maskIndex];
        db.payload[static_cast<std::size_t>(id)] = static_cast<uint32_t>(maskIndex);
        const int64_t flags = masks.svarint();
        const uint64_t cnt = masks.bounded(kMaxMaskItems);
        if (!masks.ok() || !fitsInt32(flags) || cnt > masks.remaining())
            return bad("mask " + std::to_string(id));
        m.flags = static_cast<int32_t>(flags);
        m.items.resize(static_cast<std::size_t>(cnt));
        for (MaskItem& item : m.items) {
            const uint64_t len = masks.bounded(kMaxNameBytes);
            const unsigned char* bytes = nameText.bytes(static_cast<std::size_t>(len));
            const uint64_t type = masks.bounded(255);
            const int64_t a = masks.svarint(), b = masks.svarint(), c = masks.svarint();
            if (!masks.ok() || !nameText.ok() || !isItemType(static_cast<int32_t>(type)) ||
                !fitsInt32(a) || !fitsInt32(b) || !fitsInt32(c))
                return bad("mask " + std::to_string(id));
            item.name.assign(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(len));
            item.type = static_cast<int32_t>(type);
            item.a = static_cast<int32_t>(a);
            item.b = static_cast<int32_t>(b);
            item.c = static_cast<int32_t>(c);
        }
    }
    if (!masks.atEnd() || !nameText.atEnd())
        return damaged("sections longer than their nodes");
    if (IoResult r = finished(masksIn, kMasks); r.code != KVS_OK)
        return r;
    return finished(nameTextIn, kNameText);
}

IoResult Loader::readTexts(Room& room)
{
    const SectionIn& s = m_sections[kTexts];
    SectionInput in(m_source, s, m_verify, room);
    // The section becomes the text arena as it is.
    auto* arena =
        reinterpret_cast<unsigned char*>(m_db.text.resetTo(static_cast<std::size_t>(s.raw)));
    if (s.raw != 0 && !in.pullAll(arena))
        return bad("section " + std::to_string(kTexts));
    if (IoResult r = finished(in, kTexts); r.code != KVS_OK)
        return r;
    const uint64_t end = s.raw;
    uint64_t at = 0;
    const int32_t* kinds = m_db.kinds.data();
    uint32_t* payload = m_db.payload.data();
    for (int32_t id = 0; id < m_n; ++id) {
        const int32_t k = kinds[id];
        if (!isTextLike(k))
            continue;
        // The length, in its shortest form (the library relies on that).
        uint64_t len = 0;
        std::size_t used = 0;
        if (at < end && arena[at] < 0x80) {
            len = arena[at];
            used = 1;
        } else {
            bool done = false;
            for (int shift = 0; shift < 64 && at + used < end; shift += 7) {
                const unsigned char b = arena[at + used++];
                if (shift == 63 && b > 1)
                    break;
                len |= static_cast<uint64_t>(b & 0x7F) << shift;
                if ((b & 0x80) == 0) {
                    done = b != 0;
                    break;
                }
            }
            if (!done)
                return damaged("text of node " + std::to_string(id));
        }
        if (len > kMaxTextBytes || len > end - at - used)
            return damaged("text of node " + std::to_string(id));
        if (k == KVS_KIND_VARIANT &&
            !isValidVariant(
                {reinterpret_cast<const char*>(arena + at + used), static_cast<std::size_t>(len)}))
            return damaged("variant of node " + std::to_string(id));
        payload[id] = static_cast<uint32_t>(at);
        at += used + len;
    }
    if (at != end)
        return damaged("sections longer than their nodes");
    return {};
}

IoResult Loader::readNumbers(Room& room)
{
    SectionInput in(m_source, m_sections[kNumbers], m_verify, room);
    Column numbers(in);
    const int32_t* kinds = m_db.kinds.data();
    uint32_t* payload = m_db.payload.data();
    for (int32_t id = 0; id < m_n; ++id) {
        const int32_t k = kinds[id];
        if (k != KVS_KIND_INT32 && k != KVS_KIND_INT64)
            continue;
        const int64_t v = numbers.svarint();
        if (!numbers.ok() || (k == KVS_KIND_INT32 && !fitsInt32(v)))
            return bad("number of node " + std::to_string(id));
        if (k == KVS_KIND_INT64 && (v == std::numeric_limits<int32_t>::min() || !fitsInt32(v))) {
            payload[id] = kBigNumber;
            m_db.bigNumbers.emplace(id, v);
        } else {
            payload[id] = static_cast<uint32_t>(static_cast<int32_t>(v));
        }
    }
    if (!numbers.atEnd())
        return damaged("sections longer than their nodes");
    return finished(in, kNumbers);
}

IoResult Loader::readObjects(Room& room)
{
    KvsImpl& db = m_db;
    const int32_t n = m_n;
    SectionInput in(m_source, m_sections[kObjects], m_verify, room);
    Column objects(in);
    const int32_t* kinds = db.kinds.data();
    uint32_t* payload = db.payload.data();
    const std::size_t objectCount = m_kindCount[KVS_KIND_OBJECT];
    // The count from the header (item counts plus one per object), held to
    // what the section can describe: the blocks may not outgrow it.
    if (m_slotEntries > objectCount + objects.remaining() || m_slotEntries > kMaxSlotEntries ||
        m_slotEntries + objectCount > kMaxSlotEntries)
        return damaged("item slot count");
    const auto slotCapacity = static_cast<std::size_t>(m_slotEntries + objectCount);
    db.slots.reserve(slotCapacity);
    uint64_t described = 0;
    std::vector<int32_t> items(kMaxMaskItems);
    for (int32_t id = 0; id < n; ++id) {
        if (kinds[id] != KVS_KIND_OBJECT)
            continue;
        // The block is not held to its mask's size: a mask deleted and its
        // id reused leaves objects with more items than the new mask.
        const uint64_t maskId = objects.bounded(static_cast<uint64_t>(n) - 1);
        const uint64_t cnt = objects.bounded(kMaxMaskItems);
        described += cnt + 1;
        if (!objects.ok() || described > m_slotEntries ||
            db.slots.size() + blockLength(cnt, false) > slotCapacity)
            return bad("object " + std::to_string(id));
        bool narrow = cnt <= kMaxNarrowCount;
        for (uint64_t s = 0; s < cnt; ++s) {
            const uint64_t v = objects.varint();
            int32_t item = 0;
            if (v != 0) {
                if (!stepId(id, unzigzag(v), n, item) || !isItemKind(kinds[item]))
                    return bad("item of object " + std::to_string(id));
                if (item < id && kinds[item] == KVS_KIND_LIST)
                    m_objectsMayCycle = true;
            }
            items[s] = item;
            narrow = narrow && fitsNarrow(item, id);
        }
        // The block as appendBlock and setItem make it.
        payload[id] = static_cast<uint32_t>(db.slots.size());
        const auto shown = static_cast<uint32_t>(std::min<uint64_t>(cnt, kLongCount));
        db.slots.push_back(static_cast<int32_t>(
            static_cast<uint32_t>(maskId) | (shown << kMaskIdBits) | (narrow ? kNarrowBit : 0)));
        if (narrow) {
            for (uint32_t s = 0; s < cnt; s += 4) {
                uint32_t entry = 0;
                for (uint32_t k = 0; k < 4 && s + k < cnt; ++k) {
                    const int32_t item = items[s + k];
                    const auto byte =
                        static_cast<uint8_t>(static_cast<int8_t>(item == 0 ? 0 : item - id));
                    entry |= uint32_t{byte} << (8 * k);
                }
                db.slots.push_back(static_cast<int32_t>(entry));
            }
        } else {
            if (cnt >= kLongCount)
                db.slots.push_back(static_cast<int32_t>(cnt));
            db.slots.insert(db.slots.end(), items.begin(),
                            items.begin() + static_cast<std::ptrdiff_t>(cnt));
        }
        if (!objects.ok())
            return bad("object " + std::to_string(id));
    }
    if (!objects.atEnd())
        return damaged("sections longer than their nodes");
    if (described != m_slotEntries)
        return damaged("item slot count");
    return finished(in, kObjects);
}

IoResult Loader::readListsAndDirs(Room& listsRoom, Room& dirsRoom)
{
    KvsImpl& db = m_db;
    const int32_t n = m_n;
    SectionInput listsIn(m_source, m_sections[kLists], m_verify, listsRoom);
    SectionInput dirsIn(m_source, m_sections[kDirs], m_verify, dirsRoom);
    Column lists(listsIn);
    Column dirs(dirsIn);
    const int32_t* kinds = db.kinds.data();
    uint32_t* payload = db.payload.data();
    const std::size_t dirCount = m_kindCount[KVS_KIND_DIR];
    db.dirs.resize(dirCount);
    db.lists.reserve(m_listHolders.size());
    // Every element takes a byte of the section at least.
    db.listPool.reserve(static_cast<std::size_t>(lists.remaining()));
    std::unordered_set<int32_t> children;
    children.reserve(m_childNodes);
    std::size_t dirIndex = 0;

    auto readList = [&](int32_t holder) {
        const uint64_t cnt = lists.bounded(lists.remaining());
        ListRef ref;
        ref.offset = static_cast<uint32_t>(db.listPool.size());
        ref.size = ref.capacity = static_cast<uint32_t>(cnt);
        int32_t e = holder;
        for (uint64_t i = 0; i < cnt; ++i) {
            if (!stepId(e, lists.svarint(), n, e))
                return false;
            if (e <= holder && isContainer(kinds[e]))
                m_listsMayCycle = true;
            db.listPool.push_back(e);
        }
        db.lists.push_back(ref);
        return lists.ok();
    };

    for (int32_t id : m_listHolders) {
        if (kinds[id] == KVS_KIND_LIST) {
            payload[id] = static_cast<uint32_t>(db.lists.size());
            if (!readList(id))
                return bad("list of node " + std::to_string(id));
            continue;
        }
        DirInfo& d = db.dirs[dirIndex];
        payload[id] = static_cast<uint32_t>(dirIndex++);
        const uint64_t cnt = dirs.bounded(std::min<uint64_t>(dirs.remaining(), m_childNodes));
        d.children.resize(static_cast<std::size_t>(cnt));
        int32_t c = id;
        for (auto& child : d.children) {
            if (!stepId(c, dirs.svarint(), n, c))
                return bad("children of node " + std::to_string(id));
            auto rec = db.names.find(c);
            if (rec == db.names.end() || rec->second.parent != id || !children.insert(c).second)
                return damaged("children of node " + std::to_string(id));
            if (c <= id && kinds[c] == KVS_KIND_DIR)
                m_listsMayCycle = true;
            child = c;
        }
        const uint64_t hasList = dirs.bounded(1);
        if (!dirs.ok())
            return bad("directory " + std::to_string(id));
        if (hasList != 0) {
            d.list = static_cast<int32_t>(db.lists.size());
            if (!readList(id))
                return bad("list of node " + std::to_string(id));
        }
    }
    if (!lists.atEnd() || !dirs.atEnd())
        return damaged("sections longer than their nodes");
    if (IoResult r = finished(listsIn, kLists); r.code != KVS_OK)
        return r;
    if (IoResult r = finished(dirsIn, kDirs); r.code != KVS_OK)
        return r;
    if (children.size() != m_childNodes)
        return damaged("named node missing from its directory");
    return {};
}

IoResult load(KvsImpl& db, Source& source, uint64_t size, bool verify, int32_t maxNodes)
{
    KvsImpl fresh;
    IoResult r;
    try {
        r = Loader(fresh, source, size, verify, maxNodes).run();
    } catch (const std::bad_alloc&) {
        r = failure(KVS_E_LIMIT, "not enough memory to load");
    }
    if (r.code == KVS_OK)
        db = std::move(fresh);
    else
        db.makeDefault();
    return r;
}

} // namespace

IoResult loadBuffer(KvsImpl& db, const unsigned char* data, std::size_t size, bool verifyChecksums,
                    int32_t maxNodes)
{
    MemorySource source(data, size);
    return load(db, source, size, verifyChecksums, maxNodes);
}

IoResult loadFile(KvsImpl& db, std::string_view file)
{
    const std::string path(file);
    auto refuse = [&](int32_t code, std::string detail) {
        db.makeDefault();
        return failure(code, std::move(detail));
    };
    if (path.empty())
        return refuse(KVS_E_IO, "no file name");
    // Non-blocking open: a FIFO or device named like a database must not hang us.
    FdCloser fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0)
        return refuse(KVS_E_IO, errnoText(errno));
    struct stat st
    {
    };
    if (::fstat(fd.get(), &st) != 0)
        return refuse(KVS_E_IO, errnoText(errno));
    if (!S_ISREG(st.st_mode))
        return refuse(KVS_E_IO, "not a regular file");
    const auto size = static_cast<uint64_t>(st.st_size);
    if (size > kMaxFileBytes)
        return refuse(KVS_E_FORMAT, "file too large for a kvs database");
#if defined(POSIX_FADV_SEQUENTIAL)
    (void)::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    FileSource source(fd.get());
    return load(db, source, size, true, kMaxNodes);
}

} // namespace kvs
