// The scanner: fills an empty image slot's database with the "FSI Std" header
// and one object per folder and file of a source, describing files on the way
// (create/bbs.h), and keeps, saves or destroys the result.
#pragma once

#include "base/ui.h"
#include "platform/kvs/kvs.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What the scan lists as archives when nothing else is chosen.
std::vector<std::string> DefaultArchiveEndings();

// The scan settings record. The caller owns it; the scan works on a copy and
// changes only IncludeMasks, whose entries it lower-cases in place.
struct TScanSet
{
    KvsDB* Db = nullptr;     // the empty slot database to fill
    std::string ImageFile;   // native path; used only with SaveAtEnd
    std::string Source;      // native folder to scan
    std::string Title;       // node 0 text
    std::string Description; // ".conf/info/diz"
    std::string Creator;
    std::string Folder; // category below the Images folder; the scan ignores it
    bool AutoDiz = false;
    bool AutoDizId3 = false;
    bool IncludeByMask = false;
    std::vector<std::string> IncludeMasks;
    bool LimitBytesOn = true;
    bool LimitLinesOn = true;
    int32_t LimitBytes = 10000;
    int32_t LimitLines = 1000;
    bool AddFileTime = false;
    bool GroupDiz = false;
    bool SymbolFilter = false;
    // Names of folders and files the scan skips with everything below them
    // ("$RECYCLE.BIN", ".Trash-*"): wildcard masks, letter case ignored.
    std::vector<std::string> ExcludePatterns;
    // Archives and disc images: files whose names end in one of
    // ArchiveEndings (lower case, "zip", "tar.gz") and that are at most
    // ArchiveMaxBytes long are listed by the listing helper; what the content
    // turns out to be decides whether and how. Their entries are stored as
    // the archive's contents.
    bool ReadArchives = true;
    std::vector<std::string> ArchiveEndings = DefaultArchiveEndings();
    int64_t ArchiveMaxBytes = int64_t{4096} << 20;
    std::string ArchiveHelper; // the listing helper; empty: the installed one
    // Every regular file read whole for its content checksum (XXH3-128),
    // kept in the image; off by default, as it reads every byte of the disc.
    bool Checksums = false;
    ScanTarget ProgressTarget = ScanTarget::CreateDialog;
    bool SaveAtEnd = false;
    // The create dialog's "Report" box: the final message box of target 0.
    bool Report = false;
};

// Set by the caller before a scan; cleared by whoever cancels it. Still set
// after CreateFSI_Std means the scan completed.
extern bool ScanRunning;

// What a scan did, for callers that want more than ScanRunning tells.
struct ScanOutcome
{
    bool Completed = false;     // the database holds the image (ScanRunning still set)
    bool SaveAttempted = false; // SaveAtEnd with an ImageFile
    int32_t SaveResult = 0;     // kvs_dbSave's code (0 = saved)
    std::string SaveError;      // why the save failed: the file and the system's reason
    int64_t Folders = 0;        // folder objects stored
    int64_t Files = 0;          // file objects stored
    // Folders that could not be listed (the source included) or whose entries
    // could not be looked at (listed without search permission).
    int64_t UnreadableFolders = 0;
    // Folders and files skipped by ExcludePatterns (what is below a skipped
    // folder is not counted).
    int64_t Excluded = 0;
    int64_t Archives = 0;           // archives whose entries were stored
    int64_t ArchiveEntries = 0;     // their entries
    int64_t UnreadableArchives = 0; // damaged, over a limit, or the helper failed on them
    int64_t Checksums = 0;          // files whose content checksum was stored
    int64_t ChecksumFailures = 0;   // files that could not be read for one
};

// Runs a whole scan into settings.Db. Cancelled (ScanRunning cleared during the
// walk): the database is destroyed and the slot is empty again. Completed: the
// database stays, navigation points at "image", and with SaveAtEnd it is saved
// to ImageFile; a failed save keeps the database and is reported as an error.
ScanOutcome CreateFSI_Std(TScanSet& settings);

// What ".conf/info" of a new image holds beside the times of making it.
struct FsiHeaderFields
{
    std::string Description;
    std::string Creator;
    int32_t Created = 0; // packed; 0: now
    bool HasSerial = false;
    uint32_t Serial = 0;
    bool HasLabel = false;
    std::string Label;
    int32_t DriveType = 0;
};

// Writes ".conf" and everything in it, in the order of the schema. False when
// a store call failed (the database is then no usable image).
bool WriteFsiHeader(KvsDB* db, int32_t conf, const FsiHeaderFields& fields, int32_t* dirMask,
                    int32_t* fileMask);

// Starts db as a new, empty image: title, the top directories, the root and
// the header. Returns the "image" list, 0 when the store refused.
int32_t StartFsiImage(KvsDB* db, std::string_view title, std::string_view root,
                      const FsiHeaderFields& fields, int32_t* dirMask, int32_t* fileMask);

// The source as the scan uses and stores it: trailing slashes and backslashes
// removed, the file-system root staying "/".
std::string ScanSourceText(const std::string& source);

// Progress text to the settings' target; "[ECHO2] " + text in the run log in
// LogMode.
void ShowProgress(const TScanSet& settings, std::string_view text);
// The text through the database's message hook, then ShowProgress.
void ShowStage(const TScanSet& settings, std::string_view text);
// The final message box: only for the create dialog (target 0) with Report on.
void ScanReport(const TScanSet& settings, std::string_view text, UiIcon icon);
