// Driving the dialogs an XP shows. A thread timer runs while a command runs; it fires inside the
// dialog's modal loop on the host thread, finds the thread's topmost dialog (class #32770) and
// carries out one "DIALOG ..." line of the script per tick, doing what a user's click or key
// would. Between ticks the modal loop handles what each action posted, so every action sees the
// effects of the one before it.
//
// The run never hangs on a dialog: when the script ends, or goes on to a line that is not a
// dialog action, while a dialog is up, the host says so and leaves the dialog the way a user
// would (its "Close", Cancel or OK button, else the close box); the line is kept for after the
// command. A dialog still up some two seconds later is ended by the host, as a violation.
#include <windows.h>

#include <gdiplus.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <string>

#include "host/session/host_root.h"
#include "host/session/parts.h"
#include "host/session/session.h"
#include "host/windows/main_window.h"

namespace standin {
namespace {

constexpr UINT kTickMs = 20;
constexpr int kClosingTicks = 100;

UINT_PTR gTimer = 0;
std::map<HWND, int> gClosing;  // dialogs the safety net is taking down, with ticks since
ULONG_PTR gGdiplus = 0;

std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

std::string LeftTrim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t");
  return first == std::string::npos ? "" : s.substr(first);
}

std::string ClassOf(HWND w) {
  char name[64] = {};
  GetClassNameA(w, name, sizeof name);
  return name;
}

bool IsClass(HWND w, const char* name) { return _stricmp(ClassOf(w).c_str(), name) == 0; }

std::string TextOf(HWND w) {
  const int length = GetWindowTextLengthA(w);
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  const int got = GetWindowTextA(w, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(std::max(got, 0)));
  return text;
}

// A button's caption as a user reads it: without the "&" that marks its access key.
std::string Caption(HWND w) {
  std::string out;
  const std::string text = TextOf(w);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

std::vector<HWND> Controls(HWND dialog) {
  std::vector<HWND> controls;
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) controls.push_back(c);
  return controls;
}

struct FoundDialogs {
  HWND enabled = nullptr;
  HWND any = nullptr;
};

BOOL CALLBACK NoteDialog(HWND w, LPARAM p) {
  auto* f = reinterpret_cast<FoundDialogs*>(p);
  if (!IsWindowVisible(w) || ClassOf(w) != "#32770") return TRUE;
  if (!f->any) f->any = w;
  if (!f->enabled && IsWindowEnabled(w)) f->enabled = w;
  return TRUE;
}

// The topmost visible dialog of this thread, preferring one that takes input: a dialog that
// opened another is disabled beneath it.
HWND TopDialog() {
  FoundDialogs found;
  EnumThreadWindows(GetCurrentThreadId(), NoteDialog, reinterpret_cast<LPARAM>(&found));
  return found.enabled ? found.enabled : found.any;
}

std::vector<std::string> ListItems(HWND list) {
  std::vector<std::string> items;
  const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT length = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
    std::string text(static_cast<std::size_t>(std::max<LRESULT>(length, 0)) + 1, '\0');
    const LRESULT got = SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(std::max<LRESULT>(got, 0)));
    items.push_back(text);
  }
  return items;
}

void EmitDialog(Session& s, HWND dialog) {
  const HWND owner = GetWindow(dialog, GW_OWNER);
  nlohmann::json controls = nlohmann::json::array();
  std::string readable = "=== dialog: " + TextOf(dialog) + " (owner: " +
                         (owner ? std::string(owner == MainWindow() ? "main window" : "other window") +
                                      (IsWindowEnabled(owner) ? ", enabled" : ", disabled")
                                : std::string("none")) +
                         ") ===";
  for (HWND c : Controls(dialog)) {
    const int id = GetDlgCtrlID(c);
    const std::string cls = ClassOf(c);
    const bool enabled = IsWindowEnabled(c);
    nlohmann::json control = {{"id", id},
                              {"class", cls},
                              {"text", BytesToUtf8(TextOf(c))},
                              {"enabled", enabled},
                              {"visible", static_cast<bool>(IsWindowVisible(c))}};
    // A static control draws an "&" as the mark of the next character's access key unless it
    // has SS_NOPREFIX: what a user reads there is the caption without the marks.
    if (IsClass(c, "Static"))
      control["shown"] = BytesToUtf8(GetWindowLongA(c, GWL_STYLE) & SS_NOPREFIX ? TextOf(c) : Caption(c));
    readable += "\n  [" + std::to_string(id) + "] " + cls + " \"" + TextOf(c) + "\"" + (enabled ? "" : " (disabled)");
    if (IsClass(c, "ListBox")) {
      nlohmann::json items = nlohmann::json::array();
      const std::vector<std::string> texts = ListItems(c);
      for (const std::string& t : texts) {
        items.push_back(BytesToUtf8(t));
        readable += "\n      - " + t;
      }
      control["items"] = items;
      control["selected"] = static_cast<int>(SendMessageA(c, LB_GETCURSEL, 0, 0));
    }
    controls.push_back(control);
  }
  const HWND focus = GetFocus();
  s.transcript.Emit("dialog",
                    {{"title", BytesToUtf8(TextOf(dialog))},
                     {"owner", owner ? (owner == MainWindow() ? "main" : "other") : "none"},
                     {"ownerEnabled", owner ? static_cast<bool>(IsWindowEnabled(owner)) : false},
                     {"focus", focus && IsChild(dialog, focus) ? GetDlgCtrlID(focus) : 0},
                     {"controls", controls}},
                    readable + "\n=== end of dialog ===");
}

