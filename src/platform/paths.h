// A path named in UTF-8, as the standard library's std::filesystem takes it:
// on Windows, whose paths are UTF-16, the narrow string would otherwise be
// read in the ANSI code page. Apart from platform.h so that <filesystem>
// (and its std::quoted) comes only where a path is wanted.
#pragma once

#include <filesystem>
#include <string>

namespace chemins::platform {

std::filesystem::path pathOf(const std::string& path);

}  // namespace chemins::platform
