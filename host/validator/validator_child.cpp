// What the validator asks of each fcw32.exe it starts (host/validator/validator.cpp): prompts answered
// from a plan of answer classes, the folder browser answered with the run's folder, and faults
// injected into the host calls that an XP must survive. All of it is off unless its option is
// given, so ordinary runs are never touched.
//
// The stand-in reaches the XP's calls through the XP's own import slots (host/session/import_slots.h):
// the slots for _ReqData, DLLoad, DLSave, _FullFileName, DialogBoxParamA and
// DialogBoxIndirectParamA are pointed at functions here, which do their part and then pass the
// call on to what the slot held before. Nothing of the host's code changes.
#include <windows.h>

#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "host/session/import_slots.h"
#include "host/session/parts.h"
#include "host/session/host_root.h"
#include "host/session/session.h"
#include "host/validator/validator.h"

namespace standin {
namespace {

struct ChildOptions {
  bool child = false;
  std::optional<std::vector<std::string>> plan;
  std::string browseFolder;
  int failLoad = 0;  // the call that fails, counting from 1; 0 for none
  int failSave = 0;
  bool longFullNames = false;
};

// What a child run counts and keeps: the part's own (ValidatorChildPart, below).
struct ChildState {
  ChildOptions options;
  int loads = 0;
  int saves = 0;
  std::deque<host::RequestRecord*> requests;  // asked and not yet answered, oldest first
  std::size_t nextAnswer = 0;
  int dialogLines = 0;
};
ChildState& State();
ChildOptions& Child() { return State().options; }

using ReqDataFn = std::uint32_t(XP_HOSTCALL*)(host::RequestRecord*);
using LoadFn = host::ListHandle(XP_HOSTCALL*)(const char*, std::uint32_t);
using SaveFn = std::uint32_t(XP_HOSTCALL*)(host::ListHandle, const char*);
using FullNameFn = std::uint32_t(XP_HOSTCALL*)(const char*, char*);
using DialogFn = INT_PTR(WINAPI*)(HINSTANCE, LPCSTR, HWND, DLGPROC, LPARAM);
using IndirectDialogFn = INT_PTR(WINAPI*)(HINSTANCE, LPCDLGTEMPLATEA, HWND, DLGPROC, LPARAM);

// What each slot held before: the calls pass on along the chain of whoever redirected it. They
// outlive a Reset: the XP's slots keep pointing here for as long as it stays loaded.
ReqDataFn gNextReqData = ::_ReqData;
LoadFn gNextLoad = ::DLLoad;
SaveFn gNextSave = ::DLSave;
FullNameFn gNextFullName = ::_FullFileName;
DialogFn gNextDialog = DialogBoxParamA;
IndirectDialogFn gNextIndirectDialog = DialogBoxIndirectParamA;

template <typename Fn>
void Redirect(HMODULE xp, const char* dll, const char* name, Fn replacement, Fn& next) {
  if (void* previous = RedirectImport(xp, dll, name, reinterpret_cast<void*>(replacement)))
    next = reinterpret_cast<Fn>(previous);
}

// As the host's own failed call reports it: a load's list is 0, a save's the list it was given.
void FileFault(Session& s, const std::string& call, const char* path, host::ListHandle list, const std::string& why) {
  s.transcript.Emit("file",
                    {{"call", call}, {"path", BytesToUtf8(path ? path : "")}, {"list", list}, {"ok", false},
                     {"why", why}, {"injected", true}},
                    call + " " + (path ? path : "") + ": failed, " + why);
}

std::uint32_t XP_HOSTCALL PlannedReqData(host::RequestRecord* request) {
  std::deque<host::RequestRecord*>& requests = State().requests;
  requests.push_back(request);
  const std::uint32_t result = gNextReqData(request);
  // A record the host refused is never answered.
  if (!result)
    for (auto it = requests.begin(); it != requests.end(); ++it)
      if (*it == request) {
        requests.erase(it);
        break;
      }
  return result;
}

host::ListHandle XP_HOSTCALL FaultyLoad(const char* path, std::uint32_t flags) {
  if (++State().loads == Child().failLoad) {
    Session& s = Host::Get().session;  // entry point: the XP calls through its import slot
    s.HostCall("DLLoad", {TraceText("path", path), TraceWord("flags", flags)});
    s.HostResult(TraceNumber("result", 0));
    FileFault(s, "DLLoad", path, 0, "injected fault: this load gives 0");
    return 0;
  }
  return gNextLoad(path, flags);
}

std::uint32_t XP_HOSTCALL FaultySave(host::ListHandle list, const char* path) {
  if (++State().saves == Child().failSave) {
    Session& s = Host::Get().session;  // entry point: the XP calls through its import slot
    s.HostCall("DLSave", {TraceNumber("list", list), TraceText("path", path)});
    FileFault(s, "DLSave", path, list, "injected fault: this save fails and leaves the file as it was");
    return 0;
  }
  return gNextSave(list, path);
}

// The host's expansion made exactly 259 characters long, the most its 260-byte buffer holds: a
// folder of padding goes in front of the last part, so the name still ends as it did.
std::uint32_t XP_HOSTCALL LongFullName(const char* name, char* buffer260) {
  const std::uint32_t result = gNextFullName(name, buffer260);
  std::string full(buffer260, strnlen(buffer260, host::kPathBuffer - 1));
  constexpr std::size_t kLength = host::kPathBuffer - 1;
  if (full.size() + 2 <= kLength) {
    const std::size_t slash = full.find_last_of('\\');
    const std::size_t at = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t pad = kLength - full.size() - 1;
    full.insert(at, std::string(pad, 'p') + "\\");
  }
  full.resize(kLength, 'p');
  std::memcpy(buffer260, full.c_str(), kLength + 1);
  return result;
}

bool HaveDisplay() {
  char display[8];
  return GetEnvironmentVariableA("DISPLAY", display, sizeof display) > 0;
}

void DialogEvent(Session& s, const char* function, LPCSTR name) {
  const bool number = IS_INTRESOURCE(name);
  s.transcript.Emit(
      "xp-dialog",
      {{"function", function},
       {"template", number ? nlohmann::json(reinterpret_cast<std::uintptr_t>(name)) : nlohmann::json(BytesToUtf8(name))},
       {"display", HaveDisplay()}},
      std::string("[dialog] ") + function + (HaveDisplay() ? "" : " without a display"));
}

INT_PTR WINAPI WatchedDialogBoxParam(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
  DialogEvent(Host::Get().session, "DialogBoxParamA", name);  // entry point: the XP calls through its import slot
  return gNextDialog(instance, name, owner, proc, param);
}

INT_PTR WINAPI WatchedDialogBoxIndirectParam(HINSTANCE instance, LPCDLGTEMPLATEA dialog, HWND owner, DLGPROC proc,
                                            LPARAM param) {
  // Entry point: the XP calls through its import slot.
  DialogEvent(Host::Get().session, "DialogBoxIndirectParamA", nullptr);
  return gNextIndirectDialog(instance, dialog, owner, proc, param);
}

// One answer of the plan for a request, by the kind of prompt its record asks for.
std::optional<std::string> RequestAnswer(const std::string& entry, const host::RequestRecord& r) {
  if (entry == "cancel") return std::nullopt;
  if (entry.rfind('=', 0) == 0) return entry.substr(1);
  const bool number = r.type.get() == host::kRequestFloat;
  const bool file = (r.flags.get() & host::kRequestFlagFileName) != 0;
  const std::size_t limit = (file ? host::kPathBuffer : host::kNameBuffer) - 1;
  return AnswerFor(entry, number, file, limit);
}

// One answer of the plan for the folder browser.
std::optional<std::string> BrowseAnswer(const std::string& entry) {
  if (entry.rfind('=', 0) == 0) return entry.substr(1);
  if (entry == "cancel") return std::nullopt;
  if (entry == "empty") return std::string();
  if (entry == "virtual") return std::string("!virtual");
  if (entry == "missing") return Child().browseFolder + "\\no such folder";
  if (entry == "over" || entry == "long") return Child().browseFolder + "\\" + std::string(300, 'x');
  return Child().browseFolder;
}

std::optional<std::string> PlannedAnswer(const std::string& prompt) {
  // Dialogs read their actions through the same source: look, then press the way out; once the
  // plan has nothing more, the host leaves the dialog itself.
  if (prompt == "Dialog: ") {
    switch (State().dialogLines++) {
      case 0: return std::string("DIALOG LIST");
      case 1: return std::string("DIALOG PRESS Close");
      default: return std::nullopt;
    }
  }
  ChildState& state = State();
  const std::vector<std::string>& plan = *state.options.plan;
  const std::string entry = state.nextAnswer < plan.size() ? plan[state.nextAnswer++] : "cancel";
  if (!state.requests.empty()) {
    host::RequestRecord* r = state.requests.front();
    state.requests.pop_front();
    return RequestAnswer(entry, *r);
  }
  return BrowseAnswer(entry);
}

void Install(Session& s) {
  const ChildOptions& o = Child();
  HMODULE xp = XpModule(s);
  if (!xp) return;
  if (o.plan) {
    Redirect(xp, "fcw32.exe", "_ReqData", &PlannedReqData, gNextReqData);
    s.answers = PlannedAnswer;
  }
  if (o.failLoad) Redirect(xp, "fcw32.exe", "DLLoad", &FaultyLoad, gNextLoad);
  if (o.failSave) Redirect(xp, "fcw32.exe", "DLSave", &FaultySave, gNextSave);
  if (o.longFullNames) Redirect(xp, "fcw32.exe", "_FullFileName", &LongFullName, gNextFullName);
  if (o.child) {
    Redirect(xp, "user32.dll", "DialogBoxParamA", &WatchedDialogBoxParam, gNextDialog);
    Redirect(xp, "user32.dll", "DialogBoxIndirectParamA", &WatchedDialogBoxIndirectParam, gNextIndirectDialog);
  }
}

int Count(const std::string& option, const std::string& value) {
  char* end = nullptr;
  const long n = std::strtol(value.c_str(), &end, 10);
  if (end == value.c_str() || *end || n < 1) {
    std::fprintf(stderr, "fcw32: %s needs a call number from 1 on\n", option.c_str());
    std::exit(2);
  }
  return static_cast<int>(n);
}

// What a validator run sets up in the child it starts: the answer plan, the injected faults
// and the watched dialogs, redirected in the XP's import slots once it is loaded.
class ValidatorChildPart final : public Part {
 public:
  explicit ValidatorChildPart(Host& host) : host_(host) {}
  std::vector<HostOption> Options() override {
    return {
        HostOption{"--validator-child", "", "(validator) report the XP's dialogs as xp-dialog events",
                   [](const std::string&) { Child().child = true; }},
        HostOption{"--answer-plan", "PLAN",
                   "answer prompts and folder browsers from PLAN: answer classes or =TEXT, separated by |",
                   [](const std::string& v) { Child().plan = SplitAt(v, '|'); }},
        HostOption{"--browse-folder", "DIR", "(with --answer-plan) the folder a good browser answer chooses",
                   [](const std::string& v) { Child().browseFolder = v; }},
        HostOption{"--fail-load", "N", "make the XP's Nth DLLoad give 0",
                   [](const std::string& v) { Child().failLoad = Count("--fail-load", v); }},
        HostOption{"--fail-save", "N", "make the XP's Nth DLSave fail, leaving the file as it was",
                   [](const std::string& v) { Child().failSave = Count("--fail-save", v); }},
        // The validator starts its children in their run's folder; with this in their command
        // line, the line runs as printed from anywhere.
        HostOption{"--current-folder", "DIR", "make DIR the current folder before the XP is loaded",
                   [](const std::string& v) {
                     if (!SetCurrentDirectoryA(v.c_str())) {
                       std::fprintf(stderr,
                                    "fcw32: --current-folder %s: not a folder that can be entered (error %lu)\n",
                                    v.c_str(), GetLastError());
                       std::exit(2);
                     }
                   }},
        HostOption{"--long-full-names", "", "make every _FullFileName of the XP give a name of 259 characters",
                   [](const std::string&) { Child().longFullNames = true; }},
    };
  }
  void Start() override { Install(host_.session); }
  void Reset() override { state = ChildState{}; }

