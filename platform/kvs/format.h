// The kvs file format: constants, little-endian fields, varints and the
// checksum. Header-only so the tests and the fuzz target can build and take
// apart files with the same definitions the library uses.
//
// File layout (all integers little-endian, written field by field):
//
//   offset  size  field                                   since version
//   0       8     magic 89 'K' 'V' 'S' 0D 0A 1A 0A         1
//   8       4     format version of the writer             1
//   12      4     minimum reader version                   1
//   16      4     header size (table and checksum incl.)   1
//   20      4     section count N                          1
//   24      8     total file size                          1
//   32      8     flags (0)                                1
//   40      8     reserved (0)                             1
//   48      40*N  section table, one entry per section:    1
//                   u32 id, u32 encoding (0 raw, 1 zstd),
//                   u64 offset in the file, u64 stored size,
//                   u64 raw size, u64 checksum of the stored bytes
//   48+40N  8     checksum of bytes [0, 48+40N)            1
//
// Sections follow the header without gaps, in table order. Their raw content
// is a sequence of varints and byte runs, listed per section id below; every
// per-node column is in ascending node id order.
//
// Version 2 keeps each text's length in front of its bytes (one section
// instead of two), so a loaded text section is the text store as it is.
// Files of version 1 are not read.
//
// Version 3 adds the text index (section 12), written for databases that
// hold objects. Readers of version 2 skip it, so files of version 3 name 2
// as their minimum reader version; their other sections are those of 2.
#pragma once

#include "platform/kvs/kvs.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kvs::format {

inline constexpr unsigned char kMagic[8] = {0x89, 'K', 'V', 'S', 0x0D, 0x0A, 0x1A, 0x0A};
inline constexpr uint32_t kVersion = 3;
inline constexpr uint32_t kMinReaderVersion = 2;
inline constexpr uint32_t kOldestReadVersion = 2; // files written before are refused
inline constexpr std::size_t kFixedHeaderSize = 48;
inline constexpr std::size_t kSectionEntrySize = 40;
inline constexpr uint32_t kMaxSections = 64;

enum Encoding : uint32_t
{
    kRaw = 0,
    kZstd = 1,
};

enum SectionId : uint32_t
{
    kMeta = 1,       // varint node count, varint item slot entries (the
                     // objects' item counts plus one each); later versions
                     // may append fields
    kKinds = 2,      // one byte per node: its kind
    kNumbers = 3,    // int32 and int64 nodes: zigzag varint value
                     // 4: the text lengths of version 1
    kTexts = 5,      // text and variant nodes: varint byte length (the
                     // shortest form), then the bytes (variants: type byte +
                     // payload)
    kObjects = 6,    // objects: varint mask, varint slot count, per slot varint
                     // 0 (absent) or zigzag(item id - object id)
    kLists = 7,      // list nodes and directories with a list: varint count,
                     // per element zigzag(element - previous), previous starting
                     // at the holder's id
    kNames = 8,      // named nodes: varint (id - previous id - 1), previous
                     // starting at -1; varint parent (0: none); varint name length
    kNameText = 9,   // name bytes: node names, then mask item names
    kDirs = 10,      // directories: varint child count, per child
                     // zigzag(child - previous) from the directory's id; varint
                     // 1 when it holds a list, else 0
    kMasks = 11,     // masks: varint flags, varint item count, per item varint
                     // name length, varint type, zigzag a, b, c
    kTextIndex = 12, // since version 3, optional: varint log2 of the bit
                     // count (kIndexMinBits..kIndexMaxBits), then the bits,
                     // bit i in byte i / 8 at (i % 8). A text sets the bit
                     // textIndexBit() of each three consecutive bytes of its
                     // lower-cased form (ASCII
                     // letters, other characters by kodal::text::toLower,
                     // bytes that are not UTF-8 as they are): object items
                     // their first kIndexItemChars characters (what a search
                     // compares of a name), other texts the whole text;
                     // variants their text form.
};

