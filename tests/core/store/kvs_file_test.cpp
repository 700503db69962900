// Saving and loading store files: round trips, damaged and hostile files,
// saves that fail.
#include "platform/kvs/format.h"
#include "platform/kvs/kvs.h"
#include "platform/kvs/testing.h"
#include "platform/text/utf8.h"
#include "tests/kit/testkit.h"
#include "tests/kit/unprivileged.h"

#include <bit>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zstd.h>

namespace fs = std::filesystem;
namespace fmt = kvs::format;

namespace {

using testkit::readFile;
using testkit::TempDir;
using testkit::writeFile;

// The names in folder, sorted.
std::vector<std::string> entriesOf(const std::string& folder)
{
    std::vector<std::string> names;
    // A directory iterator yields entries in no fixed order, so the names are sorted to let tests
    // compare them with a plain vector literal.
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// ---- reading a database back through the public calls ------------------------------

std::string describeVariant(const KvsVariant& v)
{
    uint64_t bits = 0;
    // The double is compared by its bit pattern rather than through std::to_string, which keeps
    // only six decimals; this way values that differ in any bit, such as 0.0 and -0.0, give
    // different lines.
    std::memcpy(&bits, &v.d, sizeof bits);
    // The text part is appended raw, so embedded NUL bytes such as those RandomDb puts in variant
    // texts take part in the comparison.
    return std::to_string(v.type) + ":" + std::to_string(v.i) + ":" + std::to_string(bits) + ":" +
           v.s;
}

std::string listText(KvsDB& db, int32_t holder)
{
    // Every element is followed by a comma, so [3,5] prints as "[3,5,]" and an empty list prints
    // as "[]".
    std::string out = "[";
    const int32_t n = kvs_tlCount(&db, holder);
    for (int32_t i = 0; i < n; ++i)
        out += std::to_string(kvs_tlGet(&db, holder, i)) + ",";
    return out + "]";
}

// One line per node with everything the calls can tell about it.
std::vector<std::string> dump(KvsDB& db)
{
    std::vector<std::string> lines;
    // Every id below NodeCount is visited, including deleted or unused ones, so free slots must
    // also match between the two databases being compared.
    for (int32_t id = 0; id < db.NodeCount; ++id) {
        const int32_t kind = db.NodeKinds[id];
        std::string line = std::to_string(id) + " kind " + std::to_string(kind);
        std::string path;
        // A path is added only when the search succeeds. The line then checks that resolving the
        // path leads back to the same id, but directories are left out of that check.
        if (kvs_ds1Search(&db, id, &path, 0, 1) == KVS_OK) {
            line += " path " + path;
            if (kvsq_d2GetR(&db, path) != id && kind != KVS_KIND_DIR)
                line += " (path resolves elsewhere)";
        }
        switch (kind) {
        case KVS_KIND_TEXT:
        case KVS_KIND_INT32:
        case KVS_KIND_INT64:
        case KVS_KIND_VARIANT: {
            KvsVariant v;
            kvs_vGet(&db, id, &v, 0);
            line += " value " + describeVariant(v);
            break;
        }
        case KVS_KIND_DIR:
        case KVS_KIND_LIST:
            line += " list " + listText(db, id);
            break;
        case KVS_KIND_OBJECT: {
            line += " mask " + std::to_string(kvs_oGetMask(&db, id)) + " items";
            int32_t item = 0;
            // Links are read in index order until the call returns a positive value. A zero or
            // negative result still records the returned item, so empty slots show up in the line
            // too.
            for (int32_t index = 0; index < 64; ++index) {
                const int32_t r = kvs_oGetLinkJ(&db, id, index, &item);
                if (r > 0)
                    break;
                line += " " + std::to_string(item);
            }
            break;
        }
        default:
            break;
        }
        lines.push_back(line);
    }
    // The first free id is part of the dump, so a load must restore the allocator's starting point
    // as well as the nodes.
    lines.push_back("first free " + std::to_string(kvs_GetFirstFree(&db)));
    return lines;
}

// ---- a random database, built the way the program builds its databases -------------

class RandomDb
{
public:
    // m_db is held by reference, so the RandomDb must not outlive the database it builds. The seed
    // fixes the whole random sequence, so one seed always draws the same series of steps.
    RandomDb(KvsDB& db, uint32_t seed) : m_db(db), m_rng(seed) {}

    void build(int steps)
    {
        // Node 1 is the top directory, as the fixture's checks of an empty database show, so every
        // directory-placed value has at least this parent. The other vectors begin empty and fill
        // only as steps succeed.
        m_dirs = {1};
        for (int i = 0; i < steps; ++i)
            step();
    }

private:
    // Returns a value from 0 to n-1 inclusive, so n must be at least 1; pick(1) is always 0.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }
    template <typename T>
    T& any(std::vector<T>& v)
    {
        // The vector must not be empty. m_dirs always holds node 1, and the other vectors are used
        // only after an emptiness check.
        return v[static_cast<std::size_t>(pick(static_cast<int>(v.size())))];
    }
    std::string name()
    {
        // The parts mix ASCII, multi-byte UTF-8 (Cyrillic and an accented letter), a space and a
        // digit. A name joins one to three of them, for example "ЖУК" + " " + "7".
        static const char* parts[] = {"a", "Bb", "ЖУК", "ёлка", "mp3", "X", "Sound", "é", " ", "7"};
        std::string s;
        const int n = 1 + pick(3);
        for (int i = 0; i < n; ++i)
            s += parts[pick(10)];
        return s;
    }
    std::string text()
    {
        std::string s = name();
        // About one text in eight gets up to 2999 copies of one random letter, and about one in
        // ten is emptied. This gives both long runs and empty strings.
        if (pick(8) == 0) {
            const auto count = static_cast<std::size_t>(pick(3000));
            s.append(count, static_cast<char>('a' + pick(26)));
        }
        if (pick(10) == 0)
            s.clear();
        return s;
    }
    KvsVariant variant()
    {
        KvsVariant v;
        // One of seven type values is drawn. The fields are then set so that only the ones that
        // matter to the drawn type are non-zero.
        v.type = static_cast<KvsVarType>(pick(7));
        // The random draw happens whatever the type. That keeps the generator's sequence
        // independent of later choices; the product is zeroed below unless the type is boolean or
        // integer.
        v.i = v.type == KVS_VAR_BOOL ? pick(2) : static_cast<int64_t>(m_rng()) * 77777;
        // Doubles and date-times get 40000.25 plus 0 to 999, so the fraction .25 is carried
        // through exactly.
        v.d = v.type == KVS_VAR_DOUBLE || v.type == KVS_VAR_DATETIME ? 40000.25 + pick(1000) : 0.0;
        if (v.type == KVS_VAR_TEXT || v.type == KVS_VAR_BYTES)
            v.s = text() + std::string(1, '\0') + "tail";
        if (v.type != KVS_VAR_BOOL && v.type != KVS_VAR_INT)
            v.i = 0;
        return v;
    }
    int32_t newObject()
    {
        const int32_t mask = any(m_masks);
        // The object takes the first free id and the mask of a random existing mask. When creation
        // fails, 0 is returned, and the caller attaches only ids above 0.
        const int32_t obj = kvs_GetFirstFree(&m_db);
        if (kvs_oCreate(&m_db, obj, mask, 1) != KVS_OK)
            return 0;
        // Slots 0 to 4 are tried, each skipped about one time in three. A slot the mask does not
        // have fails to create and is simply passed over.
        for (int32_t index = 0; index < 5; ++index) {
            if (pick(3) == 0)
                continue;
            int32_t item = 0;
            if (kvs_oItemCreate(&m_db, obj, index, &item) != KVS_OK)
                continue;
            // The kind of the new item follows from the mask, so the value written is chosen by
            // what was created, not by what was asked for.
            const int32_t kind = m_db.NodeKinds[item];
            if (kind == KVS_KIND_TEXT)
                kvs_sSet(&m_db, item, text());
            else if (kind == KVS_KIND_INT64)
                kvs_iSet(&m_db, item, static_cast<int64_t>(m_rng()) << pick(33));
            else if (kind == KVS_KIND_LIST)
                m_lists.push_back(item);
            // Every created item is kept as a target for the later overwrite steps. List items are
            // also kept in m_lists, so they can receive objects and bare nodes.
            m_items.push_back(item);
        }
        return obj;
    }
    void step()
    {
        // There are fourteen equally likely cases. Cases 5 to 7 share one branch, so object
        // creation comes up about three times in fourteen.
        switch (pick(14)) {
        case 0: {
            const int32_t parent = any(m_dirs);
            const int32_t d = kvsq_dsCreateDir(&m_db, parent, name());
            // Only results above 1 are kept as future parents. A failed creation, or one that
            // returned the top directory, adds nothing.
            if (d > 1)
                m_dirs.push_back(d);
            break;
        }
        case 1: {
            const int32_t parent = any(m_dirs);
            const std::string key = name();
            kvsq_dsCreateString(&m_db, parent, key, text());
            break;
        }
        case 2: {
            const int32_t parent = any(m_dirs);
            const std::string key = name();
            kvsq_dsCreateInt32(&m_db, parent, key, static_cast<int32_t>(m_rng()), 4);
            break;
        }
        case 3: {
            int32_t id = 0;
            const int32_t parent = any(m_dirs);
            const std::string key = name();
            kvs_dsCreateV(&m_db, parent, key, variant(), &id, 4);
            break;
        }
        case 4: {
            // The mask takes the first free id. If creation fails, the step ends before anything
            // is added or recorded.
            const int32_t mask = kvs_GetFirstFree(&m_db);
            if (kvs_omCreate(&m_db, mask, "M" + name(), pick(2)) != KVS_OK)
                break;
            const int32_t types[] = {KVS_ITEM_TEXT, KVS_ITEM_LIST, KVS_ITEM_SIZE, KVS_ITEM_TIME};
            // One call per value: the order of arguments is not fixed, and every
            // compiler must build the same database from a seed.
            for (int i = 0, n = pick(6); i < n; ++i) {
                const std::string key = name();
                const int32_t type = types[pick(4)];
                const int32_t flags = pick(3);
                kvs_omAddItem(&m_db, mask, key, type, flags, 0, -pick(3));
            }
            // The mask is recorded even when no items were added. Objects of it then create no
            // items, and newObject skips their slots.
            m_masks.push_back(mask);
            // Half the masks are also put into a directory's list, so lists hold masks as well as
            // objects.
            if (pick(2) == 0)
                kvs_tlAdd(&m_db, any(m_dirs), mask);
            break;
        }
        case 5:
        case 6:
        case 7:
            if (!m_masks.empty()) {
                // The parent list is chosen first, as the scanner does: an
                // object never lands in a list below itself.
                const int32_t parent =
                    !m_lists.empty() && pick(3) != 0 ? any(m_lists) : any(m_dirs);
                const int32_t obj = newObject();
                if (obj > 0)
                    kvs_tlAdd(&m_db, parent, obj);
            }
            break;
        case 8:
            if (!m_items.empty()) {
                const int32_t item = any(m_items);
                kvs_sSet(&m_db, item, text()); // may turn a number item into a text
            }
            break;
        case 9:
            if (!m_items.empty()) {
                int32_t item = any(m_items);
                // item is a local copy passed by pointer, so whatever the call writes back does
                // not change m_items.
                kvs_vSet(&m_db, &item, variant(), -1);
            }
            break;
        case 10: {
            // Any id may be drawn, including 0, the top directory 1, or one already deleted.
            // Deletion of every kind of node is therefore part of the mix.
            const int32_t id = pick(m_db.NodeCount);
            if (pick(2) == 0)
                kvs_Delete(&m_db, id);
            else
                kvs_DeleteEx(&m_db, id, pick(2) == 0 ? 19 : 2);
            break;
        }
        case 11:
            if (!m_lists.empty()) {
                const int32_t list = any(m_lists);
                if (pick(2) == 0)
                    kvs_tlDelete(&m_db, list, pick(4));
                else
                    kvs_tlRemoveNulls(&m_db, list);
            }
            break;
        case 12: {
            // A bare node of a random kind is made at the first free id. New lists become targets,
            // and other kinds are attached to an existing list when there is one.
            const int32_t id = kvs_GetFirstFree(&m_db);
            const int32_t kinds[] = {KVS_KIND_TEXT, KVS_KIND_INT32, KVS_KIND_INT64,
                                     KVS_KIND_VARIANT, KVS_KIND_LIST};
            const int32_t kind = kinds[pick(5)];
            if (kvs_New(&m_db, id, kind) == KVS_OK) {
                if (kind == KVS_KIND_TEXT)
                    kvs_sSet(&m_db, id, text());
                if (kind == KVS_KIND_LIST)
                    m_lists.push_back(id);
                else if (!m_lists.empty())
                    kvs_tlAdd(&m_db, any(m_lists), id);
            }
            break;
        }
        case 13:
            // Node 0 is the fixed text node of a default database, so its text also varies from
            // seed to seed.
            kvs_sSet(&m_db, 0, text());
            break;
        }
    }

    KvsDB& m_db;
    std::mt19937 m_rng;
    // m_dirs, m_masks, m_lists and m_items hold only ids that were successfully created. Deletions
    // in case 10 do not remove ids from them, so later steps may act on freed ids.
    std::vector<int32_t> m_dirs, m_masks, m_lists, m_items;
};

class KvsFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Write-failure injection is switched off before each test and again in TearDown. A test
        // that stops midway then cannot leave it on for the next one.
        kvs::testing::setWriteFailureAfter(-1);
        ASSERT_EQ(kvs_dbStart(&db), KVS_OK);
        ASSERT_EQ(kvs_dbCreateDefault(&db, 0), KVS_OK);
    }
    void TearDown() override
    {
        kvs::testing::setWriteFailureAfter(-1);
        // Both databases are destroyed after each test, whether or not loaded was ever filled.
        kvs_dbDestroy(&db);
        kvs_dbDestroy(&loaded);
    }

