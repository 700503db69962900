// kodal-cli: Kodal's engine from the command line, one subcommand per task.
#include "cli/commands.h"

#include <csignal>
#include <cstring>
#include <iostream>

namespace {

// Dispatches the command line to one subcommand. kCommands holds each command's name, argument
// synopsis, one-line summary, help text and run function, and its order is the order printUsage
// lists them. findCommand looks entries up by name, printUsage shows the table, and
// printCommandHelp shows one entry in full. main handles the version and help forms itself, then
// hands the remaining arguments to the chosen run function with std::cout and std::cerr. That
// function's result becomes the exit code.
const CliCommand kCommands[] = {
    {"volume", "PATH",
     "show the volume holding PATH: mount point, file system, type, label, serial",
     "PATH is any path on the volume, a mount point, or an optical device such as /dev/sr0.\n"
     "The serial is shown as two groups of four hex digits, XXXX:XXXX.",
     runVolume},
    {"info", "IMAGE", "show the header and totals of an image file (.fsi.kvs)",
     "Title, file, format record, description, times, program, creator, source volume\n"
     "(serial as XXXX:XXXX, label, drive type), root, separator, and the number of\n"
     "folders and files with their total size. Exit code 1 when IMAGE cannot be read\n"
     "as an image.",
     runInfo},
    {"ls", "IMAGE [FOLDER] [-R] [--tsv]", "list the objects of an image, or of FOLDER inside it",
     "FOLDER is a path inside the image, names joined by \\ or / (letter case may\n"
     "differ when the name is not found exactly). A FOLDER that names a file lists it.\n"
     "  -R, --recursive   every folder and file below, folders before their contents\n"
     "  --tsv             one object per line for scripts, tab-separated:\n"
     "                      kind (d folder, f file), size in bytes (files), time as\n"
     "                      yyyy-mm-dd hh:nn:ss (files with a time), path inside the\n"
     "                      image from its top (names joined by /), description\n"
     "                    In names and descriptions a tab is written \\t, a line feed\n"
     "                    \\n, a carriage return \\r, a backslash \\\\ and any other\n"
     "                    control character (DEL and the C1 codes too) and any byte\n"
     "                    that is not UTF-8 \\xHH; a / inside a name (from an image\n"
     "                    made elsewhere) is written \\x2F. So every line is one\n"
     "                    object, and no two objects share a path.\n"
     "Without --tsv: kind (d or -), size, time, name (or path below FOLDER with -R)\n"
     "and description, control characters shown as blanks and bytes that are not\n"
     "UTF-8 as ?. Exit code 1 when IMAGE\n"
     "cannot be read or FOLDER is not in it.",
     runLs},
    {"comment", "IMAGE PATH [TEXT]", "print or set the comment of a folder or file in an image",
     "PATH is a path inside the image, names joined by \\ or / (letter case may differ\n"
     "when the name is not found exactly). Without TEXT the comment is printed; with\n"
     "TEXT it becomes the comment (\"\" removes it) and the image file is replaced\n"
     "whole, so a reader never sees half a file. Exit code 1 when IMAGE cannot be read\n"
     "or written or PATH is not in it.",
     runComment},
    {"scan", "SOURCE -o IMAGE.fsi.kvs [OPTIONS]",
     "catalogue the folder SOURCE into a new image file",
     "  -o, --output IMAGE      the image file to write (its folder must exist)\n"
     "  --title T               image title (default: the image's base name)\n"
     "  --creator C             creator's name\n"
     "  --description D         image description\n"
     "  --no-times              do not store file times\n"
     "  --no-autodiz            no automatic descriptions (ID3 tags, included files)\n"
     "  --no-id3                no descriptions from ID3v1 tags of .mp3 files\n"
     "  --no-bbs                no descriptions from descript.ion / files.bbs\n"
     "  --include-masks M       ';'-separated masks of files whose beginning becomes their\n"
     "                          description (default: the nine built-in masks; \"\" for none)\n"
     "  --no-symbol-filter      keep descriptions that are not mostly letters\n"
     "  --exclude PATTERN       skip folders and files so named, with all below them\n"
     "                          (wildcards * and ?, letter case ignored; repeatable),\n"
     "                          e.g. --exclude '$RECYCLE.BIN' --exclude '.Trash-*'\n"
     "  --archives, --no-archives  store what archives and disc images hold (zip, 7z,\n"
     "                          rar, tar.*, cpio, cab, iso; on by default), listed by a\n"
     "                          separate helper process under limits\n"
     "  --checksums             read every file whole and keep its content checksum\n"
     "                          (XXH3-128) for kodal-cli verify, diff and duplicates\n"
     "Symbolic links are stored as entries and never followed. Ctrl+C cancels; nothing\n"
     "is written then. Exit code 0 when the image was written.",
     runScan},
    {"rescan", "IMAGE [SOURCE] [--dry-run] [--tsv] [SCAN OPTIONS]",
     "scan an image's disc again, keeping what was added to the image",
     "SOURCE defaults to the folder the image was made from (its root). The new scan\n"
     "takes the image's place; the image keeps its title, creator, description,\n"
     "creation time, root and the comments typed on folders and files that are still\n"
     "there (kodal-cli comment, the main window); descriptions read from description\n"
     "files and tags come from the new scan. The lending list keeps the disc, whose\n"
     "image stays where it is. What changed is printed as by kodal-cli diff.\n"
     "  --dry-run   print what changed and write nothing\n"
     "  --tsv       the differences as kodal-cli diff --tsv prints them\n"
     "Scan options as for kodal-cli scan: --no-times, --no-autodiz, --no-id3, --no-bbs,\n"
     "--include-masks, --no-symbol-filter, --exclude, --archives, --no-archives,\n"
     "--checksums (files then count as changed when their checksums differ).\n"
     "The image file is replaced whole (a new file renamed over it). Exit code 0 when\n"
     "the image was rescanned (or, with --dry-run, compared).",
     runRescan},
    {"verify", "IMAGE [SOURCE]", "read a disc again and check it against the image's checksums",
     "Every file the image keeps a checksum of (kodal-cli scan --checksums) is read\n"
     "whole from SOURCE, by default the folder the image was made from (its root),\n"
     "and reported when changed, missing or unreadable; a count ends the output.\n"
     "Progress shows on a terminal; Ctrl+C stops.\n"
     "Exit code 0 when every file is as the image says, 1 when any is not, 2 for\n"
     "trouble (bad arguments, an image without checksums, no such folder, stopped).",
     runVerify},
    {"diff", "IMAGE [SOURCE | IMAGE2] [--tsv]",
     "what changed between an image and its disc or folder, or another image",
     "Without a second argument the image is compared with the folder it was made\n"
     "from (its root). Folders and files are matched by their path, letter case\n"
     "counting; a file whose size differs, or its time when both sides have one, has\n"
     "changed. A folder added or removed is one line.\n"
     "  --tsv   one line per difference for scripts, tab-separated: added, removed,\n"
     "          changed or kind (a folder became a file or back), d or f, old size,\n"
     "          new size, old time, new time, path (escaped as in ls --tsv)\n"
     "Without --tsv: + added, - removed, ~ changed, and the counts at the end.\n"
     "Exit code, as diff's: 0 the same, 1 different, 2 trouble (a missing or damaged\n"
     "image, a folder that cannot be scanned, bad arguments).",
     runDiff},
    {"duplicates", "[--images DIR] [--category C] [--min-size N] [--by K] [--tsv]",
     "files likely the same across the images: same name and size",
     "Files of the same name (letter case ignored) and the same size on several\n"
     "discs, or in several places of one, grouped, the most space in extra copies\n"
     "first.\n"
     "  --images DIR     the Images folder (default: the one Kodal uses)\n"
     "  --category C     only the images of this category folder (such as music\\)\n"
     "  --min-size N     only files of at least N bytes (default 1: empty files are\n"
     "                   all alike)\n"
     "  --by name+size   copies are files of the same name and size (the default)\n"
     "  --by size+checksum  copies are files of the same size and content checksum,\n"
     "                   whatever their names; only images scanned with --checksums\n"
     "                   take part\n"
     "  --tsv            one copy per line: group number, size, image file (below the\n"
     "                   Images folder), path inside the image (escaped as in ls --tsv)\n"
     "Without --tsv: each group with its copies, and the totals at the end.",
     runDuplicates},
    {"search", "TEXT [OPTIONS]", "find folders and files by name across images",
     "  --images DIR        the Images folder (default: the one Kodal uses)\n"
     "  --in WHERE          a category folder or image file inside it, such as music\\ or\n"
     "                      music\\rock.fsi.kvs (default \\: every image)\n"
     "  --how mask|word|both  TEXT as a wildcard mask over the whole name (* any run, ? one\n"
     "                      character), as part of the name, or either (default both)\n"
     "  --comments          also find TEXT in comments (joined to the name; not with mask)\n"
     "  --no-archives       leave out what archives hold (found by default)\n"
     "  --type CLASS        folder, exec, music, archive, database, document, video, web,\n"
     "                      graphics, system, text, or all (default); classes other than\n"
     "                      folder and all list files only\n"
     "  --date FROM..TO     files whose time lies in these days (YYYY-MM-DD, either side may\n"
     "                      be left out); files without a time always pass\n"
     "  --size OP N[K|M]    files whose size is = > or < N bytes (K = 1024, M = 1048576)\n"
     "  --tsv               tab-separated: kind (i image, d folder, f file), image, path\n"
     "                      (each name after a /), size in bytes, time, comment; control\n"
     "                      characters and \\ escaped as in ls --tsv, a / inside a name\n"
     "                      as \\x2F\n"
     "Letter case is ignored. An image whose file name, title or description holds TEXT\n"
     "is listed as an image line. Without --tsv: kind, size, time, image:path, comment.\n"
     "Exit code 0 when the search ran (with or without hits), 1 when there is no Images\n"
     "folder or no WHERE in it, or when it may not be read, 2 for bad arguments.",
     runSearch},
    {"export", "(--all | --category C | --image I) --to DIR [OPTIONS]",
     "export images to HTML pages, or to CSV or JSON Lines data",
     "  --all               every image, with the tree page and the frame pages\n"
     "  --category C        one category with everything below it, such as Music\\Rock\n"
     "  --image I           one image (path below the Images folder, .fsi.kvs optional):\n"
     "                      only its own pages\n"
     "  --to DIR            the export folder; the site goes to DIR/Export\n"
     "  --images DIR        the Images folder (default: the one Kodal uses)\n"
     "  --format F          html (the default), csv or json: csv writes DIR/NAME.csv\n"
     "                      (RFC 4180, UTF-8; a row per folder and file: image,\n"
     "                      category, path, name, kind, size, time, description);\n"
     "                      json writes DIR/NAME.jsonl (an image line, then a line\n"
     "                      per object with those fields and more), which kodal-cli\n"
     "                      import reads back; NAME is the image, the category or\n"
     "                      Images\n"
     "  --single-page       one page per image instead of one page per folder\n"
     "  --templates FILE    the templates store (default: export.kvs of Kodal's folder)\n"
     "  -v, --verbose       the progress lines on stderr\n"
     "Prints the page to open: DIR/Export/index.htm, or the image's page. Ctrl+C stops\n"
     "after the image being written. Exit code 1 when a page cannot be written (those\n"
     "written before stay), when an image could not be exported, or when the category,\n"
     "image or templates are missing; 2 for bad arguments.",
     runExport},
    {"import", "FILE [--images DIR] [--category C] [--format F] [--dry-run]",
     "make images of another cataloguer's catalogue",
     "Each disc (volume, media) of the catalogue becomes one image, with its folders,\n"
     "files, sizes, times and descriptions, in a category named after the file.\n"
     "Formats, told by the file's content: CdCat (.hcf), WhereIsIt XML and CSV\n"
     "reports, Virtual Volumes View CSV exports, Snap2HTML pages, Katalog (.idx),\n"
     "and Kodal's own JSON Lines export (kodal-cli export --format json).\n"
     "  --images DIR     the Images folder (default: the one Kodal uses)\n"
     "  --category C     the category folder the images go to (default: the file's\n"
     "                   name); an image whose name is taken gets \" (2)\"\n"
     "  --format F       read as cdcat, whereisit-xml, csv, snap2html, katalog or json\n"
     "  --dry-run        read the file and print what would be made; write nothing\n"
     "All images of one file appear together, or none (a damaged file, Ctrl+C).\n"
     "Discs the catalogue lists as lent are added to Kodal's lending list when the\n"
     "import goes to Kodal's own Images folder. Exit code 0 done, 1 nothing imported,\n"
     "2 bad arguments.",
     runImport},
};

// Linear search with an exact, case-sensitive comparison: "LS" is not "ls". The first entry with
// the name wins, so names must stay unique. nullptr tells the caller to report an unknown command.
const CliCommand* findCommand(const std::string& name)
{
    for (const auto& c : kCommands) {
        if (name == c.name)
            return &c;
    }
    return nullptr;
}

// Writes to whichever stream it is given: std::cout when usage was asked for, std::cerr when the
// command line was empty or named no command.
void printUsage(std::ostream& out)
{
    out << "usage: kodal-cli COMMAND [ARGUMENTS]\n"
           "       kodal-cli COMMAND --help\n"
           "       kodal-cli --version\n\n"
           "commands:\n";
    for (const auto& c : kCommands) {
        // The name and its argument synopsis share an 18-character column. "volume PATH" (11
        // characters) gets 7 spaces, so its summary starts after the two leading spaces plus 18. A
        // longer head such as the ls synopsis gets one space, and its summary is not aligned.
        const std::string head = std::string(c.name) + " " + c.arguments;
        out << "  " << head << std::string(head.size() < 18 ? 18 - head.size() : 1, ' ')
            << c.summary << "\n";
    }
}

// Prints the synopsis line, a blank line, the summary, then the help text. Because a full stop is
// added here, the table's summaries are written without one.
void printCommandHelp(const CliCommand& c, std::ostream& out)
{
    // For info this prints "usage: kodal-cli info IMAGE", a blank line, then the summary ending in
    // "(.fsi.kvs)." and the help text.
    out << "usage: kodal-cli " << c.name << " " << c.arguments << "\n\n"
        << c.summary << ".\n"
        << c.help << "\n";
}

// Used only for the first argument, so the bare word "help" works only in front. "kodal-cli ls
// IMAGE help" passes "help" on to ls as a positional.
bool isHelp(const std::string& arg)
{
    return arg == "--help" || arg == "-h" || arg == "help";
}

} // namespace

