// Saving databases: the file image (format in format.h) is built column by
// column and written through the careful-file unit.
#include "platform/io/atomicfile.h"
#include "platform/io/testing.h"
#include "platform/kvs/fileshared.h"
#include "platform/kvs/format.h"
#include "platform/kvs/store.h"
#include "platform/kvs/testing.h"
#include "platform/text/utf8.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>
#include <zstd.h>

namespace kvs {

namespace {

using namespace format;
using namespace fileshared;

// zstd levels of saved sections. Texts (names, descriptions) and numbers
// (sizes, times) are nearly the whole file. Within the 32 KiB window every
// reader accepts, level 5 (lazy matching) makes the texts of /usr 11 % smaller
// than level 3 and 16 % smaller than level 1, at twice level 3's time: up to
// 8 MiB of texts (a tenth of a second, on a second thread while the rest of
// the file is built). Larger texts take level 3, so that the save of a
// million files does not wait twice as long for its texts. Numbers gain
// little beyond level 3 (a quarter smaller than level 1). The other columns
// are small and repetitive: level 1 (bench/store, bench/collection).
constexpr int kSmallTextLevel = 5;
constexpr std::size_t kSmallTextBytes = std::size_t{8} << 20;
constexpr int kLargeTextLevel = 3;
constexpr int kNumberLevel = 3;
constexpr int kSmallColumnLevel = 1;
// Sections below this size are stored as they are.
constexpr std::size_t kMinCompressed = 64;
// Bytes of whole texts (values, titles) the text index takes in at most; a
// database with more is not indexed.
constexpr uint64_t kIndexWholeTextBytes = uint64_t{1} << 20;

int levelOf(uint32_t sectionId, std::size_t rawBytes)
{
    if (sectionId == kTexts)
        return rawBytes <= kSmallTextBytes ? kSmallTextLevel : kLargeTextLevel;
    return sectionId == kNumbers ? kNumberLevel : kSmallColumnLevel;
}
IoResult fromFile(FileResult r)
{
    return r.ok() ? IoResult{} : failure(KVS_E_IO, std::move(r.message));
}

// Append-only byte buffer for building sections.
class OutBuf
{
public:
    void reserve(std::size_t n)
    {
        if (n > m_buf.size())
            grow(n);
    }
    void varint(uint64_t v)
    {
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
        if (m_buf.size() - m_size < extra)
            grow(std::max({m_size + extra, m_buf.size() * 2, std::size_t{256}}));
    }
    void grow(std::size_t cap)
    {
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

    const unsigned char* stored() const { return encoding == kZstd ? packed.get() : raw->data(); }
    std::size_t storedSize() const { return encoding == kZstd ? packedSize : raw->size(); }
};

// A database ready to be written: its header and stored sections, kept apart
// so the file is written from them without one more copy.
struct FileImage
{
    OutBuf raw[kTextIndex]; // by section id - 1
    std::vector<SectionOut> sections;
    std::string header;
    uint64_t size = 0;

