// Window shots as PNG: a picture of one colour is refused, any other is encoded as it is.
#include "tools/imgui-host/png.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <string>
#include <vector>

namespace {

TEST(EncodePng, RefusesOneColourAndEncodesTheRest) {
    constexpr int kWidth = 4;
    constexpr int kHeight = 3;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> rgb;
        bool written;
    };
    std::vector<std::uint8_t> black(kWidth * kHeight * 3, 0);
    std::vector<std::uint8_t> grey(kWidth * kHeight * 3, 128);
    std::vector<std::uint8_t> onePixel = black;
    onePixel.back() = 1;  // the last pixel's blue
    std::vector<std::uint8_t> gradient(kWidth * kHeight * 3);
    for (std::size_t i = 0; i < gradient.size(); ++i) gradient[i] = static_cast<std::uint8_t>(i * 7);
    const Case cases[] = {
        {"black", black, false},
        {"grey", grey, false},
        {"one-pixel", onePixel, true},
        {"gradient", gradient, true},
        {"short", std::vector<std::uint8_t>(5, 9), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string png = "left from before";
        std::string error;
        EXPECT_EQ(imgui_host::EncodePng(kWidth, kHeight, c.rgb, &png, &error), c.written);
        EXPECT_EQ(error.empty(), c.written) << error;
        if (!c.written) continue;
        int width = 0;
        int height = 0;
        int channels = 0;
        unsigned char* back =
            stbi_load_from_memory(reinterpret_cast<const unsigned char*>(png.data()),
                                  static_cast<int>(png.size()), &width, &height, &channels, 3);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(width, kWidth);
        EXPECT_EQ(height, kHeight);
        EXPECT_EQ(std::vector<std::uint8_t>(back, back + c.rgb.size()), c.rgb);
        stbi_image_free(back);
    }
}

}  // namespace
