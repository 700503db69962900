// What the image properties and object properties dialogs show and write,
// without the windows: the image's header values and format summary, the
// values "[Ok]" writes, the file name shortened around "...", and the summary
// of selected objects with their comment.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// ---- Image properties ----------------------------------------------------------

// The separator list's entries: "Default", "/", a backslash.
inline constexpr int32_t SLASH_DEFAULT = 0;
inline constexpr int32_t SLASH_SLASH = 1;
inline constexpr int32_t SLASH_BACKSLASH = 2;

struct ImageProperties
{
    std::string caption; // string 9018 with the image's name
    std::string file;    // the image file, whole
    std::string name;    // the image's name (its title)
    std::string root;    // "roots/default"
    int32_t slash = SLASH_DEFAULT;
    std::string creator;     // ".conf/info/creator"
    std::string description; // ".conf/info/diz"
    std::string format;      // the format summary, lines ended by CR LF
};
// ResetInfo's values of a loaded slot (empty for any other).
ImageProperties ReadImageProperties(int32_t slot);
// The format summary: " [Format]" with id, version, param and description,
// " [Information]" with program and, where present, serial, label, SDT and
// the creation and modification times.
std::string ImageFormatSummary(int32_t slot);
// SetInfo's writes: name, creator, description and root, the separator when
// slash is not -1 (its controls shown). Only values that differ from the
// image's are written, and only then is the slot marked modified; the
// description keeps the stored line breaks (CR LF stays CR LF). The slot takes
// the new name. False when the slot is not loaded.
bool WriteImageProperties(int32_t slot, const ImageProperties& values, int32_t slash);

// ElidePath: the text whole when it fits (fits is asked with "..." appended),
// else for k = 1, 2, ... the first h characters, "..." and the last h + 1
// (h = (length - k) / 2), the first candidate that fits; the shortest when
// none does.
std::string ElidePath(std::string_view text, const std::function<bool(std::string_view)>& fits);

// ---- Object properties ---------------------------------------------------------

// A row of a list of objects: the slot and the object it shows.
struct ObjectRef
{
    int32_t slot = -1;
    int32_t object = 0;
};

struct ObjectSummary
{
    int32_t selectedFolders = 0;
    int32_t allFolders = 0; // selected ones and those below them
    int32_t selectedFiles = 0;
    int32_t allFiles = 0;
    int64_t size = 0;
    double oldest = 0.0; // file times as date-times, 0 for none
    double newest = 0.0;
    std::string name;     // l1: the object's name, or the counts (11010)
    int32_t icon = 0;     // the file-type icon, 0 for a folder or counts
    bool editable = true; // fewer than two objects: the comment can be edited
    std::string comments; // descriptions that are not blank, one after another
    std::string total;    // l1b: 11011 when more lies below the selection, else empty
    std::string sizeText; // l2: size text and the bytes, "12 KB (12000b)"
};
// ShowObjectProperties over the selected rows in list order; rows whose
// objects are neither folders nor files count for nothing.
ObjectSummary SummarizeObjects(const std::vector<ObjectRef>& rows);
// l3: the time once when oldest and newest are the same moment, the span
// "oldest - newest" when they differ, empty without times.
std::string TimeSpanText(double oldest, double newest,
                         const std::function<std::string(double)>& dateTime);
// SaveObjectComment: the focused row's object gets text as its description
// (none is created from a blank text; the same text again changes nothing).
// True when the image changed.
bool SaveObjectComment(const ObjectRef& focused, std::string_view text);
