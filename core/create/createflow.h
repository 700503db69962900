// Starting a scan from the create-image dialog, from the history to the saved
// image: the file name checked, the settings saved, the slot chosen (asking
// before an image file is replaced), the scan run, the empty-image and
// same-disc questions asked, the image saved and shown in the main window,
// the disc ejected. Questions and messages go through the Ui; the dialog
// only reads its controls into a CreateRequest and shows the result.
#pragma once

#include "core/create/createsettings.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class DriveAccess;

// What the dialog's controls hold when the scan starts.
struct CreateRequest
{
    CreateDialogSettings Settings; // options, history, creator, masks ...
    std::string Source;            // the source text
    std::string BaseName;          // the image's name (its title)
    std::string MoveFolder = "\\"; // category below the Images folder, logical path
    std::string FileName;          // without ".fsi.kvs"; empty: automatic naming
    std::string Description;
};

enum class CreateOutcome
{
    BadFileName, // message 1037, nothing started
    NotStarted,  // the folder, a free name or a free slot could not be had, or the
                 // source could not be used; or the user kept the old image file
    Cancelled,   // the scan was stopped (the scanner said so)
    Dropped,     // the empty or duplicate image was not wanted (status 1044)
    Saved,       // the image file was written
    SaveFailed,  // the image stays loaded and modified; the user was told
};

struct CreateResult
{
    CreateOutcome Outcome = CreateOutcome::NotStarted;
    int32_t Slot = -1;     // the new image's slot (Saved, SaveFailed)
    std::string ImageFile; // where it was (or was to be) saved
    std::string Status;    // for the dialog's status bar; empty: leave it
    bool Close = false;    // "Close window" asks the dialog to close
};

struct CreateFlowHooks
{
    // ScanRunning was set or cleared: the dialog updates its links.
    std::function<void()> runningChanged;
    // Drives and volumes; null: the real machine.
    DriveAccess* drives = nullptr;
};

// Button1Click's work. The request is updated as the dialog should show it
// afterwards: base name after the automatic case rule, history, source,
// description emptied after a save.
CreateResult StartScanFlow(CreateRequest& request, const CreateFlowHooks& hooks = {});

// The image file a request names (native path): Images folder, category and
// file name with ".fsi.kvs"; empty for an empty file name.
std::string RequestedImageFile(const CreateRequest& request);

// The category folder of a logical category path ("\Music\Rock") below the
// Images folder, native.
std::string CategoryFolder(std::string_view logicalCategory);

// Category folders for the folder lists: "\" and every folder below the
// Images folder as a logical path ("\Music\Rock"); withoutLeading drops the
// backslash before sub-folders ("Music\Rock").
std::vector<std::string> CategoryList(bool withoutLeading);

// The same-disc check of both creation flows, after a scan filled slot: for
// a source on a drive that is neither fixed, remote nor RAM, an image of the
// same disc serial already loaded is asked about (string 1045). Yes deletes
// the old image's file and unloads its slot; with takeOldPlace the new slot
// takes the old image's path (the create dialog), otherwise it keeps the
// name and category the user gave it (quick creation, which shows them).
enum class SameDiscAnswer
{
    KeepBoth, // no other image of that disc, or the user keeps both
    ReplacedOld,
    Cancel, // the user chose Cancel (or closed the question)
};
SameDiscAnswer CheckSameDisc(int32_t slot, int sourceDriveType, bool takeOldPlace = true);

// After a save: the main window reloads its tree, selects the image and shows
// its content.
void ShowNewImage(int32_t slot);
