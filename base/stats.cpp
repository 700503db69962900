/*
 * Holds the process-wide Statistics pointer, which falls back to a do-nothing instance, so
 * statistics() never yields null.
 */
#include "base/stats.h"

namespace {

Statistics g_nullStatistics;
Statistics* g_statistics = &g_nullStatistics;

} // namespace

void Statistics::add(std::string_view name, int64_t delta)
{
    setInt(name, getInt(name, 0) + delta);
}

Statistics& statistics()
{
    return *g_statistics;
}

void setStatistics(Statistics* stats)
{
    g_statistics = stats ? stats : &g_nullStatistics;
}
