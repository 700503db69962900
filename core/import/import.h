// Catalogues of other cataloguers made into images: a reader per format turns
// the file into volumes and objects, and an import session builds one image
// per volume, keeps them out of sight until the whole file was read, then
// puts all of them in place at once, or none.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// One disc of the imported catalogue.
struct ImportVolume
{
    std::string Name;        // what the image file is named after
    std::string Title;       // the image's title; empty: Name
    std::string Description; // the image's comment
    std::string Label;       // volume label, when the catalogue has one
    bool HasSerial = false;
    uint32_t Serial = 0;
    std::string Root;    // the disc's path when catalogued ("D:\", "/media/cd")
    int32_t Created = 0; // packed; 0: the time of the import
    std::string Creator;
    std::string Borrower; // who has the disc, when the catalogue says
    int32_t LentOn = 0;   // packed; 0: unknown
};

// One folder or file of the current volume. Path is below the volume's top,
// its names separated by "/" or "\"; empty and "." parts are dropped.
struct ImportObject
{
    std::string_view Path;
    bool Folder = false;
    int64_t Size = 0;
    int32_t Time = 0; // packed; 0: unknown
    std::string_view Description;
    // Set for an entry inside an archive: the archive file's path, Path then
    // being the entry's name inside it.
    std::string_view Archive;
    // Only "/" separates names (Kodal's own exports: a name may hold "\").
    bool SlashOnly = false;
    // Kodal's own exports: the description was typed by the user, and the
    // file's content checksum (XXH3-128, 32 hexadecimal digits) when kept.
    bool Typed = false;
    std::string_view Checksum;
};

// Where a reader puts what it reads. Objects met before any volume go to a
// volume named after the catalogue.
class ImportSink
{
public:
    virtual ~ImportSink() = default;
    virtual void volume(const ImportVolume& v) = 0;
    virtual void object(const ImportObject& o) = 0;
    // What the catalogue tells of the current volume after its objects began
    // (a comment element after the start tag): its description, label and
    // borrower replace the volume's when not empty.
    virtual void volumeDetails(const ImportVolume& v) = 0;
    // Something left out, counted per reason in the report.
    virtual void skipped(std::string_view why) = 0;
    // Set when the reader must stop: interrupted, or a limit was passed
    // (failure() then says which).
    virtual bool stopped() const = 0;
    virtual const std::string& failure() const = 0;
    // Reading progress: bytes of the file read so far.
    virtual void progress(uint64_t bytesRead) = 0;
};

enum class ImportFormat
{
    Unknown,
    KodalJson,    // kodal-cli export --format json (JSON Lines)
    CdCat,        // CdCat .hcf (gzip-compressed XML)
    WhereIsItXml, // WhereIsIt XML report
    Csv,          // WhereIsIt CSV report, Virtual Volumes View CSV export
    Snap2Html,    // Snap2HTML page
    Katalog,      // Katalog .idx
};

// The format a file is in, told by its first bytes (decompressed when
// gzip-compressed) and, where they say too little, its name.
ImportFormat DetectImportFormat(std::string_view head, std::string_view fileName);
std::string ImportFormatName(ImportFormat format);

struct ImportOptions
{
    std::string ImagesFolder;
    std::string Category; // below the Images folder ("a/b"); empty: the catalogue's name
    bool DryRun = false;  // read and count, write nothing
    ImportFormat Format = ImportFormat::Unknown; // Unknown: detect
    // Called now and then with the bytes read and the file's size.
    std::function<void(uint64_t read, uint64_t total)> Progress;
    std::function<bool()> Stop; // true: stop; nothing is written
    // Limits against hostile files.
    int64_t MaxObjects = 50'000'000;
    uint64_t MaxInputBytes = uint64_t{64} << 30; // after decompression
};

struct ImportedImage
{
    std::string Name;     // the image's name below the category
    std::string File;     // where it was written (empty on a dry run)
    std::string Borrower; // lent to, when the catalogue said
    int64_t Folders = 0;
    int64_t Files = 0;
    int64_t Descriptions = 0;
    int64_t ArchiveEntries = 0;
};

struct ImportReport
{
    bool Ok = false;
    std::string Error; // why nothing was imported
    ImportFormat Format = ImportFormat::Unknown;
    std::string Category; // the category folder below the Images folder
    std::vector<ImportedImage> Images;
    std::map<std::string, int64_t> Skipped; // reason -> count
    bool Stopped = false;
};

// Reads file and, unless a dry run, writes its volumes as images into the
// category. On any failure nothing is left in the Images folder.
ImportReport ImportCatalogue(const std::string& file, const ImportOptions& options);

// The same for a file's bytes in memory (fileName names it in messages and
// the category): fuzzing and tests.
ImportReport ImportCatalogueBytes(std::string_view bytes, const std::string& fileName,
                                  const ImportOptions& options);

// Adds the imported discs the catalogue lists as lent to the lending list
// (its store must be open: StartBS). Returns how many.
int32_t RecordImportLoans(const ImportReport& report);

// The name a catalogue's images go under when no category is given: the file
// name without its endings.
std::string ImportCategoryOf(std::string_view file);
