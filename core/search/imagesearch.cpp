#include "core/search/imagesearch.h"

#include "base/folderwalk.h"
#include "base/globals.h"
#include "base/logs.h"
#include "base/paths.h"
#include "base/ui.h"
#include "core/catalog/archives.h"
#include "core/catalog/fsi.h"
#include "core/catalog/objects.h"
#include "core/catalog/objtext.h"
#include "core/catalog/registry.h"
#include "core/search/matching.h"
#include "core/search/walkedlists.h"
#include "core/settings/lang.h"
#include "platform/io/files.h"
#include "platform/kvs/kvs.h"
#include "platform/text/utf8.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <limits>
#include <memory>
#include <sys/stat.h>

using namespace kodal::search;

namespace {

constexpr std::size_t kMaxLabelChars = 255;
// Names are cut here, and the walk goes no deeper than the navigation can
// follow, so a hostile image cannot make captions grow without bound.
constexpr std::size_t kMaxNameChars = 255;

// The image label: the category folder of the image file below ImagesFolder
// (backslash-separated, beginning and ending with a backslash) and the image
// name, or its file name without ".fsi.kvs" when the image has no name.
std::string imageLabel(const VirtualPanel& p)
{
    const std::string& file = p.ImageFile;
    const std::size_t cut = file.find_last_of('/');
    const std::string folder =
        cut == std::string::npos ? std::string("/") : file.substr(0, cut + 1);
    const std::string images = IncludeTrailingChar(ImagesFolder, '/');
    std::string label;
    if (!ImagesFolder.empty() && folder.size() > images.size() && folder.starts_with(images)) {
        label = LogicalPath(std::string_view(folder).substr(images.size() - 1));
        limitChars(label, kMaxLabelChars);
    }
    if (!p.Title.empty())
        label += p.Title;
    else
        label += ImageDisplayName(fileNameOfPath(file));
    return label;
}

// Where a search looks: an image file (walkRoot empty) or a folder to walk.
struct Place
{
    std::string path;
    std::string walkRoot;
    bool found = false;
};

Place resolvePlace(const std::string& where)
{
    Place place;
    place.path = JoinPath({std::string_view(ImagesFolder), std::string_view(NativePath(where))},
                          '/', SepBoth);
    std::error_code ec;
    const auto status = std::filesystem::status(place.path, ec);
    if (ec)
        return place;
    if (std::filesystem::is_regular_file(status)) {
        place.found = true;
    } else if (std::filesystem::is_directory(status)) {
        place.found = true;
        place.walkRoot = ExcludeTrailingSeparators(place.path, SepBoth);
        if (place.walkRoot.empty())
            place.walkRoot = "/";
    }
    return place;
}

// The image files of a folder, each folder's files before its sub-folders,
// as paths relative to root.
void walkPlace(const std::string& root, const std::function<void(const std::string&)>& onFile)
{
    WalkFolder(
        root, "*.fsi.kvs",
        [&](const std::string& relPath, const WalkEntry& entry) {
            if (!(entry.Attributes & EntrySpecial))
                onFile(relPath);
        },
        {}, true, {}, {}, {}, false);
}

} // namespace

// ---- Request ------------------------------------------------------------------

int64_t SearchSizeBytes(int64_t value, int32_t unitIndex)
{
    const int64_t factor = unitIndex == 1 ? 1024 : unitIndex == 2 ? 1048576 : 1;
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    if (value > kMax / factor)
        return kMax;
    if (value < -kMax / factor)
        return -kMax;
    return value * factor;
}

std::string SearchTextProblem(std::string_view text)
{
    if (firstChars(text, SEARCH_TEXT_MAX_CHARS).size() == text.size())
        return {};
    return LP_Format(14044, {static_cast<int64_t>(SEARCH_TEXT_MAX_CHARS)});
}

// ---- Sinks --------------------------------------------------------------------

void SearchSink::processEvents()
{
    ui().processEvents();
}

