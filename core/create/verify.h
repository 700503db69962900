// Reading a disc again against the checksums its image keeps: every file with
// a checksum is read whole and found the same, changed, missing or unreadable.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum class VerifyKind : uint8_t
{
    Changed,
    Missing,
    Unreadable,
};

struct VerifyProblem
{
    VerifyKind Kind = VerifyKind::Changed;
    std::string Path;   // inside the image, names joined by "/"
    std::string Reason; // for unreadable files: the system's words
};

struct VerifyReport
{
    bool Completed = false;
    int64_t Files = 0; // files with a checksum in the image
    int64_t Checked = 0;
    int64_t Changed = 0, Missing = 0, Unreadable = 0;
    uint64_t Bytes = 0;
    std::vector<VerifyProblem> Problems; // in the image's order
    bool clean() const { return Changed == 0 && Missing == 0 && Unreadable == 0; }
};

// Called after every file: files checked, bytes read; false cancels.
using VerifyProgress = std::function<bool(int64_t checked, int64_t files, uint64_t bytes)>;

// Verifies the image loaded in slot against the folder source (its root
// folder on the disc). Names that could not name an entry of a folder ("..",
// names with "/") are unreadable, never followed.
VerifyReport VerifyImage(int32_t slot, const std::string& source, const VerifyProgress& progress);