int main(int argc, char** argv)
{
    // A reader that stops early (| head) ends kodal-cli quietly, as it ends
    // cat or ls, even when the caller left SIGPIPE ignored; otherwise every
    // write would fail and the command would report the output as not written.
    std::signal(SIGPIPE, SIG_DFL);
    // argv[0], the program name, is left out. args[0] is the command or a global option.
    const CliArgs args(argv + 1, argv + argc);
    // An empty command line gets the usage on std::cerr and a usage exit code, not success.
    if (args.empty()) {
        printUsage(std::cerr);
        return CliUsage;
    }
    // --version and -V are recognized only as the first argument. KODAL_VERSION is pasted into the
    // literal at compile time, so it must expand to a string literal.
    if (args[0] == "--version" || args[0] == "-V") {
        std::cout << "kodal-cli " KODAL_VERSION "\n";
        return CliOk;
    }
    // "kodal-cli help" prints the general usage to std::cout. "kodal-cli help ls" prints ls's full
    // help. Arguments after the command name are ignored.
    if (isHelp(args[0])) {
        if (args.size() > 1) {
            if (const CliCommand* c = findCommand(args[1])) {
                printCommandHelp(*c, std::cout);
                return CliOk;
            }
            // "kodal-cli help nosuch" is a usage error, and nothing is printed to std::cout.
            std::cerr << "kodal-cli: unknown command \"" << args[1] << "\"\n";
            return CliUsage;
        }
        printUsage(std::cout);
        return CliOk;
    }
    // Any other first argument must name a command. An unknown name, including an unknown option
    // such as "--foo", gets the error, a blank line and the full usage on std::cerr.
    const CliCommand* command = findCommand(args[0]);
    if (!command) {
        std::cerr << "kodal-cli: unknown command \"" << args[0] << "\"\n\n";
        printUsage(std::cerr);
        return CliUsage;
    }
    // The command sees only its own arguments, without its name. For "kodal-cli ls IMAGE -R",
    // runLs receives {"IMAGE", "-R"}.
    const CliArgs rest(args.begin() + 1, args.end());
    // A --help or -h anywhere among the arguments wins over running the command, even after "--"
    // or where an option expects a value. "kodal-cli comment IMAGE PATH -h" prints help instead of
    // setting the comment to "-h". The word "help" is not caught here.
    for (const auto& a : rest) {
        if (a == "--help" || a == "-h") {
            printCommandHelp(*command, std::cout);
            return CliOk;
        }
    }
    // Whatever the command returns, CliOk, CliUsage, CliFailed or another code, becomes the
    // process's exit status unchanged.
    return command->run(rest, std::cout, std::cerr);
}
