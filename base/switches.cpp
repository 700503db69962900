/*
 * Parses start switches and image-file arguments, and turns switches and held keys into the global
 * mode flags. ApplyStartSwitches also copies switches and keys into file-level state, so the
 * argument-less ApplyDebugSwitches can apply them later; called before it, that overload sees only
 * defaults, all false. CommandLineText only formats arguments as text.
 */
#include "base/switches.h"

#include "base/globals.h"
#include "platform/text/utf8.h"

#include <algorithm>
#include <string_view>

namespace {

bool isSwitch(const std::string& arg, std::string_view name, bool exactCase)
{
    // The size check requires exactly one prefix character before the name: "-logs" and "/LOGS"
    // match, "-logsx" does not.
    if (arg.size() != name.size() + 1 || (arg[0] != '-' && arg[0] != '/'))
        return false;
    const std::string_view rest = std::string_view(arg).substr(1);
    return exactCase ? rest == name : kodal::text::equalsNoCase(rest, name);
}

StartSwitches g_switches;
StartKeys g_keys;

} // namespace

StartSwitches ParseSwitches(const std::vector<std::string>& args)
{
    StartSwitches s;
    for (const std::string& arg : args) {
        // "-lp:" is tested first, is case-sensitive and takes only '-'; a later one overwrites an
        // earlier one.
        if (arg.compare(0, 4, "-lp:") == 0)
            s.languageOverride = arg.substr(4);
        else if (isSwitch(arg, "logs", false))
            s.logs = true;
        else if (isSwitch(arg, "clear", false))
            s.clear = true;
        else if (isSwitch(arg, "notip", false))
            s.notip = true;
        else if (isSwitch(arg, "debi", false))
            s.debi = true;
        else if (isSwitch(arg, "Tak!", true))
            s.tak = true;
    }
    return s;
}

void ApplyStartSwitches(const StartSwitches& switches, StartKeys keys)
{
    // Shift alone is enough for log mode.
    LogMode = switches.logs || keys.shift;
    ClearMode = switches.clear;
    NoTipsMode = switches.notip;
    LanguageOverride = switches.languageOverride;
    g_switches = switches;
    g_keys = keys;
}

void ApplyDebugSwitches(const StartSwitches& switches, StartKeys keys)
{
    // Both Ctrl and Shift must be held.
    const bool developerKeys = keys.ctrl && keys.shift;
    DebugInfoMode = switches.debi || developerKeys;
    PreviewMode = switches.tak || developerKeys;
}

void ApplyDebugSwitches()
{
    ApplyDebugSwitches(g_switches, g_keys);
}

std::string CommandLineText(const std::vector<std::string>& argv)
{
    std::string line;
    for (std::size_t i = 0; i < argv.size(); ++i) {
        if (i > 0)
            line += ' ';
        const std::string& arg = argv[i];
        // An empty argument is written as "" so it stays visible in the line.
        if (arg.empty() || arg.find_first_of(" \t") != std::string::npos)
            line += '"' + arg + '"';
        else
            line += arg;
    }
    return line;
}

std::vector<std::string> ImageFileArguments(const std::vector<std::string>& args,
                                            const std::string& workingFolder)
{
    static constexpr std::string_view Ending = ".fsi.kvs";
    std::vector<std::string> files;
    for (const std::string& arg : args) {
        // The name needs at least one character before the ending, so ".fsi.kvs" alone is skipped.
        if (arg.size() <= Ending.size())
            continue;
        const std::string_view tail = std::string_view(arg).substr(arg.size() - Ending.size());
        // Only the argument's ASCII capitals are lowered and the ending is lower-case, so
        // ".FSI.KVS" matches.
        const bool image = std::equal(tail.begin(), tail.end(), Ending.begin(), [](char a, char b) {
            return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
        });
        if (!image)
            continue;
        // Relative names get exactly one '/' at the joint: "/home/u" and "a.fsi.kvs" give
        // "/home/u/a.fsi.kvs".
        if (arg.front() == '/' || workingFolder.empty())
            files.push_back(arg);
        else
            files.push_back(workingFolder + (workingFolder.back() == '/' ? "" : "/") + arg);
    }
    return files;
}
