// Loading databases (format in format.h), from a file or from memory.
#include "platform/kvs/loadinput.h"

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
using namespace loadinput;

// Databases of at least this many nodes are loaded on two threads.
constexpr int32_t kParallelNodes = 100000;

// Sizes m_sections so that every section id up to kMasks indexes it directly; readHeader skips id
// 0 and every id from this value up.
constexpr uint32_t kKnownSections = kMasks + 1;

// Range-checked id from a base id and a signed step read from the file.
bool stepId(int64_t base, int64_t step, int32_t n, int32_t& out)
{
    // Checking the step against n before adding keeps base + step from overflowing on a huge value
    // from the file. For example, base 10 with step -3 and n 100 gives 7, while step -11 gives -1
    // and is refused.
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

// The kinds whose entries can hold other nodes; readList uses this to decide when a backward edge
// could close a loop.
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
    // All: the whole file. Texts: what a search for names reads (loadTexts).
    // Rest: what a Texts load left out, into the database it made.
    enum class Scope
    {
        All,
        Texts,
        Rest
    };

    // verify turns checksum checks on or off, maxNodes caps the node count that readHeader
    // accepts, and scope chooses which passes run is to make.
    Loader(KvsImpl& db, Source& source, uint64_t size, bool verify, int32_t maxNodes,
           Scope scope = Scope::All)
        : m_db(db), m_source(source), m_size(size), m_verify(verify), m_maxNodes(maxNodes),
          m_scope(scope)
    {}

    // The header, kinds and names passes come first because every later pass reads the kinds, the
    // per-kind counts, the list holders and the names they leave in members. A Rest load skips
    // them and takes the same state from the database's pending parts.
    IoResult run()
    {
        // Three rooms, so that no two sections being read at the same moment share one. Room 0
        // serves this thread's numbers and objects, while rooms 1 and 2 serve the texts, lists and
        // directories, which may run on the worker.
        Rooms rooms(3);
        m_rooms = &rooms;
        IoResult r;
        if (m_scope == Scope::Rest) {
            restore(*m_db.pendingParts);
        } else {
            r = readHeader();
            if (r.code == KVS_OK)
                r = readKinds();
            if (r.code == KVS_OK)
                r = readNamesAndMasks();
            if (r.code != KVS_OK)
                return r;
        }
        // A Texts load reads the texts and the directories but no list contents, then parks what
        // the Rest load will need.
        if (m_scope == Scope::Texts) {
            r = readTexts(rooms[1]);
            if (r.code == KVS_OK)
                r = readListsAndDirs(rooms[1], rooms[2], false);
            if (r.code == KVS_OK)
                keepPending();
            m_rooms = nullptr;
            return r;
        }
        // The passes that remain depend only on the kinds and names: the
        // texts and the lists go to a second thread when the database is
        // large (each pass writes only its own kinds' entries).
        IoResult second;
        // An exception cannot cross a thread boundary, so the worker stores it here and it is
        // rethrown on this thread after the join.
        std::exception_ptr secondFailed;
        auto secondPasses = [&] {
            try {
                second = m_scope == Scope::Rest ? IoResult{} : readTexts(rooms[1]);
                if (second.code == KVS_OK)
                    second = readListsAndDirs(rooms[1], rooms[2], true);
            } catch (...) {
                secondFailed = std::current_exception(); // passed on after the join
            }
        };
        std::thread worker;
        // Below kParallelNodes the second passes run on this thread after numbers and objects,
        // through the else branch at the join.
        if (m_n >= kParallelNodes) {
            try {
                worker = std::thread(secondPasses);
            } catch (const std::system_error&) {
                // No thread to be had: the passes run here.
            }
        }
        // If the main passes throw, the worker must be joined before rethrowing, because
        // destroying a joinable std::thread calls std::terminate.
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
        // Rethrown here so that load's bad_alloc handler sees a failure from either thread.
        if (secondFailed)
            std::rethrow_exception(secondFailed);
        // This thread's failure takes precedence; the worker's result counts only when numbers and
        // objects both loaded.
        if (r.code == KVS_OK)
            r = second;
        // The full cycle search runs only when some pass saw an edge to an equal or lower
        // container id.
        if (r.code == KVS_OK && (m_listsMayCycle || m_objectsMayCycle)) {
            if (const int32_t node = m_db.findCycle())
                r = damaged("node " + std::to_string(node) + " contains itself");
        }
        // Once a Rest load succeeds, the database is complete and its pending parts are dropped.
        if (r.code == KVS_OK)
            m_db.pendingParts.reset();
        m_rooms = nullptr;
        return r;
    }

    // The header's checksum (valid after run).
    uint64_t headerSum() const { return m_headerSum; }

private:
    // A failed read of the file is an I/O error, not damage.
    IoResult bad(std::string what) const
    {
        // A non-zero error recorded by the source turns the failure into KVS_E_IO with that
        // error's text.
        if (const int err = m_source.error())
            return failure(KVS_E_IO, systemErrorText(err));
        return damaged(std::move(what));
    }
    // A section counts as read only if its input reports a successful finish; otherwise the
    // failure goes through bad.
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
    // withLists false: the directories alone (their lists, and list nodes,
    // stay empty).
    IoResult readListsAndDirs(Room& listsRoom, Room& dirsRoom, bool withLists);
    void keepPending();
    void restore(const PendingParts& p);

    KvsImpl& m_db;
    Source& m_source;
    uint64_t m_size;
    bool m_verify;
    int32_t m_maxNodes;
    Scope m_scope;
    uint64_t m_headerSum = 0;
    Rooms* m_rooms = nullptr;
    // Indexed by section id; present is set only for the sections readHeader accepted.
    SectionIn m_sections[kKnownSections];
    // Node count, set by readHeader or, for a Rest load, by restore from the database.
    int32_t m_n = 0;
    // Slot count from the meta section, which readObjects holds to the item counts plus one per
    // object.
    uint64_t m_slotEntries = 0;
    // Per-kind node counts, indexed by the raw kind byte, so any byte value in the kinds section
    // has a place.
    std::size_t m_kindCount[256] = {};
    std::vector<int32_t> m_listHolders; // list nodes and directories, ascending
    std::vector<int32_t> m_maskIds;     // ascending
    // Named nodes whose parent is not 0; readListsAndDirs requires each to appear exactly once
    // among its directory's children.
    std::size_t m_childNodes = 0;
    // An edge from a container to a container of the same or a lower id
    // (one flag per thread): only then can the database contain itself
    // (edges that all lead upwards cannot close a loop), and the full search
    // runs.
    bool m_listsMayCycle = false;
    bool m_objectsMayCycle = false;
};

