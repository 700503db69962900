// Texts and icons the list views show for catalogued objects: the size text
// and the file-type icon number. Shared by the content panel, the object
// properties, search results, HTML export and kodal-cli.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A byte count as a short text in decimal units (base 1000): up to 900 bytes
// the plain number, then KB, MB, GB (strings 3086-3088) with three significant
// digits, the fraction cut, not rounded ("1.05 KB", "0.90 KB", "1 KB"). Larger
// sizes stay in GB ("5000 GB"); no further unit words exist.
std::string SizeToText(int64_t bytes);

// Icon numbers of the shared icon lists.
inline constexpr int32_t ICON_FOLDER = 0;
inline constexpr int32_t ICON_OTHER = 8;

// The icon of a file name by its ending (letter case ignored); 8 when no
// ending matches. Folders use ICON_FOLDER.
int32_t FileTypeIcon(std::string_view name);
// The endings of one icon's class (".mp3", ".ogg" ...), in table order; none
// for a class without endings.
std::vector<std::string_view> FileTypeEndings(int32_t icon);
