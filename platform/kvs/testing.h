// Hooks the tests use to reach failure paths of the store library that real
// disks rarely show. Not part of the program's interface.
#pragma once

#include "platform/kvs/kvs.h"

#include <cstdint>

namespace kvs::testing {

// Every later save writes at most that many bytes into its temporary file and
// then fails as a full disk would (-1: no failure, the default).
KVS_API void setWriteFailureAfter(int64_t bytes);

} // namespace kvs::testing
