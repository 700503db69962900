// Imported catalogues: sizes and dates as other programs print them, and
// hostile files refused with a clear error and nothing left behind.
#include "core/catalog/fsi.h"
#include "core/import/import.h"
#include "core/import/looseparse.h"
#include "tests/kit/testkit.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <zlib.h>

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

TEST(LooseParse, SizesAsProgramsPrintThem)
{
    const struct
    {
        const char* text;
        int64_t bytes; // -1: no size
    } cases[] = {
        {"852", 852},
        {"852,00 byte", 852},
        {"2,29 Kb", 2345},
        {"1.1 Mb", 1153434},
        {"1 234 567", 1234567},
        {"1,234,567", 1234567},
        {"1.234.567", 1234567},
        {"2,048", 2048}, // thousands, not a decimal comma, for a count of bytes
        {"1,5 KB", 1536},
        {"3 GB", 3221225472},
        {"12 Kbytes", 12288},
        {"1,5 Кб", 1536},
        {"-5", -1},
        {"abc", -1},
        {"", -1},
        {"12 parsecs", -1},
        {"99999999999999999999999 TB", -1},
    };
    for (const auto& c : cases) {
        const auto size = ParseSizeText(c.text);
        if (c.bytes < 0)
            EXPECT_FALSE(size.has_value()) << c.text;
        else
            EXPECT_EQ(size.value_or(-1), c.bytes) << c.text;
    }
}

