// Files that are likely the same across a collection: the same name (letter
// case ignored) and the same size, or the same size and content checksum
// (images scanned with checksums), on several discs or in several places of
// one. Groups come biggest wasted space first (size times the copies beyond
// the first), so what frees the most room is read first.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct DuplicateCopy
{
    int32_t Slot = -1;
    int32_t Object = 0;
    uint32_t Folder = 0; // index in Duplicates::Folders
    uint32_t NameAt = 0; // the file's name in Duplicates::Names
    uint32_t NameSize = 0;
};

struct DuplicateGroup
{
    int64_t Size = 0;
    uint32_t First = 0; // its copies in Duplicates::Copies, in slot order, then path order
    uint32_t Count = 0;
    int64_t wasted() const { return Size * (static_cast<int64_t>(Count) - 1); }
};

// Copies refer to their folder and name instead of each holding a path, so a
// collection with hundreds of thousands of copies is listed in little memory.
struct Duplicates
{
    std::vector<DuplicateGroup> Groups; // biggest wasted space first
    std::vector<DuplicateCopy> Copies;
    // Folder names from the image's top joined by "/"; "" for the top itself.
    std::vector<std::string> Folders;
    std::string Names;

    std::span<const DuplicateCopy> copies(const DuplicateGroup& g) const
    {
        return std::span<const DuplicateCopy>(Copies).subspan(g.First, g.Count);
    }
    std::string_view name(const DuplicateCopy& c) const
    {
        return std::string_view(Names).substr(c.NameAt, c.NameSize);
    }
    // As the first copy spells it.
    std::string_view name(const DuplicateGroup& g) const { return name(Copies[g.First]); }
    // The folders and the name joined by "/".
    std::string path(const DuplicateCopy& c) const;
};

enum class DuplicateKey
{
    NameAndSize,
    SizeAndChecksum, // files without a checksum take no part
};

// The groups among the files of the loaded slots given, of at least minSize
// bytes (below 1 counts as 1: empty files are all alike and say nothing).
Duplicates FindDuplicates(const std::vector<int32_t>& slots, int64_t minSize,
                          DuplicateKey key = DuplicateKey::NameAndSize);
