// A file's content checksum: XXH3-128 of every byte, fast enough that reading
// the disc is what costs. It tells a changed file from the same one; it is no
// defence against files made to collide.
#pragma once

#include <cstdint>
#include <string>

struct ContentHash
{
    uint64_t low = 0;
    uint64_t high = 0;
    bool operator==(const ContentHash&) const = default;
    // 32 hexadecimal digits, high half first (as xxhsum -H2 prints it).
    std::string hex() const;
};

// Reads the open file from where it stands to its end into *out. False when a
// read fails (errno tells why). bytes, when given, receives what was read.
bool HashFileContent(int fd, ContentHash* out, uint64_t* bytes = nullptr);
