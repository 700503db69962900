// Icons of the main window: the desktop theme's by their freedesktop names,
// else Kodal's own SVG pictures (resources/icons), drawn sharp at any size
// and scale.
#pragma once

#include <QIcon>
#include <cstdint>

// themeName: the freedesktop icon name; own: the bundled picture's name
// (without ".svg").
QIcon KodalIcon(const char* themeName, const char* own);

// The content list's icons by the file-type number (0 folder; FileTypeIcon).
QIcon fileTypeIcon(int32_t number);
