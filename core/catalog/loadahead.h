// Whether Images_LoadAll loads images ahead on two threads (on by default).
// Benchmarks compare both ways.
#pragma once

void SetImagesLoadAhead(bool on);
