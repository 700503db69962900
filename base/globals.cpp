/*
 * Holds the process-wide folders, mode flags and current-image slot with their start values;
 * SetRootFolder derives every folder from one root.
 */
#include "base/globals.h"

std::string RootFolder;
std::string ImagesFolder;
std::string LanguageFolder;
std::string LogsFolder;
std::string LendingFile;

bool LogMode = false;
bool ClearMode = false;
bool NoTipsMode = false;
bool DebugInfoMode = false;
bool PreviewMode = false;
bool ExitAfterException = false;
bool ClosingUnattended = false;
int32_t ExitStatus = 0;

std::string LanguageOverride;
int32_t CurrentImage = -1;

void SetRootFolder(const std::string& root)
{
    // Trailing "/" or "\" are trimmed, but a lone "/" is kept; for that root base is empty, so
    // ImagesFolder becomes "/Images" rather than "//Images".
    std::string r = root;
    while (r.size() > 1 && (r.back() == '/' || r.back() == '\\'))
        r.pop_back();
    RootFolder = r;
    const std::string base = (r == "/") ? std::string() : r;
    ImagesFolder = base + "/Images";
    LanguageFolder = base + "/Language";
    LogsFolder = base + "/Logs";
    LendingFile = base + "/borrow.kvs";
}
