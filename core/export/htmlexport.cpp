/*
 * Writes a browsable HTML site of image contents. It holds a Tree.htm frame of categories and
 * image links, frame pages and pictures from the templates store, and under Files either one page
 * per image or, in per-folder mode, one page per folder of each image. HtmlExport::run checks the
 * request and makes the Export and Files folders. It then exports one image, or builds the tree
 * page (which exports each image as its link is made) followed by the frame pages. Template
 * snippets are read once into Texts and reached through m_texts, and counts go to m_result; both
 * point at locals of run and are valid only during it. Pages go through PageFile and are put in
 * place in batches via m_pages, with the first failure kept in m_error.
 */
#include "core/export/htmlexport.h"

#include "base/folderwalk.h"
#include "base/globals.h"
#include "base/logs.h"
#include "base/paths.h"
#include "base/stats.h"
#include "base/ui.h"
#include "core/browse/imagestree.h"
#include "core/catalog/fsi.h"
#include "core/catalog/objects.h"
#include "core/catalog/objtext.h"
#include "core/catalog/registry.h"
#include "core/export/pagefile.h"
#include "core/settings/lang.h"
#include "core/settings/settings.h"
#include "platform/io/files.h"
#include "platform/text/utf8.h"

#include <cctype>
#include <cerrno>
#include <set>
#include <sys/stat.h>

namespace {

// Message ids passed to LP_String and LP_Format for the log lines the run shows.
constexpr int32_t StrStarted = 12220;
constexpr int32_t StrFinished = 12221;
constexpr int32_t StrGenerating = 12222;
constexpr int32_t StrDone = 12223;
constexpr int32_t StrOpening = 12224;

constexpr std::string_view CrLf = "\r\n";
constexpr std::string_view HtmEnding = ".htm";

// Makes a folder of the site; one already there is fine. The failure names
// the folder and the system's reason; empty when the folder is there.
std::string makeFolder(const std::string& path)
{
    // errno is saved before stat can change it. EEXIST is accepted only when the path is a folder;
    // a file in the way is reported as ENOTDIR.
    if (::mkdir(path.c_str(), 0777) == 0)
        return {};
    int err = errno;
    struct stat st
    {
    };
    if (err == EEXIST) {
        if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            return {};
        err = ENOTDIR;
    }
    return "Cannot create \"" + path + "\": " + systemErrorText(err);
}

bool endsWithNoCase(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() &&
           kodal::text::equalsNoCase(text.substr(text.size() - tail.size()), tail);
}

// Lowers only A to Z. Every other byte, including those from 0x80 up, stays as it is regardless of
// locale.
char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Text as the windows show it: each byte that is no part of valid UTF-8 (a
// Linux name is bytes) as U+FFFD, so pages that declare UTF-8 hold it.
std::string shownText(std::string_view text)
{
    // Valid text is returned unchanged. Otherwise decode steps through it, and each invalid step
    // becomes the three bytes of U+FFFD.
    if (kodal::text::isValidUtf8(text))
        return std::string(text);
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        if (kodal::text::decode(text, i) == kodal::text::kInvalid)
            out += "\xEF\xBF\xBD";
        else
            out += text.substr(start, i - start);
    }
    return out;
}

// The image file of an entry below the Images folder ("Music\disc 1", or
// "Music\disc 1.FSI.KVS" with its own ending).
std::string imageFileOf(std::string_view entry)
{
    // The extension check ignores letter case, so an entry that already ends in it, in any case,
    // does not get it twice.
    std::string file = ImagesFolder + "/" + NativePath(entry);
    if (!endsWithNoCase(entry, FSI_EXTENSION))
        file += FSI_EXTENSION;
    return file;
}

// The page names of images exported together, in the tree's order. In
// per-folder mode the page is named after the base name, as its folder pages
// are. Each image keeps its own name unless an earlier one has it (letter case
// ignored); those get "-2", "-3" ... after it, never another image's own name.
std::vector<std::string> pageNames(const std::vector<std::string>& imagePaths, bool perFolder)
{
    // Stems are the page names without .htm. In per-folder mode ExportBaseName removes every .htm
    // anywhere in the name.
    std::vector<std::string> stems;
    for (const std::string& path : imagePaths) {
        const std::string name = ExportPageName(path);
        stems.push_back(perFolder ? ExportBaseName(name)
                                  : name.substr(0, name.size() - HtmEnding.size()));
    }
    std::unordered_set<std::string> taken;
    std::vector<std::string> pages(stems.size());
    // First pass: every image whose folded stem is still free claims it, in order. A numbered name
    // made later can therefore never take another image's own name.
    for (std::size_t i = 0; i < stems.size(); ++i) {
        if (taken.insert(kodal::text::foldKey(stems[i])).second)
            pages[i] = stems[i] + std::string(HtmEnding);
    }
    // Second pass: each image that lost tries -2, -3 ... until the folded name is free. Stems a,
    // A, a-2 give a.htm, A-3.htm, a-2.htm; A-2 is skipped because the third image already holds
    // a-2.
    for (std::size_t i = 0; i < stems.size(); ++i) {
        if (!pages[i].empty())
            continue;
        std::string page;
        int n = 2;
        do
            page = stems[i] + "-" + std::to_string(n++);
        while (!taken.insert(kodal::text::foldKey(page)).second);
        pages[i] = page + std::string(HtmEnding);
    }
    return pages;
}

} // namespace

