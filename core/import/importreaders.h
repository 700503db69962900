// The readers of each imported format. Each streams its input into the sink
// and returns false with error set when the file cannot be read as the
// format; limits (line and field lengths, nesting, counts) are their own.
#pragma once

#include "core/import/import.h"
#include "core/import/importinput.h"

#include <string>

bool ReadImport(ImportFormat format, ImportInput& in, ImportSink& sink, std::string& error);

bool ReadKodalJson(ImportInput& in, ImportSink& sink, std::string& error);
bool ReadCsvCatalogue(ImportInput& in, ImportSink& sink, std::string& error);
bool ReadWhereIsItXml(ImportInput& in, ImportSink& sink, std::string& error);
bool ReadCdCat(ImportInput& in, ImportSink& sink, std::string& error);
bool ReadSnap2Html(ImportInput& in, ImportSink& sink, std::string& error);
bool ReadKatalog(ImportInput& in, ImportSink& sink, std::string& error);

// Longest line or field a text format may have.
inline constexpr std::size_t kMaxImportLine = std::size_t{4} << 20;
