// _FormSt: "!01".."!99" placeholders over (address, type word) pairs; modes 2, 3 and 6, or a
// buffer address to format into.
//
// The record holds one pair per placeholder and no terminator, so the host cannot see where it
// ends; what it can hold an XP to is that the placeholders number the pairs from 1 without a
// gap (a "!03" in a format with two distinct placeholders names a pair the record does not
// carry), and that every word and value it reads is readable memory. A placeholder that breaks
// either rule is a violation and stays in the text as it was written, unread.
//
// In buffer mode the size of the buffer is not passed. Where the host can tell it (the answer
// buffer of a request record the XP made, a block of malloc, a host record), a result that does
// not fit is a violation; it is then cut to fit, terminated. Everywhere the result is bounded by
// the writable memory at the address, so the host itself never writes where nothing is.
#include <cctype>
#include <cstring>
#include <set>

#include "host/api/address_checks.h"
#include "host/api/text_window.h"
#include "host/drawings/drawing_store.h"
#include "host/session/host_root.h"
#include "host/session/session.h"

namespace standin {
namespace {

// Mode numbers are small; anything at or above this is taken as a buffer address.
constexpr std::uintptr_t kLowestAddress = 0x10000;

bool IsPlaceholder(const char* p) {
  return p[0] == '!' && std::isdigit(static_cast<unsigned char>(p[1])) &&
         std::isdigit(static_cast<unsigned char>(p[2])) && (p[1] != '0' || p[2] != '0');
}

int Number(const char* p) { return (p[1] - '0') * 10 + (p[2] - '0'); }

std::string Format(Session& s, const host::MessageArgs* args, const char* format) {
  std::set<int> numbers;
  for (const char* p = format; *p; ++p)
    if (IsPlaceholder(p)) {
      numbers.insert(Number(p));
      p += 2;
    }
  // The pairs the record carries: one per distinct placeholder.
  const int carried = static_cast<int>(numbers.size());
  std::set<int> reported;
  auto bad = [&](rules::RuleId rule, int n, const std::string& what) {
    if (reported.insert(n).second)
      s.Violation(rule, "_FormSt: placeholder !" + std::string(n < 10 ? "0" : "") + std::to_string(n) + " " + what);
  };
  std::string out;
  for (const char* p = format; *p; ++p) {
    if (!IsPlaceholder(p)) {
      out += *p;
      continue;
    }
    const int n = Number(p);
    const host::MessageArgs* pair = args + 1 + 2 * (n - 1);
    if (n > carried) {
      bad("formst-placeholder", n,
          "names an argument the record does not carry (the format has " + std::to_string(carried) +
              " distinct placeholders, so the record holds " + std::to_string(carried) + " pairs)");
    } else if (!Readable(pair, 2 * sizeof *pair)) {
      bad("formst-unreadable", n, "has its pair of words in memory that cannot be read");
    } else {
      const auto* value = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(pair[0]));
      const std::uint32_t type = pair[1];
      if (type == host::kTypeInt32) {
        if (Readable(value, sizeof(std::int32_t))) {
          std::int32_t v;
          std::memcpy(&v, value, sizeof v);
          out += std::to_string(v);
          p += 2;
          continue;
        }
        bad("formst-unreadable", n, "has an integer address that cannot be read");
      } else if (type == host::kTypeText || type == host::kTypeText2) {
        if (const auto length = TerminatedLength(value)) {
          out.append(value, *length);
          p += 2;
          continue;
        }
        bad("formst-unreadable", n, "has a text that cannot be read to its end");
      } else {
        s.Violation("formst-type", "_FormSt: unknown type word for placeholder !" + std::string(p + 1, 2));
      }
    }
    out.append(p, 3);
    p += 2;
  }
  return out;
}

// The size of the buffer at `buffer` as far as the host can tell it, with what it is.
std::optional<std::pair<std::size_t, std::string>> KnownRoom(Host& host, unsigned char* buffer) {
  Session& s = host.session;
  if (!s.answerBuffers.empty()) {
    auto it = s.answerBuffers.upper_bound(buffer);
    if (it != s.answerBuffers.begin()) {
      --it;
      if (buffer < it->first + it->second.size)
        return std::make_pair(static_cast<std::size_t>(it->first + it->second.size - buffer),
                              it->second.what + " (" + std::to_string(it->second.size) + " bytes)");
    }
  }
  if (Record* r = host.store.Containing(buffer))
    return std::make_pair(static_cast<std::size_t>(r->data() + r->size() - buffer),
                          "an entity record of " + std::to_string(r->size()) + " bytes");
  if (const auto size = MallocBlockSize(buffer))
    return std::make_pair(*size, "a malloc block of " + std::to_string(*size) + " bytes");
  return std::nullopt;
}

void WriteToBuffer(Host& host, unsigned char* buffer, const std::string& text) {
  Session& s = host.session;
  const std::size_t needed = text.size() + 1;
  std::size_t room = WritableRoom(buffer, needed);
  std::string what = "writable memory";
  if (const auto known = KnownRoom(host, buffer); known && known->first <= room) {
    room = known->first;
    what = known->second;
  }
  if (room == 0) {
    s.Violation("formst-buffer-unwritable", "_FormSt into a buffer that cannot be written");
    return;
  }
  if (needed > room) {
    s.Violation("formst-overflow", "_FormSt: the result of " + std::to_string(needed) +
                                       " bytes (with its NUL) is longer than its buffer, " + what +
                                       (what == "writable memory" ? " of " + std::to_string(room) + " bytes" : "") +
                                       "; cut to fit");
    std::memcpy(buffer, text.data(), room - 1);
    buffer[room - 1] = 0;
    return;
  }
  std::memcpy(buffer, text.c_str(), needed);
}

}  // namespace
}  // namespace standin

extern "C" std::uint32_t XP_HOSTCALL _FormSt(const host::MessageArgs* args, std::uintptr_t modeOrBuffer) {
  standin::Host& host = standin::Host::Get();
  using namespace standin;
  Session& s = host.session;
  s.HostCall("_FormSt", {TraceMessage("message", args), TraceModeOrBuffer("mode", modeOrBuffer)});
  if (!args || !Readable(args, sizeof *args) || !args[0]) {
    s.Violation("argument-missing", "_FormSt without a format");
    return 0;
  }
  const char* format = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(args[0]));
  if (!TerminatedLength(format)) {
    s.Violation("formst-unreadable", "_FormSt with a format that cannot be read to its end");
    return 0;
  }
  const std::string text = Format(s, args, format);
  switch (modeOrBuffer) {
    case host::kFormTextWindow:
      if (!AppendToTextWindow(text)) s.Violation("formst-no-window", "_FormSt mode 2 with no text window being filled");
      return 1;
    case host::kFormInfo:
      s.transcript.Emit("message", {{"mode", "info"}, {"text", BytesToUtf8(text)}}, "[info] " + text);
      return 1;
    case host::kFormError:
      s.transcript.Emit("message", {{"mode", "error"}, {"text", BytesToUtf8(text)}}, "[error] " + text);
      return 1;
    default:
      if (modeOrBuffer < kLowestAddress) {
        s.Violation("formst-mode", "_FormSt with unknown mode " + std::to_string(modeOrBuffer));
        return 0;
      }
      WriteToBuffer(host, reinterpret_cast<unsigned char*>(modeOrBuffer), text);
      return 1;
  }
}
