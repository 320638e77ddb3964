// The stand-in's main window. Created at start when a display is there, it becomes the owner of
// the XP's dialogs: the host writes its handle into word +48 of the registration record after the
// load checks (which want +48 still 0) and before the first command, so a modal dialog has an
// owner that stays disabled while it is up.
#include "host/windows/main_window.h"

#include "host/session/parts.h"
#include "host/session/session.h"

namespace standin {
namespace {

constexpr char kClassName[] = "Fcw32StandInMain";
constexpr char kTitle[] = "fcw32 stand-in";

HWND gMainWindow = nullptr;
bool gNoWindow = false;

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

void Start() {
  Session& s = Session::Get();
  if (!gNoWindow) gMainWindow = CreateMainWindow();
  if (!gMainWindow && !gNoWindow) s.Notice("no display: the host has no main window, dialogs have no owner");
  if (s.registered)
    s.registered->ownerWindow.set(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(gMainWindow)));
}

void End() {
  Session& s = Session::Get();
  if (s.registered) s.registered->ownerWindow.set(0);
  if (gMainWindow) DestroyWindow(gMainWindow);
  gMainWindow = nullptr;
}

class MainWindowPart final : public Part {
 public:
  std::vector<HostOption> Options() override {
    return {{"--no-window", "", "start without a main window (dialogs then have no owner)",
             [](const std::string&) { gNoWindow = true; }}};
  }
  void Start() override { standin::Start(); }
  void End() override { standin::End(); }
  void Reset() override {
    if (gMainWindow) DestroyWindow(gMainWindow);
    gMainWindow = nullptr;
    gNoWindow = false;
  }
};

}  // namespace

std::unique_ptr<Part> NewMainWindowPart(Host&) { return std::make_unique<MainWindowPart>(); }

HWND MainWindow() { return gMainWindow; }

}  // namespace standin
