// The "FSI Std" catalogue schema inside an image database: the names and paths
// of its directories and values, the two object masks and their item indices,
// packed DOS date-times, and the checks every reader makes before trusting a
// database as an image. The scanner writes through these names; every other
// unit reads through them.
#pragma once

#include "platform/kvs/kvs.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

// ---- Identity ---------------------------------------------------------------

inline constexpr std::string_view FSI_FORMAT_ID = "FSI Std";
inline constexpr int32_t FSI_FORMAT_VERSION = 3;
inline constexpr std::string_view FSI_FORMAT_DIZ = "FSI Std";
inline constexpr std::string_view FSI_PROGRAM = "Kodal 0.93";
// File name ending of an image ("name.fsi.kvs").
inline constexpr std::string_view FSI_EXTENSION = ".fsi.kvs";

// ---- Directory and value names (as created, in creation order) --------------

// Under the top directory (node 1).
inline constexpr std::string_view FSI_DIR_CONF = ".conf";
inline constexpr std::string_view FSI_DIR_IMAGE = "image";
inline constexpr std::string_view FSI_DIR_ROOTS = "roots";
inline constexpr std::string_view FSI_DIR_RPS = "rps";
// Under "roots".
inline constexpr std::string_view FSI_VAL_DEFAULT = "default";
// Under ".conf".
inline constexpr std::string_view FSI_DIR_FORMAT = "format";
inline constexpr std::string_view FSI_DIR_INFO = "info";
inline constexpr std::string_view FSI_DIR_VIEWER = "viewer";
inline constexpr std::string_view FSI_DIR_MASKS = "masks";
// Under ".conf/format".
inline constexpr std::string_view FSI_VAL_ID = "id";
inline constexpr std::string_view FSI_VAL_VER = "ver";
inline constexpr std::string_view FSI_VAL_DIZ = "diz";
inline constexpr std::string_view FSI_VAL_PARAM = "param";
// Under ".conf/info" (FSI_VAL_DIZ too).
inline constexpr std::string_view FSI_VAL_CRTTIME = "crttime";
inline constexpr std::string_view FSI_VAL_MODRTIME = "modrtime";
inline constexpr std::string_view FSI_VAL_PROGRAM = "program";
inline constexpr std::string_view FSI_VAL_CREATOR = "creator";
inline constexpr std::string_view FSI_VAL_SN = "sn";
inline constexpr std::string_view FSI_VAL_LABEL = "label";
inline constexpr std::string_view FSI_VAL_SDT = "SDT";
inline constexpr std::string_view FSI_VAL_SLASH = "slash";
// Under ".conf/masks".
inline constexpr std::string_view FSI_DIR_MASKS_DIR = "dir";
inline constexpr std::string_view FSI_DIR_MASKS_FILE = "file";

// ---- Full paths (from node 1) -----------------------------------------------

inline constexpr std::string_view FSI_PATH_CONF = ".conf";
inline constexpr std::string_view FSI_PATH_IMAGE = "image";
inline constexpr std::string_view FSI_PATH_ROOTS = "roots";
inline constexpr std::string_view FSI_PATH_RPS = "rps";
inline constexpr std::string_view FSI_PATH_ROOT_DEFAULT = "roots/default";

inline constexpr std::string_view FSI_PATH_FORMAT = ".conf/format";
inline constexpr std::string_view FSI_PATH_FORMAT_ID = ".conf/format/id";
inline constexpr std::string_view FSI_PATH_FORMAT_VER = ".conf/format/ver";
inline constexpr std::string_view FSI_PATH_FORMAT_DIZ = ".conf/format/diz";
inline constexpr std::string_view FSI_PATH_FORMAT_PARAM = ".conf/format/param"; // never written

inline constexpr std::string_view FSI_PATH_INFO = ".conf/info";
inline constexpr std::string_view FSI_PATH_INFO_DIZ = ".conf/info/diz";
inline constexpr std::string_view FSI_PATH_INFO_CRTTIME = ".conf/info/crttime";
inline constexpr std::string_view FSI_PATH_INFO_MODRTIME = ".conf/info/modrtime";
inline constexpr std::string_view FSI_PATH_INFO_PROGRAM = ".conf/info/program";
inline constexpr std::string_view FSI_PATH_INFO_CREATOR = ".conf/info/creator";
inline constexpr std::string_view FSI_PATH_INFO_SN = ".conf/info/sn";       // only when known
inline constexpr std::string_view FSI_PATH_INFO_LABEL = ".conf/info/label"; // only when known
inline constexpr std::string_view FSI_PATH_INFO_SDT = ".conf/info/SDT";
inline constexpr std::string_view FSI_PATH_INFO_SLASH = ".conf/info/slash"; // optional

inline constexpr std::string_view FSI_PATH_VIEWER = ".conf/viewer";
inline constexpr std::string_view FSI_PATH_MASKS = ".conf/masks";
inline constexpr std::string_view FSI_PATH_MASKS_DIR = ".conf/masks/dir";
inline constexpr std::string_view FSI_PATH_MASKS_FILE = ".conf/masks/file";
inline constexpr std::string_view FSI_PATH_DIR_MASK = ".conf/masks/dir/DirMask";
inline constexpr std::string_view FSI_PATH_FILE_MASK = ".conf/masks/file/FileMask";

