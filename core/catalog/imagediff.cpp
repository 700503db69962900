/*
 * Compares the object trees of two loaded image slots by walking both at once, one folder level at
 * a time. Each level is read into Nodes sorted by name, and the two sorted lists are merged: a
 * name only on the old side is Removed, a name only on the new side is Added, and a name on both
 * sides is compared and, for folders, descended into. m_names holds the folder names above the
 * current level, so each kept DiffEntry gets its path without rebuilding it. When a DiffMatches is
 * given, the same walk also records matched (old id, new id) pairs, counts described objects lost
 * from the old side, and descends into archive contents, where only matches are recorded. run
 * moves the result out, so a TreeMerge serves one diff.
 */
#include "core/catalog/imagediff.h"

#include "core/catalog/archives.h"
#include "core/catalog/checksums.h"
#include "core/catalog/objects.h"
#include "core/catalog/registry.h"

#include <algorithm>
#include <unordered_set>

namespace {

// The fields of one object that the merge needs, copied out of the shared record so a level can be
// sorted and kept while deeper levels reuse that record.
struct Node
{
    std::string name;
    int32_t id = 0;
    int32_t link = 0; // a folder's children list
    bool folder = false;
    // True when the object's description text is non-empty; only gone reads it, to count
    // descriptions that would be lost.
    bool described = false;
    int64_t size = 0;
    // A packed time, 0 when absent; merge compares times only when both sides have one.
    int32_t time = 0;
};

// Both images walked together, level by level, each level sorted by name:
// the differences come out in path order without building a path per object.
class TreeMerge
{
public:
    // New-side checksums are read only when the old side has any, so an empty m_newSums makes
    // checksumsDiffer answer false; archive indexes are read only when matches are wanted.
    TreeMerge(int32_t oldSlot, int32_t newSlot, std::size_t maxEntries, DiffMatches* matches)
        : m_old(oldSlot), m_new(newSlot), m_max(maxEntries), m_matches(matches)
    {
        if (IsSlotLoaded(oldSlot) && IsSlotLoaded(newSlot)) {
            m_oldSums = ChecksumTable(&Slots[oldSlot].DB);
            if (!m_oldSums.empty())
                m_newSums = ChecksumTable(&Slots[newSlot].DB);
            // Descriptions on archive entries are carried like any other.
            if (matches != nullptr) {
                m_oldArchives = ArchiveIndex(&Slots[oldSlot].DB, Slots[oldSlot].FileMaskId);
                if (!m_oldArchives.empty())
                    m_newArchives = ArchiveIndex(&Slots[newSlot].DB, Slots[newSlot].FileMaskId);
            }
        }
    }

    ImageDiff run()
    {
        // An empty path gives each slot's root list id, or 0 for a slot not loaded, which level
        // turns into an empty level, so every object on the other side comes out as added or
        // removed.
        merge(FindObjectByPath(m_old, ""), FindObjectByPath(m_new, ""), 0);
        return std::move(m_diff);
    }

private:
    // One level of a slot, sorted by name; a list reached twice (a damaged or
    // hostile image) is read once, and of two objects of one name (possible in
    // images made elsewhere) the first stands for both.
    std::vector<Node> level(int32_t slot, int32_t list, std::unordered_set<int32_t>& walked)
    {
        std::vector<Node> nodes;
        // insert fails for a list this side has already read, so each list is read at most once
        // per diff.
        if (list <= 0 || !walked.insert(list).second)
            return nodes;
        fsiObject record;
        bool flag = true;
        ListObjects(
            slot, list,
            [&](const fsiObject& o) {
                Node n;
                n.name = o.Name;
                n.id = o.Id;
                n.link = o.Folder ? o.Link : 0;
                n.folder = o.Folder;
                n.described = !o.Diz.empty();
                n.size = o.Size;
                n.time = o.Time;
                nodes.push_back(std::move(n));
            },
            record, flag);
        // stable_sort followed by unique keeps the first of equal names in list order; names
        // compare bytewise, so both sides share one order and letter case counts.
        std::stable_sort(nodes.begin(), nodes.end(),
                         [](const Node& a, const Node& b) { return a.name < b.name; });
        nodes.erase(std::unique(nodes.begin(), nodes.end(),
                                [](const Node& a, const Node& b) { return a.name == b.name; }),
                    nodes.end());
        return nodes;
    }

