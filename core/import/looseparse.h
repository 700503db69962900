// Numbers and dates as other programs print them for people: sizes with
// thousands separators, decimal commas and units ("852,00 byte", "2,29 Kb",
// "1.1 Mb", "1 234 567"), dates in several orders and with month names in
// several languages ("12 January 2003", "12. Januar 2003", "3/7/2004 2:05 PM",
// "2004.03.07 14:05").
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Bytes; nullopt when the text is no size (negative, too large, no digits).
std::optional<int64_t> ParseSizeText(std::string_view text);

// A date with an optional time as a packed local date-time; 0 when the text
// is empty or no real date. dayFirst decides "03/07/2004" (7 March when
// false, as en-US writes it; 3 July when true); dotted and dashed forms are
// always day first.
int32_t ParseDateText(std::string_view text, bool dayFirst = false);

// Seconds since 1970 (UTC) as packed local time; 0 for 0.
int32_t PackedFromUnix(int64_t seconds);
