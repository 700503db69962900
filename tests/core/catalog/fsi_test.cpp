/*
 * Checks the packed 32-bit date-time format and its conversions to calendar fields, day-count
 * doubles, Unix times and text, plus the image file-name helpers and recognition of a database as
 * an image by its format identity string. The packed word holds halved seconds in bits 0-4, minute
 * in 5-10, hour in 11-15, day in 16-20, month in 21-24 and the year offset from 1980 in 25-31. The
 * day-count double counts days from 1899-12-30, with the time of day as the fraction. Words that
 * are no real date are expected to read as 0.0 and as empty text rather than fail.
 */
#include "core/catalog/fsi.h"

#include <cmath>
#include <ctime>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Builds a CivilTime field by field; the time-of-day parts default to midnight.
CivilTime civil(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    CivilTime t;
    t.year = y;
    t.month = mo;
    t.day = d;
    t.hour = h;
    t.minute = mi;
    t.second = s;
    return t;
}

// Compares each field separately, so a failure names the field that differs.
void expectCivil(const CivilTime& t, const CivilTime& want)
{
    EXPECT_EQ(t.year, want.year);
    EXPECT_EQ(t.month, want.month);
    EXPECT_EQ(t.day, want.day);
    EXPECT_EQ(t.hour, want.hour);
    EXPECT_EQ(t.minute, want.minute);
    EXPECT_EQ(t.second, want.second);
}

TEST(PackedTime, RoundTripsThroughPackedAndDateTime)
{
    // The cases cover the first packable instant, a leap day, the last packable step of 2107 (1980
    // + 127 fills the seven-bit year field) and a year whose offset of 64 sets the top bit.
    // Seconds are even because the format keeps only 2-second steps, so odd ones could not
    // round-trip.
    const CivilTime cases[] = {civil(1980, 1, 1), civil(2024, 2, 29, 23, 59, 58),
                               civil(2000, 12, 31, 12, 0, 2), civil(2107, 12, 31, 23, 59, 58),
                               civil(2044, 1, 1, 0, 0, 0)}; // year bit 31 set: negative int32
    for (const CivilTime& t : cases) {
        SCOPED_TRACE(t.year);
        const uint32_t packed = CivilToPacked(t);
        CivilTime back;
        ASSERT_TRUE(PackedToCivil(packed, back));
        expectCivil(back, t);
        // The word is passed as int32_t, so the 2044 case checks that a negative value is still
        // decoded from its bit pattern.
        const double dt = PackedToDateTime(static_cast<int32_t>(packed));
        EXPECT_EQ(static_cast<uint32_t>(DateTimeToPacked(dt)), packed);
        expectCivil(DateTimeToCivil(dt), t);
    }
}

TEST(PackedTime, KnownValuesAndBitLayout)
{
    // 2024-05-04 13:32:00
    EXPECT_EQ(CivilToPacked(civil(2024, 5, 4, 13, 32, 0)), 0x58A46C00u);
    // 1980-01-01 00:00:00 is the smallest instant the format holds, so it packs to PACKED_MIN.
    EXPECT_EQ(CivilToPacked(civil(1980, 1, 1)), PACKED_MIN);
    // Odd seconds are rounded down to the 2-second step.
    EXPECT_EQ(CivilToPacked(civil(2001, 1, 1, 0, 0, 59)),
              CivilToPacked(civil(2001, 1, 1, 0, 0, 58)));
    // Day counts start at 0.0 for 1899-12-30; 2000-01-01 is 36526 days later, and noon adds half a
    // day.
    EXPECT_DOUBLE_EQ(CivilToDateTime(civil(1899, 12, 30)), 0.0);
    EXPECT_DOUBLE_EQ(CivilToDateTime(civil(2000, 1, 1)), 36526.0);
    EXPECT_DOUBLE_EQ(CivilToDateTime(civil(2000, 1, 1, 12)), 36526.5);
    // A time a hair before midnight belongs to the next day, never to 24:00.
    expectCivil(DateTimeToCivil(36526.0 + (86400000.0 - 0.2) / 86400000.0), civil(2000, 1, 2));
}

