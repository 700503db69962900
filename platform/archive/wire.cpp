/*
 * Writes and reads the helper's wire format. The put functions append little-endian bytes and the
 * get functions rebuild numbers from them. The append functions build whole request, entry and
 * closing records in the order wire.h lays out. describe turns a status into text for both sides.
 */
#include "platform/archive/wire.h"

#include <algorithm>

namespace kodal::archive::wire {

void putU16(std::string& out, uint16_t v)
{
    // Low byte first: 0x1234 appends 0x34, then 0x12.
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>(v >> 8);
}

void putU32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xff);
}

void putU64(std::string& out, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xff);
}

uint16_t getU16(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    // The unsigned char view keeps bytes above 0x7f from sign-extending; bytes 0x34, 0x12 give
    // 0x1234.
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint32_t getU32(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    uint32_t v = 0;
    // Starts at the highest-addressed byte and shifts each earlier one in below it, so b[0] ends
    // up least significant.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | b[i];
    return v;
}

uint64_t getU64(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | b[i];
    return v;
}

void appendRequest(std::string& out, std::string_view path)
{
    // The length goes out as 32 bits; the helper refuses any request longer than kMaxPathBytes and
    // ends.
    putU32(out, static_cast<uint32_t>(path.size()));
    out += path;
}

void appendEntry(std::string& out, const Entry& e)
{
    out += kEntry;
    putU32(out, static_cast<uint32_t>(e.name.size()));
    out += e.name;
    // Size and mtime travel as their two's-complement bits, so -1 goes out as eight 0xff bytes.
    putU64(out, static_cast<uint64_t>(e.size));
    putU64(out, static_cast<uint64_t>(e.mtime));
    out += static_cast<char>(e.folder ? 1 : 0);
}

void appendDone(std::string& out, const ListResult& r)
{
    out += kDone;
    // The status enumerator's value, sent as a single byte.
    out += static_cast<char>(r.status);
    putU64(out, r.entries);
    // Caps keep each length within its u16 prefix and the record bounded: a 2000-byte message
    // sends length 1024 and only its first 1024 bytes.
    const std::size_t formatBytes = std::min<std::size_t>(r.format.size(), 255);
    putU16(out, static_cast<uint16_t>(formatBytes));
    out.append(r.format, 0, formatBytes);
    const std::size_t messageBytes = std::min<std::size_t>(r.message.size(), 1024);
    putU16(out, static_cast<uint16_t>(messageBytes));
    out.append(r.message, 0, messageBytes);
}

} // namespace kodal::archive::wire

namespace kodal::archive {

// Both sides of the helper name statuses: kept with what they share.
const char* describe(ListStatus status)
{
    switch (status) {
    case ListStatus::Listed:
        return "listed";
    case ListStatus::NotArchive:
        return "not an archive of a kind Kodal reads";
    case ListStatus::Damaged:
        return "damaged";
    case ListStatus::TooManyEntries:
        return "too many entries";
    case ListStatus::NameTooLong:
        return "an entry's name is too long";
    case ListStatus::Unreadable:
        return "cannot be read";
    case ListStatus::Stopped:
        return "stopped";
    }
    // Returned for a value that matches none of the cases above.
    return "?";
}

} // namespace kodal::archive
