// The screen on Linux: a GLFW window with an OpenGL 3.3 core context, and Dear ImGui's GLFW
// backend on screen.
#include <GL/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>

#include "tools/imgui-host/screen.h"

namespace imgui_host {
namespace {

// GLFW reports its failures through a callback; the last one explains a null result.
std::string& LastGlfwError() {
    // The function-local static is built on first use, so the callback and GlfwReason share one
    // string whatever the order of static initialisation.
    static std::string text;
    return text;
}

// GLFW's text is only valid until the callback returns, so it is copied; a null becomes empty,
// which GlfwReason words as "no reason given".
void OnGlfwError(int /*code*/, const char* text) { LastGlfwError() = text != nullptr ? text : ""; }

std::string GlfwReason() {
    return LastGlfwError().empty() ? std::string("no reason given") : LastGlfwError();
}

class GlfwScreen : public Screen {
public:
    explicit GlfwScreen(Output output) : Screen(output) {}
    ~GlfwScreen() override;

    bool Init(const char* title, std::string* error);
    Input PollInput() override;

private:
    void PlatformNewFrame() override { ImGui_ImplGlfw_NewFrame(); }
    void DrawableSize(int* width, int* height) override {
        glfwGetFramebufferSize(window_, width, height);
    }
    void Present() override { glfwSwapBuffers(window_); }
    static void OnKey(GLFWwindow* window, int key, int scancode, int action, int mods);

    // These three members record how far Init came, so that the destructor undoes just the steps
    // that succeeded.
    bool glfw_ = false;
    GLFWwindow* window_ = nullptr;
    bool platformBackend_ = false;
};

bool GlfwScreen::Init(const char* title, std::string* error) {
    const bool onScreen = Where() == Output::OnScreen;
    // Cleared so that a failure here is not explained by a reason left from an earlier Open. The
    // callback may be set before glfwInit, and must be for glfwInit's own failure to be caught.
    LastGlfwError().clear();
    glfwSetErrorCallback(OnGlfwError);
    if (glfwInit() == GLFW_FALSE) {
        *error = "no display to open a window on (" + GlfwReason() +
                 "); run under xvfb-run for window shots without a desktop";
        return false;
    }
    glfw_ = true;
    // Hints count only between glfwInit, which resets them, and glfwCreateWindow, which reads
    // them.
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
    // The swap interval and glfwGetProcAddress both act on the current context, so this comes
    // before either.
    glfwMakeContextCurrent(window_);
    glfwSwapInterval(onScreen ? 1 : 0);
    if (onScreen) {
        // Set before the platform backend installs its callbacks, which then chain to this one.
        glfwSetWindowUserPointer(window_, this);
        glfwSetKeyCallback(window_, OnKey);
    }
    const auto load = [](const char* name) {
        return reinterpret_cast<void*>(glfwGetProcAddress(name));
    };
    // On failure the half-built screen is left as it is: Open drops it, and the destructor cleans
    // up.
    if (!StartImGui(load, error)) return false;
    if (onScreen) {
        platformBackend_ = ImGui_ImplGlfw_InitForOpenGL(window_, true);
        if (!platformBackend_) {
            *error = "Dear ImGui's GLFW backend did not start";
            return false;
        }
    }
    return StartRenderer(error);
}

GlfwScreen::~GlfwScreen() {
    // Must come first: Stop needs the context, which goes with the window.
    Stop([this] {
        if (platformBackend_) ImGui_ImplGlfw_Shutdown();
    });
    if (window_ != nullptr) glfwDestroyWindow(window_);
    if (glfw_) glfwTerminate();
}

void GlfwScreen::OnKey(GLFWwindow* window, int key, int /*scancode*/, int action, int /*mods*/) {
    auto* screen = static_cast<GlfwScreen*>(glfwGetWindowUserPointer(window));
    // Presses and repeats pass. Holding a key for one press and two repeats adds 1 to pauses for
    // space, but 3 to steps for the right arrow.
    if (screen == nullptr || action == GLFW_RELEASE) return;
    if (key == GLFW_KEY_SPACE && action == GLFW_PRESS) ++screen->input_.pauses;
    // Held down, the step keys repeat: a person can walk through a stretch frame by frame.
    if (key == GLFW_KEY_RIGHT || key == GLFW_KEY_N) ++screen->input_.steps;
}

Input GlfwScreen::PollInput() {
    // OnKey runs inside this call, so input_ is complete when it is copied below.
    if (Where() == Output::OnScreen) glfwPollEvents();
    Input input = input_;
    input.closed = glfwWindowShouldClose(window_) != 0;
    // The counts start again from zero, so a key press is handed out once; the close flag is read
    // from the window at each call.
    input_ = Input();
    return input;
}

}  // namespace

std::unique_ptr<Screen> Screen::Open(Output output, const char* title, std::string* error) {
    auto screen = std::make_unique<GlfwScreen>(output);
    if (!screen->Init(title, error)) return nullptr;
    return screen;
}

}  // namespace imgui_host
