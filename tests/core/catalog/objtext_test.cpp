/*
 * Checks two text helpers of the catalog. SizeToText shortens a byte count to at most three
 * significant digits. FileTypeIcon picks an icon number from a file name's extension.
 */
#include "core/catalog/objtext.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>

namespace {

TEST(SizeToText, ThreeSignificantDigitsCutNotRounded)
{
    // Units step by 1000 and extra digits are cut, not rounded: 1048576 is 1.048 MB, shown as
    // 1.04. A value above 900 moves up a unit, so 901 reads 0.90 KB. GB is the last unit, so
    // larger values grow past three digits. Negative counts are printed as they are.
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0"},
        {7, "7"},
        {900, "900"},
        {901, "0.90 KB"},
        {1000, "1 KB"},
        {1050, "1.05 KB"},
        {1500, "1.50 KB"},
        {1999, "1.99 KB"},
        {12345, "12.3 KB"},
        {123456, "123 KB"},
        {900000, "900 KB"},
        {999999, "0.99 MB"},
        {1048576, "1.04 MB"},
        {3221225472, "3.22 GB"},
        {900000000000, "900 GB"},
        {5000000000000, "5000 GB"},
        {std::numeric_limits<int64_t>::max(), "9223372036 GB"},
        {-1, "-1"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(SizeToText(bytes), text) << bytes;
}

TEST(FileTypeIcon, FirstMatchingListWins)
{
    // Extensions match regardless of letter case. letter.docx, a name without a dot and the empty
    // name all get icon 8.
    const std::pair<const char*, int32_t> cases[] = {
        {"archive.tar.gz", 4}, {"movie.mpeg", 7}, {"SONG.MP3", 3},
        {"photo.JPEG", 10},    {"setup.exe", 1},  {"driver.sys", 11},
        {"page.htm", 9},       {"main.cpp", 12},  {"x.h", 12},
        {"Disc.fsi.kvs", 5},   {"letter.doc", 6}, {"letter.docx", 8},
        {"README", 8},         {"", 8},           {".mp3", 3},
    };
    for (const auto& [name, icon] : cases)
        EXPECT_EQ(FileTypeIcon(name), icon) << name;
}

} // namespace
