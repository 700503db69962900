// The HTML export: the write order of image and folder pages (block switch
// included), page names, tree and frame pages, escaping of catalogued texts,
// failures and stopping.
#include "base/stats.h"
#include "core/catalog/archives.h"
#include "core/catalog/objects.h"
#include "exportkit.h"
#include "platform/text/utf8.h"
#include "tests/kit/unprivileged.h"

#include <chrono>
#include <gmock/gmock.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace exportkit;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr int32_t Time1 = 0x58A46C00; // 2024-05-04 13:32:00

// The lines of one file row.
std::vector<std::string> row(const std::string& name, const std::string& size,
                             const std::string& time, const std::string& comment)
{
    // A file row is nine lines: the template pieces File1 to File5 with the name, size, time and
    // comment between them.
    return {"{File1}", name, "{File2}", size, "{File3}", time, "{File4}", comment, "{File5}"};
}

// The lines of a folder heading: Dir1, path or link, Dir2, an empty line,
// Dir3, comment, Dir4.
std::vector<std::string> heading(const std::string& text, const std::string& comment = {})
{
    return {"{Dir1}", text, "{Dir2}", "", "{Dir3}", comment, "{Dir4}"};
}

// Concatenates groups of lines into page text.
std::string pageOf(std::initializer_list<std::vector<std::string>> groups)
{
    // Every line ends in CRLF, as the export writes its pages.
    std::string out;
    for (const auto& g : groups)
        for (const std::string& l : g)
            out += l + "\r\n";
    return out;
}

class HtmlExportTest : public ExportTest
{
};

// Keeps integers in a map. getInt gives the fallback for any name never set, so a test can tell a
// counter that was never touched from one set to 0.
class CountingStatistics : public Statistics
{
public:
    int64_t getInt(std::string_view name, int64_t fallback) override
    {
        const auto it = ints.find(std::string(name));
        return it == ints.end() ? fallback : it->second;
    }
    void setInt(std::string_view name, int64_t value) override { ints[std::string(name)] = value; }
    std::map<std::string, int64_t> ints;
};

// ---- Names and texts ----------------------------------------------------------------

TEST(ExportNames, PageAndBaseNames)
{
    struct Case
    {
        const char* path;
        const char* page;
        const char* base;
    };
    // Backslashes and slashes become "-" and blanks "_". For "a.HTM b" the page is "a.HTM_b.htm"
    // but the base is "a_b", since ExportBaseName drops ".htm" in any case wherever it occurs.
    // Cyrillic letters pass through unchanged.
    const Case cases[] = {
        {"Music\\Rock\\disc 1", "Music-Rock-disc_1.htm", "Music-Rock-disc_1"},
        {"top", "top.htm", "top"},
        {"..\\..\\x", "..-..-x.htm", "..-..-x"}, // stays one name inside Files
        {"../../x", "..-..-x.htm", "..-..-x"},   // "/" is a separator as well
        {"a.HTM b", "a.HTM_b.htm", "a_b"},       // every ".htm", any case, leaves the base
        {"Музыка\\диск", "Музыка-диск.htm", "Музыка-диск"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExportPageName(c.path), c.page) << c.path;
        EXPECT_EQ(ExportBaseName(ExportPageName(c.path)), c.base) << c.path;
    }
}

TEST(ExportNames, TextsForPages)
{
    // HtmlComment escapes like HtmlEscape and turns each CRLF, lone LF and lone CR into one <br>.
    // HrefEncode keeps letters, digits, "-", "_" and "." and percent-encodes quote, angle
    // brackets, #, ?, %, &, ' and every byte of non-ASCII UTF-8.
    EXPECT_EQ(HtmlEscape("<script>alert('x') & \"y\"</script>"),
              "&lt;script&gt;alert(&#39;x&#39;) &amp; &quot;y&quot;&lt;/script&gt;");
    EXPECT_EQ(HtmlComment("first <b>\r\nsecond"), "first &lt;b&gt;<br>second");
    EXPECT_EQ(HtmlComment("a\nb\rc\r\n"), "a<br>b<br>c<br>");
    EXPECT_EQ(HrefEncode("Music-disc_1.htm"), "Music-disc_1.htm");
    EXPECT_EQ(HrefEncode("a\"><script>#?%&'.htm"), "a%22%3E%3Cscript%3E%23%3F%25%26%27.htm");
    EXPECT_EQ(HrefEncode("дом"), "%D0%B4%D0%BE%D0%BC");
    // Sizes are shown in thousands: 1050 gives 1.05 KB. 1048576 gives 1.04 MB, so the second
    // decimal is cut rather than rounded.
    EXPECT_EQ(ExportSizeText(900), "900");
    EXPECT_EQ(ExportSizeText(1050), "1.05&nbsp;KB");
    EXPECT_EQ(ExportSizeText(1048576), "1.04&nbsp;MB");
}

// ---- Image pages --------------------------------------------------------------------