// After a Texts load: numbers read 0, objects have an empty block (no mask,
// no items), and what loading the rest needs is kept with the database.
void Loader::keepPending()
{
    // slots gets one empty block at offset 0, so that every object's payload 0 points at something
    // valid until loadRest.
    KvsImpl& db = m_db;
    db.slots.clear();
    appendBlock(db.slots, 0, 0, true);
    for (int32_t id = 0; id < m_n; ++id) {
        const int32_t k = db.kinds[static_cast<std::size_t>(id)];
        if (k == KVS_KIND_INT32 || k == KVS_KIND_INT64 || k == KVS_KIND_OBJECT)
            db.payload[static_cast<std::size_t>(id)] = 0;
    }
    // Section entries and counts are copied so that loadRest can resume without reparsing kinds,
    // names and masks, which stay loaded.
    auto p = std::make_unique<PendingParts>();
    p->numbers = m_sections[kNumbers];
    p->objects = m_sections[kObjects];
    p->lists = m_sections[kLists];
    p->dirs = m_sections[kDirs];
    p->slotEntries = m_slotEntries;
    p->objectCount = m_kindCount[KVS_KIND_OBJECT];
    p->dirCount = m_kindCount[KVS_KIND_DIR];
    p->childNodes = m_childNodes;
    p->listHolders = std::move(m_listHolders);
    p->size = m_size;
    p->headerSum = m_headerSum;
    db.pendingParts = std::move(p);
}

