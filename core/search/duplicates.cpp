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

Duplicates FindDuplicates(const std::vector<int32_t>& slots, int64_t minSize, DuplicateKey key)
{
    minSize = std::max<int64_t>(minSize, 1);
    const bool byChecksum = key == DuplicateKey::SizeAndChecksum;
    // Room for every node of the images: more than their files, but pages
    // never written are never taken, and the table is not grown by doubling,
    // which would hold two copies at once (the peak of the whole search).
    std::vector<Candidate> all;
    std::size_t nodes = 0;
    for (const int32_t slot : slots)
        if (IsSlotLoaded(slot))
            nodes += static_cast<std::size_t>(std::max(Slots[slot].DB.NodeCount, 0));
    all.reserve(nodes);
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

    // Only runs of one size and key, at least two long, stay, as the places
    // of their files and where each run ends; the first pass is freed before
    // names are read.
    const auto sameKey = [](const Candidate& a, const Candidate& b) {
        return a.size == b.size && a.key1 == b.key1 && a.key2 == b.key2;
    };
    struct Place
    {
        int32_t slot, object;
    };
    std::vector<Place> places;
    std::vector<std::pair<std::size_t, int64_t>> runs; // end in places, size
    for (std::size_t i = 0; i < all.size();) {
        std::size_t j = i + 1;
        while (j < all.size() && sameKey(all[j], all[i]))
            ++j;
        if (j - i > 1) {
            for (std::size_t k = i; k < j; ++k)
                places.push_back({all[k].slot, all[k].object});
            runs.emplace_back(places.size(), all[i].size);
        }
        i = j;
    }
    std::vector<Candidate>().swap(all);

    // Second pass, over the slots holding copies only: each copy's name and
    // path, found through a table of the slot's wanted object ids.
    std::vector<uint32_t> bySlot(places.size());
    for (uint32_t k = 0; k < bySlot.size(); ++k)
        bySlot[k] = k;
    std::sort(bySlot.begin(), bySlot.end(), [&](uint32_t a, uint32_t b) {
        return places[a].slot != places[b].slot ? places[a].slot < places[b].slot
                                                : places[a].object < places[b].object;
    });
    Duplicates out;
    // Names run to about 20 bytes: room made once instead of by doubling.
    out.Names.reserve(std::min<std::size_t>(places.size() * 20, UINT32_MAX));
    std::vector<DuplicateCopy> found(places.size());
    std::vector<bool> met(places.size(), false);
    std::vector<uint32_t> place; // object id -> candidate, for one slot
    constexpr uint32_t kNone = UINT32_MAX;
    std::string lastPath;
    for (std::size_t b = 0; b < bySlot.size();) {
        const int32_t slot = places[bySlot[b]].slot;
        std::size_t e = b;
        while (e < bySlot.size() && places[bySlot[e]].slot == slot)
            ++e;
        const int32_t highest = places[bySlot[e - 1]].object;
        place.assign(static_cast<std::size_t>(std::max(highest, 0)) + 1, kNone);
        for (std::size_t k = b; k < e; ++k)
            if (places[bySlot[k]].object >= 0)
                place[static_cast<std::size_t>(places[bySlot[k]].object)] = bySlot[k];
        bool haveFolder = false;
        EnumerateObjects(
            slot, nullptr,
            [&](const fsiObject& o) {
                if (o.Id < 0 || o.Id > highest)
                    return;
                const uint32_t k = place[static_cast<std::size_t>(o.Id)];
                if (k == kNone || met[k] || out.Names.size() + o.Name.size() > UINT32_MAX)
                    return;
                // Files of one folder come one after another: its path is
                // kept once for them. Path is "\a\b", each name after a
                // backslash.
                if (!haveFolder || o.Path != lastPath) {
                    lastPath = o.Path;
                    haveFolder = true;
                    std::string folder = o.Path.empty() ? std::string() : o.Path.substr(1);
                    std::replace(folder.begin(), folder.end(), '\\', '/');
                    out.Folders.push_back(std::move(folder));
                }
                found[k] = {slot, o.Id, static_cast<uint32_t>(out.Folders.size() - 1),
                            static_cast<uint32_t>(out.Names.size()),
                            static_cast<uint32_t>(o.Name.size())};
                out.Names += o.Name;
                met[k] = true;
            },
            record, flag, -1, ENUM_FOLDER_NAMES);
        b = e;
    }
    std::vector<uint32_t>().swap(bySlot);
    std::vector<uint32_t>().swap(place);

    const auto copyOrder = [&out](const DuplicateCopy& a, const DuplicateCopy& b) {
        if (a.Slot != b.Slot)
            return a.Slot < b.Slot;
        const std::string& fa = out.Folders[a.Folder];
        const std::string& fb = out.Folders[b.Folder];
        if (fa != fb)
            return out.path(a) < out.path(b);
        return out.name(a) < out.name(b);
    };
    std::vector<Place>().swap(places);
    // The copies are grouped in place.

    std::vector<std::string> folded;
    std::vector<std::vector<DuplicateCopy>> byName;
    std::size_t written = 0;
    std::size_t begin = 0;
    for (const auto& [end, size] : runs) {
        // Equal hashes may still be different names: split the run by name
        // (spelt alike, the usual case, needs no folding). The same checksum
        // is one group, whatever the names.
        bool alike = !byChecksum;
        for (std::size_t k = begin + 1; k < end && alike; ++k)
            alike = met[k] && met[begin] && out.name(found[k]) == out.name(found[begin]);
        folded.clear();
        byName.clear();
        for (std::size_t k = begin; k < end; ++k) {
            if (!met[k])
                continue; // not met again (a damaged image)
            std::string groupKey =
                byChecksum || alike ? std::string() : kodal::text::foldKey(out.name(found[k]));
            const auto index = static_cast<std::size_t>(
                std::find(folded.begin(), folded.end(), groupKey) - folded.begin());
            if (index == folded.size()) {
                folded.push_back(std::move(groupKey));
                byName.emplace_back();
            }
            byName[index].push_back(found[k]);
        }
        // Groups are written over the runs already read: never past them.
        for (std::vector<DuplicateCopy>& copies : byName) {
            if (copies.size() < 2)
                continue;
            std::sort(copies.begin(), copies.end(), copyOrder);
            out.Groups.push_back(
                {size, static_cast<uint32_t>(written), static_cast<uint32_t>(copies.size())});
            std::copy(copies.begin(), copies.end(),
                      found.begin() + static_cast<std::ptrdiff_t>(written));
            written += copies.size();
        }
        begin = end;
    }
    found.resize(written);
    found.shrink_to_fit();
    out.Copies = std::move(found);
    std::stable_sort(out.Groups.begin(), out.Groups.end(),
                     [&out](const DuplicateGroup& a, const DuplicateGroup& b) {
                         if (a.wasted() != b.wasted())
                             return a.wasted() > b.wasted();
                         return out.name(a) < out.name(b);
                     });
    return out;
}

std::string Duplicates::path(const DuplicateCopy& c) const
{
    const std::string& folder = Folders[c.Folder];
    std::string out;
    out.reserve(folder.size() + 1 + c.NameSize);
    if (!folder.empty()) {
        out = folder;
        out += '/';
    }
    out += name(c);
    return out;
}