    // A loaded database that was refused: nodes 0 and 1 only, and usable.
    void expectEmptyValid(KvsDB& d, const std::string& what)
    {
        // This is an ASSERT, so a wrong count stops before NodeKinds[0] and [1] are indexed.
        ASSERT_EQ(d.NodeCount, 2) << what;
        EXPECT_EQ(d.NodeKinds[0], KVS_KIND_TEXT) << what;
        EXPECT_EQ(d.NodeKinds[1], KVS_KIND_DIR) << what;
        // Writing a nested path after the refusal shows the database can still be used, not merely
        // that it is small.
        EXPECT_EQ(kvs_dsWriteInt32(&d, "after/refusal", 1, 1, 4), KVS_OK) << what;
    }

    TempDir dir{"kvs"};
    KvsDB db{};
    // loaded is reused by each case of a test. A refused load must therefore reset whatever an
    // earlier load left in it.
    KvsDB loaded{};
};

TEST_F(KvsFile, RandomDatabasesSurviveSaveAndLoad)
{
    // Twelve seeds. Seeds 10 to 12 run 4000 steps instead of 400, so some databases are an order
    // of magnitude larger.
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        KvsDB d{};
        ASSERT_EQ(kvs_dbStart(&d), KVS_OK);
        ASSERT_EQ(kvs_dbCreateDefault(&d, 0), KVS_OK);
        RandomDb(d, seed).build(seed < 10 ? 400 : 4000);
        const fs::path file = dir / ("r" + std::to_string(seed) + ".kvs");
        ASSERT_EQ(kvs_dbSave(&d, file.string(), 2), KVS_OK) << seed;
        KvsDB back{};
        ASSERT_EQ(kvs_dbLoad(&back, file.string(), 3), KVS_OK) << seed;
        const auto before = dump(d);
        const auto after = dump(back);
        // Sizes are asserted first so that the loop below never indexes past the end of after.
        ASSERT_EQ(before.size(), after.size()) << seed;
        for (std::size_t i = 0; i < before.size(); ++i)
            ASSERT_EQ(before[i], after[i]) << "seed " << seed;
        // Saving what was loaded gives the same bytes.
        ASSERT_EQ(kvs_dbSave(&back, dir / "again.kvs", 2), KVS_OK);
        // Byte-for-byte equality means the saved form depends only on what the loaded database
        // holds.
        EXPECT_EQ(readFile(file), readFile(dir / "again.kvs")) << seed;
        kvs_dbDestroy(&d);
        kvs_dbDestroy(&back);
    }
}

TEST_F(KvsFile, LongTextsSurviveSaveAndLoad)
{
    // 17 << 20 is 17,825,792 bytes, which is more than 2^24 = 16,777,216, so the length cannot be
    // stored in 24 bits.
    std::string big(17u << 20, 'x'); // beyond the 24-bit length kept inline
    // Every 4093rd byte is set to a letter that depends on its position. Misplaced or repeated
    // chunks would then not compare equal.
    for (std::size_t i = 0; i < big.size(); i += 4093)
        big[i] = static_cast<char>('a' + i % 26);
    ASSERT_EQ(kvs_dsWriteString(&db, "big", big, 1, 4), KVS_OK);
    ASSERT_EQ(kvs_dsWriteString(&db, "small", "s", 1, 4), KVS_OK);
    const fs::path file = dir / "big.kvs";
    ASSERT_EQ(kvs_dbSave(&db, file.string(), 2), KVS_OK);
    ASSERT_EQ(kvs_dbLoad(&loaded, file.string(), 3), KVS_OK);
    std::string s;
    EXPECT_EQ(kvsq_dsReadString(&loaded, "big", "", 1, 4, &s), KVS_OK);
    // EXPECT_TRUE is used instead of EXPECT_EQ so that a failure does not print two 17 MiB
    // strings.
    EXPECT_TRUE(s == big);
    EXPECT_EQ(kvsq_dsReadString(&loaded, "small", "", 1, 4, &s), KVS_OK);
    EXPECT_EQ(s, "s");
}

