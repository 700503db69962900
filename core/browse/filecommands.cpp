#include "core/browse/filecommands.h"

#include "base/logs.h"
#include "base/ui.h"
#include "core/catalog/fsi.h"
#include "core/catalog/registry.h"
#include "core/settings/lang.h"
#include "core/settings/settings.h"

namespace {

std::string folderOf(const std::string& file)
{
    const std::size_t cut = file.find_last_of('/');
    return cut == std::string::npos ? std::string() : file.substr(0, cut == 0 ? 1 : cut);
}

} // namespace

int32_t OpenImageFiles(const std::vector<std::string>& files)
{
    if (files.empty())
        return -1;
    ConfWriteText("paths/fsiopen", folderOf(files.front()));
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
    return shown >= 0 ? shown : FindLoadedImage(images.back());
}

int32_t SaveImageAs(int32_t slot, const std::string& file)
{
    if (!IsSlotLoaded(slot) || file.empty())
        return SAVEFSI_NO_IMAGE;
    Slots[slot].ImageFile = file;
    const int32_t result = SaveFSI(slot);
    ConfWriteText("paths/fsiopen", folderOf(file));
    return result;
}

std::string MainWindowTitle(std::string_view base, int32_t slot)
{
    std::string title(base);
    if (!IsSlotLoaded(slot))
        return title;
    const std::string& file = Slots[slot].ImageFile;
    const std::size_t cut = file.find_last_of('/');
    title += " - ";
    title += ImageDisplayName(cut == std::string::npos ? file : file.substr(cut + 1));
    if (Slots[slot].Modified)
        title += " *";
    return title;
}
