// HTML export: images turned into static pages any browser shows without
// Kodal. The markup comes from named text templates of the templates store
// ("export.kvs"); the engine adds only the fixed fragments (tree links,
// links between folder pages, the data of each folder and file) and writes
// everything in a fixed order, so a template set can rely on it:
//
//   R/Export/index.htm, main.htm, TopL.htm, TopR.htm   frame pages (not for one image)
//   R/Export/img/left.jpg, top0.jpg, top1.jpg, top2.jpg the four pictures
//   R/Export/Tree.htm                                   categories and image links
//   R/Export/Files/<page name>                          one page per image
//   R/Export/Files/<base>.files/<base>-N.htm            per-folder mode: one page per folder
//
// In per-folder mode an image's page is <base>.htm, so links and pages agree
// even when its name holds ".htm". Page names are unique within one run, letter
// case ignored (sites get copied to file systems that ignore it): each image
// keeps its own page name unless an earlier image in the tree's order has it;
// those get "-2", "-3" ... after it, so the same images get the same names
// every time.
//
// Every name, comment and path is HTML-escaped and every link target
// percent-encoded, so a hostile file name on a catalogued disc cannot put
// markup or script into the site, and page names never leave Files/. Every
// page is written atomically; a page that cannot be written stops the run
// and the pages written before it stay.
#pragma once

#include "core/catalog/archives.h"
#include "core/export/pagefile.h"
#include "platform/kvs/kvs.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class ImagesTree;
struct TreeNode;

// ---- The templates store ------------------------------------------------------

// Text templates, read by name from the store's top level.
inline constexpr const char* ExportTemplateNames[] = {
    "Index",   "Main",  "TopL",  "TopR",  "TreeTop", "TreeEnd", "HtmlTop",
    "HtmlEnd", "Dir1",  "Dir2",  "Dir3",  "Dir4",    "Files1",  "Files2",
    "File1",   "File2", "File3", "File4", "File5",
};

// The pictures: node of the templates store and file name under img/.
struct ExportPicture
{
    int32_t Node;
    const char* File;
};
inline constexpr ExportPicture ExportPictures[] = {
    {42, "left.jpg"},
    {39, "top0.jpg"},
    {43, "top1.jpg"},
    {45, "top2.jpg"},
};

// Name of the templates store in RootFolder.
inline constexpr std::string_view ExportTemplatesFileName = "export.kvs";

// ---- Names and text ------------------------------------------------------------

// Page name of an image from its path below the Images folder without
// ".fsi.kvs" (Music\Rock\disc 1 gives Music-Rock-disc_1.htm): separators
// become "-", blanks "_". A "/" counts as a separator too, so no page name
// can reach outside Files/. Bytes that are not UTF-8 become U+FFFD.
std::string ExportPageName(std::string_view imagePath);
// Base name of an image's folder pages: the page name with every ".htm"
// removed (any letter case).
std::string ExportBaseName(std::string_view pageName);

// Text for a page: & < > " ' as character references; each byte that is not
// UTF-8 as U+FFFD, as the windows show it (pages declare UTF-8).
std::string HtmlEscape(std::string_view text);
// A comment for a page: escaped, each line break (CR LF, or a lone LF or CR)
// as "<br>".
std::string HtmlComment(std::string_view text);
// A link target: every byte other than letters, digits and - . _ ~ as %XX.
std::string HrefEncode(std::string_view text);
// The size text of a file (SizeToText) with every blank as "&nbsp;".
std::string ExportSizeText(int64_t bytes);

// ---- The wizard's choice lists ---------------------------------------------------

// Categories ("\Music\Rock") and image files ("\Music\Rock\disc 1.fsi.kvs")
// below the Images folder, in walk order, the folder itself excluded.
struct ExportChoices
{
    std::vector<std::string> Categories;
    std::vector<std::string> Images;
};
ExportChoices ListExportChoices(const std::string& imagesFolder);

// ---- A run ------------------------------------------------------------------------

// Where the run's progress lines go: the wizard's log box, a terminal, a list.
class ExportLog
{
public:
    virtual ~ExportLog() = default;
    virtual void clear() {}
    virtual void addLine(std::string_view text) = 0;
    virtual void appendToLastLine(std::string_view text) = 0;
};