// ---- hand-made files ----------------------------------------------------------------

std::string varints(std::initializer_list<int64_t> values)
{
    std::string out;
    for (int64_t v : values) {
        unsigned char buf[fmt::kMaxVarint];
        // The value is cast to unsigned before encoding, so a negative number would be encoded as
        // a large one. Signed fields are therefore passed through zz first.
        const unsigned char* end = fmt::putVarint(buf, static_cast<uint64_t>(v));
        out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(end - buf));
    }
    return out;
}

int64_t zz(int64_t v)
{
    // The format stores signed differences through this mapping. The hand-made sections use it for
    // every delta between ids.
    return static_cast<int64_t>(fmt::zigzag(v));
}

struct Section
{
    uint32_t id;
    // raw holds the uncompressed section bytes. assemble stores them as they are.
    std::string raw;
};

// A database written out by hand, section by section (see format.h):
//   0 text "T"; 1 top dir, child 3, list [5]; 2 mask "M" (name: text, link: list);
//   3 dir "d" holding 7; 4 text "obj"; 5 object of mask 2, items 4 and 6;
//   6 list node (empty); 7 int32 "n" = 42; 8 variant true.
struct HandFile
{
    // Nine nodes, matching the nine kind bytes below.
    std::string meta = varints({9, 3}); // nodes, item slot entries
    std::string kinds = std::string("\x04\x01\x12\x01\x04\x0B\x14\x02\x10", 9);
    std::string numbers = varints({zz(42)});
    // Each text: its length, then its bytes; the variant is a boolean true.
    std::string texts = std::string("\x01T\x03obj\x09\x01\x01\0\0\0\0\0\0\0", 16);
    // Following the layout above: "T" takes bytes 0 and 1, "obj" takes bytes 2 to 5, and the
    // variant's length byte is at 6. Byte 7 is therefore the first byte of the variant.
    static constexpr std::size_t kVariantType = 7;
    // Object 5 names mask 2 and two items. Each item is stored as a difference from the object's
    // id, so 4 becomes -1 and 6 becomes +1.
    std::string objects = varints({2, 2, zz(4 - 5), zz(6 - 5)});
    // The top directory's list holds 1 + 4 = 5. The trailing 0 is the element count of list node
    // 6.
    std::string lists = varints({1, zz(5 - 1), 0});
    std::string names = varints({1, 0, 0, 0, 0, 1, 0, 1, 1, 3, 3, 1});
    std::string nameText = "Mdnnamelink";
    // Children are stored as differences: 3 is 1 + 2 under directory 1, and 7 is 3 + 4 under
    // directory 3.
    std::string dirs = varints({1, zz(3 - 1), 1, 1, zz(7 - 3), 0});
    std::string masks = varints({0, 2, 4, 4, 0, 0, 0, 4, 3, 0, 0, 0});
    uint32_t minVersion = fmt::kMinReaderVersion;
    uint32_t version = fmt::kVersion;
    // Extra sections are appended after the ten standard ones, for unknown ids or a reordered
    // tail.
    std::vector<Section> extra;

    std::vector<Section> sections() const
    {
        // The order is fixed. Other tests take sections[1] as the kinds and sections[3] as the
        // texts, and "section missing" removes the masks section by popping the last entry.
        std::vector<Section> s = {{fmt::kMeta, meta},       {fmt::kKinds, kinds},
                                  {fmt::kNumbers, numbers}, {fmt::kTexts, texts},
                                  {fmt::kObjects, objects}, {fmt::kLists, lists},
                                  {fmt::kNames, names},     {fmt::kNameText, nameText},
                                  {fmt::kDirs, dirs},       {fmt::kMasks, masks}};
        s.insert(s.end(), extra.begin(), extra.end());
        return s;
    }
};

// A well-formed container (raw sections, right checksums) around any sections.
std::string assemble(const std::vector<Section>& sections, uint32_t minVersion,
                     uint32_t version = fmt::kVersion)
{
    // The header holds the fixed part, one entry per section and an 8-byte checksum at its end.
    // The section bytes follow the header directly.
    const std::size_t headerSize =
        fmt::kFixedHeaderSize + fmt::kSectionEntrySize * sections.size() + 8;
    std::size_t total = headerSize;
    for (const Section& s : sections)
        total += s.raw.size();
    // The buffer starts zero-filled, so header bytes that are not written stay 0.
    std::string out(total, '\0');
    auto* h = reinterpret_cast<unsigned char*>(out.data());
    std::memcpy(h, fmt::kMagic, sizeof fmt::kMagic);
    // The fixed header fields are the version at 8, the least reader version at 12, the header
    // size at 16, the section count at 20 and the total file size at 24.
    fmt::putU32(h + 8, version);
    fmt::putU32(h + 12, minVersion);
    fmt::putU32(h + 16, static_cast<uint32_t>(headerSize));
    fmt::putU32(h + 20, static_cast<uint32_t>(sections.size()));
    fmt::putU64(h + 24, total);
    std::size_t offset = headerSize;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        // Each entry holds the id, the encoding, the offset, the stored size, the raw size and a
        // checksum of the stored bytes. With raw encoding the two sizes are equal.
        unsigned char* e = h + fmt::kFixedHeaderSize + fmt::kSectionEntrySize * i;
        const std::string& raw = sections[i].raw;
        fmt::putU32(e, sections[i].id);
        fmt::putU32(e + 4, fmt::kRaw);
        fmt::putU64(e + 8, offset);
        fmt::putU64(e + 16, raw.size());
        fmt::putU64(e + 24, raw.size());
        fmt::putU64(e + 32, fmt::checksum(raw.data(), raw.size()));
        std::memcpy(h + offset, raw.data(), raw.size());
        offset += raw.size();
    }
    // The header checksum covers everything before it, including all entries. It is therefore
    // written last, and it must be recomputed after any entry is patched.
    fmt::putU64(h + headerSize - 8, fmt::checksum(h, headerSize - 8));
    return out;
}

std::string assemble(const HandFile& f)
{
    // Uses the HandFile's own version fields, so cases that change them reach the header.
    return assemble(f.sections(), f.minVersion, f.version);
}

TEST_F(KvsFile, HandMadeFileLoads)
{
    // The reference for the broken files below: unchanged, it is a database.
    const fs::path file = dir / "hand.kvs";
    writeFile(file, assemble(HandFile{}));
    ASSERT_EQ(kvs_dbLoad(&loaded, file.string(), 3), KVS_OK);
    EXPECT_EQ(loaded.NodeCount, 9);
    // The names were written as "d" and "n", so this read shows that path lookup matches them
    // regardless of letter case.
    EXPECT_EQ(kvsq_dsReadInt32(&loaded, "D/N", 0, 1, 4), 42);
    EXPECT_EQ(kvsq_d2GetR(&loaded, "obj"), 5); // object in the top list, by item 0
    std::string s;
    EXPECT_EQ(kvs_sGet(&loaded, 0, &s), KVS_OK);
    EXPECT_EQ(s, "T");
    // Item slot 1 of object 5 links to node 6, the list node, as the objects section lists it.
    EXPECT_EQ(kvs_oGetI(&loaded, 5, 1, 0), 6);
    EXPECT_EQ(kvs_omFind(&loaded, "m"), 2);
    KvsVariant v;
    EXPECT_EQ(kvs_vGet(&loaded, 8, &v, 0), KVS_OK);
    EXPECT_EQ(v.type, KVS_VAR_BOOL);
    EXPECT_EQ(v.i, 1);
    // All nine ids are in use, so the first free id equals the node count.
    EXPECT_EQ(kvs_GetFirstFree(&loaded), 9);
    // Sections of a later version that this one does not know are skipped.
    HandFile later;
    // Id 40 is not one of the ten known sections. The load must still succeed with the unknown
    // section in the file.
    later.extra.push_back({40, "future"});
    writeFile(file, assemble(later));
    EXPECT_EQ(kvs_dbLoad(&loaded, file.string(), 3), KVS_OK);
}

