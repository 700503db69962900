// A streaming XML reader for imported catalogues (expat): the file is fed in
// blocks, so memory does not grow with it. Hostile files are refused: a
// document type that declares entities (the way to "billion laughs") stops
// the parse, external entities are never loaded, nesting and text lengths
// are limited. Single-byte encodings the file declares (windows-1251,
// ISO-8859-2, KOI8-R ...) are read through the system's converters.
#pragma once

#include "core/import/import.h"
#include "core/import/importinput.h"

#include <string>
#include <string_view>
#include <vector>

class XmlHandler
{
public:
    virtual ~XmlHandler() = default;
    // Attributes as name, value pairs, null-terminated (expat's own list).
    virtual void start(std::string_view name, const char** attributes) = 0;
    // The element's text (only its own, outside children) ends with it.
    virtual void end(std::string_view name, std::string_view text) = 0;
};

// Runs the whole input through handler. False with error set when the XML is
// malformed or refused; the line of the fault is in the error.
bool ParseXmlStream(ImportInput& in, ImportSink& sink, XmlHandler& handler, std::string& error);

// The value of an attribute in expat's list; empty when absent.
std::string_view XmlAttribute(const char** attributes, std::string_view name);
