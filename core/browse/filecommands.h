// The File menu's commands over the image registry: opening image files,
// saving the shown image under another name, and the window title that marks
// a changed image.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// "Open...": remembers the first file's folder in "paths/fsiopen" and loads
// the files with the progress window. The slot to show, -1 for none.
int32_t OpenImageFiles(const std::vector<std::string>& files);

// Image files given on the command line: loaded with the progress window;
// the slot to show is the last file's, also when it was loaded already
// (-1 when it could not be loaded). Each file that is no image is logged and
// told to the user ("wrong FSI format").
int32_t OpenGivenImageFiles(const std::vector<std::string>& files);

// "Save as...": the slot's image file becomes file, which is saved, and its
// folder goes to "paths/fsiopen". SaveFSI's result; SAVEFSI_NO_IMAGE with no
// loaded slot or an empty name.
int32_t SaveImageAs(int32_t slot, const std::string& file);

// The main window's title: base alone with no image shown, else
// base + " - " + the image's name, with " *" after it while it has changes
// not saved.
std::string MainWindowTitle(std::string_view base, int32_t slot);