// ---- Names and text -----------------------------------------------------------------

std::string ExportPageName(std::string_view imagePath)
{
    // Built from shownText, so invalid bytes become U+FFFD. Both slash kinds become - and spaces
    // become _: Music\disc 1 gives Music-disc_1.htm.
    std::string name;
    name.reserve(imagePath.size() + 4);
    for (char c : shownText(imagePath)) {
        if (c == '\\' || c == '/')
            name += '-';
        else if (c == ' ')
            name += '_';
        else
            name += c;
    }
    return name + ".htm";
}

std::string ExportBaseName(std::string_view pageName)
{
    constexpr std::string_view htm = ".htm";
    std::string base;
    base.reserve(pageName.size());
    // Removes every .htm in the name, in any letter case, not just a final one: a.HTMx.htm gives
    // ax.
    std::size_t i = 0;
    while (i < pageName.size()) {
        bool match = i + htm.size() <= pageName.size();
        for (std::size_t k = 0; match && k < htm.size(); ++k)
            match = asciiLower(pageName[i + k]) == htm[k];
        if (match) {
            i += htm.size();
        } else {
            base += pageName[i];
            ++i;
        }
    }
    return base;
}

std::string HtmlEscape(std::string_view text)
{
    // Invalid UTF-8 is first replaced by shownText, whose result is valid, so the recursion runs
    // once. The five escaped characters let the text stand in element content and in attributes
    // quoted with either quote.
    if (!kodal::text::isValidUtf8(text))
        return HtmlEscape(shownText(text));
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string HtmlComment(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 8);
    std::size_t start = 0;
    // CR, LF and CRLF each become one <br>, and every piece between them is escaped: a\r\nb\nc
    // gives a<br>b<br>c. A CR followed by LF skips the LF, so the pair counts once.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        out += HtmlEscape(text.substr(start, i - start));
        out += "<br>";
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    out += HtmlEscape(text.substr(start));
    return out;
}

