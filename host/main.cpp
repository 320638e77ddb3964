// fcw32.exe, the stand-in host: loads an XP as the real host does and runs its commands from a
// script or a prompt. It must carry the real host's name: the XP's imports bind to the running
// executable by that name.
#include <fcntl.h>
#include <io.h>
#include <unistd.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "host/loader.h"
#include "host/registry.h"
#include "host/script.h"
#include "host/session.h"

using namespace standin;

namespace {

// Applied while the arguments are read, before the XP is loaded.
Registrar gJson(HostOption{"--json", "", "print one JSON object a line per event",
                           [](const std::string&) { Session::Get().transcript.json = true; }});
Registrar gInside(HostOption{"--callback-inside", "",
                             "answer prompts and call their callbacks inside _ReqData",
                             [](const std::string&) { Session::Get().callbackInsideRequest = true; }});

// Names reach the JSON list as UTF-8, while the readable line keeps the XP's own bytes.
Registrar gCommands(HostCommand{"COMMANDS", "list the XP's commands", [](const std::string&) {
  Session& s = Session::Get();
  nlohmann::json list = nlohmann::json::array();
  std::string readable = "commands:";
  for (const std::string& n : s.CommandNames()) {
    list.push_back(BytesToUtf8(n));
    readable += " " + n;
  }
  s.transcript.Emit("commands", {{"names", list}}, readable);
}});
Registrar gInfo(HostCommand{"INFO", "show the XP's information (its unnamed slot 0)",
                            [](const std::string&) { Session::Get().RunCommand("", 0); }});
// Anything but the two exact spellings means AFTER: an empty argument or "Inside" sets the flag to
// false.
Registrar gCallbackMode(HostCommand{"CALLBACKS", "INSIDE or AFTER: when prompt callbacks are called",
                                    [](const std::string& a) {
  Session::Get().callbackInsideRequest = (a == "INSIDE" || a == "inside");
}});
Registrar gVars(HostCommand{"VARS", "show the host variables", [](const std::string&) {
  Session& s = Session::Get();
  for (const auto& [name, value] : s.variables)
    s.transcript.Emit("variable", {{"name", BytesToUtf8(name)}, {"value", BytesToUtf8(value)}},
                      "variable " + name + " = " + value);
}});

// Goes to stderr, so that stdout holds the transcript alone.
void Usage() {
  std::string text = "usage: fcw32.exe [options] XP.dll [SCRIPT]\n"
                     "Runs the XP's commands from SCRIPT, from standard input when it is not a\n"
                     "terminal, or at a prompt.\n\noptions:\n";
  for (const HostOption& o : HostOptions())
    text += "  " + o.name + (o.valueName.empty() ? "" : " " + o.valueName) + "\n      " + o.help + "\n";
  text += "\nhost commands:\n";
  for (const HostCommand& c : HostCommands()) text += "  " + c.name + "  " + c.help + "\n";
  std::fputs(text.c_str(), stderr);
}

}  // namespace

int main(int argc, char** argv) {
  // The transcript ends lines with LF alone, on every platform.
  _setmode(_fileno(stdout), _O_BINARY);
  // With the system's error boxes turned off, a fault or a missing disk cannot leave an unattended
  // run waiting for a click.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);

  // Options and file names may come in any order. Only a leading "--" marks an option, so "-x" is
  // kept as a file name; "-h" is the one exception.
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      Usage();
      return 0;
    }
    if (arg.rfind("--", 0) == 0) {
      bool known = false;
      for (const HostOption& o : HostOptions()) {
        if (o.name != arg) continue;
        known = true;
        if (!o.valueName.empty()) {
          if (i + 1 >= argc) {
            std::fprintf(stderr, "fcw32: %s needs %s\n", arg.c_str(), o.valueName.c_str());
            return 2;
          }
          // The next argument is taken as the value whatever it looks like, even when it starts
          // with "--"; stepping i keeps it from being read again as an option or a file name.
          o.apply(argv[++i]);
        } else {
          o.apply("");
        }
      }
      if (!known) {
        std::fprintf(stderr, "fcw32: unknown option %s\n", arg.c_str());
        Usage();
        return 2;
      }
      continue;
    }
    positional.push_back(arg);
  }
  // A registered run mode replaces everything below: it gets the file names before their number is
  // checked, and its result is the exit status.
  if (RunMode()) return RunMode()(positional);
  if (positional.empty() || positional.size() > 2) {
    Usage();
    return 2;
  }

  std::FILE* script = stdin;
  bool interactive = false;
  if (positional.size() == 2) {
    script = std::fopen(positional[1].c_str(), "rb");
    if (!script) {
      std::fprintf(stderr, "fcw32: cannot open script %s\n", positional[1].c_str());
      return 2;
    }
  } else {
    // Prompting is for a terminal only; piped input is read as a script would be.
    interactive = isatty(_fileno(stdin));
  }
  LineSource lines(script, interactive);
  Session& s = Session::Get();
  // Answers to prompts come from the same lines as the commands, so a script writes them right
  // after the command that asks. Both functions hold `lines` by reference and can be called only
  // while main runs. They are set before the load, so they are in place for whatever the XP does
  // in it.
  s.answers = [&lines](const std::string& prompt) { return lines.NextAnswer(prompt); };
  s.unreadLine = [&lines](const std::string& line) { lines.Unread(line); };

  HMODULE module = LoadXp(positional[0]);
  // A failed load ends here with status 2, before the start hooks; the end hooks and the summary
  // are skipped too.
  if (!module) return 2;
  for (auto& hook : AtStart()) hook();
  // Ends at the end of the input or at QUIT; "Quit" matches neither spelling and goes to RunLine.
  while (std::optional<std::string> line = lines.NextCommand()) {
    if (*line == "QUIT" || *line == "quit") break;
    RunLine(*line);
  }
  // The end hooks run while the XP is still loaded. The summary comes after the unload, so that
  // violations found by either are counted in it.
  for (auto& hook : AtEnd()) hook();
  UnloadXp(module);
  s.transcript.Emit("summary", {{"violations", s.violations}},
                    "violations: " + std::to_string(s.violations));
  // Violations outrank host failures: 3 violations and 2 failures give 1, no violations and 2
  // failures give 4, none of either gives 0.
  return s.violations ? 1 : HostFailures() ? 4 : 0;
}