TEST_F(HtmlExportTest, SinglePageOfAnImageWithOnlyFiles)
{
    // The builder's file takes list, name, size and then optionally time and comment. b.bin has
    // neither, so its time and comment cells are empty.
    makeImage("Music/Rock/disc 1", [](ImageBuilder& b) {
        b.file(b.image, "a.txt", 1050, Time1, "first line\r\nsecond line");
        b.file(b.image, "b.bin", 0);
    });

    // The path is relative to Images, starts with a backslash and uses backslashes. false asks for
    // one page for the whole image.
    const ExportResult r = runExport(ExportKind::Image, "\\Music\\Rock\\disc 1.fsi.kvs", false);

    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(r.EntryPage, out + "/Export/Files/Music-Rock-disc_1.htm");
    // A single page starts with HtmlTop and a Files2. The root heading "\\" is followed by Files1
    // twice, the rows, and Files2 before HtmlEnd.
    EXPECT_EQ(
        page("Files/Music-Rock-disc_1.htm"),
        pageOf({{"{HtmlTop}", "{Files2}"},
                heading("\\"),
                {"{Files1}", "{Files1}"},
                row("a.txt", "1.05&nbsp;KB", "2024-05-04 13:32:00", "first line<br>second line"),
                row("b.bin", "0", "", ""),
                {"{Files2}", "{HtmlEnd}"}}));
    // One image: no tree page, no frame pages, no pictures.
    EXPECT_THAT(filesBelow(out), ElementsAre("Export/Files/Music-Rock-disc_1.htm"));
    // "Opening Internet explorer..." is logged for an image export, before "Process finished.".
    EXPECT_THAT(log.lines, ElementsAre("Process started.", "Generating Music/Rock/disc 1 ... done.",
                                       "Opening Internet explorer...", "Process finished."));
    // The image loaded for the page is listed and shown; the window is updated at the end.
    EXPECT_THAT(ui.windowSteps, ElementsAre("updateImagesCombo", "changePanel 0", "globalUpdate"));
}

// root: A (About A) with B (empty) and a.txt, C with c.txt, r.txt
void nestedImage(ImageBuilder& b, int32_t* lists)
{
    // The ids of the child lists of A, B and C are handed back, since per-folder page names carry
    // them.
    const int32_t a = b.folder(b.image, "A", "About A");
    const int32_t c = b.folder(b.image, "C");
    b.file(b.image, "r.txt", 5);
    const int32_t bb = b.folder(b.childrenOf(a), "B");
    b.file(b.childrenOf(a), "a.txt", 7);
    b.file(b.childrenOf(c), "c.txt", 9);
    lists[0] = b.childrenOf(a);
    lists[1] = b.childrenOf(bb);
    lists[2] = b.childrenOf(c);
}

TEST_F(HtmlExportTest, SinglePageWritesTheExtraFiles2OnlyAfterFiles)
{
    int32_t lists[3] = {};
    makeImage("Disc", [&](ImageBuilder& b) { nestedImage(b, lists); });

    ASSERT_TRUE(runExport(ExportKind::Image, "\\Disc.fsi.kvs", false).Ok);

    // In the single page a folder with files closes with Files2, and a second Files2 follows
    // before the next heading. B has no files, so it gets one Files1 and one Files2, and C's
    // heading follows with no extra Files2.
    EXPECT_EQ(page("Files/Disc.htm"), pageOf({{"{HtmlTop}", "{Files2}"},
                                              heading("\\"),
                                              {"{Files1}", "{Files1}"},
                                              row("r.txt", "5", "", ""),
                                              {"{Files2}"},
                                              // a file was written since the last extra Files2
                                              {"{Files2}"},
                                              heading("\\A", "About A"),
                                              {"{Files1}", "{Files1}"},
                                              row("a.txt", "7", "", ""),
                                              {"{Files2}"},
                                              {"{Files2}"},
                                              heading("\\A\\B"),
                                              {"{Files1}", "{Files2}"},
                                              // none since: no extra Files2
                                              heading("\\C"),
                                              {"{Files1}", "{Files1}"},
                                              row("c.txt", "9", "", ""),
                                              {"{Files2}", "{HtmlEnd}"}}));
}