std::string HrefEncode(std::string_view text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // Keeps only the unreserved URL characters; every other byte becomes %XX in upper-case
        // hex, one escape per byte. A space gives %20 and a backslash %5C, so callers write the
        // separators of links outside this function.
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string ExportSizeText(int64_t bytes)
{
    std::string out;
    // Spaces in the size text become &nbsp;, so the number and its unit stay on one line.
    for (char c : SizeToText(bytes)) {
        if (c == ' ')
            out += "&nbsp;";
        else
            out += c;
    }
    return out;
}

// ---- Choice lists ---------------------------------------------------------------------

ExportChoices ListExportChoices(const std::string& imagesFolder)
{
    ExportChoices choices;
    WalkFolder(
        imagesFolder, "*.fsi.kvs",
        [&](const std::string& relPath, const WalkEntry&) { choices.Images.push_back(relPath); },
        [&](const std::string& relPath, const std::string&) {
            // The Images folder itself arrives as an empty or backslash path and is not offered as
            // a category.
            if (!relPath.empty() && relPath != "\\")
                choices.Categories.push_back(relPath);
        },
        true, {}, {}, {}, true);
    return choices;
}

// ---- Log ------------------------------------------------------------------------------

void ExportLogLines::appendToLastLine(std::string_view text)
{
    // With no line yet, an empty one is started so the text has a line to go on.
    if (lines.empty())
        lines.emplace_back();
    lines.back() += text;
}

// ---- The run --------------------------------------------------------------------------

struct HtmlExport::Texts
{
    std::string Index, Main, TopL, TopR, TreeTop, TreeEnd, HtmlTop, HtmlEnd;
    std::string Dir1, Dir2, Dir3, Dir4, Files1, Files2;
    std::string File1, File2, File3, File4, File5;

    // Reads each named snippet from the templates store; with a null store every snippet stays
    // empty. The read's result code is not checked.
    explicit Texts(KvsDB* store)
    {
        auto read = [store](const char* name) {
            std::string text;
            if (store != nullptr)
                kvsq_dsReadString(store, name, "", 1, 4, &text);
            return text;
        };
        Index = read("Index");
        Main = read("Main");
        TopL = read("TopL");
        TopR = read("TopR");
        TreeTop = read("TreeTop");
        TreeEnd = read("TreeEnd");
        HtmlTop = read("HtmlTop");
        HtmlEnd = read("HtmlEnd");
        Dir1 = read("Dir1");
        Dir2 = read("Dir2");
        Dir3 = read("Dir3");
        Dir4 = read("Dir4");
        Files1 = read("Files1");
        Files2 = read("Files2");
        File1 = read("File1");
        File2 = read("File2");
        File3 = read("File3");
        File4 = read("File4");
        File5 = read("File5");
    }
};

struct HtmlExport::FolderEntry
{
    std::string Name;
    std::string Diz;
    // The folder's children list, or for an archive the list of what it holds; zero or less means
    // nothing to list.
    int32_t List = 0;
};

// Holds the templates store by pointer and the tree and log by reference; all three must outlive
// the object.
HtmlExport::HtmlExport(KvsDB* templates, ImagesTree& tree, ExportLog& log)
    : m_templates(templates), m_tree(tree), m_log(log)
{}

HtmlExport::~HtmlExport() = default;

void HtmlExport::addLogLine(std::string_view text)
{
    // Events are processed after each log change, so the window shows progress while the export
    // runs.
    m_log.addLine(text);
    ui().processEvents();
}

void HtmlExport::appendLog(std::string_view text)
{
    m_log.appendToLastLine(text);
    ui().processEvents();
}

ExportResult HtmlExport::run(const ExportRequest& request)
{
    ExportResult result;
    // texts and result live on this frame. m_texts and m_result point at them and are reset to
    // null before returning.
    Texts texts(m_templates);
    m_result = &result;
    m_texts = &texts;
    m_error.clear();
    m_stoppedImages = 0;
    m_perFolder = request.PerFolder;
    m_unloadAfter = request.UnloadAfter;

    // Running from the first line on: a stop while it shows counts too.
    m_running = true;
    m_log.clear();
    addLogLine(LP_String(StrStarted));
    statistics().add("Export.count", 1);
    if (request.PerFolder)
        statistics().add("Export.FPF", 1);

    // What to export is settled before anything is written.
    std::string imagePath;
    std::string imageFile;
    const TreeNode* category = nullptr;
    if (request.Folder.empty()) {
        m_error = "No export folder was chosen.";
    } else if (request.Kind == ExportKind::Image) {
        // The page path drops the extension and leading backslashes. imageFile is built from the
        // entry as given, so either form of the entry finds the same file.
        imagePath = request.Entry;
        if (endsWithNoCase(imagePath, FSI_EXTENSION))
            imagePath.resize(imagePath.size() - FSI_EXTENSION.size());
        imagePath = ExcludeLeadingSeparators(imagePath, SepBackslash);
        imageFile = imageFileOf(ExcludeLeadingSeparators(request.Entry, SepBackslash));
        if (imagePath.empty())
            m_error = "No image was chosen.";
    } else if (request.Kind == ExportKind::Category) {
        const std::string path = ExcludeLeadingSeparators(request.Entry, SepBackslash);
        // Letter case counts: "Rock" and "rock" are two categories.
        for (const TreeNode* node : m_tree.displayOrder()) {
            // Only a category node with exactly this path matches. When none does, the run fails
            // before any folder is made.
            if (NodeKind(node) == TreeNodeKind::Category && NodePath(node) == path) {
                category = node;
                break;
            }
        }
        if (path.empty())
            m_error = "No category was chosen.";
        else if (category == nullptr)
            m_error = "The category \"" + path + "\" is not in the images tree.";
    }

    // Reached with category still null for a whole-tree export. Folders are made root first, then
    // Export, then Files, each only when the step before succeeded.
    if (m_error.empty()) {
        // "/" as the export folder leaves an empty prefix: "/Export".
        const std::string root = ExcludeTrailingSeparators(request.Folder, SepBoth);
        m_export = root + "/Export";
        m_files = m_export + "/Files";
        if (!root.empty())
            m_error = makeFolder(root);
        if (m_error.empty())
            m_error = makeFolder(m_export);
        if (m_error.empty())
            m_error = makeFolder(m_files);

        bool ok = m_error.empty();
        if (ok && request.Kind == ExportKind::Image) {
            // A lone image is named from a one-item list, so it never gets a numbered suffix.
            const std::string pageName = pageNames({imagePath}, m_perFolder).front();
            ok = exportImage(imagePath, imageFile, pageName);
            // ImagesExported stays 0 when the file did not load as an image, and then no entry
            // page is offered.
            if (ok && result.ImagesExported > 0) {
                if (request.Run)
                    addLogLine(LP_String(StrOpening));
                result.EntryPage = m_files + "/" + pageName;
            }
        } else if (ok) {
            ok = writeTreePage(category) && writeFramePages();
            if (ok)
                result.EntryPage = m_export + "/index.htm";
        }
        // Pages finished before a failure stay.
        ok = flushPages() && ok;
        // Images passed over after m_running was cleared count as a stop, even though the run
        // itself may end Ok.
        result.Stopped = m_stoppedImages > 0;
        m_running = false;
        if (ok) {
            ui().globalUpdate();
            addLogLine(LP_String(StrFinished));
        }
    }

    // Cleared again for the paths that failed before any export began.
    m_running = false;
    if (!m_error.empty()) {
        LogLine("[ERROR] HTML export: " + m_error);
        addLogLine(m_error);
        // No entry page is offered for a failed run, even when some pages were committed.
        result.EntryPage.clear();
    }
    result.Ok = m_error.empty();
    result.Error = m_error;
    m_texts = nullptr;
    m_result = nullptr;
    return result;
}

bool HtmlExport::openPage(PageFile& page, const std::string& file)
{
    if (page.open(file))
        return true;
    m_error = page.error();
    return false;
}

// Pages are put in place in batches; a crash before a batch is committed
// loses those pages, never leaves half of one.
constexpr std::size_t PageBatchSize = 1024;

bool HtmlExport::commitPage(PageFile& page)
{
    // The size is read before finish hands the page to the batch. Each finished page is counted,
    // and reaching PageBatchSize pages commits the batch.
    const long long size = page.size();
    if (!page.finish(m_pages)) {
        m_error = page.error();
        return false;
    }
    ++m_result->PagesWritten;
    m_result->BytesWritten += size;
    return m_pages.size() < PageBatchSize || flushPages();
}

bool HtmlExport::flushPages()
{
    // An earlier error is kept over the batch's own message, so the first failure is the one
    // reported.
    if (m_pages.commit())
        return true;
    if (m_error.empty())
        m_error = m_pages.error();
    return false;
}

bool HtmlExport::writeTemplatePage(const std::string& file, const std::string& text)
{
    PageFile page;
    if (!openPage(page, file))
        return false;
    page.line(text);
    return commitPage(page);
}

bool HtmlExport::writeTreePage(const TreeNode* category)
{
    const Texts& t = *m_texts;
    // img receives the pictures that writeFramePages saves later.
    m_error = makeFolder(m_export + "/img");
    if (!m_error.empty())
        return false;
    PageFile page;
    if (!openPage(page, m_export + "/Tree.htm"))
        return false;
    page.line(t.TreeTop);

    // Entries are taken from the tree before any image is exported: the
    // window steps an export triggers may rebuild the tree.
    struct Entry
    {
        bool Image;
        std::string Path;
        std::string Caption;
        std::string File;
    };
    std::vector<Entry> entries;
    const std::vector<TreeNode*> order = m_tree.displayOrder();
    // For the whole tree, entries start at index 1, leaving out the first node in display order.
    std::size_t first = 1;
    std::size_t last = order.size();
    int32_t level = 1;
    // For a category, the span runs from its own node up to the first later node that is not
    // deeper. If the node is not found, first equals the size and no entries are taken.
    if (category != nullptr) {
        first = order.size();
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (order[i] == category) {
                first = i;
                break;
            }
        }
        level = NodeLevel(category);
        for (last = first + 1; last < order.size() && NodeLevel(order[last]) > level; ++last) {
        }
    }
    for (std::size_t i = first; i < last && i < order.size(); ++i) {
        const TreeNode* node = order[i];
        const TreeNodeKind kind = NodeKind(node);
        // A category gets a heading only when it has children. Below a chosen category, images
        // must be deeper than it.
        if (kind == TreeNodeKind::Category && NodeHasChildren(node))
            entries.push_back({false, NodePath(node), {}, {}});
        else if (kind == TreeNodeKind::Image && (category == nullptr || NodeLevel(node) > level))
            entries.push_back({true, NodePath(node), node->Caption, NodeAbsolutePath(node)});
    }

    std::vector<std::string> imagePaths;
    for (const Entry& e : entries) {
        if (e.Image)
            imagePaths.push_back(e.Path);
    }
    // Names are made for all images together, so clashes are settled across the whole export in
    // tree order.
    const std::vector<std::string> names = pageNames(imagePaths, m_perFolder);

    std::string lines;
    std::size_t image = 0;
    // Each image is exported as its link is built. The links are written only after the last
    // image, so a failure leaves the tree page uncommitted.
    for (const Entry& e : entries) {
        if (!e.Image) {
            lines += "<p class=dir1>\\" + HtmlEscape(e.Path) + "</p>";
            lines += CrLf;
            continue;
        }
        const std::string& pageName = names[image++];
        lines += "<a href=\"Files\\" + HrefEncode(pageName) + "\" TARGET=ImagesFrame>" +
                 HtmlEscape(e.Caption) + "</a><br>";
        lines += CrLf;
        if (!exportImage(e.Path, e.File, pageName))
            return false;
    }
    ui().globalUpdate();

    page.write(lines);
    page.line(t.TreeEnd);
    return commitPage(page);
}