// ---- Searching ----------------------------------------------------------------

std::vector<std::string> SearchPlaceFiles(const std::string& where)
{
    std::vector<std::string> files;
    const Place place = resolvePlace(where);
    if (place.found && place.walkRoot.empty())
        files.push_back(place.path);
    else if (place.found)
        walkPlace(place.walkRoot, [&](const std::string& relPath) {
            files.push_back(place.walkRoot + NativePath(relPath));
        });
    return files;
}

SearchSummary SearchEngine::Search(const SearchOptions& options, SearchSink& sink)
{
    SearchSummary summary;
    LogLine("Search()");
    if (options.request.text.empty())
        return summary;
    // A second start while a search runs (from the events it lets run)
    // stops that search instead.
    if (searching()) {
        stop();
        summary.aborted = true;
        return summary;
    }
    summary.refused = SearchTextProblem(options.request.text);
    if (!summary.refused.empty()) {
        sink.status(summary.refused);
        return summary;
    }
    m_searching.store(true, std::memory_order_relaxed);

    const Place place = resolvePlace(options.where);
    const std::string& walkRoot = place.walkRoot;

    // One image file: relPath is relative to walkRoot, or the whole path.
    auto searchFile = [&](const std::string& relPath) {
        if (!searching())
            return;
        sink.processEvents();
        if (!searching())
            return;
        const std::string full = walkRoot.empty() ? relPath : walkRoot + NativePath(relPath);
        sink.status(LP_Format(14030, {relPath}));
        const int32_t free = FirstFreeSlot();
        int32_t slot = -1;
        int32_t result = LOADFSI_NO_SLOT;
        if (free >= 0) {
            result = options.load ? options.load(full, free, &slot) : LoadFSI(full, free, &slot);
        } else {
            // Every slot in use: an image already loaded can still be searched.
            slot = FindLoadedImage(full);
            if (slot >= 0)
                result = LOADFSI_ALREADY;
        }
        if (result == SEARCH_IMAGE_RULED_OUT) {
            ++summary.imagesSearched;
            sink.processEvents();
            return;
        }
        if ((result != LOADFSI_OK && result != LOADFSI_ALREADY) || !IsSlotLoaded(slot)) {
            ++summary.imagesSkipped;
            sink.imageSkipped(full, result);
            return;
        }
        sink.status(LP_Format(14031, {relPath}));
        SearchRequest request = options.request;
        if (!sink.prepareRequest(request)) {
            stop();
            return;
        }
        request.slot = slot;
        summary.rows += SearchImage(request, options.groupByImage, sink);
        ++summary.imagesSearched;
        if (options.unloadAfter && result == LOADFSI_OK)
            UnloadSlot(slot);
        sink.processEvents();
    };

    summary.placeFound = place.found;
    if (place.found && walkRoot.empty()) {
        searchFile(place.path);
    } else if (place.found) {
        walkPlace(walkRoot, [&](const std::string& relPath) { searchFile(relPath); });
    }

    summary.aborted = !searching();
    sink.status(LP_Format(summary.aborted ? 14035 : 14034, {summary.rows}));
    LogLine("   Updaters...");
    stop();
    return summary;
}

// ---- Ruling images out ---------------------------------------------------------

std::string SearchTextKey(const SearchRequest& request)
{
    if (request.caseSensitive || (request.comm && request.how != SEARCH_HOW_MASK) ||
        !SearchTextProblem(request.text).empty())
        return {};
    std::string folded;
    lowerInto(request.text, folded);
    std::string_view best;
    std::size_t from = 0;
    for (std::size_t i = 0; i <= folded.size(); ++i) {
        if (i < folded.size() && folded[i] != '*' && folded[i] != '?' && folded[i] != ' ')
            continue;
        if (i - from > best.size())
            best = std::string_view(folded).substr(from, i - from);
        from = i + 1;
    }
    return std::string(best);
}

