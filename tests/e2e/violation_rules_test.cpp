// The stand-in names the rule each violation breaks (host/checks/rules.h): BadXP's and CrashXP's
// commands each break one contract, and the `violation` and `crash` events of a run name it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/session.h"
#include "rule_checks.h"
#include "temp_folder.h"

namespace {

// The events from the run's first command on: what the load gave is not the command's.
std::vector<nlohmann::json> FromTheCommand(const e2e::Session& s) {
  std::vector<nlohmann::json> events;
  bool started = false;
  for (const nlohmann::json& e : s.events) {
    started = started || e.value("event", "") == "command";
    if (started) events.push_back(e);
  }
  return events;
}

std::string CrashRule(const e2e::Session& s) {
  const auto crashes = s.Named("crash");
  return crashes.empty() ? "" : crashes[0].value("rule", "(none)");
}

struct Case {
  const char* xp;
  const char* command;
  std::vector<std::string> options;
  std::vector<std::string> rules;  // of the command's violations, in order
  const char* crash;               // the crash event's rule; empty for a run that ends well
};

TEST(ViolationRules, EachBrokenContractNamesItsRule) {
  const char* bad = "tests\\bad_xp\\BadXP.dll";
  const char* crashing = "tests\\bad_xp\\CrashXP.dll";
  const std::vector<std::string> drawing = {"--generate", "11:20"};
  auto with = [&](std::vector<std::string> more) {
    more.insert(more.begin(), drawing.begin(), drawing.end());
    return more;
  };
  const Case cases[] = {
      {bad, "GOOD", drawing, {}, ""},
      {bad, "NOEND", drawing, {"cmdend-missing"}, ""},
      {bad, "TWOENDS", drawing, {"cmdend-twice"}, ""},
      {bad, "AFTEREND", drawing, {"call-after-cmdend"}, ""},
      {bad, "APPENDWALK", drawing, {"append-while-walked"}, ""},
      {bad, "FPU", drawing, {"fpu-control-changed", "fpu-control-changed"}, ""},  // x87 and SSE alike
      {bad, "FORMARGS", drawing, {"formst-placeholder"}, ""},
      {bad, "FORMOVER", drawing, {"formst-overflow"}, ""},
      {bad, "APPENDLONG", drawing, {"append-past-allocation"}, ""},
      {bad, "OVERREAD", drawing, {"read-past-record"}, "access-violation"},
      {bad, "OVERFILL", drawing, {"read-past-record"}, "access-violation"},
      {bad, "READERASED", drawing, {"access-erased-record"}, "access-violation"},
      {bad, "UNDERREAD", with({"--guard-before"}), {"read-before-record"}, "access-violation"},
      {crashing, "NULLWRITE", drawing, {"access-violation"}, "access-violation"},
      {crashing, "ABORT", drawing, {}, "abort-called"},
      {crashing, "THROW", drawing, {}, "abort-called"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const e2e::Session s = e2e::RunHostOn(e2e::BuildPath(c.xp), std::string(c.command) + "\n", c.options);
    EXPECT_EQ(rule_checks::RulesOf(FromTheCommand(s)), c.rules) << s.output;
    EXPECT_EQ(CrashRule(s), c.crash) << s.output;
  }
}

TEST(ViolationRules, TheLoadAndTheUnloadNameTheirRules) {
  SetEnvironmentVariableA("BAD_XP_KEEP_REGISTRATION", "1");
  const e2e::Session s = e2e::RunHostOn(e2e::BuildPath("tests\\bad_xp\\BadXP.dll"), "GOOD\n");
  SetEnvironmentVariableA("BAD_XP_KEEP_REGISTRATION", nullptr);
  // BadXP imports DLBogus, which the host does not export; its unload keeps the record.
  const std::vector<std::string> rules = rule_checks::RulesOf(s.events);
  ASSERT_FALSE(rules.empty()) << s.output;
  EXPECT_EQ(rules.front(), "import-not-exported") << s.output;
  EXPECT_TRUE(rule_checks::HasRule(s.events, "unload-not-withdrawn")) << s.output;
  EXPECT_FALSE(rule_checks::HasRule(FromTheCommand(s), "import-not-exported")) << s.output;
}

TEST(ViolationRules, TheReadableLineEndsWithTheRuleInBrackets) {
  const TempFolder folder("readable");
  const std::string script = folder.File("script.txt", "NOEND\n");
  std::string command;
  for (const std::string& part : {e2e::BuildPath("fcw32.exe"), e2e::BuildPath("tests\\bad_xp\\BadXP.dll"), script})
    command.append(command.empty() ? "" : " ").append("\"").append(part).append("\"");
  const e2e::ProcessResult run = e2e::RunProcess(command, false);
  EXPECT_EQ(run.exitCode, 1) << run.output;
  const std::string line = "!! violation: command NOEND ended without CmdEnd [cmdend-missing]";
  const std::size_t at = run.output.find(line);
  ASSERT_NE(at, std::string::npos) << run.output;
  EXPECT_NE(std::string("\r\n").find(run.output[at + line.size()]), std::string::npos) << "at the line's end";
}

}  // namespace