bool HtmlExport::writeFramePages()
{
    const Texts& t = *m_texts;
    // index and main are committed before the pictures are saved, so they are in place even if a
    // picture fails.
    if (!writeTemplatePage(m_export + "/index.htm", t.Index) ||
        !writeTemplatePage(m_export + "/main.htm", t.Main) || !flushPages())
        return false;
    for (const ExportPicture& picture : ExportPictures) {
        const std::string file = m_export + "/img/" + picture.File;
        const int32_t r = kvs_vSaveToFile(m_templates, picture.Node, file);
        // Only an I/O failure stops the run. The store's message is used when it has one, with its
        // first letter raised. m_error is never empty here, so its first byte is in range.
        if (r == KVS_E_IO) {
            // The store's reason names the file.
            std::string reason;
            kvs_dbLastErrorText(m_templates, &reason);
            m_error = reason.empty() ? "Cannot create \"" + file + "\"" : reason;
            m_error[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(m_error[0])));
            return false;
        }
        // A store without the picture makes a site without it, not a failure.
        if (r != KVS_OK)
            LogLine("[ERROR] HTML export: no picture at node " + std::to_string(picture.Node) +
                    " of the templates store (" + std::to_string(r) + ")");
    }
    return writeTemplatePage(m_export + "/TopL.htm", t.TopL) &&
           writeTemplatePage(m_export + "/TopR.htm", t.TopR);
}