// Per folder, the root keeps Disc.htm, and each folder gets Disc.files/Disc-<id of its child
// list>.htm.
TEST_F(HtmlExportTest, PerFolderPagesAndTheirLinks)
{
    int32_t lists[3] = {};
    makeImage("Disc", [&](ImageBuilder& b) { nestedImage(b, lists); });
    const std::string a = std::to_string(lists[0]), bb = std::to_string(lists[1]),
                      c = std::to_string(lists[2]);

    const ExportResult r = runExport(ExportKind::Image, "\\Disc.fsi.kvs", true);

    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(r.EntryPage, out + "/Export/Files/Disc.htm");
    // Subfolders appear as headings that link to their pages. From the root page the link goes
    // through Disc.files, and from a folder page it names only the page, which sits alongside.
    // Every page here starts with Files2 except C's, which comes after B's page without file rows.
    EXPECT_EQ(page("Files/Disc.htm"),
              pageOf({{"{Files2}", "{HtmlTop}"},
                      heading("\\"),
                      heading("<a href=\"Disc.files\\Disc-" + a + ".htm\">A</a><br>", "About A"),
                      heading("<a href=\"Disc.files\\Disc-" + c + ".htm\">C</a><br>"),
                      {"{Files1}", "{Files1}"},
                      row("r.txt", "5", "", ""),
                      {"{Files2}", "{HtmlEnd}"}}));
    EXPECT_EQ(page("Files/Disc.files/Disc-" + a + ".htm"),
              pageOf({{"{Files2}", "{HtmlTop}"},
                      heading("\\A", "About A"),
                      heading("<a href=\"Disc-" + bb + ".htm\">B</a><br>"),
                      {"{Files1}", "{Files1}"},
                      row("a.txt", "7", "", ""),
                      {"{Files2}", "{HtmlEnd}"}}));
    EXPECT_EQ(
        page("Files/Disc.files/Disc-" + bb + ".htm"),
        pageOf(
            {{"{Files2}", "{HtmlTop}"}, heading("\\A\\B"), {"{Files1}", "{Files2}", "{HtmlEnd}"}}));
    EXPECT_EQ(page("Files/Disc.files/Disc-" + c + ".htm"), pageOf({{"{HtmlTop}"},
                                                                   heading("\\C"),
                                                                   {"{Files1}", "{Files1}"},
                                                                   row("c.txt", "9", "", ""),
                                                                   {"{Files2}", "{HtmlEnd}"}}));
    // Four pages: the root and one each for A, B and C.
    EXPECT_EQ(filesBelow(out + "/Export/Files").size(), 4u);
}

TEST_F(HtmlExportTest, CataloguedTextsCannotPutMarkupIntoPages)
{
    makeImage("Disc", [](ImageBuilder& b) {
        // Markup goes in every place a catalogued text reaches a page: a folder name, a folder
        // comment, a file name, a file comment and a file inside the folder.
        const int32_t f =
            b.folder(b.image, "<img src=x onerror=alert(1)>", "\"quoted\" & 'single'");
        b.file(b.image, "<script>alert(1)</script>.txt", 1, 0, "say \"hi\"\r\nor <b>bye</b>");
        b.file(b.childrenOf(f), "x\"onclick=\"y", 1);
    });

    // Both modes are run. root is the per-folder root page, where the folder is a link.
    ASSERT_TRUE(runExport(ExportKind::Image, "\\Disc.fsi.kvs", false).Ok);
    const std::string single = page("Files/Disc.htm");
    ASSERT_TRUE(runExport(ExportKind::Image, "\\Disc.fsi.kvs", true).Ok);
    const std::string root = page("Files/Disc.htm");

    for (const std::string& text : {single, root}) {
        EXPECT_THAT(text, Not(HasSubstr("<script>")));
        EXPECT_THAT(text, Not(HasSubstr("<img")));
        EXPECT_THAT(text, Not(HasSubstr("<b>")));
    }
    // Each text appears escaped on a line of its own. The folder heading escapes the whole path,
    // its leading "\\" included.
    EXPECT_THAT(single, HasSubstr("\r\n&lt;script&gt;alert(1)&lt;/script&gt;.txt\r\n"));
    EXPECT_THAT(single, HasSubstr("\r\nsay &quot;hi&quot;<br>or &lt;b&gt;bye&lt;/b&gt;\r\n"));
    EXPECT_THAT(single, HasSubstr("\r\n\\&lt;img src=x onerror=alert(1)&gt;\r\n"));
    EXPECT_THAT(single, HasSubstr("\r\n&quot;quoted&quot; &amp; &#39;single&#39;\r\n"));
    EXPECT_THAT(single, HasSubstr("\r\nx&quot;onclick=&quot;y\r\n"));
    // In the per-folder root page the link text is escaped inside the anchor.
    EXPECT_THAT(root, HasSubstr(".htm\">&lt;img src=x onerror=alert(1)&gt;</a><br>\r\n"));
}

