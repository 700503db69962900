// The result list as the search window keeps it, and its rules: sorting,
// column clicks and markers, the What history, the Where list and the jump
// from a hit into its image's folder. No Qt here. Kept in results.cpp (rows,
// go to), resultsort.cpp (sorting) and searchform.cpp (type filter, history,
// places).
#pragma once

#include "core/search/imagesearch.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// ---- Rows ---------------------------------------------------------------------

// A result row. Texts the list shows only for the rows in view (size, time,
// image label) are kept as numbers and formatted on demand: a million rows
// stay small and cheap to add.
struct SearchRow
{
    ResultRef ref;
    bool imageRow = false;
    bool folder = false;
    bool hasSize = false;
    int32_t time = 0;
    int64_t size = 0;
    int32_t icon = 0;
    int32_t indent = 0;
    uint32_t label = 0;    // index into SearchResults::labels; 0 for image rows
    std::size_t index = 0; // insertion order: the row's data value
    // Held by the SearchResults that made the row (or by the caller for rows
    // made by hand); valid until its next clear.
    std::string_view caption;
    std::string comment; // control characters shown as blanks
    // Case-folded collation key of the caption, filled by SortedSearchOrder.
    std::string collateKey;
};

// SizeToText of a file row's size; empty without a size.
std::string SearchRowSizeText(const SearchRow& row);
// "yyyy-mm-dd hh:nn:ss"; empty for no time.
std::string SearchRowTimeText(const SearchRow& row);

// The result list as the window keeps it: rows in insertion order.
class SearchResults : public SearchSink
{
public:
    SearchResults() { clear(); }
    // A new search: row count 0, room kept.
    void clear()
    {
        rows.clear();
        labels.assign(1, std::string());
        m_block = 0;
        m_used = 0;
        m_bigCaptions.clear();
    }
    void addHit(const SearchHit& hit) override;

    // Object and slot of row i; -1 when i is not a row.
    int32_t objectOfRow(int64_t i) const;
    int32_t slotOfRow(int64_t i) const;
    // The image label of an object row; empty for image rows.
    const std::string& imageOf(const SearchRow& row) const
    {
        return row.label < labels.size() ? labels[row.label] : labels.front();
    }

    std::vector<SearchRow> rows;
    // Image labels, one per run of rows from the same image; 0 is empty.
    std::vector<std::string> labels;

private:
    // A copy of text in the caption blocks: no allocation per row, and the
    // blocks are kept for the next search.
    std::string_view keepCaption(std::string_view text);
    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::size_t m_block = 0;                            // the block being filled
    std::size_t m_used = 0;                             // bytes used of it
    std::vector<std::unique_ptr<char[]>> m_bigCaptions; // longer than a block
    // FileTypeIcon, remembered by the name's ending.
    int32_t iconOf(std::string_view name);
    std::unordered_map<std::string, int32_t> m_icons;
    std::string m_iconKey;
};

// ---- Sorting ------------------------------------------------------------------

// Columns of the result list.
inline constexpr int32_t SEARCH_COL_NONE = -1;
inline constexpr int32_t SEARCH_COL_PATH = 0;
inline constexpr int32_t SEARCH_COL_IMAGE = 1;
inline constexpr int32_t SEARCH_COL_SIZE = 2;
inline constexpr int32_t SEARCH_COL_TIME = 3;
inline constexpr int32_t SEARCH_COL_COMMENT = 4;

struct SearchSortState
{
    int32_t column = SEARCH_COL_NONE; // "windows/asearch/LVSortMode"
    bool descending = false;          // "windows/asearch/LVSortModeR"
    bool groupByImage = true;         // "windows/asearch/sf1"
    bool foldersFirst = true;         // "windows/asearch/sf2"
};

// The comparison of the result sort; its sign orders r1 before (<0) or after
// (>0) r2. Image rows stay above objects (±1048575) and folders above files
// (±65535) in both directions; everything smaller reverses when descending.
// Equal sizes or times compare 0 (the sort keeps insertion order for them).
int32_t CompareSearchRows(const SearchRow& r1, const SearchRow& r2, const SearchSortState& state);
// Row indices in display order (a stable sort by CompareSearchRows). Fills the
// rows' collation keys when captions are compared.
std::vector<std::size_t> SortedSearchOrder(std::vector<SearchRow>& rows,
                                           const SearchSortState& state);
// Captions compared without regard to case, in the user's collation order.
int CompareCaptions(std::string_view a, std::string_view b);

// A click on a column header: Comment is ignored; the sort column cycles
// ascending, descending, unsorted; another column becomes the sort column.
void SearchColumnClick(SearchSortState& state, int32_t column);
// The caption of column without its old marker, with " (-)" (ascending) or
// " (+)" (descending) when it is the sort column.
std::string SearchColumnCaption(std::string_view caption, int32_t column,
                                const SearchSortState& state);

// ---- Type filter --------------------------------------------------------------

// One entry of the type filter list: its caption and its type class (the
// request's fileType, and the icon).
struct SearchTypeEntry
{
    std::string caption;
    int32_t typeClass = SEARCH_TYPE_ALL;
};
// The list in its order: all types (2068), folders (2060), then each file
// class with its endings in parentheses ("Music (.mp3;.ogg;...)").
std::vector<SearchTypeEntry> SearchTypeEntries();

// ---- History and places -------------------------------------------------------

inline constexpr std::size_t SEARCH_HISTORY_SAVED = 32;

// After a search with rows: the text goes to the top of the history (an entry
// equal without regard to case moves there instead). Nothing changes without
// rows or for a blank text. True when the history changed.
bool UpdateSearchHistory(std::vector<std::string>& history, std::string_view text, int64_t rows);
// The entries that are written to the settings: the first 32.
std::vector<std::string> SearchHistoryToSave(const std::vector<std::string>& history);
// The history in the settings, "windows/asearch/history": read when the
// window is created, written (the first 32) when it is hidden or closed.
std::vector<std::string> LoadSearchHistory();
bool SaveSearchHistory(const std::vector<std::string>& history);

// The Where list of imagesFolder (native path): "\" (all images), then every
// folder below it with a trailing backslash, then every file, all relative,
// backslash-separated, without a leading separator.
std::vector<std::string> BuildWhereList(const std::string& imagesFolder);
// Index of the entry equal to text (letter case counts: "Rock\" and "rock\"
// are two places); -1 when none.
int32_t FindWhereEntry(const std::vector<std::string>& list, std::string_view text);

// ---- Go to --------------------------------------------------------------------

struct SearchGoToTarget
{
    bool ok = false;       // the row's slot holds a loaded image
    int32_t slot = -1;     // make it the current image
    bool imageRow = false; // focus the images tree rather than the content list
    int32_t select = 0;    // object whose content row is selected; 0 for none
};

// Sets the row's slot to the folder that holds the hit: navigation reset to
// the "image" list, then every folder of the caption's folder part entered
// by name (never past level 256). The window makes the slot current, refills
// the content list and selects `select`.
SearchGoToTarget SearchGoTo(const ResultRef& ref, std::string_view caption);
