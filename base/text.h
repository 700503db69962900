// Small operations on texts: trimming, splitting, line breaks and wildcard
// masks. Texts are UTF-8; positions count from 1.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Removes leading and trailing characters with codes 0 to 32.
std::string TrimText(std::string_view text);

// Every character below code 32 becomes a blank.
std::string ReplaceControlChars(std::string_view text);

// A text edited in a window (lines end with LF) in the line breaks of the
// text it was made from: when stored breaks lines with CR LF (descriptions
// made on Windows), so does the result.
std::string KeepLineBreaks(std::string_view edited, std::string_view stored);

// Splits text at every separator into target (cleared first), trimming each
// part when trim is set and dropping empty parts when skipEmpty is set.
// Returns the number of entries. An empty separator splits nothing: the whole
// text is the only part.
int SplitText(std::string_view text, std::string_view separator, std::vector<std::string>& target,
              bool trim, bool skipEmpty);

// The text inside the first "[" ... "]" (at most 255 characters), trimmed; a
// text without brackets is only trimmed.
std::string BracketText(std::string_view text);

// Wildcard match, exact characters: "*" any run (also none), "?" one
// character, that is one UTF-8 sequence or one byte that is not part of one.
// Callers wanting case-insensitive matching lower-case both sides. A mask
// ending in two or more stars needs at least one character for them ("a**"
// matches "ab" but not "a"), while "a*" matches "a". Time is linear for
// ordinary masks and never worse than name length times mask length.
bool MatchMask(std::string_view name, std::string_view mask);
