// What WhereIsIt and Virtual Volumes View reports have in common: rows of
// named columns (disc, path, name, extension, size, date, time, description,
// item type), in CSV files or XML elements, made into volumes and objects.
#pragma once

#include "core/import/import.h"

#include <array>
#include <string>
#include <string_view>
#include <unordered_set>

enum Column
{
    ColVolume,
    ColPath,
    ColName,
    ColExt,
    ColSize,
    ColDate,
    ColTime,
    ColDescription,
    ColKind,
    ColLabel,
    ColCount
};

// The column a header (or XML element) names; ColCount for none.
Column ColumnOfHeader(std::string_view header);

using RowFields = std::array<std::string_view, ColCount>;

class RowImporter
{
public:
    explicit RowImporter(ImportSink& sink) : m_sink(sink) {}
    void row(const RowFields& f);

private:
    ImportSink& m_sink;
    std::string m_currentVolume;
    bool m_haveVolume = false;
    std::unordered_set<std::string> m_volumesSeen;
    std::string m_path;
    std::string m_name;
    std::string m_when;
    std::string m_full;
    std::string m_kind;
    bool m_kindFolder = false;
    bool m_kindVolume = false;
};
