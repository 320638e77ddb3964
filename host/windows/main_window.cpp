// The stand-in's main window. Created at start when a display is there, it becomes the owner of
// the XP's dialogs: the host writes its handle into word +48 of the registration record after the
// load checks (which want +48 still 0) and before the first command, so a modal dialog has an
// owner that stays disabled while it is up.
#include "host/windows/main_window.h"

#include "host/session/host_root.h"
#include "host/session/parts.h"
#include "host/session/session.h"

namespace standin {
namespace {

constexpr char kClassName[] = "Fcw32StandInMain";
constexpr char kTitle[] = "fcw32 stand-in";

LRESULT CALLBACK MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Closing it would leave the XP an owner handle that no longer exists; the run ends it instead.
  if (message == WM_CLOSE) return 0;
  return DefWindowProcA(window, message, wParam, lParam);
}

HWND CreateMainWindow() {
  WNDCLASSA c{};
  c.lpfnWndProc = MainProc;
  c.hInstance = GetModuleHandleA(nullptr);
  c.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  c.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
  c.lpszClassName = kClassName;
  RegisterClassA(&c);
  HWND window = CreateWindowExA(0, kClassName, kTitle, WS_OVERLAPPEDWINDOW, 0, 0, 1024, 768, nullptr,
                                nullptr, c.hInstance, nullptr);
  if (!window) return nullptr;
  // Shown without taking the activation: runs side by side on one display must not take it
  // from each other's dialogs, and the XP's dialog activates itself.
  ShowWindow(window, SW_SHOWNOACTIVATE);
  UpdateWindow(window);
  return window;
}

class MainWindowPart final : public Part {
 public:
  explicit MainWindowPart(Host& host) : host_(host) {}
  std::vector<HostOption> Options() override {
    return {{"--no-window", "", "start without a main window (dialogs then have no owner)",
             [this](const std::string&) { noWindow_ = true; }}};
  }
  void Start() override {
    Session& s = host_.session;
    if (!noWindow_) window = CreateMainWindow();
    if (!window && !noWindow_) s.Notice("no display: the host has no main window, dialogs have no owner");
    if (s.registered)
      s.registered->ownerWindow.set(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(window)));
  }
  void End() override {
    Session& s = host_.session;
    if (s.registered) s.registered->ownerWindow.set(0);
    if (window) DestroyWindow(window);
    window = nullptr;
  }
  void Reset() override {
    if (window) DestroyWindow(window);
    window = nullptr;
    noWindow_ = false;
  }

  HWND window = nullptr;

 private:
  Host& host_;
  bool noWindow_ = false;
};

}  // namespace

std::unique_ptr<Part> NewMainWindowPart(Host& host) { return std::make_unique<MainWindowPart>(host); }

HWND MainWindow() { return Host::Get().part<MainWindowPart>().window; }

}  // namespace standin