// Sizes of the text index: 2^9 to 2^16 bits, the smallest that keeps at most
// half of them set. An index that cannot (its texts hold most trigrams their
// bytes can form, as random names do) is not written: it would rule nothing
// out.
inline constexpr uint32_t kIndexMinBits = 9;
inline constexpr uint32_t kIndexMaxBits = 16;
inline constexpr std::size_t kIndexItemChars = 255;

// The bit of three consecutive bytes: kvs_textIndexBit (store/kvs.h), the
// low bits of one hash, so an index halves by OR-ing its two halves.
inline uint32_t textIndexBit(unsigned char a, unsigned char b, unsigned char c, uint32_t bits)
{
    return kvs_textIndexBit(a, b, c, static_cast<int32_t>(bits));
}

inline constexpr uint32_t kRequiredSections[] = {kMeta,  kKinds, kNumbers,  kTexts, kObjects,
                                                 kLists, kNames, kNameText, kDirs,  kMasks};

// ---- little-endian fields --------------------------------------------------

inline void putU32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

inline void putU64(unsigned char* p, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

inline uint32_t getU32(const unsigned char* p)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

inline uint64_t getU64(const unsigned char* p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

inline uint64_t zigzag(int64_t v)
{
    return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63);
}

inline int64_t unzigzag(uint64_t v)
{
    return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1);
}

// ---- checksum ---------------------------------------------------------------
// A 64-bit multiply-rotate hash, eight bytes per step. It guards against
// damage, not against forgery.

inline uint64_t rotl64(uint64_t x, int r)
{
    return (x << r) | (x >> (64 - r));
}

// Fed piece by piece (any sizes) while a section streams by; the result is
// that of checksum() over the whole.
class Checksum
{
public:
    explicit Checksum(uint64_t totalSize) : m_h(kP4 ^ (totalSize * kP1)) {}

    void update(const void* data, std::size_t size)
    {
        const auto* p = static_cast<const unsigned char*>(data);
        if (m_pending != 0) {
            while (size != 0 && m_pending < 8) {
                m_tail[m_pending++] = *p++;
                --size;
            }
            if (m_pending < 8)
                return;
            mix(getU64(m_tail));
            m_pending = 0;
        }
        for (; size >= 8; p += 8, size -= 8)
            mix(getU64(p));
        for (; size != 0; --size)
            m_tail[m_pending++] = *p++;
    }

    uint64_t finish() const
    {
        uint64_t h = m_h;
        for (std::size_t i = 0; i < m_pending; ++i) {
            h ^= m_tail[i] * kP3;
            h = rotl64(h, 11) * kP1;
        }
        h ^= h >> 33;
        h *= kP2;
        h ^= h >> 29;
        h *= kP3;
        h ^= h >> 32;
        return h;
    }

private:
    static constexpr uint64_t kP1 = 0x9E3779B185EBCA87ull;
    static constexpr uint64_t kP2 = 0xC2B2AE3D27D4EB4Full;
    static constexpr uint64_t kP3 = 0x165667B19E3779F9ull;
    static constexpr uint64_t kP4 = 0x85EBCA77C2B2AE63ull;

    void mix(uint64_t w)
    {
        m_h ^= rotl64(w * kP2, 31) * kP1;
        m_h = rotl64(m_h, 27) * kP1 + kP4;
    }

    uint64_t m_h;
    unsigned char m_tail[8] = {};
    std::size_t m_pending = 0;
};

inline uint64_t checksum(const void* data, std::size_t size)
{
    Checksum sum(size);
    sum.update(data, size);
    return sum.finish();
}

// ---- varints ----------------------------------------------------------------

// Appends v as an unsigned LEB128 varint; returns the new end.
inline unsigned char* putVarint(unsigned char* p, uint64_t v)
{
    while (v >= 0x80) {
        *p++ = static_cast<unsigned char>(v | 0x80);
        v >>= 7;
    }
    *p++ = static_cast<unsigned char>(v);
    return p;
}

inline constexpr std::size_t kMaxVarint = 10;

} // namespace kvs::format
