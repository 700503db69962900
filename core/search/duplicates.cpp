#include "core/search/duplicates.h"

#include "core/catalog/checksums.h"
#include "core/catalog/objects.h"
#include "core/catalog/registry.h"
#include "platform/text/utf8.h"

#include <algorithm>
#include <functional>
#include <unordered_map>

namespace {

// One file in the first pass: 32 bytes, so a collection of millions of
// files is grouped in little memory; names are read again only for the
// files that share a size and a name hash (or a checksum).
struct Candidate
{
    int64_t size;
    uint64_t key1; // the name's hash, or the checksum's low half
    uint64_t key2; // 0, or the checksum's high half
    int32_t slot;
    int32_t object;
};

uint64_t hashName(const std::string& folded)
{
    // FNV-1a: the order of groups does not depend on it, only their finding.
    uint64_t h = 1469598103934665603ULL;
    for (const char c : folded) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ULL;
    }
    return h;
}

struct PlaceKey
{
    int32_t slot;
    int32_t object;
    bool operator==(const PlaceKey&) const = default;
};

struct PlaceHash
{
    std::size_t operator()(const PlaceKey& k) const
    {
        return std::hash<uint64_t>()((static_cast<uint64_t>(static_cast<uint32_t>(k.slot)) << 32) |
                                     static_cast<uint32_t>(k.object));
    }
};

} // namespace

std::vector<DuplicateGroup> FindDuplicates(const std::vector<int32_t>& slots, int64_t minSize,
                                           DuplicateKey key)
{
    minSize = std::max<int64_t>(minSize, 1);
    const bool byChecksum = key == DuplicateKey::SizeAndChecksum;
    std::vector<Candidate> all;
    fsiObject record;
    bool flag = true;
    for (const int32_t slot : slots) {
        const ChecksumTable sums =
            byChecksum && IsSlotLoaded(slot) ? ChecksumTable(&Slots[slot].DB) : ChecksumTable();
        if (byChecksum && sums.empty())
            continue;
        EnumerateObjects(
            slot, nullptr,
            [&](const fsiObject& o) {
                if (o.Size < minSize)
                    return;
                if (!byChecksum) {
                    all.push_back({o.Size, hashName(kodal::text::foldKey(o.Name)), 0, slot, o.Id});
                } else if (const ContentHash* h = sums.find(o.Id)) {
                    all.push_back({o.Size, h->low, h->high, slot, o.Id});
                }
            },
            record, flag, -1, 0);
    }
    const auto order = [](const Candidate& a, const Candidate& b) {
        if (a.size != b.size)
            return a.size < b.size;
        return a.key1 != b.key1 ? a.key1 < b.key1 : a.key2 < b.key2;
    };
    std::sort(all.begin(), all.end(), order);

    // Runs of one size and name hash, at least two long.
    std::unordered_map<PlaceKey, std::size_t, PlaceHash> wanted; // copy -> run
    std::vector<std::pair<std::size_t, std::size_t>> runs;       // [begin, end) in all
    for (std::size_t i = 0; i < all.size();) {
        std::size_t j = i + 1;
        while (j < all.size() && all[j].size == all[i].size && all[j].key1 == all[i].key1 &&
               all[j].key2 == all[i].key2)
            ++j;
        if (j - i > 1) {
            for (std::size_t k = i; k < j; ++k)
                wanted[{all[k].slot, all[k].object}] = runs.size();
            runs.emplace_back(i, j);
        }
        i = j;
    }

    // Second pass: names and paths of the copies only.
    struct Found
    {
        std::string name, folded, path;
    };
    std::unordered_map<PlaceKey, Found, PlaceHash> found;
    for (const int32_t slot : slots) {
        EnumerateObjects(
            slot, nullptr,
            [&](const fsiObject& o) {
                if (!wanted.contains({slot, o.Id}))
                    return;
                // Path is "\a\b": each folder name after a backslash.
                std::string path = o.Path.empty() ? std::string() : o.Path.substr(1) + '/';
                std::replace(path.begin(), path.end(), '\\', '/');
                path += o.Name;
                found[{slot, o.Id}] = {o.Name, kodal::text::foldKey(o.Name), std::move(path)};
            },
            record, flag, -1, ENUM_FOLDER_NAMES);
    }

    std::vector<DuplicateGroup> groups;
    for (const auto& [begin, end] : runs) {
        // Equal hashes may still be different names: split the run by name.
        std::vector<DuplicateGroup> byName;
        std::vector<std::string> folded;
        for (std::size_t k = begin; k < end; ++k) {
            const auto it = found.find({all[k].slot, all[k].object});
            if (it == found.end())
                continue;
            // The same checksum is one group, whatever the names.
            const std::string& groupKey = byChecksum ? std::string() : it->second.folded;
            const auto index = static_cast<std::size_t>(
                std::find(folded.begin(), folded.end(), groupKey) - folded.begin());
            if (index == folded.size()) {
                folded.push_back(groupKey);
                byName.push_back({it->second.name, all[k].size, {}});
            }
            DuplicateGroup& g = byName[index];
            g.Copies.push_back({all[k].slot, all[k].object, it->second.path});
        }
        for (DuplicateGroup& g : byName) {
            if (g.Copies.size() < 2)
                continue;
            std::sort(g.Copies.begin(), g.Copies.end(),
                      [](const DuplicateCopy& a, const DuplicateCopy& b) {
                          return a.Slot != b.Slot ? a.Slot < b.Slot : a.Path < b.Path;
                      });
            const std::string& first = g.Copies.front().Path;
            g.Name = first.substr(first.find_last_of('/') + 1);
            groups.push_back(std::move(g));
        }
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const DuplicateGroup& a, const DuplicateGroup& b) {
                         if (a.wasted() != b.wasted())
                             return a.wasted() > b.wasted();
                         return a.Name < b.Name;
                     });
    return groups;
}
