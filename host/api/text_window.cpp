// A text window is filled while the command that opened it runs. Once the command has ended the
// stand-in shows it: it calls the window's callback once, inside which TWRcvInit opens the window
// for received text, _FormSt mode 2 writes to it and TWRcvEnd closes it again; HelperSetCarry
// records the callback's result. The transcript then shows the title and the full text, with what
// the callback wrote as `received`.
#include "host/api/text_window.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/session/host_root.h"
#include "host/session/parts.h"
#include "host/session/session.h"

namespace standin {
namespace {

// A window's text in pieces of about a megabyte: a report of hundreds of megabytes is never one
// block, nor copied whole to be shown.
class WindowText {
 public:
  void Append(const std::string& text) {
    if (pieces_.empty() || pieces_.back().size() + text.size() > kPiece) {
      pieces_.emplace_back();
      pieces_.back().reserve(std::max(kPiece, text.size()));
    }
    pieces_.back() += text;
  }
  const std::vector<std::string>& pieces() const { return pieces_; }
  std::string Whole() const {
    std::string whole;
    for (const std::string& p : pieces_) whole += p;
    return whole;
  }

 private:
  static constexpr std::size_t kPiece = 1 << 20;
  std::vector<std::string> pieces_;
};

struct Window {
  std::string title;
  WindowText text;
  std::string received;
  host::TextWinCallback callback = nullptr;
};

void Write(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// The `window` event as the transcript writes any event (a JSON object with its keys in order,
// or the readable lines), with the text written a piece at a time.
void EmitWindow(Session& s, const Window& w) {
  if (s.transcript.sink) {
    s.transcript.Emit("window",
                      {{"title", BytesToUtf8(w.title)}, {"text", BytesToUtf8(w.text.Whole())},
                       {"received", BytesToUtf8(w.received)}},
                      "");
    return;
  }
  s.transcript.Flush();
  if (s.transcript.json) {
    Write("{\"event\":\"window\",\"received\":" + nlohmann::json(BytesToUtf8(w.received)).dump() + ",\"text\":\"");
    for (const std::string& piece : w.text.pieces()) {
      const std::string quoted = nlohmann::json(BytesToUtf8(piece)).dump();
      std::fwrite(quoted.data() + 1, 1, quoted.size() - 2, stdout);
    }
    Write("\",\"title\":" + nlohmann::json(BytesToUtf8(w.title)).dump() + "}\n");
  } else {
    Write(BytesToUtf8("=== window: " + w.title + " ===\n"));
    for (const std::string& piece : w.text.pieces()) Write(BytesToUtf8(piece));
    Write("=== end of window ===\n");
  }
  std::fflush(stdout);
}

// The running command's text windows.
struct Windows {
  std::vector<Window> opened;
  Window* filling = nullptr;
  Window* receiving = nullptr;
  bool inCallback = false;
};

bool CheckRecord(Session& s, const host::TextWinRecord* r) {
  bool ok = true;
  auto bad = [&](const std::string& what) {
    s.Violation("textwin-record", "_TextWin record: " + what);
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

}  // namespace

namespace {

// Shows the command's windows once it has ended: each window's callback is called once, and
// then the window shown.
class TextWindowPart final : public Part {
 public:
  explicit TextWindowPart(Host& host) : host_(host) {}
  void AfterCommand(const std::string&) override {
    Session& s = host_.session;
    for (Window& w : windows.opened) {
      windows.filling = nullptr;
      if (w.callback) {
        windows.inCallback = true;
        windows.receiving = &w;
        w.callback();
        windows.inCallback = false;
        if (windows.filling) s.Violation("textwin-receive-order", "text window callback ended without TWRcvEnd");
        windows.filling = nullptr;
        windows.receiving = nullptr;
      }
      EmitWindow(s, w);
    }
    windows = Windows{};
  }
  void Reset() override { windows = Windows{}; }

  Windows windows;

 private:
  Host& host_;
};

Windows& WindowsOf(Host& host) { return host.part<TextWindowPart>().windows; }

}  // namespace

bool AppendToTextWindow(const std::string& text) {
  Windows& w = WindowsOf(Host::Get());
  if (!w.filling) return false;
  if (w.inCallback)
    w.filling->received += text;
  else
    w.filling->text.Append(text);
  return true;
}

std::unique_ptr<Part> NewTextWindowPart(Host& host) { return std::make_unique<TextWindowPart>(host); }

}  // namespace standin

using standin::Session;

extern "C" {

std::uint32_t XP_HOSTCALL _TextWin(host::TextWinRecord* record) {
  standin::Host& host = standin::Host::Get();
  Session& s = host.session;
  standin::Windows& w = standin::WindowsOf(host);
  s.HostCall("_TextWin", {standin::TraceTextWindow("record", record)});
  if (!s.command) {
    s.Violation("call-outside-command", "_TextWin outside a command");
    return 0;
  }
  if (!standin::CheckRecord(s, record)) return 0;
  w.opened.reserve(16);
  if (w.opened.size() == w.opened.capacity()) {
    s.Violation("textwin-too-many", "too many text windows in one command");
    return 0;
  }
  w.opened.push_back({record->title.get(), {}, "", record->callback.get()});
  w.filling = &w.opened.back();
  return 1;
}

std::uint32_t XP_HOSTCALL TWRcvInit() {
  standin::Host& host = standin::Host::Get();
  Session& s = host.session;
  standin::Windows& w = standin::WindowsOf(host);
  s.HostCall("TWRcvInit");
  if (!w.inCallback) {
    s.Violation("textwin-outside-callback", "TWRcvInit outside a text window callback");
    return 0;
  }
  w.filling = w.receiving;
  return 1;
}

std::uint32_t XP_HOSTCALL TWRcvEnd() {
  standin::Host& host = standin::Host::Get();
  Session& s = host.session;
  standin::Windows& w = standin::WindowsOf(host);
  s.HostCall("TWRcvEnd");
  if (!w.inCallback || !w.filling) {
    s.Violation("textwin-receive-order", "TWRcvEnd without TWRcvInit");
    return 0;
  }
  w.filling = nullptr;
  return 1;
}

std::uint32_t XP_HOSTCALL HelperSetCarry(std::uint32_t carry) {
  standin::Host& host = standin::Host::Get();
  Session& s = host.session;
  standin::Windows& w = standin::WindowsOf(host);
  s.HostCall("HelperSetCarry", {standin::TraceNumber("carry", carry)});
  if (!w.inCallback) s.Violation("textwin-outside-callback", "HelperSetCarry outside a text window callback");
  if (carry != 0) s.Notice("HelperSetCarry(" + std::to_string(carry) + ")");
  return 1;
}

}  // extern "C"
