// Saving databases: the file image (format in format.h) is built column by
// column and written through the careful-file unit.
#include "platform/io/atomicfile.h"
#include "platform/io/testing.h"
#include "platform/kvs/fileshared.h"
#include "platform/kvs/format.h"
#include "platform/kvs/store.h"
#include "platform/kvs/testing.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>
#include <zstd.h>

namespace kvs {

namespace {

using namespace format;
using namespace fileshared;

// zstd level of saved sections: level 1 keeps a million-file image well
// within half a second to save and is barely larger than level 3 on catalogue
// data (bench/store).
constexpr int kCompressionLevel = 1;
// Sections below this size are stored as they are.
constexpr std::size_t kMinCompressed = 64;
IoResult fromFile(FileResult r)
{
    // Any failure of the file unit becomes KVS_E_IO, and its message is kept.
    return r.ok() ? IoResult{} : failure(KVS_E_IO, std::move(r.message));
}

// Append-only byte buffer for building sections.
class OutBuf
{
public:
    void reserve(std::size_t n)
    {
        // m_buf.size() is the capacity and m_size the bytes in use. Growth here goes to exactly n.
        if (n > m_buf.size())
            grow(n);
    }
    void varint(uint64_t v)
    {
        // Room for the longest varint is made first, so putVarint writes without checks. The size
        // is then taken from the end pointer it returns.
        ensure(kMaxVarint);
        m_size = static_cast<std::size_t>(putVarint(m_buf.get() + m_size, v) - m_buf.get());
    }
    void svarint(int64_t v) { varint(zigzag(v)); }
    void byte(unsigned char b)
    {
        ensure(1);
        m_buf.get()[m_size++] = b;
    }
    void bytes(const void* p, std::size_t n)
    {
        if (n == 0)
            return;
        ensure(n);
        std::memcpy(m_buf.get() + m_size, p, n);
        m_size += n;
    }
    const unsigned char* data() const { return m_buf.get(); }
    std::size_t size() const { return m_size; }

private:
    void ensure(std::size_t extra)
    {
        // Growth at least doubles, with a floor of 256. From empty, one byte grows to 256. With
        // 256 used, 300 more grows to max(556, 512, 256) = 556.
        if (m_buf.size() - m_size < extra)
            grow(std::max({m_size + extra, m_buf.size() * 2, std::size_t{256}}));
    }
    void grow(std::size_t cap)
    {
        // Only the used bytes are copied, and any pointer into the old buffer is no longer valid.
        Buffer fresh(cap);
        if (m_size != 0)
            std::memcpy(fresh.get(), m_buf.get(), m_size);
        m_buf = std::move(fresh);
    }

    Buffer m_buf;
    std::size_t m_size = 0;
};

void writeList(OutBuf& out, const int32_t* elements, uint32_t count, int32_t holder)
{
    out.varint(count);
    // The count comes first, then each element as a signed difference from the one before,
    // starting from the holder's id. Holder 10 with elements 12, 11 writes 2, +2, -1.
    int64_t prev = holder;
    for (uint32_t i = 0; i < count; ++i) {
        out.svarint(elements[i] - prev);
        prev = elements[i];
    }
}

struct SectionOut
{
    SectionOut(uint32_t sectionId, const OutBuf* content) : id(sectionId), raw(content) {}

    uint32_t id = 0;
    const OutBuf* raw = nullptr;
    uint32_t encoding = kRaw;
    Buffer packed;
    std::size_t packedSize = 0;

    // The bytes that go into the file: the compressed copy when encoding is kZstd, else the column
    // as built.
    const unsigned char* stored() const { return encoding == kZstd ? packed.get() : raw->data(); }
    std::size_t storedSize() const { return encoding == kZstd ? packedSize : raw->size(); }
};

// A database ready to be written: its header and stored sections, kept apart
// so the file is written from them without one more copy.
struct FileImage
{
    OutBuf raw[kMasks]; // by section id - 1
    std::vector<SectionOut> sections;
    std::string header;
    uint64_t size = 0;

