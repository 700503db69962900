// kodal-cli duplicates [--images DIR] [--category C] [--min-size N] [--by K] [--tsv]
#include "core/search/duplicates.h"

#include "base/globals.h"
#include "cli/commands.h"
#include "cli/imagesfolder.h"
#include "cli/textout.h"
#include "core/catalog/registry.h"
#include "core/search/imagesearch.h"

#include <charconv>
#include <filesystem>
#include <ostream>

namespace {

// The options are filled by parse. minSize and key are passed unchanged to FindDuplicates.
struct Options
{
    std::string images;
    std::string category;
    int64_t minSize = 1;
    DuplicateKey key = DuplicateKey::NameAndSize;
    bool tsv = false;
};

// Each option with a value takes the following argument, even if that argument starts with "--".
// The first bad argument ends parsing with CliUsage.
int parse(const CliArgs& args, Options& o, std::ostream& err)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& target) {
            if (i + 1 >= args.size())
                return false;
            target = args[++i];
            return true;
        };
        std::string text;
        if (a == "--images") {
            if (!value(o.images) || o.images.empty())
                return err << "kodal-cli duplicates: --images needs DIR\n", CliUsage;
        } else if (a == "--category") {
            if (!value(o.category))
                return err << "kodal-cli duplicates: --category needs C\n", CliUsage;
        } else if (a == "--min-size") {
            // value is called before from_chars, so a missing number leaves text empty and the
            // parse fails as well. One check then rejects a missing value, a non-number, trailing
            // characters (for "10k" parsing stops at 'k') and a negative size such as "-5".
            // Overflow also fails, through ec.
            const bool given = value(text);
            const auto [end, ec] =
                std::from_chars(text.data(), text.data() + text.size(), o.minSize);
            if (!given || ec != std::errc() || end != text.data() + text.size() || o.minSize < 0)
                return err << "kodal-cli duplicates: --min-size needs a number of bytes\n",
                       CliUsage;
        } else if (a == "--by") {
            if (!value(text) || (text != "name+size" && text != "size+checksum"))
                return err << "kodal-cli duplicates: --by needs name+size or size+checksum\n",
                       CliUsage;
            // Only the two spellings checked above reach this line.
            o.key = text == "name+size" ? DuplicateKey::NameAndSize : DuplicateKey::SizeAndChecksum;
        } else if (a == "--tsv") {
            o.tsv = true;
        } else {
            err << "kodal-cli duplicates: unknown argument \"" << a << "\"\n";
            return CliUsage;
        }
    }
    return CliOk;
}

} // namespace

int runDuplicates(const CliArgs& args, std::ostream& out, std::ostream& err)
{
    Options o;
    if (const int r = parse(args, o, err); r != CliOk)
        return r;
    // The global ImagesFolder is set here, either from --images or from Kodal's settings.
    // SearchPlaceFiles and RelativeToImages below work on this folder.
    ImagesFolder = CliImagesFolder(o.images);
    std::error_code ec;
    if (!std::filesystem::is_directory(ImagesFolder, ec)) {
        err << "kodal-cli duplicates: no Images folder at \"" << ImagesFolder << "\"\n";
        return CliFailed;
    }
    // Without a category the place is a lone backslash, the engine's name for the Images folder
    // itself.
    const std::string where = o.category.empty() ? std::string("\\") : o.category;
    const std::vector<std::string> files = SearchPlaceFiles(where);
    // An empty result is an error only for a named category. Without one, the command prints zero
    // groups and exits 0.
    if (files.empty() && !o.category.empty()) {
        err << "kodal-cli duplicates: no images in \"" << o.category << "\"\n";
        return CliFailed;
    }
    std::vector<int32_t> slots;
    for (const std::string& file : files) {
        // Each image takes the first free slot. When none is left, the loop stops and the images
        // already loaded are still searched.
        const int32_t slot = FirstFreeSlot();
        if (slot < 0) {
            err << "kodal-cli duplicates: more images than slots; the rest were left out\n";
            break;
        }
        // An image that fails to load is reported and skipped. This does not change the exit code.
        if (LoadFSI(file, slot) == LOADFSI_OK)
            slots.push_back(slot);
        else
            err << "kodal-cli duplicates: skipped \"" << file
                << "\": " << DescribeImageFileProblem(file) << "\n";
    }

    const Duplicates found = FindDuplicates(slots, o.minSize, o.key);
    const std::vector<DuplicateGroup>& groups = found.Groups;
    int64_t wasted = 0;
    std::string line;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const DuplicateGroup& group = groups[g];
        // The totals line sums group.wasted() over every group.
        wasted += group.wasted();
        if (!o.tsv) {
            line = std::to_string(group.Count) + " copies of ";
            cliout::appendPlain(line, found.name(group));
            line += ", " + std::to_string(group.Size) + " bytes each (" +
                    std::to_string(group.wasted()) + " bytes more than one)\n";
            out << line;
        }
        for (const DuplicateCopy& c : found.copies(group)) {
            const std::string image = RelativeToImages(Slots[c.Slot].ImageFile);
            line.clear();
            if (o.tsv) {
                // The group number starts at 1 and is repeated on each copy's line, so tsv readers
                // can regroup the copies. Image paths are relative to the Images folder.
                line = std::to_string(g + 1) + '\t' + std::to_string(group.Size) + '\t';
                cliout::appendEscaped(line, image, false);
                line += '\t';
                cliout::appendEscaped(line, found.path(c), false);
            } else {
                line = "  ";
                cliout::appendPlain(line, image);
                line += ": ";
                cliout::appendPlain(line, found.path(c));
            }
            out << line << '\n';
        }
    }
    // The summary line is written only in plain output.
    if (!o.tsv)
        out << groups.size() << " groups, " << wasted << " bytes in copies beyond the first\n";
    out.flush();
    if (!out.good()) {
        err << "kodal-cli duplicates: the groups could not be written\n";
        return CliFailed;
    }
    return CliOk;
}
