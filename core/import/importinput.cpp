/*
 * Turns a file or a block of memory into a stream of bytes for the readers, decompressing gzip on
 * the way. fill() refills the single buffer m_buffer, and read(), line() and peek() all hand bytes
 * out from it at m_at, so a peek before any read leaves the bytes in place. The first fill decides
 * from two magic bytes whether the data is gzip; after that, rawRead feeds either the buffer
 * directly or zlib's input. Every fill adds its output to m_out and fails once it passes m_max,
 * and an error stays in m_error, so every later fill returns nothing.
 */
#include "core/import/importinput.h"

#include "platform/io/files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

namespace {

// Size of each raw read and of each refill of decompressed bytes: 256 KiB.
constexpr std::size_t kChunk = std::size_t{256} << 10;

// Rounds down to whole MiB: the 4 MiB line limit reads "4 MB", and the default input limit reads
// "65536 MB".
std::string megabytes(uint64_t bytes)
{
    return std::to_string(bytes >> 20) + " MB";
}

} // namespace

// zlib's stream and its buffer of compressed input; ready is set only after inflateInit2
// succeeded, so the destructor never ends a stream that was not initialised.
struct ImportInput::Inflater
{
    z_stream z{};
    std::string in = std::string(kChunk, '\0');
    bool ready = false;
    ~Inflater()
    {
        if (ready)
            inflateEnd(&z);
    }
};

ImportInput::ImportInput() = default;

ImportInput::~ImportInput()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool ImportInput::open(const std::string& path, uint64_t maxBytes)
{
    std::uint64_t size = 0;
    m_fd = openRegularFile(path, size);
    if (m_fd < 0) {
        m_error = "cannot be read: " + systemErrorText(errno);
        return false;
    }
    m_fileSize = size;
    m_max = maxBytes;
    return true;
}

void ImportInput::openMemory(std::string_view bytes, uint64_t maxBytes)
{
    m_fromMemory = true;
    m_memory = bytes;
    m_fileSize = bytes.size();
    m_max = maxBytes;
}

uint64_t ImportInput::fileBytesRead() const
{
    return m_fileRead;
}

std::size_t ImportInput::rawRead(char* buffer, std::size_t n)
{
    if (m_fromMemory) {
        // k is bounded by what is left, so m_memoryAt never passes the end, and an exhausted
        // buffer gives 0.
        const std::size_t k = std::min(n, m_memory.size() - m_memoryAt);
        if (k != 0)
            std::memcpy(buffer, m_memory.data() + m_memoryAt, k);
        m_memoryAt += k;
        m_fileRead += k;
        return k;
    }
    if (m_fd < 0)
        return 0;
    const long long got = readFully(m_fd, buffer, n);
    if (got < 0) {
        m_error = "cannot be read: " + systemErrorText(errno);
        return 0;
    }
    m_fileRead += static_cast<uint64_t>(got);
    return static_cast<std::size_t>(got);
}

