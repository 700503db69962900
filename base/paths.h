// Paths as texts: separators, joining, and the logical (backslash) paths of
// catalogues against the native paths of the file system.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// Separator flags: which characters count as path separators.
inline constexpr int SepSlash = 1;
inline constexpr int SepBackslash = 2;
inline constexpr int SepBoth = 3;

std::string ExcludeTrailingSeparators(std::string_view text, int flags);
std::string ExcludeLeadingSeparators(std::string_view text, int flags);
// The text ending with c: an empty text gives c alone.
std::string IncludeTrailingChar(std::string_view text, char c);
// Reduces runs of separators to their first character from firstPos (1-based)
// on; the characters before firstPos are kept, so "\\server" and "C:" survive.
std::string CollapseSeparators(std::string_view text, int firstPos, int flags);

// Joins parts with one separator at each joint: every part but the last loses
// its trailing separators and gets separator appended, every part but the first
// loses its leading ones. An empty middle part contributes nothing.
std::string JoinPath(std::initializer_list<std::string_view> parts, char separator, int flags);
std::string JoinPath(const std::vector<std::string>& parts, char separator, int flags);

// Logical catalogue paths (images, settings, lending keys, walk callbacks) use
// the backslash; the file system wants native paths.
std::string NativePath(std::string_view logical);
std::string LogicalPath(std::string_view native);
// A logical path as a person sees it: each backslash becomes separator (the
// separator shown, "/" on Linux unless set otherwise), and back.
std::string ShownPath(std::string_view logical, std::string_view separator);
std::string LogicalFromShown(std::string_view shown, std::string_view separator);
