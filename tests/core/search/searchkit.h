// The image set the search tests run over, written by the test into a fresh
// Images folder:
//
//   Images/top.fsi.kvs          "Top": readme.txt (10 bytes)
//   Images/music/rock.fsi.kvs   "Rock", description "Loud guitars":
//       Albums/ (comment "best")
//           Sub/
//               deep.mp3      2000 bytes, kT2
//           xa                1025 bytes, kT1, comment "bcz"
//           song.MP3          1024 bytes, kT2
//       Empty/
//       cover.jpg             0 bytes, no time
#pragma once

#include "core/catalog/fsi.h"
#include "core/catalog/registry.h"
#include "core/search/results.h"
#include "tests/core/catalog/catalogkit.h"

#include <string>
#include <vector>

namespace searchkit {

inline int32_t packed(int y, int mo, int d, int h, int mi)
{
    CivilTime t;
    t.year = y;
    t.month = mo;
    t.day = d;
    t.hour = h;
    t.minute = mi;
    return static_cast<int32_t>(CivilToPacked(t));
}

inline const int32_t kT1 = packed(2020, 1, 1, 10, 0);
inline const int32_t kT2 = packed(2022, 6, 15, 12, 0);

// Rows as short lines: image rows "[label]" ("[label]=" when the image itself
// matched), object rows their caption.
inline std::vector<std::string> lines(const SearchResults& results)
{
    std::vector<std::string> out;
    for (const SearchRow& r : results.rows) {
        if (r.imageRow)
            out.push_back("[" + std::string(r.caption) + "]" +
                          (r.ref.object == RESULT_IMAGE_MATCHED ? "=" : ""));
        else
            out.emplace_back(r.caption);
    }
    return out;
}

class SearchFixture : public catalogkit::CatalogTest
{
protected:
    void SetUp() override
    {
        CatalogTest::SetUp();
        images = tmp / "Images";
        ImagesFolder = images;
        topFile = images + "/top.fsi.kvs";
        rockFile = images + "/music/rock.fsi.kvs";
        {
            catalogkit::ImageBuilder b(0, "Top");
            b.file(b.image, "readme.txt", 10);
            save(b, topFile);
        }
        {
            catalogkit::ImageBuilder b(0, "Rock");
            kvs_dsWriteString(b.db, FSI_PATH_INFO_DIZ, "Loud guitars", 1, 4);
            const int32_t albums = b.folder(b.image, "Albums", "best");
            const int32_t sub = b.folder(b.childrenOf(albums), "Sub");
            b.file(b.childrenOf(sub), "deep.mp3", 2000, kT2);
            b.file(b.childrenOf(albums), "xa", 1025, kT1, "bcz");
            b.file(b.childrenOf(albums), "song.MP3", 1024, kT2);
            b.folder(b.image, "Empty");
            b.file(b.image, "cover.jpg", 0);
            save(b, rockFile);
        }
    }

    void TearDown() override
    {
        ImagesFolder.clear();
        CatalogTest::TearDown();
    }

    static void save(catalogkit::ImageBuilder& b, const std::string& file)
    {
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        ASSERT_EQ(kvs_dbSave(b.db, file, FSI_SAVE_MODE), KVS_OK);
        UnloadSlot(0);
    }

    // A search of one place with the request's text and method.
    SearchSummary run(SearchOptions options)
    {
        results.clear();
        return engine.Search(options, results);
    }

    std::string images, topFile, rockFile;
    SearchEngine engine;
    SearchResults results;
};

} // namespace searchkit
