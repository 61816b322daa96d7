/*
 * Holds what the screens share whatever their platform: starting Dear ImGui and its OpenGL
 * backend, running frames and reading the off-screen picture back. StartImGui comes before
 * StartRenderer, with an OpenGL context already current; each NewFrame is then matched by one
 * Render. On screen, the platform supplies input, size and presentation; off screen, fixed values
 * and a framebuffer's texture take their place. ReadPixels returns what the last Render with
 * pixels left in that texture.
 */
#include "tools/imgui-host/screen.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif
#include <GL/gl.h>
#include <GL/glext.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <cstring>

namespace imgui_host {
namespace {

constexpr float kBackground[4] = {0.16f, 0.20f, 0.25f, 1.0f};
// Off screen nothing measures time: each frame is one sixtieth of a second, so that two runs
// draw the same pictures.
constexpr float kOffScreenFrameSeconds = 1.0f / 60.0f;

// F is deduced from the pointer to be filled, so each lookup gets its own signature. A name the
// context does not know leaves null behind.
template <typename F>
bool Load(const std::function<void*(const char*)>& load, const char* name, F* function) {
    *function = reinterpret_cast<F>(load(name));
    return *function != nullptr;
}

}  // namespace

// The off-screen target. Framebuffer objects are OpenGL 3.0, which Windows' opengl32 does not
// export: their functions are looked up in the context on both targets alike.
struct Screen::Framebuffer {
    PFNGLGENFRAMEBUFFERSPROC gen = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bind = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DPROC attach = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC status = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC remove = nullptr;
    GLuint id = 0;
    GLuint colour = 0;

    // All functions are looked up before any object is made, so after a failed lookup both ids are
    // still 0 and Close calls nothing that is missing.
    bool Open(const GlLoader& load) {
        if (!Load(load, "glGenFramebuffers", &gen) || !Load(load, "glBindFramebuffer", &bind) ||
            !Load(load, "glFramebufferTexture2D", &attach) ||
            !Load(load, "glCheckFramebufferStatus", &status) ||
            !Load(load, "glDeleteFramebuffers", &remove)) {
            return false;
        }
        glGenTextures(1, &colour);
        glBindTexture(GL_TEXTURE_2D, colour);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kShotWidth, kShotHeight, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        gen(1, &id);
        bind(GL_FRAMEBUFFER, id);
        attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
        // The check applies to the framebuffer bound at the moment, so it comes before the default
        // one is bound again.
        const GLenum complete = status(GL_FRAMEBUFFER);
        bind(GL_FRAMEBUFFER, 0);
        return complete == GL_FRAMEBUFFER_COMPLETE;
    }

    void Close() {
        if (id != 0) remove(1, &id);
        if (colour != 0) glDeleteTextures(1, &colour);
        id = 0;
        colour = 0;
    }
};

Screen::Screen(Output output) : output_(output) {}
// Defined here, where Framebuffer is a complete type. It frees no OpenGL objects and no ImGui
// context: Stop has to do that first.
Screen::~Screen() = default;

bool Screen::StartImGui(const GlLoader& load, std::string* error) {
    const GLubyte* renderer = glGetString(GL_RENDERER);
    renderer_ = renderer != nullptr ? reinterpret_cast<const char*>(renderer) : "unknown";
    if (output_ == Output::OffScreen) {
        framebuffer_ = std::make_unique<Framebuffer>();
        if (!framebuffer_->Open(load)) {
            *error = "no off-screen framebuffer on " + renderer_;
            return false;
        }
    }
    IMGUI_CHECKVERSION();
    imgui_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // every run starts from the same layout
    io.LogFilename = nullptr;
    ImGui::StyleColorsDark();
    return true;
}

bool Screen::StartRenderer(std::string* error) {
    // The string heads the backend's shaders, so the context must offer OpenGL 3.3 or later.
    rendererBackend_ = ImGui_ImplOpenGL3_Init("#version 330 core");
    if (!rendererBackend_) {
        *error = "Dear ImGui's OpenGL 3 backend did not start on " + renderer_;
        return false;
    }
    return true;
}

// The backends go before the ImGui context they are registered in. The framebuffer goes last, so
// stopPlatform must leave the OpenGL context current. The checks let a start that failed halfway
// be undone as well.
void Screen::Stop(const std::function<void()>& stopPlatform) {
    if (rendererBackend_) ImGui_ImplOpenGL3_Shutdown();
    rendererBackend_ = false;
    stopPlatform();
    if (imgui_ != nullptr) ImGui::DestroyContext(imgui_);
    imgui_ = nullptr;
    if (framebuffer_ != nullptr) framebuffer_->Close();
}

void Screen::NewFrame() {
    ImGui_ImplOpenGL3_NewFrame();
    if (output_ == Output::OnScreen) {
        PlatformNewFrame();
    } else {
        // No platform backend runs off screen, so size and time step are set by hand; ImGui needs
        // both before its frame begins.
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(static_cast<float>(kShotWidth), static_cast<float>(kShotHeight));
        io.DeltaTime = kOffScreenFrameSeconds;
    }
    ImGui::NewFrame();
}

void Screen::Render(bool pixels) {
    // Runs even when no pixels are wanted: it ends the ImGui frame, without which the next could
    // not begin.
    ImGui::Render();
    if (!pixels) return;
    int width = kShotWidth;
    int height = kShotHeight;
    if (output_ == Output::OnScreen) {
        DrawableSize(&width, &height);
    } else {
        framebuffer_->bind(GL_FRAMEBUFFER, framebuffer_->id);
    }
    glViewport(0, 0, width, height);
    glClearColor(kBackground[0], kBackground[1], kBackground[2], kBackground[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    if (output_ == Output::OnScreen) Present();
}

std::vector<std::uint8_t> Screen::ReadPixels() const {
    constexpr std::size_t kRow = static_cast<std::size_t>(kShotWidth) * 3;
    std::vector<std::uint8_t> bottomUp(kRow * kShotHeight);
    // Without a framebuffer the result is all zeros but of full size; WritePng refuses it as a
    // single colour.
    if (framebuffer_ == nullptr) return bottomUp;
    framebuffer_->bind(GL_FRAMEBUFFER, framebuffer_->id);
    // By default OpenGL pads rows to four bytes: a width of 101 would give rows of 304 bytes
    // instead of 303 and overrun the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kShotWidth, kShotHeight, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    std::vector<std::uint8_t> topDown(bottomUp.size());
    for (std::size_t y = 0; y < static_cast<std::size_t>(kShotHeight); ++y) {
        // OpenGL's first row is the bottom one, a PNG's the top: at a height of 600, row 0 is
        // taken from row 599.
        std::memcpy(&topDown[y * kRow], &bottomUp[(kShotHeight - 1 - y) * kRow], kRow);
    }
    return topDown;
}

}  // namespace imgui_host