namespace {

struct KeyScan
{
    FoldedName name; // set to the key's pattern
    std::string spare;
    bool found = false;
};

// Texts come with 16 readable bytes after them (kvs_eachText).
bool scanText(void* context, std::string_view text)
{
    auto& scan = *static_cast<KeyScan*>(context);
    scan.name.set(text, true, scan.spare);
    scan.found = scan.name.containsPattern();
    return !scan.found;
}

} // namespace

bool ImageMayHold(KvsDB* db, const std::string& file, std::string_view key)
{
    std::string name;
    lowerInto(fileNameOfPath(file), name);
    if (key.empty() || containsText(name, key))
        return true;
    auto scan = std::make_unique<KeyScan>();
    scan->name.setPattern(key);
    // A database that cannot be read is not ruled out: loading it whole
    // reports what is wrong.
    return kvs_eachText(db, scanText, scan.get()) != KVS_OK || scan->found;
}

int32_t ImageFileMayHold(const std::string& file, std::string_view key)
{
    std::string name;
    lowerInto(fileNameOfPath(file), name);
    if (key.empty() || containsText(name, key))
        return 1;
    auto scan = std::make_unique<KeyScan>();
    scan->name.setPattern(key);
    if (kvs_fileEachText(file, scanText, scan.get()) != KVS_OK)
        return -1;
    return scan->found ? 1 : 0;
}

