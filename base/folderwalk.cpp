/*
 * Walks a folder tree through open folder handles. WalkFolder trims the root, reports it to the
 * folder callback and hands it to a Walker. The Walker reads each folder twice through one DIR
 * handle: files on the first pass and, after a rewind, sub-folders on the second. Each child is
 * opened with openat relative to its parent, and the walk recurses while the parent stays open. A
 * stack of device and inode pairs for the folders being walked stops a folder from being entered
 * inside itself. ForEachFolderEntry lists a single folder, giving each entry's own status.
 */
#include "base/folderwalk.h"

#include "base/paths.h"
#include "base/text.h"
#include "platform/text/utf8.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Deeper trees are not entered: each level holds one open folder handle.
constexpr int kMaxWalkDepth = 1024;

// closedir also closes the descriptor that fdopendir took over, so the fd is closed by hand only
// when fdopendir fails.
struct DirCloser
{
    void operator()(DIR* d) const { ::closedir(d); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

int openFolderAt(int parent, const char* name)
{
    // O_NOFOLLOW makes a final symbolic link fail to open rather than lead somewhere else.
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    // Cataloguing should not touch access times where the kernel lets us.
    int fd = ::openat(parent, name, flags | O_NOATIME);
    // O_NOATIME is refused with EPERM on files the process does not own, so the open is retried
    // without it.
    if (fd < 0 && errno == EPERM)
        fd = ::openat(parent, name, flags);
    return fd;
}

class Walker
{
public:
    Walker(std::string_view fileMask, const WalkFileCallback& onFile,
           const WalkFolderCallback& onFolder, bool recursive,
           const std::vector<std::string>& excludedFolders,
           const std::vector<std::string>& excludeMasks,
           const std::vector<std::string>& includeMasks)
        : m_onFile(onFile), m_onFolder(onFolder), m_recursive(recursive),
          m_excludeMasks(excludeMasks), m_includeMasks(includeMasks)
    {
        m_fileMask = kodal::text::toLower(fileMask);
        m_allFiles = m_fileMask.empty() || m_fileMask == "*.*" || m_fileMask == "*";
        // Trimmed so that an excluded "/data/skip/" equals the "/data/skip" that isExcluded
        // builds.
        for (const std::string& folder : excludedFolders)
            m_excludedFolders.push_back(ExcludeTrailingSeparators(folder, SepBoth));
    }

    void walk(const std::string& root, const std::string& openPath)
    {
        m_root = root;
        // The root is opened with a plain open, so a root that is a link to a folder is walked;
        // only the folders below it refuse links.
        const int fd = ::open(openPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return;
        DirHandle dir(::fdopendir(fd));
        if (!dir) {
            ::close(fd);
            return;
        }
        enter(dir.get(), std::string(), std::string(), 0);
    }

private:
    // Files, then sub-folders, of the open folder dir (relative paths rel in
    // logical form and nativeRel in native form).
    void enter(DIR* dir, const std::string& rel, const std::string& nativeRel, int depth)
    {
        struct stat st
        {
        };
        if (::fstat(::dirfd(dir), &st) != 0)
            return;
        const std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
        // A bind mount can make a folder its own descendant; links are never followed.
        for (const auto& ancestor : m_ancestors) {
            if (ancestor == id)
                return;
        }
        // Pushed before both passes and popped after them, so the list holds just the chain from
        // the root to this folder.
        m_ancestors.push_back(id);
        // Without a file callback the file pass is skipped; the rewind then restarts the same
        // handle for the folder pass.
        if (m_onFile)
            listFiles(dir, rel);
        ::rewinddir(dir);
        listFolders(dir, rel, nativeRel, depth);
        m_ancestors.pop_back();
    }

    // Three filters run in turn: the file mask on the lower-cased name, the include masks on the
    // name as found, and the exclude masks on the lower-cased name. Failing any of them drops the
    // file.
    bool wantFile(const std::string& name) const
    {
        if (!m_allFiles && !MatchMask(kodal::text::toLower(name), m_fileMask))
            return false;
        if (!m_includeMasks.empty()) {
            bool included = false;
            for (const std::string& mask : m_includeMasks) {
                if (MatchMask(name, mask)) {
                    included = true;
                    break;
                }
            }
            if (!included)
                return false;
        }
        if (!m_excludeMasks.empty()) {
            const std::string lower = kodal::text::toLower(name);
            for (const std::string& mask : m_excludeMasks) {
                if (MatchMask(lower, mask))
                    return false;
            }
        }
        return true;
    }

    void listFiles(DIR* dir, const std::string& rel)
    {
        const int dfd = ::dirfd(dir);
        while (const dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            // DT_DIR skips folders without a stat call; every other type, DT_UNKNOWN included, is
            // checked by fstatat below.
            if (name == "." || name == ".." || e->d_type == DT_DIR)
                continue;
            struct stat st
            {
            };
            // AT_SYMLINK_NOFOLLOW stats a link to a folder as the link itself, so it is reported
            // as a file with its own size and time. An entry that vanished after readdir is
            // dropped.
            if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode))
                continue;
            if (!wantFile(name))
                continue;
            WalkEntry entry;
            entry.Name = name;
            entry.Size = static_cast<int64_t>(st.st_size);
            entry.ModifiedSeconds = static_cast<int64_t>(st.st_mtim.tv_sec);
            entry.ModifiedNanoseconds = static_cast<uint32_t>(st.st_mtim.tv_nsec);
            if (S_ISLNK(st.st_mode))
                entry.Attributes |= EntrySymlink;
            else if (S_ISREG(st.st_mode))
                entry.Attributes |= EntryRegular;
            else
                entry.Attributes |= EntrySpecial;
            if (name[0] == '.')
                entry.Attributes |= EntryHidden;
            m_onFile(rel + "\\" + name, entry);
        }
    }

    bool isExcluded(const std::string& nativeRel) const
    {
        if (m_excludedFolders.empty())
            return false;
        // For example, m_root "/data" and nativeRel "/tmp/x" give "/data/tmp/x". Only whole paths
        // match; anything below an excluded folder is never reached because that folder is not
        // entered.
        const std::string full = m_root + nativeRel;
        for (const std::string& folder : m_excludedFolders) {
            if (kodal::text::equalsNoCase(folder, full))
                return true;
        }
        return false;
    }

    void listFolders(DIR* dir, const std::string& rel, const std::string& nativeRel, int depth)
    {
        const int dfd = ::dirfd(dir);
        while (const dirent* e = ::readdir(dir)) {
            // Hidden folders are not seen (this also skips "." and "..").
            if (e->d_name[0] == '.')
                continue;
            bool isDir = e->d_type == DT_DIR;
            // Some file systems leave d_type unset; fstatat then decides, and links count as not
            // being folders.
            if (e->d_type == DT_UNKNOWN) {
                struct stat st
                {
                };
                isDir =
                    ::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
            }
            if (!isDir)
                continue;
            const std::string name = e->d_name;
            const std::string subRel = rel + "\\" + name;
            const std::string subNative = nativeRel + "/" + name;
            // Checked before the callback, so an excluded folder is not even reported.
            if (isExcluded(subNative))
                continue;
            if (m_onFolder)
                m_onFolder(subRel, name);
            // A non-recursive walk still reports the first level of sub-folders. The deepest
            // folder entered is at depth 1023; its sub-folders are reported but not opened.
            if (!m_recursive || depth + 1 >= kMaxWalkDepth)
                continue;
            const int fd = openFolderAt(dfd, e->d_name);
            if (fd < 0)
                continue; // unreadable: contributes nothing
            DirHandle sub(::fdopendir(fd));
            if (!sub) {
                ::close(fd);
                continue;
            }
            // The parent's handle stays open through the recursion, and its readdir resumes
            // afterwards.
            enter(sub.get(), subRel, subNative, depth + 1);
        }
    }

    // These are references: the callbacks and mask lists must outlive the Walker, as they do
    // inside WalkFolder.
    const WalkFileCallback& m_onFile;
    const WalkFolderCallback& m_onFolder;
    bool m_recursive;
    const std::vector<std::string>& m_excludeMasks;
    const std::vector<std::string>& m_includeMasks;
    std::vector<std::string> m_excludedFolders;
    std::string m_fileMask;
    bool m_allFiles = true;
    std::string m_root;
    std::vector<std::pair<dev_t, ino_t>> m_ancestors;
};

} // namespace

