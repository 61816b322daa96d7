// The screen on Windows: a Win32 window with a WGL context of OpenGL 3.3 (core profile), and
// Dear ImGui's Win32 backend on screen.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <GL/gl.h>
#include <GL/wglext.h>
#include <backends/imgui_impl_win32.h>
#include <imgui.h>

#include "tools/imgui-host/screen.h"

// Declared by the backend's header only in a comment, so that it need not include <windows.h>.
extern IMGUI_IMPL_API LRESULT ImGui_ImplWin32_WndProcHandler(HWND window, UINT message,
                                                             WPARAM wParam, LPARAM lParam);

namespace imgui_host {
namespace {

const wchar_t* const kWindowClass = L"orrindale-host";

std::string SystemReason(const char* call) {
    // Read before anything else, since later system calls may overwrite the thread's error code.
    const DWORD code = GetLastError();
    // Wine without a display fails window calls without a code.
    if (code == 0) return std::string(call) + " failed";
    char text[512] = "";
    // No arguments are passed, so inserts such as %1 must be left alone. If no message is found,
    // text stays empty and only the number is reported.
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                   text, sizeof text, nullptr);
    std::string out = text;
    // System messages end in a line break, which would split the caller's sentence: code 5 with
    // "Access is denied.\r\n" becomes "... failed, error 5: Access is denied."
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) {
        out.pop_back();
    }
    return std::string(call) + " failed, error " + std::to_string(code) +
           (out.empty() ? "" : ": " + out);
}

// OpenGL 1.1 comes from opengl32 itself, everything later from the context.
void* GlFunction(const char* name) {
    // Answers only while a context is current, so MakeContext makes one current before its first
    // lookup.
    void* function = reinterpret_cast<void*>(wglGetProcAddress(name));
    const auto address = reinterpret_cast<std::intptr_t>(function);
    // Failure is not always null: some drivers return 1, 2, 3 or -1, so the whole range from -1 to
    // 3 counts as not found.
    if (address >= -1 && address <= 3) {
        static HMODULE opengl = LoadLibraryW(L"opengl32.dll");
        function = reinterpret_cast<void*>(GetProcAddress(opengl, name));
    }
    return function;
}

// Init acquires the class, window, device context and GL context in that order, and the destructor
// gives back whatever was acquired, in reverse.
class Win32Screen : public Screen {
public:
    explicit Win32Screen(Output output) : Screen(output) {}
    ~Win32Screen() override;

    bool Init(const char* title, std::string* error);
    Input PollInput() override;

private:
    void PlatformNewFrame() override { ImGui_ImplWin32_NewFrame(); }
    void DrawableSize(int* width, int* height) override;
    void Present() override { SwapBuffers(dc_); }
    bool MakeContext(std::string* error);
    static LRESULT CALLBACK OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HINSTANCE instance_ = GetModuleHandleW(nullptr);
    bool registered_ = false;
    HWND window_ = nullptr;
    HDC dc_ = nullptr;
    HGLRC context_ = nullptr;
    bool platformBackend_ = false;
    // Set by WM_CLOSE and not reset, so PollInput goes on reporting it after the first time.
    bool closed_ = false;
};

bool Win32Screen::Init(const char* title, std::string* error) {
    const bool onScreen = Where() == Output::OnScreen;
    WNDCLASSEXW type = {};
    type.cbSize = sizeof type;
    // One device context for the window's life: the GL context is made for it.
    type.style = CS_OWNDC;
    type.lpfnWndProc = OnMessage;
    type.hInstance = instance_;
    type.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    type.lpszClassName = kWindowClass;
    // A class name can be registered once per module, so another Win32Screen can open only after
    // the previous one's destructor has unregistered it.
    if (RegisterClassExW(&type) == 0) {
        *error = "no display to open a window on (" + SystemReason("RegisterClassEx") + ")";
        return false;
    }
    registered_ = true;

    const DWORD style = onScreen ? WS_OVERLAPPEDWINDOW : WS_POPUP;
    RECT frame = {0, 0, onScreen ? kScreenWidth : kShotWidth, onScreen ? kScreenHeight : kShotHeight};
    // Grows the wanted client area to the outer window size. Left and top may turn negative, hence
    // the differences below: with 8-pixel side borders, 0..960 becomes -8..968, a width of 976.
    AdjustWindowRect(&frame, style, FALSE);
    // Widens char by char without a code page conversion, so the title is expected to be ASCII.
    std::wstring wide(title, title + std::char_traits<char>::length(title));
    window_ = CreateWindowExW(0, kWindowClass, wide.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                              frame.right - frame.left, frame.bottom - frame.top, nullptr,
                              nullptr, instance_, nullptr);
    if (window_ == nullptr) {
        *error = "no display to open a window on (" + SystemReason("CreateWindowEx") +
                 "); run under xvfb-run for window shots without a desktop";
        return false;
    }
    // Messages sent during CreateWindowExW arrive before this, so OnMessage has to cope with a
    // null screen.
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    dc_ = GetDC(window_);
    if (!MakeContext(error)) return false;
    // Needs the context that MakeContext left current, as GlFunction looks names up in it.
    if (!StartImGui(GlFunction, error)) return false;
    if (onScreen) {
        ShowWindow(window_, SW_SHOWDEFAULT);
        UpdateWindow(window_);
        // Needs the ImGui context made by StartImGui. Once the flag is true, OnMessage passes
        // messages to the backend.
        platformBackend_ = ImGui_ImplWin32_Init(window_);
        if (!platformBackend_) {
            *error = "Dear ImGui's Win32 backend did not start";
            return false;
        }
    }
    return StartRenderer(error);
}

