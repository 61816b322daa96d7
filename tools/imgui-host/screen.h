// Where Dear ImGui draws: one GLFW window with an OpenGL 3.3 core context and the ImGui context
// with its GLFW and OpenGL 3 backends. Off screen the window stays hidden and every frame goes
// into a framebuffer object of a fixed size that can be read back; on screen the frames go to the
// window and the keyboard is read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct GLFWwindow;
struct ImGuiContext;

namespace imgui_host {

enum class Output { OffScreen, OnScreen };

// The size of a window shot, and of the hidden window behind it.
constexpr int kShotWidth = 480;
constexpr int kShotHeight = 780;

// The keys a person pressed since the last PollInput.
struct Input {
    bool closed = false;  // the window's close button
    int pauses = 0;       // space
    int steps = 0;        // right arrow or N
};

class Screen {
public:
    // Null, with the reason in *error, when there is no display or no OpenGL 3.3 context.
    static std::unique_ptr<Screen> Open(Output output, const char* title, std::string* error);
    ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    Output Where() const { return output_; }
    // "llvmpipe (LLVM ...)" and the like: what drew the pictures.
    const std::string& Renderer() const { return renderer_; }

    void NewFrame();
    // Ends the frame begun by NewFrame and, with pixels, renders it: on screen it is then shown,
    // off screen it can be read back. Without, only Dear ImGui's layout is done.
    void Render(bool pixels);
    // The last rendered off-screen frame, top row first, 3 bytes (RGB) a pixel.
    std::vector<std::uint8_t> ReadPixels() const;

    Input PollInput();

private:
    Screen() = default;
    bool Init(Output output, const char* title, std::string* error);
    static void OnKey(GLFWwindow* window, int key, int scancode, int action, int mods);

    Output output_ = Output::OffScreen;
    bool glfw_ = false;
    GLFWwindow* window_ = nullptr;
    ImGuiContext* imgui_ = nullptr;
    bool platformBackend_ = false;
    bool rendererBackend_ = false;
    unsigned framebuffer_ = 0;
    unsigned colour_ = 0;
    std::string renderer_;
    Input input_;
};

}  // namespace imgui_host
