// The registry of loaded images: a fixed table of image slots for the whole run.
// A slot owns its store database from a successful load (or the scanner's
// creation) until it is unloaded. Slots are addressed by index only; moving a
// slot moves its database record byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "store/kvs.h"

inline constexpr int32_t SLOT_COUNT = 1025;

struct VirtualPanel
{
    KvsDB DB{};
    bool Modified = false;
    int32_t Locked = 0;   // non-zero: object operations refuse the slot
    bool Loaded = false;
    std::string Title;     // node 0 text
    std::string ImageFile; // full native path of the image file
    int32_t FileMaskId = 0;
    int32_t DirMaskId = 0;
    int32_t ImageDirId = 0;
    int32_t RootsId = 0;
    int32_t RpsId = 0;
};

extern VirtualPanel Slots[SLOT_COUNT];

// Results of LoadFSI.
inline constexpr int32_t LOADFSI_OK = 0;
inline constexpr int32_t LOADFSI_ALREADY = -1;
inline constexpr int32_t LOADFSI_WRONG_FORMAT = 255;

// The rest of the interface (LoadFSI, SaveFSI, UnloadSlot, UnloadAndPack,
// SwapSlots, FirstFreeSlot, FindSlotByFile, FindSlotBySerial, IsImageEmpty,
// RefreshSlot, ImageDisplayName, RelativeToImages, Images_LoadAll) is declared
// below by the registry's implementation.