TEST_F(KvsFile, BrokenAndHostileFilesAreRefused)
{
    struct Case
    {
        const char* what;
        std::function<void(HandFile&)> change;
        // Cases that give no code expect a format error.
        int32_t code = KVS_E_FORMAT;
    };
    const std::vector<Case> cases = {
        {"newer format", [](HandFile& f) { f.minVersion = fmt::kVersion + 1; }, KVS_E_VERSION},
        {"format version 1, no longer read", [](HandFile& f) { f.version = f.minVersion = 1; },
         KVS_E_VERSION},
        {"node count beyond the kinds",
         [](HandFile& f) {
             // Ten nodes are claimed, but the kinds section holds only nine bytes.
             f.meta = varints({10, 3});
         }},
        {"node count too large",
         [](HandFile& f) {
             // 2^40 nodes are claimed, far beyond anything the sections could describe.
             f.meta = varints({int64_t{1} << 40, 3});
         }},
        {"slot count wrong",
         [](HandFile& f) {
             f.meta = varints({9, 4});
         }},
        {"slot count too large",
         [](HandFile& f) {
             f.meta = varints({9, int64_t{1} << 40});
         }},
        {"slot count missing", [](HandFile& f) { f.meta = varints({9}); }},
        {"node count below two",
         [](HandFile& f) {
             // A database always has nodes 0 and 1, so a count of 1 cannot be valid.
             f.meta = varints({1, 3});
         }},
        {"unknown kind", [](HandFile& f) { f.kinds[8] = 7; }},
        {"top node not a directory", [](HandFile& f) { f.kinds[1] = 4; }},
        {"list element out of range",
         [](HandFile& f) {
             // The top list's element becomes 1 + 90 = 91, past the nine nodes.
             f.lists = varints({1, zz(90), 0});
         }},
        {"list element below zero",
         [](HandFile& f) {
             // 1 - 3 gives element -2.
             f.lists = varints({1, zz(-3), 0});
         }},
        {"list count too large",
         [](HandFile& f) {
             // A count of 1000 is claimed, but only two values follow.
             f.lists = varints({1000, zz(4), 0});
         }},
        {"folder object inside its own list",
         [](HandFile& f) {
             // Node 6's list now holds 6 + (5 - 6) = 5, which is the object that owns list 6.
             f.lists = varints({1, zz(4), 1, zz(5 - 6)});
         }},
        {"top directory inside its own list",
         [](HandFile& f) {
             // Elements are deltas from the one before: 1 + 4 = 5, then 5 + (1 - 5) = 1. The top
             // directory ends up in its own list.
             f.lists = varints({2, zz(4), zz(1 - 5), 0});
         }},
        {"item out of range",
         [](HandFile& f) {
             // 5 + 100 = 105 is past the nodes.
             f.objects = varints({2, 2, zz(100), zz(1)});
         }},
        {"item that is a mask",
         [](HandFile& f) {
             // 5 + (2 - 5) = 2, the mask itself.
             f.objects = varints({2, 2, zz(2 - 5), zz(1)});
         }},
        {"item count too large",
         [](HandFile& f) {
             f.objects = varints({2, 5000, 0});
         }},
        {"mask id out of range",
         [](HandFile& f) {
             // Mask id 77 does not exist among the nine nodes.
             f.objects = varints({77, 2, zz(-1), zz(1)});
         }},
        {"text longer than the texts", [](HandFile& f) { f.texts[2] = 100; }},
        {"text length beyond the section", [](HandFile& f) { f.texts = "\x01T\x83"; }},
        {"text length in a longer form than needed",
         [](HandFile& f) { f.texts.replace(2, 1, "\x83\x00", 2); }},
        {"texts left over", [](HandFile& f) { f.texts += "zz"; }},
        {"variant of unknown type", [](HandFile& f) { f.texts[HandFile::kVariantType] = 9; }},
        {"boolean variant neither 0 nor 1",
         [](HandFile& f) { f.texts[HandFile::kVariantType + 1] = 2; }},
        {"int32 out of range", [](HandFile& f) { f.numbers = varints({zz(int64_t{1} << 40)}); }},
        {"numbers left over", [](HandFile& f) { f.numbers += varints({5}); }},
        {"overlong varint", [](HandFile& f) { f.numbers = std::string(11, '\xFF'); }},
        {"child of another directory",
         [](HandFile& f) {
             // Directory 3 now claims 3 + 1 = 4, which is the text item of object 5, not a child
             // of directory 3.
             f.dirs = varints({1, zz(3 - 1), 1, 1, zz(4 - 3), 0});
         }},
        {"child listed twice",
         [](HandFile& f) {
             // Directory 1 names child 3 twice, the second time with a difference of 0.
             f.dirs = varints({2, zz(3 - 1), 0, 1, 1, zz(7 - 3), 0});
         }},
        {"child missing from its directory",
         [](HandFile& f) {
             f.dirs = varints({1, zz(3 - 1), 1, 0, 0});
         }},
        {"child count too large",
         [](HandFile& f) {
             f.dirs = varints({100000, 1});
         }},
        {"directory without a name",
         [](HandFile& f) {
             f.names = varints({1, 0, 0, 0, 0, 1, 4, 3, 1});
             f.nameText = "Mnnamelink";
         }},
        {"name of a list node",
         [](HandFile& f) {
             f.names = varints({1, 0, 0, 0, 0, 1, 0, 1, 1, 2, 3, 1});
         }},
        {"name longer than the name texts", [](HandFile& f) { f.nameText = "Md"; }},
        {"parent that is no directory",
         [](HandFile& f) {
             // Only the parent field of one name entry differs from the reference, and it now
             // points to a node that is not a directory.
             f.names = varints({1, 0, 0, 0, 0, 1, 0, 4, 1, 3, 3, 1});
         }},
        {"mask item of unknown type",
         [](HandFile& f) {
             f.masks = varints({0, 2, 4, 99, 0, 0, 0, 4, 3, 0, 0, 0});
         }},
        {"mask item count too large",
         [](HandFile& f) {
             f.masks = varints({0, 100000});
         }},
        {"section missing",
         [](HandFile& f) {
             // No extras are kept, so the pop_back below removes exactly the masks section.
             f.masks.clear();
             f.extra = {};
         }},
    };
    const fs::path file = dir / "broken.kvs";
    for (const Case& c : cases) {
        HandFile f;
        c.change(f);
        std::vector<Section> sections = f.sections();
        if (std::string(c.what) == "section missing")
            sections.pop_back();
        writeFile(file, assemble(sections, f.minVersion, f.version));
        EXPECT_EQ(kvs_dbLoad(&loaded, file.string(), 3), c.code) << c.what;
        // Every refusal must leave the usable two-node database, even though loaded may hold an
        // earlier result.
        expectEmptyValid(loaded, c.what);
    }
}

// Sections of a real (compressed) file, for damaging it at the right places.
struct Layout
{
    std::size_t headerSize = 0;
    std::vector<std::pair<uint64_t, uint64_t>> sections; // offset, stored size
};

Layout layoutOf(const std::string& file)
{
    Layout l;
    const auto* h = reinterpret_cast<const unsigned char*>(file.data());
    // Reads the same header and entry offsets that assemble writes, so the file must contain at
    // least a complete header and entry table.
    l.headerSize = fmt::getU32(h + 16);
    const uint32_t n = fmt::getU32(h + 20);
    for (uint32_t i = 0; i < n; ++i) {
        const unsigned char* e = h + fmt::kFixedHeaderSize + fmt::kSectionEntrySize * i;
        // Only the offset and the stored size are kept. For compressed sections the stored size is
        // the compressed length.
        l.sections.emplace_back(fmt::getU64(e + 8), fmt::getU64(e + 16));
    }
    return l;
}