void Loader::restore(const PendingParts& p)
{
    // The node count comes from the database the Texts load built.
    m_n = m_db.count();
    m_sections[kNumbers] = p.numbers;
    m_sections[kObjects] = p.objects;
    m_sections[kLists] = p.lists;
    m_sections[kDirs] = p.dirs;
    m_slotEntries = p.slotEntries;
    m_kindCount[KVS_KIND_OBJECT] = p.objectCount;
    m_kindCount[KVS_KIND_DIR] = p.dirCount;
    m_childNodes = p.childNodes;
    // Copied, not moved, because p is const and is still owned by the database until run resets it
    // after success.
    m_listHolders = p.listHolders;
    // readNumbers and readObjects rebuild these from empty.
    m_db.slots.clear();
    m_db.bigNumbers.clear();
}

IoResult Loader::readHeader()
{
    // The smallest possible file is the fixed header plus the 8-byte header checksum.
    if (m_size < kFixedHeaderSize + 8)
        return failure(KVS_E_FORMAT, m_size == 0 ? "empty file" : "not a kvs database (too short)");
    unsigned char fixed[kFixedHeaderSize];
    if (!m_source.read(0, fixed, sizeof fixed))
        return bad("header");
    if (std::memcmp(fixed, kMagic, sizeof kMagic) != 0)
        return failure(KVS_E_FORMAT, "not a kvs database");
    const uint32_t version = getU32(fixed + 8);
    const uint32_t minVersion = getU32(fixed + 12);
    // minVersion is the oldest reader version the file allows, and version is the version it was
    // written in; either can refuse the file.
    if (minVersion > kVersion)
        return failure(KVS_E_VERSION, "file needs format version " + std::to_string(minVersion));
    if (version < kOldestReadVersion)
        return failure(KVS_E_VERSION, "file of format version " + std::to_string(version) +
                                          ", which this library no longer reads");
    const uint32_t headerSize = getU32(fixed + 16);
    const uint32_t sectionCount = getU32(fixed + 20);
    // The header size must match the section count exactly. For example, 3 sections need
    // kFixedHeaderSize + 3 * kSectionEntrySize + 8 bytes.
    if (sectionCount == 0 || sectionCount > kMaxSections ||
        headerSize != kFixedHeaderSize + kSectionEntrySize * sectionCount + 8)
        return damaged("header");
    if (headerSize > m_size)
        return damaged("truncated header");
    std::vector<unsigned char> header(headerSize);
    if (!m_source.read(0, header.data(), headerSize))
        return bad("header");
    const unsigned char* data = header.data();
    // The last 8 header bytes sum the bytes before them. The value is kept even without
    // verification, because loadRest compares it to spot a changed file.
    m_headerSum = getU64(data + headerSize - 8);
    if (m_verify && checksum(data, headerSize - 8) != m_headerSum)
        return damaged("header checksum mismatch");
    const uint64_t fileSize = getU64(data + 24);
    if (fileSize != m_size)
        return damaged(fileSize > m_size ? "truncated" : "trailing bytes");

    // Sections must follow the header back to back, in table order, and end exactly at the file's
    // end, as checked after the loop. Subtracting from m_size rather than adding to offset avoids
    // overflow; offset never exceeds m_size because it equals expected.
    uint64_t expected = headerSize;
    uint64_t rawTotal = 0;
    // Decompressed sizes are capped at kMaxExpansion times the file size, or at kExpansionFloor
    // for small files, so a small file cannot demand unbounded memory.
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
        // A raw section is stored as it is, so its two sizes must agree.
        if (s.encoding > kZstd || (s.encoding == kRaw && s.raw != s.stored))
            return damaged("section encoding");
        // Unknown sections still had their offset and encoding checked above and still advance
        // expected; they are only left unread.
        if (id == 0 || id >= kKnownSections ||
            std::find(std::begin(kRequiredSections), std::end(kRequiredSections), id) ==
                std::end(kRequiredSections))
            continue; // a later version's section this reader may skip
        if (m_sections[id].present)
            return damaged("section " + std::to_string(id) + " twice");
        // Checking s.raw against budget first keeps rawTotal + s.raw from overflowing.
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
    // At least two nodes are needed because readKinds requires node 0 to be the title text and
    // node 1 the top directory.
    if (!counted || nodeCount < 2 || nodeCount > static_cast<uint64_t>(m_maxNodes))
        return damaged("node count");
    if (nodeCount * kBytesPerNode + rawTotal > budget)
        return damaged("more nodes than the file can hold");
    // The kinds section holds one byte per node.
    if (m_sections[kKinds].raw != nodeCount)
        return damaged("kind table size");
    if (m_sections[kTexts].raw > kMaxArenaBytes)
        return damaged("texts larger than a database holds (4 GiB)");
    // Fits in int32 because it is at most m_maxNodes.
    m_n = static_cast<int32_t>(nodeCount);
    m_slotEntries = slotEntries;
    return {};
}