    std::vector<std::string_view> chunks() const
    {
        std::vector<std::string_view> out{header};
        for (const SectionOut& s : sections)
            out.emplace_back(reinterpret_cast<const char*>(s.stored()), s.storedSize());
        return out;
    }
};

// The lower-cased form of text into out, as a search folds names: ASCII
// letters, characters by kodal::text::toLower, bytes that are not UTF-8 kept
// as they are.
void foldInto(std::string_view text, std::string& out)
{
    out.clear();
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            out.push_back(b >= 'A' && b <= 'Z' ? static_cast<char>(b + ('a' - 'A'))
                                               : static_cast<char>(b));
            ++i;
            continue;
        }
        const std::size_t start = i;
        const char32_t c = kodal::text::decode(text, i);
        if (c == kodal::text::kInvalid)
            out.append(text.substr(start, i - start));
        else
            kodal::text::encode(kodal::text::toLower(c), out);
    }
}

// The first maxChars characters of text, counted as the search counts them.
std::string_view firstChars(std::string_view text, std::size_t maxChars)
{
    if (text.size() <= maxChars)
        return text;
    std::size_t i = 0;
    for (std::size_t chars = 0; i < text.size() && chars < maxChars; ++chars)
        kodal::text::decode(text, i);
    return text.substr(0, i);
}

// The text index (format.h) into out; nothing when the database holds no
// object, when its whole texts are too many, or when the index would rule
// nothing out. Time and memory stay in proportion to the database: item
// texts count with their first kIndexItemChars characters only.
void buildTextIndex(const KvsImpl& db, OutBuf& out)
{
    const int32_t n = db.count();
    // 1: an object's item, 2: a text kept whole (named, or node 0).
    std::vector<unsigned char> role(static_cast<std::size_t>(n), 0);
    bool anyObject = false;
    for (int32_t id = 0; id < n; ++id) {
        if (db.kinds[static_cast<std::size_t>(id)] != KVS_KIND_OBJECT)
            continue;
        anyObject = true;
        const ObjectBlock b = db.block(id);
        for (int32_t s = 0; s < b.count; ++s) {
            const int32_t item = db.itemAt(id, b, s);
            if (item > 0 && item < n)
                role[static_cast<std::size_t>(item)] = 1;
        }
    }
    if (!anyObject)
        return;
    role[0] = 2;
    for (const auto& entry : db.names) {
        if (entry.first >= 0 && entry.first < n)
            role[static_cast<std::size_t>(entry.first)] = 2;
    }

    constexpr uint32_t kBits = uint32_t{1} << kIndexMaxBits;
    std::vector<uint64_t> bits(kBits / 64, 0);
    bool seen[256] = {};
    uint64_t wholeBytes = 0;
    std::string folded;
    std::string converted;
    KvsVariant variant;
    for (int32_t id = 0; id < n; ++id) {
        const int32_t k = db.kinds[static_cast<std::size_t>(id)];
        if (!isTextLike(k))
            continue;
        std::string_view text = db.bytesOf(id);
        if (k == KVS_KIND_VARIANT) {
            converted = decodeVariant(text, variant) ? variantText(variant) : std::string();
            text = converted;
        }
        if (role[static_cast<std::size_t>(id)] == 1) {
            text = firstChars(text, kIndexItemChars);
        } else {
            wholeBytes += text.size();
            if (wholeBytes > kIndexWholeTextBytes)
                return;
        }
        foldInto(text, folded);
        const auto* p = reinterpret_cast<const unsigned char*>(folded.data());
        for (std::size_t i = 0; i < folded.size(); ++i)
            seen[p[i]] = true;
        for (std::size_t i = 0; i + 2 < folded.size(); ++i) {
            const uint32_t bit = textIndexBit(p[i], p[i + 1], p[i + 2], kIndexMaxBits);
            bits[bit / 64] |= uint64_t{1} << (bit % 64);
        }
    }

    auto setBits = [&](uint32_t words) {
        uint64_t count = 0;
        for (uint32_t w = 0; w < words; ++w)
            count += static_cast<uint64_t>(std::popcount(bits[w]));
        return count;
    };
    const double fill = static_cast<double>(setBits(kBits / 64)) / kBits;
    // Trigrams the texts hold (estimated from the bits set) against those
    // their bytes can form: random names hold most, and a pattern made of
    // the same bytes is then nearly always "may be there".
    double bytesSeen = 0;
    for (bool b : seen)
        bytesSeen += b ? 1 : 0;
    const double trigrams = fill < 1 ? -std::log(1 - fill) * kBits : 1e300;
    if (fill > 0.5 || trigrams > bytesSeen * bytesSeen * bytesSeen / 2)
        return;
    uint32_t log2 = kIndexMaxBits;
    while (log2 > kIndexMinBits) {
        const uint32_t halfWords = (uint32_t{1} << (log2 - 1)) / 64;
        if (halfWords == 0)
            break;
        std::vector<uint64_t> half(bits.begin(), bits.begin() + halfWords);
        for (uint32_t w = 0; w < halfWords; ++w)
            half[w] |= bits[halfWords + w];
        uint64_t count = 0;
        for (uint64_t word : half)
            count += static_cast<uint64_t>(std::popcount(word));
        if (static_cast<double>(count) > 0.5 * static_cast<double>(uint32_t{1} << (log2 - 1)))
            break;
        std::copy(half.begin(), half.end(), bits.begin());
        --log2;
    }
    out.varint(log2);
    const uint32_t bytes = (uint32_t{1} << log2) / 8;
    for (uint32_t i = 0; i < bytes; ++i)
        out.byte(static_cast<unsigned char>(bits[i / 8] >> (8 * (i % 8))));
}

// One section compressed at its level into its packed buffer; stays raw when
// that is not smaller. False when the compressor refused its settings.
bool compressSection(SectionOut& s, ZSTD_CCtx* cctx)
{
    s.encoding = kRaw;
    s.packed.reset();
    if (s.raw->size() < kMinCompressed)
        return true;
    if (ZSTD_isError(ZSTD_CCtx_reset(cctx, ZSTD_reset_session_and_parameters)) ||
        ZSTD_isError(
            ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, levelOf(s.id, s.raw->size()))) ||
        ZSTD_isError(ZSTD_CCtx_setParameter(cctx, ZSTD_c_windowLog, kWindowLog)))
        return false;
    const std::size_t bound = ZSTD_compressBound(s.raw->size());
    s.packed = Buffer(bound);
    const std::size_t r = ZSTD_compress2(cctx, s.packed.get(), bound, s.raw->data(), s.raw->size());
    if (!ZSTD_isError(r) && r < s.raw->size()) {
        s.encoding = kZstd;
        s.packedSize = r;
    } else {
        s.packed.reset();
    }
    return true;
}

