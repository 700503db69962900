// The imported file as a stream of bytes: gzip-compressed files are
// decompressed on the way, and no more than a limit is ever produced, so a
// compressed bomb ends in a clear error rather than a full disk or memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class ImportInput
{
public:
    ImportInput();
    ~ImportInput();
    ImportInput(const ImportInput&) = delete;
    ImportInput& operator=(const ImportInput&) = delete;

    // Opens a file; false with error() set when it cannot be read.
    bool open(const std::string& path, uint64_t maxBytes);
    // Reads from memory instead (tests, fuzzing); the bytes must outlive it.
    void openMemory(std::string_view bytes, uint64_t maxBytes);

    // Up to n bytes; 0 at the end or on an error (then failed()).
    std::size_t read(char* buffer, std::size_t n);
    // The next line without its line break ("\n", "\r\n" or a lone "\r" at
    // the end); false at the end or when the line is longer than maxLength
    // (failed() then).
    bool line(std::string& out, std::size_t maxLength);
    // The first bytes, decompressed, without consuming them.
    std::string_view peek(std::size_t n);

    bool failed() const { return !m_error.empty(); }
    const std::string& error() const { return m_error; }
    bool compressed() const { return m_gzip; }
    uint64_t fileBytesRead() const; // of the file itself (for progress)
    uint64_t fileSize() const { return m_fileSize; }
    uint64_t bytesOut() const { return m_out; } // after decompression

private:
    std::size_t rawRead(char* buffer, std::size_t n);
    std::size_t fill(); // refills m_buffer; 0 at the end

    struct Inflater;
    int m_fd = -1;
    std::string_view m_memory;
    std::size_t m_memoryAt = 0;
    bool m_fromMemory = false;
    uint64_t m_fileSize = 0;
    uint64_t m_fileRead = 0;
    uint64_t m_out = 0;
    uint64_t m_max = 0;
    bool m_gzip = false;
    bool m_eof = false;
    std::unique_ptr<Inflater> m_inflater;
    std::string m_buffer; // decompressed bytes not yet handed out
    std::size_t m_at = 0;
    std::string m_error;
};