void WalkFolder(const std::string& root, std::string_view fileMask, const WalkFileCallback& onFile,
                const WalkFolderCallback& onFolder, bool recursive,
                const std::vector<std::string>& excludedFolders,
                const std::vector<std::string>& excludeMasks,
                const std::vector<std::string>& includeMasks, bool rootMark)
{
    // For example, "/data/" becomes "/data". "/" becomes "", so child native paths start at "/"
    // and exclusions compare against paths such as "/tmp".
    const std::string base = ExcludeTrailingSeparators(root, SepBoth);
    // "/" loses its only character; the file system still needs it to open the root.
    const std::string openPath = base.empty() && !root.empty() ? std::string("/") : base;

    if (onFolder) {
        const std::string mark = rootMark ? "\\" : "";
        onFolder(mark, mark);
    }
    Walker walker(fileMask, onFile, onFolder, recursive, excludedFolders, excludeMasks,
                  includeMasks);
    walker.walk(base, openPath);
}

void WalkFolderSimple(const std::string& root, const WalkFileCallback& onFile,
                      const WalkFolderCallback& onFolder, bool recursive)
{
    WalkFolder(root, "*.*", onFile, onFolder, recursive, {}, {}, {}, true);
}

bool ForEachFolderEntry(const std::string& path, const FolderEntryVisitor& visit)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    DirHandle dir(::fdopendir(fd));
    if (!dir) {
        ::close(fd);
        return false;
    }
    while (const dirent* e = ::readdir(dir.get())) {
        const std::string_view name = e->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st
        {
        };
        // The descriptor belongs to the DIR and is valid only during visit. Entries whose status
        // cannot be read are skipped without making the call fail.
        if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
            visit(fd, name, st);
    }
    return true;
}