TEST(PackedTime, ClampsToTheRangeTheFormatHolds)
{
    // Instants outside 1980 to 2107 clamp to the nearest end instead of wrapping: 1899 (0.0),
    // hugely negative values and NaN give PACKED_MIN, while huge values and infinity give
    // PACKED_MAX.
    EXPECT_EQ(CivilToPacked(civil(1979, 12, 31, 23, 59, 59)), PACKED_MIN);
    EXPECT_EQ(CivilToPacked(civil(2108, 1, 1)), PACKED_MAX);
    EXPECT_EQ(static_cast<uint32_t>(DateTimeToPacked(0.0)), PACKED_MIN);
    EXPECT_EQ(static_cast<uint32_t>(DateTimeToPacked(-1e300)), PACKED_MIN);
    EXPECT_EQ(static_cast<uint32_t>(DateTimeToPacked(std::nan(""))), PACKED_MIN);
    EXPECT_EQ(static_cast<uint32_t>(DateTimeToPacked(1e300)), PACKED_MAX);
    EXPECT_EQ(static_cast<uint32_t>(DateTimeToPacked(std::numeric_limits<double>::infinity())),
              PACKED_MAX);
    // Unix time 2^40 seconds lies tens of thousands of years ahead, well past 2107.
    EXPECT_EQ(static_cast<uint32_t>(UnixTimeToPacked(0)), PACKED_MIN); // 1970 in any zone
    EXPECT_EQ(static_cast<uint32_t>(UnixTimeToPacked(std::time_t{1} << 40)), PACKED_MAX);
    // PACKED_MAX decodes to the last 2-second step of 2107.
    CivilTime max;
    ASSERT_TRUE(PackedToCivil(PACKED_MAX, max));
    expectCivil(max, civil(2107, 12, 31, 23, 59, 58));
}

TEST(PackedTime, UnixTimeIsTakenInLocalTime)
{
    // The Unix time is built from local fields by mktime, with tm_isdst -1 letting the library
    // choose daylight saving. The expected value therefore matches only if UnixTimeToPacked
    // converts through local time, and 17 seconds becomes 16 by the 2-second step.
    std::tm tm{};
    tm.tm_year = 2011 - 1900;
    tm.tm_mon = 6; // July
    tm.tm_mday = 14;
    tm.tm_hour = 9;
    tm.tm_min = 41;
    tm.tm_sec = 17;
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    EXPECT_EQ(static_cast<uint32_t>(UnixTimeToPacked(t)),
              CivilToPacked(civil(2011, 7, 14, 9, 41, 16)));
}

TEST(PackedTime, ValuesThatAreNoDateReadAsNoTime)
{
    // Each case clears one field of a valid word and writes an out-of-range value into it, so only
    // that field is invalid.
    const uint32_t good = CivilToPacked(civil(2020, 2, 10, 10, 10, 10));
    const uint32_t cases[] = {
        0,
        good & ~(0xFu << 21),                  // month 0
        (good & ~(0xFu << 21)) | (13u << 21),  // month 13
        (good & ~(0x1Fu << 16)) | (30u << 16), // 30 February
        (good & ~(0x1Fu << 11)) | (24u << 11), // hour 24
        (good & ~(0x3Fu << 5)) | (60u << 5),   // minute 60
        (good & ~0x1Fu) | 30u,                 // second 60
    };
    for (uint32_t packed : cases) {
        SCOPED_TRACE(packed);
        EXPECT_EQ(PackedToDateTime(static_cast<int32_t>(packed)), 0.0);
        EXPECT_EQ(PackedToText(static_cast<int32_t>(packed)), "");
    }
    EXPECT_EQ(PackedToText(static_cast<int32_t>(good)), "2020-02-10 10:10:10");
    // Past the 28th the calendar decides; listings leave the seconds out.
    const uint32_t leapDay = CivilToPacked(civil(2020, 2, 29, 23, 59, 58));
    EXPECT_EQ(PackedToText(static_cast<int32_t>(leapDay)), "2020-02-29 23:59:58");
    // WritePackedTime fills the buffer and returns the character count, which is how the result is
    // read here; with false it stops after the minutes, using 16 of the 19 bytes.
    char buf[19];
    EXPECT_EQ(std::string(buf, WritePackedTime(buf, static_cast<int32_t>(leapDay), false)),
              "2020-02-29 23:59");
}

