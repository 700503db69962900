#include "platform/legacytext.h"

#include "platform/text/utf8.h"

#include <cerrno>
#include <iconv.h>

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

} // namespace

std::string DecodeLegacyText(std::string_view bytes, const char* codepage)
{
    if (kodal::text::isValidUtf8(bytes))
        return std::string(bytes);
    const iconv_t cd = ::iconv_open("UTF-8", codepage ? codepage : "CP1251");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::string(bytes);
    std::string out;
    // Single-byte code pages need at most three UTF-8 bytes per input byte.
    out.resize(bytes.size() * 3 + 16);
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    std::size_t used = 0;
    while (inLeft > 0) {
        char* dst = out.data() + used;
        std::size_t outLeft = out.size() - used;
        const std::size_t rc = ::iconv(cd, &in, &inLeft, &dst, &outLeft);
        used = out.size() - outLeft;
        if (rc != static_cast<std::size_t>(-1))
            break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
        } else if (errno == EILSEQ || errno == EINVAL) {
            // Undefined or truncated sequence: mark it and go on with the next byte.
            if (out.size() - used < sizeof kReplacement)
                out.resize(out.size() + 16);
            out.replace(used, 3, kReplacement, 3);
            used += 3;
            ++in;
            --inLeft;
        } else {
            break;
        }
    }
    // Stateful code pages may still hold a shift sequence to write.
    if (out.size() - used < 16)
        out.resize(used + 16);
    char* dst = out.data() + used;
    std::size_t outLeft = out.size() - used;
    if (::iconv(cd, nullptr, nullptr, &dst, &outLeft) != static_cast<std::size_t>(-1))
        used = out.size() - outLeft;
    ::iconv_close(cd);
    out.resize(used);
    return out;
}