TEST_F(HtmlExportTest, ArchiveContentsShowAsFoldersWithNamesAsText)
{
    int32_t contents = 0;
    makeImage("Disc", [&](ImageBuilder& b) {
        const int32_t zip = b.file(b.image, "backup.zip", 540);
        // AddArchiveContents returns the list holding the archive's contents, which must be a real
        // list (above 0) for the page name checked later.
        contents = AddArchiveContents(b.db, zip, b.dirMask, b.fileMask,
                                      {{"docs/<b>report.doc", 5}, {"../../x", 1}});
    });
    ASSERT_GT(contents, 0);

    ASSERT_TRUE(runExport(ExportKind::Image, "\\Disc.fsi.kvs", false).Ok);
    const std::string single = page("Files/Disc.htm");
    // The archive shows as a file row and also as the folder "\\backup.zip". The paths inside it
    // split at "/" into folders, so "../../x" becomes the folder "\\backup.zip\\..\\.." shown as
    // text.
    EXPECT_THAT(single, HasSubstr(pageOf({row("backup.zip", "540", "", "")})));
    EXPECT_THAT(single, HasSubstr(pageOf({heading("\\backup.zip")})));
    EXPECT_THAT(single, HasSubstr(pageOf({heading("\\backup.zip\\docs"),
                                          {"{Files1}", "{Files1}"},
                                          row("&lt;b&gt;report.doc", "5", "", "")})));
    EXPECT_THAT(single, HasSubstr(pageOf({heading("\\backup.zip\\..\\.."),
                                          {"{Files1}", "{Files1}"},
                                          row("x", "1", "", "")})));

    // Per folder: one page per folder of the archive, named by number, inside Files.
    ASSERT_TRUE(runExport(ExportKind::Image, "\\Disc.fsi.kvs", true).Ok);
    EXPECT_THAT(page("Files/Disc.files/Disc-" + std::to_string(contents) + ".htm"),
                HasSubstr(pageOf({heading("\\backup.zip")})));
    // Five pages: the root plus backup.zip, docs, and the two ".." levels.
    EXPECT_EQ(filesBelow(out + "/Export/Files").size(), 5u);
}

TEST_F(HtmlExportTest, HostileImagePathStaysInsideFiles)
{
    // An image outside the Images folder, named with parent steps and "/".
    SetRootFolder(tmp / "a/b/root");
    // SetRootFolder moves Images down to a/b/root, so the image "../../../x" lands at
    // tmp/a/x.fsi.kvs, outside Images.
    fs::create_directories(ImagesFolder);
    makeImage("../../../x", [](ImageBuilder& b) { b.folder(b.image, "sub"); });
    ASSERT_TRUE(fs::exists(tmp / "a/x.fsi.kvs"));
    // Every file present before the run, so only what the export adds is compared.
    const auto before = filesBelow(tmp.path);

    const ExportResult r = runExport(ExportKind::Image, "\\../../../x.fsi.kvs", true);

    ASSERT_TRUE(r.Ok) << r.Error;
    // "..-..-..-x" keeps the dots but no separator, so the page stays a single name inside Files.
    EXPECT_EQ(r.EntryPage, out + "/Export/Files/..-..-..-x.htm");
    std::vector<std::string> added;
    for (const std::string& f : filesBelow(tmp.path))
        if (std::find(before.begin(), before.end(), f) == before.end() && f != "run.log")
            added.push_back(f);
    // Only two files are added: the page of the folder "sub" inside the .files folder and the root
    // page. run.log is left out of the count.
    ASSERT_EQ(added.size(), 2u);
    EXPECT_THAT(added[0], ::testing::StartsWith("out/Export/Files/..-..-..-x.files/..-..-..-x-"));
    EXPECT_EQ(added[1], "out/Export/Files/..-..-..-x.htm");
}

// ---- Tree and frame pages ---------------------------------------------------------------

class TreePageTest : public HtmlExportTest
{
protected:
    // Three images, in \Music\Rock, in \Music and at the root, plus Empty, a category folder with
    // no image.
    void SetUp() override
    {
        HtmlExportTest::SetUp();
        makeImage("Music/Rock/disc 1", [](ImageBuilder& b) { b.file(b.image, "song.mp3", 1); });
        makeImage("Music/x <b>");
        makeImage("top");
        fs::create_directories(ImagesFolder + "/Empty");
    }
};