// A log kept as lines (tests, kodal-cli).
class ExportLogLines : public ExportLog
{
public:
    void clear() override { lines.clear(); }
    void addLine(std::string_view text) override { lines.emplace_back(text); }
    void appendToLastLine(std::string_view text) override;

    std::vector<std::string> lines;
};

enum class ExportKind
{
    Image,    // one image: its page(s) only
    Category, // a category with everything below it
    All,      // every image
};

struct ExportRequest
{
    ExportKind Kind = ExportKind::All;
    // The chosen entry of the wizard's lists: "\Music\Rock" for a category,
    // "\Music\Rock\disc 1.fsi.kvs" for an image; unused for All.
    std::string Entry;
    // The export folder (native; trailing separators are ignored).
    std::string Folder;
    bool PerFolder = true; // "export/fpf": one page per folder
    bool Run = true;       // "export/run": the caller opens EntryPage afterwards
    // Unload the images this run had to load once their pages are written
    // (kodal-cli; the program keeps them loaded).
    bool UnloadAfter = false;
};

struct ExportResult
{
    bool Ok = false;
    std::string Error;     // why the run stopped or did not start
    std::string EntryPage; // native path of index.htm, or of the image's page when written
    bool Stopped = false;  // images were left out because the run was stopped
    int32_t ImagesExported = 0;
    std::vector<std::string> ImagesSkipped; // not loadable or no image: no page
    int64_t PagesWritten = 0;
    int64_t FilesWritten = 0; // file rows on all pages
    int64_t BytesWritten = 0; // text pages only
};

class HtmlExport
{
public:
    // templates: the templates store (its owner keeps it); tree: the images
    // tree whose display order the tree page follows; log: the progress lines.
    HtmlExport(KvsDB* templates, ImagesTree& tree, ExportLog& log);
    ~HtmlExport();
    HtmlExport(const HtmlExport&) = delete;
    HtmlExport& operator=(const HtmlExport&) = delete;

    // Runs an export: "Process started.", the counters "Export.count" (and
    // "Export.FPF"), the folders, the pages, "Process finished.". Pending
    // window messages run at every log line and before every folder page;
    // stop() from there makes every later image skip.
    ExportResult run(const ExportRequest& request);
    void stop() { m_running = false; }
    bool running() const { return m_running; }

private:
    struct Texts;
    struct FolderEntry;

    bool writeTreePage(const TreeNode* category);
    bool writeFramePages();
    // imagePath: below the Images folder without the ending; file: native;
    // pageName: the image's page in Files/, unique within the run.
    bool exportImage(const std::string& imagePath, const std::string& file,
                     const std::string& pageName);
    bool writeSinglePage(int32_t slot, const std::string& pageFile);
    void writeFolderHeader(PageFile& page, const std::string& path, const std::string& comment);
    bool writeFolderBlock(PageFile& page, int32_t slot, int32_t list, const std::string& path,
                          const std::string& comment, int32_t depth);
    bool writeFolderPage(int32_t slot, int32_t list, const std::string& path,
                         const std::string& comment, bool root, int32_t depth);
    void appendFileRows(std::string& rows, int32_t slot, int32_t list,
                        std::vector<FolderEntry>& folders);
    bool enterList(int32_t list, int32_t depth);
    bool writeTemplatePage(const std::string& file, const std::string& text);
    bool commitPage(PageFile& page);
    bool flushPages();
    bool openPage(PageFile& page, const std::string& file);
    void addLogLine(std::string_view text);
    void appendLog(std::string_view text);

    KvsDB* m_templates;
    ImagesTree& m_tree;
    ExportLog& m_log;
    Texts* m_texts = nullptr;

    bool m_running = false;
    bool m_block = false; // the block switch of the image being written
    bool m_perFolder = true;
    bool m_unloadAfter = false;
    int32_t m_stoppedImages = 0; // images left out after stop()
    std::string m_export;        // R/Export
    std::string m_files;         // R/Export/Files
    std::string m_base;          // base name of the image's folder pages
    std::string m_error;
    ExportResult* m_result = nullptr;
    std::unordered_set<int32_t> m_lists; // children lists written for this image
    ArchiveIndex m_archives;             // the archives of this image
    PageBatch m_pages;                   // finished pages not yet in place
};
