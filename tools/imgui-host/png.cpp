#include "tools/imgui-host/png.h"

#include <stb_image_write.h>

#include <cstring>
#include <fstream>

namespace imgui_host {

bool WritePng(const std::filesystem::path& file, int width, int height,
              const std::vector<std::uint8_t>& rgb, std::string* error) {
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (width <= 0 || height <= 0 || rgb.size() != pixels * 3) {
        *error = "window shot " + file.u8string() + ": the picture has the wrong size";
        return false;
    }
    const auto differs = [&rgb](std::size_t i) { return std::memcmp(&rgb[i], &rgb[0], 3) != 0; };
    bool uniform = true;
    for (std::size_t i = 3; i < rgb.size() && uniform; i += 3) uniform = !differs(i);
    if (uniform) {
        *error = "window shot " + file.u8string() +
                 ": the picture read back is a single colour, nothing was drawn";
        return false;
    }
    // Through a stream opened by path, which is wide on Windows: stb's own fopen is narrow.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    const auto write = [](void* context, void* data, int size) {
        static_cast<std::ofstream*>(context)->write(static_cast<const char*>(data), size);
    };
    if (!out || stbi_write_png_to_func(write, &out, width, height, 3, rgb.data(), width * 3) == 0 ||
        !out.flush()) {
        *error = "window shot " + file.u8string() + ": cannot write the file";
        return false;
    }
    return true;
}

}  // namespace imgui_host