TEST_F(TreePageTest, AllImages)
{
    // The counting statistics are installed for this run only and removed right after.
    CountingStatistics counts;
    setStatistics(&counts);
    const ExportResult r = runExport(ExportKind::All, {}, false);
    setStatistics(nullptr);

    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(r.EntryPage, out + "/Export/index.htm");
    // The tree page has one dir1 paragraph per category holding images and one link per image,
    // aimed at the ImagesFrame frame.
    EXPECT_EQ(r.ImagesExported, 3);
    // The empty category has no heading; x's page name is percent-encoded.
    EXPECT_EQ(page("Tree.htm"),
              crlf({"{TreeTop}", "<p class=dir1>\\Music</p>", "<p class=dir1>\\Music\\Rock</p>",
                    "<a href=\"Files\\Music-Rock-disc_1.htm\" TARGET=ImagesFrame>disc 1</a><br>",
                    "<a href=\"Files\\Music-x_%3Cb%3E.htm\" TARGET=ImagesFrame>x &lt;b&gt;</a><br>",
                    "<a href=\"Files\\top.htm\" TARGET=ImagesFrame>top</a><br>", "{TreeEnd}"}));
    EXPECT_EQ(page("index.htm"), "{Index}\r\n");
    EXPECT_EQ(page("main.htm"), "{Main}\r\n");
    EXPECT_EQ(page("TopL.htm"), "{TopL}\r\n");
    EXPECT_EQ(page("TopR.htm"), "{TopR}\r\n");
    // Each picture listed in ExportPictures is written below img/ with the bytes from
    // pictureBytes.
    for (const ExportPicture& p : ExportPictures)
        EXPECT_EQ(page(std::string("img/") + p.File), pictureBytes(p.Node)) << p.File;
    // On disk the page name keeps "<b>" as it is. Only the href percent-encodes it.
    EXPECT_THAT(filesBelow(out + "/Export/Files"),
                ElementsAre("Music-Rock-disc_1.htm", "Music-x_<b>.htm", "top.htm"));
    EXPECT_THAT(log.lines, ElementsAre("Process started.", "Generating Music/Rock/disc 1 ... done.",
                                       "Generating Music/x <b> ... done.",
                                       "Generating top ... done.", "Process finished."));
    // One run sets Export.count to 1. Export.FPF is never set by this run.
    EXPECT_EQ(counts.ints["Export.count"], 1);
    EXPECT_EQ(counts.ints.count("Export.FPF"), 0u);
}

TEST_F(TreePageTest, OneCategory)
{
    // Only \Music and the categories below it are exported, in per-folder mode. The frame pages
    // are still written, but top's page is not.
    const ExportResult r = runExport(ExportKind::Category, "\\Music", true);

    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(page("Tree.htm"),
              crlf({"{TreeTop}", "<p class=dir1>\\Music</p>", "<p class=dir1>\\Music\\Rock</p>",
                    "<a href=\"Files\\Music-Rock-disc_1.htm\" TARGET=ImagesFrame>disc 1</a><br>",
                    "<a href=\"Files\\Music-x_%3Cb%3E.htm\" TARGET=ImagesFrame>x &lt;b&gt;</a><br>",
                    "{TreeEnd}"}));
    EXPECT_TRUE(fs::exists(out + "/Export/Files/Music-Rock-disc_1.files"));
    EXPECT_FALSE(fs::exists(out + "/Export/Files/top.htm"));
    EXPECT_TRUE(fs::exists(out + "/Export/index.htm"));
}

