// Writing a window shot: refuses a picture of one colour, which is what a context that drew
// nothing leaves behind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace imgui_host {

// rgb: width * height pixels, 3 bytes each, top row first. False, with the reason in *error,
// for a picture of a single colour or a file that cannot be written.
bool WritePng(const std::filesystem::path& file, int width, int height,
              const std::vector<std::uint8_t>& rgb, std::string* error);

}  // namespace imgui_host
