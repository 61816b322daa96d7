// Where Dear ImGui draws: one window with an OpenGL 3.3 context and the ImGui context with its
// OpenGL 3 backend, and on screen the platform backend too. Off screen the window stays hidden
// and every frame goes into a framebuffer object of a fixed size that can be read back; on screen
// the frames go to the window and the keyboard is read. The window and the context come from
// GLFW on Linux (screen_glfw.cpp) and from Win32 and WGL on Windows (screen_win32.cpp); what
// is drawn, and how it is read back, is shared (screen.cpp), so that both draw the same pictures.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct ImGuiContext;

namespace imgui_host {

enum class Output { OffScreen, OnScreen };

// The size of a window shot, and of the hidden window behind it.
constexpr int kShotWidth = 480;
constexpr int kShotHeight = 780;
// The size of the window on screen, at first.
constexpr int kScreenWidth = 960;
constexpr int kScreenHeight = 800;

// The keys a person pressed since the last PollInput.
struct Input {
    bool closed = false;  // the window's close button
    int pauses = 0;       // space
    int steps = 0;        // right arrow or N
};

class Screen {
public:
    // Null, with the reason in *error, when there is no display or no OpenGL 3.3 context.
    // Defined by the platform's file.
    static std::unique_ptr<Screen> Open(Output output, const char* title, std::string* error);
    virtual ~Screen();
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

    virtual Input PollInput() = 0;

protected:
    // An OpenGL function by name, from the context that is current.
    using GlLoader = std::function<void*(const char*)>;

    explicit Screen(Output output);

    // Once the platform's context is current: the renderer's name, the framebuffer (off
    // screen) and the ImGui context. The platform backend starts after it, then StartRenderer.
    bool StartImGui(const GlLoader& load, std::string* error);
    bool StartRenderer(std::string* error);
    // In the derived destructor, while the context is still current: the OpenGL 3 backend,
    // then stopPlatform (the platform backend), then the ImGui context and the framebuffer.
    void Stop(const std::function<void()>& stopPlatform);

    // On screen: the platform backend's frame, the drawable's size in pixels, and showing what
    // was drawn.
    virtual void PlatformNewFrame() = 0;
    virtual void DrawableSize(int* width, int* height) = 0;
    virtual void Present() = 0;

    Input input_;

private:
    struct Framebuffer;

    Output output_;
    std::string renderer_;
    ImGuiContext* imgui_ = nullptr;
    bool rendererBackend_ = false;
    std::unique_ptr<Framebuffer> framebuffer_;
};

}  // namespace imgui_host
