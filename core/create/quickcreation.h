// Quick image creation, for cataloguing a pile of discs: the wizard watches an
// optical drive, scans a disc as soon as it is put in, asks for its name,
// description and category, saves the image, ejects the disc and waits for
// the next one. The drives are reached through DriveAccess, so a test can put
// discs in and take them out.
#pragma once

#include "core/create/scan.h"

#include <cstdint>
#include <functional>
#include <string>

class DriveAccess;

class QuickCreation
{
public:
    explicit QuickCreation(DriveAccess& drives) : m_drives(drives) {}

    DriveAccess& drives() { return m_drives; }

    // The quick set (page 26 and 30 fill it) and the drive it reads: an
    // optical device ("/dev/sr0") or a folder.
    TScanSet Set;
    std::string Drive;
    // Drive control: scan a disc as soon as it is put in.
    bool DriveControl = true;
    // The drive held a disc at the last tick.
    bool LastMediaPresent = true;
    // The slot of the image just scanned and not yet saved; -1 none.
    int32_t Slot = -1;
    // ScanRunning was set or cleared: the page updates its buttons.
    std::function<void()> RunningChanged;

    // Page 28 shown: no scan runs, and a disc already in does not start one.
    void enterScanPage();

    // One drive-control tick: the status and hint texts (string numbers) and
    // whether a scan is due (a disc was put in since the last tick). A disc
    // not mounted yet gets a few ticks for the desktop to mount it.
    struct Tick
    {
        int Status = 0;
        int Hint = 0;
        bool Start = false;
    };
    Tick tick();

    // QuickScan: resolves the drive (asking to mount a disc that is not), scans
    // it into the first free slot and keeps the slot. True when the scan
    // completed (go on to page 29); false when it was stopped or could not start.
    bool scan();

    // Page 29: the disc name offered (the label of the scanned volume with the
    // case rule rchange), and the file name shown under it.
    std::string discName(int32_t rchange);
    static std::string fileLabel(const std::string& discName);

    // Page 29 forward.
    struct NameInput
    {
        std::string DiscName;
        std::string Description;
        std::string Folder; // category as typed, logical ("Music\Rock", "\")
        bool AnotherDisc = true;
    };
    struct NameResult
    {
        bool Refused = false; // a question was cancelled: stay on page 29
        std::string Folder;   // the folder text as cleaned (shown on the page)
        std::string Label;    // the file name shown (automatic naming fills it)
        std::string ImageFile;
        bool Saved = false;
        int Next = 1; // 28 for another disc, else the main menu
    };
    NameResult saveImage(const NameInput& input);

    // Page 29 backward and closing the wizard there: the scanned image is
    // dropped.
    void discard();

    // The drive's door.
    void eject();
    void insert();

private:
    static constexpr int kMountWaitTicks = 4; // 3 seconds at 750 ms

    DriveAccess& m_drives;
    int m_unmountedTicks = 0;
};
