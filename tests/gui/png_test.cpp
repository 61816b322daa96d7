// Window shots on disk: a picture of one colour is refused, any other is written as it is.
#include "tools/imgui-host/png.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/scratch.h"

namespace {

// Each case ties three results together: the return value, whether the file exists, and whether
// the error text is empty must all agree. Written files are then decoded and compared byte for
// byte.
TEST(WritePng, RefusesOneColourAndWritesTheRest) {
    constexpr int kWidth = 4;
    constexpr int kHeight = 3;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> rgb;
        bool written;
    };
    // 4 by 3 pixels of three bytes make 36 bytes, the full size that the short case's 5 bytes fall
    // below.
    std::vector<std::uint8_t> black(kWidth * kHeight * 3, 0);
    std::vector<std::uint8_t> grey(kWidth * kHeight * 3, 128);
    std::vector<std::uint8_t> onePixel = black;
    // One channel of the very last pixel differs, so a scan that stops early or compares only red
    // would take the picture for plain black.
    onePixel.back() = 1;  // the last pixel's blue
    std::vector<std::uint8_t> gradient(kWidth * kHeight * 3);
    // The largest value is 35 * 7 = 245, so nothing wraps and all 36 bytes differ; a swapped
    // channel or row shows up.
    for (std::size_t i = 0; i < gradient.size(); ++i) gradient[i] = static_cast<std::uint8_t>(i * 7);
    const Case cases[] = {
        {"black", black, false},
        {"grey", grey, false},
        {"one-pixel", onePixel, true},
        {"gradient", gradient, true},
        {"short", std::vector<std::uint8_t>(5, 9), false},
    };
    // In a folder named in other languages too: the file is opened wide on Windows.
    const fake::ScratchFolder scratch;
    // u8path reads the bytes as UTF-8, where a plain narrow string would go through the code page
    // on Windows.
    const std::filesystem::path dir =
        scratch.Dir() / std::filesystem::u8path("shots J\xC3\xBCrgen \xE6\x97\xA5\xE6\x9C\xAC");
    std::filesystem::create_directories(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path file = dir / (std::string("shot-") + c.name + ".png");
        std::filesystem::remove(file);
        std::string error;
        EXPECT_EQ(imgui_host::WritePng(file, kWidth, kHeight, c.rgb, &error), c.written);
        EXPECT_EQ(std::filesystem::exists(file), c.written);
        EXPECT_EQ(error.empty(), c.written) << error;
        if (!c.written) continue;
        int width = 0;
        int height = 0;
        int channels = 0;
        std::ifstream in(file, std::ios::binary);
        // The extra parentheses keep this from being parsed as a function declaration.
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        unsigned char* back =
            stbi_load_from_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                                  static_cast<int>(bytes.size()), &width, &height, &channels, 3);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(width, kWidth);
        EXPECT_EQ(height, kHeight);
        EXPECT_EQ(std::vector<std::uint8_t>(back, back + c.rgb.size()), c.rgb);
        stbi_image_free(back);
    }
}

}  // namespace
