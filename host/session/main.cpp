// fcw32.exe, the stand-in host: loads an XP as the real host does and runs its commands from a
// script or a prompt. It must carry the real host's name: the XP's imports bind to the running
// executable by that name.
#include <fcntl.h>
#include <io.h>
#include <unistd.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "host/session/host_root.h"
#include "host/session/loader.h"
#include "host/session/out_of_memory.h"
#include "host/session/registry.h"
#include "host/session/script.h"
#include "host/session/session.h"

using namespace standin;

namespace {

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// How --help presents the options: by what they are used for. An option that a part adds but
// that is named nowhere here is listed under "other" (a test holds that list empty); the internal ones
// are left out.
struct OptionGroup {
  const char* title;
  std::vector<std::string> names;
};
const OptionGroup kOptionGroups[] = {
    {"running", {"--json", "--callback-inside", "--data", "--current-folder", "--no-window", "--real-browser", "--trace"}},
    {"drawings", {"--open", "--save", "--generate", "--generate-tree", "--no-guard-pages"}},
    {"checks", {"--no-byte-check", "--guard-before", "--fail-load", "--fail-save", "--after-load", "--long-full-names",
                "--answer-plan", "--browse-folder", "--writes-inside"}},
    {"validator (with --validate)",
     {"--validate", "--seed", "--iterations", "--repeat", "--timeout", "--size", "--only", "--run", "--jobs", "--report",
      "--junit", "--allowed-changes", "--strict", "--work", "--keep-work"}},
};
// Used between the validator and the copies of the host it starts.
const char* const kInternalOptions[] = {"--validator-child"};

constexpr char kUsageLine[] = "usage: fcw32.exe [options] XP.dll [SCRIPT]";

bool Named(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::string OptionHelp(const HostOption& o) {
  // Under the validator's heading its options need no "(--validate)" of their own.
  std::string help = o.help;
  if (help.rfind("(--validate) ", 0) == 0) help.erase(0, 13);
  return "  " + o.name + (o.valueName.empty() ? "" : " " + o.valueName) + "\n      " + help + "\n";
}

void Help() {
  std::string text = std::string(kUsageLine) +
                     "\n       fcw32.exe --validate [options] XP.dll\n"
                     "       fcw32.exe --help | --version\n"
                     "Runs the XP's commands from SCRIPT, from standard input when it is not a\n"
                     "terminal, or at a prompt. An option's value follows it, or an \"=\":\n"
                     "--data DIR or --data=DIR. host/README.md has the details.\n";
  for (const OptionGroup& group : kOptionGroups) {
    std::string lines;
    for (const std::string& name : group.names)
      for (const HostOption& o : HostOptions())
        if (o.name == name) lines += OptionHelp(o);
    if (!lines.empty()) text += "\n" + std::string(group.title) + ":\n" + lines;
  }
  std::string others;
  for (const HostOption& o : HostOptions()) {
    bool grouped = std::find(std::begin(kInternalOptions), std::end(kInternalOptions), o.name) !=
                   std::end(kInternalOptions);
    for (const OptionGroup& g : kOptionGroups) grouped = grouped || Named(g.names, o.name);
    if (!grouped) others += OptionHelp(o);
  }
  if (!others.empty()) text += "\nother:\n" + others;
  text += "\nhost commands (in a script or at the prompt; QUIT ends the script):\n";
  std::vector<const HostCommand*> commands;
  std::size_t width = 0;
  for (const HostCommand& c : HostCommands()) {
    commands.push_back(&c);
    width = std::max(width, c.name.size());
  }
  std::sort(commands.begin(), commands.end(), [](auto* a, auto* b) { return a->name < b->name; });
  for (const HostCommand* c : commands)
    text += "  " + c->name + std::string(width + 2 - c->name.size(), ' ') + c->help + "\n";
  text += "\nexit status of a script run: 0 no violation, 1 violations, 2 a usage error or an XP that\n"
          "cannot be loaded, 3 the XP faulted, 4 no violation but --save could not write the drawing,\n"
          "5 the host itself ran out of memory, 6 abort() was called (an uncaught C++ exception too)\n"
          "exit status of --validate: 0 nothing found, 1 a violation, crash or timeout, 2 refused before\n"
          "any run (a usage error, an option --validate ignores, an --only or --allowed-changes name\n"
          "that is no command of the XP, a malformed --allowed-changes file, a --report or --junit file\n"
          "that cannot be written, an XP that cannot be loaded) or a report that could not be written\n";
  std::fputs(text.c_str(), stdout);
}


bool IsQuit(const std::string& line) {
  const auto last = line.find_last_not_of(" \t");
  return last != std::string::npos && Upper(line.substr(0, last + 1)) == "QUIT";
}

// Applies the options, which may come before and among the positional arguments; an exit
// status when the run ends here (--help, a usage error).
std::optional<int> ApplyOptions(int argc, char** argv, std::vector<std::string>& positional) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      Help();
      return 0;
    }
    if (arg == "--version") {
      std::printf("fcw32.exe %s, the XPTools stand-in host\n", FCW32_VERSION);
      return 0;
    }
    if (arg.rfind("--", 0) != 0) {
      positional.push_back(arg);
      continue;
    }
    const auto equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const HostOption* option = nullptr;
    for (const HostOption& o : HostOptions())
      if (o.name == name) option = &o;
    if (!option) return UsageError("unknown option " + name);
    if (option->valueName.empty()) {
      if (equals != std::string::npos) return UsageError(name + " takes no value");
      option->apply("");
    } else if (equals != std::string::npos) {
      option->apply(arg.substr(equals + 1));
    } else {
      if (i + 1 >= argc) return UsageError(name + " needs " + option->valueName);
      option->apply(argv[++i]);
    }
  }
  return std::nullopt;
}

