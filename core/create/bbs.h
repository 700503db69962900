// Automatic descriptions: the "diz" item of file and folder objects filled
// from ID3v1 tags of ".mp3" files, from the beginning of files matching the
// include masks, and from "descript.ion" / "files.bbs" in the same folder.
// Text from outside that is not valid UTF-8 is decoded from Windows-1251.
#pragma once

#include "core/create/scan.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct TagRead;

// What the descriptions need of a running scan, and the group-description
// lists of the folder being scanned (entry i of Names belongs to entry i of
// Descriptions; a name of one blank stands for a description without a name).
struct DescribeState
{
    const TScanSet* Set = nullptr; // the scan's own copy (Db, switches, lower-cased masks)
    int32_t DirMaskId = 0;
    int32_t FileMaskId = 0;
    int DirFd = -1; // the folder being scanned; opens names whose full path is too long
    std::vector<std::string> Names;
    std::vector<std::string> Descriptions;
    // The folder's description file, read when met and parsed once the
    // folder's entries are known (a line naming one of them is a name line).
    std::string Listing;
    bool HaveListing = false;
    // The file's tag read ahead (create/tagreader.h); null: read it now.
    const TagRead* Tag = nullptr;
    // Scratch kept across calls so that a file costs no allocation.
    std::string LowerName;
    std::string FullPath;
};

// Describes one file object just stored. folderPath is the native folder
// (source and relative path); regularFile is false for links, FIFOs, sockets
// and devices, which are never opened. A description file found here replaces
// the folder's group-description lists.
void DescribeFile(DescribeState& state, std::string_view folderPath, std::string_view fileName,
                  int32_t object, bool regularFile);

// The description made from the file's ID3v1 tag; empty without a tag (or when
// the file cannot be read).
std::string ReadId3Description(const std::string& filePath);

// The description made from a file's last 128 bytes; empty when they are no
// ID3v1 tag.
std::string Id3DescriptionOfTag(std::string_view block);

// Whether a word is the name of an entry of the folder a description file
// describes (letter case ignored).
using EntryNameTest = std::function<bool(std::string_view)>;

// The bytes of a description file; false when the file does not exist, is not
// a regular file, cannot be read or is too large.
bool ReadDescriptionFile(const std::string& filePath, std::string& bytes);

// Parses a description file into two new lists; false (lists empty) when it
// cannot be read (ReadDescriptionFile).
bool GetFilesDescription(const std::string& filePath, std::vector<std::string>& names,
                         std::vector<std::string>& descriptions);

// The lines of a description file's bytes (any line ends, a UTF-8 mark
// skipped, lines that are not UTF-8 read as Windows-1251) into the two lists.
void ParseDescriptionText(std::string_view bytes, std::vector<std::string>& names,
                          std::vector<std::string>& descriptions,
                          const EntryNameTest* isEntry = nullptr);

// Splits one line of a description file into the file name (empty when the
// line has none) and the rest, which it returns. A line whose first word,
// bare or quoted, names an entry of the folder (isEntry) is that entry's;
// otherwise a name is a word ending in a dot and three Latin letters.
std::string ParseDescriptionLine(std::string_view line, std::string& name,
                                 const EntryNameTest* isEntry = nullptr);

// Applies the folder's group-description lists to the objects of list (a
// folder's "link" item or the "image" directory). Refuses, with a "[FFERROR]"
// log line, when the two lists differ in length.
void DescribeBBS(DescribeState& state, int32_t list);

// Name of an ID3v1 genre code (0-147, with the Winamp extensions); empty for
// codes without a name.
std::string_view Id3GenreName(int code);

// The nine include masks the settings start with
// (lower-cased, split at ";", trimmed, empty entries dropped).
std::vector<std::string> DefaultIncludeMasks();
