/*
 * Moves and copies entries without ever replacing one that is already there. copyInto builds a
 * copy with copyTree under a random hidden name in the destination folder, then asks freePath for
 * a name and places the copy with renameNoReplace, trying again when another writer takes that
 * name first. moveToTrash picks a trash folder on the item's own file system, since trashInto
 * moves only by rename. trashInto reserves a name by creating the info file exclusively before the
 * rename, and removes that info file again when the rename fails. Failures leave errno, or a text
 * built from it, for the caller.
 */
#include "platform/io/filemoves.h"

#include "platform/io/files.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Copies one regular file to a new path (never over an existing one), synced.
// errno tells why it failed.
bool copyFile(const std::string& from, const std::string& to, mode_t mode)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    // O_EXCL turns an entry already at to into a failure (EEXIST) instead of a target; only the
    // permission bits of mode are used.
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 07777);
    if (out < 0) {
        ::close(in);
        return false;
    }
    // err keeps the first failure's errno, because close and unlink below may change errno; it is
    // put back into errno at the end.
    int err = 0;
    char buf[1 << 16];
    for (;;) {
        // readFully returns less than the buffer only at end of file, so 0 ends the loop; a
        // negative count records errno before the break.
        const long long n = readFully(in, buf, sizeof buf);
        if (n < 0)
            err = errno;
        if (n <= 0)
            break;
        const FileResult w =
            writeFully(out, std::string_view(buf, static_cast<std::size_t>(n)), to);
        if (!w.ok()) {
            err = w.code;
            break;
        }
    }
    // The sync runs only when every byte was written, so a true return means the data reached the
    // disk.
    if (err == 0) {
        const FileResult s = syncFile(out, to);
        err = s.code;
    }
    // A close failure counts only when nothing failed earlier, so the first reason is the one
    // reported.
    if (::close(out) != 0 && err == 0)
        err = errno;
    ::close(in);
    // A half-written copy is removed so that nothing partial stays at to.
    if (err != 0) {
        ::unlink(to.c_str());
        errno = err;
    }
    return err == 0;
}

// Folder trash as freedesktop.org lays it out: files/ and info/ made when
// missing; false when it cannot be used.
bool prepareTrash(const std::string& trash)
{
    // Each of the three folders is made with owner-only access; one that already exists is
    // accepted, but lstat must show a real folder, so a symbolic link in its place is refused.
    for (const std::string& dir : {trash, trash + "/files", trash + "/info"}) {
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        struct stat st
        {
        };
        if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return false;
    }
    return true;
}

std::string homeTrash()
{
    // XDG_DATA_HOME counts only as an absolute path; an unset or relative one falls back to HOME,
    // and without an absolute HOME the result is empty and moveToTrash skips the home trash.
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/')
        return std::string(data) + "/Trash";
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/')
        return {};
    return std::string(home) + "/.local/share/Trash";
}

// The top directory of the file system path lies on.
std::string topDirectory(const std::string& path)
{
    struct stat st
    {
    };
    if (::lstat(path.c_str(), &st) != 0)
        return {};
    // Walks up one component at a time while the parent has the same device number. For
    // "/mnt/usb/a/b" on a file system mounted at /mnt/usb, the walk passes /mnt/usb/a and
    // /mnt/usb, sees another device at /mnt and returns "/mnt/usb".
    std::string top = path;
    for (;;) {
        const std::size_t cut = top.find_last_of('/');
        // A path with no slash, or with only a leading one, has "/" as its parent.
        const std::string parent = cut == 0 || cut == std::string::npos ? "/" : top.substr(0, cut);
        struct stat up
        {
        };
        if (parent == top || ::stat(parent.c_str(), &up) != 0 || up.st_dev != st.st_dev)
            return top;
        top = parent;
        if (top == "/")
            return top;
    }
}

std::string percentEncoded(const std::string& path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        // Letters, digits, "/" and "-_.~" stay as they are; every other byte, each byte of a
        // multi-byte character included, becomes "%" and two upper-case hex digits, so a space
        // becomes "%20".
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Moves path into one trash folder; err gets errno when the rename failed.
bool trashInto(const std::string& trash, const std::string& path, int* err)
{
    // When errno carries no reason, EACCES is reported.
    if (!prepareTrash(trash)) {
        *err = errno != 0 ? errno : EACCES;
        return false;
    }
    // The deletion date is local time, as year-month-dayThour:minute:second.
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &tm);
    const std::string info =
        "[Trash Info]\nPath=" + percentEncoded(path) + "\nDeletionDate=" + date + "\n";

    const std::string base = fileNameOfPath(path);
    // Names tried are base, then base.2, base.3 and so on; after 9999 tries EEXIST is reported.
    for (int n = 1; n < 10000; ++n) {
        const std::string name = n == 1 ? base : base + "." + std::to_string(n);
        const std::string infoFile = trash + "/info/" + name + ".trashinfo";
        const std::string target = trash + "/files/" + name;
        // The info file is made first and exclusively: it reserves the name.
        const int fd = ::open(infoFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            *err = errno;
            return false;
        }
        // When the info text could not be written or synced, EIO is reported instead of the
        // rename's errno.
        const bool written = writeFully(fd, info, infoFile).ok() && syncFile(fd, infoFile).ok();
        ::close(fd);
        // The target is checked too, since files/ can hold an entry that has no info file.
        if (written && !nameTaken(target) && std::rename(path.c_str(), target.c_str()) == 0)
            return true;
        *err = written ? errno : EIO;
        ::unlink(infoFile.c_str());
        // When the name turned out to be taken in files/, the next number is tried; any other
        // failure ends the move, with the info file already removed.
        if (written && nameTaken(target))
            continue;
        return false;
    }
    *err = EEXIST;
    return false;
}

} // namespace