// Loads the XP, runs the script's lines on it and unloads it; the exit status.
int RunScript(Host& host, const std::string& xp, std::FILE* script, bool interactive) {
  LineSource lines(script, interactive);
  Session& s = host.session;
  if (s.transcript.json) lines.PromptTo(stderr);
  s.transcript.terminal = interactive;
  s.answers = [&lines](const std::string& prompt) { return lines.NextAnswer(prompt); };
  s.unreadLine = [&lines](const std::string& line) { lines.Unread(line); };

  HMODULE module = LoadXp(s, xp);
  if (!module) return 2;
  host.Start();
  while (std::optional<std::string> line = lines.NextCommand()) {
    if (IsQuit(*line)) break;
    RunLine(s, *line);
  }
  host.End();
  UnloadXp(s, module);
  std::string last = "violations: " + std::to_string(s.violations);
  if (s.scriptErrors)
    last += ", script errors: " + std::to_string(s.scriptErrors) + " (unknown commands or arguments, failed files)";
  s.transcript.Emit("summary", {{"violations", s.violations}, {"scriptErrors", s.scriptErrors}}, last);
  return s.violations ? 1 : HostFailures() ? 4 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The transcript and the host's own errors end lines with LF alone, on every platform.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  EndRunOnHostOutOfMemory();
  Host& host = Host::Get();

  std::vector<std::string> positional;
  if (const std::optional<int> status = ApplyOptions(argc, argv, positional)) return *status;
  if (RunMode()) return RunMode()(positional);
  if (positional.empty()) return UsageError(std::string("no XP given; ") + kUsageLine);
  if (positional.size() > 2)
    return UsageError("more than an XP and a script given (" + positional[2] + "); " + kUsageLine);

  std::FILE* script = stdin;
  bool interactive = false;
  if (positional.size() == 2) {
    script = std::fopen(positional[1].c_str(), "rb");
    if (!script) {
      std::fprintf(stderr, "fcw32: cannot open script %s\n", positional[1].c_str());
      return 2;
    }
  } else {
    interactive = isatty(_fileno(stdin));
  }
  return RunScript(host, positional[0], script, interactive);
}
