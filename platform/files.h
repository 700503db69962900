// Small, careful file reads for the platform layer and auxkit: only regular
// files are opened (a FIFO, socket or device named by a hostile catalogue or
// description is never opened for reading and so never blocks the caller),
// short reads and EINTR are retried, and nothing is read past a caller's cap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Opens a regular file for reading (following symbolic links to it) and
// returns its descriptor, or -1. The caller owns the descriptor. size receives
// the file's size at opening.
int openRegularFile(const std::string& path, std::uint64_t& size);

// Reads up to count bytes at the current position into buf; returns the bytes
// read (fewer only at end of file) or -1 on an error.
long long readFully(int fd, char* buf, std::size_t count);

// Reads a whole regular file of at most cap bytes (sizes of /proc and /sys
// files are not trusted: it reads to the end). False when it cannot be opened,
// read, or holds more than cap bytes.
bool readSmallFile(const std::string& path, std::size_t cap, std::string& out);

// The first line of a small file, without its line end ("1\n" gives "1").
bool readFirstLine(const std::string& path, std::string& out);

// The process's current folder.
bool currentFolder(std::string& out);

// path with every link and "." / ".." resolved, or path itself when it cannot
// be resolved (it does not exist, say).
std::string realPathOr(const std::string& path);

// Closes fd on scope exit.
class FdCloser
{
public:
    explicit FdCloser(int fd) : m_fd(fd) {}
    ~FdCloser();
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};
