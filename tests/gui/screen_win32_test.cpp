// The Win32 screen on screen, under Wine in an X server of its own: the keys a person presses and
// the window's close button reach the run through PollInput, counted as the pause and step keys
// are meant (a held space pauses once, a held step key steps at each repeat), and Dear ImGui's
// Win32 backend sees the keys too, which the host's own windows read.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>
#include <imgui.h>

#include <memory>
#include <string>
#include <vector>

#include "tools/imgui-host/screen.h"

namespace {

// WM_KEYDOWN's bit 30: the key was down before, the message is a repeat.
constexpr LPARAM kRepeat = LPARAM(1) << 30;

struct Key {
    WPARAM key;
    LPARAM flags;
};

TEST(Win32Screen, KeysAndTheCloseButtonReachPollInput) {
    std::string error;
    std::unique_ptr<imgui_host::Screen> screen =
        imgui_host::Screen::Open(imgui_host::Output::OnScreen, "orrindale-host input", &error);
    ASSERT_NE(screen, nullptr) << error;
    HWND window = FindWindowW(L"orrindale-host", nullptr);
    ASSERT_NE(window, nullptr);

    struct Case {
        const char* name;
        std::vector<Key> keys;
        int pauses;
        int steps;
    };
    const Case cases[] = {
        {"space", {{VK_SPACE, 0}}, 1, 0},
        {"space held", {{VK_SPACE, 0}, {VK_SPACE, kRepeat}, {VK_SPACE, kRepeat}}, 1, 0},
        {"space twice", {{VK_SPACE, 0}, {VK_SPACE, 0}}, 2, 0},
        {"right arrow held", {{VK_RIGHT, 0}, {VK_RIGHT, kRepeat}}, 0, 2},
        {"N", {{'N', 0}}, 0, 1},
        {"other keys", {{'A', 0}, {VK_LEFT, 0}, {VK_RETURN, 0}}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Key& k : c.keys) ASSERT_NE(PostMessageW(window, WM_KEYDOWN, k.key, k.flags | 1), 0);
        const imgui_host::Input input = screen->PollInput();
        EXPECT_EQ(input.pauses, c.pauses);
        EXPECT_EQ(input.steps, c.steps);
        EXPECT_FALSE(input.closed);
    }
    ASSERT_NE(PostMessageW(window, WM_KEYDOWN, 'B', 1), 0);
    EXPECT_EQ(screen->PollInput().steps, 0);
    screen->NewFrame();
    EXPECT_TRUE(ImGui::IsKeyPressed('B'));
    EXPECT_FALSE(ImGui::IsKeyPressed('G'));
    screen->Render(true);

    ASSERT_NE(PostMessageW(window, WM_CLOSE, 0, 0), 0);
    EXPECT_TRUE(screen->PollInput().closed);
    // The window stays until the run lets the screen go.
    EXPECT_NE(IsWindow(window), 0);
    EXPECT_TRUE(screen->PollInput().closed);
    screen.reset();
    EXPECT_EQ(IsWindow(window), 0);
}

}  // namespace