// ---- Masks ------------------------------------------------------------------

inline constexpr std::string_view FSI_DIR_MASK_NAME = "DirMask";
inline constexpr std::string_view FSI_FILE_MASK_NAME = "FileMask";

// Item names as defined in the masks.
inline constexpr std::string_view FSI_ITEM_NAME = "name";
inline constexpr std::string_view FSI_ITEM_DIZ = "diz";
inline constexpr std::string_view FSI_ITEM_LINK = "link";
inline constexpr std::string_view FSI_ITEM_SIZE = "size";
inline constexpr std::string_view FSI_ITEM_TIME = "time";

// Item indices of "DirMask".
inline constexpr int32_t DIR_ITEM_NAME = 0; // text
inline constexpr int32_t DIR_ITEM_DIZ = 1;  // text, only once a description was set
inline constexpr int32_t DIR_ITEM_LINK = 2; // link list of the children
// Item indices of "FileMask".
inline constexpr int32_t FILE_ITEM_NAME = 0; // text
inline constexpr int32_t FILE_ITEM_DIZ = 1;  // text, only once a description was set
inline constexpr int32_t FILE_ITEM_SIZE = 2; // int64 bytes
inline constexpr int32_t FILE_ITEM_TIME = 3; // int64 holding a packed date-time, optional

// The constant arguments image code passes to the store.
inline constexpr int32_t FSI_LOAD_MODE = 3;
inline constexpr int32_t FSI_SAVE_MODE = 2;
inline constexpr int32_t FSI_MASK_FLAGS = 0;
inline constexpr int32_t FSI_OBJECT_FLAGS = 1;
inline constexpr int32_t FSI_DELETE_FLAGS = 19;

// Defines the two masks under ".conf/masks/dir" and ".conf/masks/file" (which
// must exist) in the order and with the item types of the schema. True when
// both were made and listed.
bool CreateFsiMasks(KvsDB* db, int32_t* dirMaskId, int32_t* fileMaskId);

// ---- Recognition ------------------------------------------------------------

// Whether the database is an "FSI Std" image: ".conf/format/id" resolves and
// holds exactly "FSI Std". Every reader checks this before using a database.
bool IsFsiImage(KvsDB* db);
// What is missing from an "FSI Std" image's structure for it to be read: the
// object list ("image") and the folder and file masks, each a node of the
// right kind. Empty when whole. A file whose checksums hold can still have
// lost them (written by other software, or damaged and re-summed): read as
// it is, it would pass for an empty image.
std::string FsiStructureProblem(KvsDB* db);

// ---- Names ------------------------------------------------------------------

// The file name without a trailing ".fsi.kvs" (any letter case); any other
// name whole.
std::string ImageDisplayName(std::string_view fileName);
// Whether the name contains ".fsi.kvs" anywhere, in any letter case (what
// loading a whole folder picks up).
bool HasImageExtensionInside(std::string_view fileName);

// Volume serial as shown to users: "ABCD:1234".
std::string SerialToText(uint32_t serial);

// ---- Packed DOS date-time ---------------------------------------------------
// Bits 0-4 seconds / 2, 5-10 minutes, 11-15 hours, 16-20 day, 21-24 month,
// 25-31 years since 1980, all in local time. Stored as int32 in images (the
// bit pattern of the uint32). Times before 1980-01-01 00:00:00 or after
// 2107-12-31 23:59:58 are clamped to those bounds.

inline constexpr uint32_t PACKED_MIN = (0u << 25) | (1u << 21) | (1u << 16); // 1980-01-01
inline constexpr uint32_t PACKED_MAX = (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) |
                                       (59u << 5) | 29u; // 2107-12-31 23:59:58

// Broken-down local date and time.
struct CivilTime
{
    int year = 0;
    int month = 0; // 1..12
    int day = 0;   // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// Packs civil fields (seconds rounded down to even), clamping to the range.
uint32_t CivilToPacked(const CivilTime& t);
// Unpacks; false (t untouched) when the fields are not a real date and time
// (month 0 or 13, 30 February, hour 24, ...).
bool PackedToCivil(uint32_t packed, CivilTime& t);

// Date-time: days since 1899-12-30 00:00 local, fraction is the time of day.
double CivilToDateTime(const CivilTime& t);
CivilTime DateTimeToCivil(double dateTime);

// Date-time to packed, clamped. NaN clamps to the lower bound.
int32_t DateTimeToPacked(double dateTime);
// Packed to date-time; 0 for 0 and for values that are not a real date.
double PackedToDateTime(int32_t packed);
// Seconds since the epoch (UTC) to packed local time, clamped.
int32_t UnixTimeToPacked(std::time_t seconds);
// The current local time packed (what crttime and modrtime hold).
int32_t PackedNow();
// The current local time as a date-time.
double NowDateTime();

// "yyyy-mm-dd hh:nn:ss" of a packed value; empty for 0 or an invalid value.
std::string PackedToText(int32_t packed);
// The same text written at d (room for 19 characters), without the seconds
// when seconds is false; returns the end. Writes nothing for 0 or an invalid
// value. For listings that write millions of times.
char* WritePackedTime(char* d, int32_t packed, bool seconds);