TEST_F(KvsFile, DamagedFilesAreRefusedLeavingAnEmptyDatabase)
{
    RandomDb(db, 99).build(1500);
    const fs::path good = dir / "good.kvs";
    ASSERT_EQ(kvs_dbSave(&db, good.string(), 2), KVS_OK);
    const std::string bytes = readFile(good);
    const Layout layout = layoutOf(bytes);
    // The ten sections every reader needs, then the text index.
    ASSERT_EQ(layout.sections.size(), 11u);

    std::vector<std::pair<std::string, std::string>> damaged = {
        {"empty", ""},
        {"not a database", "hello, this is a text file and no kvs database at all......"},
    };
    // The fixed cut points cover the start of the magic, the first fields, the last byte of the
    // header and the header's end. Each section adds its start and its middle.
    std::vector<uint64_t> cuts = {1, 8, 47, layout.headerSize - 1, layout.headerSize};
    for (const auto& [offset, size] : layout.sections) {
        cuts.push_back(offset);
        cuts.push_back(offset + size / 2);
    }
    for (uint64_t cut : cuts) {
        // Cut points at or past the end of the file would not shorten it, so they are skipped.
        if (cut < bytes.size())
            damaged.emplace_back("cut at " + std::to_string(cut), bytes.substr(0, cut));
    }
    // A load skips the text index as a reader that does not know it does;
    // its damage is the index reader's to find (TextIndexDamageIsRefused).
    for (std::size_t i = 0; i + 1 < layout.sections.size(); ++i) {
        const auto [offset, size] = layout.sections[i];
        // An empty section has no middle byte to flip.
        if (size == 0)
            continue;
        std::string flipped = bytes;
        // The flipped bit sits in the middle of the stored bytes, so the section's checksum or its
        // decompression has to catch it.
        flipped[offset + size / 2] ^= 0x10;
        damaged.emplace_back("bit flipped in section " + std::to_string(i), flipped);
    }
    std::string header = bytes;
    // Byte 30 lies inside the 8-byte total size field at 24 to 31. The header checksum is left
    // unchanged, so it no longer matches.
    header[30] ^= 0x01; // file size field
    damaged.emplace_back("header field changed", header);
    std::string checksum = bytes;
    // headerSize - 3 falls within the last 8 bytes of the header, which hold the header checksum.
    checksum[layout.headerSize - 3] ^= 0x40;
    damaged.emplace_back("header checksum changed", checksum);
    // One extra byte makes the file longer than its recorded total size.
    damaged.emplace_back("trailing bytes", bytes + "x");

    const fs::path file = dir / "damaged.kvs";
    for (const auto& [what, content] : damaged) {
        writeFile(file, content);
        // Only refusal is required here; the damage cases do not all fail with the same code.
        EXPECT_NE(kvs_dbLoad(&loaded, file.string(), 3), KVS_OK) << what;
        expectEmptyValid(loaded, what);
    }

    // Not files at all.
    EXPECT_EQ(kvs_dbLoad(&loaded, dir / "missing.kvs", 3), KVS_E_IO);
    expectEmptyValid(loaded, "missing");
    EXPECT_EQ(kvs_dbLoad(&loaded, dir.path, 3), KVS_E_IO);
    expectEmptyValid(loaded, "folder");
    const fs::path fifo = dir / "fifo.kvs";
    // A FIFO with no writer would block a plain open for reading.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(kvs_dbLoad(&loaded, fifo.string(), 3), KVS_E_IO); // and does not hang
    expectEmptyValid(loaded, "fifo");

    // The good file still loads into the same record.
    EXPECT_EQ(kvs_dbLoad(&loaded, good.string(), 3), KVS_OK);
    // The refusals before this load must not affect a later good load.
    EXPECT_EQ(dump(loaded), dump(db));
}

TEST_F(KvsFile, SmallFileCannotClaimHugeMemory)
{
    // Millions of empty text nodes compress to almost nothing; a file that
    // small may not make the loader commit the memory they would need.
    const int64_t n = 40'000'000;
    // Forty million copies of node 0's kind byte in the hand-made kinds.
    std::string kinds(static_cast<std::size_t>(n), '\x04');
    // Node 1 gets the same byte as the reference's node 1, so only the count and the rest of the
    // nodes differ.
    kinds[1] = '\x01';
    const std::size_t bound = ZSTD_compressBound(kinds.size());
    std::string packed(bound, '\0');
    // The result is cut down to the compressed size returned by ZSTD_compress, at level 19.
    packed.resize(ZSTD_compress(packed.data(), bound, kinds.data(), kinds.size(), 19));
    HandFile f;
    // The meta section claims forty million nodes to match the kinds.
    f.meta = varints({n, 3});
    std::vector<Section> sections = f.sections();
    sections[1].raw = packed;
    // assemble computed the kinds entry's checksum over the compressed bytes it stored. That
    // checksum stays valid after the encoding and raw size are patched below.
    std::string file = assemble(sections, 1);
    // Mark the kinds section as zstd with its real raw size.
    auto* h = reinterpret_cast<unsigned char*>(file.data());
    unsigned char* e = h + fmt::kFixedHeaderSize + fmt::kSectionEntrySize * 1;
    // The entry is switched to zstd, and its raw size is set to the 40,000,000 decompressed bytes.
    fmt::putU32(e + 4, fmt::kZstd);
    fmt::putU64(e + 24, kinds.size());
    const std::size_t headerSize = fmt::getU32(h + 16);
    // The entry changed, so the header checksum is recomputed. Otherwise the header check would
    // refuse the file before the kinds were examined.
    fmt::putU64(h + headerSize - 8, fmt::checksum(h, headerSize - 8));
    writeFile(dir / "bomb.kvs", file);
    EXPECT_EQ(kvs_dbLoad(&loaded, dir / "bomb.kvs", 3), KVS_E_FORMAT);
    expectEmptyValid(loaded, "bomb");
}

// The sections of a saved file, decompressed.
std::vector<Section> sectionsOf(const std::string& file)
{
    std::vector<Section> out;
    const Layout layout = layoutOf(file);
    const auto* h = reinterpret_cast<const unsigned char*>(file.data());
    for (std::size_t i = 0; i < layout.sections.size(); ++i) {
        const unsigned char* e = h + fmt::kFixedHeaderSize + fmt::kSectionEntrySize * i;
        const auto [offset, stored] = layout.sections[i];
        // The stored bytes are copied first. For raw sections they are the result.
        std::string raw(file, offset, stored);
        if (fmt::getU32(e + 4) == fmt::kZstd) {
            // The buffer is sized from the raw size in the entry, and the EXPECT below checks that
            // decompression fills it exactly.
            raw.assign(fmt::getU64(e + 24), '\0');
            const std::size_t r =
                ZSTD_decompress(raw.data(), raw.size(), file.data() + offset, stored);
            EXPECT_EQ(r, raw.size());
        }
        out.push_back({fmt::getU32(e), raw});
    }
    return out;
}

Section& sectionWithId(std::vector<Section>& sections, uint32_t id)
{
    for (Section& s : sections) {
        if (s.id == id)
            return s;
    }
    // The failure is recorded, and a reference to the first section is returned so the caller
    // still has something to change. The test then goes on with the wrong section.
    ADD_FAILURE() << "no section " << id;
    return sections.front();
}

TEST_F(KvsFile, NumbersOfEveryRangeAndLongItemBlocksSurvive)
{
    // The values sit on both sides of the int32 and int64 limits, plus one far above 32 bits.
    const int64_t numbers[] = {0,
                               -1,
                               5,
                               INT32_MIN,
                               int64_t{INT32_MIN} + 1,
                               INT32_MAX,
                               int64_t{INT32_MAX} + 1,
                               INT64_MIN,
                               INT64_MAX,
                               int64_t{3} << 40};
    const int32_t mask = kvs_GetFirstFree(&db);
    ASSERT_EQ(kvs_omCreate(&db, mask, "Wide", 0), KVS_OK);
    for (int i = 0; i < 70; ++i) // more items than a block head holds
        ASSERT_EQ(kvs_omAddItem(&db, mask, "n" + std::to_string(i), KVS_ITEM_SIZE, 0, 0, 0),
                  KVS_OK);
    const int32_t obj = kvs_GetFirstFree(&db);
    ASSERT_EQ(kvs_oCreate(&db, obj, mask, 1), KVS_OK);
    std::vector<int32_t> items;
    for (int64_t v : numbers) {
        int32_t item = 0;
        // Items go into slots 60 to 69, all above 63.
        ASSERT_EQ(kvs_oItemCreate(&db, obj, 60 + static_cast<int32_t>(items.size()), &item),
                  KVS_OK);
        ASSERT_EQ(kvs_iSet(&db, item, v), KVS_OK);
        items.push_back(item);
    }
    // A big value made small, a small one made big, and one turned into text.
    ASSERT_EQ(kvs_iSet(&db, items[8], 12), KVS_OK);
    ASSERT_EQ(kvs_iSet(&db, items[2], INT64_MIN + 1), KVS_OK);
    ASSERT_EQ(kvs_sSet(&db, items[9], "text now"), KVS_OK);
    const int64_t expected[] = {0,
                                -1,
                                INT64_MIN + 1,
                                INT32_MIN,
                                int64_t{INT32_MIN} + 1,
                                INT32_MAX,
                                int64_t{INT32_MAX} + 1,
                                INT64_MIN,
                                12};
    const fs::path file = dir / "numbers.kvs";
    ASSERT_EQ(kvs_dbSave(&db, file.string(), 2), KVS_OK);
    ASSERT_EQ(kvs_dbLoad(&loaded, file.string(), 3), KVS_OK);
    for (KvsDB* d : {&db, &loaded}) {
        KvsItemValue values[72];
        // oRead returns the object's mask id and fills one value per slot. 72 slots leave room
        // past the 70 items.
        ASSERT_EQ(kvs_oRead(d, obj, values, 72), mask);
        for (std::size_t i = 0; i < std::size(expected); ++i) {
            int64_t v = 0;
            EXPECT_EQ(kvs_iGet(d, items[i], &v), KVS_OK);
            EXPECT_EQ(v, expected[i]) << i;
            EXPECT_EQ(values[60 + i].number, expected[i]) << i;
        }
        EXPECT_EQ(values[69].kind, KVS_KIND_TEXT);
        // Slot 70 is past the mask's 70 items (0 to 69), so kind 0 is expected there.
        EXPECT_EQ(values[70].kind, 0);
        // After turning into a text, slot 69 still links to the same node id.
        EXPECT_EQ(kvs_oGetI(d, obj, 69, 0), items[9]);
    }
    EXPECT_EQ(dump(loaded), dump(db));
}

