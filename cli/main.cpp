// kodal-cli: Kodal's engine from the command line, one subcommand per task.
#include "cli/commands.h"

#include <cstring>
#include <iostream>

namespace {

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
     "                      image from its top (names joined by \\), description\n"
     "                    In names and descriptions a tab is written \\t, a line feed\n"
     "                    \\n, a carriage return \\r, a backslash \\\\ and any other\n"
     "                    control character \\xHH, so every line is one object.\n"
     "Without --tsv: kind (d or -), size, time, name (or path below FOLDER with -R)\n"
     "and description, control characters shown as blanks. Exit code 1 when IMAGE\n"
     "cannot be read or FOLDER is not in it.",
     runLs},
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
     "Symbolic links are stored as entries and never followed. Ctrl+C cancels; nothing\n"
     "is written then. Exit code 0 when the image was written.",
     runScan},
};

const CliCommand* findCommand(const std::string& name)
{
    for (const auto& c : kCommands) {
        if (name == c.name)
            return &c;
    }
    return nullptr;
}

void printUsage(std::ostream& out)
{
    out << "usage: kodal-cli COMMAND [ARGUMENTS]\n"
           "       kodal-cli COMMAND --help\n\n"
           "commands:\n";
    for (const auto& c : kCommands) {
        const std::string head = std::string(c.name) + " " + c.arguments;
        out << "  " << head << std::string(head.size() < 18 ? 18 - head.size() : 1, ' ')
            << c.summary << "\n";
    }
}

void printCommandHelp(const CliCommand& c, std::ostream& out)
{
    out << "usage: kodal-cli " << c.name << " " << c.arguments << "\n\n"
        << c.summary << ".\n"
        << c.help << "\n";
}

bool isHelp(const std::string& arg)
{
    return arg == "--help" || arg == "-h" || arg == "help";
}

} // namespace

int main(int argc, char** argv)
{
    const CliArgs args(argv + 1, argv + argc);
    if (args.empty()) {
        printUsage(std::cerr);
        return CliUsage;
    }
    if (isHelp(args[0])) {
        if (args.size() > 1) {
            if (const CliCommand* c = findCommand(args[1])) {
                printCommandHelp(*c, std::cout);
                return CliOk;
            }
            std::cerr << "kodal-cli: unknown command \"" << args[1] << "\"\n";
            return CliUsage;
        }
        printUsage(std::cout);
        return CliOk;
    }
    const CliCommand* command = findCommand(args[0]);
    if (!command) {
        std::cerr << "kodal-cli: unknown command \"" << args[0] << "\"\n\n";
        printUsage(std::cerr);
        return CliUsage;
    }
    const CliArgs rest(args.begin() + 1, args.end());
    for (const auto& a : rest) {
        if (a == "--help" || a == "-h") {
            printCommandHelp(*command, std::cout);
            return CliOk;
        }
    }
    return command->run(rest, std::cout, std::cerr);
}
