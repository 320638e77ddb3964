// What a person running the stand-in host sees when something is off: the help, usage errors,
// an XP that cannot be loaded, script lines the host cannot carry out. The exit statuses are the
// documented ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "e2e/session.h"
#include "temp_folder.h"

namespace {

std::string Host() { return std::string("\"").append(e2e::BuildPath("fcw32.exe")).append("\""); }
std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

int Lines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

TEST(HostHelp, GoesToStandardOutputGroupedByUseWithoutInternalOptions) {
  const e2e::ProcessResult help = e2e::RunProcess(Host() + " --help", false);
  ASSERT_EQ(help.exitCode, 0);
  const std::string& text = help.output;
  // The groups in this order, each option under its own.
  const std::vector<std::pair<std::string, std::vector<std::string>>> groups = {
      {"\nrunning:\n", {"--json", "--callback-inside", "--data DIR", "--no-window", "--real-browser"}},
      {"\ndrawings:\n", {"--open FILE", "--save FILE", "--generate SEED[:SIZE[:MIX]]", "--no-guard-pages"}},
      {"\nchecks:\n", {"--no-byte-check", "--fail-load N", "--fail-save N", "--long-full-names", "--answer-plan PLAN"}},
      {"\nvalidator (with --validate):\n", {"--validate", "--seed N", "--iterations N", "--allowed-changes FILE"}},
      {"\nhost commands", {"CALLBACKS", "OPEN", "UNDO"}},
  };
  std::size_t previous = 0;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const std::size_t at = text.find(groups[g].first);
    ASSERT_NE(at, std::string::npos) << groups[g].first << "\n" << text;
    EXPECT_GT(at, previous) << groups[g].first;
    const std::size_t end = g + 1 < groups.size() ? text.find(groups[g + 1].first) : text.size();
    // An option's line holds it and its value alone; a host command's line goes on with its help.
    const std::string after = g + 1 < groups.size() ? "\n" : " ";
    for (const std::string& option : groups[g].second)
      EXPECT_LT(text.find("\n  " + option + after, at), end) << option << " not under" << groups[g].first;
    previous = at;
  }
  EXPECT_EQ(text.find("--validator-child"), std::string::npos);
  // Every option has its group: a new one goes into kOptionGroups in host/session/main.cpp.
  EXPECT_EQ(text.find("\nother:\n"), std::string::npos) << text.substr(text.find("\nother:\n"));
  EXPECT_NE(text.find("usage: fcw32.exe [options] XP.dll [SCRIPT]"), std::string::npos);
  // A CI that runs the validator learns from the help what each of its statuses means.
  EXPECT_NE(text.find("exit status of --validate: 0 nothing found, 1 a violation, crash or timeout, 2 refused"),
            std::string::npos);
  // Nothing of it on standard error.
  const e2e::ProcessResult both = e2e::RunProcess(Host() + " --help", true);
  EXPECT_EQ(both.output, help.output);
}

// The options and host commands come in the help's own order, whatever order the parts that add
// them are put together in. New ones may come in anywhere; these keep their order.
TEST(HostHelp, ListsTheOptionsAndHostCommandsInItsOwnOrder) {
  const e2e::ProcessResult help = e2e::RunProcess(Host() + " --help", false);
  ASSERT_EQ(help.exitCode, 0);
  const char* const names[] = {
      "--json", "--callback-inside", "--data", "--current-folder", "--no-window", "--real-browser", "--trace",
      "--open", "--save", "--generate", "--generate-tree", "--no-guard-pages", "--no-byte-check", "--guard-before",
      "--fail-load", "--fail-save", "--after-load", "--long-full-names", "--answer-plan", "--browse-folder",
      "--validate", "--seed", "--iterations", "--repeat", "--timeout", "--size", "--only", "--run", "--jobs",
      "--report", "--allowed-changes", "--work", "--keep-work", "CALLBACKS", "COMMANDS", "DIALOG", "DUMP", "INFO",
      "OPEN", "SAVE", "SETTINGS", "SHELL", "UNDO", "VARS"};
  std::size_t at = 0;
  for (const char* name : names) {
    std::size_t found = help.output.find(std::string("\n  ") + name, at);
    // The whole name: "--generate" is not "--generate-tree".
    while (found != std::string::npos && help.output[found + 3 + std::strlen(name)] != ' ' &&
           help.output[found + 3 + std::strlen(name)] != '\n')
      found = help.output.find(std::string("\n  ") + name, found + 1);
    ASSERT_NE(found, std::string::npos) << name << " is missing or out of its order:\n" << help.output;
    at = found + 1;
  }
}

