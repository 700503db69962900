/*
 * Computes a file's XXH3-128 through the xxHash streaming state: created and reset, fed 1 MiB
 * blocks until end of file, then its digest split into the two halves that hex prints.
 */
#include "platform/contenthash.h"

#include <cerrno>
#include <memory>
#include <unistd.h>
#include <xxhash.h>

std::string ContentHash::hex() const
{
    static const char digits[] = "0123456789abcdef";
    std::string out(32, '0');
    for (int i = 0; i < 16; ++i) {
        // Digit i counts from the right: i = 0 puts high's lowest nibble at 15 and low's at 31, so
        // high fills the first 16 characters, most significant first.
        out[static_cast<std::size_t>(15 - i)] = digits[(high >> (4 * i)) & 15];
        out[static_cast<std::size_t>(31 - i)] = digits[(low >> (4 * i)) & 15];
    }
    return out;
}

bool HashFileContent(int fd, ContentHash* out, uint64_t* bytes)
{
    struct StateFree
    {
        // The deleter frees the state on every return path.
        void operator()(XXH3_state_t* s) const { XXH3_freeState(s); }
    };
    const std::unique_ptr<XXH3_state_t, StateFree> state(XXH3_createState());
    if (!state || XXH3_128bits_reset(state.get()) != XXH_OK) {
        // A failing create or reset is reported as ENOMEM, so callers that read errno get a
        // reason.
        errno = ENOMEM;
        return false;
    }
    // Large reads: the checksum keeps up with the disc, the system calls do not.
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    const std::unique_ptr<char[]> buffer(new char[kBlock]);
    uint64_t total = 0;
    for (;;) {
        const ssize_t got = ::read(fd, buffer.get(), kBlock);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            // On a read error, *out and *bytes are left untouched.
            return false;
        }
        if (got == 0)
            break;
        XXH3_128bits_update(state.get(), buffer.get(), static_cast<std::size_t>(got));
        // Counts what was hashed from the starting offset, not the file's size.
        total += static_cast<uint64_t>(got);
    }
    const XXH128_hash_t h = XXH3_128bits_digest(state.get());
    out->low = h.low64;
    out->high = h.high64;
    if (bytes != nullptr)
        *bytes = total;
    return true;
}
