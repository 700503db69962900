// Description sources from outside: the bytes as a descript.ion / files.bbs
// file (alone, and for a folder of entries named "a..."; a name line is then
// any line whose first word names one) and, when 128 bytes long, as an ID3v1
// tag block. Everything that comes
// out is UTF-8, every name is one a description line can carry, and the lists
// never hold more descriptions than names.
#include "core/create/bbs.h"
#include "platform/text/utf8.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

bool isName(const std::string& name)
{
    if (name == " ")
        return true;
    if (name.size() < 4 || name.find_first_of("\"/:<>?\\|\r\n") != std::string::npos)
        return false;
    for (std::size_t i = name.size() - 3; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    }
    return name.find('.') != std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    std::vector<std::string> names, descriptions;
    ParseDescriptionText(bytes, names, descriptions);
    check(descriptions.size() <= names.size());
    for (const std::string& n : names)
        check(isName(n) && kodal::text::isValidUtf8(n));
    for (const std::string& d : descriptions)
        check(!d.empty() && kodal::text::isValidUtf8(d));

    // One line as the file reader hands it over: without its line end.
    const std::string_view line = bytes.substr(0, bytes.find_first_of("\r\n"));
    std::string name;
    const std::string rest = ParseDescriptionLine(line, name);
    check(name.empty() || isName(name));
    check(rest.size() + name.size() <= line.size());

    // With a folder whose entries are the words starting with "a": any such
    // first word, bare or quoted, is a name; the lists keep their shape.
    const EntryNameTest isEntry = [](std::string_view word) {
        return !word.empty() && (word.front() == 'a' || word.front() == 'A');
    };
    ParseDescriptionText(bytes, names, descriptions, &isEntry);
    check(descriptions.size() <= names.size());
    for (const std::string& d : descriptions)
        check(!d.empty() && kodal::text::isValidUtf8(d));
    const std::string entryRest = ParseDescriptionLine(line, name, &isEntry);
    check(name.empty() || isName(name) || isEntry(name));
    check(entryRest.size() + name.size() <= line.size());

    if (size >= 128) {
        const std::string text = Id3DescriptionOfTag(bytes.substr(size - 128));
        check(kodal::text::isValidUtf8(text));
        check(text.empty() == (bytes.substr(size - 128, 3) != "TAG"));
    }
    return 0;
}
