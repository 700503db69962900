// Saving and loading databases (format in format.h) and the atomic file write.
#include "platform/kvs/format.h"
#include "platform/kvs/store.h"
#include "platform/kvs/testing.h"

#include <zstd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvs {

namespace {

using namespace format;

// zstd level of saved sections: level 1 keeps a million-file image well
// within half a second to save and is barely larger than level 3 on catalogue
// data (bench/store).
constexpr int kCompressionLevel = 1;
// Sections below this size are stored as they are.
constexpr std::size_t kMinCompressed = 64;
// A file may describe at most this many bytes of memory per byte of file
// (beyond a floor), so a small hostile file cannot make a load allocate
// gigabytes. Saving falls back to uncompressed sections to stay inside it.
constexpr uint64_t kMaxExpansion = 256;
// The load budget is the larger of this floor and kMaxExpansion times the file size. For example,
// a 100 KiB file may describe max(64 MiB, 25.6 MiB) = 64 MiB, while a 1 MiB file may describe 256
// MiB.
constexpr uint64_t kExpansionFloor = uint64_t{64} << 20;
// Each node costs one int32 kind plus one uint64 payload in memory, 12 bytes in all. This is
// counted against the budget together with the raw section sizes.
constexpr uint64_t kBytesPerNode = sizeof(int32_t) + sizeof(uint64_t);
// loadFile refuses anything larger than 8 GiB before it allocates a buffer for it.
constexpr uint64_t kMaxFileBytes = uint64_t{8} << 30;

// -1 turns the test hook off. A non-negative value caps how many bytes writeFully lets one atomic
// write put into its temporary file before it fails with ENOSPC.
std::atomic<int64_t> g_failWritesAfter{-1};

// Only failures are built here; success is a default-constructed IoResult, whose code callers
// compare against KVS_OK.
IoResult failure(int32_t code, std::string detail)
{
    return IoResult{code, std::move(detail)};
}

// Callers save errno before any other call could change it, then pass it in.
std::string errnoText(int err)
{
    return std::strerror(err);
}

// Append-only byte buffer for building sections.
class OutBuf
{
public:
    // Grows only when n exceeds the current capacity, never shrinks, and keeps the bytes already
    // written.
    void reserve(std::size_t n)
    {
        if (n > m_cap)
            grow(n);
    }
    // Makes room for kMaxVarint bytes, the most one putVarint can write, then takes the new size
    // from the end pointer putVarint returns.
    void varint(uint64_t v)
    {
        ensure(kMaxVarint);
        m_size = static_cast<std::size_t>(putVarint(m_data.get() + m_size, v) - m_data.get());
    }
    // Zigzag maps signed values to unsigned, so small negative deltas also encode in few bytes.
    void svarint(int64_t v) { varint(zigzag(v)); }
    void byte(unsigned char b)
    {
        ensure(1);
        m_data[m_size++] = b;
    }
    // Returns before ensure, so an empty append neither allocates nor hands the possibly
    // still-null buffer to memcpy.
    void bytes(const void* p, std::size_t n)
    {
        if (n == 0)
            return;
        ensure(n);
        std::memcpy(m_data.get() + m_size, p, n);
        m_size += n;
    }
    const unsigned char* data() const { return m_data.get(); }
    std::size_t size() const { return m_size; }

private:
    // The new capacity is the largest of the exact need, double the old capacity and 256. For
    // example, size 300 with capacity 300 and 10 extra bytes gives max(310, 600, 256) = 600.
    void ensure(std::size_t extra)
    {
        if (m_cap - m_size < extra)
            grow(std::max({m_size + extra, m_cap * 2, std::size_t{256}}));
    }
    // Moves the content into a new block, so any pointer taken from data() before the call is
    // invalidated. This is why encode reserves the worst case before writing. An allocation
    // failure throws std::bad_alloc.
    void grow(std::size_t cap)
    {
        std::unique_ptr<unsigned char[]> fresh(new unsigned char[cap]);
        adviseHugePages(fresh.get(), cap);
        if (m_size != 0)
            std::memcpy(fresh.get(), m_data.get(), m_size);
        m_data = std::move(fresh);
        m_cap = cap;
    }

    std::unique_ptr<unsigned char[]> m_data;
    std::size_t m_size = 0;
    std::size_t m_cap = 0;
};

// Owns at most one compression and one decompression context and frees both when it leaves scope,
// also when a later step throws. zstd's free functions accept null, so an unused context costs
// nothing.
struct ZstdCtx
{
    ZSTD_CCtx* c = nullptr;
    ZSTD_DCtx* d = nullptr;
    ~ZstdCtx()
    {
        ZSTD_freeCCtx(c);
        ZSTD_freeDCtx(d);
    }
};

// Writes the count, then each element as its signed difference from the previous one, starting
// from the holder's own id. For example, holder 10 with list {12, 11, 40} gives 3, +2, -1, +29.
// readList in parse reverses this with stepId.
void writeList(OutBuf& out, const std::vector<int32_t>& list, int32_t holder)
{
    out.varint(list.size());
    int64_t prev = holder;
    for (int32_t e : list) {
        out.svarint(e - prev);
        prev = e;
    }
}

// One section as it will be stored. packed holds zstd output only while encoding is kZstd;
// stored() and storedSize() pick the bytes that actually go into the file.
struct SectionOut
{
    SectionOut(uint32_t sectionId, const OutBuf* content) : id(sectionId), raw(content) {}

    uint32_t id = 0;
    const OutBuf* raw = nullptr;
    uint32_t encoding = kRaw;
    std::unique_ptr<unsigned char[]> packed;
    std::size_t packedSize = 0;

    const unsigned char* stored() const { return encoding == kZstd ? packed.get() : raw->data(); }
    std::size_t storedSize() const { return encoding == kZstd ? packedSize : raw->size(); }
};

} // namespace

