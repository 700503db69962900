/*
 * Feeds an import file to expat in 256 KiB blocks and passes each element's start and end, with
 * its own text, to an XmlHandler. The callbacks share one State through expat's user data: a stack
 * holding the text of each open element, and a refusal message. A callback that refuses something
 * sets that message and stops the parser; ParseXmlStream checks it after every XML_Parse and
 * reports it in place of expat's error. External parameter entities are never parsed, and any
 * entity declaration is refused.
 */
#include "core/import/xmlstream.h"

#include "core/import/importreaders.h"

#include <cerrno>
#include <cstring>
#include <expat.h>
#include <iconv.h>
#include <memory>

namespace {

// texts.size() is the current depth, so a 4201st nested element is refused.
constexpr int kMaxDepth = 4200;
constexpr std::size_t kBlock = std::size_t{256} << 10;

struct State
{
    XML_Parser parser = nullptr;
    XmlHandler* handler = nullptr;
    std::vector<std::string> texts; // per open element
    // Non-empty once a callback refuses the file; it becomes the error.
    std::string refused;
};

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes)
{
    auto* s = static_cast<State*>(data);
    if (s->texts.size() >= static_cast<std::size_t>(kMaxDepth)) {
        s->refused = "nests elements deeper than " + std::to_string(kMaxDepth) + " levels";
        XML_StopParser(s->parser, XML_FALSE);
        return;
    }
    s->texts.emplace_back();
    s->handler->start(name, attributes);
}

void XMLCALL onEnd(void* data, const XML_Char* name)
{
    auto* s = static_cast<State*>(data);
    if (s->texts.empty())
        return;
    // Text around children joins: <a>x<b/>y</a> gives a the text "xy" and b an empty one.
    std::string text = std::move(s->texts.back());
    s->texts.pop_back();
    s->handler->end(name, text);
}

void XMLCALL onText(void* data, const XML_Char* text, int length)
{
    auto* s = static_cast<State*>(data);
    if (s->texts.empty())
        return;
    std::string& t = s->texts.back();
    // Indentation between the children of a container is not its text; a
    // catalogue's top element has millions of children.
    if (t.empty()) {
        int i = 0;
        while (i < length &&
               (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
            ++i;
        if (i == length)
            return;
    }
    // expat may deliver one text in several pieces, so the limit applies to their sum.
    if (t.size() + static_cast<std::size_t>(length) > kMaxImportLine) {
        s->refused = "has a text longer than " + std::to_string(kMaxImportLine >> 20) + " MB";
        XML_StopParser(s->parser, XML_FALSE);
        return;
    }
    t.append(text, static_cast<std::size_t>(length));
}

// Any entity declaration, used or not, stops the parse.
void XMLCALL onEntityDecl(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                          const XML_Char*, const XML_Char*, const XML_Char*)
{
    auto* s = static_cast<State*>(data);
    s->refused = "declares entities, which Kodal does not read";
    XML_StopParser(s->parser, XML_FALSE);
}

// Single-byte encodings through iconv: each byte converted alone.
int XMLCALL onUnknownEncoding(void*, const XML_Char* name, XML_Encoding* info)
{
    iconv_t cd = ::iconv_open("UTF-32LE", name);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return XML_STATUS_ERROR;
    for (int b = 0; b < 256; ++b) {
        char in = static_cast<char>(b);
        char* inp = &in;
        std::size_t inLeft = 1;
        unsigned char out[8] = {};
        char* outp = reinterpret_cast<char*>(out);
        std::size_t outLeft = sizeof out;
        ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const std::size_t r = ::iconv(cd, &inp, &inLeft, &outp, &outLeft);
        if (r == static_cast<std::size_t>(-1)) {
            if (errno == EINVAL) { // a byte that begins a longer sequence
                ::iconv_close(cd);
                return XML_STATUS_ERROR;
            }
            // A byte with no character maps to -1, which expat treats as invalid.
            info->map[b] = -1;
            continue;
        }
        // A byte that gives more or less than one 32-bit code point is marked invalid too.
        if (sizeof out - outLeft != 4) {
            info->map[b] = -1;
            continue;
        }
        const uint32_t cp = out[0] | (out[1] << 8) | (out[2] << 16) | (uint32_t(out[3]) << 24);
        info->map[b] = static_cast<int>(cp);
    }
    ::iconv_close(cd);
    // With no convert function, expat takes every mapped byte as a whole character.
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}

} // namespace

std::string_view XmlAttribute(const char** attributes, std::string_view name)
{
    // A null list finds nothing; the first pair whose name matches wins.
    for (const char** a = attributes; a != nullptr && a[0] != nullptr; a += 2)
        if (name == a[0])
            return a[1];
    return {};
}

bool ParseXmlStream(ImportInput& in, ImportSink& sink, XmlHandler& handler, std::string& error)
{
    State s;
    s.handler = &handler;
    // Owned by unique_ptr so the parser is freed on every return.
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(
        XML_ParserCreate(nullptr), &XML_ParserFree);
    if (!parser) {
        error = "cannot be read (out of memory)";
        return false;
    }
    s.parser = parser.get();
    XML_SetUserData(s.parser, &s);
    XML_SetElementHandler(s.parser, onStart, onEnd);
    XML_SetCharacterDataHandler(s.parser, onText);
    XML_SetEntityDeclHandler(s.parser, onEntityDecl);
    XML_SetUnknownEncodingHandler(s.parser, onUnknownEncoding, nullptr);
    XML_SetParamEntityParsing(s.parser, XML_PARAM_ENTITY_PARSING_NEVER);
    std::string block(kBlock, '\0');
    uint64_t blocks = 0;
    for (;;) {
        const std::size_t got = in.read(block.data(), block.size());
        if (in.failed())
            return false;
        // A read of 0 bytes makes this the final call, letting expat report an unclosed document.
        const XML_Status st = XML_Parse(s.parser, block.data(), static_cast<int>(got),
                                        got == 0 ? XML_TRUE : XML_FALSE);
        // Checked before the stop and the status, so a refusal is reported as itself.
        if (!s.refused.empty()) {
            error = s.refused;
            return false;
        }
        // A stopped sink ends with true, even midway through the file.
        if (sink.stopped())
            return true;
        if (st != XML_STATUS_OK) {
            error = std::string("is no well-formed XML (line ") +
                    std::to_string(XML_GetCurrentLineNumber(s.parser)) + ": " +
                    XML_ErrorString(XML_GetErrorCode(s.parser)) + ")";
            return false;
        }
        // Progress every 4 blocks, 1 MiB of input.
        if ((++blocks & 3) == 0)
            sink.progress(in.fileBytesRead());
        if (got == 0)
            return true;
    }
}