TEST_F(KvsFile, LargeDatabasesLoadOnTwoThreadsAndStillRefuseDamage)
{
    // Enough nodes for the second thread: folders of files as a scan makes them.
    const int32_t dirMask = kvs_GetFirstFree(&db);
    ASSERT_EQ(kvs_omCreate(&db, dirMask, "DirMask", 0), KVS_OK);
    for (int32_t t : {KVS_ITEM_TEXT, KVS_ITEM_TEXT, KVS_ITEM_LIST})
        ASSERT_EQ(kvs_omAddItem(&db, dirMask, "i", t, 0, 0, 0), KVS_OK);
    const int32_t fileMask = kvs_GetFirstFree(&db);
    ASSERT_EQ(kvs_omCreate(&db, fileMask, "FileMask", 0), KVS_OK);
    for (int32_t t : {KVS_ITEM_TEXT, KVS_ITEM_TEXT, KVS_ITEM_SIZE, KVS_ITEM_TIME})
        ASSERT_EQ(kvs_omAddItem(&db, fileMask, "i", t, 0, 0, 0), KVS_OK);
    const int32_t top = kvsq_dsCreateDir(&db, 1, "image");
    int32_t item = 0;
    // 300 folders of 100 files. At one node per object and item, each folder takes 3 nodes and
    // each file 4, which gives 300 × 403 = 120,900 nodes above the 120,000 asserted below.
    for (int f = 0; f < 300; ++f) {
        const int32_t folder = kvs_GetFirstFree(&db);
        ASSERT_EQ(kvs_oCreate(&db, folder, dirMask, 1), KVS_OK);
        ASSERT_EQ(kvs_tlAdd(&db, top, folder), KVS_OK);
        ASSERT_EQ(kvs_oItemCreate(&db, folder, 0, &item), KVS_OK);
        ASSERT_EQ(kvs_sSet(&db, item, "folder " + std::to_string(f)), KVS_OK);
        int32_t list = 0;
        ASSERT_EQ(kvs_oItemCreate(&db, folder, 2, &list), KVS_OK);
        for (int i = 0; i < 100; ++i) {
            const int32_t file = kvs_GetFirstFree(&db);
            ASSERT_EQ(kvs_oCreate(&db, file, fileMask, 1), KVS_OK);
            ASSERT_EQ(kvs_tlAdd(&db, list, file), KVS_OK);
            ASSERT_EQ(kvs_oItemCreate(&db, file, 0, &item), KVS_OK);
            ASSERT_EQ(kvs_sSet(&db, item, "file " + std::to_string(i) + ".txt"), KVS_OK);
            ASSERT_EQ(kvs_oItemCreate(&db, file, 2, &item), KVS_OK);
            // Shifting by 33 gives sizes beyond 32 bits that differ per folder and file.
            ASSERT_EQ(kvs_iSet(&db, item, (int64_t{f} << 33) + i), KVS_OK);
            ASSERT_EQ(kvs_oItemCreate(&db, file, 3, &item), KVS_OK);
            ASSERT_EQ(kvs_iSet(&db, item, 1000 + i), KVS_OK);
        }
    }
    ASSERT_GT(db.NodeCount, 120000);
    const fs::path file = dir / "large.kvs";
    ASSERT_EQ(kvs_dbSave(&db, file.string(), 2), KVS_OK);
    ASSERT_EQ(kvs_dbLoad(&loaded, file.string(), 3), KVS_OK);
    const auto expected = dump(db);
    EXPECT_EQ(dump(loaded), expected);

    // The same sections stored as they are load too; then one damaged at a
    // time, with right checksums, in a pass of either thread.
    const std::vector<Section> sections = sectionsOf(readFile(file));
    // The decompressed sections are stored raw, so the damage below reaches the content checks and
    // not a compression or checksum error.
    writeFile(file, assemble(sections, fmt::kMinReaderVersion));
    ASSERT_EQ(kvs_dbLoad(&loaded, file.string(), 3), KVS_OK);
    EXPECT_EQ(dump(loaded), expected);
    struct Damage
    {
        const char* what;
        std::function<void(std::vector<Section>&)> change;
    };
    const std::vector<Damage> damages = {
        {"text bytes cut short", [](auto& s) { sectionWithId(s, fmt::kTexts).raw.pop_back(); }},
        {"item beyond the nodes",
         [](auto& s) { sectionWithId(s, fmt::kObjects).raw.back() = '\x7F'; }},
        {"list element beyond the nodes",
         [](auto& s) { sectionWithId(s, fmt::kLists).raw.back() = '\x7E'; }},
        {"numbers left over", [](auto& s) { sectionWithId(s, fmt::kNumbers).raw += '\x02'; }},
    };
    for (const Damage& d : damages) {
        std::vector<Section> changed = sections;
        d.change(changed);
        writeFile(file, assemble(changed, fmt::kMinReaderVersion));
        EXPECT_EQ(kvs_dbLoad(&loaded, file.string(), 3), KVS_E_FORMAT) << d.what;
        expectEmptyValid(loaded, d.what);
    }
}

// ---- saving ---------------------------------------------------------------------------

TEST_F(KvsFile, SaveThatFailsMidwayLeavesTheOldFile)
{
    RandomDb(db, 7).build(800);
    const fs::path file = dir / "image.fsi.kvs";
    ASSERT_EQ(kvs_dbSave(&db, file.string(), 2), KVS_OK);
    const std::string old = readFile(file);
    ASSERT_EQ(kvs_dsWriteString(&db, "changed", std::string(5000, 'c'), 1, 4), KVS_OK);

    // Injected write failures run from no bytes up to the old file's size.
    for (int64_t limit : {int64_t{0}, int64_t{1}, int64_t{100},
                          static_cast<int64_t>(old.size() / 2), static_cast<int64_t>(old.size())}) {
        kvs::testing::setWriteFailureAfter(limit);
        EXPECT_EQ(kvs_dbSave(&db, file.string(), 2), KVS_E_IO) << limit;
        EXPECT_EQ(readFile(file), old) << limit;
        // A failed save must leave neither a changed file nor any temporary file beside it.
        EXPECT_EQ(entriesOf(dir.path), std::vector<std::string>{"image.fsi.kvs"}) << limit;
    }
    kvs::testing::setWriteFailureAfter(-1);
    // With injection off again, the same database saves and loads normally.
    ASSERT_EQ(kvs_dbSave(&db, file.string(), 2), KVS_OK);
    ASSERT_EQ(kvs_dbLoad(&loaded, file.string(), 3), KVS_OK);
    EXPECT_EQ(dump(loaded), dump(db));
}

TEST_F(KvsFile, SaveRemovesTheTemporaryOfAKilledSave)
{
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    writeFile(dir / (".image.fsi.kvs.tmp-" + std::to_string(ended) + "-0"), "half an image");
    ASSERT_EQ(kvs_dbSave(&db, dir / "image.fsi.kvs", 2), KVS_OK);
    EXPECT_EQ(entriesOf(dir.path), std::vector<std::string>{"image.fsi.kvs"});
}

TEST_F(KvsFile, SaveStoppedByTheFileSizeLimitLeavesTheOldFile)
{
    // A real write error from the system (works as root too).
    const fs::path file = dir / "limited.kvs";
    ASSERT_EQ(kvs_dbSave(&db, file.string(), 2), KVS_OK);
    const std::string old = readFile(file);
    std::mt19937 rng(5);
    // 300,000 random bytes barely compress, so the save must grow past the 64 KiB limit set below.
    std::string noise(300000, '\0');
    for (char& c : noise)
        c = static_cast<char>(rng());
    ASSERT_EQ(kvs_dsWriteString(&db, "noise", noise, 1, 4), KVS_OK);

    struct rlimit saved
    {
    };
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // SIGXFSZ is ignored, so a write past the limit fails with an error instead of ending the test
    // process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const int32_t r = kvs_dbSave(&db, file.string(), 2);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(r, KVS_E_IO);
    EXPECT_EQ(readFile(file), old);
    EXPECT_EQ(entriesOf(dir.path), std::vector<std::string>{"limited.kvs"});
}

