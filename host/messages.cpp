// _FormSt: "!01".."!99" placeholders over (address, type word) pairs; modes 2, 3 and 6, or a
// buffer address to format into.
#include <cctype>
#include <cstring>

#include "host/session.h"
#include "host/text_window.h"

namespace standin {
namespace {

// Mode numbers are small; anything at or above this is taken as a buffer address.
constexpr std::uintptr_t kLowestAddress = 0x10000;

// Copies the format and replaces each placeholder by its value. The number of pairs is not passed,
// so the caller must supply a pair for the highest placeholder it uses. A '!' without two digits
// after it stays as text.
std::string Format(Session& s, const host::MessageArgs* args) {
  const char* format = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(args[0]));
  std::string out;
  for (const char* p = format; *p; ++p) {
    // p[2] is read only after p[1] proved to be a digit, so a '!' at the end of the format never
    // leads past its terminator.
    if (p[0] == '!' && std::isdigit(static_cast<unsigned char>(p[1])) &&
        std::isdigit(static_cast<unsigned char>(p[2]))) {
      const int n = (p[1] - '0') * 10 + (p[2] - '0');
      // "!00" names no pair, since they count from 1, and is copied as it stands.
      if (n >= 1) {
        // args[0] is the format, so pair n lies at 2n-1 and 2n: "!03" takes its address from
        // args[5] and its type word from args[6].
        const std::uintptr_t address = args[1 + 2 * (n - 1)];
        const std::uint32_t type = args[2 + 2 * (n - 1)];
        if (type == host::kTypeInt32) {
          std::int32_t v;
          std::memcpy(&v, reinterpret_cast<const void*>(address), sizeof v);
          out += std::to_string(v);
        } else if (type == host::kTypeText || type == host::kTypeText2) {
          out += reinterpret_cast<const char*>(address);
        } else {
          s.Violation("_FormSt: unknown type word for placeholder !" + std::string(p + 1, 2));
          out.append(p, 3);
        }
        // Skips the two digits; the loop's own step skips the '!'.
        p += 2;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

}  // namespace
}  // namespace standin

// Gives 0 for a missing format or an unknown mode, otherwise 1, even when mode 2 finds no text
// window.
extern "C" std::uint32_t XP_HOSTCALL _FormSt(const host::MessageArgs* args, std::uintptr_t modeOrBuffer) {
  using namespace standin;
  Session& s = Session::Get();
  s.HostCall("_FormSt", {TraceMessage("message", args), TraceModeOrBuffer("mode", modeOrBuffer)});
  if (!args || !args[0]) {
    s.Violation("_FormSt without a format");
    return 0;
  }
  // Done before the mode is looked at, so a bad type word is reported whatever the mode.
  const std::string text = Format(s, args);
  switch (modeOrBuffer) {
    case host::kFormTextWindow:
      if (!AppendToTextWindow(text)) s.Violation("_FormSt mode 2 with no text window being filled");
      return 1;
    case host::kFormInfo:
      s.transcript.Emit("message", {{"mode", "info"}, {"text", BytesToUtf8(text)}}, "[info] " + text);
      return 1;
    case host::kFormError:
      s.transcript.Emit("message", {{"mode", "error"}, {"text", BytesToUtf8(text)}}, "[error] " + text);
      return 1;
    default:
      if (modeOrBuffer < kLowestAddress) {
        s.Violation("_FormSt with unknown mode " + std::to_string(modeOrBuffer));
        return 0;
      }
      // No size comes with the address: the caller's buffer must hold the text and its terminator,
      // 4 bytes for "abc".
      std::memcpy(reinterpret_cast<char*>(modeOrBuffer), text.c_str(), text.size() + 1);
      return 1;
  }
}
