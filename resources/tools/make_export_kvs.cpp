// Builds the export templates store "export.kvs" from its sources: one file
// per text template (stored as a string value of that name at the top level)
// and the four pictures (stored as raw bytes at the node ids the export reads
// them from). The written file is loaded back and compared before the tool
// reports success, so a build never ships a store that does not read back.
//
//   kodal-exportkvs TEMPLATES_DIR PICTURES_DIR OUTPUT

#include "platform/kvs/kvs.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

const char* const TemplateNames[] = {
    "Index",   "Main",  "TopL",  "TopR",  "TreeTop", "TreeEnd", "HtmlTop",
    "HtmlEnd", "Dir1",  "Dir2",  "Dir3",  "Dir4",    "Files1",  "Files2",
    "File1",   "File2", "File3", "File4", "File5",
};

struct Picture
{
    int32_t node;
    const char* file;
};

const Picture Pictures[] = {
    {42, "left.jpg"},
    {39, "top0.jpg"},
    {43, "top1.jpg"},
    {45, "top2.jpg"},
};

constexpr std::size_t MaxSourceBytes = 4u << 20;

bool readFile(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad() && out.size() <= MaxSourceBytes;
}

// The export adds a line break after every template: drop the file's own.
std::string templateText(std::string text)
{
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    return text;
}

int fail(const std::string& what)
{
    std::fprintf(stderr, "kodal-exportkvs: %s\n", what.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return fail("usage: kodal-exportkvs TEMPLATES_DIR PICTURES_DIR OUTPUT");
    const std::string templates = argv[1];
    const std::string pictures = argv[2];
    const std::string output = argv[3];

    KvsDB db{};
    kvs_dbStart(&db);
    kvs_dbCreateDefault(&db, 0);
    kvs_sSet(&db, 0, "Kodal export templates");

    // Pictures first: their node ids are fixed, so they must be free.
    std::string bytes[std::size(Pictures)];
    for (std::size_t i = 0; i < std::size(Pictures); ++i) {
        const Picture& p = Pictures[i];
        if (!readFile(pictures + "/" + p.file, bytes[i]) || bytes[i].empty())
            return fail("cannot read picture " + pictures + "/" + p.file);
        KvsVariant value;
        value.type = KVS_VAR_BYTES;
        value.s = bytes[i];
        int32_t id = p.node;
        if (kvs_New(&db, id, KVS_KIND_TEXT) != KVS_OK || kvs_vSet(&db, &id, value, -1) != KVS_OK ||
            id != p.node)
            return fail("cannot store picture " + std::string(p.file));
    }

    std::string texts[std::size(TemplateNames)];
    for (std::size_t i = 0; i < std::size(TemplateNames); ++i) {
        const std::string source = templates + "/" + TemplateNames[i] + ".htm";
        std::string text;
        if (!readFile(source, text))
            return fail("cannot read template " + source);
        texts[i] = templateText(std::move(text));
        if (kvs_dsWriteString(&db, TemplateNames[i], texts[i], 1, 4) != KVS_OK)
            return fail("cannot store template " + std::string(TemplateNames[i]));
    }

    if (const int32_t r = kvs_dbSave(&db, output, 2); r != KVS_OK)
        return fail("cannot write " + output + " (code " + std::to_string(r) + ")");
    kvs_dbDestroy(&db);

    KvsDB check{};
    if (const int32_t r = kvs_dbLoad(&check, output, 3); r != KVS_OK)
        return fail("written store does not load (code " + std::to_string(r) + ")");
    for (std::size_t i = 0; i < std::size(TemplateNames); ++i) {
        std::string back;
        if (kvsq_dsReadString(&check, TemplateNames[i], "", 1, 4, &back) != 0 || back != texts[i])
            return fail("template " + std::string(TemplateNames[i]) + " does not read back");
    }
    for (std::size_t i = 0; i < std::size(Pictures); ++i) {
        KvsVariant back;
        if (kvs_vGet(&check, Pictures[i].node, &back, 0) != KVS_OK || back.type != KVS_VAR_BYTES ||
            back.s != bytes[i])
            return fail("picture " + std::string(Pictures[i].file) + " does not read back");
    }
    kvs_dbDestroy(&check);
    return 0;
}
