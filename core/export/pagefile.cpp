/*
 * Page text collects in memory and goes to the atomic file in blocks, so no page is ever held
 * whole. The first failure becomes a sticky error that names the path; later writes are ignored.
 * finish() flushes the rest and hands the closed temporary file to a PageBatch; commit() does the
 * same with a batch of its own, committed at once.
 */
#include "core/export/pagefile.h"

#include <cctype>

namespace {

// Pages are written out in blocks of this size, so a huge single page never
// sits whole in memory.
constexpr std::size_t FlushThreshold = 256 * 1024;

} // namespace

// ---- PageFile --------------------------------------------------------------------

PageFile::~PageFile()
{
    discard();
}

bool PageFile::open(const std::string& path)
{
    // Dropping any earlier unfinished temporary file first makes it safe to reopen a PageFile for
    // another page.
    discard();
    m_path = path;
    m_error.clear();
    m_size = 0;
    const FileResult r = m_file.open(path);
    if (!r.ok())
        fail("Cannot create", r);
    return r.ok();
}

void PageFile::write(std::string_view text)
{
    if (!m_file.isOpen() || !m_error.empty())
        return;
    m_buffer.append(text);
    m_size += static_cast<long long>(text.size());
    // With FlushThreshold at 262144 bytes, the buffer goes to disk as soon as it reaches that
    // size.
    if (m_buffer.size() >= FlushThreshold)
        flushBuffer();
}

void PageFile::line(std::string_view text)
{
    write(text);
    write("\r\n");
}

void PageFile::flushBuffer()
{
    if (const FileResult r = m_file.write(m_buffer); !r.ok())
        fail("Cannot write", r);
    // The buffer is emptied even after a failed write, so memory stays bounded. The data is then
    // lost, but the sticky error already marks the page as failed.
    m_buffer.clear();
}

bool PageFile::finish(PageBatch& batch)
{
    if (!m_file.isOpen()) {
        // If open() already failed, its "Cannot create" message is kept instead of this one.
        if (m_error.empty())
            m_error = "Cannot write \"" + m_path + "\": the page was not opened";
        return false;
    }
    if (m_error.empty())
        flushBuffer();
    // The file reaches the batch even after an earlier write error. fail() keeps only the first
    // message, so that error is still the one reported.
    if (const FileResult r = m_file.finish(batch.m_files); !r.ok())
        fail("Cannot write", r);
    m_buffer.clear();
    return m_error.empty();
}

bool PageFile::commit()
{
    PageBatch batch;
    if (!finish(batch))
        return false;
    if (!batch.commit()) {
        m_error = batch.error();
        return false;
    }
    return true;
}

void PageFile::discard()
{
    m_file.abort();
    m_buffer.clear();
}

// The export words its failures as its log shows them; the reason is the unit's.
void PageFile::fail(std::string_view what, const FileResult& result)
{
    // Only the first failure is recorded, because it is the cause of any later ones.
    if (m_error.empty())
        m_error = std::string(what) + " \"" + m_path + "\": " + systemErrorText(result.code);
}

// ---- PageBatch -------------------------------------------------------------------

bool PageBatch::commit()
{
    m_error.clear();
    if (FileResult r = m_files.commit(); !r.ok()) {
        m_error = std::move(r.message);
        // The unit's message gets a capital first letter so it reads as a sentence in the export's
        // log.
        m_error[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(m_error[0])));
    }
    return m_error.empty();
}