TEST(HostHelp, VersionIsOneLineOnStandardOutput) {
  const e2e::ProcessResult version = e2e::RunProcess(Host() + " --version", true);
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.output, "fcw32.exe " XPTOOLS_VERSION ", the XPTools stand-in host\n");
}

struct UsageCase {
  std::string arguments;
  std::string line;  // the one line on standard error
};

TEST(HostUsage, AUsageErrorIsOneLineWithTheWayToTheHelp) {
  const std::string dll = Quoted(e2e::BuildPath("XPTools.dll"));
  const UsageCase cases[] = {
      {"--jsno " + dll, "fcw32: unknown option --jsno (fcw32.exe --help lists the options)\n"},
      {"--json=yes " + dll, "fcw32: --json takes no value (fcw32.exe --help lists the options)\n"},
      {dll + " --data", "fcw32: --data needs DIR (fcw32.exe --help lists the options)\n"},
      {"", "fcw32: no XP given; usage: fcw32.exe [options] XP.dll [SCRIPT] (fcw32.exe --help lists the options)\n"},
      {"--validate --seed 1",
       "fcw32: no XP given; usage: fcw32.exe --validate [--seed N] [--iterations N] [--repeat N] [--timeout MS] "
       "[--size N] [--only CMD,...] [--run ID,...] [--jobs N] [--report FILE] [--allowed-changes FILE] [--work DIR] [--keep-work] "
       "[--data DIR] XP.dll (fcw32.exe --help lists the options)\n"},
      {"--validate " + dll + " " + dll,
       "fcw32: more than one XP given (" + e2e::BuildPath("XPTools.dll") + "); usage: fcw32.exe --validate [--seed N] "
       "[--iterations N] [--repeat N] [--timeout MS] [--size N] [--only CMD,...] [--run ID,...] [--jobs N] [--report FILE] "
       "[--allowed-changes FILE] [--work DIR] [--keep-work] [--data DIR] XP.dll (fcw32.exe --help lists the options)\n"},
  };
  for (const UsageCase& c : cases) {
    SCOPED_TRACE(c.arguments);
    const e2e::ProcessResult stdoutOnly = e2e::RunProcess(Host() + " " + c.arguments, false);
    EXPECT_EQ(stdoutOnly.exitCode, 2);
    EXPECT_EQ(stdoutOnly.output, "");
    const e2e::ProcessResult both = e2e::RunProcess(Host() + " " + c.arguments, true);
    EXPECT_EQ(both.output, c.line);
  }
}

TEST(HostUsage, AnOptionTakesItsValueAfterAnEqualsSignAsWellAsAfterASpace) {
  const std::string data = e2e::SourcePath("samples/data");
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"--data", data}, std::vector<std::string>{"--data=" + data}}) {
    // IR reads the data folder's ImageReport.xml: the option took effect when no error shows.
    const e2e::Session s = e2e::RunHost("IR\n", options);
    ASSERT_EQ(s.exitCode, 0) << s.output;
    for (const auto& m : s.Named("message")) EXPECT_NE(m["mode"], "error") << m.dump();
    ASSERT_EQ(s.Count("window"), 1) << s.output;
  }
  // Without it the data folder has no ImageReport.xml, and the report says so.
  const e2e::Session without = e2e::RunHost("IR\n", {"--data", TempFolder("empty-data").root()});
  ASSERT_GE(without.Count("message"), 1) << without.output;
  EXPECT_EQ(without.Named("message")[0]["mode"], "error");
}

struct LoadCase {
  std::string dll;
  std::string why;
};

TEST(HostLoad, AnXpThatCannotBeLoadedIsNamedWithTheReasonInWords) {
  const TempFolder folder("load");
  folder.File("notes.dll", "these are notes, not a program\r\n");
  // A DLL for another machine: a built DLL whose file header names x86-64 (0x8664).
  std::string other = e2e::ReadFile(e2e::BuildPath("tests\\load_fixtures\\RefusesLoad.dll"));
  ASSERT_GT(other.size(), 0x40u);
  std::uint32_t peHeader = 0;
  std::memcpy(&peHeader, other.data() + 0x3C, sizeof peHeader);
  ASSERT_EQ(other.substr(peHeader, 4), std::string("PE\0\0", 4));
  other[peHeader + 4] = '\x64';
  other[peHeader + 5] = '\x86';
  folder.File("x64.dll", other);
  const LoadCase cases[] = {
      {folder.Path("NoSuchXP.dll"), "there is no such file"},
      {folder.Path("notes.dll"), "it is not a 32-bit Windows DLL"},
      {folder.Path("x64.dll"), "it is not a 32-bit Windows DLL"},
      {folder.root(), "it is a folder, not a DLL"},
      {e2e::BuildPath("tests\\load_fixtures\\NeedsMissing.dll"), "a DLL it needs is missing: XPMissingHelper.dll"},
      {e2e::BuildPath("tests\\load_fixtures\\RefusesLoad.dll"),
       "its entry point refused the load (DllMain returned FALSE)"},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.dll);
    const e2e::ProcessResult run = e2e::RunProcess(Host() + " --json " + Quoted(c.dll), true);
    EXPECT_EQ(run.exitCode, 2);
    const auto at = run.output.find("{\"event\":\"notice\"");
    ASSERT_NE(at, std::string::npos) << run.output;
    const nlohmann::json notice = nlohmann::json::parse(run.output.substr(at, run.output.find('\n', at) - at));
    EXPECT_EQ(notice["text"], "cannot load " + c.dll + ": " + c.why);
    EXPECT_EQ(run.output.find("(error "), std::string::npos) << run.output;
  }
}

