// Files that are likely the same across a collection: the same name (letter
// case ignored) and the same size, or the same size and content checksum
// (images scanned with checksums), on several discs or in several places of
// one. Groups come biggest wasted space first (size times the copies beyond
// the first), so what frees the most room is read first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DuplicateCopy
{
    int32_t Slot = -1;
    int32_t Object = 0;
    std::string Path; // folder names from the image's top and the file's name, joined by "/"
};

struct DuplicateGroup
{
    std::string Name; // as the first copy spells it
    int64_t Size = 0;
    std::vector<DuplicateCopy> Copies; // in slot order, then image order
    int64_t wasted() const { return Size * static_cast<int64_t>(Copies.size() - 1); }
};

enum class DuplicateKey
{
    NameAndSize,
    SizeAndChecksum, // files without a checksum take no part
};

// The groups among the files of the loaded slots given, of at least minSize
// bytes (below 1 counts as 1: empty files are all alike and say nothing).
std::vector<DuplicateGroup> FindDuplicates(const std::vector<int32_t>& slots, int64_t minSize,
                                           DuplicateKey key = DuplicateKey::NameAndSize);
