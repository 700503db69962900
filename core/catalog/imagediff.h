// What differs between two images, or an image and a new scan of its disc:
// folders and files added, removed, and files changed (size, time when both
// sides have one, content checksum when both have one). Objects are matched by their path of names,
// letter case counting. A folder added or removed is one difference: what it holds comes and goes
// with it, as diff -r says "Only in".
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

enum class DiffKind : uint8_t
{
    Added,
    Removed,
    Changed,
    // A folder on one side is a file on the other.
    KindChanged,
};

struct DiffEntry
{
    DiffKind Kind = DiffKind::Added;
    std::vector<std::string> Names; // the path inside the image, one name per level
    bool Folder = false;            // the new side's kind (the old side's when removed)
    int64_t OldSize = 0, NewSize = 0;
    int32_t OldTime = 0, NewTime = 0; // packed times, 0 when absent
};

struct ImageDiff
{
    std::vector<DiffEntry> Entries; // in path order
    int64_t Added = 0, Removed = 0, Changed = 0;
    bool same() const { return Entries.empty(); }
};

// What a caller carrying things from one image to the other needs besides
// the differences.
struct DiffMatches
{
    // The objects found under the same path in both images with the same kind
    // (folder or file), as (old id, new id) pairs in path order.
    std::vector<std::pair<int32_t, int32_t>> Pairs;
    // Objects of the old image with a description and no such match.
    int64_t UnmatchedDescribed = 0;
};

// Compares the images loaded in two slots (oldSlot the earlier state).
// Differences beyond maxEntries are counted but not kept. With matches, the
// same walk fills them.
ImageDiff DiffImages(int32_t oldSlot, int32_t newSlot, std::size_t maxEntries = SIZE_MAX,
                     DiffMatches* matches = nullptr);
