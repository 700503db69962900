// What the listing helper and the program say to each other over a socket.
// The program asks with the archive's path; the helper answers with one
// record per entry and a closing record. Everything the helper sends is
// checked by the program as hostile: a helper may have been taken over by
// the archive it read.
//
//   request:  u32 path length, path bytes
//   entry:    'E', u32 name length, name bytes, i64 size, i64 mtime, u8 folder
//   done:     'D', u8 status, u64 entries, u16 length + kind name,
//             u16 length + message
// Numbers are little-endian.
#pragma once

#include "platform/archive/entrylist.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kodal::archive::wire {

inline constexpr char kEntry = 'E';
inline constexpr char kDone = 'D';
// Paths longer than this are not asked for.
inline constexpr uint32_t kMaxPathBytes = 16384;

void putU16(std::string& out, uint16_t v);
void putU32(std::string& out, uint32_t v);
void putU64(std::string& out, uint64_t v);
uint16_t getU16(const char* p);
uint32_t getU32(const char* p);
uint64_t getU64(const char* p);

void appendRequest(std::string& out, std::string_view path);
void appendEntry(std::string& out, const Entry& e);
void appendDone(std::string& out, const ListResult& r);

} // namespace kodal::archive::wire
