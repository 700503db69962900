// Usage statistics ("Stat/" values of the settings). The engine counts events
// through this interface; the settings store installs its implementation once
// it is loaded, and until then (or in tests) counts go nowhere. Names are given
// without the "Stat/" prefix ("EXPT", "EXPT.LOG").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class Statistics
{
public:
    virtual ~Statistics() = default;

    virtual int64_t getInt(std::string_view /*name*/, int64_t fallback) { return fallback; }
    virtual void setInt(std::string_view /*name*/, int64_t /*value*/) {}
    virtual std::string getText(std::string_view /*name*/, std::string_view fallback)
    {
        return std::string(fallback);
    }
    virtual void setText(std::string_view /*name*/, std::string_view /*value*/) {}

    // getInt(name, 0) + delta, written back; a missing counter starts at 0.
    virtual void add(std::string_view name, int64_t delta);
};

// The process-wide statistics; never null (a do-nothing one until installed).
Statistics& statistics();
// Installs stats (null restores the do-nothing one). The caller keeps ownership.
void setStatistics(Statistics* stats);
