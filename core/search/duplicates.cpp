#include "core/search/duplicates.h"

#include "core/catalog/checksums.h"
#include "core/catalog/objects.h"
#include "core/catalog/registry.h"
#include "platform/text/utf8.h"

#include <algorithm>
#include <cstdint>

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

// FNV-1a of the name as foldKey lower-cases it; the order of groups does not
// depend on it, only their finding. ASCII names, most of a collection, are
// folded on the way without a copy.
uint64_t hashName(std::string_view name)
{
    uint64_t h = 1469598103934665603ULL;
    const auto add = [&h](unsigned char c) {
        h ^= c;
        h *= 1099511628211ULL;
    };
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80) {
            h = 1469598103934665603ULL;
            for (const char f : kodal::text::foldKey(name))
                add(static_cast<unsigned char>(f));
            return h;
        }
        add(u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u + 32) : u);
    }
    return h;
}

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
                    all.push_back({o.Size, hashName(o.Name), 0, slot, o.Id});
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

    // Only runs of one size and key, at least two long, stay; the rest of
    // the first pass is freed before names are read.
    const auto sameKey = [](const Candidate& a, const Candidate& b) {
        return a.size == b.size && a.key1 == b.key1 && a.key2 == b.key2;
    };
    std::size_t kept = 0;
    for (std::size_t i = 0; i < all.size();) {
        std::size_t j = i + 1;
        while (j < all.size() && sameKey(all[j], all[i]))
            ++j;
        if (j - i > 1)
            for (std::size_t k = i; k < j; ++k)
                all[kept++] = all[k];
        i = j;
    }
    all.resize(kept);
    all.shrink_to_fit();

    // Second pass, over the slots holding copies only: each copy's name and
    // path, found through a table of the slot's wanted object ids.
    std::vector<uint32_t> bySlot(all.size());
    for (uint32_t k = 0; k < bySlot.size(); ++k)
        bySlot[k] = k;
    std::sort(bySlot.begin(), bySlot.end(), [&](uint32_t a, uint32_t b) {
        return all[a].slot != all[b].slot ? all[a].slot < all[b].slot
                                          : all[a].object < all[b].object;
    });
    std::vector<DuplicateCopy> copies(all.size());
    std::vector<uint32_t> place; // object id -> candidate, for one slot
    constexpr uint32_t kNone = UINT32_MAX;
    for (std::size_t b = 0; b < bySlot.size();) {
        const int32_t slot = all[bySlot[b]].slot;
        std::size_t e = b;
        while (e < bySlot.size() && all[bySlot[e]].slot == slot)
            ++e;
        const int32_t highest = all[bySlot[e - 1]].object;
        place.assign(static_cast<std::size_t>(std::max(highest, 0)) + 1, kNone);
        for (std::size_t k = b; k < e; ++k)
            if (all[bySlot[k]].object >= 0)
                place[static_cast<std::size_t>(all[bySlot[k]].object)] = bySlot[k];
        EnumerateObjects(
            slot, nullptr,
            [&](const fsiObject& o) {
                if (o.Id < 0 || o.Id > highest)
                    return;
                const uint32_t k = place[static_cast<std::size_t>(o.Id)];
                if (k == kNone || !copies[k].Path.empty())
                    return;
                // Path is "\a\b": each folder name after a backslash.
                std::string path;
                path.reserve(o.Path.size() + o.Name.size());
                if (!o.Path.empty()) {
                    path.assign(o.Path, 1);
                    std::replace(path.begin(), path.end(), '\\', '/');
                    path += '/';
                }
                path += o.Name;
                copies[k] = {slot, o.Id, std::move(path)};
            },
            record, flag, -1, ENUM_FOLDER_NAMES);
        b = e;
    }
    std::vector<uint32_t>().swap(bySlot);
    std::vector<uint32_t>().swap(place);

    std::vector<DuplicateGroup> groups;
    std::vector<std::string> folded;
    for (std::size_t begin = 0; begin < all.size();) {
        std::size_t end = begin + 1;
        while (end < all.size() && sameKey(all[end], all[begin]))
            ++end;
        // Equal hashes may still be different names: split the run by name
        // (spelt alike, the usual case, needs no folding). The same checksum
        // is one group, whatever the names.
        const auto nameOf = [](const std::string& path) {
            return std::string_view(path).substr(path.find_last_of('/') + 1);
        };
        std::vector<DuplicateGroup> byName;
        folded.clear();
        bool alike = true;
        for (std::size_t k = begin + 1; k < end && alike && !byChecksum; ++k)
            alike = nameOf(copies[k].Path) == nameOf(copies[begin].Path);
        for (std::size_t k = begin; k < end; ++k) {
            if (copies[k].Path.empty())
                continue; // not met again (a damaged image)
            std::string groupKey =
                byChecksum || alike ? std::string() : kodal::text::foldKey(nameOf(copies[k].Path));
            const auto index = static_cast<std::size_t>(
                std::find(folded.begin(), folded.end(), groupKey) - folded.begin());
            if (index == folded.size()) {
                folded.push_back(std::move(groupKey));
                byName.push_back({std::string(), all[k].size, {}});
            }
            byName[index].Copies.push_back(std::move(copies[k]));
        }
        for (DuplicateGroup& g : byName) {
            if (g.Copies.size() < 2)
                continue;
            std::sort(g.Copies.begin(), g.Copies.end(),
                      [](const DuplicateCopy& a, const DuplicateCopy& b) {
                          return a.Slot != b.Slot ? a.Slot < b.Slot : a.Path < b.Path;
                      });
            g.Copies.shrink_to_fit();
            const std::string& first = g.Copies.front().Path;
            g.Name = first.substr(first.find_last_of('/') + 1);
            groups.push_back(std::move(g));
        }
        begin = end;
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const DuplicateGroup& a, const DuplicateGroup& b) {
                         if (a.wasted() != b.wasted())
                             return a.wasted() > b.wasted();
                         return a.Name < b.Name;
                     });
    return groups;
}