bool HtmlExport::exportImage(const std::string& imagePath, const std::string& file,
                             const std::string& pageName)
{
    // Once the run is stopped, each remaining image returns true without work, so the tree page is
    // still finished. The image is counted as stopped.
    if (!m_running) {
        ++m_stoppedImages;
        return true;
    }
    int32_t slot = FindLoadedImage(file);
    bool loadedHere = false;
    if (slot < 0) {
        int32_t found = -1;
        // The load reports the slot it used in found. An already-loaded result also gives a slot,
        // but only a fresh load counts as loaded here and may be unloaded afterwards.
        const int32_t r = LoadFSI(file, FirstFreeSlot(), &found);
        if (r == LOADFSI_OK || r == LOADFSI_ALREADY)
            slot = found;
        loadedHere = r == LOADFSI_OK;
        if (loadedHere)
            ui().updateImagesCombo();
    }
    // A file that did not load leaves the shown image as it was.
    if (slot >= 0) {
        CurrentImage = slot;
        ui().changePanel(slot);
    }

    // m_block, m_lists and m_archives describe one image and are reset for each.
    m_block = false;
    m_lists.clear();
    const bool isImage = IsSlotLoaded(slot) && IsFsiImage(&Slots[slot].DB);
    m_archives = isImage ? ArchiveIndex(&Slots[slot].DB, Slots[slot].FileMaskId) : ArchiveIndex();
    bool ok = true;
    if (m_perFolder) {
        // m_base is the page name without .htm. It names both the image's root page and its .files
        // folder, and the folder is made even when the file is no image.
        m_base = pageName.substr(0, pageName.size() - HtmEnding.size());
        addLogLine(LP_Format(StrGenerating, {ShownPath(imagePath, ShownSlash())}));
        m_error = makeFolder(m_files + "/" + m_base + ".files");
        if (!m_error.empty())
            return false;
        if (isImage) {
            m_lists.insert(Slots[slot].ImageDirId);
            ok = writeFolderPage(slot, Slots[slot].ImageDirId, {}, {}, true, 0);
        }
    } else {
        addLogLine(LP_Format(StrGenerating, {ShownPath(imagePath, ShownSlash())}));
        if (isImage)
            ok = writeSinglePage(slot, m_files + "/" + pageName);
    }
    if (!ok)
        return false;
    appendLog(LP_String(StrDone));
    // A file that did not load or is no image is recorded as skipped rather than failing the run.
    if (isImage)
        ++m_result->ImagesExported;
    else
        m_result->ImagesSkipped.push_back(imagePath);

    // Only an image this call loaded is unloaded, and only when asked. The shown image is cleared
    // if it pointed at that slot.
    if (loadedHere && m_unloadAfter) {
        UnloadSlot(slot);
        if (CurrentImage == slot)
            CurrentImage = -1;
    }
    return true;
}

