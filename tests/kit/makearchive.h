// Archives of a given kind written by libarchive into memory, for tests that
// need real zip, 7z, tar and ISO files. Tests using it link libarchive.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

struct Item
{
    std::string name;
    std::string data; // empty for a folder
    bool folder = false;
    int64_t mtime = 1600000000;
};

// An archive of the given kind written by libarchive into memory.
inline std::string makeArchive(const std::string& kind, const std::vector<Item>& items)
{
    struct archive* a = archive_write_new();
    if (kind == "zip") {
        archive_write_set_format_zip(a);
    } else if (kind == "7z") {
        archive_write_set_format_7zip(a);
    } else if (kind == "tar.gz") {
        archive_write_set_format_gnutar(a);
        archive_write_add_filter_gzip(a);
    } else if (kind == "tar.zst") {
        archive_write_set_format_pax_restricted(a);
        archive_write_add_filter_zstd(a);
    } else if (kind == "tar.xz") {
        archive_write_set_format_ustar(a);
        archive_write_add_filter_xz(a);
    } else if (kind == "cpio") {
        archive_write_set_format_cpio_newc(a);
    } else if (kind == "iso") {
        archive_write_set_format_iso9660(a);
        archive_write_set_option(a, "iso9660", "rockridge", "1");
    }
    std::string out(1 << 22, '\0');
    std::size_t used = 0;
    archive_write_open_memory(a, out.data(), out.size(), &used);
    for (const Item& item : items) {
        struct archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, item.name.c_str());
        archive_entry_set_filetype(e, item.folder ? AE_IFDIR : AE_IFREG);
        archive_entry_set_perm(e, item.folder ? 0755 : 0644);
        archive_entry_set_size(e, static_cast<la_int64_t>(item.data.size()));
        archive_entry_set_mtime(e, item.mtime, 0);
        archive_write_header(a, e);
        if (!item.data.empty())
            archive_write_data(a, item.data.data(), item.data.size());
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
    out.resize(used);
    return out;
}

} // namespace testkit
