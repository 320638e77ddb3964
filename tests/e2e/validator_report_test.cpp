// fcw32.exe --validate's reports for CI (--report's schema, ids, rules and groups; --junit) and
// its strict mode (--strict), on the test XPs and the example XP.
#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <set>

#include <tinyxml2.h>

#include "e2e/session.h"
#include "e2e/validation.h"
#include "host/checks/rules.h"
#include "temp_folder.h"

namespace {

using e2e::Validate;
using e2e::Validation;

bool KnownRule(const nlohmann::json& rule) {
  if (!rule.is_string()) return false;
  for (const standin::rules::Rule& r : standin::rules::kRules)
    if (r.id == rule.get<std::string>()) return true;
  return false;
}

// The groups of `report` by command and kind: rule -> group.
std::map<std::string, nlohmann::json> Groups(const nlohmann::json& report, const std::string& stage, const std::string& command,
                                             const std::string& kind) {
  std::map<std::string, nlohmann::json> out;
  for (const auto& g : report.at("findings"))
    if (g.at("stage") == stage && g.at("kind") == kind && (command.empty() ? g.at("command").is_null() : g.at("command") == command))
      out[g.at("rule").is_string() ? g.at("rule").get<std::string>() : "(none)"] = g;
  return out;
}

std::string Version() {
  // Appended piece by piece: GCC 12 takes `"..." + a string` for an overlapping copy (-Wrestrict).
  std::string line = "\"";
  line.append(e2e::BuildPath("fcw32.exe")).append("\" --version");
  const e2e::ProcessResult v = e2e::RunProcess(line, true);
  // "fcw32.exe 1.2.3, the XPTools stand-in host"
  return v.output.substr(10, v.output.find(',') - 10);
}

// One validation of CrashXP (from a folder whose name XML must escape) read as a CI reads it:
// the JSON report's schema, tool and result, every finding with its id, rule, command, seed and
// replay, alike findings grouped with a count, a fault's crash linked to the violation that
// caused it; and the JUnit report parsed back, a suite a command, a case a run.
TEST(ValidatorReport, ACiReadsTheResultEveryFindingsRuleAndGroupAndAJUnitReport) {
  const TempFolder folder("validator-ci");
  const std::string xp = folder.Folder("a&b'c;d") + "\\CrashXP.dll";
  ASSERT_TRUE(CopyFileA(e2e::BuildPath("tests\\bad_xp\\CrashXP.dll").c_str(), xp.c_str(), FALSE));
  const std::string junit = folder.Path("junit.xml");
  const Validation v = Validate(folder, {"--seed", "5", "--iterations", "0", "--junit", junit}, xp);
  ASSERT_EQ(v.exitCode, 1) << v.output;
  const nlohmann::json& r = v.report;
  ASSERT_TRUE(r.is_object()) << v.output;
  EXPECT_EQ(r.at("schemaVersion"), 1);
  EXPECT_EQ(r.at("tool"), (nlohmann::json{{"name", "fcw32.exe"}, {"version", Version()}}));
  EXPECT_EQ(r.at("result"), "fail");
  EXPECT_GT(r.at("durationSeconds").get<double>(), 0.1);
  EXPECT_LT(r.at("durationSeconds").get<double>(), 900);
  EXPECT_EQ(r.at("strict"), false);

  // Every finding: a unique id, a rule of the table, its command, the seed, its group.
  std::map<std::string, nlohmann::json> byId;
  std::size_t findings = 0;
  for (const auto& [command, c] : r.at("commands").items())
    for (const char* kind : {"violations", "crashes", "timeouts"})
      for (const auto& f : c.at(kind)) {
        ++findings;
        EXPECT_TRUE(byId.emplace(f.at("id").get<std::string>(), f).second) << f.at("id");
        EXPECT_TRUE(KnownRule(f.at("rule"))) << f;
        EXPECT_EQ(f.at("command"), command);
        EXPECT_EQ(f.at("seed"), 5);
        EXPECT_EQ(f.at("replay").get<std::string>().rfind("fcw32.exe --validate ", 0), 0u) << f;
      }
  // Three runs each of ABORT, THROW and NULLWRITE; NULLWRITE's fault is a violation and the
  // crash it caused, linked.
  EXPECT_EQ(findings, 12u) << v.output;
  const nlohmann::json& nullWrite = r.at("commands").at("NULLWRITE");
  ASSERT_EQ(nullWrite.at("crashes").size(), 3u);
  ASSERT_EQ(nullWrite.at("violations").size(), 3u);
  for (const auto& crash : nullWrite.at("crashes")) {
    ASSERT_TRUE(crash.contains("cause")) << crash;
    const nlohmann::json& cause = byId.at(crash.at("cause").get<std::string>());
    EXPECT_EQ(cause.at("run"), crash.at("run"));
    EXPECT_EQ(cause.at("crash"), crash.at("id"));
    EXPECT_NE(cause.at("what").get<std::string>().find("write at 00000000"), std::string::npos);
  }
  EXPECT_FALSE(r.at("commands").at("ABORT").at("crashes")[0].contains("cause"));
  EXPECT_EQ(r.at("commands").at("THROW").at("crashes")[0].at("rule"), "exception-escaped");

  // The three runs of each fault are one group of three, which names its members' runs.
  std::size_t grouped = 0;
  for (const auto& g : r.at("findings")) {
    EXPECT_EQ(g.at("count").get<std::size_t>(), g.at("members").size());
    grouped += g.at("count").get<std::size_t>();
    for (const auto& m : g.at("members")) {
      const nlohmann::json& f = byId.at(m.at("id").get<std::string>());
      EXPECT_EQ(f.at("group"), g.at("id"));
      EXPECT_EQ(m.at("replay"), f.at("replay"));
      EXPECT_EQ(m.at("run"), f.at("run"));
    }
  }
  EXPECT_EQ(grouped, 12u);
  EXPECT_EQ(r.at("findings").size(), 4u) << r.at("findings");
  const auto violations = Groups(r, "command", "NULLWRITE", "violation");
  const auto crashes = Groups(r, "command", "NULLWRITE", "crash");
  ASSERT_EQ(violations.size(), 1u) << r.at("findings");
  ASSERT_EQ(crashes.size(), 1u) << r.at("findings");
  const nlohmann::json& fault = violations.begin()->second;
  const nlohmann::json& crash = crashes.begin()->second;
  EXPECT_EQ(fault.at("count"), 3);
  EXPECT_EQ(crash.at("causes"), nlohmann::json::array({fault.at("id")}));
  EXPECT_EQ(fault.at("crashes"), nlohmann::json::array({crash.at("id")}));
  std::set<std::string> runs;
  for (const auto& m : fault.at("members")) runs.insert(m.at("run").get<std::string>());
  EXPECT_EQ(runs.size(), 3u);

  // The JUnit report: well formed, the XP's path escaped and read back as it was, a suite for
  // the load and one a command, a case a run, a failure with rule ids, message and replay.
  tinyxml2::XMLDocument doc;
  ASSERT_EQ(doc.LoadFile(junit.c_str()), tinyxml2::XML_SUCCESS) << e2e::ReadFile(junit);
  const tinyxml2::XMLElement* suites = doc.FirstChildElement("testsuites");
  ASSERT_NE(suites, nullptr);
  EXPECT_EQ(std::string(suites->Attribute("name")), "fcw32.exe --validate " + r.at("xp").get<std::string>());
  std::map<std::string, const tinyxml2::XMLElement*> suite;
  int tests = 0, failures = 0;
  for (const tinyxml2::XMLElement* s = suites->FirstChildElement("testsuite"); s; s = s->NextSiblingElement("testsuite")) {
    suite[s->Attribute("name")] = s;
    int cases = 0, failed = 0;
    for (const tinyxml2::XMLElement* c = s->FirstChildElement("testcase"); c; c = c->NextSiblingElement("testcase")) {
      ++cases;
      const tinyxml2::XMLElement* failure = c->FirstChildElement("failure");
      if (!failure) continue;
      ++failed;
      EXPECT_TRUE(KnownRule(failure->Attribute("type"))) << failure->Attribute("type");
      EXPECT_NE(failure->Attribute("message"), nullptr);
      EXPECT_NE(std::string(failure->GetText()).find("replay: fcw32.exe --validate "), std::string::npos);
    }
    EXPECT_EQ(s->IntAttribute("tests"), cases) << s->Attribute("name");
    EXPECT_EQ(s->IntAttribute("failures"), failed) << s->Attribute("name");
    tests += cases;
    failures += failed;
  }
  EXPECT_EQ(suites->IntAttribute("tests"), tests);
  EXPECT_EQ(suites->IntAttribute("failures"), failures);
  ASSERT_EQ(suite.size(), 5u);  // load, ABORT, THROW, NULLWRITE, SLOW
  for (const char* command : {"ABORT", "THROW", "NULLWRITE", "SLOW"}) {
    ASSERT_TRUE(suite.count(command)) << command;
    EXPECT_EQ(suite.at(command)->IntAttribute("tests"), r.at("commands").at(command).at("inputs").get<int>()) << command;
  }
  EXPECT_EQ(suite.at("SLOW")->IntAttribute("failures"), 0);
  EXPECT_EQ(suite.at("NULLWRITE")->IntAttribute("failures"), 3);
  const tinyxml2::XMLElement* first = suite.at("NULLWRITE")->FirstChildElement("testcase");
  EXPECT_STREQ(first->Attribute("name"), "good-answers");
  EXPECT_STREQ(first->Attribute("classname"), "CrashXP.NULLWRITE");
  const std::string text = first->FirstChildElement("failure")->GetText();
  EXPECT_NE(text.find("access-violation"), std::string::npos) << text;
  EXPECT_NE(text.find(" --only NULLWRITE --run good-answers "), std::string::npos) << text;
}

// The load cycles' findings are grouped across the cycles, and their replay (--run load) gives
// them again and nothing else, though every command's first run runs.
TEST(ValidatorReport, ALoadFindingIsOneGroupOverTheCyclesAndItsReplayGivesItAlone) {
  const TempFolder folder("validator-load-replay");
  SetEnvironmentVariableA("BAD_XP_KEEP_REGISTRATION", "1");
  const Validation v = Validate(folder, {"--seed", "4", "--iterations", "0", "--only", "NOEND,GOOD"},
                                e2e::BuildPath("tests\\bad_xp\\BadXP.dll"));
  ASSERT_EQ(v.exitCode, 1) << v.output;
  // Two texts (the record not withdrawn, and still registered), each met in the three cycles.
  auto unloads = [](const nlohmann::json& report) {
    std::vector<int> counts;
    for (const auto& g : report.at("findings"))
      if (g.at("stage") == "load" && g.at("rule") == "unload-not-withdrawn") counts.push_back(g.at("count").get<int>());
    return counts;
  };
  EXPECT_EQ(unloads(v.report), (std::vector<int>{3, 3})) << v.report.at("findings");
  std::string replay;
  for (const auto& g : v.report.at("findings"))
    if (g.at("stage") == "load") replay = g.at("members")[0].at("replay").get<std::string>();
  EXPECT_NE(replay.find(" --run load "), std::string::npos) << replay;
  EXPECT_FALSE(Groups(v.report, "command", "NOEND", "violation").empty());

  const TempFolder again("validator-load-replay-again");
  std::string line = "\"";
  line.append(e2e::BuildPath("fcw32.exe")).append("\"").append(replay.substr(9));
  line.append(" --work \"").append(again.root()).append("\" --report \"").append(again.Path("report.json")).append("\"");
  const e2e::ProcessResult run = e2e::RunProcess(line, true);
  SetEnvironmentVariableA("BAD_XP_KEEP_REGISTRATION", nullptr);
  ASSERT_EQ(run.exitCode, 1) << run.output;
  const nlohmann::json replayed = nlohmann::json::parse(e2e::ReadFile(again.Path("report.json")));
  for (const auto& g : replayed.at("findings")) EXPECT_NE(g.at("stage"), "command") << g;
  EXPECT_EQ(unloads(replayed), (std::vector<int>{3, 3})) << replayed.at("findings");
}

// --strict sees what a default validation lets pass: slot 0's CmdEnd, a file written three
// folders above the run's folder, a byte change by a command the allowed-changes file does not
// name; and it passes the example XP, which keeps to its allowed changes.
TEST(ValidatorStrict, FindsSlotZerosCmdEndAWriteThreeFoldersUpAndAnUnlistedByteChange) {
  const TempFolder folder("validator-strict");
  // The runs lie in up\work\validation-1\runN, so three folders up is `up`.
  folder.Folder("up\\work");
  const std::string written = folder.Path("up\\strict-xp-up.txt");
  const std::string strictXp = e2e::BuildPath("tests\\bad_xp\\StrictXP.dll");

  const Validation lenient = Validate(folder, {"--seed", "2", "--iterations", "0"}, strictXp, folder.Path("up\\work"));
  EXPECT_EQ(lenient.exitCode, 0) << lenient.output;
  EXPECT_TRUE(standin::wine::Exists(written));  // written, and not seen
  ASSERT_TRUE(DeleteFileA(written.c_str()));

  const Validation strict = Validate(folder, {"--seed", "2", "--iterations", "0", "--strict"}, strictXp, folder.Path("up\\work"));
  ASSERT_EQ(strict.exitCode, 1) << strict.output;
  const nlohmann::json& r = strict.report;
  EXPECT_EQ(r.at("strict"), true);
  const auto up = Groups(r, "command", "WRITEUP", "violation");
  ASSERT_EQ(up.size(), 1u) << r.at("findings");
  ASSERT_TRUE(up.count("write-outside-tree")) << r.at("findings");
  const nlohmann::json& group = up.at("write-outside-tree");
  EXPECT_NE(group.at("what").get<std::string>().find("strict-xp-up.txt (fopen), outside <run>"), std::string::npos) << group;
  EXPECT_EQ(group.at("count"), r.at("commands").at("WRITEUP").at("inputs"));  // every run, one group
  const auto slot0 = Groups(r, "slot0", "", "violation");
  ASSERT_EQ(slot0.size(), 1u) << r.at("findings");
  EXPECT_TRUE(slot0.count("cmdend-slot0")) << r.at("findings");
  EXPECT_EQ(r.at("slot0").at("runs"), 1);
  EXPECT_EQ(r.at("slot0").at("violations")[0].at("run"), "info");
  EXPECT_NE(r.at("slot0").at("violations")[0].at("replay").get<std::string>().find(" --run info "), std::string::npos);
  EXPECT_TRUE(r.at("commands").at("TIDY").at("violations").empty()) << r.at("commands").at("TIDY");
  for (const auto& g : r.at("findings")) EXPECT_TRUE(KnownRule(g.at("rule"))) << g;
  DeleteFileA(written.c_str());

  // A byte written by a command no allowed-changes file names: no finding by default, one under
  // --strict; the command that changes nothing passes both.
  const std::string badXp = e2e::BuildPath("tests\\bad_xp\\BadXP.dll");
  const Validation unlisted = Validate(folder, {"--seed", "2", "--iterations", "0", "--only", "SCRIBBLE,GOOD"}, badXp);
  ASSERT_TRUE(unlisted.report.is_object()) << unlisted.output;  // BadXP's extra import is a finding of its own
  EXPECT_TRUE(unlisted.report.at("commands").at("SCRIBBLE").at("violations").empty()) << unlisted.output;
  const Validation held = Validate(folder, {"--seed", "2", "--iterations", "0", "--only", "SCRIBBLE,GOOD", "--strict"}, badXp);
  ASSERT_EQ(held.exitCode, 1) << held.output;
  const auto bytes = Groups(held.report, "command", "SCRIBBLE", "violation");
  ASSERT_TRUE(bytes.count("bytes-changed")) << held.report.at("findings");
  EXPECT_NE(bytes.at("bytes-changed").at("what").get<std::string>().find("SCRIBBLE changed bytes [+5,+6)"), std::string::npos);
  EXPECT_TRUE(held.report.at("commands").at("GOOD").at("violations").empty()) << held.report.at("commands").at("GOOD");

  // The example XP keeps to its allowed changes, and its slot 0 to the contract.
  const Validation example = Validate(folder, {"--seed", "2", "--iterations", "1", "--strict", "--allowed-changes",
                                               e2e::SourcePath("examples\\minimal_xp\\allowed_changes.json")},
                                      e2e::BuildPath("examples\\minimal_xp\\MinimalXP.dll"));
  EXPECT_EQ(example.exitCode, 0) << example.output;
  EXPECT_EQ(example.report.at("result"), "pass");
  EXPECT_TRUE(example.report.at("findings").empty()) << example.report.at("findings");
  EXPECT_EQ(example.report.at("slot0").at("runs"), 1);
}

}  // namespace