bool HtmlExport::writeSinglePage(int32_t slot, const std::string& pageFile)
{
    const Texts& t = *m_texts;
    PageFile page;
    if (!openPage(page, pageFile))
        return false;
    page.line(t.HtmlTop);
    // The root list is marked first, so a child that points back at it is not written again.
    m_lists.insert(Slots[slot].ImageDirId);
    if (!writeFolderBlock(page, slot, Slots[slot].ImageDirId, {}, {}, 0)) {
        // A block failure may come from the page, which sets no m_error itself, so the page's
        // message is taken here.
        if (m_error.empty())
            m_error = page.error();
        return false;
    }
    page.line(t.HtmlEnd);
    return commitPage(page);
}

void HtmlExport::appendFileRows(std::string& rows, int32_t slot, int32_t list,
                                std::vector<FolderEntry>& folders)
{
    // A list id of zero or less has no children to list.
    if (list <= 0)
        return;
    const Texts& t = *m_texts;
    const int32_t dirMask = Slots[slot].DirMaskId;
    auto line = [&rows](std::string_view text) {
        rows += text;
        rows += CrLf;
    };
    fsiObject record;
    bool flag = true;
    ListObjects(
        slot, list,
        [&](const fsiObject& o) {
            // Objects with the folder mask are kept, with their comment and children list, for
            // later blocks or pages; everything else becomes a file row.
            if (kvs_oGetMask(o.DB, o.Id) == dirMask) {
                folders.push_back({o.Name, o.Diz, o.Link});
                return;
            }
            // If m_block is set, Files1 is written once before this file's row and the flag is
            // cleared.
            if (m_block) {
                line(t.Files1);
                m_block = false;
            }
            line(t.File1);
            line(HtmlEscape(o.Name));
            line(t.File2);
            line(ExportSizeText(o.Size));
            line(t.File3);
            line(PackedToText(o.Time));
            line(t.File4);
            line(HtmlComment(o.Diz));
            line(t.File5);
            // Each file row counts once toward FilesWritten, whether it is an archive or not.
            ++m_result->FilesWritten;
            // What an archive holds follows as a folder of its own.
            if (o.Contents > 0)
                folders.push_back({o.Name, {}, o.Contents});
        },
        record, flag, &m_archives);
}

