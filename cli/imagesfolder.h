// Which Images folder a command works on: the one given with --images, or
// the one Kodal itself uses (its settings under its root folder).
#pragma once

#include <string>

// given without trailing slashes ("/" stays "/").
std::string GivenImagesFolder(const std::string& given);
// GivenImagesFolder(given), or Kodal's own Images folder when given is empty.
std::string CliImagesFolder(const std::string& given);