    std::vector<std::string_view> chunks() const
    {
        // The views point into the image's header and buffers, so the image must outlive them. The
        // header comes first, then each section in order, which matches the offsets written into
        // the header.
        std::vector<std::string_view> out{header};
        for (const SectionOut& s : sections)
            out.emplace_back(reinterpret_cast<const char*>(s.stored()), s.storedSize());
        return out;
    }
};

IoResult encode(const KvsImpl& db, int compressionLevel, FileImage& image)
{
    // Node 0 must be the title text and node 1 the top directory.
    if (db.kindAt(0) != KVS_KIND_TEXT || db.kindAt(1) != KVS_KIND_DIR)
        return failure(KVS_E_NO_DB, "the database has no title or top directory");
    if (const int32_t node = db.findCycle())
        return failure(KVS_E_FORMAT, "node " + std::to_string(node) +
                                         " contains itself through its lists; not saved");
    const int32_t n = db.count();
    OutBuf& meta = image.raw[kMeta - 1];
    OutBuf& kinds = image.raw[kKinds - 1];
    OutBuf& numbers = image.raw[kNumbers - 1];
    OutBuf& texts = image.raw[kTexts - 1];
    OutBuf& objects = image.raw[kObjects - 1];
    OutBuf& lists = image.raw[kLists - 1];
    OutBuf& names = image.raw[kNames - 1];
    OutBuf& nameText = image.raw[kNameText - 1];
    OutBuf& dirs = image.raw[kDirs - 1];
    OutBuf& masks = image.raw[kMasks - 1];
    OutBuf maskNames;

    // Room for the worst case up front (untouched room costs no memory), so
    // the columns never move while they grow.
    uint64_t numberNodes = 0, textNodes = 0, objectNodes = 0, slotEntries = 0, listEntries = 0,
             dirEntries = 0, maskEntries = 0;
    // The first pass only counts the worst-case size of each column. Each object counts its slots
    // plus one, and that sum is also written to meta. Each list counts one entry for its count.
    // Each directory counts two entries for its child count and list flag. Each mask item counts
    // five entries after two for the mask.
    for (int32_t id = 0; id < n; ++id) {
        const uint32_t p = db.pay(id);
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
            slotEntries += static_cast<uint64_t>(db.block(id).count) + 1;
            break;
        case KVS_KIND_LIST:
            listEntries += 1 + db.listSize(static_cast<int32_t>(p));
            break;
        case KVS_KIND_DIR: {
            const DirInfo& d = db.dirs[p];
            dirEntries += 2 + d.children.size();
            if (d.list >= 0)
                listEntries += 1 + db.listSize(d.list);
            break;
        }
        case KVS_KIND_MASK:
            maskEntries += 2 + 5 * db.masks[p].items.size();
            break;
        default:
            break;
        }
    }
    kinds.reserve(static_cast<std::size_t>(n));
    numbers.reserve(static_cast<std::size_t>(numberNodes * kMaxVarint));
    // Live text is the arena size minus garbage; the min keeps the subtraction from going below
    // zero. Adding one byte per text node covers the single byte written for a node with no text.
    texts.reserve(static_cast<std::size_t>(
        db.text.size() - std::min<uint64_t>(db.text.size(), db.textGarbage) + textNodes));
    objects.reserve(static_cast<std::size_t>((objectNodes + slotEntries) * kMaxVarint));
    lists.reserve(static_cast<std::size_t>(listEntries * kMaxVarint));
    dirs.reserve(static_cast<std::size_t>(dirEntries * kMaxVarint));
    masks.reserve(static_cast<std::size_t>(maskEntries * kMaxVarint));

