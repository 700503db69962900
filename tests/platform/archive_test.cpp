// Archive listing: each kind read by content with its names, sizes, times and
// folders; hostile names kept as inert bytes; limits and damage reported; and
// the helper process, including stand-ins that crash, hang or talk nonsense.
#include "platform/archive/entrylist.h"
#include "platform/archive/listerclient.h"
#include "tests/kit/makearchive.h"
#include "tests/kit/testkit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace kodal::archive;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testkit::Item;
using testkit::makeArchive;

namespace {

// "name size mtime" or "name/" for folders.
std::vector<std::string> shown(const std::vector<Entry>& entries)
{
    // Folders get exactly one trailing slash whether or not the reader keeps one, so "docs" and
    // "docs/" compare equal; files read like "b.txt 3 1700000000".
    std::vector<std::string> out;
    for (const Entry& e : entries)
        out.push_back(e.folder
                          ? e.name + (e.name.ends_with('/') ? "" : "/")
                          : e.name + " " + std::to_string(e.size) + " " + std::to_string(e.mtime));
    return out;
}

ListResult listBytes(const std::string& bytes, std::vector<Entry>& entries, Limits limits = {})
{
    // Entries are cleared first, so a vector reused across calls holds only this run; the callback
    // returns true so listing never stops early on its account.
    entries.clear();
    return listArchiveMemory(bytes.data(), bytes.size(), limits, [&](const Entry& e) {
        entries.push_back(e);
        return true;
    });
}

// report.doc keeps Item's default mtime of 1600000000 and is 5 bytes; b.txt sets its own time, so
// both defaulted and explicit times are checked.
const std::vector<Item> kDisc = {
    {"docs", "", true},
    {"docs/report.doc", "12345"},
    {"b.txt", "xyz", false, 1700000000},
};

} // namespace

TEST(ArchiveList, EveryKindListsNamesSizesTimesAndFolders)
{
    for (const char* kind : {"zip", "7z", "tar.gz", "tar.zst", "tar.xz", "cpio", "iso"}) {
        const std::string bytes = makeArchive(kind, kDisc);
        ASSERT_FALSE(bytes.empty()) << kind;
        std::vector<Entry> entries;
        const ListResult r = listBytes(bytes, entries);
        EXPECT_EQ(r.status, ListStatus::Listed) << kind << ": " << r.message;
        std::vector<std::string> names = shown(entries);
        // ISO 9660 lists its root folder and sorts names; compare as sets.
        std::erase(names, "./");
        std::sort(names.begin(), names.end());
        EXPECT_THAT(names,
                    ElementsAre("b.txt 3 1700000000", "docs/", "docs/report.doc 5 1600000000"))
            << kind;
    }
}

TEST(ArchiveList, PathLikeNamesStayBytes)
{
    const std::string bytes =
        makeArchive("tar.gz", {{"../../etc/passwd", "x"}, {"/abs/name", "y"}, {"a\nb\tc", "z"}});
    std::vector<Entry> entries;
    ASSERT_EQ(listBytes(bytes, entries).status, ListStatus::Listed);
    std::vector<std::string> names;
    for (const Entry& e : entries)
        names.push_back(e.name);
    // The names must come back exactly as written, with no resolving of "..", stripping of the
    // leading slash or escaping of control characters.
    EXPECT_THAT(names, ElementsAre("../../etc/passwd", "/abs/name", "a\nb\tc"));
}

TEST(ArchiveList, RefusalsAndLimits)
{
    std::vector<Entry> entries;
    EXPECT_EQ(listBytes("just some text, no archive at all", entries).status,
              ListStatus::NotArchive);
    EXPECT_EQ(listBytes("", entries).status, ListStatus::NotArchive);

    std::vector<Item> many;
    for (int i = 0; i < 10; ++i)
        many.push_back({"f" + std::to_string(i), "x"});
    const std::string zip = makeArchive("zip", many);
    Limits three;
    three.maxEntries = 3;
    // With ten entries and a limit of three, exactly three reach the callback before
    // TooManyEntries, so the limit stops delivery rather than only the status.
    EXPECT_EQ(listBytes(zip, entries, three).status, ListStatus::TooManyEntries);
    EXPECT_EQ(entries.size(), 3u);

    Limits shortNames;
    shortNames.maxNameBytes = 10;
    // An 11-byte name is one over the 10-byte limit.
    EXPECT_EQ(
        listBytes(makeArchive("tar.gz", {{std::string(11, 'n'), "x"}}), entries, shortNames).status,
        ListStatus::NameTooLong);

    // Cut short: a header cut off is reported, and nothing crashes. (Headers
    // may all come before a cut in the data, which then lists in full.)
    for (const char* kind : {"zip", "7z", "tar.gz", "iso"}) {
        const std::string whole = makeArchive(kind, many);
        // Half and all but one byte are tried; the status is not checked because a cut after all
        // headers may list in full, so only the entry count is bounded, 11 here.
        for (const std::size_t keep : {whole.size() / 2, whole.size() - 1}) {
            listBytes(whole.substr(0, keep), entries);
            // (An ISO image lists its root folder as well.)
            EXPECT_LE(entries.size(), many.size() + 1) << kind << " cut to " << keep;
        }
        // Forty bytes always cut inside the first header, so no kind may report Listed.
        EXPECT_NE(listBytes(whole.substr(0, 40), entries).status, ListStatus::Listed) << kind;
    }
}