namespace {

// A database ready to be written: its header and stored sections, kept apart
// so the file is written from them without one more copy.
struct FileImage
{
    // Section ids kMeta..kMasks are contiguous, and the section loop in encode relies on this to
    // index by id - 1.
    OutBuf raw[kMasks]; // by section id - 1
    std::vector<SectionOut> sections;
    std::string header;
    // Total file bytes (header plus stored sections); saveBuffer uses it to reserve the output
    // once.
    uint64_t size = 0;

    // The views point into header and the section buffers, so they are valid only while this image
    // lives. Their order, header first and then sections by id, matches the offsets written into
    // the header.
    std::vector<std::string_view> chunks() const
    {
        std::vector<std::string_view> out{header};
        for (const SectionOut& s : sections)
            out.emplace_back(reinterpret_cast<const char*>(s.stored()), s.storedSize());
        return out;
    }
};

// Builds the whole file in two node passes: the first sizes every column for its worst case, and
// the second writes each node's kind and its payload into the column for that kind. The columns
// are then compressed and the header is filled in with offsets and checksums. The rules checked
// here (root nodes, no cycles, expansion budget) mirror those parse enforces, so a saved file
// always loads.
IoResult encode(const KvsImpl& db, int compressionLevel, FileImage& image)
{
    if (db.kindAt(0) != KVS_KIND_TEXT || db.kindAt(1) != KVS_KIND_DIR)
        return failure(KVS_E_NO_DB, "the database has no title or top directory");
    // findCycle returns 0 when no node contains itself. The loader rejects cycles, so saving one
    // would produce a file that cannot be read back.
    if (const int32_t node = db.findCycle())
        return failure(KVS_E_FORMAT, "node " + std::to_string(node) +
                                         " contains itself through its lists; not saved");
    const int32_t n = db.count();
    OutBuf& meta = image.raw[kMeta - 1];
    OutBuf& kinds = image.raw[kKinds - 1];
    OutBuf& numbers = image.raw[kNumbers - 1];
    OutBuf& textLens = image.raw[kTextLens - 1];
    OutBuf& texts = image.raw[kTexts - 1];
    OutBuf& objects = image.raw[kObjects - 1];
    OutBuf& lists = image.raw[kLists - 1];
    OutBuf& names = image.raw[kNames - 1];
    OutBuf& nameText = image.raw[kNameText - 1];
    OutBuf& dirs = image.raw[kDirs - 1];
    OutBuf& masks = image.raw[kMasks - 1];
    // Mask item names are collected apart and appended to nameText after all node names, because
    // parse reads every node name first and only then the mask item names, in node order.
    OutBuf maskNames;

    // Room for the worst case up front (untouched room costs no memory), so
    // the columns never move while they grow.
    uint64_t numberNodes = 0, textNodes = 0, objectNodes = 0, slotEntries = 0, listEntries = 0,
             dirEntries = 0, maskEntries = 0;
    for (int32_t id = 0; id < n; ++id) {
        const uint64_t p = db.pay(id);
        switch (db.kinds[static_cast<std::size_t>(id)]) {
        case KVS_KIND_INT32:
        case KVS_KIND_INT64:
            ++numberNodes;
            break;
        case KVS_KIND_TEXT:
        case KVS_KIND_VARIANT:
            ++textNodes;
            break;
        case KVS_KIND_OBJECT:
            ++objectNodes;
            // One slot for the count word plus one per item, matching the [count, items...] layout
            // read at the slot offset in the second pass.
            slotEntries += static_cast<uint64_t>(db.slots[static_cast<uint32_t>(p)]) + 1;
            break;
        case KVS_KIND_LIST:
            listEntries += 1 + db.lists[static_cast<std::size_t>(p)].size();
            break;
        case KVS_KIND_DIR: {
            const DirInfo& d = db.dirs[static_cast<std::size_t>(p)];
            // The two extra entries are the child count and the has-list flag.
            dirEntries += 2 + d.children.size();
            if (d.list >= 0)
                listEntries += 1 + db.lists[static_cast<std::size_t>(d.list)].size();
            break;
        }
        case KVS_KIND_MASK:
            // Two entries for flags and item count, plus five per item: name length, type, a, b
            // and c.
            maskEntries += 2 + 5 * db.masks[static_cast<std::size_t>(p)].items.size();
            break;
        default:
            break;
        }
    }
    kinds.reserve(static_cast<std::size_t>(n));
    numbers.reserve(static_cast<std::size_t>(numberNodes * kMaxVarint));
    textLens.reserve(static_cast<std::size_t>(textNodes * kMaxVarint));
    // Only live text is written. The subtraction is clamped so that a garbage count above the
    // arena size reserves 0 bytes instead of wrapping around.
    texts.reserve(db.text.size() - std::min<uint64_t>(db.text.size(), db.textGarbage));
    objects.reserve(static_cast<std::size_t>((objectNodes + slotEntries) * kMaxVarint));
    lists.reserve(static_cast<std::size_t>(listEntries * kMaxVarint));
    dirs.reserve(static_cast<std::size_t>(dirEntries * kMaxVarint));
    masks.reserve(static_cast<std::size_t>(maskEntries * kMaxVarint));

    // Every node writes one kind byte. Free nodes and kinds not listed write nothing else, and
    // parse likewise reads nothing further for them.
    for (int32_t id = 0; id < n; ++id) {
        const int32_t k = db.kinds[static_cast<std::size_t>(id)];
        kinds.byte(static_cast<unsigned char>(k));
        const uint64_t p = db.pay(id);
        switch (k) {
        case KVS_KIND_INT32:
        case KVS_KIND_INT64:
            numbers.svarint(static_cast<int64_t>(p));
            break;
        case KVS_KIND_TEXT:
        case KVS_KIND_VARIANT: {
            // Text bytes are concatenated in node order with their lengths kept apart. The loader
            // rebuilds each node's offset by summing the lengths in the same order.
            const std::string_view b = db.bytesOf(id);
            textLens.varint(b.size());
            texts.bytes(b.data(), b.size());
            break;
        }
        case KVS_KIND_OBJECT: {
            // The object payload packs the slot offset into its low 32 bits and the mask id into
            // its high 32 bits.
            const auto off = static_cast<uint32_t>(p);
            const int32_t cnt = db.slots[off];
            objects.varint(p >> 32);
            objects.varint(static_cast<uint64_t>(cnt));
            for (int32_t s = 0; s < cnt; ++s) {
                const int32_t item = db.slots[off + 1 + static_cast<uint32_t>(s)];
                // An item freed behind the object's back reads as never made.
                if (item > 0 && isItemKind(db.kindAt(item)))
                    objects.svarint(static_cast<int64_t>(item) - id);
                else
                    objects.varint(0);
            }
            break;
        }
        case KVS_KIND_LIST:
            writeList(lists, db.lists[static_cast<std::size_t>(p)], id);
            break;
        case KVS_KIND_DIR: {
            const DirInfo& d = db.dirs[static_cast<std::size_t>(p)];
            dirs.varint(d.children.size());
            // Children are delta-coded from the directory's own id, like list elements.
            int64_t prev = id;
            for (int32_t c : d.children) {
                dirs.svarint(c - prev);
                prev = c;
            }
            // The has-list flag precedes the list, which goes into the shared lists column in the
            // same node order.
            dirs.varint(d.list >= 0 ? 1 : 0);
            if (d.list >= 0)
                writeList(lists, db.lists[static_cast<std::size_t>(d.list)], id);
            break;
        }
        case KVS_KIND_MASK: {
            const MaskInfo& m = db.masks[static_cast<std::size_t>(p)];
            masks.svarint(m.flags);
            masks.varint(m.items.size());
            for (const MaskItem& item : m.items) {
                masks.varint(item.name.size());
                maskNames.bytes(item.name.data(), item.name.size());
                masks.varint(static_cast<uint64_t>(item.type));
                masks.svarint(item.a);
                masks.svarint(item.b);
                masks.svarint(item.c);
            }
            break;
        }
        default:
            break;
        }
    }
    // The node count and total slot entries come first, so the loader can check its memory budget
    // before unpacking anything else.
    meta.varint(static_cast<uint64_t>(n));
    meta.varint(slotEntries);
    std::vector<int32_t> named;
    named.reserve(db.names.size());
    for (const auto& entry : db.names)
        named.push_back(entry.first);
    // Sorting makes every gap non-negative: each id is stored as id - prev - 1. For example, ids
    // 1, 4, 5 become 1, 2, 0, and parse rebuilds them as prev + 1 + step.
    std::sort(named.begin(), named.end());
    int64_t prevNamed = -1;
    for (int32_t id : named) {
        const NameRec& rec = db.names.at(id);
        names.varint(static_cast<uint64_t>(id - prevNamed - 1));
        // A negative parent is written as 0. The loader treats parent 0 as "in no directory".
        names.varint(static_cast<uint64_t>(std::max(rec.parent, 0)));
        names.varint(rec.name.size());
        nameText.bytes(rec.name.data(), rec.name.size());
        prevNamed = id;
    }
    nameText.bytes(maskNames.data(), maskNames.size());

    std::vector<SectionOut>& sections = image.sections;
    uint64_t rawTotal = 0;
    // Sections are added in id order. The stored pointers refer to image.raw, a fixed array inside
    // the image, so they stay valid while the vector grows.
    for (uint32_t id = kMeta; id <= kMasks; ++id) {
        sections.emplace_back(id, &image.raw[id - 1]);
        rawTotal += image.raw[id - 1].size();
    }
    ZstdCtx z;
    // A compression context is created only when compressing. Its creation failure is reported as
    // std::bad_alloc, like any other allocation failure.
    if (compressionLevel > 0) {
        z.c = ZSTD_createCCtx();
        if (z.c == nullptr)
            throw std::bad_alloc();
    }
    const std::size_t count = sections.size();
    // The header consists of the fixed part, one entry per section and a trailing 8-byte checksum.
    const std::size_t headerSize = kFixedHeaderSize + kSectionEntrySize * count + 8;
    // The first attempt compresses. If the compressed file would break the loader's expansion
    // rule, the second attempt stores every section raw. Since the rule is checked only while
    // compressing, the second attempt always returns.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool compress = compressionLevel > 0 && attempt == 0;
        uint64_t fileSize = headerSize;
        for (SectionOut& s : sections) {
            // Each attempt starts every section over as raw, so the raw attempt drops any
            // compressed copy left from the first one.
            s.encoding = kRaw;
            s.packed.reset();
            if (compress && s.raw->size() >= kMinCompressed) {
                const std::size_t bound = ZSTD_compressBound(s.raw->size());
                s.packed.reset(new unsigned char[bound]);
                adviseHugePages(s.packed.get(), bound);
                const std::size_t r = ZSTD_compressCCtx(z.c, s.packed.get(), bound, s.raw->data(),
                                                        s.raw->size(), compressionLevel);
                // A compressed copy is kept only if zstd succeeded and the result is strictly
                // smaller; otherwise the section stays raw.
                if (!ZSTD_isError(r) && r < s.raw->size()) {
                    s.encoding = kZstd;
                    s.packedSize = r;
                } else {
                    s.packed.reset();
                }
            }
            fileSize += s.storedSize();
        }
        // Every file written must be one the loader accepts.
        const uint64_t expanded = static_cast<uint64_t>(n) * kBytesPerNode + rawTotal;
        // For example, 1,000,000 nodes (12 MB) with 500 MB of raw sections gives 512 MB. If the
        // compressed file is 1.5 MB, the limit is max(64 MiB, 384 MB), so the image is redone
        // uncompressed.
        if (compress && expanded > std::max(kExpansionFloor, kMaxExpansion * fileSize))
            continue;
        image.size = fileSize;
        // The layout written is the magic, the writer version at 8, the minimum reader version at
        // 12, the header size at 16, the section count at 20 and the file size at 24, followed by
        // the section entries.
        image.header.assign(headerSize, '\0');
        auto* h = reinterpret_cast<unsigned char*>(image.header.data());
        std::memcpy(h, kMagic, sizeof kMagic);
        putU32(h + 8, kVersion);
        putU32(h + 12, kMinReaderVersion);
        putU32(h + 16, static_cast<uint32_t>(headerSize));
        putU32(h + 20, static_cast<uint32_t>(count));
        putU64(h + 24, fileSize);
        uint64_t offset = headerSize;
        for (std::size_t i = 0; i < count; ++i) {
            const SectionOut& s = sections[i];
            // Each entry holds the id, encoding, file offset, stored size, raw size and a checksum
            // of the stored bytes.
            unsigned char* e = h + kFixedHeaderSize + kSectionEntrySize * i;
            putU32(e, s.id);
            putU32(e + 4, s.encoding);
            putU64(e + 8, offset);
            putU64(e + 16, s.storedSize());
            putU64(e + 24, s.raw->size());
            putU64(e + 32, checksum(s.stored(), s.storedSize()));
            offset += s.storedSize();
        }
        // The header checksum covers every byte before it, including all section entries.
        putU64(h + headerSize - 8, checksum(h, headerSize - 8));
        return {};
    }
    return failure(KVS_E_LIMIT, "database cannot be written"); // not reached
}

} // namespace

