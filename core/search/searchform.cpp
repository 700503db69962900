// What the search form offers: the type filter, the What history and the
// Where list.
#include "base/folderwalk.h"
#include "base/paths.h"
#include "base/text.h"
#include "core/catalog/objtext.h"
#include "core/search/matching.h"
#include "core/search/results.h"
#include "core/settings/lang.h"
#include "core/settings/settings.h"
#include "platform/text/utf8.h"

#include <algorithm>
#include <cstring>

using namespace kodal::search;

namespace {

// The settings key under which the What history is stored as a list of strings.
constexpr std::string_view kHistoryKey = "windows/asearch/history";

} // namespace

// ---- Type filter --------------------------------------------------------------

std::vector<SearchTypeEntry> SearchTypeEntries()
{
    // Caption string and class, in list order.
    static constexpr std::pair<int32_t, int32_t> kEntries[] = {{2068, SEARCH_TYPE_ALL},
                                                               {2060, SEARCH_TYPE_FOLDERS},
                                                               {2061, 1},
                                                               {2063, 3},
                                                               {2064, 4},
                                                               {2065, 5},
                                                               {2066, 6},
                                                               {2067, 7},
                                                               {2069, 9},
                                                               {2070, 10},
                                                               {2071, 11},
                                                               {2072, 12}};
    std::vector<SearchTypeEntry> list;
    for (const auto& [number, typeClass] : kEntries) {
        SearchTypeEntry& e = list.emplace_back();
        e.caption = LP_String(number);
        e.typeClass = typeClass;
        // The all-types and folders entries keep their bare captions; only file classes get a list
        // of endings.
        if (typeClass == SEARCH_TYPE_ALL || typeClass == SEARCH_TYPE_FOLDERS)
            continue;
        e.caption += " (";
        // first keeps a separator off the front, so endings .mp3 and .ogg add " (.mp3;.ogg)" to
        // the caption; a class with no endings adds " ()".
        bool first = true;
        for (const std::string_view ending : FileTypeEndings(typeClass)) {
            if (!first)
                e.caption += ';';
            e.caption += ending;
            first = false;
        }
        e.caption += ')';
    }
    return list;
}

// ---- History and places -------------------------------------------------------

bool UpdateSearchHistory(std::vector<std::string>& history, std::string_view text, int64_t rows)
{
    // A search that found 0 rows, or a text that is blank after trimming, such as "  ", leaves the
    // history as it is.
    if (rows < 1 || TrimText(text).empty())
        return false;
    const auto found = std::find_if(history.begin(), history.end(), [&](const std::string& e) {
        return kodal::text::equalsNoCase(e, text);
    });
    // A new text goes to the front. The history is not cut here; only saving keeps it to the first
    // 32.
    if (found == history.end()) {
        history.insert(history.begin(), std::string(text));
        return true;
    }
    // An entry already at the top counts as no change, even when its letter case differs from
    // text; the stored spelling stays.
    if (found == history.begin())
        return false;
    // The matched entry moves to the front and the ones before it shift down by one: {a, b, c}
    // with c found becomes {c, a, b}. The entry keeps its stored case.
    std::rotate(history.begin(), found, found + 1);
    return true;
}

std::vector<std::string> SearchHistoryToSave(const std::vector<std::string>& history)
{
    const std::size_t n = std::min(history.size(), SEARCH_HISTORY_SAVED);
    return {history.begin(), history.begin() + static_cast<std::ptrdiff_t>(n)};
}

std::vector<std::string> LoadSearchHistory()
{
    std::vector<std::string> history;
    ConfReadStrings(kHistoryKey, history);
    return history;
}

bool SaveSearchHistory(const std::vector<std::string>& history)
{
    return ConfWriteStrings(kHistoryKey, SearchHistoryToSave(history));
}

std::vector<std::string> BuildWhereList(const std::string& imagesFolder)
{
    std::vector<std::string> list{"\\"};
    // Two walks, folders first and then files, so every folder comes before every file after the
    // "\" entry.
    WalkFolder(
        imagesFolder, "*.*", {},
        [&list](const std::string& relPath, const std::string&) {
            // Leading separators are removed, and an empty path, which would be the images folder
            // itself, is skipped.
            const std::string rel = ExcludeLeadingSeparators(relPath, SepBoth);
            if (!rel.empty())
                list.push_back(rel + "\\");
        },
        true, {}, {}, {}, false);
    WalkFolder(
        imagesFolder, "*.*",
        [&list](const std::string& relPath, const WalkEntry&) {
            // File entries get no trailing backslash, which tells them apart from folders.
            list.push_back(ExcludeLeadingSeparators(relPath, SepBoth));
        },
        {}, true, {}, {}, {}, false);
    return list;
}

int32_t FindWhereEntry(const std::vector<std::string>& list, std::string_view text)
{
    for (std::size_t i = 0; i < list.size(); ++i) {
        // The first exact match wins when the list holds duplicates.
        if (list[i] == text)
            return static_cast<int32_t>(i);
    }
    return -1;
}
