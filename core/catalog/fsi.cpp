/*
 * Implements the schema helpers: making the two object masks, recognising an image and checking
 * its structure, deriving display names, and converting between time forms. The time conversions
 * all pass through CivilTime. DateTimeToPacked goes from a day-count date-time to civil fields and
 * then to packed bits, PackedToDateTime goes the other way, and the Unix-time and current-time
 * helpers fill CivilTime from localtime_r. Packing clamps out-of-range fields, while unpacking
 * rejects them. A packed value read from a database can therefore turn out invalid, and it then
 * yields 0 or empty text.
 */
#include "core/catalog/fsi.h"

#include "platform/volumes.h"

#include <chrono>
#include <cmath>

namespace {

// Only A to Z change, so other bytes, including those of UTF-8 names, compare exactly and no
// locale is involved.
char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsAsciiNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    }
    return true;
}

bool isLeap(int y)
{
    // Example: 1900 is not a leap year, 2000 is.
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(int y, int m)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must be 1..12. CivilToPacked clamps the month first, and PackedToCivil tests it before
    // calling.
    return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

// Days between 1899-12-30 and the civil date.
int64_t dayNumber(int y, int m, int d)
{
    using namespace std::chrono;
    // Example: 1899-12-31 gives 1, and 1900-01-01 gives 2.
    const sys_days date =
        year_month_day{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}};
    const sys_days epoch = year_month_day{year{1899}, December, day{30}};
    return (date - epoch).count();
}

bool defineMask(KvsDB* db, std::string_view holderPath, std::string_view name,
                std::initializer_list<std::pair<std::string_view, int32_t>> items, int32_t* outId)
{
    const int32_t holder = kvsq_d2GetR(db, holderPath);
    if (holder < 1)
        return false;
    // The mask takes the first free node id, and its items are added in list order, the order the
    // item index constants in the header follow.
    const int32_t id = kvs_GetFirstFree(db);
    if (id < 1 || kvs_omCreate(db, id, name, FSI_MASK_FLAGS) != KVS_OK)
        return false;
    for (const auto& [itemName, type] : items) {
        if (kvs_omAddItem(db, id, itemName, type, 0, 0, 0) != KVS_OK)
            return false;
    }
    if (kvs_tlAdd(db, holder, id) != KVS_OK)
        return false;
    if (outId != nullptr)
        *outId = id;
    return true;
}

} // namespace

bool CreateFsiMasks(KvsDB* db, int32_t* dirMaskId, int32_t* fileMaskId)
{
    // && stops after a failed folder mask, so the file mask is then never made.
    return defineMask(db, FSI_PATH_MASKS_DIR, FSI_DIR_MASK_NAME,
                      {{FSI_ITEM_NAME, KVS_ITEM_TEXT},
                       {FSI_ITEM_DIZ, KVS_ITEM_TEXT},
                       {FSI_ITEM_LINK, KVS_ITEM_LIST}},
                      dirMaskId) &&
           defineMask(db, FSI_PATH_MASKS_FILE, FSI_FILE_MASK_NAME,
                      {{FSI_ITEM_NAME, KVS_ITEM_TEXT},
                       {FSI_ITEM_DIZ, KVS_ITEM_TEXT},
                       {FSI_ITEM_SIZE, KVS_ITEM_SIZE},
                       {FSI_ITEM_TIME, KVS_ITEM_TIME}},
                      fileMaskId);
}

bool IsFsiImage(KvsDB* db)
{
    if (db == nullptr)
        return false;
    int32_t id = 0;
    // A path that fails to resolve, or resolves to no positive id, means the database is no image.
    if (kvs_d2GetR(db, FSI_PATH_FORMAT_ID, &id, 1, 4) != KVS_OK || id < 1)
        return false;
    std::string text;
    if (kvs_sGet(db, id, &text) != KVS_OK)
        return false;
    // The match is exact and case-sensitive.
    return text == FSI_FORMAT_ID;
}

std::string FsiStructureProblem(KvsDB* db)
{
    if (db == nullptr)
        return "no database";
    // Unresolved paths and ids outside the node table count as free. Each check then fails with
    // its message instead of indexing NodeKinds out of range.
    const auto kindOf = [db](std::string_view path) {
        const int32_t id = kvsq_d2GetR(db, path);
        return id > 0 && id < db->NodeCount && db->NodeKinds != nullptr ? db->NodeKinds[id]
                                                                        : KVS_KIND_FREE;
    };
    // The checks run in this order, and only the first problem found is returned.
    if (kindOf(FSI_PATH_IMAGE) != KVS_KIND_DIR)
        return "its list of folders and files is missing";
    if (kindOf(FSI_PATH_DIR_MASK) != KVS_KIND_MASK)
        return "its folder mask is missing";
    if (kindOf(FSI_PATH_FILE_MASK) != KVS_KIND_MASK)
        return "its file mask is missing";
    return {};
}

