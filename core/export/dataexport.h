// Images as plain data other programs read: CSV (RFC 4180, UTF-8, a header
// row, one row per folder and file) or JSON Lines (an "image" line with what
// the image holds about itself, then one "object" line per folder and file).
// Kodal imports the JSON Lines back (kodal-cli import) as the same objects.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum class DataFormat
{
    Csv,
    JsonLines,
};

// One image to export.
struct DataExportImage
{
    std::string File;     // the image file
    std::string Image;    // its name (the file name without ".fsi.kvs")
    std::string Category; // its folder below the Images folder, "/" between names
};

struct DataExportResult
{
    bool Ok = false;
    std::string Error;
    int64_t Rows = 0;
    int32_t Images = 0;
    std::vector<std::string> Skipped; // image files that could not be read, with why
    bool Stopped = false;
};

// The images of imagesFolder below category ("" for all, "a/b" for one
// category with its sub-categories), in the order the Images folder lists
// them.
std::vector<DataExportImage> DataExportImagesBelow(const std::string& imagesFolder,
                                                   const std::string& category);
// One image file inside imagesFolder (or anywhere: its category is then empty).
DataExportImage DataExportImageOf(const std::string& imagesFolder, const std::string& file);

// What one data export holds and the file it goes to: scope 0 every image,
// 1 a category, 2 one image; entry as the export choices name it
// ("\Music\Rock", "\Music\disc 1.fsi.kvs"). The file is folder/NAME.csv or
// .jsonl, NAME being the image, the category's last name or "Images".
struct DataExportPlan
{
    std::vector<DataExportImage> Images;
    std::string File;
};
DataExportPlan PlanDataExport(const std::string& imagesFolder, int scope, std::string entry,
                              const std::string& folder, DataFormat format);

// Writes the images into outFile (atomically: a failed or stopped export
// leaves no file). Images already loaded in a slot are read there; others are
// loaded into a free slot and unloaded after. stop is asked between images.
DataExportResult ExportData(const std::vector<DataExportImage>& images, DataFormat format,
                            const std::string& outFile, const std::function<bool()>& stop = {});

// The CSV header row, without its line break.
inline constexpr const char* kDataCsvHeader = "image,category,path,name,kind,size,time,description";