    // The second pass writes every node's kind byte in id order, then that kind's fields in its
    // own column.
    for (int32_t id = 0; id < n; ++id) {
        const int32_t k = db.kinds[static_cast<std::size_t>(id)];
        kinds.byte(static_cast<unsigned char>(k));
        const uint32_t p = db.pay(id);
        switch (k) {
        case KVS_KIND_INT32:
        case KVS_KIND_INT64:
            numbers.svarint(db.numberOf(id));
            break;
        case KVS_KIND_TEXT:
        case KVS_KIND_VARIANT:
            // A node with no text is written as one zero byte, a length of 0.
            if (p == kNoText) {
                texts.byte(0);
            } else {
                // The arena holds the length in front of the bytes, as the file does.
                const std::string_view b = db.bytesOf(id);
                const std::size_t prefix = varintLength(b.size());
                texts.bytes(b.data() - prefix, prefix + b.size());
            }
            break;
        case KVS_KIND_OBJECT: {
            const ObjectBlock b = db.block(id);
            // Each slot is written as its item's difference from the object's id. A varint 0
            // encodes the same as a difference of 0 and marks an empty slot.
            objects.varint(static_cast<uint32_t>(b.mask));
            objects.varint(static_cast<uint64_t>(b.count));
            for (int32_t s = 0; s < b.count; ++s) {
                const int32_t item = db.itemAt(id, b, s);
                // An item freed behind the object's back reads as never made.
                if (item > 0 && isItemKind(db.kindAt(item)))
                    objects.svarint(static_cast<int64_t>(item) - id);
                else
                    objects.varint(0);
            }
            break;
        }
        case KVS_KIND_LIST:
            writeList(lists, db.elems(static_cast<int32_t>(p)),
                      db.listSize(static_cast<int32_t>(p)), id);
            break;
        case KVS_KIND_DIR: {
            const DirInfo& d = db.dirs[p];
            // Children are written as differences, starting from the directory's own id. If the
            // directory has a list, the list goes into the lists column and only a flag goes here.
            dirs.varint(d.children.size());
            int64_t prev = id;
            for (int32_t c : d.children) {
                dirs.svarint(c - prev);
                prev = c;
            }
            dirs.varint(d.list >= 0 ? 1 : 0);
            if (d.list >= 0)
                writeList(lists, db.elems(d.list), db.listSize(d.list), id);
            break;
        }
        case KVS_KIND_MASK: {
            const MaskInfo& m = db.masks[p];
            masks.svarint(m.flags);
            masks.varint(m.items.size());
            for (const MaskItem& item : m.items) {
                masks.varint(item.name.size());
                // Mask item names are gathered apart and appended after all node names in
                // nameText.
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
    meta.varint(static_cast<uint64_t>(n));
    meta.varint(slotEntries);
    std::vector<int32_t> named;
    named.reserve(db.names.size());
    for (const auto& entry : db.names)
        named.push_back(entry.first);
    // Named ids go out sorted, each as the gap from the previous id minus one, starting from -1.
    // Ids 0, 1, 5 write 0, 0, 3. A parent below 0 is written as 0.
    std::sort(named.begin(), named.end());
    int64_t prevNamed = -1;
    for (int32_t id : named) {
        const NameRec& rec = db.names.at(id);
        names.varint(static_cast<uint64_t>(id - prevNamed - 1));
        names.varint(static_cast<uint64_t>(std::max(rec.parent, 0)));
        names.varint(rec.name.size());
        nameText.bytes(rec.name.data(), rec.name.size());
        prevNamed = id;
    }
    nameText.bytes(maskNames.data(), maskNames.size());

    std::vector<SectionOut>& sections = image.sections;
    uint64_t rawTotal = 0;
    // Sections follow kRequiredSections order. rawTotal feeds the expansion check below.
    for (uint32_t id : kRequiredSections) {
        sections.emplace_back(id, &image.raw[id - 1]);
        rawTotal += image.raw[id - 1].size();
    }
    struct CCtx
    {
        ZSTD_CCtx* c = nullptr;
        // Frees the compressor on every return or throw. ZSTD_freeCCtx accepts null, so a raw save
        // is fine.
        ~CCtx() { ZSTD_freeCCtx(c); }
    } z;
    if (compressionLevel > 0) {
        z.c = ZSTD_createCCtx();
        if (z.c == nullptr)
            throw std::bad_alloc();
        // The window is capped at kWindowLog, the same limit the loader sets on its decompression
        // context.
        if (ZSTD_isError(ZSTD_CCtx_setParameter(z.c, ZSTD_c_compressionLevel, compressionLevel)) ||
            ZSTD_isError(ZSTD_CCtx_setParameter(z.c, ZSTD_c_windowLog, kWindowLog)))
            return failure(KVS_E_LIMIT, "the compressor refused its settings");
    }
    const std::size_t count = sections.size();
    // The header is a fixed part, one entry per section and a trailing 8-byte checksum.
    const std::size_t headerSize = kFixedHeaderSize + kSectionEntrySize * count + 8;
    // The first attempt compresses and the second stores every section raw. The second runs only
    // when the compressed file would fail the expansion check. A raw attempt is never skipped,
    // because the check applies only while compressing.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool compress = compressionLevel > 0 && attempt == 0;
        uint64_t fileSize = headerSize;
        for (SectionOut& s : sections) {
            s.encoding = kRaw;
            s.packed.reset();
            // Sections under kMinCompressed bytes, and any whose compressed form is not smaller,
            // stay raw with no packed copy.
            if (compress && s.raw->size() >= kMinCompressed) {
                const std::size_t bound = ZSTD_compressBound(s.raw->size());
                s.packed = Buffer(bound);
                const std::size_t r =
                    ZSTD_compress2(z.c, s.packed.get(), bound, s.raw->data(), s.raw->size());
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
        // The loader refuses files whose expanded size (nodes times kBytesPerNode plus all raw
        // content) exceeds max(kExpansionFloor, kMaxExpansion times the file size). A file
        // compressed that far is written raw instead, which makes fileSize larger.
        if (compress && expanded > std::max(kExpansionFloor, kMaxExpansion * fileSize))
            continue;
        image.size = fileSize;
        image.header.assign(headerSize, '\0');
        auto* h = reinterpret_cast<unsigned char*>(image.header.data());
        // The fields are the magic at 0, version at 8, lowest reader version at 12, header size at
        // 16, section count at 20 and file size at 24. Each entry holds the id, encoding, offset,
        // stored size, raw size and the checksum of the stored bytes. Sections lie back to back
        // from the end of the header.
        std::memcpy(h, kMagic, sizeof kMagic);
        putU32(h + 8, kVersion);
        putU32(h + 12, kMinReaderVersion);
        putU32(h + 16, static_cast<uint32_t>(headerSize));
        putU32(h + 20, static_cast<uint32_t>(count));
        putU64(h + 24, fileSize);
        uint64_t offset = headerSize;
        for (std::size_t i = 0; i < count; ++i) {
            const SectionOut& s = sections[i];
            unsigned char* e = h + kFixedHeaderSize + kSectionEntrySize * i;
            putU32(e, s.id);
            putU32(e + 4, s.encoding);
            putU64(e + 8, offset);
            putU64(e + 16, s.storedSize());
            putU64(e + 24, s.raw->size());
            putU64(e + 32, checksum(s.stored(), s.storedSize()));
            offset += s.storedSize();
        }
        // The last eight bytes are the checksum of everything before them in the header.
        putU64(h + headerSize - 8, checksum(h, headerSize - 8));
        return {};
    }
    return failure(KVS_E_LIMIT, "database cannot be written"); // not reached
}

} // namespace

IoResult saveBuffer(const KvsImpl& db, std::string& out, int compressionLevel)
{
    // out is cleared first, so it is empty after any failure. A compressionLevel of 0 or below
    // stores every section raw.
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

IoResult writeFileAtomically(std::string_view file, std::string_view bytes)
{
    return fromFile(replaceFile(std::string(file), bytes));
}

IoResult saveFile(KvsImpl& db, std::string_view file)
{
    FileImage image;
    // Saving always uses kCompressionLevel. An encoding failure gets the file name put in front of
    // its detail, and write errors come back as KVS_E_IO.
    IoResult r = encode(db, kCompressionLevel, image);
    if (r.code != KVS_OK) {
        r.detail = "cannot write \"" + std::string(file) + "\": " + r.detail;
        return r;
    }
    // The header and sections are passed as separate chunks, so no joined copy of the file is
    // made.
    return fromFile(replaceFile(std::string(file), image.chunks()));
}

namespace testing {

// The library's own copy of the unit's hook.
void setWriteFailureAfter(int64_t bytes)
{
    setFileWriteFailureAfter(bytes);
}

} // namespace testing

} // namespace kvs
