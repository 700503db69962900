// A new scan of an image's disc that keeps what the user added to the image:
// its title, description, creator, creation time, root and slash setting, and
// the descriptions typed on objects that are still there. Descriptions read
// from description files and tags come from the new scan. The image's file is
// replaced (a new file renamed over it) only when the caller commits, after
// the user has seen what changed; the lending list knows an image by its
// place in the Images folder, which a rescan keeps.
#pragma once

#include "core/catalog/imagediff.h"
#include "core/create/scan.h"

#include <cstdint>
#include <string>

struct RescanPlan
{
    bool Completed = false; // the scan completed; newSlot holds the new image
    ScanOutcome Outcome;
    ImageDiff Diff;
    // Descriptions of objects still there that the new image takes from the
    // old one (typed by the user, or with nothing newer to say).
    int64_t DescriptionsKept = 0;
    // Descriptions of objects that are gone: they go with them.
    int64_t DescriptionsLost = 0;
};

// Scans set.Source into newSlot (which must be free; set.Db is pointed at it)
// with the old image's title, description and creator, then carries over what
// the user added. Nothing is written to any file. Diff entries beyond
// maxEntries are counted, not kept.
RescanPlan PrepareRescan(int32_t oldSlot, int32_t newSlot, TScanSet set,
                         std::size_t maxEntries = SIZE_MAX);

// Writes newSlot's image over oldSlot's file (a new file renamed over the old
// one); on success oldSlot holds the new image and newSlot is free. Returns
// SaveFSI's result; on failure both slots stay as they were.
int32_t CommitRescan(int32_t oldSlot, int32_t newSlot);
