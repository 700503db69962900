// What the walks of an image's folders share (the search's walk and Go to's
// look-up of a hit's folders): each list is entered once, and no walk goes
// deeper than the navigation can follow, so a hostile image cannot make a
// walk loop or grow without bound. Entered once per folder: defined here so
// that the walk inlines it.
#pragma once

#include "platform/kvs/kvs.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kodal::search {

inline constexpr int32_t kMaxLevel = KVS_NAV_LEVELS - 1;

// One bit per node id: the lists a walk has entered. A list that holds an
// ancestor, or is shared by several folders, is walked once.
class WalkedLists
{
public:
    WalkedLists(std::vector<uint64_t>& bits, int32_t nodeCount) : m_bits(bits), m_count(nodeCount)
    {
        m_bits.assign((static_cast<std::size_t>(std::max(nodeCount, 0)) + 63) / 64, 0);
    }
    // True the first time a list is entered.
    bool enter(int32_t list)
    {
        if (list < 0 || list >= m_count)
            return false;
        uint64_t& word = m_bits[static_cast<std::size_t>(list) >> 6];
        const uint64_t bit = uint64_t{1} << (static_cast<unsigned>(list) & 63u);
        if (word & bit)
            return false;
        word |= bit;
        return true;
    }

private:
    std::vector<uint64_t>& m_bits;
    int32_t m_count;
};

} // namespace kodal::search