IoResult Loader::readKinds()
{
    const auto n = static_cast<std::size_t>(m_n);
    m_db.kinds.resize(n);
    // Payload entries are left for the passes of their kinds; only free nodes get theirs here.
    m_db.payload.resize(n); // every entry is written by the pass of its kind
    Room& room = (*m_rooms)[0];
    SectionInput in(m_source, m_sections[kKinds], m_verify, room);
    int32_t* kinds = m_db.kinds.data();
    uint32_t* payload = m_db.payload.data();
    for (std::size_t id = 0; id < n;) {
        // Kind bytes arrive at most kWindow at a time in the room's window.
        const std::size_t got = in.pull(room.window, std::min(kWindow, n - id));
        // A pull that yields nothing before n bytes have arrived means the section is short or
        // unreadable.
        if (got == 0)
            return bad("section " + std::to_string(kKinds));
        for (std::size_t j = 0; j < got; ++j, ++id) {
            const unsigned char k = room.window[j];
            ++m_kindCount[k];
            kinds[id] = k;
            switch (k) {
            case KVS_KIND_FREE:
                payload[id] = 0;
                // Ids are pushed in ascending order, and an ascending array is already a valid
                // min-heap.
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
    // Reports the lowest unknown kind byte present, together with the first node that has it.
    for (int k = 0; k < 256; ++k) {
        if (m_kindCount[k] == 0 || isKnownKind(k))
            continue;
        const auto at = std::find(m_db.kinds.begin(), m_db.kinds.end(), k) - m_db.kinds.begin();
        return damaged("unknown kind " + std::to_string(k) + " of node " + std::to_string(at));
    }
    // Node 0 must be the title text and node 1 the top directory.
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
    // The name text section stays open across both halves: node names take its bytes first, then
    // the mask item names, so it must be consumed exactly in this order.
    SectionInput nameTextIn(m_source, m_sections[kNameText], m_verify, (*m_rooms)[1]);
    Column nameText(nameTextIn);
    {
        SectionInput namesIn(m_source, m_sections[kNames], m_verify, (*m_rooms)[0]);
        Column names(namesIn);
        std::size_t namedDirs = 0, namedMasks = 0;
        int64_t prev = -1;
        while (!names.atEnd()) {
            // Names come in ascending id order, each id coded as a gap from the previous one. For
            // example, prev 4 with step 0 gives 5, and step 2 gives 7. Since ids only rise, no
            // node is named twice.
            const uint64_t step = names.bounded(static_cast<uint64_t>(n));
            const uint64_t parent = names.bounded(static_cast<uint64_t>(n) - 1);
            const uint64_t len = names.bounded(kMaxNameBytes);
            const unsigned char* bytes = nameText.bytes(static_cast<std::size_t>(len));
            const int64_t id = prev + 1 + static_cast<int64_t>(step);
            if (!names.ok() || !nameText.ok() || id >= n)
                return bad("names");
            const int32_t k = db.kinds[static_cast<std::size_t>(id)];
            // A parent of 0 means top level. Any other parent must be a directory, and node 1, the
            // top directory, must be top level.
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
            // Counts the names that some directory must list, for the check at the end of
            // readListsAndDirs.
            m_childNodes += parent != 0;
            prev = id;
        }
        if (IoResult r = finished(namesIn, kNames); r.code != KVS_OK)
            return r;
        // Every directory and every mask must have a name.
        if (namedDirs != m_kindCount[KVS_KIND_DIR] || namedMasks != m_kindCount[KVS_KIND_MASK])
            return damaged("directory or mask without a name");
    }

    SectionInput masksIn(m_source, m_sections[kMasks], m_verify, (*m_rooms)[0]);
    Column masks(masksIn);
    // Masks are stored in ascending order of their node ids, and a mask node's payload is its
    // index into db.masks.
    db.masks.resize(m_maskIds.size());
    for (std::size_t maskIndex = 0; maskIndex < m_maskIds.size(); ++maskIndex) {
        const int32_t id = m_maskIds[maskIndex];
        MaskInfo& m = db.masks[maskIndex];
        db.payload[static_cast<std::size_t>(id)] = static_cast<uint32_t>(maskIndex);
        const int64_t flags = masks.svarint();
        const uint64_t cnt = masks.bounded(kMaxMaskItems);
        // Each item takes at least one byte, so a count above the bytes left is refused before
        // resize can allocate it.
        if (!masks.ok() || !fitsInt32(flags) || cnt > masks.remaining())
            return bad("mask " + std::to_string(id));
        m.flags = static_cast<int32_t>(flags);
        m.items.resize(static_cast<std::size_t>(cnt));
        for (MaskItem& item : m.items) {
            const uint64_t len = masks.bounded(kMaxNameBytes);
            const unsigned char* bytes = nameText.bytes(static_cast<std::size_t>(len));
            // The type is bounded to a byte before the narrowing cast, then checked against the
            // known item types.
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
    // Both sections must be used up exactly by the names and the masks.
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
    // Text-like nodes appear in id order, each as a length varint followed by its bytes. Its
    // payload is the offset of that length prefix within the arena.
    for (int32_t id = 0; id < m_n; ++id) {
        const int32_t k = kinds[id];
        if (!isTextLike(k))
            continue;
        // The length, in its shortest form (the library relies on that).
        uint64_t len = 0;
        std::size_t used = 0;
        // A single byte below 0x80 is the whole length, including 0.
        if (at < end && arena[at] < 0x80) {
            len = arena[at];
            used = 1;
        } else {
            bool done = false;
            for (int shift = 0; shift < 64 && at + used < end; shift += 7) {
                const unsigned char b = arena[at + used++];
                // At shift 63 only one bit is left, so any final byte above 1 would overflow 64
                // bits.
                if (shift == 63 && b > 1)
                    break;
                len |= static_cast<uint64_t>(b & 0x7F) << shift;
                if ((b & 0x80) == 0) {
                    // A final byte of 0 after continuation bytes is not the shortest form and is
                    // refused. For example, 0x80 0x00 codes 0 in two bytes. Running out of bytes
                    // also leaves done false.
                    done = b != 0;
                    break;
                }
            }
            if (!done)
                return damaged("text of node " + std::to_string(id));
        }
        // Subtracting from end - at avoids overflow; at + used never exceeds end.
        if (len > kMaxTextBytes || len > end - at - used)
            return damaged("text of node " + std::to_string(id));
        if (k == KVS_KIND_VARIANT &&
            !isValidVariant(
                {reinterpret_cast<const char*>(arena + at + used), static_cast<std::size_t>(len)}))
            return damaged("variant of node " + std::to_string(id));
        // The offset fits in uint32 because readHeader held the section to kMaxArenaBytes.
        payload[id] = static_cast<uint32_t>(at);
        at += used + len;
    }
    // Every byte of the arena must belong to some text node.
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
    // One signed varint per number node, in id order.
    for (int32_t id = 0; id < m_n; ++id) {
        const int32_t k = kinds[id];
        if (k != KVS_KIND_INT32 && k != KVS_KIND_INT64)
            continue;
        const int64_t v = numbers.svarint();
        if (!numbers.ok() || (k == KVS_KIND_INT32 && !fitsInt32(v)))
            return bad("number of node " + std::to_string(id));
        // An INT64 outside int32 range, or equal to INT32_MIN, goes to bigNumbers with kBigNumber
        // as its payload. For example, 5000000000 goes to the side table, while -7 stays inline.
        if (k == KVS_KIND_INT64 && (v == std::numeric_limits<int32_t>::min() || !fitsInt32(v))) {
            payload[id] = kBigNumber;
            m_db.bigNumbers.emplace(id, v);
        } else {
            // Casting through int32 keeps two's complement bits, so -7 is stored as 0xFFFFFFF9.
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
    // Capacity allows one word per object beyond what is described, and each block is checked
    // against it before writing, so slots never grows past this reserve.
    const auto slotCapacity = static_cast<std::size_t>(m_slotEntries + objectCount);
    db.slots.reserve(slotCapacity);
    uint64_t described = 0;
    // Scratch for one object's items, reused for each object; cnt is bounded to its size.
    std::vector<int32_t> items(kMaxMaskItems);
    for (int32_t id = 0; id < n; ++id) {
        if (kinds[id] != KVS_KIND_OBJECT)
            continue;
        // The block is not held to its mask's size: a mask deleted and its
        // id reused leaves objects with more items than the new mask.
        const uint64_t maskId = objects.bounded(static_cast<uint64_t>(n) - 1);
        const uint64_t cnt = objects.bounded(kMaxMaskItems);
        // The running total is held to the header count at every object, not only at the end.
        described += cnt + 1;
        if (!objects.ok() || described > m_slotEntries ||
            db.slots.size() + blockLength(cnt, false) > slotCapacity)
            return bad("object " + std::to_string(id));
        bool narrow = cnt <= kMaxNarrowCount;
        for (uint64_t s = 0; s < cnt; ++s) {
            const uint64_t v = objects.varint();
            int32_t item = 0;
            // A value of 0 marks an empty slot. Any other value is a zigzag step from the object's
            // own id and must land on a node of an item kind.
            if (v != 0) {
                if (!stepId(id, unzigzag(v), n, item) || !isItemKind(kinds[item]))
                    return bad("item of object " + std::to_string(id));
                // Objects hold only item kinds, so a loop through objects can close only through a
                // list at a lower id.
                if (item < id && kinds[item] == KVS_KIND_LIST)
                    m_objectsMayCycle = true;
            }
            items[s] = item;
            narrow = narrow && fitsNarrow(item, id);
        }
        // The block as appendBlock and setItem make it.
        payload[id] = static_cast<uint32_t>(db.slots.size());
        // The header word packs the mask id, the item count capped at kLongCount, and the narrow
        // flag.
        const auto shown = static_cast<uint32_t>(std::min<uint64_t>(cnt, kLongCount));
        db.slots.push_back(static_cast<int32_t>(
            static_cast<uint32_t>(maskId) | (shown << kMaskIdBits) | (narrow ? kNarrowBit : 0)));
        if (narrow) {
            // The narrow form packs four items per word, each as a signed byte offset from the
            // object's id in bits 8k upward, with 0 for an empty slot. For example, object 100
            // with items 102, 0 and 97 gives bytes 0x02, 0x00 and 0xFD in one word.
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
            // A count of kLongCount or more no longer fits in the header word and follows it in a
            // word of its own.
            if (cnt >= kLongCount)
                db.slots.push_back(static_cast<int32_t>(cnt));
            db.slots.insert(db.slots.end(), items.begin(),
                            items.begin() + static_cast<std::ptrdiff_t>(cnt));
        }
        if (!objects.ok())
            return bad("object " + std::to_string(id));
    }
    // Every object byte must be used, and the described total must equal the header's count
    // exactly.
    if (!objects.atEnd())
        return damaged("sections longer than their nodes");
    if (described != m_slotEntries)
        return damaged("item slot count");
    return finished(in, kObjects);
}

IoResult Loader::readListsAndDirs(Room& listsRoom, Room& dirsRoom, bool withLists)
{
    KvsImpl& db = m_db;
    const int32_t n = m_n;
    // Without lists the section is not read at all: an empty one stands in.
    const SectionIn none{true, kRaw, 0, 0, 0, checksum(nullptr, 0)};
    SectionInput listsIn(m_source, withLists ? m_sections[kLists] : none, m_verify, listsRoom);
    SectionInput dirsIn(m_source, m_sections[kDirs], m_verify, dirsRoom);
    Column lists(listsIn);
    Column dirs(dirsIn);
    const int32_t* kinds = db.kinds.data();
    uint32_t* payload = db.payload.data();
    const std::size_t dirCount = m_kindCount[KVS_KIND_DIR];
    db.dirs.clear();
    db.dirs.resize(dirCount);
    db.lists.clear();
    db.listPool.clear();
    // A single empty list at index 0, which every list node's payload 0 points to.
    if (!withLists)
        db.lists.push_back(ListRef{}); // what every list node reads until the rest is loaded
    db.lists.reserve(withLists ? m_listHolders.size() : 1);
    // Every element takes a byte of the section at least.
    db.listPool.reserve(static_cast<std::size_t>(lists.remaining()));
    // Catches a node listed twice, whether in the same directory or in two directories.
    std::unordered_set<int32_t> children;
    children.reserve(m_childNodes);
    std::size_t dirIndex = 0;

    // The count is bounded by the bytes left. Each element is a signed step from the previous one,
    // starting from the holder's id. For example, holder 20 with steps 3 and -1 gives 23, then 22.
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

    // Holders are in ascending id order, matching the order of the sections; directories take
    // db.dirs indices in that same order.
    for (int32_t id : m_listHolders) {
        if (kinds[id] == KVS_KIND_LIST) {
            if (!withLists) {
                payload[id] = 0;
                continue;
            }
            payload[id] = static_cast<uint32_t>(db.lists.size());
            if (!readList(id))
                return bad("list of node " + std::to_string(id));
            continue;
        }
        DirInfo& d = db.dirs[dirIndex];
        payload[id] = static_cast<uint32_t>(dirIndex++);
        // A count above the bytes left, or above the number of named children, cannot be honest.
        const uint64_t cnt = dirs.bounded(std::min<uint64_t>(dirs.remaining(), m_childNodes));
        d.children.resize(static_cast<std::size_t>(cnt));
        // Children are delta-coded from the directory's id, like list elements.
        int32_t c = id;
        for (auto& child : d.children) {
            if (!stepId(c, dirs.svarint(), n, c))
                return bad("children of node " + std::to_string(id));
            auto rec = db.names.find(c);
            // A child must have a name record whose parent is this directory.
            if (rec == db.names.end() || rec->second.parent != id || !children.insert(c).second)
                return damaged("children of node " + std::to_string(id));
            if (c <= id && kinds[c] == KVS_KIND_DIR)
                m_listsMayCycle = true;
            child = c;
        }
        // One flag byte, 0 or 1. Without lists, a directory's list is left unread and d.list keeps
        // its default.
        const uint64_t hasList = dirs.bounded(1);
        if (!dirs.ok())
            return bad("directory " + std::to_string(id));
        if (hasList != 0 && withLists) {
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
    // Each inserted child already matched its parent, so equal counts mean every named child was
    // found.
    if (children.size() != m_childNodes)
        return damaged("named node missing from its directory");
    return {};
}

// Load failures that are caught come back as results: bad_alloc becomes KVS_E_LIMIT, and on
// failure db is reset with makeDefault.
IoResult load(KvsImpl& db, Source& source, uint64_t size, bool verify, int32_t maxNodes,
              Loader::Scope scope = Loader::Scope::All)
{
    IoResult r;
    // A Rest load completes the existing database in place, so a failure here resets it with
    // makeDefault.
    if (scope == Loader::Scope::Rest) {
        try {
            r = Loader(db, source, size, verify, maxNodes, scope).run();
        } catch (const std::bad_alloc&) {
            r = failure(KVS_E_LIMIT, "not enough memory to load");
        }
        if (r.code != KVS_OK)
            db.makeDefault();
        return r;
    }
    // Other scopes build into a fresh database, and db is replaced only on success, so a failed
    // load never leaves partial tables.
    KvsImpl fresh;
    try {
        r = Loader(fresh, source, size, verify, maxNodes, scope).run();
    } catch (const std::bad_alloc&) {
        r = failure(KVS_E_LIMIT, "not enough memory to load");
    }
    if (r.code == KVS_OK)
        db = std::move(fresh);
    else
        db.makeDefault();
    return r;
}

IoResult loadFromFile(KvsImpl& db, std::string_view file, Loader::Scope scope)
{
    const std::string path(file);
    struct stat st
    {
    };
    IoResult r;
    // openDatabase fills st and r; a negative descriptor means r already holds the error.
    FdCloser fd(openDatabase(path, st, r));
    if (fd.get() < 0) {
        db.makeDefault();
        return r;
    }
#if defined(POSIX_FADV_SEQUENTIAL)
    (void)::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    FileSource source(fd.get());
    // Files are always verified against their checksums and capped at kMaxNodes.
    r = load(db, source, static_cast<uint64_t>(st.st_size), true, kMaxNodes, scope);
    // Only a Texts load leaves pending parts. The file's identity is recorded so that loadRest can
    // refuse a file that changed in between.
    if (r.code == KVS_OK && db.pendingParts) {
        db.pendingParts->file = path;
        db.pendingParts->device = static_cast<uint64_t>(st.st_dev);
        db.pendingParts->inode = static_cast<uint64_t>(st.st_ino);
        db.pendingParts->modifiedNs = modifiedNs(st);
    }
    return r;
}

} // namespace

// The caller chooses verification and the node cap; the scope is always All, so no pending parts
// remain.
IoResult loadBuffer(KvsImpl& db, const unsigned char* data, std::size_t size, bool verifyChecksums,
                    int32_t maxNodes)
{
    MemorySource source(data, size);
    return load(db, source, size, verifyChecksums, maxNodes);
}

IoResult loadFile(KvsImpl& db, std::string_view file)
{
    return loadFromFile(db, file, Loader::Scope::All);
}

IoResult loadTexts(KvsImpl& db, std::string_view file)
{
    return loadFromFile(db, file, Loader::Scope::Texts);
}

IoResult loadRest(KvsImpl& db)
{
    // With nothing pending, the database is already complete, and this succeeds without doing
    // anything.
    if (!db.pendingParts)
        return {};
    const PendingParts& p = *db.pendingParts;
    // Any refusal resets the database, because the parts already loaded cannot be finished.
    auto refuse = [&](int32_t code, std::string detail) {
        db.makeDefault();
        return failure(code, std::move(detail));
    };
    struct stat st
    {
    };
    IoResult r;
    FdCloser fd(openDatabase(p.file, st, r));
    if (fd.get() < 0)
        return refuse(r.code, r.detail);
    // The same file, unchanged: the parts already loaded must fit the rest.
    unsigned char fixed[kFixedHeaderSize];
    // Device, inode, size and modification time must all match what was recorded, and the fixed
    // header must still be readable.
    if (static_cast<uint64_t>(st.st_dev) != p.device ||
        static_cast<uint64_t>(st.st_ino) != p.inode ||
        static_cast<uint64_t>(st.st_size) != p.size || modifiedNs(st) != p.modifiedNs ||
        readFullyAt(fd.get(), reinterpret_cast<char*>(fixed), sizeof fixed, 0) != sizeof fixed)
        return refuse(KVS_E_IO, "the file changed since it was partly loaded");
    // The header checksum is compared with the saved one as a further check that the content has
    // not changed.
    const uint64_t headerSize = getU32(fixed + 16);
    unsigned char sum[8];
    if (headerSize < kFixedHeaderSize + 8 || headerSize > p.size ||
        readFullyAt(fd.get(), reinterpret_cast<char*>(sum), sizeof sum, headerSize - 8) !=
            sizeof sum ||
        getU64(sum) != p.headerSum)
        return refuse(KVS_E_IO, "the file changed since it was partly loaded");
    FileSource source(fd.get());
    return load(db, source, p.size, true, kMaxNodes, Loader::Scope::Rest);
}

namespace loadinput {

int openDatabase(const std::string& path, struct stat& st, IoResult& r)
{
    // An empty path is refused before any system call.
    if (path.empty()) {
        r = failure(KVS_E_IO, "no file name");
        return -1;
    }
    // Non-blocking open: a FIFO or device named like a database must not hang us.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        r = failure(KVS_E_IO, systemErrorText(errno));
        return -1;
    }
    // The file must be a regular file no larger than kMaxFileBytes; in every failure case the
    // descriptor is closed and -1 is returned.
    if (::fstat(fd, &st) != 0)
        r = failure(KVS_E_IO, systemErrorText(errno));
    else if (!S_ISREG(st.st_mode))
        r = failure(KVS_E_IO, "not a regular file");
    else if (static_cast<uint64_t>(st.st_size) > kMaxFileBytes)
        r = failure(KVS_E_FORMAT, "file too large for a kvs database");
    else
        return fd;
    ::close(fd);
    return -1;
}

int64_t modifiedNs(const struct stat& st)
{
    // The modification time in nanoseconds. For example, tv_sec 2 and tv_nsec 5 give 2000000005.
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

} // namespace loadinput

} // namespace kvs
