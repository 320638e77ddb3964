// A text window is filled while the command that opened it runs. Once the command has ended the
// stand-in shows it: it calls the window's callback once, inside which TWRcvInit opens the window
// for received text, _FormSt mode 2 writes to it and TWRcvEnd closes it again; HelperSetCarry
// records the callback's result. The transcript then shows the title and the full text, with what
// the callback wrote as `received`.
#include "host/api/text_window.h"

#include <bit>
#include <cstring>
#include <vector>

#include "host/session/registry.h"
#include "host/session/session.h"

namespace standin {
namespace {

struct Window {
  std::string title;
  std::string text;
  std::string received;
  host::TextWinCallback callback = nullptr;
};

std::vector<Window> gWindows;  // opened by the running command
Window* gFilling = nullptr;
Window* gReceiving = nullptr;
bool gInCallback = false;

bool CheckRecord(Session& s, const host::TextWinRecord* r) {
  bool ok = true;
  auto bad = [&](const std::string& what) {
    s.Violation("_TextWin record: " + what);
    ok = false;
  };
  if (r->size.get() != sizeof(host::TextWinRecord)) bad("size is not 96");
  if (!r->title.get()) bad("no title");
  if (!r->callback.get()) bad("no callback");
  int n = 0;
  for (const host::TextWinFloat& f : host::kTextWinFloats) {
    ++n;
    if (std::bit_cast<std::uint32_t>((r->*f.field).get()) != f.bits)
      bad("float " + std::to_string(n) + " has the wrong bits");
  }
  for (const host::TextWinWord& w : host::kTextWinWords)
    if ((r->*w.field).get() != w.value) {
      bad("a fixed word has the wrong value");
      break;
    }
  for (unsigned char b : r->zero64)
    if (b) {
      bad("bytes 64..95 are not zero");
      break;
    }
  return ok;
}

void ShowWindows(const std::string&) {
  Session& s = Session::Get();
  for (Window& w : gWindows) {
    gFilling = nullptr;
    if (w.callback) {
      gInCallback = true;
      gReceiving = &w;
      w.callback();
      gInCallback = false;
      if (gFilling) s.Violation("text window callback ended without TWRcvEnd");
      gFilling = nullptr;
      gReceiving = nullptr;
    }
    s.transcript.Emit("window",
                      {{"title", BytesToUtf8(w.title)}, {"text", BytesToUtf8(w.text)},
                       {"received", BytesToUtf8(w.received)}},
                      "=== window: " + w.title + " ===\n" + w.text + "=== end of window ===");
  }
  gWindows.clear();
  gFilling = nullptr;
}

}  // namespace

bool AppendToTextWindow(const std::string& text) {
  if (!gFilling) return false;
  (gInCallback ? gFilling->received : gFilling->text) += text;
  return true;
}

void InstallTextWindows() {
  static bool installed = false;  // one hook, however often this is called
  if (installed) return;
  installed = true;
  Session::Get().afterCommand.push_back(ShowWindows);
}

namespace {
Registrar gTextWindows([] { InstallTextWindows(); });
}  // namespace

}  // namespace standin

using standin::Session;

extern "C" {

std::uint32_t XP_HOSTCALL _TextWin(host::TextWinRecord* record) {
  Session& s = Session::Get();
  s.HostCall("_TextWin", {standin::TraceTextWindow("record", record)});
  if (!s.command) {
    s.Violation("_TextWin outside a command");
    return 0;
  }
  if (!standin::CheckRecord(s, record)) return 0;
  standin::gWindows.reserve(16);
  if (standin::gWindows.size() == standin::gWindows.capacity()) {
    s.Violation("too many text windows in one command");
    return 0;
  }
  standin::gWindows.push_back({record->title.get(), "", "", record->callback.get()});
  standin::gFilling = &standin::gWindows.back();
  return 1;
}

std::uint32_t XP_HOSTCALL TWRcvInit() {
  Session& s = Session::Get();
  s.HostCall("TWRcvInit");
  if (!standin::gInCallback) {
    s.Violation("TWRcvInit outside a text window callback");
    return 0;
  }
  standin::gFilling = standin::gReceiving;
  return 1;
}

std::uint32_t XP_HOSTCALL TWRcvEnd() {
  Session& s = Session::Get();
  s.HostCall("TWRcvEnd");
  if (!standin::gInCallback || !standin::gFilling) {
    s.Violation("TWRcvEnd without TWRcvInit");
    return 0;
  }
  standin::gFilling = nullptr;
  return 1;
}

std::uint32_t XP_HOSTCALL HelperSetCarry(std::uint32_t carry) {
  Session& s = Session::Get();
  s.HostCall("HelperSetCarry", {standin::TraceNumber("carry", carry)});
  if (!standin::gInCallback) s.Violation("HelperSetCarry outside a text window callback");
  if (carry != 0) s.Notice("HelperSetCarry(" + std::to_string(carry) + ")");
  return 1;
}

}  // extern "C"
