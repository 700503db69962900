// The program's folders: where it runs from, the per-user data folder, and the
// choice between them (a system-wide install is not writable, so Kodal keeps
// its files under the user's data folder, seeded from the install).
#pragma once

#include <string>

// Folder of the running program (from /proc/self/exe); empty when unknown.
std::string ExecutableFolder();
// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share.
std::string UserDataHome();
// The program folder when it is writable and not an install (an install has
// share/kodal/export.kvs beside it and none of its own); otherwise
// userDataHome + "/kodal",
// created and seeded from the installed share folder (exeFolder/../share/kodal)
// with what is missing there: Language, Help, export.kvs, and empty Images and
// Logs folders. perUser tells which was chosen.
std::string ChooseRootFolder(const std::string& exeFolder, const std::string& userDataHome,
                             bool* perUser = nullptr);
// Copies what root lacks from share (recursively, never overwriting); makes
// Images and Logs. False when root cannot be created.
bool SeedRootFolder(const std::string& root, const std::string& share);