void EmitAction(Session& s, const std::string& action, const std::string& argument, bool done,
                const std::string& note = "") {
  nlohmann::json fields = {{"action", action}, {"argument", BytesToUtf8(argument)}, {"done", done}};
  if (!note.empty()) fields["note"] = BytesToUtf8(note);
  s.transcript.Emit("dialog-action", fields,
                    "Dialog: " + action + (argument.empty() ? "" : " " + argument) + (note.empty() ? "" : "  -- " + note));
}

HWND FindButton(HWND dialog, const std::string& target) {
  char* end = nullptr;
  const long id = std::strtol(target.c_str(), &end, 10);
  if (!target.empty() && *end == '\0') {
    const HWND b = GetDlgItem(dialog, static_cast<int>(id));
    return b && IsClass(b, "Button") ? b : nullptr;
  }
  for (HWND c : Controls(dialog))
    if (IsClass(c, "Button") && Caption(c) == target) return c;
  return nullptr;
}

void Select(Session& s, HWND dialog, const std::string& argument) {
  HWND list = nullptr;
  for (HWND c : Controls(dialog))
    if (IsClass(c, "ListBox")) {
      list = c;
      break;
    }
  if (!list) return EmitAction(s, "select", argument, false, "the dialog has no list box");
  const std::vector<std::string> items = ListItems(list);
  int index = -1;
  if (argument.size() > 1 && argument[0] == '#') {
    char* end = nullptr;
    const long n = std::strtol(argument.c_str() + 1, &end, 10);
    if (*end == '\0' && n >= 0 && static_cast<std::size_t>(n) < items.size()) index = static_cast<int>(n);
  } else {
    // Byte for byte, case included (LB_FINDSTRINGEXACT would ignore case).
    const auto at = std::find(items.begin(), items.end(), argument);
    if (at != items.end()) index = static_cast<int>(at - items.begin());
  }
  if (index < 0) return EmitAction(s, "select", argument, false, "no such entry; nothing selected");
  if (!IsWindowEnabled(list)) return EmitAction(s, "select", argument, false, "the list box is disabled");
  EmitAction(s, "select", argument, true);
  // A click focuses the list, selects the entry and notifies the dialog; LB_SETCURSEL alone
  // sends no notification.
  SetFocus(list);
  SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

void Press(Session& s, HWND dialog, const std::string& argument) {
  const HWND button = FindButton(dialog, argument);
  if (!button) return EmitAction(s, "press", argument, false, "no such button");
  if (!IsWindowEnabled(button)) return EmitAction(s, "press", argument, false, "the button is disabled; a click does nothing");
  EmitAction(s, "press", argument, true);
  SendMessageA(button, BM_CLICK, 0, 0);
}

// The key goes where a key press would: to the focused control, through the modal loop.
void Escape(Session& s, HWND dialog) {
  const HWND focus = GetFocus();
  const HWND target = focus && (focus == dialog || IsChild(dialog, focus)) ? focus : dialog;
  EmitAction(s, "escape", "", true);
  PostMessageA(target, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
  PostMessageA(target, WM_KEYUP, VK_ESCAPE, static_cast<LPARAM>(0xC0010001u));
}

void CloseBox(Session& s, HWND dialog) {
  EmitAction(s, "closebox", "", true);
  PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
}

bool EncoderFor(const std::wstring& mime, CLSID* clsid) {
  UINT count = 0, size = 0;
  if (Gdiplus::GetImageEncodersSize(&count, &size) != Gdiplus::Ok || size == 0) return false;
  std::vector<unsigned char> buffer(size);
  auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
  if (Gdiplus::GetImageEncoders(count, size, codecs) != Gdiplus::Ok) return false;
  for (UINT i = 0; i < count; ++i)
    if (mime == codecs[i].MimeType) {
      *clsid = codecs[i].Clsid;
      return true;
    }
  return false;
}

// The pixels of `area` as the screen shows them, written as PNG or BMP by GDI+.
std::string SaveScreenArea(RECT area, const std::string& file) {
  const std::string lower = [&] {
    std::string l = file;
    std::transform(l.begin(), l.end(), l.begin(), [](unsigned char c) { return std::tolower(c); });
    return l;
  }();
  const bool png = lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".png") == 0;
  const bool bmp = lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".bmp") == 0;
  if (!png && !bmp) return "the file name must end in .png or .bmp";
  if (!gGdiplus) {
    Gdiplus::GdiplusStartupInput input;
    if (Gdiplus::GdiplusStartup(&gGdiplus, &input, nullptr) != Gdiplus::Ok) return "GDI+ did not start";
  }
  CLSID encoder;
  if (!EncoderFor(png ? L"image/png" : L"image/bmp", &encoder)) return "no image encoder";
  const int width = area.right - area.left, height = area.bottom - area.top;
  if (width <= 0 || height <= 0) return "nothing to capture";

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  std::string failure;
  if (!bitmap || !bits) {
    failure = "no bitmap";
  } else {
    HGDIOBJ old = SelectObject(memory, bitmap);
    if (!BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY | CAPTUREBLT))
      failure = "the screen could not be read";
    SelectObject(memory, old);
    GdiFlush();
    if (failure.empty()) {
      Gdiplus::Bitmap image(width, height, width * 4, PixelFormat32bppRGB, static_cast<BYTE*>(bits));
      const int wide = MultiByteToWideChar(CP_ACP, 0, file.c_str(), -1, nullptr, 0);
      std::wstring path(static_cast<std::size_t>(wide), L'\0');
      MultiByteToWideChar(CP_ACP, 0, file.c_str(), -1, path.data(), wide);
      if (image.Save(path.c_str(), &encoder, nullptr) != Gdiplus::Ok) failure = "the file could not be written";
    }
    DeleteObject(bitmap);
  }
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return failure;
}

