// The search engine: finds folders and files across the images of a place
// (all images, a category folder or one image file), loading images into free
// slots, and hands every hit to a sink. No Qt here: the Alternative Search
// window and kodal-cli both sit on it. The result list, its sorting, the What
// history, the Where list and Go to are in search/results.h; how names are
// compared is in search/matching.h.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct KvsDB;

// ---- Request ------------------------------------------------------------------

// Methods of the text test.
inline constexpr int32_t SEARCH_HOW_MASK = 0; // wildcard mask over the name
inline constexpr int32_t SEARCH_HOW_WORD = 1; // part of the name (and comment)
inline constexpr int32_t SEARCH_HOW_BOTH = 2;

// Operators of the size filter.
inline constexpr int32_t SEARCH_SIZE_EQUAL = 0;
inline constexpr int32_t SEARCH_SIZE_GREATER = 1;
inline constexpr int32_t SEARCH_SIZE_LESS = 2;

// Type class filter values besides the file type classes of FileTypeIcon.
inline constexpr int32_t SEARCH_TYPE_FOLDERS = 0; // folders only
inline constexpr int32_t SEARCH_TYPE_ALL = 8;     // folders and files of every class

// Longest search text, in characters. A longer one is refused, not cut: a
// cut mask can match what the whole one never would.
inline constexpr std::size_t SEARCH_TEXT_MAX_CHARS = 255;

struct SearchRequest
{
    int32_t slot = -1; // slot of the image being searched
    std::string text;  // the What text, at most SEARCH_TEXT_MAX_CHARS characters
    int32_t how = SEARCH_HOW_BOTH;
    bool comm = true;           // search comments too (not with the mask method)
    bool caseSensitive = false; // the window always asks without regard to case
    bool dateOn = false;
    int32_t dateFrom = 0; // packed date-times, both bounds inclusive
    int32_t dateTo = 0;
    bool sizeOn = false;
    int32_t sizeOp = SEARCH_SIZE_EQUAL;
    int64_t size = 0; // bytes
    int32_t fileType = SEARCH_TYPE_ALL;
    bool archives = true; // look inside archives as well
};

// Why text cannot be searched for (string 14044, "The search text is longer
// than 255 characters."); empty when it can.
std::string SearchTextProblem(std::string_view text);

// Size box value times the unit (0 bytes, 1 KB = 1024, 2 MB = 1048576; any
// other index means bytes), as the window's unit list gives it.
int64_t SearchSizeBytes(int64_t value, int32_t unitIndex);

// ---- Hits ---------------------------------------------------------------------

// Object values of image rows; every value below 5 marks an image row.
inline constexpr int32_t RESULT_IMAGE_MATCHED = 0; // the image itself matched
inline constexpr int32_t RESULT_IMAGE_HEADER = -1; // only a group header

struct ResultRef
{
    uint16_t slot = 0;
    int32_t object = 0;
};

inline bool IsImageRow(const ResultRef& ref)
{
    return ref.object < 5;
}

// Icon of image rows in the shared small icons.
inline constexpr int32_t SEARCH_ICON_IMAGE = 13;

// One hit as the walk reports it. The views are valid during the sink call
// only; nothing is formatted yet, so a sink that needs no texts pays nothing.
struct SearchHit
{
    ResultRef ref;
    bool imageRow = false;
    bool folder = false;
    std::string_view caption; // path inside the image ("\a\b.txt"), or the label of an image row
    // Object rows: where caption's separators are, one before each name (a
    // name may hold a backslash itself).
    std::span<const uint32_t> separators;
    std::string_view name;    // the object's own name (empty for image rows)
    std::string_view label;   // the image label
    std::string_view comment; // comment or image description, as stored (may hold CR LF)
    bool hasSize = false;     // file rows only
    int64_t size = 0;
    int32_t time = 0;   // packed; the creation time for image rows; 0 for none
    int32_t icon = -1;  // type class when the search computed it, else -1
    int32_t indent = 0; // 1 for object rows when grouping by image
    // Inside an archive: the index in separators of the first name inside
    // the outermost archive (the names before it are the archive's path);
    // 0 for anything else.
    int32_t archiveLevel = 0;
};

// Where hits go, and the window's hooks into a running search.
class SearchSink
{
public:
    virtual ~SearchSink() = default;
    virtual void addHit(const SearchHit& hit) = 0;
    // The search window's status bar.
    virtual void status(std::string_view /*text*/) {}
    // Before and after every image: let pending window messages run.
    virtual void processEvents();
    // Before each image: the window refills the request from its controls.
    // False ends the search (a size text that is no number).
    virtual bool prepareRequest(SearchRequest& /*request*/) { return true; }
    // An image file of the place that was not searched: no free slot, or
    // refused by the loader (code: a LoadFSI result).
    virtual void imageSkipped(std::string_view /*path*/, int32_t /*code*/) {}
};

// ---- Searching ----------------------------------------------------------------

