// Reading single sections of a database file without loading it: the text
// index and the texts of its files, for ruling an image out of a search.
#include "platform/kvs/loadinput.h"

#include <utility>

namespace kvs {

namespace {

using namespace loadinput;

// Reads one section's stored bytes, checks them and returns its content.
bool readSection(int fd, const SectionIn& s, std::string& out)
{
    // The checksum is taken over the stored bytes as they lie in the file, before any
    // decompression. A short read or a checksum mismatch rejects the section before any decoding
    // starts.
    std::string stored(static_cast<std::size_t>(s.stored), '\0');
    if (readFullyAt(fd, stored.data(), stored.size(), s.offset) !=
            static_cast<long long>(stored.size()) ||
        checksum(stored.data(), stored.size()) != s.sum)
        return false;
    // Raw sections need no decoding. readSectionTable has already required raw == stored for them,
    // so the bytes read are the whole content.
    if (s.encoding == kRaw) {
        out = std::move(stored);
        return true;
    }
    // Frees the decompression context on every return below, including the early ones.
    struct DCtx
    {
        ZSTD_DCtx* d = ZSTD_createDCtx();
        ~DCtx() { ZSTD_freeDCtx(d); }
    } z;
    // Context creation can fail and yield null. The window limit caps the memory a frame may
    // demand: a frame that needs a larger window fails to decode, and the section counts as
    // unreadable.
    if (z.d == nullptr ||
        ZSTD_isError(ZSTD_DCtx_setParameter(z.d, ZSTD_d_windowLogMax, kWindowLog)))
        return false;
    // The buffer takes exactly the declared raw length, and the frame must fill it exactly. A
    // frame that decodes to fewer bytes fails the size test, and one that would overflow the
    // buffer comes back as an error.
    out.assign(static_cast<std::size_t>(s.raw), '\0');
    const std::size_t got =
        ZSTD_decompressDCtx(z.d, out.data(), out.size(), stored.data(), stored.size());
    return !ZSTD_isError(got) && got == out.size();
}

// The section table of an open file: its header checked (magic, version,
// sizes, checksum) and every entry within the file.
IoResult readSectionTable(int fd, uint64_t size, std::vector<std::pair<uint32_t, SectionIn>>& table)
{
    // The fixed header is laid out as the magic at 0, the format version at 12, the total header
    // size at 16 and the section count at 20. After it come count entries and an 8-byte checksum.
    unsigned char fixed[kFixedHeaderSize];
    // The file must hold at least the fixed header and the 8-byte trailer. A file that fails this
    // or the magic test is reported as a format error, not as damage.
    if (size < kFixedHeaderSize + 8 ||
        readFullyAt(fd, reinterpret_cast<char*>(fixed), sizeof fixed, 0) != sizeof fixed ||
        std::memcmp(fixed, kMagic, sizeof kMagic) != 0)
        return failure(KVS_E_FORMAT, "not a kvs database");
    // Only newer versions are refused; any version up to kVersion is read.
    if (getU32(fixed + 12) > kVersion)
        return failure(KVS_E_VERSION,
                       "file needs format version " + std::to_string(getU32(fixed + 12)));
    const uint32_t headerSize = getU32(fixed + 16);
    const uint32_t count = getU32(fixed + 20);
    // The header size must agree exactly with the count. For example, with 3 sections it must be
    // kFixedHeaderSize + 3 * kSectionEntrySize + 8, and it must also lie within the file. A count
    // of zero, or one past kMaxSections, is treated as damage.
    if (count == 0 || count > kMaxSections ||
        headerSize != kFixedHeaderSize + kSectionEntrySize * count + 8 || headerSize > size)
        return damaged("header");
    // The header is read again from offset 0, so the checksum also covers the magic, version and
    // size fields read above.
    std::string header(headerSize, '\0');
    if (readFullyAt(fd, header.data(), header.size(), 0) != static_cast<long long>(header.size()))
        return failure(KVS_E_IO, systemErrorText(errno));
    const auto* h = reinterpret_cast<const unsigned char*>(header.data());
    if (checksum(h, headerSize - 8) != getU64(h + headerSize - 8))
        return damaged("header checksum mismatch");
    // Each entry holds the id at 0, the encoding at 4, the offset at 8, the stored length at 16,
    // the raw length at 24 and the checksum at 32.
    for (uint32_t i = 0; i < count; ++i) {
        const unsigned char* e = h + kFixedHeaderSize + kSectionEntrySize * i;
        SectionIn s;
        s.encoding = getU32(e + 4);
        s.offset = getU64(e + 8);
        s.stored = getU64(e + 16);
        s.raw = getU64(e + 24);
        s.sum = getU64(e + 32);
        // Writing the test as stored > size - offset avoids overflow, because offset <= size has
        // already been checked. The offset and stored length bound only the bytes to read; the raw
        // size of zstd sections is checked by the callers.
        if (s.encoding > kZstd || s.offset > size || s.stored > size - s.offset ||
            (s.encoding == kRaw && s.raw != s.stored))
            return damaged("section table");
        s.present = true;
        // Duplicate ids are all kept; findSection answers with the first one.
        table.emplace_back(getU32(e), s);
    }
    return {};
}

// A linear search of the table, returning the first entry with this id, or null if there is none.
const SectionIn* findSection(const std::vector<std::pair<uint32_t, SectionIn>>& table, uint32_t id)
{
    for (const auto& [sectionId, s] : table) {
        if (sectionId == id)
            return &s;
    }
    return nullptr;
}

} // namespace

IoResult readTextIndex(std::string_view file, std::string& bits, uint32_t& log2Bits)
{
    // Both outputs are cleared first, so every failure leaves empty bits and a zero size.
    bits.clear();
    log2Bits = 0;
    struct stat st
    {
    };
    IoResult r;
    // openDatabase fills st and r; a negative descriptor means r already holds the error. FdCloser
    // closes the descriptor on every return.
    FdCloser fd(openDatabase(std::string(file), st, r));
    if (fd.get() < 0)
        return r;
    std::vector<std::pair<uint32_t, SectionIn>> table;
    if (r = readSectionTable(fd.get(), static_cast<uint64_t>(st.st_size), table); r.code != KVS_OK)
        return r;
    const SectionIn* s = findSection(table, kTextIndex);
    if (s == nullptr)
        return failure(KVS_E_NOT_FOUND, "no text index");
    // The largest content the index may have: one size byte, kMaxVarint, and a bitmap of
    // 2^kIndexMaxBits bits. The sizes are checked against this before reading, so a damaged table
    // cannot cause a huge allocation.
    const uint64_t most = 1 + kMaxVarint + (uint64_t{1} << kIndexMaxBits) / 8;
    std::string content;
    if (s->raw > most || s->stored > ZSTD_compressBound(most) ||
        !readSection(fd.get(), *s, content))
        return damaged("text index");
    const auto* c = reinterpret_cast<const unsigned char*>(content.data());
    // The first byte gives log2 of the bit count, and the content must be exactly that bitmap plus
    // the byte. For example, log2 16 needs 1 + 65536 / 8 = 8193 bytes. Empty content reads as log2
    // 0 and fails the size test.
    const uint32_t log2 = content.empty() ? 0 : c[0];
    if (log2 < kIndexMinBits || log2 > kIndexMaxBits ||
        content.size() != 1 + (std::size_t{1} << log2) / 8)
        return damaged("text index");
    // The bitmap starts after the size byte.
    bits.assign(content, 1);
    log2Bits = log2;
    return {};
}

// Calls each for every text node's text in the file, stopping early, with success, when each
// returns false.
IoResult eachFileText(std::string_view file, bool (*each)(void*, std::string_view), void* context)
{
    struct stat st
    {
    };
    IoResult r;
    FdCloser fd(openDatabase(std::string(file), st, r));
    if (fd.get() < 0)
        return r;
    const auto size = static_cast<uint64_t>(st.st_size);
    std::vector<std::pair<uint32_t, SectionIn>> table;
    if (r = readSectionTable(fd.get(), size, table); r.code != KVS_OK)
        return r;
    const SectionIn* kindsRef = findSection(table, kKinds);
    const SectionIn* textsRef = findSection(table, kTexts);
    // Declared raw sizes past a multiple of the file size, or past the floor for small files, are
    // taken as damage, which bounds the memory a crafted file can demand.
    const uint64_t budget = std::max(kExpansionFloor, kMaxExpansion * size);
    if (kindsRef == nullptr || textsRef == nullptr || kindsRef->raw > budget ||
        textsRef->raw > budget || textsRef->raw > kMaxArenaBytes)
        return damaged("kinds or texts");
    // Kept from file to file: a search reads many.
    thread_local std::string kinds;
    // The views passed to each point into this buffer. They stay valid only until the next
    // eachFileText call on the same thread refills it.
    thread_local std::string texts;
    if (!readSection(fd.get(), *kindsRef, kinds))
        return damaged("kind table");
    // The kinds section holds one byte per node. The number of text kinds is the number of texts
    // the texts section must hold.
    uint64_t count = 0;
    for (const char k : kinds) {
        if (k == KVS_KIND_VARIANT)
            return failure(KVS_E_BAD_ID, "the database holds variants");
        count += k == KVS_KIND_TEXT ? 1 : 0;
    }
    if (!readSection(fd.get(), *textsRef, texts))
        return damaged("texts");
    // end marks where the real content ends. The slack appended below lies past it and is never
    // counted as text.
    const std::size_t end = texts.size();
    texts.append(kReadSlack, '\0'); // readable after every text
    const auto* p = reinterpret_cast<const unsigned char*>(texts.data());
    std::size_t at = 0;
    // Each text is a length in 7-bit groups, low group first, with the high bit meaning that more
    // bytes follow, and then its bytes. For example, 0x96 0x01 gives 0x16 | 1 << 7 = 150. Shift
    // values 0 to 35 allow at most six length bytes.
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t length = 0;
        int shift = 0;
        for (;; shift += 7) {
            if (at >= end || shift > 35)
                return damaged("texts");
            const unsigned char b = p[at++];
            length |= static_cast<uint64_t>(b & 0x7F) << shift;
            if (b < 0x80)
                break;
        }
        // at has already moved past the length bytes, so end - at cannot underflow.
        if (length > end - at)
            return damaged("texts");
        if (!each(context, std::string_view(texts.data() + at, static_cast<std::size_t>(length))))
            return {};
        at += static_cast<std::size_t>(length);
    }
    // Bytes left after the last counted text mean the kinds and texts disagree.
    if (at != end)
        return damaged("texts");
    return {};
}

} // namespace kvs
