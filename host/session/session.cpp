/*
 * Keeps the state of one XP run and answers the XP's calls into the host. Each exported function
 * at the bottom reaches the one Session through Host::Get(), passes through HostCall, which
 * records the call and checks its timing, and then changes the state. RunHandler keeps `command`
 * set while a handler and the prompts it queued are running, and the exports use that to tell
 * whether they were called inside a command. Events leave through Transcript, which holds back at
 * most one so that a call's result can still join it, and writes it before anything newer.
 */
#include "host/session/session.h"

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "host/session/host_root.h"
#include "host/session/loader.h"

namespace standin {

// The held event is older, so it goes out first. After that a result can no longer be attached to
// it.
void Transcript::Emit(const std::string& event, const nlohmann::json& fields, const std::string& readable) {
  Flush();
  Write(event, fields, readable);
}

void Transcript::Hold(const std::string& event, nlohmann::json fields, const std::string& readable) {
  Flush();
  held_ = HeldEvent{event, std::move(fields), readable};
}

// The pointers lead into held_ and are good only until the next event is emitted, held, flushed or
// discarded. When nothing is held, *readable is left as it was.
nlohmann::json* Transcript::Held(std::string** readable) {
  if (!held_) return nullptr;
  *readable = &held_->readable;
  return &held_->fields;
}

void Transcript::Flush() {
  if (!held_) return;
  // held_ is emptied before the write, so a sink that emits an event of its own does not write
  // this one again.
  HeldEvent e = std::move(*held_);
  held_.reset();
  Write(e.event, e.fields, e.readable);
}

// A sink wins over json, and json over readable text. In both JSON forms the fields are copied in
// after "event", so a field of that name would replace the event's name.
void Transcript::Write(const std::string& event, const nlohmann::json& fields, const std::string& readable) {
  if (sink) {
    nlohmann::json line = {{"event", event}};
    for (auto& [k, v] : fields.items()) line[k] = v;
    sink(line);
    return;
  }
  if (json) {
    nlohmann::json line = {{"event", event}};
    for (auto& [k, v] : fields.items()) line[k] = v;
    // dump() throws on a string that is not valid UTF-8, which is why text from the XP goes
    // through BytesToUtf8 before it becomes a field.
    const std::string text = line.dump() + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
  } else {
    // Readable lines stay in the XP's bytes until here and are converted as a whole, so callers
    // pass them unconverted.
    const std::string text = BytesToUtf8(readable) + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
  std::fflush(stdout);
}

void Transcript::Echo(const std::string& event, nlohmann::json fields, const std::string& readable) {
  // The echo is dropped but the held event is not: a traced call has to reach the screen before
  // the prompt or answer that follows it.
  if (terminal && !json && !sink) {
    Flush();
    return;
  }
  Emit(event, std::move(fields), readable);
}

void Session::HostCall(const char* function, std::initializer_list<TraceArg> args) {
  if (trace) {
    nlohmann::json fields;
    std::string readable;
    BuildCallEvent(host_.store, function, args, fields, readable);
    transcript.Hold("call", std::move(fields), readable);
  }
  // CmdEnd raises cmdEnds only after this check. The first CmdEnd therefore finds 0 and passes; a
  // second finds 1 and is reported as cmdend-twice, and any other function as call-after-cmdend.
  if (command && command->cmdEnds > 0)
    Violation(
        std::string_view(function) == "CmdEnd" ? rules::RuleId("cmdend-twice") : rules::RuleId("call-after-cmdend"),
        std::string("host call ") + function + " after CmdEnd of " + command->name);
}

// Works only while the call event is still held. If anything was emitted since HostCall, a
// violation for instance, Held returns null and the result is left out.
void Session::HostResult(const TraceArg& result) {
  if (!trace) return;
  std::string* readable = nullptr;
  if (nlohmann::json* fields = transcript.Held(&readable)) AddCallResult(host_.store, result, *fields, *readable);
}

void Session::Violation(rules::RuleId rule, const std::string& what) {
  ++violations;
  const std::string id(rule.id());
  transcript.Emit("violation", {{"what", BytesToUtf8(what)}, {"rule", id}}, "!! violation: " + what + " [" + id + "]");
}

void Session::Notice(const std::string& text) {
  transcript.Emit("notice", {{"text", BytesToUtf8(text)}}, "-- " + text);
}

void Session::ScriptError(const std::string& text) {
  ++scriptErrors;
  Notice(text);
}

std::vector<std::string> Session::CommandNames() const {
  std::vector<std::string> names;
  if (!registered) return names;
  // The names lie one after another, each with its terminator, and an empty name ends the list:
  // "A\0BC\0\0" gives A and BC.
  for (const char* p = registered->commandNames.get(); *p; p += std::strlen(p) + 1) names.emplace_back(p);
  return names;
}

void Session::RunCommand(const std::string& name, std::size_t slot) {
  if (!registered) {
    Notice("no XP is registered");
    return;
  }
  const host::CommandHandler handler = registered->handlers.get()[slot];
  if (name.empty()) {
    // Slot 0 gets no ActiveCommand, so CmdEnd and _ReqData take their no-command branches; inSlot0
    // only decides which rule CmdEnd reports.
    inSlot0 = true;
    handler();
    inSlot0 = false;
    if (command) Violation("cmdend-slot0", "the unnamed slot 0 called CmdEnd");
    command.reset();
    return;
  }
  RunHandler(name, handler);
}

// A held event is thrown away, not written, so nothing of the old session shows up in the next.
// The registration fields, unreadLine and the transcript's output settings keep their values.
void Session::Reset() {
  transcript.Discard();
  trace = false;
  variables.clear();
  violations = 0;
  scriptErrors = 0;
  callbackInsideRequest = false;
  inSlot0 = false;
  command.reset();
  pending.clear();
  answerBuffers.clear();
  answers = nullptr;
}

// The command stays active through ServePending, because a prompt's callback may be what calls
// CmdEnd or _ReqData. A handler that only prompts returns with cmdEnds at 0, and its callback
// raises it to 1 before the check below. Checking before the queue is empty would report such a
// command wrongly.
void Session::RunHandler(const std::string& name, host::CommandHandler handler) {
  host_.BeforeCommand(name);
  command = ActiveCommand{name};
  handler();
  ServePending();
  // A refused prompt's callback is never called, and the XP cannot know (_ReqData's result means
  // nothing): the refusal is the fault, the missing end its consequence.
  if (command->cmdEnds == 0 && command->refusedRequests > 0)
    Notice("command " + name + " ended without CmdEnd: its prompt was refused, so the callback that would end it was not called");
  else if (command->cmdEnds == 0)
    Violation("cmdend-missing", "command " + name + " ended without CmdEnd");
  command.reset();
  host_.AfterCommand(name);
  // The last traced call may still be held; this writes it with its own command instead of at the
  // next event.
  transcript.Flush();
}

void Session::ServePending() {
  while (!pending.empty()) {
    host::RequestRecord* record = pending.front().record;
    // Removed before it is served, since the callback may append to `pending` and move the
    // vector's storage. Requests are served in the order made, including those added by callbacks
    // during this loop.
    pending.erase(pending.begin());
    Serve(record);
  }
}

namespace {

// The stand-in knows two kinds of text prompt by their flags and bounds answers to the buffers
// those prompts come with, less the terminator. Any other text prompt is treated as a name.
std::size_t TextAnswerLimit(std::uint32_t flags) {
  return ((flags & host::kRequestFlagFileName) ? host::kPathBuffer : host::kNameBuffer) - 1;
}

// Goes on after a mismatch so that one run reports the different faults of a record; a single one
// is enough to refuse it. Serve relies on a pass here for a known type, a data buffer, a first
// prompt and a callback.
bool CheckRequest(Session& s, const host::RequestRecord* r) {
  bool ok = true;
  auto bad = [&](rules::RuleId rule, const std::string& what) {
    s.Violation(rule, "_ReqData record: " + what);
    ok = false;
  };
  if (r->size.get() != sizeof(host::RequestRecord))
    bad("prompt-record-size", "size is not 49: it is " + std::to_string(r->size.get()));
  const std::uint32_t type = r->type.get();
  if (type != host::kRequestText && type != host::kRequestFloat) bad("prompt-record-word", "type is neither 2 nor 12");
  if (r->byte12.get() != host::kRequestByte12) bad("prompt-record-word", "byte +12 is not 2");
  if (r->word21.get() != host::RequestWord21(type)) bad("prompt-record-word", "word +21 does not match the type");
  for (unsigned char b : r->zero29)
    if (b != 0) {
      // One report covers the range, however many of its bytes are set.
      bad("prompt-record-word", "bytes +29..+48 are not zero");
      break;
    }
  if (!r->data.get()) bad("prompt-record-missing", "no data buffer");
  if (!r->prompts.get() || !r->prompts.get()[0]) bad("prompt-record-missing", "no prompt");
  if (!r->callback.get()) bad("prompt-record-missing", "no callback");
  return ok;
}

}  // namespace

// Takes one answer, stores it in the XP's buffer and calls the callback with status 0, or with 1
// for a cancelled prompt, whose buffer is left unchanged. The record must have passed
// CheckRequest.
void Session::Serve(host::RequestRecord* record) {
  const std::string prompt = record->prompts.get()[0];
  // What the buffer holds when the prompt is shown: the previous answer, which a user sees as
  // the default.
  nlohmann::json current;
  if (record->type.get() == host::kRequestText) {
    const char* text = static_cast<const char*>(record->data.get());
    // The limit plus one is the full buffer size, so old content without a terminator is not read
    // past the buffer's end.
    current = BytesToUtf8(std::string(text, strnlen(text, TextAnswerLimit(record->flags.get()) + 1)));
  } else {
    float value;
    std::memcpy(&value, record->data.get(), sizeof value);
    // JSON has no NaN or infinity and dump() would write null, so such a value is given as text.
    current = std::isfinite(value) ? nlohmann::json(value) : nlohmann::json(std::to_string(value));
  }
  transcript.Echo("prompt", {{"text", BytesToUtf8(prompt)}, {"current", current}}, prompt);
  std::optional<std::string> answer = answers ? answers(prompt) : std::nullopt;
  std::uint32_t status = 0;
  if (!answer) {
    status = 1;  // cancelled, or no more input
    transcript.Emit("answer", {{"cancel", true}}, "  (cancelled)");
  } else if (record->type.get() == host::kRequestText) {
    std::string text = *answer;
    const std::size_t limit = TextAnswerLimit(record->flags.get());
    if (text.size() > limit) {
      Notice("answer cut to " + std::to_string(limit) + " characters");
      text.resize(limit);
    }
    // A text cut short is no echo of what was typed.
    if (text == *answer)
      transcript.Echo("answer", {{"text", BytesToUtf8(text)}}, "  > " + text);
    else
      transcript.Emit("answer", {{"text", BytesToUtf8(text)}}, "  > " + text);
    // Copies the terminator as well. After the cut above this is at most limit + 1 bytes, the size
    // of the buffer.
    std::memcpy(record->data.get(), text.c_str(), text.size() + 1);
  } else {
    float value = 0;
    std::memcpy(&value, record->data.get(), sizeof value);
    if (!answer->empty()) {
      // An empty answer keeps the value the buffer holds: the default the prompt offers.
      char* end = nullptr;
      value = std::strtof(answer->c_str(), &end);
      // The whole answer must be a number: "2.5" is taken, while "2.5x" stops at the x and cancels
      // the prompt.
      if (end == answer->c_str() || *end != '\0') {
        Notice("not a number: the prompt is cancelled");
        status = 1;
      }
    }
    if (status == 0) {
      std::memcpy(record->data.get(), &value, sizeof value);
      char shown[64];
      // Nine significant digits tell any two float32 values apart, so 0.1 is shown as 0.100000001.
      std::snprintf(shown, sizeof shown, "%.9g", value);
      // An empty answer shows the value it kept; a typed one is on the terminal already.
      const nlohmann::json fields = {{"value", std::isfinite(value) ? nlohmann::json(value) : nlohmann::json(shown)}};
      if (answer->empty())
        transcript.Emit("answer", fields, std::string("  > ") + shown);
      else
        transcript.Echo("answer", fields, std::string("  > ") + shown);
    } else {
      transcript.Emit("answer", {{"cancel", true}}, "  (cancelled)");
    }
  }
  // Comes last because the callback may end the command or prompt again; the buffer and the
  // answer's event have to be complete by then.
  record->callback.get()(status, 0, 0);
}

}  // namespace standin

using standin::Session;

extern "C" {

std::uint32_t XP_HOSTCALL _XPRegCmd(host::PluginRegistration* registration) {
  standin::Host& host = standin::Host::Get();
  Session& s = host.session;
  s.HostCall("_XPRegCmd", {standin::TraceAddress("record", registration)});
  if (s.registered)
    s.Violation(standin::InThreadNotifications() ? standin::rules::RuleId("register-on-thread-attach")
                                                 : standin::rules::RuleId("register-twice"),
                standin::InThreadNotifications()
                    ? std::string("_XPRegCmd on ") + standin::ThreadNotification() + ", while a record is registered"
                    : std::string("_XPRegCmd while a record is registered"));
  // A second registration is reported but still takes effect: the new record replaces the old one.
  s.registered = registration;
  ++s.registrations;
  return 1;
}

// Clears the registration even when the record is the wrong one. From then on RunCommand only
// gives a notice and CommandNames is empty.
std::uint32_t XP_HOSTCALL _XPUnregCmd(host::PluginRegistration* registration) {
  standin::Host& host = standin::Host::Get();
  Session& s = host.session;
  s.HostCall("_XPUnregCmd", {standin::TraceAddress("record", registration)});
  if (registration != s.registered)
    s.Violation("unregister-wrong-record", "_XPUnregCmd with a record that is not the registered one");
  s.unregistered = registration;
  s.registered = nullptr;
  return 1;
}

std::uint32_t XP_HOSTCALL CmdEnd() {
  standin::Host& host = standin::Host::Get();
  Session& s = host.session;
  s.HostCall("CmdEnd");
  if (!s.command) {
    if (s.inSlot0)
      s.Violation("cmdend-slot0", "the unnamed slot 0 called CmdEnd");
    else
      s.Violation("cmdend-outside", "CmdEnd outside a command");
    return 0;
  }
  // Only the first CmdEnd writes the event. HostCall has already reported a repeat, which still
  // returns 1.
  if (++s.command->cmdEnds == 1)
    s.transcript.Emit("cmdend", {{"command", s.command->name}}, "(end of " + s.command->name + ")");
  return 1;
}

// A refused record returns 0 and is not queued; the count kept for it turns RunHandler's
// missing-CmdEnd violation into a notice. A queued request is answered after this call has
// returned, so the record and its buffers must stay valid until then.
std::uint32_t XP_HOSTCALL _ReqData(host::RequestRecord* request) {
  standin::Host& host = standin::Host::Get();
  Session& s = host.session;
  s.HostCall("_ReqData", {standin::TraceRequest("request", request)});
  if (!s.command) {
    s.Violation("call-outside-command", "_ReqData outside a command");
    return 0;
  }
  if (!standin::CheckRequest(s, request)) {
    ++s.command->refusedRequests;
    return 0;
  }
  const bool text = request->type.get() == host::kRequestText;
  // Keyed by address: a later request for the same buffer replaces its size and description.
  s.answerBuffers[static_cast<const unsigned char*>(request->data.get())] =
      Session::AnswerBuffer{text ? standin::TextAnswerLimit(request->flags.get()) + 1 : sizeof(float),
                            text ? "the answer buffer of the prompt \"" + std::string(request->prompts.get()[0]) + "\""
                                 : "the float answer of the prompt \"" + std::string(request->prompts.get()[0]) + "\""};
  if (s.callbackInsideRequest)
    s.Serve(request);
  else
    s.pending.push_back({request});
  return 1;
}

// Unlike _ReqData, this needs no active command. Both texts must be non-null; they are copied, so
// the XP may reuse its buffers afterwards.
std::uint32_t XP_HOSTCALL _SetVar(const char* name, const char* value) {
  standin::Host& host = standin::Host::Get();
  Session& s = host.session;
  s.HostCall("_SetVar", {standin::TraceText("name", name), standin::TraceText("value", value)});
  s.variables[name] = value;
  s.transcript.Emit("variable", {{"name", standin::BytesToUtf8(name)}, {"value", standin::BytesToUtf8(value)}},
                    std::string("variable ") + name + " = " + value);
  return 1;
}

}  // extern "C"
