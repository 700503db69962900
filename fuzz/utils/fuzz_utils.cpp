// Text utilities over arbitrary bytes: the wildcard matcher must agree with its
// recursive definition, and the separator and split helpers keep their
// promises. Input: name, a NUL byte, mask (the mask also serves as a text).
#include "base/logs.h"
#include "base/paths.h"
#include "base/text.h"
#include "platform/text/utf8.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Bytes of the character at s[i]: one UTF-8 sequence, or one byte that is not
// part of one.
std::size_t charLength(std::string_view s, std::size_t i)
{
    std::size_t next = i;
    kodal::text::decode(s, next);
    return next - i;
}

// The recursive definition, one character at a time, memoised so that hostile
// masks stay cheap here too.
class Reference
{
public:
    Reference(std::string_view name, std::string_view mask)
        : m_name(name), m_mask(mask), m_memo((name.size() + 1) * (mask.size() + 1), -1)
    {}

    bool match(std::size_t i, std::size_t j)
    {
        if (m_mask.substr(j) == "*")
            return true;
        if (i == m_name.size())
            return j == m_mask.size();
        if (j == m_mask.size())
            return false;
        int8_t& memo = m_memo[i * (m_mask.size() + 1) + j];
        if (memo < 0) {
            bool r;
            const std::size_t n = charLength(m_name, i);
            const std::size_t m = charLength(m_mask, j);
            if (m_mask[j] == '*')
                r = match(i, j + 1) || match(i + n, j);
            else if (m_mask[j] == '?')
                r = match(i + n, j + 1);
            else
                r = m_mask.substr(j, m) == m_name.substr(i, n) && match(i + n, j + m);
            memo = r ? 1 : 0;
        }
        return memo == 1;
    }

private:
    std::string_view m_name, m_mask;
    std::vector<int8_t> m_memo;
};

void check(bool ok)
{
    if (!ok)
        std::abort();
}

bool hasDoubleSeparator(std::string_view text, std::size_t from)
{
    for (std::size_t i = from + 1; i < text.size(); ++i) {
        const bool a = text[i - 1] == '/' || text[i - 1] == '\\';
        const bool b = text[i] == '/' || text[i] == '\\';
        if (a && b)
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find('\0');
    const std::string_view name = input.substr(0, std::min<std::size_t>(cut, 300));
    const std::string_view mask =
        cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1, 300);

    Reference reference(name, mask);
    check(MatchMask(name, mask) == reference.match(0, 0));

    std::vector<std::string> parts;
    const int count = SplitText(mask, ";", parts, true, true);
    check(count == static_cast<int>(parts.size()));
    for (const std::string& part : parts)
        check(!part.empty() && part.find(';') == std::string::npos && TrimText(part) == part);

    const std::string collapsed = CollapseSeparators(mask, 3, SepBoth);
    check(!hasDoubleSeparator(collapsed, 2) && collapsed.size() <= mask.size());

    const std::string joined = JoinPath({name, mask}, '\\', SepBoth);
    check(joined.size() <= name.size() + mask.size() + 1);

    const std::string bracket = BracketText(mask);
    check(bracket.size() <= mask.size() && TrimText(bracket) == bracket);
    for (char c : ReplaceControlChars(name))
        check(static_cast<unsigned char>(c) >= 32);

    // Date formats come from settings files: any text must format safely.
    (void)FormatTimeStamp(name);
    return 0;
}