struct SearchOptions
{
    SearchRequest request;    // the filters; slot is set per image
    std::string where = "\\"; // place relative to the Images folder
    bool groupByImage = true;
    // Free the slots this search loaded once each image is searched (the
    // command line, which needs no image afterwards). The window keeps them.
    bool unloadAfter = false;
    // Brings an image file into a free slot with LoadFSI's results and
    // *foundSlot; LoadFSI itself when empty (the command line loads ahead).
    std::function<int32_t(const std::string& file, int32_t slot, int32_t* foundSlot)> load;
};

// The image files a search of where would open, full native paths in the
// order it opens them.
std::vector<std::string> SearchPlaceFiles(const std::string& where);

struct SearchSummary
{
    int64_t rows = 0;        // rows reported to the sink
    bool aborted = false;    // stopped before the end
    bool placeFound = false; // the place is an existing file or folder
    std::string refused;     // SearchTextProblem of a text not searched for
    int32_t imagesSearched = 0;
    int32_t imagesSkipped = 0;
};

class SearchEngine
{
public:
    // Searches every image of options.where under ImagesFolder (a file: that
    // image; a folder: its "*.fsi.kvs" files, each folder's files before its
    // sub-folders). Images already loaded are searched as they are; images
    // the search loads stay loaded unless options.unloadAfter. Ends with the
    // status "Done. Items - N" or "Process aborted. Items - N". Nothing for
    // an empty text; called while a search runs, it stops that search. A
    // text SearchTextProblem refuses is not searched for: its problem goes to
    // the status and to the summary.
    SearchSummary Search(const SearchOptions& options, SearchSink& sink);

    // Searches one loaded slot (request.slot) and reports its hits; the walk
    // ends at the first folder it meets while the searching flag is clear.
    // Returns the number of rows reported (none for a text SearchTextProblem
    // refuses).
    int64_t SearchImage(const SearchRequest& request, bool groupByImage, SearchSink& sink);

    bool searching() const { return m_searching.load(std::memory_order_relaxed); }
    // Sets the searching flag for SearchImage on its own (Search sets it).
    void start() { m_searching.store(true, std::memory_order_relaxed); }
    // Ends the running search at its next image or folder.
    void stop() { m_searching.store(false, std::memory_order_relaxed); }

private:
    std::atomic<bool> m_searching{false};
    // Buffers reused from object to object and image to image.
    std::string m_pattern; // lower-cased search text
    std::string m_name;
    std::string m_spare;
    std::string m_comment;
    std::string m_place;
    std::string m_path;
    std::string m_caption;
    std::vector<uint64_t> m_walked; // lists already walked, one bit per node id
    struct Frame
    {
        int32_t list;
        int32_t index;
        int32_t count;
        uint32_t pathLength;
        bool archive = false; // an archive's entries
    };
    std::vector<Frame> m_stack;
    std::vector<uint32_t> m_separators;
};

// ---- Ruling images out ---------------------------------------------------------
// A search from disk may first read an image's text index or its texts alone
// (kvs_dbLoadTexts) and load the rest only where a hit is possible.

// What SearchOptions::load returns for an image it looked at and found
// unable to hold a hit: the image counts as searched, with no rows.
inline constexpr int32_t SEARCH_IMAGE_RULED_OUT = -1000;

// What every hit of request needs in an image's texts or its file name: the
// longest part of the lower-cased search text between wildcards and blanks
// (the image row joins file name, name and description with blanks). Empty
// when nothing can be ruled out that way: a search that heeds letter case,
// one that reads comments (a name and its comment are tested joined, so a
// hit may hold the key in neither alone), a text of wildcards and blanks.
std::string SearchTextKey(const SearchRequest& request);

// Whether the image in db (loaded whole or its texts alone) of the file
// named file can hold key: in the file name or in any text.
bool ImageMayHold(KvsDB* db, const std::string& file, std::string_view key);

// Whether the image file named file may hold key, from its texts read
// straight from the file (kvs_fileEachText): 0 no, 1 it may, -1 cannot tell
// (it holds variants, or cannot be read: load it to know).
int32_t ImageFileMayHold(const std::string& file, std::string_view key);

// What kodal-cli does with each image before searching it:
// SEARCH_IMAGE_RULED_OUT when its index or its texts show it cannot hold key
// (SearchTextKey), else it loads the image whole into db and returns
// kvs_dbLoad's result. Without a key it only loads. A file replaced between
// reading its texts and the rest (as a save replaces it) is read again from
// the start, once. On a failure, reason (when given) says why as it happened.
int32_t LoadUnlessRuledOut(KvsDB* db, const std::string& file, std::string_view key,
                           std::string* reason = nullptr);
// Test hook: called (on the loading thread) after an image's texts were read
// and before the rest is, where another program may replace the file.
using LoadPauseHook = void (*)(const std::string& file);
void SetLoadPauseHook(LoadPauseHook hook);

// Whether the text index of file shows that none of its texts holds key
// (SearchTextKey). False when the file has no index or a damaged one, and for
// a key shorter than three bytes or not valid UTF-8.
bool TextIndexRulesOut(const std::string& file, std::string_view key);

// The log line the caller writes after its history update and sort.
inline constexpr std::string_view SEARCH_END_LINE = "Search() normal end";
