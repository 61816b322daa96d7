#include "tools/imgui-host/screen.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <cstring>

namespace imgui_host {
namespace {

constexpr int kScreenWidth = 960;
constexpr int kScreenHeight = 800;
constexpr float kBackground[4] = {0.16f, 0.20f, 0.25f, 1.0f};
// Off screen nothing measures time: each frame is one sixtieth of a second, so that two runs
// draw the same pictures.
constexpr float kOffScreenFrameSeconds = 1.0f / 60.0f;

// GLFW reports its failures through a callback; the last one explains a null result.
std::string& LastGlfwError() {
    static std::string text;
    return text;
}

void OnGlfwError(int /*code*/, const char* text) { LastGlfwError() = text != nullptr ? text : ""; }

std::string GlfwReason() {
    return LastGlfwError().empty() ? std::string("no reason given") : LastGlfwError();
}

}  // namespace

std::unique_ptr<Screen> Screen::Open(Output output, const char* title, std::string* error) {
    std::unique_ptr<Screen> screen(new Screen());
    if (!screen->Init(output, title, error)) return nullptr;
    return screen;
}

bool Screen::Init(Output output, const char* title, std::string* error) {
    output_ = output;
    const bool onScreen = output == Output::OnScreen;
    LastGlfwError().clear();
    glfwSetErrorCallback(OnGlfwError);
    if (glfwInit() == GLFW_FALSE) {
        *error = "no display to open a window on (" + GlfwReason() +
                 "); run under xvfb-run for window shots without a desktop";
        return false;
    }
    glfw_ = true;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_VISIBLE, onScreen ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_RESIZABLE, onScreen ? GLFW_TRUE : GLFW_FALSE);
    window_ = glfwCreateWindow(onScreen ? kScreenWidth : kShotWidth,
                               onScreen ? kScreenHeight : kShotHeight, title, nullptr, nullptr);
    if (window_ == nullptr) {
        *error = "no OpenGL 3.3 context (" + GlfwReason() + ")";
        return false;
    }
    glfwMakeContextCurrent(window_);
    glfwSwapInterval(onScreen ? 1 : 0);
    const GLubyte* renderer = glGetString(GL_RENDERER);
    renderer_ = renderer != nullptr ? reinterpret_cast<const char*>(renderer) : "unknown";

    if (!onScreen) {
        glGenTextures(1, &colour_);
        glBindTexture(GL_TEXTURE_2D, colour_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kShotWidth, kShotHeight, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &framebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_, 0);
        const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (status != GL_FRAMEBUFFER_COMPLETE) {
            *error = "no off-screen framebuffer on " + renderer_;
            return false;
        }
    } else {
        // Set before the platform backend installs its callbacks, which then chain to this one.
        glfwSetWindowUserPointer(window_, this);
        glfwSetKeyCallback(window_, OnKey);
    }

    IMGUI_CHECKVERSION();
    imgui_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // every run starts from the same layout
    io.LogFilename = nullptr;
    ImGui::StyleColorsDark();
    if (onScreen) {
        platformBackend_ = ImGui_ImplGlfw_InitForOpenGL(window_, true);
        if (!platformBackend_) {
            *error = "Dear ImGui's GLFW backend did not start";
            return false;
        }
    }
    rendererBackend_ = ImGui_ImplOpenGL3_Init("#version 330 core");
    if (!rendererBackend_) {
        *error = "Dear ImGui's OpenGL 3 backend did not start on " + renderer_;
        return false;
    }
    return true;
}

Screen::~Screen() {
    if (rendererBackend_) ImGui_ImplOpenGL3_Shutdown();
    if (platformBackend_) ImGui_ImplGlfw_Shutdown();
    if (imgui_ != nullptr) ImGui::DestroyContext(imgui_);
    if (framebuffer_ != 0) glDeleteFramebuffers(1, &framebuffer_);
    if (colour_ != 0) glDeleteTextures(1, &colour_);
    if (window_ != nullptr) glfwDestroyWindow(window_);
    if (glfw_) glfwTerminate();
}

void Screen::NewFrame() {
    ImGui_ImplOpenGL3_NewFrame();
    if (output_ == Output::OnScreen) {
        ImGui_ImplGlfw_NewFrame();
    } else {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(static_cast<float>(kShotWidth), static_cast<float>(kShotHeight));
        io.DisplayFramebufferScale = ImVec2(1.0f, 1.0f);
        io.DeltaTime = kOffScreenFrameSeconds;
    }
    ImGui::NewFrame();
}

void Screen::Render(bool pixels) {
    ImGui::Render();
    if (!pixels) return;
    int width = kShotWidth;
    int height = kShotHeight;
    if (output_ == Output::OnScreen) {
        glfwGetFramebufferSize(window_, &width, &height);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    }
    glViewport(0, 0, width, height);
    glClearColor(kBackground[0], kBackground[1], kBackground[2], kBackground[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    if (output_ == Output::OnScreen) glfwSwapBuffers(window_);
}

std::vector<std::uint8_t> Screen::ReadPixels() const {
    constexpr std::size_t kRow = static_cast<std::size_t>(kShotWidth) * 3;
    std::vector<std::uint8_t> bottomUp(kRow * kShotHeight);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kShotWidth, kShotHeight, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    std::vector<std::uint8_t> topDown(bottomUp.size());
    for (std::size_t y = 0; y < static_cast<std::size_t>(kShotHeight); ++y) {
        std::memcpy(&topDown[y * kRow], &bottomUp[(kShotHeight - 1 - y) * kRow], kRow);
    }
    return topDown;
}

void Screen::OnKey(GLFWwindow* window, int key, int /*scancode*/, int action, int /*mods*/) {
    auto* screen = static_cast<Screen*>(glfwGetWindowUserPointer(window));
    if (screen == nullptr || action == GLFW_RELEASE) return;
    if (key == GLFW_KEY_SPACE && action == GLFW_PRESS) ++screen->input_.pauses;
    // Held down, the step keys repeat: a person can walk through a stretch frame by frame.
    if (key == GLFW_KEY_RIGHT || key == GLFW_KEY_N) ++screen->input_.steps;
}

Input Screen::PollInput() {
    if (output_ == Output::OnScreen) glfwPollEvents();
    Input input = input_;
    input.closed = glfwWindowShouldClose(window_) != 0;
    input_ = Input();
    return input;
}

}  // namespace imgui_host