class ArchiveHelper : public ::testing::Test
{
protected:
    ListerOptions options(const std::string& helper = KODAL_ARCHIVE_LISTER)
    {
        ListerOptions o;
        o.helperPath = helper;
        // Five seconds of wall time for the real helper; the failure cases lower this to one.
        o.wallSeconds = 5;
        return o;
    }
    // A stand-in helper: a shell script doing what body says.
    std::string standIn(const std::string& name, const std::string& body)
    {
        const std::string path = dir / name;
        testkit::writeFile(path, "#!/bin/sh\n" + body + "\n");
        ::chmod(path.c_str(), 0755);
        return path;
    }

    testkit::TempDir dir{"archive"};
};

TEST_F(ArchiveHelper, ListsByContentAndIsReused)
{
    // A zip under a name that says nothing of it.
    const std::string disguised = dir / "backup-2009.dat";
    ASSERT_TRUE(testkit::writeFile(disguised, makeArchive("zip", kDisc)));
    const std::string notArchive = dir / "notes.zip";
    ASSERT_TRUE(testkit::writeFile(notArchive, "plain text"));

    ArchiveLister lister(options());
    const ArchiveListing first = lister.list(disguised);
    ASSERT_TRUE(first.usable()) << first.message;
    EXPECT_THAT(shown(first.entries),
                ElementsAre("docs/", "docs/report.doc 5 1600000000", "b.txt 3 1700000000"));
    const ArchiveListing second = lister.list(notArchive);
    EXPECT_FALSE(second.helperFailed);
    EXPECT_EQ(second.status, ListStatus::NotArchive);
    const ArchiveListing missing = lister.list(dir / "no-such.zip");
    EXPECT_FALSE(missing.helperFailed);
    EXPECT_EQ(missing.status, ListStatus::Unreadable);
    EXPECT_TRUE(lister.list(disguised).usable());
    // Four lists, including a non-archive and a missing file, used one helper, since failures of
    // the archive itself do not end it.
    EXPECT_EQ(lister.helperStarts(), 1);
}

TEST_F(ArchiveHelper, AFailingHelperCostsOnlyItsArchive)
{
    const std::string zip = dir / "a.zip";
    ASSERT_TRUE(testkit::writeFile(zip, makeArchive("zip", kDisc)));
    struct Case
    {
        const char* name;
        std::string body;
        const char* why;
    };
    // Each script fails in a different way, and why must appear in the message; the empty body
    // means a helper path that does not exist.
    const std::vector<Case> cases = {
        {"crash", "kill -SEGV $$", "signal 11"},
        {"hang", "exec sleep 60", "took more than 1 s"},
        {"nonsense", "head -c 4 >/dev/null; printf 'Q'; sleep 1", "malformed"},
        {"too-long-name", "head -c 4 >/dev/null; printf 'E\\377\\377\\377\\177'; sleep 1",
         "broke its limits"},
        {"missing", "", "could not be started"},
    };
    for (const Case& c : cases) {
        ListerOptions o =
            options(c.body.empty() ? dir / "no-such-helper" : standIn(c.name, c.body));
        // One second makes the hanging script hit the limit quickly, matching "took more than 1
        // s".
        o.wallSeconds = 1;
        ArchiveLister lister(o);
        const ArchiveListing r = lister.list(zip);
        EXPECT_TRUE(r.helperFailed) << c.name;
        EXPECT_TRUE(r.entries.empty()) << c.name;
        EXPECT_THAT(r.message, HasSubstr(c.why)) << c.name;
    }

    // After a crash the next archive starts a new helper.
    ArchiveLister lister(options(standIn("once", "kill -SEGV $$")));
    EXPECT_TRUE(lister.list(zip).helperFailed);
    EXPECT_EQ(lister.helperStarts(), 1);
    EXPECT_TRUE(lister.list(zip).helperFailed);
    // A crash ends the helper, so each list here starts a fresh one and the count rises by one per
    // call.
    EXPECT_EQ(lister.helperStarts(), 2);
}