// Clears out first, so a failed encode leaves it empty. A level of 0 or below stores every section
// raw.
IoResult saveBuffer(const KvsImpl& db, std::string& out, int compressionLevel)
{
    out.clear();
    FileImage image;
    IoResult r = encode(db, compressionLevel, image);
    if (r.code != KVS_OK)
        return r;
    out.reserve(static_cast<std::size_t>(image.size));
    for (std::string_view chunk : image.chunks())
        out.append(chunk);
    return {};
}

// ---- loading ------------------------------------------------------------------

namespace {

// One parsed table entry. data points into the caller's buffer for raw sections, or into owned
// when the section was decompressed; present catches a section listed twice.
struct SectionIn
{
    bool present = false;
    uint32_t encoding = kRaw;
    uint64_t offset = 0;
    uint64_t stored = 0;
    uint64_t raw = 0;
    uint64_t sum = 0;
    const unsigned char* data = nullptr; // raw content
    std::unique_ptr<char[]> owned;       // when it had to be decompressed
};

// One slot per known id, 0..kMasks. Slot 0 is never used, since id 0 is skipped.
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

// Checks run in a fixed order: header, section table, meta counts and memory budget, unpacking,
// kinds, names, the per-node columns and finally cross-checks and cycles. db is filled along the
// way; loadBuffer discards it on any failure.
IoResult parse(KvsImpl& db, const unsigned char* data, std::size_t size, bool verify,
               int32_t maxNodes)
{
    // The smallest possible header is the fixed part plus its checksum, with no section entries.
    if (size < kFixedHeaderSize + 8)
        return failure(KVS_E_FORMAT, size == 0 ? "empty file" : "not a kvs database (too short)");
    if (std::memcmp(data, kMagic, sizeof kMagic) != 0)
        return failure(KVS_E_FORMAT, "not a kvs database");
    // A file from a newer writer still loads, unless it says it needs a reader newer than
    // kVersion.
    const uint32_t minVersion = getU32(data + 12);
    if (minVersion > kVersion)
        return failure(KVS_E_VERSION, "file needs format version " + std::to_string(minVersion));
    const uint32_t headerSize = getU32(data + 16);
    const uint32_t sectionCount = getU32(data + 20);
    // headerSize must equal exactly what sectionCount implies, so the section entries and checksum
    // are located unambiguously.
    if (sectionCount == 0 || sectionCount > kMaxSections ||
        headerSize != kFixedHeaderSize + kSectionEntrySize * sectionCount + 8)
        return damaged("header");
    if (headerSize > size)
        return damaged("truncated header");
    if (verify && checksum(data, headerSize - 8) != getU64(data + headerSize - 8))
        return damaged("header checksum mismatch");
    const uint64_t fileSize = getU64(data + 24);
    // Both truncation and trailing bytes are refused: the recorded size must match exactly.
    if (fileSize != size)
        return damaged(fileSize > size ? "truncated" : "trailing bytes");

    SectionIn sections[kKnownSections];
    uint64_t expected = headerSize;
    uint64_t rawTotal = 0;
    const uint64_t budget = std::max(kExpansionFloor, kMaxExpansion * static_cast<uint64_t>(size));
    for (uint32_t i = 0; i < sectionCount; ++i) {
        const unsigned char* e = data + kFixedHeaderSize + kSectionEntrySize * i;
        const uint32_t id = getU32(e);
        SectionIn s;
        s.encoding = getU32(e + 4);
        s.offset = getU64(e + 8);
        s.stored = getU64(e + 16);
        s.raw = getU64(e + 24);
        s.sum = getU64(e + 32);
        // Sections must follow one another without gaps, in table order, right after the header.
        // Since expected never passes size, size - s.offset cannot underflow.
        if (s.offset != expected || s.stored > size - s.offset)
            return damaged("section table");
        expected += s.stored;
        // Encodings are checked even for sections that are skipped. A raw section must have equal
        // stored and raw sizes.
        if (s.encoding > kZstd || (s.encoding == kRaw && s.raw != s.stored))
            return damaged("section encoding");
        // Unknown ids still had their position and encoding checked above, so skipping one cannot
        // hide a gap.
        if (id == 0 || id >= kKnownSections)
            continue; // a later version's section this reader may skip
        if (sections[id].present)
            return damaged("section " + std::to_string(id) + " twice");
        // The separate s.raw check keeps rawTotal + s.raw from overflowing before it is compared.
        if (s.raw > budget || rawTotal + s.raw > budget)
            return damaged("sections larger than the file can hold");
        rawTotal += s.raw;
        s.present = true;
        sections[id] = std::move(s);
    }
    // The last section must end exactly at the end of the file.
    if (expected != size)
        return damaged("section table");
    for (uint32_t id : kRequiredSections) {
        if (!sections[id].present)
            return damaged("section " + std::to_string(id) + " missing");
    }

    ZstdCtx z;
    // Checks the stored bytes against their checksum when verify is set. Raw sections are used in
    // place. A zstd frame must declare exactly the table's raw size before a buffer of that size
    // is allocated and filled.
    auto unpack = [&](uint32_t id) {
        SectionIn& s = sections[id];
        const unsigned char* stored = data + s.offset;
        if (verify && checksum(stored, static_cast<std::size_t>(s.stored)) != s.sum)
            return false;
        if (s.encoding == kRaw) {
            s.data = stored;
            return true;
        }
        if (ZSTD_getFrameContentSize(stored, static_cast<std::size_t>(s.stored)) != s.raw)
            return false;
        if (z.d == nullptr) {
            z.d = ZSTD_createDCtx();
            if (z.d == nullptr)
                throw std::bad_alloc();
        }
        // At least one byte is allocated, so an empty section still gets a valid buffer.
        s.owned.reset(new char[std::max<uint64_t>(s.raw, 1)]);
        adviseHugePages(s.owned.get(), static_cast<std::size_t>(s.raw));
        const std::size_t r =
            ZSTD_decompressDCtx(z.d, s.owned.get(), static_cast<std::size_t>(s.raw), stored,
                                static_cast<std::size_t>(s.stored));
        if (ZSTD_isError(r) || r != s.raw)
            return false;
        s.data = reinterpret_cast<const unsigned char*>(s.owned.get());
        return true;
    };
    // Valid only after unpack(id) has set data.
    auto reader = [&](uint32_t id) {
        return Reader(sections[id].data, static_cast<std::size_t>(sections[id].raw));
    };

    // The node count first: with it the memory the file asks for is known
    // before any large section is unpacked.
    if (!unpack(kMeta))
        return damaged("section " + std::to_string(kMeta));
    Reader meta = reader(kMeta);
    const uint64_t nodeCount = meta.varint();
    // At least two nodes are needed for the title and the top directory. maxNodes caps the count
    // so it fits int32 and the product below cannot overflow.
    if (!meta.ok() || nodeCount < 2 || nodeCount > static_cast<uint64_t>(maxNodes))
        return damaged("node count");
    const auto n = static_cast<int32_t>(nodeCount);
    const uint64_t slotEntries = meta.varint();
    if (!meta.ok())
        return damaged("node count");
    if (nodeCount * kBytesPerNode + rawTotal > budget)
        return damaged("more nodes than the file can hold");
    // The kind table holds one byte per node.
    if (sections[kKinds].raw != nodeCount)
        return damaged("kind table size");
    if (sections[kTexts].raw > kMaxArenaBytes)
        return damaged("texts larger than a database holds");
    // The remaining sections are decompressed only now, after the budget checks have passed.
    for (uint32_t id = kMeta + 1; id < kKnownSections; ++id) {
        if (!unpack(id))
            return damaged("section " + std::to_string(id));
    }

    db.kinds.reserve(static_cast<std::size_t>(n));
    adviseHugePages(db.kinds.data(), db.kinds.capacity() * sizeof(int32_t));
    db.payload.reserve(static_cast<std::size_t>(n));
    adviseHugePages(db.payload.data(), db.payload.capacity() * sizeof(uint64_t));
    std::size_t dirCount = 0, maskCount = 0, listNodes = 0, objectCount = 0;
    for (int32_t id = 0; id < n; ++id) {
        // Kinds are read as unsigned bytes, so each k lies in 0..255 before isKnownKind checks it.
        const int32_t k = sections[kKinds].data[id];
        if (!isKnownKind(k))
            return damaged("unknown kind " + std::to_string(k) + " of node " + std::to_string(id));
        db.kinds.push_back(k);
        objectCount += k == KVS_KIND_OBJECT;
        dirCount += k == KVS_KIND_DIR;
        maskCount += k == KVS_KIND_MASK;
        listNodes += k == KVS_KIND_LIST;
    }
    if (db.kinds[0] != KVS_KIND_TEXT || db.kinds[1] != KVS_KIND_DIR)
        return damaged("no title or top directory");

    // Names first: directories check their children against them.
    Reader names = reader(kNames);
    Reader nameText = reader(kNameText);
    std::size_t namedDirs = 0, namedMasks = 0, childNodes = 0;
    int64_t prev = -1;
    // Reverses the names encoding: ids rise strictly, because each step is non-negative and adds
    // at least 1.
    while (!names.atEnd()) {
        const uint64_t step = names.bounded(static_cast<uint64_t>(n));
        const uint64_t parent = names.bounded(static_cast<uint64_t>(n) - 1);
        const uint64_t len = names.bounded(kMaxNameBytes);
        const unsigned char* bytes = nameText.bytes(static_cast<std::size_t>(len));
        const int64_t id = prev + 1 + static_cast<int64_t>(step);
        // The Reader errors and the id range are checked once after all four reads.
        if (!names.ok() || !nameText.ok() || id >= n)
            return damaged("names");
        const int32_t k = db.kinds[static_cast<std::size_t>(id)];
        // Only named kinds may carry a name. A non-zero parent must be a directory, and node 1,
        // the top directory, must have no parent.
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
        // Counts names that claim a parent. This is compared later with the children the
        // directories actually list.
        childNodes += parent != 0;
        prev = id;
    }
    // Every directory and mask must be named.
    if (namedDirs != dirCount || namedMasks != maskCount)
        return damaged("directory or mask without a name");

    // One pass over the nodes reads every per-node column.
    Reader numbers = reader(kNumbers);
    Reader textLens = reader(kTextLens);
    Reader objects = reader(kObjects);
    Reader lists = reader(kLists);
    Reader dirs = reader(kDirs);
    Reader masks = reader(kMasks);
    const uint64_t textBytes = sections[kTexts].raw;
    const auto* texts = reinterpret_cast<const char*>(sections[kTexts].data);
    uint64_t textOffset = 0;
    db.dirs.resize(dirCount);
    db.masks.resize(maskCount);
    db.lists.reserve(listNodes + dirCount);
    // The count from the header, held to what the section can describe.
    if (slotEntries > objectCount + objects.remaining() || slotEntries > kMaxSlotEntries)
        return damaged("item slot count");
    db.slots.reserve(static_cast<std::size_t>(slotEntries));
    adviseHugePages(db.slots.data(), db.slots.capacity() * sizeof(int32_t));
    // A bitset of nodes already listed as a child, so a node placed twice or in two directories is
    // rejected.
    std::vector<uint64_t> isChild((static_cast<std::size_t>(n) + 63) / 64, 0);
    auto childSeen = [&](int32_t c) { return (isChild[static_cast<std::size_t>(c) / 64] >> (c % 64)) & 1; };
    auto markChild = [&](int32_t c) { isChild[static_cast<std::size_t>(c) / 64] |= uint64_t{1} << (c % 64); };
    std::size_t childrenSeen = 0, dirIndex = 0, maskIndex = 0;

    // Reverses writeList. The count is held to the remaining bytes, because each element takes at
    // least one. The list is appended to db.lists, and the caller records its index as the payload
    // before calling.
    auto readList = [&](int32_t holder) {
        const uint64_t cnt = lists.bounded(lists.remaining());
        std::vector<int32_t> list(static_cast<std::size_t>(cnt));
        int32_t e = holder;
        for (auto& slot : list) {
            if (!stepId(e, lists.svarint(), n, e))
                return false;
            slot = e;
        }
        db.lists.push_back(std::move(list));
        return lists.ok();
    };

    // Each node pushes exactly one payload at the end of its iteration, so the payload index
    // always equals the node id.
    for (int32_t id = 0; id < n; ++id) {
        const auto i = static_cast<std::size_t>(id);
        uint64_t p = 0; // the node's payload, appended after the switch
        switch (db.kinds[i]) {
        case KVS_KIND_FREE:
            db.freeIds.push_back(id); // ascending: already a min-heap
            break;
        case KVS_KIND_INT32:
        case KVS_KIND_INT64: {
            const int64_t v = numbers.svarint();
            // INT32 nodes must fit int32; INT64 nodes take any value.
            if (!numbers.ok() || (db.kinds[i] == KVS_KIND_INT32 && !fitsInt32(v)))
                return damaged("number of node " + std::to_string(id));
            p = static_cast<uint64_t>(v);
            break;
        }
        case KVS_KIND_TEXT:
        case KVS_KIND_VARIANT: {
            const uint64_t len = textLens.varint();
            // textOffset never exceeds textBytes, so the remaining-length subtraction cannot
            // underflow.
            if (!textLens.ok() || len > textBytes - textOffset || len > kMaxTextBytes)
                return damaged("text of node " + std::to_string(id));
            if (db.kinds[i] == KVS_KIND_VARIANT &&
                !isValidVariant({texts + textOffset, static_cast<std::size_t>(len)}))
                return damaged("variant of node " + std::to_string(id));
            // The payload packs the arena offset shifted left by 24 with the length, clamped to
            // kShortLenMax, in the low bits. Longer lengths go to longText. For example, offset
            // 1000 with length 5 gives (1000 << 24) | 5. Offsets stay valid because the texts
            // section becomes the arena unchanged.
            p = (textOffset << 24) | std::min(len, kShortLenMax);
            if (len >= kShortLenMax)
                db.longText[id] = len;
            textOffset += len;
            break;
        }
        case KVS_KIND_OBJECT: {
            // The block is not held to its mask's size: a mask deleted and
            // its id reused leaves objects with more items than the new mask.
            const uint64_t maskId = objects.bounded(static_cast<uint64_t>(n) - 1);
            const uint64_t cnt = objects.bounded(kMaxMaskItems);
            if (!objects.ok() || db.slots.size() + cnt + 1 > kMaxSlotEntries)
                return damaged("object " + std::to_string(id));
            const auto off = static_cast<uint32_t>(db.slots.size());
            db.slots.push_back(static_cast<int32_t>(cnt));
            for (uint64_t s = 0; s < cnt; ++s) {
                const uint64_t v = objects.varint();
                int32_t item = 0;
                // 0 marks an empty slot. Otherwise the item must land in range and be an item
                // kind; all kinds are known already, so forward references check too.
                if (v != 0 && (!stepId(id, unzigzag(v), n, item) ||
                               !isItemKind(db.kinds[static_cast<std::size_t>(item)])))
                    return damaged("item of object " + std::to_string(id));
                db.slots.push_back(item);
            }
            if (!objects.ok())
                return damaged("object " + std::to_string(id));
            // Uses the same packing as encode: mask id high, slot offset low.
            p = (maskId << 32) | off;
            break;
        }
        case KVS_KIND_LIST:
            // The list's index is taken before readList appends it.
            p = db.lists.size();
            if (!readList(id))
                return damaged("list of node " + std::to_string(id));
            break;
        case KVS_KIND_DIR: {
            // Directories take indexes in the order they appear, and dirIndex stays below dirCount
            // because the kind pass counted them.
            DirInfo& d = db.dirs[dirIndex];
            p = dirIndex++;
            const uint64_t cnt = dirs.bounded(dirs.remaining());
            d.children.resize(static_cast<std::size_t>(cnt));
            int32_t c = id;
            for (auto& child : d.children) {
                if (!stepId(c, dirs.svarint(), n, c))
                    return damaged("children of node " + std::to_string(id));
                // A child must be a named node whose recorded parent is this directory and which
                // no directory has listed before.
                auto rec = db.names.find(c);
                if (rec == db.names.end() || rec->second.parent != id ||
                    childSeen(c))
                    return damaged("children of node " + std::to_string(id));
                markChild(c);
                child = c;
            }
            childrenSeen += d.children.size();
            const uint64_t hasList = dirs.bounded(1);
            if (!dirs.ok())
                return damaged("directory " + std::to_string(id));
            if (hasList != 0) {
                // The directory's list is stored in db.lists like a list node's, and its index is
                // kept in d.list.
                d.list = static_cast<int32_t>(db.lists.size());
                if (!readList(id))
                    return damaged("list of node " + std::to_string(id));
            }
            break;
        }
        case KVS_KIND_MASK: {
            MaskInfo& m = db.masks[maskIndex];
            p = maskIndex++;
            const int64_t flags = masks.svarint();
            const uint64_t cnt = masks.bounded(kMaxMaskItems);
            // Each item takes at least one byte, so a count above the remaining bytes is refused
            // before resize.
            if (!masks.ok() || !fitsInt32(flags) || cnt > masks.remaining())
                return damaged("mask " + std::to_string(id));
            m.flags = static_cast<int32_t>(flags);
            m.items.resize(static_cast<std::size_t>(cnt));
            for (MaskItem& item : m.items) {
                const uint64_t len = masks.bounded(kMaxNameBytes);
                // Mask item names continue in nameText after the node names, matching the order
                // encode appended them.
                const unsigned char* bytes = nameText.bytes(static_cast<std::size_t>(len));
                const uint64_t type = masks.bounded(255);
                const int64_t a = masks.svarint(), b = masks.svarint(), c = masks.svarint();
                if (!masks.ok() || !nameText.ok() || !isItemType(static_cast<int32_t>(type)) ||
                    !fitsInt32(a) || !fitsInt32(b) || !fitsInt32(c))
                    return damaged("mask " + std::to_string(id));
                item.name.assign(reinterpret_cast<const char*>(bytes),
                                 static_cast<std::size_t>(len));
                item.type = static_cast<int32_t>(type);
                item.a = static_cast<int32_t>(a);
                item.b = static_cast<int32_t>(b);
                item.c = static_cast<int32_t>(c);
            }
            break;
        }
        default:
            break;
        }
        db.payload.push_back(p);
    }
    // Every column must be fully consumed and the texts exactly used up, so no stray data goes
    // unnoticed.
    if (!numbers.atEnd() || !textLens.atEnd() || !objects.atEnd() || !lists.atEnd() ||
        !dirs.atEnd() || !masks.atEnd() || !nameText.atEnd() || textOffset != textBytes)
        return damaged("sections longer than their nodes");
    // Together with the no-repeat check, this makes every named node with a parent appear in its
    // directory exactly once.
    if (childrenSeen != childNodes)
        return damaged("named node missing from its directory");
    if (db.slots.size() != slotEntries)
        return damaged("item slot count");
    // Checked only now, when all lists and children are known.
    if (const int32_t node = db.findCycle())
        return damaged("node " + std::to_string(node) + " contains itself");

    // The text section becomes the text arena as it is.
    std::unique_ptr<char[]> arena;
    // A decompressed texts buffer is taken over without copying. A raw section still points into
    // the caller's buffer, so it is copied.
    SectionIn& ts = sections[kTexts];
    if (ts.owned) {
        arena = std::move(ts.owned);
    } else {
        arena.reset(new char[std::max<uint64_t>(textBytes, 1)]);
        if (textBytes != 0)
            std::memcpy(arena.get(), texts, static_cast<std::size_t>(textBytes));
    }
    db.text.adopt(std::move(arena), static_cast<std::size_t>(textBytes));
    return {};
}

} // namespace