TEST(ImageNames, DisplayNameCutsOnlyATrailingImageExtension)
{
    // Only a trailing .fsi.kvs is cut, in any letter case. A name that is nothing but the
    // extension becomes empty, and other .kvs names stay whole.
    const std::pair<const char*, const char*> cases[] = {
        {"Music.fsi.kvs", "Music"},
        {"Music.FSI.KVS", "Music"},
        {"/a/b/Disc 1.Fsi.Kvs", "/a/b/Disc 1"},
        {"settings.kvs", "settings.kvs"},
        {"x.fsi.kvs.bak", "x.fsi.kvs.bak"},
        {".fsi.kvs", ""},
        {"", ""},
    };
    for (const auto& [name, shown] : cases)
        EXPECT_EQ(ImageDisplayName(name), shown) << name;
}

TEST(ImageNames, ExtensionAnywhereInTheName)
{
    // Unlike ImageDisplayName, this finds .fsi.kvs anywhere in the name, but the leading dot is
    // required: fsi.kvs alone does not count.
    EXPECT_TRUE(HasImageExtensionInside("a.fsi.kvs"));
    EXPECT_TRUE(HasImageExtensionInside("a.FSI.kvs.old"));
    EXPECT_FALSE(HasImageExtensionInside("a.fsi.kv"));
    EXPECT_FALSE(HasImageExtensionInside("fsi.kvs"));
}

TEST(ImageNames, SerialIsShownAsTwoHexGroups)
{
    // The serial prints as upper-case hex, with the high and low 16 bits each padded to four
    // digits.
    EXPECT_EQ(SerialToText(0xABCD1234u), "ABCD:1234");
    EXPECT_EQ(SerialToText(0x00000A0Bu), "0000:0A0B");
}

TEST(Recognition, OnlyTheExactIdentityIsAnImage)
{
    struct Case
    {
        const char* id;
        bool asDirectory;
        bool image;
    };
    // The identity must match exactly, with no trailing space and the same case, and it must be a
    // string value: a directory at the same path is rejected.
    const Case cases[] = {{"FSI Std", false, true},
                          {"FSI Std ", false, false},
                          {"fsi std", false, false},
                          {"", false, false},
                          {"FSI Std", true, false}};
    for (const Case& c : cases) {
        // Each case starts a fresh default database and destroys it afterwards, so no case sees
        // another's entries.
        KvsDB db{};
        kvs_dbStart(&db);
        kvs_dbCreateDefault(&db, 0);
        if (c.asDirectory) {
            int32_t id = 0;
            kvs_dsForceCreateDir(&db, FSI_PATH_FORMAT_ID, &id, 1, 4);
        } else {
            kvs_dsWriteString(&db, FSI_PATH_FORMAT_ID, c.id, 1, 4);
        }
        EXPECT_EQ(IsFsiImage(&db), c.image) << c.id << " " << c.asDirectory;
        kvs_dbDestroy(&db);
    }
    // A zeroed database that was never started and a null pointer both read as no image.
    KvsDB empty{};
    EXPECT_FALSE(IsFsiImage(&empty));
    EXPECT_FALSE(IsFsiImage(nullptr));
}

} // namespace