  ChildState state;

 private:
  Host& host_;
};

ChildState& State() { return Host::Get().part<ValidatorChildPart>().state; }

}  // namespace

std::unique_ptr<Part> NewValidatorChildPart(Host& host) { return std::make_unique<ValidatorChildPart>(host); }

std::vector<std::string> SplitAt(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = text.find(separator, from);
    pieces.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) return pieces;
    from = at + 1;
  }
}

std::optional<std::string> AnswerFor(const std::string& answerClass, bool number, bool fileName, std::size_t limit) {
  const std::string& c = answerClass;
  if (c == "cancel") return std::nullopt;
  if (c == "empty") return std::string();
  if (number) {
    if (c == "good") return std::string("2");
    if (c == "half") return std::string("0.5");
    if (c == "one") return std::string("1");
    if (c == "zero") return std::string("0");
    if (c == "nan") return std::string("nan");
    if (c == "inf") return std::string("inf");
    if (c == "neginf") return std::string("-inf");
    if (c == "neg") return std::string("-1");
    if (c == "huge") return std::string("3.4e38");
    if (c == "tiny") return std::string("1e-45");
    if (c == "max" || c == "over") return std::string("1e39");  // past float32: strtof gives inf
    if (c == "long") return "1" + std::string(999, '0');
    if (c == "plain" || c == "high") return std::string("not a number");
    return std::string("2");
  }
  const std::string good = fileName ? "C:\\Maps\\Coast\\Harbour.FCW" : "XPVAR";
  auto sized = [&](std::size_t n) {
    if (!fileName) return std::string(n, 'V');
    // A path of exactly n characters that still has folders, a name and an extension.
    std::string s = "C:\\Maps\\";
    const std::string tail = ".fcw";
    if (n > s.size() + tail.size()) s += std::string(n - s.size() - tail.size(), 'a');
    s += tail;
    return s.substr(0, n);
  };
  if (c == "good" || c == "one" || c == "half") return good;
  if (c == "max") return sized(limit);
  if (c == "over") return sized(limit + 1);
  if (c == "long") return sized(1000);
  if (c == "zero") return std::string("0");
  if (c == "nan") return std::string("nan");
  if (c == "inf") return std::string("inf");
  if (c == "neginf") return std::string("-inf");
  if (c == "neg") return std::string("-1");
  if (c == "huge") return std::string(fileName ? "C:\\Maps\\" : "V");  // ends in a backslash
  if (c == "tiny") return std::string(fileName ? "x" : "V");            // no folder, no extension
  if (c == "plain") return std::string(fileName ? "Harbour" : "VAR NAME");
  if (c == "high") return std::string(fileName ? "C:\\Karten\\K\xfcste\\H\xe4" "fen.fcw" : "VAR\xe4\xf6");
  return good;
}

}  // namespace standin
