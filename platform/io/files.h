// Careful file I/O, the ground every reader and writer of Kodal stands on:
// only regular files are opened for reading (a FIFO, socket or device named by
// a hostile catalogue or description never blocks the caller), short reads,
// short writes and EINTR are retried, nothing is read past a caller's cap, and
// every failure comes back with the file's name and the system's reason.
// Atomic replacement of whole files is in atomicfile.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// What a file operation came to. code is the errno of the failure (0: done);
// message names the file and the system's reason, as the user is shown it:
// cannot write "/x/y.fsi.kvs": No space left on device
struct [[nodiscard]] FileResult
{
    int code = 0;
    std::string message;

    bool ok() const { return code == 0; }
};

// The failure `what "path": reason`; errorNumber 0 counts as EIO.
FileResult fileFailure(std::string_view what, std::string_view path, int errorNumber);

// The system's text of an errno value ("No space left on device").
std::string systemErrorText(int errorNumber);

// Opens a regular file for reading (following symbolic links to it) and
// returns its descriptor, or -1. The caller owns the descriptor. size receives
// the file's size at opening.
int openRegularFile(const std::string& path, std::uint64_t& size);

// Reads up to count bytes at the current position into buf; returns the bytes
// read (fewer only at end of file) or -1 on an error (errno tells which).
long long readFully(int fd, char* buf, std::size_t count);
// The same at a file offset, leaving the position alone.
long long readFullyAt(int fd, char* buf, std::size_t count, std::uint64_t offset);

// Reads a whole regular file of at most cap bytes (sizes of /proc and /sys
// files are not trusted: it reads to the end). False when it cannot be opened,
// read, or holds more than cap bytes.
bool readSmallFile(const std::string& path, std::size_t cap, std::string& out);

// The first line of a small file, without its line end ("1\n" gives "1").
bool readFirstLine(const std::string& path, std::string& out);

// Writes all of bytes at fd's position; path names the file in a failure.
FileResult writeFully(int fd, std::string_view bytes, std::string_view path);

// Makes what was written to fd durable (fsync).
FileResult syncFile(int fd, std::string_view path);

// Makes the entries of a folder durable (new names, renames). File systems
// that cannot sync a folder count as done.
FileResult syncFolder(const std::string& folder);

// Something is at path, following links (a link to nothing is not).
bool pathExists(const std::string& path);
// The name path is taken, even by a link that leads nowhere: a new file may
// not be placed there.
bool nameTaken(const std::string& path);
// path is a folder, or a link to one.
bool isFolder(const std::string& path);
// The name path is taken by something that is not a folder (a link counts as
// itself, wherever it leads).
bool isNonFolderEntry(const std::string& path);

// The process's current folder.
bool currentFolder(std::string& out);

// path with every link and "." / ".." resolved, or path itself when it cannot
// be resolved (it does not exist, say).
std::string realPathOr(const std::string& path);

// The folder part of a native path ("." for a bare name, "/" for "/x").
std::string folderOfPath(const std::string& path);
// The last name of a native path (the path itself when it has no "/").
std::string fileNameOfPath(const std::string& path);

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