namespace {

std::atomic<LoadPauseHook> g_loadPause{nullptr};

// A file's identity: a save replaces the file (a new inode), an edit in
// place changes its size or time.
struct FileStamp
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    int64_t modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp stampOf(const std::string& file)
{
    struct stat st
    {
    };
    if (::stat(file.c_str(), &st) != 0)
        return {};
    return {st.st_dev, st.st_ino, st.st_size,
            static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

int32_t loadUnlessRuledOutOnce(KvsDB* db, const std::string& file, std::string_view key,
                               bool& changed)
{
    changed = false;
    if (key.empty())
        return kvs_dbLoad(db, file, FSI_LOAD_MODE);
    if (TextIndexRulesOut(file, key))
        return SEARCH_IMAGE_RULED_OUT;
    const int32_t may = ImageFileMayHold(file, key);
    if (may == 0)
        return SEARCH_IMAGE_RULED_OUT;
    if (may == 1)
        return kvs_dbLoad(db, file, FSI_LOAD_MODE);
    // Variants: their text form needs the database, names and texts first.
    const FileStamp before = stampOf(file);
    int32_t code = kvs_dbLoadTexts(db, file, FSI_LOAD_MODE);
    if (code != KVS_OK)
        return code;
    // Not an image: loaded whole, so it is reported as a load reports it.
    if (IsFsiImage(db) && !ImageMayHold(db, file, key)) {
        kvs_dbDestroy(db);
        return SEARCH_IMAGE_RULED_OUT;
    }
    if (const LoadPauseHook pause = g_loadPause.load())
        pause(file);
    code = kvs_dbLoadRest(db);
    changed = code != KVS_OK && !(stampOf(file) == before);
    return code;
}

} // namespace

void SetLoadPauseHook(LoadPauseHook hook)
{
    g_loadPause.store(hook);
}

int32_t LoadUnlessRuledOut(KvsDB* db, const std::string& file, std::string_view key,
                           std::string* reason)
{
    bool changed = false;
    int32_t code = loadUnlessRuledOutOnce(db, file, key, changed);
    // Replaced while it was read (a Kodal saving it): read it again, as it is now.
    if (changed)
        code = loadUnlessRuledOutOnce(db, file, key, changed);
    if (reason != nullptr && code != KVS_OK && code != SEARCH_IMAGE_RULED_OUT) {
        if (changed)
            *reason = "the file changed while it was read";
        else
            kvs_dbLastErrorText(db, reason);
    }
    return code;
}

bool TextIndexRulesOut(const std::string& file, std::string_view key)
{
    if (key.size() < 3 || !kodal::text::isValidUtf8(key))
        return false;
    std::string name;
    lowerInto(fileNameOfPath(file), name);
    if (containsText(name, key))
        return false; // the image row matches by its file name
    std::string bits;
    int32_t log2Bits = 0;
    if (kvs_fileTextIndex(file, &bits, &log2Bits) != KVS_OK || log2Bits < 3 || log2Bits > 30 ||
        bits.size() != (std::size_t{1} << log2Bits) / 8)
        return false;
    const auto* k = reinterpret_cast<const unsigned char*>(key.data());
    for (std::size_t i = 0; i + 2 < key.size(); ++i) {
        const uint32_t bit = kvs_textIndexBit(k[i], k[i + 1], k[i + 2], log2Bits);
        if (((static_cast<unsigned char>(bits[bit / 8]) >> (bit % 8)) & 1) == 0)
            return true;
    }
    return false;
}

int64_t SearchEngine::SearchImage(const SearchRequest& request, bool groupByImage, SearchSink& sink)
{
    const int32_t slot = request.slot;
    if (!IsSlotLoaded(slot) || !SearchTextProblem(request.text).empty())
        return 0;
    VirtualPanel& p = Slots[slot];
    KvsDB* db = &p.DB;
    int64_t rows = 0;
    if (!IsFsiImage(db)) {
        LogLine("SCAN END");
        return rows;
    }
    const int32_t fileMask = kvsq_d2GetR(db, FSI_PATH_FILE_MASK);
    const int32_t dirMask = kvsq_d2GetR(db, FSI_PATH_DIR_MASK);
    const std::string label = imageLabel(p);
    LogArgs({"SCAN IMAGE", label});
    LogLine(" SR.fileType=" + std::to_string(request.fileType) +
            " MDir=" + std::to_string(dirMask) + " MFile=" + std::to_string(fileMask));

    // Prepared once per image: the text in the form names are compared in.
    const bool folding = !request.caseSensitive;
    if (folding)
        lowerInto(request.text, m_pattern);
    else
        m_pattern = request.text;
    const std::string_view pattern = m_pattern;
    MaskTest mask;
    const bool useMask = request.how == SEARCH_HOW_MASK || request.how == SEARCH_HOW_BOTH;
    const bool useWord = request.how == SEARCH_HOW_WORD || request.how == SEARCH_HOW_BOTH;
    const bool useComments = request.comm && request.how != SEARCH_HOW_MASK;
    if (useMask)
        mask.set(pattern);
    const bool listFolders =
        request.fileType == SEARCH_TYPE_FOLDERS || request.fileType == SEARCH_TYPE_ALL;
    const bool listFiles = request.fileType != SEARCH_TYPE_FOLDERS;

    // The image test: file name, name and description, a plain substring test.
    std::string description;
    kvsq_dsReadString(db, FSI_PATH_INFO_DIZ, "", 1, 4, &description);
    const int32_t created = kvsq_dsReadInt32(db, FSI_PATH_INFO_CRTTIME, 0, 1, 4);
    {
        std::string imageText = fileNameOfPath(p.ImageFile) + " " + p.Title + " " + description;
        if (folding)
            lowerInto(imageText, m_place);
        else
            m_place = std::move(imageText);
    }
    const bool imageMatched = containsText(m_place, pattern);

    SearchHit header;
    header.ref = {static_cast<uint16_t>(slot),
                  imageMatched ? RESULT_IMAGE_MATCHED : RESULT_IMAGE_HEADER};
    header.imageRow = true;
    header.caption = label;
    header.label = label;
    header.comment = description;
    header.time = created;
    header.icon = SEARCH_ICON_IMAGE;
    // A group header is only shown above hits: it goes out with the first one.
    bool headerPending = false;
    if (imageMatched) {
        sink.addHit(header);
        ++rows;
    } else {
        headerPending = groupByImage;
    }
    auto emit = [&](const SearchHit& hit) {
        if (headerPending) {
            sink.addHit(header);
            ++rows;
            headerPending = false;
        }
        sink.addHit(hit);
        ++rows;
    };

    // Tests a name in the form names are compared in (lower-cased unless the
    // search is case-sensitive) and, when asked, the comment joined to it
    // (read into m_comment; commentRead tells whether it was).
    auto readComment = [&](const KvsItemValue& item) {
        const std::string_view comment = ItemText(db, item, m_comment);
        if (comment.data() != m_comment.data())
            m_comment.assign(comment);
    };
    auto test = [&](const FoldedName& folded, const KvsItemValue& diz, bool& commentRead) {
        const std::string_view name = folded.view();
        commentRead = false;
        if (useMask && mask.match(name, folded.padded(), folded.ascii()))
            return true;
        if (!useWord)
            return false;
        if (useComments) {
            readComment(diz);
            commentRead = true;
            if (!m_comment.empty()) {
                m_place.assign(name);
                if (folding)
                    appendLower(m_comment, m_place);
                else
                    m_place += m_comment;
                return containsText(m_place, pattern);
            }
        }
        return folded.containsPattern();
    };
    // Names are read where the store keeps them (their items are read at
    // once with kvs_oRead); only variants are converted, into m_name.
    FoldedName folded;
    folded.setPattern(pattern);
    KvsItemValue items[4];
    std::string_view name;
    auto readName = [&](const KvsItemValue& item) {
        name = firstChars(ItemText(db, item, m_name), kMaxNameChars);
        // The store's texts can be read 16 bytes beyond their end; m_name
        // only when its capacity says so.
        const bool readable = item.kind == KVS_KIND_TEXT || m_name.capacity() >= m_name.size() + 16;
        if (folding)
            folded.set(name, readable, m_spare);
        else
            folded.setRaw(name);
    };

    const int32_t imageList = kvsq_d2GetR(db, FSI_PATH_IMAGE);
    const ArchiveIndex archives = request.archives ? ArchiveIndex(db, fileMask) : ArchiveIndex();
    WalkedLists walked(m_walked, db->NodeCount);
    m_stack.clear();
    m_path.clear();
    if (imageList > 0 && walked.enter(imageList))
        m_stack.push_back({imageList, 0, 0, 0});
    SearchHit hit;
    hit.label = label;
    hit.indent = groupByImage ? 1 : 0;
    // The elements of the top frame's list, where the store keeps them;
    // looked up again after a hit went to the sink.
    const int32_t* ids = nullptr;
    int32_t idsList = 0;
    auto emitHit = [&](SearchHit& h) {
        // Each open level's path ends where the separator before its names is.
        m_separators.clear();
        h.archiveLevel = 0;
        for (const Frame& f : m_stack) {
            if (f.archive && h.archiveLevel == 0)
                h.archiveLevel = static_cast<int32_t>(m_separators.size());
            m_separators.push_back(f.pathLength);
        }
        h.separators = m_separators;
        emit(h);
        idsList = 0;
    };
    // A file's test and hit; its items are read into items.
    auto fileHit = [&](int32_t id, uint32_t pathLength) {
        readName(items[FILE_ITEM_NAME]);
        bool commentRead = false;
        if (!test(folded, items[FILE_ITEM_DIZ], commentRead))
            return;
        kvs_oRead(db, id, items, 4); // name stays where it is
        const int64_t size = ItemNumber(db, items[FILE_ITEM_SIZE]);
        if (request.sizeOn) {
            const bool ok = request.sizeOp == SEARCH_SIZE_EQUAL     ? size == request.size
                            : request.sizeOp == SEARCH_SIZE_GREATER ? size > request.size
                            : request.sizeOp == SEARCH_SIZE_LESS    ? size < request.size
                                                                    : true;
            if (!ok)
                return;
        }
        // Packed times are 32-bit patterns kept in a 64-bit item.
        const auto time = static_cast<int32_t>(
            static_cast<uint32_t>(static_cast<uint64_t>(ItemNumber(db, items[FILE_ITEM_TIME]))));
        // Packed date-times order chronologically as unsigned numbers
        // (years from 2044 on set the top bit).
        if (request.dateOn && time != 0 &&
            (static_cast<uint32_t>(time) < static_cast<uint32_t>(request.dateFrom) ||
             static_cast<uint32_t>(time) > static_cast<uint32_t>(request.dateTo)))
            return;
        int32_t icon = -1;
        if (request.fileType != SEARCH_TYPE_ALL) {
            icon = FileTypeIcon(name);
            if (icon != request.fileType)
                return;
        }
        if (!commentRead)
            readComment(items[FILE_ITEM_DIZ]);
        m_path.resize(pathLength);
        m_caption.assign(m_path);
        m_caption += '\\';
        m_caption += name;
        hit.ref = {static_cast<uint16_t>(slot), id};
        hit.folder = false;
        hit.caption = m_caption;
        hit.name = std::string_view(m_caption).substr(m_caption.size() - name.size());
        hit.comment = m_comment;
        hit.hasSize = true;
        hit.size = size;
        hit.time = time;
        hit.icon = icon;
        emitHit(hit);
    };
    while (!m_stack.empty()) {
        Frame& frame = m_stack.back();
        if (frame.list != idsList) {
            int32_t count = 0;
            kvs_tlView(db, frame.list, &ids, &count);
            frame.count = std::max(count, 0);
            idsList = frame.list;
        }
        if (frame.index >= frame.count) {
            m_stack.pop_back();
            continue;
        }
        const int32_t id = ids[frame.index++];
        const uint32_t pathLength = frame.pathLength;
        // Name and comment first: the other items only for folders and hits.
        const int32_t objectMask = kvs_oRead(db, id, items, 2);
        if (objectMask < 1)
            continue;
        if (objectMask == dirMask) {
            if (!searching())
                break;
            kvs_oRead(db, id, items, 3);
            m_path.resize(pathLength);
            readName(items[DIR_ITEM_NAME]);
            bool commentRead = false;
            const bool found = test(folded, items[DIR_ITEM_DIZ], commentRead) && listFolders;
            if (found) {
                if (!commentRead)
                    readComment(items[DIR_ITEM_DIZ]);
                m_caption.assign(m_path);
                m_caption += '\\';
                m_caption += name;
            }
            // The path below is taken before the hit goes out: the name is
            // read in place.
            const int32_t link = items[DIR_ITEM_LINK].id;
            const bool descend = link > 0 &&
                                 m_stack.size() <= static_cast<std::size_t>(kMaxLevel) &&
                                 walked.enter(link);
            if (descend) {
                m_path += '\\';
                m_path += name;
            }
            if (found) {
                hit.ref = {static_cast<uint16_t>(slot), id};
                hit.folder = true;
                hit.caption = m_caption;
                hit.name = std::string_view(m_caption).substr(m_caption.size() - name.size());
                hit.comment = m_comment;
                hit.hasSize = false;
                hit.size = 0;
                hit.time = 0;
                hit.icon = ICON_FOLDER;
                emitHit(hit);
            }
            if (descend)
                m_stack.push_back({link, 0, 0, static_cast<uint32_t>(m_path.size())});
        } else if (objectMask == fileMask) {
            if (listFiles)
                fileHit(id, pathLength);
            const int32_t contents = archives.empty() ? 0 : archives.contents(id);
            if (contents > 0 && m_stack.size() <= static_cast<std::size_t>(kMaxLevel) &&
                walked.enter(contents)) {
                kvs_oRead(db, id, items, 1);
                readName(items[FILE_ITEM_NAME]);
                m_path.resize(pathLength);
                m_path += '\\';
                m_path += name;
                m_stack.push_back({contents, 0, 0, static_cast<uint32_t>(m_path.size()), true});
            }
        }
    }
    m_stack.clear();
    LogLine("SCAN END");
    return rows;
}