TEST_F(KvsFile, SaveIntoAFolderThatCannotBeWritten)
{
    // Under a regular file: no folder at all.
    const fs::path plain = dir / "plain";
    writeFile(plain, "x");
    // The parent path is a regular file, and in the next line it does not exist. Neither allows a
    // file to be created.
    EXPECT_EQ(kvs_dbSave(&db, (plain / "db.kvs").string(), 2), KVS_E_IO);
    EXPECT_EQ(kvs_dbSave(&db, dir / "missing/db.kvs", 2), KVS_E_IO);

    const fs::path locked = dir / "locked";
    fs::create_directories(locked);
    const fs::path file = locked / "db.kvs";
    ASSERT_EQ(kvs_dbSave(&db, file.string(), 2), KVS_OK);
    const std::string old = readFile(file);
    ASSERT_EQ(kvs_dsWriteString(&db, "new", "value", 1, 4), KVS_OK);
    const auto outcome = unprivileged::run(dir.path, [&] {
        // The folder loses write permission, so nothing can be created inside it.
        fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
        const bool refused = kvs_dbSave(&db, file.string(), 2) == KVS_E_IO;
        // Write permission is restored inside the run, so the check that follows and the later
        // cleanup of the folder can proceed.
        fs::permissions(locked, fs::perms::owner_all);
        return refused && readFile(file) == old;
    });
    EXPECT_EQ(outcome, unprivileged::Passed) << unprivileged::describe(outcome);
    EXPECT_EQ(readFile(file), old);
}

