// Catalogues exported as delimited text: WhereIsIt's CSV report (";"), and
// Virtual Volumes View's CSV export ("," tab or "|"). Columns are found by
// their header names, in the languages those programs print; a file without a
// header is taken in Virtual Volumes View's order (volume, path, name, size,
// extension, date, description).
#include "core/import/importreaders.h"
#include "core/import/importrows.h"
#include "core/import/looseparse.h"
#include "platform/text/utf8.h"

#include <array>
#include <unordered_set>

namespace {

// Picks the delimiter by counting ; , tab and | outside double quotes and taking the most
// frequent. Only a strictly larger count replaces the current best, so ties go to the earlier one
// in that order, and a line with none gives ';'. For example, "a,b;c,d" counts 2 for ',' and 1 for
// ';', so ',' wins.
char separatorOf(std::string_view line)
{
    std::array<std::pair<char, int>, 4> counts = {{{';', 0}, {',', 0}, {'\t', 0}, {'|', 0}}};
    bool quoted = false;
    for (char c : line) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted)
            for (auto& [sep, n] : counts)
                if (c == sep)
                    ++n;
    }
    auto best = counts[0];
    for (const auto& c : counts)
        if (c.second > best.second)
            best = c;
    return best.second == 0 ? ';' : best.first;
}

// Splits one record (RFC 4180 quoting: doubled quotes inside quoted fields).
void splitRecord(std::string_view record, char sep, std::vector<std::string>& fields)
{
    fields.clear();
    // The record always starts with one field, so an empty record yields a single empty field,
    // which the caller skips as a blank line.
    fields.emplace_back();
    bool quoted = false;
    for (std::size_t i = 0; i < record.size(); ++i) {
        const char c = record[i];
        if (quoted) {
            if (c == '"') {
                // Inside a quoted field, two quotes in a row stand for one literal quote.
                if (i + 1 < record.size() && record[i + 1] == '"') {
                    fields.back().push_back('"');
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                fields.back().push_back(c);
            }
        } else if (c == '"' && fields.back().find_first_not_of(' ') == std::string::npos) {
            fields.back().clear();
            quoted = true;
        } else if (c == sep) {
            fields.emplace_back();
        } else {
            fields.back().push_back(c);
        }
    }
}

} // namespace

bool ReadCsvCatalogue(ImportInput& in, ImportSink& sink, std::string& error)
{
    std::string line;
    std::string record;
    std::vector<std::string> fields;
    // Maps each column to its field index; -1 means the file lacks that column.
    std::array<int, ColCount> at;
    at.fill(-1);
    char sep = 0;
    bool header = false;
    uint64_t records = 0;
    RowImporter rows(sink);
    RowFields row;

    // Records may span lines inside quotes.
    auto nextRecord = [&]() {
        record.clear();
        bool first = true;
        std::size_t quotes = 0;
        // Lines are joined with '\n' while the record's quote count is odd, which means a quoted
        // field is still open. Doubled quotes add two, so the parity is unchanged: `a;"x` opens a
        // field and pulls in the next line.
        while (in.line(line, kMaxImportLine)) {
            if (!first)
                record.push_back('\n');
            first = false;
            if (record.size() + line.size() > kMaxImportLine) {
                error = "has a record longer than " + std::to_string(kMaxImportLine >> 20) + " MB";
                return false;
            }
            record += line;
            for (char c : line)
                quotes += c == '"';
            if (quotes % 2 == 0)
                return true;
        }
        // If input ends inside an open quote without a read failure, that is an error. If no line
        // was read at all, this is the normal end.
        if (!first && !in.failed()) {
            error = "ends inside a quoted field";
            return false;
        }
        return false;
    };

    while (!sink.stopped() && nextRecord()) {
        ++records;
        // The mask reports progress once every 1024 records.
        if ((records & 0x3ff) == 0)
            sink.progress(in.fileBytesRead());
        if (records == 1) {
            std::string_view first = record;
            if (first.starts_with("\xEF\xBB\xBF"))
                first.remove_prefix(3);
            sep = separatorOf(first);
            splitRecord(first, sep, fields);
            int known = 0;
            for (std::size_t i = 0; i < fields.size(); ++i) {
                const Column c = ColumnOfHeader(fields[i]);
                // Only the first field carrying a column's header name is used; repeats are
                // ignored.
                if (c != ColCount && at[c] < 0) {
                    at[c] = static_cast<int>(i);
                    ++known;
                }
            }
            // It is a header only if at least two columns are known and one of them is the name. A
            // header row is skipped, not imported.
            header = known >= 2 && at[ColName] >= 0;
            if (!header) {
                if (fields.size() < 2) {
                    error = "is no delimited catalogue (its first line has one field)";
                    return false;
                }
                at.fill(-1);
                const Column order[] = {ColVolume, ColPath, ColName,       ColSize,
                                        ColExt,    ColDate, ColDescription};
                // Fields beyond the seven are ignored, and a shorter row leaves the remaining
                // columns at -1.
                for (std::size_t i = 0; i < std::size(order) && i < fields.size(); ++i)
                    at[order[i]] = static_cast<int>(i);
            } else {
                continue;
            }
        } else {
            splitRecord(record, sep, fields);
        }
        // Blank records are skipped, though they still count in records.
        if (fields.size() == 1 && fields[0].empty())
            continue;
        auto field = [&](Column c) -> std::string_view {
            const int i = at[c];
            return i >= 0 && static_cast<std::size_t>(i) < fields.size()
                       ? std::string_view(fields[i])
                       : std::string_view();
        };
        for (int c = 0; c < ColCount; ++c)
            row[c] = field(static_cast<Column>(c));
        rows.row(row);
    }
    if (in.failed())
        return false;
    if (!error.empty())
        return false;
    // A file holding only a header has one record, so it passes with no rows. A stop from the sink
    // also ends here with true.
    if (records == 0) {
        error = "is empty";
        return false;
    }
    return true;
}