// Parses into a fresh database, so db is replaced as a whole only on success and reset to the
// default on any failure. An allocation failure during parsing becomes KVS_E_LIMIT; other
// exceptions pass through.
IoResult loadBuffer(KvsImpl& db, const unsigned char* data, std::size_t size, bool verifyChecksums,
                    int32_t maxNodes)
{
    KvsImpl fresh;
    IoResult r;
    try {
        r = parse(fresh, data, size, verifyChecksums, maxNodes);
    } catch (const std::bad_alloc&) {
        r = failure(KVS_E_LIMIT, "not enough memory to load");
    }
    if (r.code == KVS_OK)
        db = std::move(fresh);
    else
        db.makeDefault();
    return r;
}

namespace {

// Owns one descriptor and closes it on destruction or move-assignment. reset() ignores the close
// result, while close() reports it.
class Fd
{
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd& operator=(Fd&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = other.m_fd;
            other.m_fd = -1;
        }
        return *this;
    }
    int get() const { return m_fd; }
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    // Closes and reports the close's own error (delayed write errors show here).
    int close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd >= 0 ? ::close(fd) : 0;
    }

private:
    int m_fd;
};

// Reads at explicit offsets in pieces of at most 1 GiB and retries EINTR. An early end of file
// fails with errno set to EIO.
bool readFully(int fd, unsigned char* p, std::size_t n, uint64_t offset)
{
    std::size_t done = 0;
    while (done < n) {
        const ssize_t r = ::pread(fd, p + done, std::min<std::size_t>(n - done, std::size_t{1} << 30),
                                  static_cast<off_t>(offset + done));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (r == 0) {
            errno = EIO; // the file shrank while being read
            return false;
        }
        done += static_cast<std::size_t>(r);
    }
    return true;
}