struct CCtx
{
    ZSTD_CCtx* c = nullptr;
    CCtx() : c(ZSTD_createCCtx())
    {
        if (c == nullptr)
            throw std::bad_alloc();
    }
    ~CCtx() { ZSTD_freeCCtx(c); }
    CCtx(const CCtx&) = delete;
    CCtx& operator=(const CCtx&) = delete;
};

// Compresses the text section on a second thread while the caller goes on;
// join() waits for it. Without a thread to be had, the section is compressed
// in join().
class TextCompression
{
public:
    explicit TextCompression(SectionOut& texts) : m_texts(texts)
    {
        try {
            m_worker = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            // Compressed in join().
        }
    }
    ~TextCompression()
    {
        if (m_worker.joinable())
            m_worker.join();
    }
    TextCompression(const TextCompression&) = delete;
    TextCompression& operator=(const TextCompression&) = delete;

    // False when the compressor refused its settings; rethrows what the
    // worker ran into (bad_alloc).
    bool join()
    {
        if (m_worker.joinable())
            m_worker.join();
        else
            run();
        if (m_failed)
            std::rethrow_exception(m_failed);
        return m_ok;
    }

private:
    void run()
    {
        try {
            CCtx cctx;
            m_ok = compressSection(m_texts, cctx.c);
        } catch (...) {
            m_failed = std::current_exception();
        }
    }

    SectionOut& m_texts;
    std::thread m_worker;
    bool m_ok = false;
    std::exception_ptr m_failed;
};

