// host/session: one run of fcw32.exe, its options, script, XP loading, import slots, trace.
//
// The stand-in host's state for one run: the loaded XP, the command being run, the host
// variables, the transcript, and the contract checks.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/base/byte_text.h"
#include "host/checks/rules.h"
#include "host/session/trace.h"
#include "plugin/host_api.h"

namespace standin {

class Transcript {
 public:
  bool json = false;
  // When set, events go here instead of standard output (tests inside one process).
  std::function<void(const nlohmann::json& event)> sink;
  // Set when a person types at a terminal: the terminal already shows the host's prompt and what
  // was typed, so echoes of them are left out of the readable transcript.
  bool terminal = false;
  // Readable line(s) for people, one JSON object for tools.
  void Emit(const std::string& event, const nlohmann::json& fields, const std::string& readable);
  // An event kept back until the next one is emitted, so that a host call's result can still
  // join its `call` event; nothing comes out of order.
  void Hold(const std::string& event, nlohmann::json fields, const std::string& readable);
  // The event held, if nothing has been emitted since it was held.
  nlohmann::json* Held(std::string** readable);
  void Flush();
  void Discard() { held_.reset(); }

  // An event that repeats what the terminal shows already (a command or answer typed, a prompt
  // the line source printed): its readable line is left out at a terminal.
  void Echo(const std::string& event, nlohmann::json fields, const std::string& readable);

 private:
  void Write(const std::string& event, const nlohmann::json& fields, const std::string& readable);
  struct HeldEvent {
    std::string event;
    nlohmann::json fields;
    std::string readable;
  };
  std::optional<HeldEvent> held_;
};

// Where prompt answers come from: the script or the terminal. Nothing means end of input.
using AnswerSource = std::function<std::optional<std::string>(const std::string& prompt)>;

struct ActiveCommand {
  std::string name;
  int cmdEnds = 0;
  int refusedRequests = 0;  // _ReqData records refused: their callbacks, which end a command, never come
};

struct PendingRequest {
  host::RequestRecord* record;
};

class Host;

// The host root (host/session/host_root.h) owns the one session of a run and hands it down.
class Session {
 public:
  explicit Session(Host& host) : host_(host) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Transcript transcript;
  AnswerSource answers;
  // Gives a line read through `answers` back to the script, to be read again as the next line.
  std::function<void(const std::string& line)> unreadLine;
  std::map<std::string, std::string> variables;
  int violations = 0;
  // Script lines the host could not carry out (an unknown command or argument, a failed OPEN):
  // counted in the summary, with no effect on the exit status.
  int scriptErrors = 0;
  // When set, _ReqData takes the answer and calls the callback before it returns; otherwise the
  // host calls it after the handler or callback that issued the request has returned.
  bool callbackInsideRequest = false;

  host::PluginRegistration* registered = nullptr;
  host::PluginRegistration* unregistered = nullptr;
  int registrations = 0;

  std::optional<ActiveCommand> command;
  bool inSlot0 = false;  // the unnamed slot 0 is running: no command, so it may not call CmdEnd
  std::vector<PendingRequest> pending;
  // The answer buffers of the requests the XP has made, by address: the host knows their size
  // from the request record (its type and flags), so a _FormSt into one is held to it.
  struct AnswerBuffer {
    std::size_t size = 0;
    std::string what;
  };
  std::map<const unsigned char*, AnswerBuffer> answerBuffers;

  // Every exported host function calls this first, naming its arguments: it records the call
  // (a `call` event, with --trace) and checks that no host call follows a command's CmdEnd.
  void HostCall(const char* function, std::initializer_list<TraceArg> args = {});
  // The result of the host call just recorded, for the functions whose result the XP uses.
  void HostResult(const TraceArg& result);
  // Set by --trace: every host call becomes a `call` event.
  bool trace = false;
  // A broken contract, named by its rule (host/checks/rules.h): a `violation` event with the rule's
  // id and the text.
  void Violation(rules::RuleId rule, const std::string& what);
  void Notice(const std::string& text);
  // A notice about a script line the host could not carry out, counted in scriptErrors.
  void ScriptError(const std::string& text);

  // Runs slot `slot` of the registered handler table as command `name` (an empty name for the
  // unnamed slot 0, which is not a command and must not call CmdEnd).
  void RunCommand(const std::string& name, std::size_t slot);
  // Runs one handler as the command `name`, with every check of a command run: each part's
  // hooks before it and after it has finished (host/session/parts.cpp).
  void RunHandler(const std::string& name, host::CommandHandler handler);
  // Back to a fresh session (tests run many sessions in one process).
  void Reset();
  // Asks for and delivers the answers of requests made while the command waits in the host.
  void ServePending();
  void Serve(host::RequestRecord* record);

  std::vector<std::string> CommandNames() const;

 private:
  Host& host_;
};

}  // namespace standin
