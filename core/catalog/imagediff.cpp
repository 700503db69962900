#include "core/catalog/imagediff.h"

#include "core/catalog/objects.h"
#include "core/catalog/registry.h"

#include <algorithm>
#include <unordered_set>

namespace {

struct Node
{
    std::string key; // names joined by NUL: a folder's contents sort right after it
    int32_t id = 0;
    bool folder = false;
    int64_t size = 0;
    int32_t time = 0;
};

void collect(int32_t slot, int32_t list, const std::string& prefix, int depth,
             std::vector<Node>& out, std::unordered_set<int32_t>& walked)
{
    // A list reached twice (a damaged or hostile image) is walked once.
    if (list <= 0 || depth > MAX_WALK_DEPTH || !walked.insert(list).second)
        return;
    std::vector<std::pair<std::size_t, int32_t>> folders;
    fsiObject record;
    bool flag = true;
    ListObjects(
        slot, list,
        [&](const fsiObject& o) {
            Node n;
            n.key = prefix.empty() ? o.Name : prefix + '\0' + o.Name;
            n.id = o.Id;
            n.folder = o.Folder;
            n.size = o.Size;
            n.time = o.Time;
            if (o.Folder)
                folders.emplace_back(out.size(), o.Link);
            out.push_back(std::move(n));
        },
        record, flag);
    for (const auto& [at, link] : folders) {
        const std::string key = out[at].key;
        collect(slot, link, key, depth + 1, out, walked);
    }
}

std::vector<Node> nodesOf(int32_t slot)
{
    std::vector<Node> nodes;
    std::unordered_set<int32_t> walked;
    const int32_t image = FindObjectByPath(slot, "");
    collect(slot, image, "", 0, nodes, walked);
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](const Node& a, const Node& b) { return a.key < b.key; });
    // Two objects of one name in a folder (possible in images made
    // elsewhere): the first stands for both.
    nodes.erase(std::unique(nodes.begin(), nodes.end(),
                            [](const Node& a, const Node& b) { return a.key == b.key; }),
                nodes.end());
    return nodes;
}

std::vector<std::string> namesOf(const std::string& key)
{
    std::vector<std::string> names;
    std::size_t start = 0;
    for (;;) {
        const std::size_t cut = key.find('\0', start);
        names.push_back(key.substr(start, cut == std::string::npos ? cut : cut - start));
        if (cut == std::string::npos)
            return names;
        start = cut + 1;
    }
}

bool isBelow(const std::string& key, const std::string& folder)
{
    return key.size() > folder.size() && key[folder.size()] == '\0' && key.starts_with(folder);
}

} // namespace

ImageDiff DiffImages(int32_t oldSlot, int32_t newSlot, std::size_t maxEntries)
{
    const std::vector<Node> before = nodesOf(oldSlot);
    const std::vector<Node> after = nodesOf(newSlot);
    ImageDiff diff;
    auto keep = [&](DiffKind kind, const Node* o, const Node* n) {
        (kind == DiffKind::Added     ? diff.Added
         : kind == DiffKind::Removed ? diff.Removed
                                     : diff.Changed) += 1;
        if (diff.Entries.size() >= maxEntries)
            return;
        DiffEntry e;
        e.Kind = kind;
        e.Names = namesOf(n != nullptr ? n->key : o->key);
        e.Folder = n != nullptr ? n->folder : o->folder;
        if (o != nullptr) {
            e.OldSize = o->size;
            e.OldTime = o->time;
        }
        if (n != nullptr) {
            e.NewSize = n->size;
            e.NewTime = n->time;
        }
        diff.Entries.push_back(std::move(e));
    };
    // The folder last reported as added or removed: what lies below it is not
    // reported again.
    std::string goneFolder, newFolder;
    std::size_t i = 0, j = 0;
    while (i < before.size() || j < after.size()) {
        const int order = i == before.size()  ? 1
                          : j == after.size() ? -1
                                              : before[i].key.compare(after[j].key);
        if (order < 0) {
            const Node& o = before[i++];
            if (goneFolder.empty() || !isBelow(o.key, goneFolder)) {
                keep(DiffKind::Removed, &o, nullptr);
                goneFolder = o.folder ? o.key : std::string();
            }
        } else if (order > 0) {
            const Node& n = after[j++];
            if (newFolder.empty() || !isBelow(n.key, newFolder)) {
                keep(DiffKind::Added, nullptr, &n);
                newFolder = n.folder ? n.key : std::string();
            }
        } else {
            const Node& o = before[i++];
            const Node& n = after[j++];
            if (o.folder != n.folder) {
                keep(DiffKind::KindChanged, &o, &n);
                // The old folder's contents are gone, the new one's are new.
                goneFolder = o.folder ? o.key : std::string();
                newFolder = n.folder ? n.key : std::string();
            } else if (!o.folder &&
                       (o.size != n.size || (o.time != 0 && n.time != 0 && o.time != n.time))) {
                keep(DiffKind::Changed, &o, &n);
            }
        }
    }
    return diff;
}

std::vector<std::pair<int32_t, int32_t>> MatchObjects(int32_t oldSlot, int32_t newSlot)
{
    const std::vector<Node> before = nodesOf(oldSlot);
    const std::vector<Node> after = nodesOf(newSlot);
    std::vector<std::pair<int32_t, int32_t>> pairs;
    std::size_t i = 0, j = 0;
    while (i < before.size() && j < after.size()) {
        const int order = before[i].key.compare(after[j].key);
        if (order < 0) {
            ++i;
        } else if (order > 0) {
            ++j;
        } else {
            if (before[i].folder == after[j].folder)
                pairs.emplace_back(before[i].id, after[j].id);
            ++i;
            ++j;
        }
    }
    return pairs;
}
