// A hook the tests use to reach write failures that real disks rarely show.
// Not part of the program's interface. Every binary or library that links the
// careful-file unit holds its own copy of the hook: the store library's copy
// is reached through kvs::testing::setWriteFailureAfter (platform/kvs/testing.h).
#pragma once

#include <cstdint>

// Every later write through the unit puts at most that many bytes into any one
// file and then fails as a full disk would (ENOSPC). -1, the default: no failure.
void setFileWriteFailureAfter(int64_t bytes);
