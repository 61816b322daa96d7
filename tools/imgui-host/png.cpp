/*
 * Checks a packed RGB picture and has stb_image_write encode it, collecting the output in the
 * caller's string.
 */
#include "tools/imgui-host/png.h"

#include <stb_image_write.h>

#include <cstring>

namespace imgui_host {

bool EncodePng(int width, int height, const std::vector<std::uint8_t>& rgb, std::string* png,
               std::string* error) {
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // A shot of 480 by 780 must bring 1,123,200 bytes. Past this check the first pixel exists,
    // which the comparison below relies on.
    if (width <= 0 || height <= 0 || rgb.size() != pixels * 3) {
        *error = "the picture has the wrong size";
        return false;
    }
    const auto differs = [&rgb](std::size_t i) { return std::memcmp(&rgb[i], &rgb[0], 3) != 0; };
    bool uniform = true;
    // Compares each pixel with the first and stops at the first difference.
    for (std::size_t i = 3; i < rgb.size() && uniform; i += 3) uniform = !differs(i);
    if (uniform) {
        *error = "the picture read back is a single colour, nothing was drawn";
        return false;
    }
    // The writer's callback appends, so earlier content must go first.
    png->clear();
    const auto append = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                                   static_cast<std::size_t>(size));
    };
    if (stbi_write_png_to_func(append, png, width, height, 3, rgb.data(), width * 3) == 0) {
        *error = "the picture cannot be encoded";
        return false;
    }
    return true;
}

}  // namespace imgui_host