std::size_t ImportInput::fill()
{
    m_buffer.clear();
    m_at = 0;
    if (m_eof || failed())
        return 0;
    if (!m_inflater && m_fileRead == 0) {
        // The first read decides whether the file is compressed.
        m_buffer.resize(kChunk);
        const std::size_t got = rawRead(m_buffer.data(), kChunk);
        m_buffer.resize(got);
        // 0x1f 0x8b is the gzip magic, and 16 + MAX_WBITS makes zlib expect a gzip header and
        // trailer. The bytes already read become the first compressed input instead of output.
        if (got >= 2 && static_cast<unsigned char>(m_buffer[0]) == 0x1f &&
            static_cast<unsigned char>(m_buffer[1]) == 0x8b) {
            m_gzip = true;
            m_inflater = std::make_unique<Inflater>();
            if (inflateInit2(&m_inflater->z, 16 + MAX_WBITS) != Z_OK) {
                m_error = "cannot be decompressed";
                return 0;
            }
            m_inflater->ready = true;
            m_inflater->in.assign(m_buffer);
            m_inflater->z.next_in = reinterpret_cast<Bytef*>(m_inflater->in.data());
            m_inflater->z.avail_in = static_cast<uInt>(m_inflater->in.size());
            m_buffer.clear();
        } else {
            if (got == 0)
                m_eof = true;
            m_out += got;
            if (m_out > m_max) {
                m_error = "is larger than " + megabytes(m_max);
                m_buffer.clear();
                return 0;
            }
            return got;
        }
    }
    if (!m_gzip) {
        m_buffer.resize(kChunk);
        const std::size_t got = rawRead(m_buffer.data(), kChunk);
        m_buffer.resize(got);
        if (got == 0)
            m_eof = true;
        m_out += got;
        if (m_out > m_max) {
            m_error = "is larger than " + megabytes(m_max);
            m_buffer.clear();
            return 0;
        }
        return got;
    }
    z_stream& z = m_inflater->z;
    m_buffer.resize(kChunk);
    z.next_out = reinterpret_cast<Bytef*>(m_buffer.data());
    z.avail_out = static_cast<uInt>(kChunk);
    // Loops until at least one byte came out: compressed input can be consumed without producing
    // output, and returning 0 would read as the end.
    while (z.avail_out == kChunk) {
        if (z.avail_in == 0) {
            const std::size_t got = rawRead(m_inflater->in.data(), m_inflater->in.size());
            if (failed())
                return 0;
            if (got == 0) {
                m_eof = true;
                break;
            }
            z.next_in = reinterpret_cast<Bytef*>(m_inflater->in.data());
            z.avail_in = static_cast<uInt>(got);
        }
        // Z_BUF_ERROR only means no progress was possible with the current buffers; the loop then
        // reads more input.
        const int r = inflate(&z, Z_NO_FLUSH);
        if (r == Z_STREAM_END) {
            // Another member may follow (files joined with cat).
            if (inflateReset(&z) != Z_OK) {
                m_error = "cannot be decompressed";
                return 0;
            }
        } else if (r != Z_OK && r != Z_BUF_ERROR) {
            m_error = "is damaged (its compressed data cannot be read)";
            return 0;
        }
    }
    // For example, 196608 bytes of avail_out left of 262144 give 65536 bytes this time; at the end
    // of the input it can be 0, which ends the stream.
    const std::size_t got = kChunk - z.avail_out;
    m_buffer.resize(got);
    m_out += got;
    if (m_out > m_max) {
        m_error = "decompresses to more than " + megabytes(m_max);
        m_buffer.clear();
        return 0;
    }
    return got;
}

std::size_t ImportInput::read(char* buffer, std::size_t n)
{
    std::size_t done = 0;
    while (done < n) {
        // Copies across as many refills as needed; a short count means the end of the data or an
        // error.
        if (m_at >= m_buffer.size() && fill() == 0)
            break;
        const std::size_t k = std::min(n - done, m_buffer.size() - m_at);
        std::memcpy(buffer + done, m_buffer.data() + m_at, k);
        m_at += k;
        done += k;
    }
    return done;
}

std::string_view ImportInput::peek(std::size_t n)
{
    if (m_at >= m_buffer.size() && fill() == 0)
        return {};
    // Enough for telling formats apart: what the first chunk holds.
    const std::size_t k = std::min(n, m_buffer.size() - m_at);
    return std::string_view(m_buffer).substr(m_at, k);
}

bool ImportInput::line(std::string& out, std::size_t maxLength)
{
    out.clear();
    bool any = false;
    for (;;) {
        // A last line without a line break is still returned; at the very end, or after an error,
        // the result is false.
        if (m_at >= m_buffer.size() && fill() == 0)
            return any && !failed();
        any = true;
        const char* begin = m_buffer.data() + m_at;
        const std::size_t left = m_buffer.size() - m_at;
        const void* nl = std::memchr(begin, '\n', left);
        const std::size_t take =
            nl != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nl) - begin) : left;
        // The limit counts the whole line across refills, so a file with no line break fails once
        // it passes maxLength instead of growing out without bound.
        if (out.size() + take > maxLength) {
            m_error = "has a line longer than " + megabytes(maxLength);
            return false;
        }
        out.append(begin, take);
        m_at += take;
        if (nl != nullptr) {
            ++m_at;
            // A "\r\n" break leaves its "\r" in out, and it is dropped here.
            if (!out.empty() && out.back() == '\r')
                out.pop_back();
            return true;
        }
    }
}
