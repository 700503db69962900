/*
 * Resolves the Images folder for CLI commands: the given path with trailing slashes removed, or
 * else the folder named in Kodal's settings under the chosen root folder.
 */
#include "cli/imagesfolder.h"

#include "base/folders.h"
#include "base/globals.h"
#include "base/paths.h"
#include "core/settings/settings.h"

std::string GivenImagesFolder(const std::string& given)
{
    const std::string trimmed = ExcludeTrailingSeparators(given, SepSlash);
    // Example: "/" trims to empty, so its first character is kept and "/" is returned.
    return trimmed.empty() ? given.substr(0, 1) : trimmed;
}

std::string CliImagesFolder(const std::string& given)
{
    if (!given.empty())
        return GivenImagesFolder(given);
    SetRootFolder(ChooseRootFolder(ExecutableFolder(), UserDataHome()));
    ConfLoad();
    const std::string folder = ImagesFolder;
    ConfEnd();
    return folder;
}