// Letter case counts: Images/music/ROCK would be another folder.
TEST_F(TreePageTest, CategoryDifferingInLetterCase)
{
    // The error quotes the category without its leading backslash, nothing is exported and the
    // output folder is not created.
    const ExportResult r = runExport(ExportKind::Category, "\\music\\ROCK", false);

    EXPECT_FALSE(r.Ok);
    EXPECT_THAT(r.Error, HasSubstr("\"music\\ROCK\""));
    EXPECT_EQ(r.ImagesExported, 0);
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(TreePageTest, UnknownCategoryWritesNothing)
{
    const ExportResult r = runExport(ExportKind::Category, "\\Jazz", true);

    EXPECT_FALSE(r.Ok);
    EXPECT_THAT(r.Error, HasSubstr("\"Jazz\""));
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(TreePageTest, ChoiceListsOfTheWizard)
{
    // Categories include Empty, which holds no image. Images come as backslash paths with
    // ".fsi.kvs". Both lists are sorted here before comparing.
    const ExportChoices c = ListExportChoices(ImagesFolder);
    std::vector<std::string> categories = c.Categories, images = c.Images;
    std::sort(categories.begin(), categories.end());
    std::sort(images.begin(), images.end());
    EXPECT_THAT(categories, ElementsAre("\\Empty", "\\Music", "\\Music\\Rock"));
    EXPECT_THAT(images, ElementsAre("\\Music\\Rock\\disc 1.fsi.kvs", "\\Music\\x <b>.fsi.kvs",
                                    "\\top.fsi.kvs"));
}

// ---- Page names within one export --------------------------------------------------------

// A link target as a path: %XX decoded, "\" read as "/", as browsers do.
std::string linkPath(std::string_view href)
{
    std::string path;
    for (std::size_t i = 0; i < href.size(); ++i) {
        // A "%" is decoded only when two characters follow it. "Music-x_%3Cb%3E.htm" becomes
        // "Music-x_<b>.htm".
        if (href[i] == '%' && i + 2 < href.size()) {
            path += static_cast<char>(std::stoi(std::string(href.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            path += href[i] == '\\' ? '/' : href[i];
        }
    }
    return path;
}

// Every link of every page below the export folder that leads to no file,
// as "page: href".
std::vector<std::string> brokenLinks(const std::string& exportFolder)
{
    std::vector<std::string> broken;
    // Each .htm page is searched for every href, and each target is resolved from the page's own
    // folder.
    for (const std::string& rel : filesBelow(exportFolder)) {
        if (!rel.ends_with(".htm"))
            continue;
        const std::string text = readFile(exportFolder + "/" + rel);
        const fs::path folder = fs::path(exportFolder + "/" + rel).parent_path();
        for (std::size_t at = text.find("href=\""); at != std::string::npos;
             at = text.find("href=\"", at + 1)) {
            const std::size_t start = at + 6;
            // The href runs from the opening quote to the next quote.
            const std::string href = text.substr(start, text.find('"', start) - start);
            if (!fs::is_regular_file(folder / linkPath(href)))
                broken.push_back(rel + ": " + href);
        }
    }
    return broken;
}

// The pages the tree page links to, in its order.
std::vector<std::string> treeLinks(const std::string& exportFolder)
{
    std::vector<std::string> pages;
    const std::string text = readFile(exportFolder + "/Tree.htm");
    for (std::size_t at = text.find("href=\""); at != std::string::npos;
         at = text.find("href=\"", at + 1)) {
        const std::size_t start = at + 6;
        pages.push_back(linkPath(text.substr(start, text.find('"', start) - start)));
    }
    return pages;
}

// A set of image names that could map to the same page name.
struct ClashCase
{
    const char* name;
    std::vector<std::string> images; // below Images, without ".fsi.kvs"
    bool perFolder;
};

void PrintTo(const ClashCase& c, std::ostream* os)
{
    *os << c.name;
}

class PageNameClash : public HtmlExportTest, public ::testing::WithParamInterface<ClashCase>
{
};

TEST_P(PageNameClash, EveryImageGetsItsOwnPageAndEveryLinkLeadsToOne)
{
    const ClashCase& c = GetParam();
    // Each image holds one file named after the image, its mark.
    for (const std::string& image : c.images)
        makeImage(image, [&](ImageBuilder& b) { b.file(b.image, "mark " + image, 1); });

    const ExportResult r = runExport(ExportKind::All, {}, c.perFolder);
    ASSERT_TRUE(r.Ok) << r.Error;
    // Every image is exported even when its page name would clash.
    EXPECT_EQ(r.ImagesExported, static_cast<int32_t>(c.images.size()));
    EXPECT_THAT(brokenLinks(out + "/Export"), IsEmpty());

    // One link per image, each to a page of its own that holds that image.
    const std::vector<std::string> links = treeLinks(out + "/Export");
    ASSERT_EQ(links.size(), c.images.size());
    for (const std::string& image : c.images) {
        int32_t holding = 0;
        for (const std::string& link : links)
            holding += page(link).find("\r\nmark " + image + "\r\n") != std::string::npos;
        EXPECT_EQ(holding, 1) << image;
    }
    // Sites get copied to file systems that ignore letter case.
    std::set<std::string> folded;
    // foldKey makes two file names in Files equal when they differ only in letter case, so each
    // insert must be new.
    for (const auto& e : fs::directory_iterator(out + "/Export/Files"))
        EXPECT_TRUE(folded.insert(kodal::text::foldKey(e.path().filename().string())).second)
            << e.path();

    // The same images give the same names again.
    const std::string treePage = page("Tree.htm");
    // A second run over the same images must give a byte-identical tree page.
    ASSERT_TRUE(runExport(ExportKind::All, {}, c.perFolder).Ok);
    EXPECT_EQ(page("Tree.htm"), treePage);

    // Alone, each image's entry page is the page written.
    for (std::string image : c.images) {
        const std::string mark = "\r\nmark " + image + "\r\n";
        // The image name becomes the request path: backslashes, a leading "\\" and ".fsi.kvs".
        std::replace(image.begin(), image.end(), '/', '\\');
        const ExportResult alone =
            runExport(ExportKind::Image, "\\" + image + ".fsi.kvs", c.perFolder);
        ASSERT_TRUE(alone.Ok) << alone.Error;
        EXPECT_THAT(readFile(alone.EntryPage), HasSubstr(mark)) << alone.EntryPage;
    }
}

// "x.htm" and "x" clash through the dropped ".htm", and "a.htm b" and "a_b" through the blank.
// "a/b" and "a-b" clash through the separator, "a b" and "a_b" through the blank, and "X" and "x"
// through letter case. The last case also has an image that is already named "x-2".
INSTANTIATE_TEST_SUITE_P(
    Export, PageNameClash,
    ::testing::Values(ClashCase{"HtmEndingPerFolder", {"x.htm", "x"}, true},
                      ClashCase{"HtmEndingSinglePage", {"x.htm", "x"}, false},
                      ClashCase{"HtmInsidePerFolder", {"a.htm b", "a_b"}, true},
                      ClashCase{"SlashPerFolder", {"a/b", "a-b"}, true},
                      ClashCase{"SlashSinglePage", {"a/b", "a-b"}, false},
                      ClashCase{"BlankSinglePage", {"a b", "a_b"}, false},
                      ClashCase{"LetterCasePerFolder", {"X", "x"}, true},
                      ClashCase{"LetterCaseSinglePage", {"X", "x"}, false},
                      ClashCase{"NumberedNameTaken", {"x", "X", "x-2"}, true}),
    [](const ::testing::TestParamInfo<ClashCase>& p) { return std::string(p.param.name); });

// Linux names are bytes: names that are not UTF-8 show as U+FFFD, as the
// windows show them, and their pages are still reached.
TEST_F(HtmlExportTest, NamesThatAreNotUtf8GiveUtf8PagesThatAreReached)
{
    // The category and both image names hold bytes that are not valid UTF-8, and so do the folder,
    // file and comment texts inside.
    const std::string category = "Caf\xE9";
    for (const std::string& image : {category + "/disc\xFF", category + "/disc\xFE"})
        makeImage(image, [](ImageBuilder& b) {
            const int32_t folder = b.folder(b.image, "d\xC0ir", "note \xE9t\xE9");
            b.file(b.childrenOf(folder), "f\x80.txt", 1, 0, "caf\xE9");
        });

    // Both modes run, with the output removed between them.
    for (const bool perFolder : {false, true}) {
        fs::remove_all(out);
        const ExportResult r = runExport(ExportKind::All, {}, perFolder);
        ASSERT_TRUE(r.Ok) << r.Error;
        EXPECT_EQ(r.ImagesExported, 2);
        // Every page's text and its path below Export must be valid UTF-8.
        for (const std::string& rel : filesBelow(out + "/Export")) {
            if (rel.ends_with(".htm")) {
                EXPECT_TRUE(kodal::text::isValidUtf8(page(rel))) << rel;
                EXPECT_TRUE(kodal::text::isValidUtf8(rel)) << rel;
            }
        }
        EXPECT_THAT(brokenLinks(out + "/Export"), IsEmpty());
        EXPECT_THAT(page("Tree.htm"), HasSubstr("<p class=dir1>\\Caf\uFFFD</p>"));
        const std::vector<std::string> links = treeLinks(out + "/Export");
        ASSERT_EQ(links.size(), 2u);
        // Both image names show as disc followed by U+FFFD, yet their links lead to different
        // pages.
        EXPECT_NE(links[0], links[1]);
        EXPECT_THAT(page("Tree.htm"), HasSubstr(">disc\uFFFD</a>"));
        std::string text = page(links[0]);
        EXPECT_THAT(text, HasSubstr("\r\nnote \uFFFDt\uFFFD\r\n"));
        if (perFolder) {
            // The file is on the folder's page, which the image's page links to.
            const std::size_t at = text.find("href=\"") + 6;
            text = page("Files/" + linkPath(text.substr(at, text.find('"', at) - at)));
        }
        EXPECT_THAT(text, HasSubstr("\r\nf\uFFFD.txt\r\n"));
        EXPECT_THAT(text, HasSubstr("\r\ncaf\uFFFD\r\n"));
    }
}

// ---- Failures and stopping -----------------------------------------------------------

TEST_F(HtmlExportTest, FailedPageStopsTheRunAndKeepsEarlierPages)
{
    // a, b and c are exported in that order, so a's page is written before b's fails and c is
    // never reached.
    makeImage("a", [](ImageBuilder& b) { b.file(b.image, "f", 1); });
    makeImage("b");
    makeImage("c");
    // A folder where b's page should go: the page cannot replace it.
    fs::create_directories(out + "/Export/Files/b.htm");

    const ExportResult r = runExport(ExportKind::All, {}, false);

    EXPECT_FALSE(r.Ok);
    EXPECT_THAT(r.Error, HasSubstr("b.htm"));
    // A failed run gives no entry page and never logs "Process finished.". Its last log line is
    // the error itself.
    EXPECT_TRUE(r.EntryPage.empty());
    EXPECT_THAT(filesBelow(out), ElementsAre("Export/Files/a.htm"));
    EXPECT_THAT(log.lines, Not(::testing::Contains("Process finished.")));
    EXPECT_EQ(log.lines.back(), r.Error);
}

TEST_F(HtmlExportTest, ExportRemovesThePageTemporariesOfAKilledExport)
{
    makeImage("a");
    // A child that exits at once and is reaped, so its pid belongs to no running process.
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    const std::string files = out + "/Export/Files/";
    // A leftover page temporary, named with the pid of the writer that has ended.
    catalogkit::writeFile(files + ".b.htm.tmp-" + std::to_string(ended) + "-7", "half a page");
    // As pages were named before they carried their writer's id: judged by age.
    catalogkit::writeFile(files + ".kodal-page-Ab3xYz", "half a page");
    // The older name carries no pid, so it is backdated 48 hours.
    fs::last_write_time(files + ".kodal-page-Ab3xYz",
                        fs::file_time_type::clock::now() - std::chrono::hours(48));

    const ExportResult r = runExport(ExportKind::Image, "\\a.fsi.kvs", false);

    ASSERT_TRUE(r.Ok) << r.Error;
    // Both leftovers are gone and only the new page remains.
    EXPECT_THAT(filesBelow(out), ElementsAre("Export/Files/a.htm"));
}

TEST_F(HtmlExportTest, AnExportFolderThatCannotBeMadeSaysWhy)
{
    makeImage("a");
    const std::string locked = tmp / "locked";
    fs::create_directories(locked);
    out = locked + "/site";
    // The folder is made read-only and the export run inside unprivileged::run. The lambda returns
    // true only for a failed run with exactly this message.
    const auto outcome = unprivileged::run(tmp.path, [&] {
        ::chmod(locked.c_str(), 0555);
        const ExportResult r = runExport(ExportKind::Image, "\\a.fsi.kvs", false);
        // The message quotes the folder that could not be made, followed by the system's error
        // text.
        return !r.Ok && r.Error == "Cannot create \"" + out + "\": Permission denied";
    });
    EXPECT_EQ(outcome, unprivileged::Passed) << unprivileged::describe(outcome);
}

TEST_F(HtmlExportTest, StopSkipsTheLaterImages)
{
    makeImage("a");
    makeImage("b");
    makeImage("c");
    tree.load("My computer", true);
    // HtmlExport is used directly so the test can call stop. ui.onEvents is run while the export
    // handles events, and it stops the export once a " done." line is logged.
    HtmlExport exporter(&templates, tree, log);
    // Stopped when the first image is done, as the Stop link would.
    ui.onEvents = [&](int) {
        if (!log.lines.empty() && log.lines.back().ends_with(" done."))
            exporter.stop();
    };
    // Only Folder is set, and the other fields keep their defaults. The tree page below shows that
    // this covers all three images.
    ExportRequest request;
    request.Folder = out;
    const ExportResult r = exporter.run(request);
    // The hook is cleared so it cannot stop a later export.
    ui.onEvents = nullptr;

    ASSERT_TRUE(r.Ok) << r.Error;
    // A stopped run still counts as Ok, with Stopped set and one image exported.
    EXPECT_TRUE(r.Stopped);
    EXPECT_EQ(r.ImagesExported, 1);
    EXPECT_TRUE(fs::exists(out + "/Export/Files/a.htm"));
    EXPECT_FALSE(fs::exists(out + "/Export/Files/b.htm"));
    // The tree page still lists every image.
    EXPECT_THAT(page("Tree.htm"), HasSubstr("Files\\c.htm"));
}

// Such an image cannot be saved, but a damaged store could still hold one:
// the export finds it loaded.
TEST_F(HtmlExportTest, DamagedImageWithAFolderInsideItselfEnds)
{
    // The image is built in memory and never saved. Setting Slots[0].ImageFile is what lets the
    // export find it as a loaded image under that path.
    ImageBuilder b(0, "Loop");
    const int32_t a = b.folder(b.image, "A");
    const int32_t list = b.childrenOf(a);
    b.file(list, "f", 1);
    // A's own list now holds A, and the root list holds A a second time.
    kvs_tlAdd(b.db, list, a);    // A lists itself
    kvs_tlAdd(b.db, b.image, a); // and the root lists A twice
    Slots[0].ImageFile = ImagesFolder + "/Loop.fsi.kvs";

    ASSERT_TRUE(runExport(ExportKind::Image, "\\Loop.fsi.kvs", false).Ok);
    const std::string single = page("Files/Loop.htm");
    ASSERT_TRUE(runExport(ExportKind::Image, "\\Loop.fsi.kvs", true).Ok);

    // A appears as a heading, but the export does not follow A into itself, so no "\\A\\A" heading
    // is written.
    EXPECT_THAT(single, HasSubstr("\r\n\\A\r\n"));
    EXPECT_THAT(single, Not(HasSubstr("\\A\\A")));
    // Per folder, only the root page and one page for A's list are written.
    EXPECT_THAT(filesBelow(out + "/Export/Files"),
                ElementsAre("Loop.files/Loop-" + std::to_string(list) + ".htm", "Loop.htm"));
    // CurrentImage stays on slot 0 after both runs.
    EXPECT_EQ(CurrentImage, 0);
}

TEST_F(HtmlExportTest, ImageThatIsNoImageGivesNoPage)
{
    catalogkit::writeFile(ImagesFolder + "/broken.fsi.kvs", "not a store");

    const ExportResult r = runExport(ExportKind::Image, "\\broken.fsi.kvs", false, false);

    ASSERT_TRUE(r.Ok) << r.Error;
    // The run succeeds with the image's name in ImagesSkipped.
    EXPECT_THAT(r.ImagesSkipped, ElementsAre("broken"));
    EXPECT_TRUE(r.EntryPage.empty());
    EXPECT_THAT(filesBelow(out), IsEmpty());
    // No page, but the line is finished; nothing is opened without Run.
    EXPECT_THAT(log.lines, ElementsAre("Process started.", "Generating broken ... done.",
                                       "Process finished."));
}

} // namespace