// Damaged images may list a folder twice or inside itself: each children
// list is written once, and nesting stops where the object walks stop.
bool HtmlExport::enterList(int32_t list, int32_t depth)
{
    // Depth is capped at MAX_WALK_DEPTH. A list id of zero or less always passes; a positive one
    // passes only the first time it is seen in this image, so a second folder pointing at list 7
    // is skipped.
    if (depth >= MAX_WALK_DEPTH)
        return false;
    return list <= 0 || m_lists.insert(list).second;
}

bool HtmlExport::writeFolderBlock(PageFile& page, int32_t slot, int32_t list,
                                  const std::string& path, const std::string& comment,
                                  int32_t depth)
{
    const Texts& t = *m_texts;
    // Files2 is written here only when m_block is clear, and the flag is then set.
    if (!m_block) {
        page.line(t.Files2);
        m_block = true;
    }
    writeFolderHeader(page, path, comment);
    page.line(t.Files1);

    // rows is built in its own scope, so its text is freed before the children are written.
    std::vector<FolderEntry> folders;
    {
        std::string rows;
        appendFileRows(rows, slot, list, folders);
        page.write(rows);
    }
    page.line(t.Files2);
    // A page write error stops this block and its caller before any child block is written.
    if (!page.error().empty())
        return false;

    // Child folders follow as nested blocks with their paths joined by backslashes: a folder Docs
    // below the root gets \Docs.
    for (const FolderEntry& f : folders) {
        if (!enterList(f.List, depth + 1))
            continue;
        if (!writeFolderBlock(page, slot, f.List, path + "\\" + f.Name, f.Diz, depth + 1))
            return false;
    }
    return true;
}

// A folder's heading: its path inside the image and its comment.
void HtmlExport::writeFolderHeader(PageFile& page, const std::string& path,
                                   const std::string& comment)
{
    const Texts& t = *m_texts;
    page.line(t.Dir1);
    // The root folder has an empty path and is shown as a single backslash.
    page.line(path.empty() ? std::string("\\") : HtmlEscape(path));
    page.line(t.Dir2);
    page.line({});
    page.line(t.Dir3);
    page.line(HtmlComment(comment));
    page.line(t.Dir4);
}

bool HtmlExport::writeFolderPage(int32_t slot, int32_t list, const std::string& path,
                                 const std::string& comment, bool root, int32_t depth)
{
    const Texts& t = *m_texts;
    // The root page is Files/<base>.htm; the others are Files/<base>.files/<base>-<list>.htm. With
    // base Music-disc_1 and list 42 that is Files/Music-disc_1.files/Music-disc_1-42.htm.
    const std::string file =
        root ? m_files + "/" + m_base + ".htm"
             : m_files + "/" + m_base + ".files/" + m_base + "-" + std::to_string(list) + ".htm";
    // Events are processed for each page, so a large image keeps the window answering.
    ui().processEvents();
    PageFile page;
    if (!openPage(page, file))
        return false;
    if (!m_block) {
        page.line(t.Files2);
        m_block = true;
    }
    page.line(t.HtmlTop);
    writeFolderHeader(page, path, comment);

    std::vector<FolderEntry> folders;
    std::string rows;
    appendFileRows(rows, slot, list, folders);

    const std::string base = HrefEncode(m_base);
    // Links are relative. From the root page they go into the .files folder with a backslash; from
    // a folder page they go to a sibling in the same folder. Each child gets a link even when
    // enterList later passes it over.
    const std::string prefix = root ? base + ".files\\" + base + "-" : base + "-";
    for (const FolderEntry& f : folders) {
        page.line(t.Dir1);
        page.line("<a href=\"" + prefix + std::to_string(f.List) + ".htm\">" + HtmlEscape(f.Name) +
                  "</a><br>");
        page.line(t.Dir2);
        page.line({});
        page.line(t.Dir3);
        page.line(HtmlComment(f.Diz));
        page.line(t.Dir4);
    }
    page.line(t.Files1);
    page.write(rows);
    rows = {};
    page.line(t.Files2);
    page.line(t.HtmlEnd);
    // The page is committed before its children, so its rows are released first and a later
    // failure keeps it.
    if (!commitPage(page))
        return false;

    for (const FolderEntry& f : folders) {
        if (!enterList(f.List, depth + 1))
            continue;
        if (!writeFolderPage(slot, f.List, path + "\\" + f.Name, f.Diz, false, depth + 1))
            return false;
    }
    return true;
}