IoResult encode(const KvsImpl& db, bool compress, FileImage& image)
{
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
    texts.reserve(static_cast<std::size_t>(
        db.text.size() - std::min<uint64_t>(db.text.size(), db.textGarbage) + textNodes));
    objects.reserve(static_cast<std::size_t>((objectNodes + slotEntries) * kMaxVarint));
    lists.reserve(static_cast<std::size_t>(listEntries * kMaxVarint));
    dirs.reserve(static_cast<std::size_t>(dirEntries * kMaxVarint));
    masks.reserve(static_cast<std::size_t>(maskEntries * kMaxVarint));

    // The texts first: they take longest to compress, which a second thread
    // does while the other columns are built.
    for (int32_t id = 0; id < n; ++id) {
        if (!isTextLike(db.kinds[static_cast<std::size_t>(id)]))
            continue;
        if (db.pay(id) == kNoText) {
            texts.byte(0);
        } else {
            // The arena holds the length in front of the bytes, as the file does.
            const std::string_view b = db.bytesOf(id);
            const std::size_t prefix = varintLength(b.size());
            texts.bytes(b.data() - prefix, prefix + b.size());
        }
    }
    std::vector<SectionOut>& sections = image.sections;
    sections.reserve(std::size(kRequiredSections) + 1);
    for (uint32_t id : kRequiredSections)
        sections.emplace_back(id, &image.raw[id - 1]);
    SectionOut& textSection = *std::find_if(sections.begin(), sections.end(),
                                            [](const SectionOut& x) { return x.id == kTexts; });
    std::optional<TextCompression> textCompression;
    if (compress)
        textCompression.emplace(textSection);

    for (int32_t id = 0; id < n; ++id) {
        const int32_t k = db.kinds[static_cast<std::size_t>(id)];
        kinds.byte(static_cast<unsigned char>(k));
        const uint32_t p = db.pay(id);
        switch (k) {
        case KVS_KIND_INT32:
        case KVS_KIND_INT64:
            numbers.svarint(db.numberOf(id));
            break;
        case KVS_KIND_OBJECT: {
            const ObjectBlock b = db.block(id);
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

    OutBuf& index = image.raw[kTextIndex - 1];
    buildTextIndex(db, index);
    if (index.size() != 0)
        sections.emplace_back(kTextIndex, &index);

    uint64_t rawTotal = 0;
    for (const SectionOut& section : sections)
        rawTotal += section.raw->size();
    bool compressed = compress;
    if (compress) {
        CCtx cctx;
        bool ok = true;
        for (SectionOut& section : sections) {
            if (section.id != kTexts)
                ok = compressSection(section, cctx.c) && ok;
        }
        ok = textCompression->join() && ok;
        if (!ok)
            return failure(KVS_E_LIMIT, "the compressor refused its settings");
    }
    const std::size_t count = sections.size();
    const std::size_t headerSize = kFixedHeaderSize + kSectionEntrySize * count + 8;
    auto fileSizeOf = [&] {
        uint64_t size = headerSize;
        for (const SectionOut& section : sections)
            size += section.storedSize();
        return size;
    };
    // Every file written must be one the loader accepts: one that would
    // expand beyond what a file of its size may describe is written as it is.
    const uint64_t expanded = static_cast<uint64_t>(n) * kBytesPerNode + rawTotal;
    if (compressed && expanded > std::max(kExpansionFloor, kMaxExpansion * fileSizeOf())) {
        for (SectionOut& section : sections) {
            section.encoding = kRaw;
            section.packed.reset();
        }
        compressed = false;
    }
    const uint64_t fileSize = fileSizeOf();
    image.size = fileSize;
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
        const SectionOut& section = sections[i];
        unsigned char* e = h + kFixedHeaderSize + kSectionEntrySize * i;
        putU32(e, section.id);
        putU32(e + 4, section.encoding);
        putU64(e + 8, offset);
        putU64(e + 16, section.storedSize());
        putU64(e + 24, section.raw->size());
        putU64(e + 32, checksum(section.stored(), section.storedSize()));
        offset += section.storedSize();
    }
    putU64(h + headerSize - 8, checksum(h, headerSize - 8));
    return {};
}

} // namespace

IoResult saveBuffer(const KvsImpl& db, std::string& out, int compressionLevel)
{
    out.clear();
    FileImage image;
    IoResult r = encode(db, compressionLevel > 0, image);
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
    IoResult r = encode(db, true, image);
    if (r.code != KVS_OK) {
        r.detail = "cannot write \"" + std::string(file) + "\": " + r.detail;
        return r;
    }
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
