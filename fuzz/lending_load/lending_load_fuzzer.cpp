// Any bytes as the lending file: StartBS must open, convert or keep the file
// aside and start afresh, and every reader must cope with what it got.
#include "base/globals.h"
#include "core/lending/lendingstore.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

double fixedNow()
{
    return 45366.5; // 2024-03-15 12:00
}

const std::string& folder()
{
    static const std::string dir = [] {
        char pattern[] = "/tmp/kodal-fuzz-lending-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        return std::string(made != nullptr ? made : "/tmp");
    }();
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetRootFolder(folder());
    ClearMode = false;
    SetLendingClock(&fixedNow);
    std::filesystem::remove_all(folder());
    std::filesystem::create_directories(ImagesFolder);
    {
        std::ofstream out(LendingFile, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    StartBS();
    BS_showquick();
    LentCount();
    DueCount();
    SameNameFree();
    HistoryNames();
    const auto entries = BorrowEntries();
    Lending.Current = LendingEntry{};
    if (!entries.empty()) {
        Lending.Current.Disk = entries.front().Disk;
        Borrow(BORROW_GET);
    }
    Lending.Current.Disk = "Music\\disc";
    LendDisk(2, "Ann");
    Check_for_bad();
    EndBS();
    return 0;
}