TEST_F(KvsFile, SaveKeepsThePermissionsOfTheFileItReplaces)
{
    const fs::path file = dir / "perm.kvs";
    ASSERT_EQ(kvs_dbSave(&db, file.string(), 2), KVS_OK);
    // The file is set to 0640 before it is replaced. The second save must keep that mode.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_EQ(kvs_dbSave(&db, file.string(), 2), KVS_OK);
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(KvsFile, DatabaseThatContainsItselfIsNotSaved)
{
    // Such a file could not be loaded again; the old file stays.
    const fs::path file = dir / "cycle.kvs";
    ASSERT_EQ(kvs_dbSave(&db, file.string(), 2), KVS_OK);
    const std::string old = readFile(file);
    const int32_t a = kvsq_dsCreateDir(&db, 1, "a");
    // Directory a is under the top directory, and this puts the top directory into a's list, which
    // closes a loop.
    ASSERT_EQ(kvs_tlAdd(&db, a, 1), KVS_OK);
    EXPECT_EQ(kvs_dbSave(&db, file.string(), 2), KVS_E_FORMAT);
    EXPECT_EQ(readFile(file), old);
}

// Lines of a dump for the nodes of one kind.
std::vector<std::string> linesOfKind(const std::vector<std::string>& lines, int32_t kind)
{
    std::vector<std::string> out;
    // The mark has spaces on both sides, so "kind 1" does not match "kind 12". A line that ends
    // right after the kind is never matched.
    const std::string mark = " kind " + std::to_string(kind) + " ";
    for (const std::string& line : lines) {
        if (line.find(mark) != std::string::npos)
            out.push_back(line);
    }
    return out;
}

TEST_F(KvsFile, TextsAloneThenTheRestMakeTheWholeDatabase)
{
    RandomDb(db, 7).build(1500);
    const fs::path file = dir / "whole.kvs";
    ASSERT_EQ(kvs_dbSave(&db, file.string(), 2), KVS_OK);
    const std::vector<std::string> whole = dump(db);

    // Only the texts are loaded here. dump then shows which parts are filled in.
    ASSERT_EQ(kvs_dbLoadTexts(&loaded, file.string(), 3), KVS_OK);
    // Texts and their paths as in the file; numbers read 0 until the rest.
    const std::vector<std::string> part = dump(loaded);
    // Asserting that there are some text lines keeps the comparison below from passing on two
    // empty lists.
    ASSERT_FALSE(linesOfKind(whole, KVS_KIND_TEXT).empty());
    EXPECT_EQ(linesOfKind(part, KVS_KIND_TEXT), linesOfKind(whole, KVS_KIND_TEXT));
    int numbers = 0;
    for (int32_t id = 0; id < loaded.NodeCount; ++id) {
        if (loaded.NodeKinds[id] != KVS_KIND_INT32 && loaded.NodeKinds[id] != KVS_KIND_INT64)
            continue;
        KvsVariant v;
        kvs_vGet(&loaded, id, &v, 0);
        EXPECT_EQ(v.i, 0) << id;
        ++numbers;
    }
    // At least one number node must exist, or the zero checks above prove nothing.
    EXPECT_GT(numbers, 0);
    // Half a database is never written.
    EXPECT_EQ(kvs_dbSave(&loaded, dir / "half.kvs", 2), KVS_E_BAD_ARG);
    // A refused save must not create the file either.
    EXPECT_FALSE(fs::exists(dir / "half.kvs"));

    ASSERT_EQ(kvs_dbLoadRest(&loaded), KVS_OK);
    EXPECT_EQ(dump(loaded), whole);
    // A second call with nothing left to load must succeed and change nothing.
    EXPECT_EQ(kvs_dbLoadRest(&loaded), KVS_OK); // nothing left: nothing changes
    EXPECT_EQ(dump(loaded), whole);

    // The rest of a file written again in between does not fit the first part.
    ASSERT_EQ(kvs_dbLoadTexts(&loaded, file.string(), 3), KVS_OK);
    ASSERT_EQ(kvs_dsWriteInt32(&db, "changed", 1, 1, 4), KVS_OK);
    ASSERT_EQ(kvs_dbSave(&db, file.string(), 2), KVS_OK);
    // The file was replaced after the texts were read, so the rest no longer matches them. The
    // call fails and leaves an empty, usable database.
    EXPECT_EQ(kvs_dbLoadRest(&loaded), KVS_E_IO);
    expectEmptyValid(loaded, "changed file");
}

// The text index (section 12) of a saved file, and the file with it renamed
// to an id no reader knows.
TEST_F(KvsFile, TextIndexIsReadAloneAndSkippedByLoads)
{
    RandomDb(db, 99).build(1500);
    const fs::path file = dir / "indexed.kvs";
    ASSERT_EQ(kvs_dbSave(&db, file.string(), 2), KVS_OK);
    const std::string bytes = readFile(file);
    // Readers of the version before the index read these files too.
    EXPECT_EQ(fmt::getU32(reinterpret_cast<const unsigned char*>(bytes.data()) + 12), 2u);

    std::string bits;
    int32_t log2Bits = 0;
    ASSERT_EQ(kvs_fileTextIndex(file.string(), &bits, &log2Bits), KVS_OK);
    ASSERT_GE(log2Bits, 9);
    ASSERT_LE(log2Bits, 16);
    // log2Bits from 9 to 16 gives an index of 2^9 / 8 = 64 up to 2^16 / 8 = 8192 bytes.
    ASSERT_EQ(bits.size(), (std::size_t{1} << log2Bits) / 8);
    auto has = [&](std::string_view t) {
        // Each run of three consecutive bytes is checked. A text shorter than three bytes has none
        // and counts as present.
        for (std::size_t i = 0; i + 2 < t.size(); ++i) {
            const uint32_t bit = kvs_textIndexBit(static_cast<unsigned char>(t[i]),
                                                  static_cast<unsigned char>(t[i + 1]),
                                                  static_cast<unsigned char>(t[i + 2]), log2Bits);
            // Bit b is bit b % 8 of byte b / 8, counting from the low bit.
            if (((static_cast<unsigned char>(bits[bit / 8]) >> (bit % 8)) & 1) == 0)
                return false;
        }
        return true;
    };
    // Every text of the database, lower-cased, is in; a trigram of none mostly not.
    int absent = 0;
    for (int32_t id = 0; id < db.NodeCount; ++id) {
        std::string text;
        // (Item texts count with their first 255 characters: these are shorter.)
        if (db.NodeKinds[id] == KVS_KIND_TEXT && kvs_sGet(&db, id, &text) == KVS_OK &&
            text.size() <= 255) {
            EXPECT_TRUE(has(kodal::text::toLower(text))) << text;
        }
    }
    // At most half the bits are set, so trigrams of bytes no text holds are
    // mostly ruled out.
    int set = 0;
    for (const char c : bits)
        set += std::popcount(static_cast<unsigned char>(c));
    // At most half the bits may be set, for example 4096 of 8192.
    EXPECT_LE(set * 2, static_cast<int>(bits.size() * 8));
    for (int i = 0; i < 64; ++i)
        absent +=
            has(std::string{'#', static_cast<char>('!' + i % 8), static_cast<char>('{' + i / 8)})
                ? 0
                : 1;
    EXPECT_GE(absent, 16);

    std::vector<Section> sections = sectionsOf(bytes);
    ASSERT_EQ(sections.size(), 11u);
    ASSERT_EQ(sections.back().id, fmt::kTextIndex);
    const fs::path other = dir / "other.kvs";
    struct Change
    {
        const char* what;
        std::function<void(std::vector<Section>&)> change;
        int32_t indexCode;
    };
    const std::vector<Change> changes = {
        {"unknown id", [](std::vector<Section>& s) { s.back().id = 40; }, KVS_E_NOT_FOUND},
        {"too few bits",
         [](std::vector<Section>& s) {
             // A first byte of 8 with 32 bytes is a consistent pair (2^8 / 8 = 32) that lies below
             // the least size of 9 allowed above. The 0x11 case, 17 with 16384 bytes, lies above
             // 16.
             s.back().raw = std::string(1, '\x08') + std::string(32, '\xff');
         },
         KVS_E_FORMAT},
        {"too many bits",
         [](std::vector<Section>& s) {
             s.back().raw = std::string(1, '\x11') + std::string(16384, '\xff');
         },
         KVS_E_FORMAT},
        {"cut short", [](std::vector<Section>& s) { s.back().raw.pop_back(); }, KVS_E_FORMAT},
        {"empty", [](std::vector<Section>& s) { s.back().raw.clear(); }, KVS_E_FORMAT},
    };
    for (const Change& c : changes) {
        std::vector<Section> changed = sections;
        c.change(changed);
        writeFile(other, assemble(changed, fmt::kMinReaderVersion));
        EXPECT_EQ(kvs_fileTextIndex(other.string(), &bits, &log2Bits), c.indexCode) << c.what;
        // On every failure the output is left empty, even though the previous call had filled it.
        EXPECT_TRUE(bits.empty()) << c.what;
        // A load never reads the index: the database is whole either way.
        ASSERT_EQ(kvs_dbLoad(&loaded, other.string(), 3), KVS_OK) << c.what;
        EXPECT_EQ(dump(loaded), dump(db)) << c.what;
    }
    // A bit flipped in the stored index fails its checksum.
    std::string flipped = bytes;
    const Layout layout = layoutOf(bytes);
    // The flip is in the stored index itself, so only the index reader's checksum check sees it,
    // and a load still succeeds.
    flipped[layout.sections.back().first + layout.sections.back().second / 2] ^= 0x04;
    writeFile(other, flipped);
    EXPECT_EQ(kvs_fileTextIndex(other.string(), &bits, &log2Bits), KVS_E_FORMAT);
    EXPECT_EQ(kvs_dbLoad(&loaded, other.string(), 3), KVS_OK);

    // Not indexed: a database without objects; a file that is none.
    KvsDB plain{};
    ASSERT_EQ(kvs_dbStart(&plain), KVS_OK);
    ASSERT_EQ(kvs_dbCreateDefault(&plain, 0), KVS_OK);
    // This database has only a directory path with a text and no objects, so its file carries no
    // index.
    ASSERT_EQ(kvs_dsWriteString(&plain, "a/b", "some text here", 1, 4), KVS_OK);
    ASSERT_EQ(kvs_dbSave(&plain, other.string(), 2), KVS_OK);
    kvs_dbDestroy(&plain);
    EXPECT_EQ(kvs_fileTextIndex(other.string(), &bits, &log2Bits), KVS_E_NOT_FOUND);
    writeFile(other, "no database");
    EXPECT_EQ(kvs_fileTextIndex(other.string(), &bits, &log2Bits), KVS_E_FORMAT);
    EXPECT_EQ(kvs_fileTextIndex(dir / "missing.kvs", &bits, &log2Bits), KVS_E_IO);
}

// Names no index can fold neatly: bytes that are not UTF-8, names of 100,000
// bytes, a million names in one folder. The index stays within its 8 KiB and
// the save within the time the names take.
TEST_F(KvsFile, TextIndexOverHostileNamesStaysBounded)
{
    const int32_t mask = kvs_GetFirstFree(&db);
    ASSERT_EQ(kvs_omCreate(&db, mask, "F", 0), KVS_OK);
    ASSERT_EQ(kvs_omAddItem(&db, mask, "name", KVS_ITEM_TEXT, 0, 0, 0), KVS_OK);
    const int32_t folder = kvsq_dsCreateDir(&db, 1, "folder");
    std::mt19937 rng(5);
    auto object = [&](const std::string& name) {
        const int32_t id = kvs_GetFirstFree(&db);
        ASSERT_EQ(kvs_oCreate(&db, id, mask, 1), KVS_OK);
        int32_t item = 0;
        ASSERT_EQ(kvs_oItemCreate(&db, id, 0, &item), KVS_OK);
        ASSERT_EQ(kvs_sSet(&db, item, name), KVS_OK);
        ASSERT_EQ(kvs_tlAdd(&db, folder, id), KVS_OK);
    };
    object(std::string(100'000, 'A'));
    std::string noise(100'000, '\0');
    for (char& c : noise)
        c = static_cast<char>(rng());
    object(noise);
    object("\xC3\x28\xFF\xFE\xE2\x82");
    // A million names in one folder, each with its own number, add very many different trigrams.
    for (int i = 0; i < 1'000'000; ++i)
        object("n" + std::to_string(i) + ".mp3");
    const fs::path file = dir / "hostile.kvs";
    ASSERT_EQ(kvs_dbSave(&db, file.string(), 2), KVS_OK);
    std::string bits;
    int32_t log2Bits = 0;
    const int32_t r = kvs_fileTextIndex(file.string(), &bits, &log2Bits);
    // Random bytes hold most trigrams: such an index would rule nothing out.
    ASSERT_TRUE(r == KVS_OK || r == KVS_E_NOT_FOUND) << r;
    EXPECT_LE(bits.size(), std::size_t{8192});
    const std::vector<Section> sections = sectionsOf(readFile(file));
    for (const Section& s : sections) {
        if (s.id == fmt::kTextIndex) {
            // 8193 is one byte before the bits plus the 8192 bits bytes of the largest index.
            EXPECT_LE(s.raw.size(), std::size_t{8193});
        }
    }
    ASSERT_EQ(kvs_dbLoad(&loaded, file.string(), 3), KVS_OK);
    EXPECT_EQ(loaded.NodeCount, db.NodeCount);
}

bool collectText(void* context, std::string_view text)
{
    // The context must point to a std::vector<std::string>. Each text is copied in, and the
    // function always returns true.
    static_cast<std::vector<std::string>*>(context)->emplace_back(text);
    return true;
}

// The texts of a file read straight from its kinds and texts, against a
// table of files whose texts section lies.
TEST_F(KvsFile, FileTextsAreReadWithoutTheDatabase)
{
    HandFile plain;
    // Node 8 gets node 0's kind byte, so the variant's nine bytes are read as a text.
    plain.kinds[8] = '\x04'; // the variant as a text of the same bytes
    const fs::path file = dir / "texts.kvs";
    writeFile(file, assemble(plain));
    std::vector<std::string> fromFile;
    ASSERT_EQ(kvs_fileEachText(file.string(), collectText, &fromFile), KVS_OK);
    ASSERT_EQ(kvs_dbLoad(&loaded, file.string(), 3), KVS_OK);
    std::vector<std::string> fromDb;
    ASSERT_EQ(kvs_eachText(&loaded, collectText, &fromDb), KVS_OK);
    EXPECT_EQ(fromFile, fromDb);
    // The three texts are "T", "obj" and the former variant's bytes.
    ASSERT_EQ(fromFile.size(), 3u);
    EXPECT_EQ(fromFile[1], "obj");

    struct Broken
    {
        const char* what;
        std::string kinds, texts;
        int32_t code;
    };
    const std::vector<Broken> cases = {
        {"variant", HandFile{}.kinds, HandFile{}.texts, KVS_E_BAD_ID},
        {"length past the end", plain.kinds, std::string("\x01T\x03obj\x7F", 6), KVS_E_FORMAT},
        {"a text missing", plain.kinds, std::string("\x01T\x03obj", 5), KVS_E_FORMAT},
        {"trailing byte", plain.kinds, plain.texts + "x", KVS_E_FORMAT},
        {"endless length", plain.kinds, std::string("\x01T\x03obj\xFF\xFF\xFF\xFF\xFF\xFF\x01", 12),
         KVS_E_FORMAT},
    };
    for (const Broken& c : cases) {
        HandFile f;
        f.kinds = c.kinds;
        f.texts = c.texts;
        writeFile(file, assemble(f));
        std::vector<std::string> texts;
        EXPECT_EQ(kvs_fileEachText(file.string(), collectText, &texts), c.code) << c.what;
    }
    std::string bytes = assemble(plain);
    // sections[3] is the texts section. Flipping its second stored byte breaks its checksum.
    bytes[layoutOf(bytes).sections[3].first + 1] ^= 0x01; // the texts' checksum fails
    writeFile(file, bytes);
    EXPECT_EQ(kvs_fileEachText(file.string(), collectText, &fromFile), KVS_E_FORMAT);
    EXPECT_EQ(kvs_fileEachText(dir / "missing.kvs", collectText, &fromFile), KVS_E_IO);
    // A null callback is refused as a bad argument.
    EXPECT_EQ(kvs_fileEachText(file.string(), nullptr, nullptr), KVS_E_BAD_ARG);
}

} // namespace
