/*
 * Walks the image tree depth-first, starting at the root list of the slot and following list
 * order. Each file object that has an entry in the slot's checksum table is opened at the matching
 * path under source, hashed, and compared with that entry. Problems are counted by kind and
 * appended to the report in walk order. The progress callback runs after each checksummed file,
 * and if it returns false the walk stops and Completed stays false. m_walked keeps a list from
 * being walked twice.
 */
#include "core/create/verify.h"

#include "base/text.h"
#include "core/catalog/checksums.h"
#include "core/catalog/objects.h"
#include "core/catalog/registry.h"
#include "platform/contenthash.h"
#include "platform/io/files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace {

class Verifier
{
public:
    Verifier(int32_t slot, std::string source, const VerifyProgress& progress)
        : m_slot(slot), m_source(std::move(source)), m_progress(progress), m_sums(&Slots[slot].DB)
    {
        // Files holds the table size from the start, so progress shows a fixed total.
        m_report.Files = static_cast<int64_t>(m_sums.size());
    }

    VerifyReport run()
    {
        m_report.Completed = walk(FindObjectByPath(m_slot, ""), "", 0);
        return std::move(m_report);
    }

private:
    // Returns false only on cancel. Lists that are 0 or below, lie too deep, or were already
    // walked are skipped and return true.
    bool walk(int32_t list, const std::string& prefix, int depth)
    {
        if (list <= 0 || depth > MAX_WALK_DEPTH || !m_walked.insert(list).second)
            return true;
        struct Item
        {
            std::string name;
            int32_t id;
            int32_t link;
            bool folder;
        };
        // The entries are copied out first, so that recursing and reading files happen after
        // ListObjects has returned.
        std::vector<Item> items;
        fsiObject record;
        bool flag = true;
        ListObjects(
            m_slot, list,
            [&](const fsiObject& o) {
                items.push_back({o.Name, o.Id, o.Link, o.Folder});
            },
            record, flag);
        for (const Item& item : items) {
            const std::string path = prefix.empty() ? item.name : prefix + "/" + item.name;
            if (item.folder) {
                // A folder whose name is unsafe is skipped quietly with everything below it. An
                // unsafe file name, by contrast, is recorded as Unreadable.
                if (IsSafeObjectName(item.name) && !walk(item.link, path, depth + 1))
                    return false;
                continue;
            }
            // Files without a stored checksum are neither checked nor reported to progress.
            const ContentHash* expected = m_sums.find(item.id);
            if (expected == nullptr)
                continue;
            if (!IsSafeObjectName(item.name))
                problem(VerifyKind::Unreadable, path, "the name cannot name a file");
            else
                check(path, *expected);
            if (m_progress && !m_progress(m_report.Checked, m_report.Files, m_report.Bytes))
                return false;
        }
        return true;
    }

    void check(const std::string& path, const ContentHash& expected)
    {
        ++m_report.Checked;
        const std::string full = m_source + "/" + path;
        const int fd = ::open(full.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) {
            // ENOENT or ENOTDIR means the file is Missing. Any other open error means Unreadable,
            // with the system's text.
            if (errno == ENOENT || errno == ENOTDIR)
                problem(VerifyKind::Missing, path, {});
            else
                problem(VerifyKind::Unreadable, path, systemErrorText(errno));
            return;
        }
        struct stat st
        {
        };
        ContentHash found;
        uint64_t bytes = 0;
        bool read = ::fstat(fd, &st) == 0;
        // A path that now names a directory or device counts as Changed and is not read.
        if (read && !S_ISREG(st.st_mode)) {
            ::close(fd);
            problem(VerifyKind::Changed, path, {});
            return;
        }
        read = read && HashFileContent(fd, &found, &bytes);
        // errno is saved before close, which may overwrite it.
        const int error = errno;
        ::close(fd);
        // Bytes counts whatever HashFileContent reported, even when the read failed.
        m_report.Bytes += bytes;
        if (!read)
            problem(VerifyKind::Unreadable, path, systemErrorText(error));
        else if (!(found == expected))
            problem(VerifyKind::Changed, path, {});
    }

    void problem(VerifyKind kind, const std::string& path, std::string reason)
    {
        (kind == VerifyKind::Changed   ? m_report.Changed
         : kind == VerifyKind::Missing ? m_report.Missing
                                       : m_report.Unreadable) += 1;
        m_report.Problems.push_back({kind, path, std::move(reason)});
    }

    const int32_t m_slot;
    const std::string m_source;
    const VerifyProgress& m_progress;
    const ChecksumTable m_sums;
    VerifyReport m_report;
    std::unordered_set<int32_t> m_walked;
};

} // namespace

VerifyReport VerifyImage(int32_t slot, const std::string& source, const VerifyProgress& progress)
{
    // A slot that is not loaded yields the default report, with Completed false and all counts
    // zero.
    if (!IsSlotLoaded(slot))
        return {};
    return Verifier(slot, source, progress).run();
}