// A picture asked for and not yet taken. The dialog is painted at once, but what it paints
// reaches the display only when the thread next waits for messages, so the screen is read a few
// ticks later, before the next line of the script.
struct PendingShot {
  HWND dialog;
  std::string argument, file;
  bool wholeScreen;
  int ticks;
};
std::optional<PendingShot> gShot;
constexpr int kShotTicks = 3;

// "SHOT FILE" takes the dialog with its frame, "SHOT FILE SCREEN" the whole screen.
void Shot(Session& s, HWND dialog, const std::string& argument) {
  std::string file = argument;
  bool wholeScreen = false;
  const auto space = argument.find_last_of(" \t");
  if (space != std::string::npos && Upper(argument.substr(space + 1)) == "SCREEN") {
    wholeScreen = true;
    file = argument.substr(0, argument.find_last_not_of(" \t", space) + 1);
  }
  if (file.empty()) return EmitAction(s, "shot", argument, false, "no file name");
  RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  if (const HWND owner = GetWindow(dialog, GW_OWNER); owner && wholeScreen)
    RedrawWindow(owner, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  gShot = PendingShot{dialog, argument, file, wholeScreen, 0};
}

// Takes the pending picture once it is due; true while one is pending.
bool TakePendingShot(Session& s) {
  if (!gShot) return false;
  if (++gShot->ticks < kShotTicks) return true;
  const PendingShot shot = *gShot;
  gShot.reset();
  const RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  RECT area = screen;
  if (!shot.wholeScreen) {
    RECT window;
    GetWindowRect(shot.dialog, &window);
    IntersectRect(&area, &window, &screen);
  }
  const std::string failure = SaveScreenArea(area, shot.file);
  if (!failure.empty())
    EmitAction(s, "shot", shot.argument, false, failure);
  else
    EmitAction(s, "shot", shot.argument, true,
               std::to_string(area.right - area.left) + "x" + std::to_string(area.bottom - area.top));
  return true;
}

// The way out a user would take: the "Close" button, else Cancel, else OK, else the close box.
void LeaveDialog(Session& s, HWND dialog, const std::string& why) {
  HWND way = FindButton(dialog, "Close");
  for (int id : {IDCANCEL, IDOK})
    if (!way || !IsWindowEnabled(way)) way = FindButton(dialog, std::to_string(id));
  if (way && IsWindowEnabled(way)) {
    s.Notice(why + ": the host presses \"" + Caption(way) + "\"");
    gClosing[dialog] = 0;
    SendMessageA(way, BM_CLICK, 0, 0);
  } else {
    s.Notice(why + ": the host clicks the close box");
    gClosing[dialog] = 0;
    PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
  }
}

void Act(Session& s, HWND dialog, const std::string& verb, const std::string& argument) {
  if (verb == "LIST") return EmitDialog(s, dialog);
  if (verb == "SELECT") return Select(s, dialog, argument);
  if (verb == "PRESS") return Press(s, dialog, argument);
  if (verb == "ESCAPE") return Escape(s, dialog);
  if (verb == "CLOSEBOX") return CloseBox(s, dialog);
  if (verb == "SHOT") return Shot(s, dialog, argument);
  EmitAction(s, Upper(verb), argument, false, "unknown dialog action");
}

void Step(Session& s, HWND dialog) {
  if (TakePendingShot(s)) return;
  if (auto closing = gClosing.find(dialog); closing != gClosing.end()) {
    if (++closing->second == kClosingTicks) {
      s.Violation("dialog-stuck",
                  "dialog \"" + TextOf(dialog) + "\" stayed open after the host's way out; the host ends it");
      EndDialog(dialog, 0);
    }
    return;
  }
  const std::string title = "dialog \"" + TextOf(dialog) + "\"";
  for (;;) {
    std::optional<std::string> line = s.answers ? s.answers("Dialog: ") : std::nullopt;
    if (!line) return LeaveDialog(s, dialog, "the script ended while " + title + " was open");
    const std::string text = LeftTrim(*line);
    if (text.empty() || text[0] == '#') continue;
    const auto space = text.find_first_of(" \t");
    if (Upper(text.substr(0, space)) != "DIALOG") {
      if (s.unreadLine) s.unreadLine(*line);
      return LeaveDialog(s, dialog,
                         "the script went on to \"" + text + "\" while " + title + " was open" +
                             (s.unreadLine ? " (that line runs after the command)" : " (that line is lost)"));
    }
    const std::string rest = space == std::string::npos ? "" : LeftTrim(text.substr(space));
    const auto verbEnd = rest.find_first_of(" \t");
    const std::string verb = Upper(rest.substr(0, verbEnd));
    const std::string argument = verbEnd == std::string::npos ? "" : LeftTrim(rest.substr(verbEnd));
    return Act(s, dialog, verb, argument);
  }
}

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
  // Entry point: the timer's callback, from the message loop of the XP's dialog.
  if (const HWND dialog = TopDialog()) Step(Host::Get().session, dialog);
}

