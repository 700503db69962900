// Placing files without losing any: renames that never replace, copies
// made under a hidden name and put in place only when whole, and moving to the
// desktop trash (freedesktop.org layout) with its info file written first.
#pragma once

#include <string>
#include <string_view>

// rename() that never replaces an existing entry (EEXIST in err then):
// replacing would silently destroy another image or category.
bool renameNoReplace(const std::string& from, const std::string& to, int* err);

// folder + "/" + base + ext, or with " (2)", " (3)" ... before ext when taken.
std::string freePath(const std::string& folder, const std::string& base, std::string_view ext);

// Copies a file or a folder tree to a path that does not exist yet, files
// synced. Links are copied as links and never followed; FIFOs and devices are
// left out. errno tells why it failed.
bool copyTree(const std::string& from, const std::string& to);

// Copies from into folder under the first free name base + ext (freePath):
// the copy is made under a hidden temporary name and renamed when whole, so a
// half-made copy never shows under a real name. made gets the new path, error
// why nothing was copied.
bool copyInto(const std::string& from, const std::string& folder, const std::string& base,
              std::string_view ext, std::string* made, std::string* error);

// Moves path (a file or folder) to the freedesktop trash: the home trash
// ($XDG_DATA_HOME/Trash) or, on another file system, its top directory's
// ".Trash-<uid>". False (nothing moved) when no trash takes it.
bool moveToTrash(const std::string& path, std::string* error = nullptr);