TEST(LooseParse, DatesInSeveralOrdersAndLanguages)
{
    const struct
    {
        const char* text;
        bool dayFirst;
        const char* expected; // PackedToText; "" for no date
    } cases[] = {
        {"2004-03-07 14:05:09", false, "2004-03-07 14:05:08"}, // packed seconds are even
        {"2004.03.07 14:05", false, "2004-03-07 14:05:00"},
        {"07.03.2004", false, "2004-03-07 00:00:00"},
        {"3/7/2004 2:05:00 PM", false, "2004-03-07 14:05:00"},
        {"3/7/2004", true, "2004-07-03 00:00:00"},
        {"25/12/2004", false, "2004-12-25 00:00:00"},
        {"12 January 2003", false, "2003-01-12 00:00:00"},
        {"January 12, 2003 12:30 AM", false, "2003-01-12 00:30:00"},
        {"3. März 2002", false, "2002-03-03 00:00:00"},
        {"7 juillet 2004", false, "2004-07-07 00:00:00"},
        {"5 мая 2001 г.", false, "2001-05-05 00:00:00"},
        {"12-Jan-03", false, "2003-01-12 00:00:00"},
        {"30 February 2004", false, ""},
        {"2004-13-01", false, ""},
        {"not a date", false, ""},
        {"", false, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PackedToText(ParseDateText(c.text, c.dayFirst)), c.expected) << c.text;
}

std::string gzip(std::string_view bytes)
{
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, bytes.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::vector<std::string> filesBelow(const std::string& folder)
{
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        out.push_back(fs::relative(e.path(), folder).string());
    return out;
}

TEST(ImportHostile, RefusedWithAReasonAndNothingLeft)
{
    const std::string media = "<media name=\"A\"><file name=\"a\" size=\"1\"/></media>";
    const std::string goodThenBad =
        "<?xml version=\"1.0\"?><catalog>" + media + "<media name=\"B\"><file name=\"b\"></media>";
    const std::string laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE c [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
        "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><catalog><media name=\"&b;\"/></catalog>";
    const std::string external =
        "<?xml version=\"1.0\"?><!DOCTYPE c [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
        "<catalog><media name=\"&x;\"/></catalog>";
    std::string deep = "<?xml version=\"1.0\"?><catalog><media name=\"A\">";
    for (int i = 0; i < 5000; ++i)
        deep += "<directory name=\"d\">";
    const std::string hugeField = "Disk;Name;Size\nA;\"" + std::string(10 << 20, 'x') + "\";1\n";
    // A gzip bomb: little on disk, far more than the test's limit inside.
    const std::string bomb = gzip("<?xml version=\"1.0\"?><catalog><media name=\"A\">" +
                                  std::string(40 << 20, ' ') + "</media></catalog>");
    const struct
    {
        const char* label;
        std::string bytes;
        const char* name;
        const char* reason;
    } cases[] = {
        {"malformed XML", "<?xml version=\"1.0\"?><catalog><media name=\"A\"><file", "x.hcf",
         "no well-formed XML"},
        {"a bad second disc", goodThenBad, "x.hcf", "no well-formed XML"},
        {"entities (billion laughs)", laughs, "x.hcf", "declares entities"},
        {"an external entity", external, "x.hcf", "declares entities"},
        {"nesting", deep, "x.hcf", "deeper than"},
        {"a 10 MB field", hugeField, "x.csv", "longer than 4 MB"},
        {"a gzip bomb", bomb, "x.hcf", "decompresses to more than 16 MB"},
        {"damaged gzip", bomb.substr(0, 30) + std::string(200, 'x'), "x.hcf", "damaged"},
        {"no format", std::string("\x01\x02\x03 binary", 10), "x.bin", "no format"},
        {"an empty file", "", "x.csv", "is empty"},
        {"JSON garbage", "{\"type\": [1, 2", "x.jsonl", "no JSON Lines"},
        {"Snap2HTML without data", "<html><body>Snap2HTML</body></html>", "x.html",
         "no Snap2HTML folder data"},
    };
    for (const auto& c : cases) {
        testkit::TempDir tmp("import");
        const std::string images = tmp / "Images";
        fs::create_directories(images);
        const std::string file = tmp / c.name;
        ASSERT_TRUE(testkit::writeFile(file, c.bytes));
        ImportOptions options;
        options.ImagesFolder = images;
        options.MaxInputBytes = uint64_t{16} << 20;
        const ImportReport report = ImportCatalogue(file, options);
        EXPECT_FALSE(report.Ok) << c.label;
        EXPECT_THAT(report.Error, HasSubstr(c.reason)) << c.label;
        EXPECT_TRUE(report.Images.empty()) << c.label;
        EXPECT_THAT(filesBelow(images), ::testing::IsEmpty()) << c.label;
    }
}

TEST(ImportHostile, ObjectLimitAndStopLeaveNothing)
{
    testkit::TempDir tmp("import");
    const std::string images = tmp / "Images";
    fs::create_directories(images);
    std::string csv = "Disk;Name;Size\n";
    for (int i = 0; i < 20000; ++i)
        csv += (i < 10000 ? "A;f" : "B;f") + std::to_string(i) + ";1\n";
    const std::string file = tmp / "many.csv";
    ASSERT_TRUE(testkit::writeFile(file, csv));

    ImportOptions options;
    options.ImagesFolder = images;
    options.MaxObjects = 15000;
    ImportReport report = ImportCatalogue(file, options);
    EXPECT_FALSE(report.Ok);
    EXPECT_THAT(report.Error, HasSubstr("more than 15000 objects"));
    EXPECT_THAT(filesBelow(images), ::testing::IsEmpty());

    options.MaxObjects = 50'000'000;
    int calls = 0;
    options.Stop = [&calls] { return ++calls > 3; };
    report = ImportCatalogue(file, options);
    EXPECT_FALSE(report.Ok);
    EXPECT_TRUE(report.Stopped);
    EXPECT_THAT(filesBelow(images), ::testing::IsEmpty());

    options.Stop = {};
    report = ImportCatalogue(file, options);
    ASSERT_TRUE(report.Ok) << report.Error;
    EXPECT_THAT(filesBelow(images),
                ::testing::UnorderedElementsAre("many", "many/A.fsi.kvs", "many/B.fsi.kvs"));
}

TEST(ImportHostile, BadNumbersAndDatesAreCountedNotFatal)
{
    testkit::TempDir tmp("import");
    const std::string images = tmp / "Images";
    fs::create_directories(images);
    const std::string file = tmp / "odd.csv";
    ASSERT_TRUE(testkit::writeFile(
        file, "Disk;Name;Size;Date\nA;a.txt;lots;someday\nA;b.txt;12;2001-02-03\n;;;\n"));
    ImportOptions options;
    options.ImagesFolder = images;
    options.DryRun = true;
    const ImportReport report = ImportCatalogue(file, options);
    ASSERT_TRUE(report.Ok) << report.Error;
    ASSERT_EQ(report.Images.size(), 1u);
    EXPECT_EQ(report.Images[0].Files, 2);
    EXPECT_EQ(report.Skipped.at("sizes that are no number (kept as 0)"), 1);
    EXPECT_EQ(report.Skipped.at("dates that could not be read (left out)"), 1);
    EXPECT_EQ(report.Skipped.at("rows without a name"), 1);
    EXPECT_THAT(filesBelow(images), ::testing::IsEmpty()); // a dry run writes nothing
}

} // namespace
