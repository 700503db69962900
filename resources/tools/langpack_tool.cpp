// Build-time writer of the shipped English pack (Language/Default.ini): the
// same table and writer as the program's "Gen original en lp" command.
#include "core/settings/inifile.h"
#include "core/settings/lang_builtin.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <pack file>\n", argv[0]);
        return 2;
    }
    IniFile pack;
    BuildEnglishPack(pack);
    std::string error;
    if (!pack.save(argv[1], &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}