TEST(HostScript, LinesTheHostCannotCarryOutAreCountedInTheSummary) {
  const TempFolder folder("script-errors");
  folder.File("broken.json", "{\"fcw32Drawing\": 1,}");
  const e2e::Session s = e2e::RunHost("FROB\nCALLBACKS SIDEWAYS\nOPEN " + folder.root() + "\\broken.json\nOPEN " + folder.root() +
                                      "\\missing.json\nSETTINGS three four\nSYMCOUNT\n");
  // Script errors are no violations: the exit status stays 0.
  ASSERT_EQ(s.exitCode, 0) << s.output;
  const auto summary = s.Named("summary");
  ASSERT_EQ(summary.size(), 1u);
  EXPECT_EQ(summary[0]["violations"], 0);
  EXPECT_EQ(summary[0]["scriptErrors"], 5);
  std::vector<std::string> notices;
  for (const auto& n : s.Named("notice")) notices.push_back(n["text"]);
  EXPECT_NE(std::find(notices.begin(), notices.end(), "unknown command: FROB"), notices.end());
  EXPECT_NE(std::find(notices.begin(), notices.end(),
                      "CALLBACKS takes INSIDE or AFTER, not \"SIDEWAYS\"; the mode stays as it was"),
            notices.end());
  // The XP command after them still ran.
  EXPECT_EQ(s.Count("cmdend"), 1);

  const e2e::Session clean = e2e::RunHost("SYMCOUNT\n");
  ASSERT_EQ(clean.Named("summary").size(), 1u);
  EXPECT_EQ(clean.Named("summary")[0]["scriptErrors"], 0);
}

TEST(HostScript, TheReadableLastLineCountsScriptErrorsOnlyWhenThereAreAny) {
  const TempFolder folder("readable-summary");
  const std::string script = folder.Path("script.txt");
  const std::string dll = Quoted(e2e::BuildPath("XPTools.dll"));
  e2e::WriteFile(script, "FROB\nCALLBACKS sideways\n");
  const e2e::ProcessResult errors = e2e::RunProcess(Host() + " " + dll + " " + Quoted(script), false);
  EXPECT_EQ(errors.exitCode, 0);
  ASSERT_GE(Lines(errors.output), 1);
  const std::string last = errors.output.substr(errors.output.rfind('\n', errors.output.size() - 2) + 1);
  EXPECT_EQ(last, "violations: 0, script errors: 2 (unknown commands or arguments, failed files)\n");

  e2e::WriteFile(script, "SYMCOUNT\n");
  const e2e::ProcessResult clean = e2e::RunProcess(Host() + " " + dll + " " + Quoted(script), false);
  EXPECT_EQ(clean.output.substr(clean.output.rfind('\n', clean.output.size() - 2) + 1), "violations: 0\n");
}

TEST(HostScript, CallbackModeAndQuitAreReadInAnyCase) {
  struct Case {
    std::string script;
    int commandsRun;
  };
  // CALLBACKS takes its word in any case; QUIT in any case ends the script, and what follows it
  // is not run. A word that only begins with QUIT is an unknown command.
  const Case cases[] = {
      {"CALLBACKS inside\nSYMCOUNT\nQuit\nSYMCOUNT\n", 1},
      {"callbacks Inside\nCALLBACKS after\nSYMCOUNT\nquit  \nSYMCOUNT\n", 1},
      {"SYMCOUNT\nQUIT\nSYMCOUNT\n", 1},
      {"SYMCOUNT\nquitting\nSYMCOUNT\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const e2e::Session s = e2e::RunHost(c.script);
    ASSERT_EQ(s.exitCode, 0) << s.output;
    EXPECT_EQ(s.Count("cmdend"), c.commandsRun);
    EXPECT_EQ(s.Named("summary")[0]["scriptErrors"], c.commandsRun == 2 ? 1 : 0);
  }
}

}  // namespace
