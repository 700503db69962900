/*
 * Decides which reader an imported file goes to, and hands the input to it. DetectImportFormat
 * tests the first bytes, already decompressed by the caller's peek, in a fixed order, so a head
 * that fits several tests gets the first match's format. Only a head that does not start with "<"
 * falls back to the file's ending, and then to a guess from its first line. ReadImport maps each
 * format to its reader, and ImportFormatName gives the text shown in reports.
 */
#include "core/import/importreaders.h"
#include "platform/text/utf8.h"

namespace {

// Only the last tail.size() bytes are compared, so "DISKS.CSV" ends with ".csv"; a string shorter
// than tail never matches.
bool endsWithNoCase(std::string_view s, std::string_view tail)
{
    return s.size() >= tail.size() &&
           kodal::text::equalsNoCase(s.substr(s.size() - tail.size()), tail);
}

// Only s is lowercased, so what must already be written in lowercase, as every caller here writes
// it.
bool containsNoCase(std::string_view s, std::string_view what)
{
    return kodal::text::toLower(s).find(what) != std::string::npos;
}

} // namespace

std::string ImportFormatName(ImportFormat format)
{
    switch (format) {
    case ImportFormat::KodalJson:
        return "Kodal JSON Lines export";
    case ImportFormat::CdCat:
        return "CdCat catalogue";
    case ImportFormat::WhereIsItXml:
        return "WhereIsIt XML report";
    case ImportFormat::Csv:
        return "CSV report (WhereIsIt, Virtual Volumes View)";
    case ImportFormat::Snap2Html:
        return "Snap2HTML page";
    case ImportFormat::Katalog:
        return "Katalog catalogue";
    case ImportFormat::Unknown:
        break;
    }
    return "unknown";
}

ImportFormat DetectImportFormat(std::string_view head, std::string_view fileName)
{
    std::string_view h = head;
    // A UTF-8 byte order mark and leading whitespace are skipped so they do not hide the first
    // character the tests look at.
    if (h.starts_with("\xEF\xBB\xBF"))
        h.remove_prefix(3);
    while (!h.empty() &&
           (h.front() == ' ' || h.front() == '\n' || h.front() == '\r' || h.front() == '\t'))
        h.remove_prefix(1);
    if (h.starts_with("{") && h.find("\"type\"") != std::string_view::npos)
        return ImportFormat::KodalJson;
    if (containsNoCase(h, "snap2html") || h.find("D.p([") != std::string_view::npos)
        return ImportFormat::Snap2Html;
    // An element name that begins with "catalog" and goes on past it; "<catalog " and "<catalog>"
    // are left to the generic XML tests below.
    if (h.starts_with("<catalog") && !h.starts_with("<catalog ") && !h.starts_with("<catalog>"))
        return ImportFormat::Katalog;
    if (h.starts_with("<")) {
        if (h.find("HyperCDCatalogFile") != std::string_view::npos ||
            h.find("<catalog") != std::string_view::npos || endsWithNoCase(fileName, ".hcf"))
            return ImportFormat::CdCat;
        if (h.find("<REPORT") != std::string_view::npos ||
            h.find("<ITEM") != std::string_view::npos ||
            h.find("<report") != std::string_view::npos)
            return ImportFormat::WhereIsItXml;
        if (containsNoCase(h, "<html"))
            return ImportFormat::Snap2Html;
        return ImportFormat::Unknown;
    }
    // Text that is not XML: the file ending decides before the content is guessed at.
    if (endsWithNoCase(fileName, ".idx"))
        return ImportFormat::Katalog;
    if (endsWithNoCase(fileName, ".jsonl"))
        return ImportFormat::KodalJson;
    if (endsWithNoCase(fileName, ".csv") || endsWithNoCase(fileName, ".txt") ||
        endsWithNoCase(fileName, ".tsv"))
        return ImportFormat::Csv;
    // Text whose first line has separators.
    const std::string_view first = h.substr(0, h.find('\n'));
    // Last guess: a first line such as "a;b;c" holds a separator and is valid UTF-8 in its first
    // 200 bytes, so it is read as CSV; a binary head with a stray comma usually fails the UTF-8
    // test and stays Unknown.
    if (!first.empty() &&
        (first.find(';') != std::string_view::npos || first.find('\t') != std::string_view::npos ||
         first.find('|') != std::string_view::npos || first.find(',') != std::string_view::npos) &&
        kodal::text::isValidUtf8(first.substr(0, first.size() > 200 ? 200 : first.size())))
        return ImportFormat::Csv;
    return ImportFormat::Unknown;
}

bool ReadImport(ImportFormat format, ImportInput& in, ImportSink& sink, std::string& error)
{
    switch (format) {
    case ImportFormat::KodalJson:
        return ReadKodalJson(in, sink, error);
    case ImportFormat::CdCat:
        return ReadCdCat(in, sink, error);
    case ImportFormat::WhereIsItXml:
        return ReadWhereIsItXml(in, sink, error);
    case ImportFormat::Csv:
        return ReadCsvCatalogue(in, sink, error);
    case ImportFormat::Snap2Html:
        return ReadSnap2Html(in, sink, error);
    case ImportFormat::Katalog:
        return ReadKatalog(in, sink, error);
    case ImportFormat::Unknown:
        break;
    }
    error = "is in no format Kodal imports";
    return false;
}
