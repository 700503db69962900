// kodal-cli diff IMAGE [SOURCE | IMAGE2] [--tsv]
#include "cli/commands.h"
#include "cli/difflines.h"
#include "cli/textout.h"
#include "core/catalog/fsi.h"
#include "core/catalog/imagediff.h"
#include "core/catalog/objtext.h"
#include "core/catalog/registry.h"
#include "core/create/scan.h"

#include <ostream>
#include <sys/stat.h>

namespace {

// diff's own exit codes: the same, different, trouble.
constexpr int kSame = 0;
constexpr int kDiffer = 1;
constexpr int kTrouble = 2;

// A packed time of zero gives an empty string, which leaves the tsv time column empty. Otherwise
// WritePackedTime writes into the 19-character buffer and returns the length used.
std::string timeText(int32_t packed)
{
    if (packed == 0)
        return {};
    char s[19];
    return std::string(s, WritePackedTime(s, packed, true));
}

// Joins the entry's names with '/'. In tsv each name is escaped, while plain output adds a
// trailing '/' to folders, because tsv already has a 'd' or 'f' column for that.
std::string pathText(const DiffEntry& e, bool tsv)
{
    std::string out;
    for (std::size_t i = 0; i < e.Names.size(); ++i) {
        if (i > 0)
            out += '/';
        if (tsv)
            cliout::appendEscaped(out, e.Names[i], true);
        else
            cliout::appendPlain(out, e.Names[i]);
    }
    if (e.Folder && !tsv)
        out += '/';
    return out;
}

// Gives the first tsv column. "?" is returned only for a value outside the four listed kinds.
const char* kindWord(DiffKind k)
{
    switch (k) {
    case DiffKind::Added:
        return "added";
    case DiffKind::Removed:
        return "removed";
    case DiffKind::Changed:
        return "changed";
    case DiffKind::KindChanged:
        return "kind";
    }
    return "?";
}

// Scans folder into slot as kodal-cli scan would, without descriptions and
// without saving. False when the scan did not complete.
bool scanInto(int32_t slot, const std::string& folder)
{
    TScanSet set;
    set.Db = &Slots[slot].DB;
    set.Source = folder;
    set.Title = "diff";
    set.AddFileTime = true;
    // ScanRunning is set before CreateFSI_Std and read back afterwards. A false value then means
    // the scan did not complete. The flag is reset in both cases.
    ScanRunning = true;
    CreateFSI_Std(set);
    const bool completed = ScanRunning;
    ScanRunning = false;
    if (!completed)
        return false;
    // The scanned slot is marked loaded and unmodified, then refreshed, so DiffImages can treat it
    // like an image loaded from a file.
    Slots[slot].Loaded = true;
    Slots[slot].Modified = false;
    RefreshSlot(slot, "");
    return true;
}

} // namespace

// Tsv lines carry seven fields: kind, d or f, old size, new size, old time, new time and path. In
// plain output a changed file a/b.txt going from 10 to 12 bytes prints "~ a/b.txt  (10 -> 12
// bytes)". The times are added only when both are non-zero and differ. A kind change also uses
// '~'.
void writeDiffLines(const ImageDiff& diff, bool tsv, std::ostream& out)
{
    std::string line;
    for (const DiffEntry& e : diff.Entries) {
        line.clear();
        if (tsv) {
            line += kindWord(e.Kind);
            line += '\t';
            line += e.Folder ? 'd' : 'f';
            for (const int64_t size : {e.OldSize, e.NewSize}) {
                line += '\t';
                line += std::to_string(size);
            }
            line += '\t' + timeText(e.OldTime) + '\t' + timeText(e.NewTime) + '\t';
            line += pathText(e, true);
        } else {
            const char mark = e.Kind == DiffKind::Added     ? '+'
                              : e.Kind == DiffKind::Removed ? '-'
                                                            : '~';
            line += mark;
            line += ' ';
            line += pathText(e, false);
            if (e.Kind == DiffKind::Changed) {
                line += "  (" + std::to_string(e.OldSize) + " -> " + std::to_string(e.NewSize) +
                        " bytes";
                if (e.OldTime != e.NewTime && e.OldTime != 0 && e.NewTime != 0)
                    line += ", " + timeText(e.OldTime) + " -> " + timeText(e.NewTime);
                line += ')';
            } else if (e.Kind == DiffKind::KindChanged) {
                line += e.Folder ? "  (was a file)" : "  (was a folder)";
            }
        }
        out << line << '\n';
    }
    // The count line appears only in plain output and only when there is a difference.
    if (!tsv && !diff.same())
        out << diff.Added << " added, " << diff.Removed << " removed, " << diff.Changed
            << " changed\n";
}

// Options and names may come in any order. A lone "-" counts as a name, because only arguments
// longer than one character are checked as options.
int runDiff(const CliArgs& args, std::ostream& out, std::ostream& err)
{
    bool tsv = false;
    std::vector<std::string> names;
    for (const std::string& a : args) {
        if (a == "--tsv")
            tsv = true;
        else if (a.size() > 1 && a[0] == '-')
            return err << "kodal-cli diff: unknown option \"" << a << "\"\n", kTrouble;
        else
            names.push_back(a);
    }
    if (names.empty() || names.size() > 2) {
        err << "kodal-cli diff: expected IMAGE [SOURCE | IMAGE2] (see kodal-cli diff --help)\n";
        return kTrouble;
    }
    const std::string& image = names[0];
    // The image always goes into slot 0 and the other side into slot 1, matching DiffImages(0, 1).
    if (LoadFSI(image, 0) != LOADFSI_OK) {
        err << "kodal-cli diff: \"" << image << "\" " << DescribeImageFileProblem(image) << "\n";
        return kTrouble;
    }
    // The other side: an image file, a folder, or the image's own root.
    std::string other;
    if (names.size() == 2) {
        other = names[1];
    } else {
        // With a single name, the image is compared against the root folder it keeps.
        other = SlotRootFolder(0);
        if (other.empty()) {
            err << "kodal-cli diff: \"" << image << "\" keeps no root; name the SOURCE\n";
            return kTrouble;
        }
    }
    struct stat st
    {
    };
    // stat decides how slot 1 is filled: a directory is scanned, anything else is loaded as an
    // image file.
    if (::stat(other.c_str(), &st) != 0) {
        err << "kodal-cli diff: \"" << other << "\" does not exist\n";
        return kTrouble;
    }
    if (S_ISDIR(st.st_mode)) {
        if (!scanInto(1, other)) {
            err << "kodal-cli diff: the scan of \"" << other << "\" did not complete\n";
            return kTrouble;
        }
    } else if (const int32_t r = LoadFSI(other, 1); r == LOADFSI_ALREADY) {
        // The same file twice: nothing can differ.
        return kSame;
    } else if (r != LOADFSI_OK) {
        err << "kodal-cli diff: \"" << other << "\" " << DescribeImageFileProblem(other) << "\n";
        return kTrouble;
    }

    const ImageDiff diff = DiffImages(0, 1);
    writeDiffLines(diff, tsv, out);
    out.flush();
    // A failed write to the output gives kTrouble, even when the images differ.
    if (!out.good()) {
        err << "kodal-cli diff: the differences could not be written\n";
        return kTrouble;
    }
    return diff.same() ? kSame : kDiffer;
}