bool renameNoReplace(const std::string& from, const std::string& to, int* err)
{
#ifdef RENAME_NOREPLACE
    // renameat2 checks and renames in one step; EINVAL or ENOSYS means the flag is not supported
    // here, and the check-then-rename path below is used.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) {
        *err = errno;
        return false;
    }
#endif
    // File systems without the flag: check, then rename.
    if (nameTaken(to)) {
        *err = EEXIST;
        return false;
    }
    if (std::rename(from.c_str(), to.c_str()) == 0)
        return true;
    *err = errno;
    return false;
}

std::string freePath(const std::string& folder, const std::string& base, std::string_view ext)
{
    std::string path = folder + "/" + base + std::string(ext);
    // For base "photo" and ext ".jpg" the candidates are "photo.jpg", "photo (2).jpg", "photo
    // (3).jpg" and so on up to " (9999)", and that last candidate is returned even when it is
    // taken.
    for (int n = 2; nameTaken(path) && n < 10000; ++n)
        path = folder + "/" + base + " (" + std::to_string(n) + ")" + std::string(ext);
    return path;
}

bool copyTree(const std::string& from, const std::string& to)
{
    struct stat st
    {
    };
    // lstat leaves links unfollowed, so a link to a folder is copied as a link and never descended
    // into.
    if (::lstat(from.c_str(), &st) != 0)
        return false;
    if (S_ISLNK(st.st_mode)) {
        std::error_code ec;
        const fs::path target = fs::read_symlink(from, ec);
        if (ec)
            return false;
        fs::create_symlink(target, to, ec);
        return !ec;
    }
    if (S_ISREG(st.st_mode))
        return copyFile(from, to, st.st_mode);
    // FIFOs, sockets and devices are skipped and count as copied.
    if (!S_ISDIR(st.st_mode))
        return true;
    // The owner always gets rwx on the new folder so that the entries inside it can be created,
    // whatever the source's mode.
    if (::mkdir(to.c_str(), (st.st_mode & 07777) | S_IRWXU) != 0)
        return false;
    std::error_code ec;
    // An iteration error lands in ec and ends the loop; the first child that fails ends the copy,
    // and the caller removes the partial tree.
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!copyTree(from + "/" + name, to + "/" + name))
            return false;
    }
    return !ec;
}

bool copyInto(const std::string& from, const std::string& folder, const std::string& base,
              std::string_view ext, std::string* made, std::string* error)
{
    // One generator for the process, seeded once.
    static std::mt19937 random{std::random_device{}()};
    std::string temp;
    // A name is drawn until nothing holds it; O_EXCL in copyFile and mkdir still fail if another
    // writer takes it in between.
    do
        temp = folder + "/.kodal-copy-" + std::to_string(random() % 1000000000);
    while (nameTaken(temp));
    // errno is read before remove_all, which may change it.
    if (!copyTree(from, temp)) {
        const int err = errno;
        std::error_code ec;
        fs::remove_all(temp, ec);
        *error = "copy failed: " + systemErrorText(err);
        return false;
    }
    // Each try asks freePath for the first free name again, so a try loses only when another
    // writer takes that name between the check and the rename.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string target = freePath(folder, base, ext);
        int err = 0;
        if (renameNoReplace(temp, target, &err)) {
            *made = target;
            return true;
        }
        // Only EEXIST is tried again; any other failure stops, and the temporary copy is removed.
        if (err != EEXIST) {
            *error = "copy not placed: " + systemErrorText(err);
            break;
        }
    }
    std::error_code ec;
    fs::remove_all(temp, ec);
    return false;
}

bool moveToTrash(const std::string& path, std::string* error)
{
    int err = 0;
    const std::string home = homeTrash();
    struct stat item
    {
    }, trash{};
    // The item's device number decides which trash can take it by rename.
    if (::lstat(path.c_str(), &item) != 0) {
        if (error != nullptr)
            *error = systemErrorText(errno);
        return false;
    }
    // The home trash when it lies on the same file system (a rename moves it).
    if (!home.empty()) {
        // The home trash's parent is created when missing so its device can be compared; when it
        // cannot be examined, the home trash is skipped.
        const std::string homeParent = home.substr(0, home.find_last_of('/'));
        ::mkdir(homeParent.c_str(), 0700);
        if (::stat(homeParent.c_str(), &trash) == 0 && trash.st_dev == item.st_dev &&
            trashInto(home, path, &err))
            return true;
    }
    // Next comes the trash at the top of the item's own file system: top + "/.Trash-<uid>", or
    // "/.Trash-<uid>" when the top is the root.
    const std::string top = topDirectory(path);
    if (!top.empty()) {
        const std::string own =
            (top == "/" ? std::string() : top) + "/.Trash-" + std::to_string(::getuid());
        if (trashInto(own, path, &err))
            return true;
    }
    // err holds the errno of the last trash tried; EXDEV is reported when neither trash was tried.
    if (error != nullptr)
        *error = "no trash can take it: " + systemErrorText(err != 0 ? err : EXDEV);
    return false;
}