void StartTicks(const std::string&) {
  if (!gTimer) gTimer = SetTimer(nullptr, 0, kTickMs, Tick);
}

void StopTicks(const std::string&) {
  if (gTimer) KillTimer(nullptr, gTimer);
  gTimer = 0;
  gClosing.clear();
  gShot.reset();
}

// The XP's dialogs are driven from a timer that runs while a command does. DIALOG lines reach a
// dialog while it is up; this command is what a DIALOG line does with none open.
class DialogPart final : public Part {
 public:
  explicit DialogPart(Host& host) : host_(host) {}
  std::vector<HostCommand> Commands() override {
    return {{"DIALOG", "LIST, SELECT, PRESS, ESCAPE, CLOSEBOX or SHOT while a dialog is up",
             [this](const std::string& arguments) {
               host_.session.Notice("no dialog is open: DIALOG " + arguments + " does nothing");
             }}};
  }
  void BeforeCommand(const std::string& command) override { StartTicks(command); }
  void AfterCommand(const std::string& command) override { StopTicks(command); }
  void Reset() override { StopTicks(""); }
  void End() override {
    if (gGdiplus) Gdiplus::GdiplusShutdown(gGdiplus);
    gGdiplus = 0;
  }

 private:
  Host& host_;
};

}  // namespace

std::unique_ptr<Part> NewDialogPart(Host& host) { return std::make_unique<DialogPart>(host); }
}  // namespace standin