    // Every kind other than Added and Removed, KindChanged included, is counted in Changed.
    void keep(DiffKind kind, const Node* o, const Node* n)
    {
        // Inside an archive only matches are sought: the archive itself is
        // what differs.
        if (m_insideArchive > 0)
            return;
        (kind == DiffKind::Added     ? m_diff.Added
         : kind == DiffKind::Removed ? m_diff.Removed
                                     : m_diff.Changed) += 1;
        // The counter above rises even when the entry is dropped: with maxEntries 3 and five
        // differences, Entries holds 3 while the counters total 5.
        if (m_diff.Entries.size() >= m_max)
            return;
        DiffEntry e;
        e.Kind = kind;
        e.Names = m_names;
        // The path ends with the object's own name, taken from the new side when there is one.
        e.Names.push_back(n != nullptr ? n->name : o->name);
        e.Folder = n != nullptr ? n->folder : o->folder;
        if (o != nullptr) {
            e.OldSize = o->size;
            e.OldTime = o->time;
        }
        if (n != nullptr) {
            e.NewSize = n->size;
            e.NewTime = n->time;
        }
        m_diff.Entries.push_back(std::move(e));
    }

    bool checksumsDiffer(int32_t oldId, int32_t newId) const
    {
        if (m_newSums.empty())
            return false;
        const ContentHash* a = m_oldSums.find(oldId);
        const ContentHash* b = m_newSums.find(newId);
        // An object without a stored hash on either side never counts as changed by its content.
        return a != nullptr && b != nullptr && !(*a == *b);
    }

    // An old object with no counterpart: its described objects are counted.
    void gone(const Node& o, int depth)
    {
        if (m_matches == nullptr)
            return;
        if (o.described)
            ++m_matches->UnmatchedDescribed;
        // A folder's contents come from its children list and a file's from the archive index; 0
        // means there is nothing below and the recursion stops.
        const int32_t below = o.link != 0 ? o.link : m_oldArchives.contents(o.id);
        if (below != 0 && depth <= MAX_WALK_DEPTH)
            for (const Node& child : level(m_old, below, m_oldWalked))
                gone(child, depth + 1);
    }

    void merge(int32_t oldList, int32_t newList, int depth)
    {
        if (depth > MAX_WALK_DEPTH)
            return;
        const std::vector<Node> before = level(m_old, oldList, m_oldWalked);
        const std::vector<Node> after = level(m_new, newList, m_newWalked);
        std::size_t i = 0, j = 0;
        // Worked example: old names [a, b, d] and new names [b, c, d] give a Removed, b matched, c
        // Added, d matched, in that order.
        while (i < before.size() || j < after.size()) {
            const int order = i == before.size()  ? 1
                              : j == after.size() ? -1
                                                  : before[i].name.compare(after[j].name);
            if (order < 0) {
                const Node& o = before[i++];
                keep(DiffKind::Removed, &o, nullptr);
                // gone starts one level deeper, so its depth limit lines up with a descent through
                // merge.
                gone(o, depth + 1);
            } else if (order > 0) {
                keep(DiffKind::Added, nullptr, &after[j++]);
            } else {
                const Node& o = before[i++];
                const Node& n = after[j++];
                // A folder replaced by a file, or the reverse, is a single KindChanged entry: the
                // old contents feed UnmatchedDescribed, and the new contents are not listed as
                // added.
                if (o.folder != n.folder) {
                    // The old folder's contents are gone, the new one's are new.
                    keep(DiffKind::KindChanged, &o, &n);
                    gone(o, depth + 1);
                    continue;
                }
                // Pairs are recorded only for objects of the same kind, before any content
                // comparison, so a changed file is still paired.
                if (m_matches != nullptr)
                    m_matches->Pairs.emplace_back(o.id, n.id);
                if (!o.folder) {
                    // A file counts as changed when its size differs, when both times are present
                    // and differ, or when both content hashes are present and differ.
                    if (o.size != n.size || (o.time != 0 && n.time != 0 && o.time != n.time) ||
                        checksumsDiffer(o.id, n.id))
                        keep(DiffKind::Changed, &o, &n);
                    if (const int32_t contents = m_oldArchives.contents(o.id); contents != 0) {
                        // m_insideArchive makes keep drop every difference below this point, but
                        // the pairs are still recorded so descriptions on entries can be carried
                        // over.
                        ++m_insideArchive;
                        merge(contents, m_newArchives.contents(n.id), depth + 1);
                        --m_insideArchive;
                    }
                } else {
                    // Pushing before the recursion and popping after it keeps m_names equal to the
                    // folders above the level being merged.
                    m_names.push_back(o.name);
                    merge(o.link, n.link, depth + 1);
                    m_names.pop_back();
                }
            }
        }
    }

    const int32_t m_old, m_new;
    const std::size_t m_max;
    DiffMatches* m_matches;
    ImageDiff m_diff;
    std::vector<std::string> m_names; // the folders above the level merged
    std::unordered_set<int32_t> m_oldWalked, m_newWalked;
    ChecksumTable m_oldSums, m_newSums;
    ArchiveIndex m_oldArchives, m_newArchives;
    int m_insideArchive = 0;
};

} // namespace

// A temporary TreeMerge is built and run once for each call.
ImageDiff DiffImages(int32_t oldSlot, int32_t newSlot, std::size_t maxEntries, DiffMatches* matches)
{
    return TreeMerge(oldSlot, newSlot, maxEntries, matches).run();
}
