/*
 * Implements the path text helpers declared in paths.h: trimming and collapsing separators,
 * joining parts, and converting between backslash logical paths, native paths and shown paths.
 * Both JoinPath overloads pass their parts as views to joinParts, which trims separators at each
 * joint before appending. Every conversion only replaces characters in a copy of its input;
 * nothing here touches the file system.
 */
#include "base/paths.h"

#include <span>

namespace {

bool isSeparator(char c, int flags)
{
    return (c == '/' && (flags & SepSlash)) || (c == '\\' && (flags & SepBackslash));
}

std::string joinParts(std::span<const std::string_view> parts, char separator, int flags)
{
    std::string result;
    // Index of the last part; the last part keeps its trailing separators and gets none appended.
    const std::size_t last = parts.empty() ? 0 : parts.size() - 1;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::string part(parts[i]);
        if (i != last) {
            // For example, joining {"a/", "/b"} with '/' and SepSlash turns "a/" into "a" and then
            // "a/".
            part = ExcludeTrailingSeparators(part, flags);
            part += separator;
        }
        // The first part keeps its leading separators, so "/root" stays absolute. A middle part
        // that is empty or all separators becomes just the separator here, which this trim
        // removes.
        if (i > 0)
            part = ExcludeLeadingSeparators(part, flags);
        result += part;
    }
    return result;
}

} // namespace

std::string ExcludeTrailingSeparators(std::string_view text, int flags)
{
    std::size_t end = text.size();
    while (end > 0 && isSeparator(text[end - 1], flags))
        --end;
    return std::string(text.substr(0, end));
}

std::string ExcludeLeadingSeparators(std::string_view text, int flags)
{
    std::size_t begin = 0;
    while (begin < text.size() && isSeparator(text[begin], flags))
        ++begin;
    return std::string(text.substr(begin));
}

std::string IncludeTrailingChar(std::string_view text, char c)
{
    std::string out(text);
    if (out.empty() || out.back() != c)
        out += c;
    return out;
}

std::string CollapseSeparators(std::string_view text, int firstPos, int flags)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // i is 0-based and firstPos is 1-based: with firstPos 3, indices 0 and 1 are copied
        // unchanged. A firstPos of 0 or 1 collapses from the start.
        const bool beforeFirst = static_cast<long long>(i) + 1 < static_cast<long long>(firstPos);
        // A separator is dropped only when the character before it is also a separator, so each
        // run keeps its first character.
        if (!beforeFirst && i > 0 && isSeparator(text[i], flags) && isSeparator(text[i - 1], flags))
            continue;
        out += text[i];
    }
    return out;
}

std::string JoinPath(std::initializer_list<std::string_view> parts, char separator, int flags)
{
    return joinParts(std::span<const std::string_view>(parts.begin(), parts.size()), separator,
                     flags);
}

std::string JoinPath(const std::vector<std::string>& parts, char separator, int flags)
{
    // The views point into parts, which outlives the call; joinParts copies each part before
    // changing it.
    const std::vector<std::string_view> views(parts.begin(), parts.end());
    return joinParts(views, separator, flags);
}

std::string NativePath(std::string_view logical)
{
    std::string out(logical);
#ifndef _WIN32
    for (char& c : out) {
        if (c == '\\')
            c = '/';
    }
#endif
    return out;
}

std::string LogicalPath(std::string_view native)
{
    std::string out(native);
    for (char& c : out) {
        if (c == '/')
            c = '\\';
    }
    return out;
}

std::string ShownPath(std::string_view logical, std::string_view separator)
{
    // With an empty or backslash separator the logical form is already the shown form.
    if (separator.empty() || separator == "\\")
        return std::string(logical);
    std::string out;
    out.reserve(logical.size());
    for (const char c : logical) {
        if (c == '\\')
            out += separator;
        else
            out += c;
    }
    return out;
}

std::string LogicalFromShown(std::string_view shown, std::string_view separator)
{
    // Only a single-character separator is mapped back; a shown path using a longer separator
    // comes back unchanged.
    if (separator.size() != 1 || separator == "\\")
        return std::string(shown);
    std::string out(shown);
    for (char& c : out) {
        if (c == separator.front())
            c = '\\';
    }
    return out;
}