std::string ImageDisplayName(std::string_view fileName)
{
    // The size test runs first so that substr never starts before the name. "x.FSI.KVS" gives "x",
    // and the bare ".fsi.kvs" gives an empty name.
    if (fileName.size() >= FSI_EXTENSION.size() &&
        equalsAsciiNoCase(fileName.substr(fileName.size() - FSI_EXTENSION.size()), FSI_EXTENSION))
        fileName.remove_suffix(FSI_EXTENSION.size());
    return std::string(fileName);
}

bool HasImageExtensionInside(std::string_view fileName)
{
    // The bound keeps every substring at full length, so a name shorter than the extension never
    // matches.
    for (std::size_t i = 0; i + FSI_EXTENSION.size() <= fileName.size(); ++i) {
        if (equalsAsciiNoCase(fileName.substr(i, FSI_EXTENSION.size()), FSI_EXTENSION))
            return true;
    }
    return false;
}

std::string SerialToText(uint32_t serial)
{
    return formatVolumeSerial(serial);
}

uint32_t CivilToPacked(const CivilTime& t)
{
    // The year is clamped as a whole: any date before 1980 packs as 1980-01-01 00:00:00, whatever
    // its other fields hold.
    if (t.year < 1980)
        return PACKED_MIN;
    if (t.year > 2107)
        return PACKED_MAX;
    const auto field = [](int v, int lo, int hi) {
        return static_cast<uint32_t>(v < lo ? lo : v > hi ? hi : v);
    };
    const uint32_t month = field(t.month, 1, 12);
    // The day is clamped to the length of the clamped month, so 2023-02-30 packs as 2023-02-28.
    const uint32_t day = field(t.day, 1, daysInMonth(t.year, static_cast<int>(month)));
    // Example: 2024-03-15 10:30:45 gives (44<<25)|(3<<21)|(15<<16)|(10<<11)|(30<<5)|22, which
    // stores the time as 10:30:44.
    return (static_cast<uint32_t>(t.year - 1980) << 25) | (month << 21) | (day << 16) |
           (field(t.hour, 0, 23) << 11) | (field(t.minute, 0, 59) << 5) |
           (field(t.second, 0, 59) / 2);
}

bool PackedToCivil(uint32_t packed, CivilTime& t)
{
    CivilTime r;
    // A stored int32 may hold any bit pattern, so each field is first read from its bit range and
    // then checked. The seconds field can reach 62.
    r.year = 1980 + static_cast<int>(packed >> 25);
    r.month = static_cast<int>((packed >> 21) & 0x0F);
    r.day = static_cast<int>((packed >> 16) & 0x1F);
    r.hour = static_cast<int>((packed >> 11) & 0x1F);
    r.minute = static_cast<int>((packed >> 5) & 0x3F);
    r.second = static_cast<int>(packed & 0x1F) * 2;
    // The month is tested before daysInMonth is called, which keeps the day lookup inside its
    // table.
    if (r.month < 1 || r.month > 12 || r.day < 1 || r.day > daysInMonth(r.year, r.month) ||
        r.hour > 23 || r.minute > 59 || r.second > 59)
        return false;
    t = r;
    return true;
}

double CivilToDateTime(const CivilTime& t)
{
    // Example: 1900-01-01 12:00 gives 2 + 0.5 = 2.5.
    const double days = static_cast<double>(dayNumber(t.year, t.month, t.day));
    const double ms = ((t.hour * 60.0 + t.minute) * 60.0 + t.second) * 1000.0 + t.millisecond;
    return days + ms / 86400000.0;
}