// Writes everything, retrying short writes and EINTR. The test hook limits the
// bytes the temporary file may take.
// written counts the bytes the file already holds, for the test hook.
bool writeFully(int fd, const char* p, std::size_t n, int64_t& written)
{
    // The limit is read once per call. Chunks are shortened so written reaches the limit exactly,
    // and the next round fails. For example, with limit 100 and written 90, a 1000-byte chunk
    // writes 10 and then gets ENOSPC.
    const int64_t limit = g_failWritesAfter.load();
    std::size_t done = 0;
    while (done < n) {
        std::size_t chunk = std::min<std::size_t>(n - done, std::size_t{1} << 30);
        if (limit >= 0) {
            if (written >= limit) {
                errno = ENOSPC;
                return false;
            }
            chunk = std::min<std::size_t>(chunk, static_cast<std::size_t>(limit - written));
        }
        // A short write just advances done, and the loop sends the rest.
        const ssize_t w = ::write(fd, p + done, chunk);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (w == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(w);
        written += w;
    }
    return true;
}

} // namespace

// Every failure path goes through refuse, which resets db to the default like loadBuffer does.
// Loading from disk always verifies checksums and uses kMaxNodes.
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
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0)
        return refuse(KVS_E_IO, errnoText(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return refuse(KVS_E_IO, errnoText(errno));
    if (!S_ISREG(st.st_mode))
        return refuse(KVS_E_IO, "not a regular file");
    const auto size = static_cast<uint64_t>(st.st_size);
    if (size > kMaxFileBytes)
        return refuse(KVS_E_FORMAT, "file too large for a kvs database");
    // Look at the magic before reading what may be a large unrelated file.
    unsigned char magic[sizeof kMagic] = {};
    // A file shorter than the magic skips this check and is refused by parse as too short.
    if (size >= sizeof magic) {
        if (!readFully(fd.get(), magic, sizeof magic, 0))
            return refuse(KVS_E_IO, errnoText(errno));
        if (std::memcmp(magic, kMagic, sizeof magic) != 0)
            return refuse(KVS_E_FORMAT, "not a kvs database");
    }
    std::unique_ptr<unsigned char[]> bytes;
    try {
        // At least one byte is allocated so an empty file still gets a valid buffer.
        bytes.reset(new unsigned char[std::max<uint64_t>(size, 1)]);
        adviseHugePages(bytes.get(), static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return refuse(KVS_E_LIMIT, "not enough memory to read the file");
    }
    if (!readFully(fd.get(), bytes.get(), static_cast<std::size_t>(size), 0))
        return refuse(KVS_E_IO, errnoText(errno));
    // The descriptor is closed before parsing, since the data is fully in memory.
    fd.reset();
    return loadBuffer(db, bytes.get(), static_cast<std::size_t>(size), true, kMaxNodes);
}

IoResult writeFileAtomically(std::string_view file, std::string_view bytes)
{
    return writeChunksAtomically(file, {bytes});
}

// Writes into a new temporary file in the target's folder, syncs and closes it, renames it over
// the target, then syncs the folder. A reader of the target sees either the old file or the
// complete new one. On any failure before the rename, the temporary file is removed.
IoResult writeChunksAtomically(std::string_view file, const std::vector<std::string_view>& chunks)
{
    const std::string target(file);
    const std::size_t slash = target.find_last_of('/');
    // For example, "db.kvs" gives ".", "/db.kvs" gives "/" and "a/b/db.kvs" gives "a/b".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    // A path ending in '/' leaves an empty base and is refused.
    if (base.empty() || base == "." || base == "..")
        return failure(KVS_E_IO, "no file name");
    // The process id plus a counter shared by all calls makes each name distinct. O_EXCL refuses
    // existing names, and only EEXIST leads to another of the 100 attempts.
    static std::atomic<unsigned> counter{0};
    std::string temp;
    Fd fd;
    for (int attempt = 0; attempt < 100 && fd.get() < 0; ++attempt) {
        // The base is cut to 180 characters to keep the temporary name's length bounded.
        temp = folder + "/." + base.substr(0, 180) + ".tmp-" + std::to_string(::getpid()) + "-" +
               std::to_string(counter++);
        fd = Fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (fd.get() < 0 && errno != EEXIST)
            return failure(KVS_E_IO, "cannot create a file in " + folder + ": " + errnoText(errno));
    }
    if (fd.get() < 0)
        return failure(KVS_E_IO, "cannot create a temporary file in " + folder);
    // errno is saved first, because closing and unlinking may change it.
    auto abandon = [&](const std::string& what) {
        const int err = errno;
        fd.reset();
        ::unlink(temp.c_str());
        return failure(KVS_E_IO, what + ": " + errnoText(err));
    };
    // The new file keeps the permissions of the one it replaces.
    struct stat st {};
    // Copies the permission bits from an existing regular target; an fchmod failure is ignored.
    // Otherwise the file keeps 0666 as reduced by the umask.
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        (void)::fchmod(fd.get(), st.st_mode & 07777);
    int64_t written = 0;
    for (std::string_view chunk : chunks) {
        if (!writeFully(fd.get(), chunk.data(), chunk.size(), written))
            return abandon("cannot write " + temp);
    }
    // The data must reach the disk before the rename makes it visible under the target name.
    if (::fsync(fd.get()) != 0)
        return abandon("cannot sync " + temp);
    // close() reports delayed write errors that fsync may not have.
    if (fd.close() != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return failure(KVS_E_IO, "cannot close " + temp + ": " + errnoText(err));
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return failure(KVS_E_IO, "cannot replace " + target + ": " + errnoText(err));
    }
    // Syncing the folder makes the rename itself durable. A folder that cannot be opened is
    // skipped, and EINVAL or ENOTSUP from fsync are accepted; other errors are reported, though
    // the target is already replaced.
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0 && ::fsync(dir.get()) != 0 && errno != EINVAL && errno != ENOTSUP)
        return failure(KVS_E_IO, "saved, but the folder " + folder + " could not be synced: " +
                                     errnoText(errno));
    return {};
}

// Encodes at kCompressionLevel and writes the header and section buffers directly as chunks,
// without joining them into one string.
IoResult saveFile(KvsImpl& db, std::string_view file)
{
    FileImage image;
    IoResult r = encode(db, kCompressionLevel, image);
    if (r.code != KVS_OK)
        return r;
    return writeChunksAtomically(file, image.chunks());
}

namespace testing {

// A negative value turns the limit off again.
void setWriteFailureAfter(int64_t bytes)
{
    g_failWritesAfter.store(bytes);
}

} // namespace testing

} // namespace kvs
