/*
 * Implements the File menu's opening and saving of images over the slot registry, plus the main
 * window title; opening and "Save as" store the folder used in "paths/fsiopen".
 */
#include "core/browse/filecommands.h"

#include "base/logs.h"
#include "base/ui.h"
#include "core/catalog/fsi.h"
#include "core/catalog/registry.h"
#include "core/settings/lang.h"
#include "core/settings/settings.h"
#include "platform/io/files.h"

int32_t OpenImageFiles(const std::vector<std::string>& files)
{
    if (files.empty())
        return -1;
    // The folder is stored before loading, so it is kept even when no file loads.
    ConfWriteText("paths/fsiopen", folderOfPath(files.front()));
    return LoadImageFiles(files);
}

int32_t OpenGivenImageFiles(const std::vector<std::string>& files)
{
    std::vector<std::string> images;
    for (const std::string& file : files) {
        const std::string problem = DescribeImageFileProblem(file);
        if (problem.empty()) {
            images.push_back(file);
            continue;
        }
        LogLine("[ERROR] Image file given to open: " + file + " " + problem);
        ui().message(LP_Format(3108, {file}), {}, UiIcon::Warning);
    }
    if (images.empty())
        return -1;
    const int32_t shown = LoadImageFiles(images);
    // A negative result means no slot was chosen to show; the last file is then looked up among
    // the loaded slots.
    return shown >= 0 ? shown : FindLoadedImage(images.back());
}

int32_t SaveImageAs(int32_t slot, const std::string& file)
{
    if (!IsSlotLoaded(slot) || file.empty())
        return SAVEFSI_NO_IMAGE;
    // The new name is set before saving, so the slot keeps it and the folder is stored even when
    // SaveFSI fails.
    Slots[slot].ImageFile = file;
    const int32_t result = SaveFSI(slot);
    ConfWriteText("paths/fsiopen", folderOfPath(file));
    return result;
}

std::string MainWindowTitle(std::string_view base, int32_t slot)
{
    std::string title(base);
    if (!IsSlotLoaded(slot))
        return title;
    const std::string& file = Slots[slot].ImageFile;
    title += " - ";
    title += ImageDisplayName(fileNameOfPath(file));
    if (Slots[slot].Modified)
        title += " *";
    return title;
}