// A first context gives wglCreateContextAttribsARB, which makes the 3.3 core context that the
// Linux build asks GLFW for; the first is then dropped.
bool Win32Screen::MakeContext(std::string* error) {
    PIXELFORMATDESCRIPTOR format = {};
    format.nSize = sizeof format;
    format.nVersion = 1;
    format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    format.iPixelType = PFD_TYPE_RGBA;
    format.cColorBits = 32;
    format.cAlphaBits = 8;
    format.iLayerType = PFD_MAIN_PLANE;
    // Finds the nearest format, not an exact one. A window's pixel format can be set only once,
    // and both contexts below are made with it.
    const int chosen = ChoosePixelFormat(dc_, &format);
    if (chosen == 0 || !SetPixelFormat(dc_, chosen, &format)) {
        *error = "no OpenGL 3.3 context (" + SystemReason("SetPixelFormat") + ")";
        return false;
    }
    HGLRC first = wglCreateContext(dc_);
    if (first == nullptr || !wglMakeCurrent(dc_, first)) {
        *error = "no OpenGL 3.3 context (" + SystemReason("wglCreateContext") + ")";
        if (first != nullptr) wglDeleteContext(first);
        return false;
    }
    // Looked up while the first context is current; without one there would be no answer.
    const auto create = reinterpret_cast<PFNWGLCREATECONTEXTATTRIBSARBPROC>(
        GlFunction("wglCreateContextAttribsARB"));
    // Name and value pairs, ended by a single 0.
    const int attributes[] = {
        WGL_CONTEXT_MAJOR_VERSION_ARB, 3,
        WGL_CONTEXT_MINOR_VERSION_ARB, 3,
        WGL_CONTEXT_PROFILE_MASK_ARB, WGL_CONTEXT_CORE_PROFILE_BIT_ARB,
        WGL_CONTEXT_FLAGS_ARB, WGL_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB,
        0,
    };
    context_ = create != nullptr ? create(dc_, nullptr, attributes) : nullptr;
    // The first context is released and deleted whether or not the second was made, so neither
    // outcome leaks it.
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(first);
    if (context_ == nullptr || !wglMakeCurrent(dc_, context_)) {
        *error = std::string("no OpenGL 3.3 context (") +
                 (create == nullptr ? "the driver has no wglCreateContextAttribsARB"
                                    : SystemReason("wglCreateContextAttribsARB")) +
                 ")";
        return false;
    }
    // An optional extension, looked up in the new context; without it the driver's own swap
    // interval stays. On screen, 1 makes SwapBuffers wait for the display's refresh, while off
    // screen nothing should wait.
    const auto interval =
        reinterpret_cast<PFNWGLSWAPINTERVALEXTPROC>(GlFunction("wglSwapIntervalEXT"));
    if (interval != nullptr) interval(Where() == Output::OnScreen ? 1 : 0);
    return true;
}

Win32Screen::~Win32Screen() {
    // Runs before the context is released below, because the renderer's shutdown makes OpenGL
    // calls.
    Stop([this] {
        if (platformBackend_) ImGui_ImplWin32_Shutdown();
    });
    if (context_ != nullptr) {
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(context_);
    }
    // The device context goes back while its window still exists, and the class can be
    // unregistered only once its window is gone.
    if (dc_ != nullptr) ReleaseDC(window_, dc_);
    if (window_ != nullptr) DestroyWindow(window_);
    if (registered_) UnregisterClassW(kWindowClass, instance_);
}

void Win32Screen::DrawableSize(int* width, int* height) {
    // The client area leaves out borders and title bar, so this is the part that OpenGL draws to.
    RECT client = {};
    GetClientRect(window_, &client);
    *width = client.right - client.left;
    *height = client.bottom - client.top;
}

LRESULT CALLBACK Win32Screen::OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* screen = reinterpret_cast<Win32Screen*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // The backend sees a message first, and one it reports as handled goes no further, so such a
    // key is not counted in input_.
    if (screen != nullptr && screen->platformBackend_ &&
        ImGui_ImplWin32_WndProcHandler(window, message, wParam, lParam) != 0) {
        return 1;
    }
    switch (message) {
    // Returning without DefWindowProcW keeps Windows from destroying the window here, so the
    // window and its context stay valid until the destructor.
    case WM_CLOSE:
        // The run ends at the next frame; the window goes with the screen.
        if (screen != nullptr) screen->closed_ = true;
        return 0;
    // Letter keys carry their capital's code, so 'N' matches with or without Shift.
    case WM_KEYDOWN:
        if (screen == nullptr) break;
        // Bit 30: the key was down already, a repeat.
        if (wParam == VK_SPACE && (lParam & (1 << 30)) == 0) ++screen->input_.pauses;
        // Held down, the step keys repeat: a person can walk through a stretch frame by frame.
        if (wParam == VK_RIGHT || wParam == 'N') ++screen->input_.steps;
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

Input Win32Screen::PollInput() {
    if (Where() == Output::OnScreen) {
        MSG message;
        // The null window takes the messages of all this thread's windows, and the loop runs until
        // the queue is empty. DispatchMessageW calls OnMessage directly, so the counts are
        // complete afterwards.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            // Turns key presses into WM_CHAR messages, from which the ImGui backend takes typed
            // text.
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    Input input = input_;
    // closed_ is kept apart from input_, so the reset below clears the key counts but not a close
    // request.
    input.closed = closed_;
    input_ = Input();
    return input;
}

}  // namespace

std::unique_ptr<Screen> Screen::Open(Output output, const char* title, std::string* error) {
    auto screen = std::make_unique<Win32Screen>(output);
    // Init has filled *error by now; returning null destroys the screen, which undoes the steps
    // already taken.
    if (!screen->Init(title, error)) return nullptr;
    return screen;
}

}  // namespace imgui_host
