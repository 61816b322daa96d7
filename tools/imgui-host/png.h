// A window shot as PNG: refuses a picture of one colour, which is what a context that drew
// nothing leaves behind. The simulator writes the bytes where they go.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace imgui_host {

// rgb: width * height pixels, 3 bytes each, top row first, encoded into *png. False, with the
// reason in *error, for a picture of the wrong size or of a single colour.
bool EncodePng(int width, int height, const std::vector<std::uint8_t>& rgb, std::string* png,
               std::string* error);

}  // namespace imgui_host
