// What archive files hold, inside an image. The entries of an archive are
// ordinary folder and file objects in a list of their own; the "archives"
// directory under the top lists, for each archive, its file object and that
// list, one pair after the other. The directory exists only once an archive
// has contents, so an image without archives is the image it always was, and
// a reader that knows nothing of it walks the "image" list and never meets
// the entries.
#pragma once

#include "platform/kvs/kvs.h"

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

inline constexpr std::string_view FSI_DIR_ARCHIVES = "archives";
inline constexpr std::string_view FSI_PATH_ARCHIVES = "archives";

// One archive entry as the scan hands it over: the name as the archive has
// it ("docs/report.doc"), "/" separating its folders.
struct ArchiveEntryIn
{
    std::string_view name;
    int64_t size = 0;
    int32_t time = 0; // packed; 0 when unknown
    bool folder = false;
};

// The archives of one database, looked up many times during a walk. Pairs
// whose file object is no file of fileMask, or whose list is no list, are
// left out (a file written by another program may have lost either).
class ArchiveIndex
{
public:
    ArchiveIndex() = default;
    ArchiveIndex(KvsDB* db, int32_t fileMask);

    bool empty() const { return m_pairs.empty(); }
    std::size_t size() const { return m_pairs.size(); }
    // The list of the archive's entries; 0 when the file has none.
    int32_t contents(int32_t fileObject) const;

private:
    std::vector<std::pair<int32_t, int32_t>> m_pairs; // sorted by file object
};

// The entries list of one file object (0: none), without building an index.
int32_t ArchiveContents(KvsDB* db, int32_t fileObject, int32_t fileMask);

// Stores the entries as the archive's contents: a folder object for every
// folder an entry names or lies in, a file object for every other entry.
// Names are split at "/" only; empty and "." parts are dropped, every other
// part (".." too) is a name like any other, never a way up. A name with no
// part left is kept whole. Returns the entries list (0 when the store
// refused).
int32_t AddArchiveContents(KvsDB* db, int32_t fileObject, int32_t dirMask, int32_t fileMask,
                           const std::vector<ArchiveEntryIn>& entries);

// Deletes the contents of every archive among objects (file objects) and
// forgets them. Returns how many archives lost their contents.
int32_t RemoveArchiveContents(KvsDB* db, const std::vector<int32_t>& objects, int32_t fileMask);

// The file objects in and below the list (folders walked, archives not
// entered) that have contents.
std::vector<int32_t> ArchivesBelow(KvsDB* db, int32_t list, int32_t dirMask, int32_t fileMask);
