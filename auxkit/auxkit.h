// auxkit: the small shared library of volume, drive-door, text and file-name
// functions that Kodal loads at start. Seventeen exports, nothing else visible.
//
// Texts are UTF-8. In-strings are read only; out-strings belong to the caller
// and are only written by the library (both sides share one C++ run time and
// heap). No export throws; failures come back as false, 255, -1 or no effect.
//
// Drives on Linux are paths: a mount point, any path on the volume, or an
// optical device such as /dev/sr0. A Windows "X:" argument is accepted and
// never found.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#define AUXKIT_API __attribute__((visibility("default")))

extern "C" {

// One-line description, beginning "Kodal Additional functions Module, build 9 D561B".
AUXKIT_API void GetModuleInfo(std::string* info);
// -1: this is not a Windows platform.
AUXKIT_API int GetWindowsVersion();

// True when the text has strictly fewer junk characters (controls, stray
// symbols) than letters; an empty text or a tie gives false.
AUXKIT_API bool CountLetters(std::string_view text);

// The beginning of a regular file as raw bytes, limited by bytes and by line
// feeds (-1 = no limit). 0 on success, 255 with an empty content on failure.
AUXKIT_API int GetTextContent(std::string_view fileName, std::string* content, int maxBytes,
                              int maxLines);
// The first lineCount lines of a regular file; content stays empty on failure.
AUXKIT_API void GetTextFileContentNLines(std::string_view fileName, int lineCount,
                                         std::string* content);

// Case rules for names. Flags: 256 underscores to blanks, 1 all capitals, 2 all
// small, 4 first letter capital, 8 each word capital.
AUXKIT_API void StrRChange(std::string_view text, int flags, std::string* result);

// The nine characters a Windows file name may not hold: \ / : * ? " < > |
AUXKIT_API bool HaveFileNameWrongChars(std::string_view name);
AUXKIT_API void DeleteFileNameWrongChars(std::string_view name, std::string* result);
AUXKIT_API void ReplaceFileNameWrongChars(std::string_view name, char replacement,
                                          std::string* result);
// Path forms: "C:\" drive part and backslash-separated components treated one by
// one; the separators stay, a slash counts as a wrong character.
AUXKIT_API bool HaveFileNameWrongCharsF(std::string_view path);
AUXKIT_API void DeleteFileNameWrongCharsF(std::string_view path, std::string* result);
AUXKIT_API void ReplaceFileNameWrongCharsF(std::string_view path, char replacement,
                                           std::string* result);

// 32-bit serial of the volume holding path; the out value is untouched on false.
AUXKIT_API bool GetSerialNumber(std::string_view path, std::uint32_t* serial);
// Label of the volume holding root (possibly empty); untouched on false.
AUXKIT_API bool GetLabel(std::string_view root, std::string* label);

// Optical drive door: action 0 opens (unmounting the disc first), 1 closes,
// others do nothing. An empty or missing drive means the current folder's.
AUXKIT_API void CDD(std::string_view drive, int action);
// A disc is in the optical drive. Empty drive: false.
AUXKIT_API bool MCI_MediaPresent(std::string_view drive);
// The drive has its medium (a mounted volume, or an optical drive with a
// disc). Empty drive: the current folder's.
AUXKIT_API bool DiskIsIn(std::string_view drive);

} // extern "C"
