// Turns a Windows-style UTF-16 path into a path of this file system: back
// slashes become slashes and the text becomes UTF-8.
#pragma once

#include <filesystem>
#include <string_view>

std::filesystem::path NativePath(std::u16string_view windowsPath);