CivilTime DateTimeToCivil(double dateTime)
{
    using namespace std::chrono;
    // Whole milliseconds first, so 23:59:59.9996 becomes the next day, not 24:00.
    const int64_t total = std::llround(dateTime * 86400000.0);
    int64_t days = total / 86400000;
    int64_t ms = total % 86400000;
    // Division truncates toward zero, so a time before the epoch leaves a negative remainder.
    // Example: -0.25 gives total -21600000, days 0 and ms -21600000, corrected to day -1 at 18:00,
    // which is 1899-12-29 18:00.
    if (ms < 0) {
        ms += 86400000;
        --days;
    }
    const sys_days epoch = year_month_day{year{1899}, December, day{30}};
    const year_month_day ymd{epoch + std::chrono::days{days}};
    CivilTime t;
    t.year = static_cast<int>(ymd.year());
    t.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    t.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    t.hour = static_cast<int>(ms / 3600000);
    t.minute = static_cast<int>(ms / 60000 % 60);
    t.second = static_cast<int>(ms / 1000 % 60);
    t.millisecond = static_cast<int>(ms % 1000);
    return t;
}

int32_t DateTimeToPacked(double dateTime)
{
    // Range checks on the day number before any conversion: a huge or
    // non-finite value must not reach the calendar arithmetic.
    static const double lower = static_cast<double>(dayNumber(1980, 1, 1));
    static const double upper = static_cast<double>(dayNumber(2108, 1, 1));
    // The negated test also catches NaN, which fails every comparison.
    if (!(dateTime >= lower))
        return static_cast<int32_t>(PACKED_MIN);
    if (dateTime >= upper)
        return static_cast<int32_t>(PACKED_MAX);
    // A value a fraction of a millisecond below upper rounds up to 2108-01-01 in DateTimeToCivil,
    // and CivilToPacked then clamps it to PACKED_MAX.
    return static_cast<int32_t>(CivilToPacked(DateTimeToCivil(dateTime)));
}

double PackedToDateTime(int32_t packed)
{
    CivilTime t;
    // 0 means no time and is not decoded as a date.
    if (packed == 0 || !PackedToCivil(static_cast<uint32_t>(packed), t))
        return 0.0;
    return CivilToDateTime(t);
}

int32_t UnixTimeToPacked(std::time_t seconds)
{
    std::tm tm{};
    // When localtime_r fails, the sign of seconds picks the bound.
    if (localtime_r(&seconds, &tm) == nullptr)
        return static_cast<int32_t>(seconds < 0 ? PACKED_MIN : PACKED_MAX);
    CivilTime t;
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    return static_cast<int32_t>(CivilToPacked(t));
}

int32_t PackedNow()
{
    return UnixTimeToPacked(std::time(nullptr));
}

double NowDateTime()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm tm{};
    if (localtime_r(&seconds, &tm) == nullptr)
        return 0.0;
    CivilTime t;
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    // The milliseconds come from the same clock reading as the whole seconds.
    t.millisecond =
        static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    return CivilToDateTime(t);
}

std::string PackedToText(int32_t packed)
{
    // The 19 bytes fit "yyyy-mm-dd hh:nn:ss" with no terminator. The string takes only what was
    // written, so 0 or an invalid value gives empty text.
    char buf[19];
    return std::string(buf, WritePackedTime(buf, packed, true));
}

char* WritePackedTime(char* d, int32_t packed, bool seconds)
{
    if (packed == 0)
        return d;
    // Days up to the 28th are real in every month: only the others need
    // the calendar.
    const auto p = static_cast<uint32_t>(packed);
    CivilTime t;
    t.year = 1980 + static_cast<int>(p >> 25);
    t.month = static_cast<int>((p >> 21) & 0x0F);
    t.day = static_cast<int>((p >> 16) & 0x1F);
    t.hour = static_cast<int>((p >> 11) & 0x1F);
    t.minute = static_cast<int>((p >> 5) & 0x3F);
    t.second = static_cast<int>(p & 0x1F) * 2;
    const bool plain = t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 28 && t.hour <= 23 &&
                       t.minute <= 59 && t.second <= 59;
    // PackedToCivil leaves t unchanged when it rejects the value, and nothing is written then.
    if (!plain && !PackedToCivil(p, t))
        return d;
    // Writes exactly two digits and no terminator, then advances d.
    auto two = [&d](int v) {
        d[0] = static_cast<char>('0' + v / 10 % 10);
        d[1] = static_cast<char>('0' + v % 10);
        d += 2;
    };
    // The year is written as two pairs: 2024 gives "20" and then "24".
    two(t.year / 100);
    two(t.year % 100);
    *d++ = '-';
    two(t.month);
    *d++ = '-';
    two(t.day);
    *d++ = ' ';
    two(t.hour);
    *d++ = ':';
    two(t.minute);
    // Without seconds the text ends after the minutes, at 16 characters.
    if (seconds) {
        *d++ = ':';
        two(t.second);
    }
    return d;
}
