// The lines kodal-cli diff and rescan print for an image difference: "+",
// "-" and "~" lines and a count, or with tsv one tab-separated line each.
#pragma once

#include "core/catalog/imagediff.h"

#include <iosfwd>

void writeDiffLines(const ImageDiff& diff, bool tsv, std::ostream& out);
