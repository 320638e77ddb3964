// fcw32.exe --validate --strict on PlantedXP.dll, whose every command has one fault planted as an
// author would make it: each fault gives exactly one finding, under its rule, and the replay that
// finding prints, run as printed, finds it again and nothing else. The example XP passes.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "e2e/session.h"
#include "temp_folder.h"

namespace {

struct Outcome {
  std::string line;
  int exitCode = -1;
  std::string output;
  nlohmann::json report;
};

// Runs `line` (a validator command line) with its runs' folders below `work` and its report in
// `report`.
Outcome RunValidator(std::string line, const std::string& work, const std::string& report) {
  line.append(" --work \"").append(work).append("\" --report \"").append(report).append("\"");
  Outcome o;
  o.line = line;
  const e2e::ProcessResult run = e2e::RunProcess(line, true, 1000000);
  o.exitCode = run.exitCode;
  o.output = run.output;
  const std::string text = e2e::ReadFile(report);
  if (!text.empty()) o.report = nlohmann::json::parse(text, nullptr, false);
  return o;
}

struct Found {
  std::string rule;
  std::string what;
  std::string replay;  // its first member's
  int count = 0;
  nlohmann::json crashes;  // the groups of the crashes it caused
};

// The report's findings: its groups of alike findings, but for the crashes that a finding of the
// run caused (the violation that ended the run is the finding; the crash names it as its cause).
std::vector<Found> Findings(const nlohmann::json& report) {
  std::vector<Found> all;
  if (!report.is_object() || !report.contains("findings")) return all;
  for (const auto& g : report.at("findings")) {
    if (g.contains("causes")) continue;
    all.push_back({g.at("rule").is_string() ? g.at("rule").get<std::string>() : "(none)", g.at("what").get<std::string>(),
                   g.at("members").at(0).at("replay").get<std::string>(), g.at("count").get<int>(),
                   g.value("crashes", nlohmann::json::array())});
  }
  return all;
}

std::string Listed(const std::vector<Found>& findings) {
  std::string all;
  for (const Found& f : findings) all += "  " + std::to_string(f.count) + " x " + f.rule + ": " + f.what + "\n";
  return all;
}

struct Planted {
  const char* xp;       // in tests\bad_xp
  const char* command;  // the one command validated
  const char* rule;     // the rule its one finding is under
};

const Planted kPlanted[] = {
    {"PlantedXP", "CANCELNOEND", "cmdend-missing"},
    {"PlantedXP", "TWOENDS", "cmdend-twice"},
    {"PlantedXP", "READPAST", "read-past-record"},
    {"PlantedXP", "APPENDWALK", "append-while-walked"},
    {"PlantedXP", "LEAKLOAD", "drawing-not-freed"},
    {"PlantedXP", "SCRIBBLE", "bytes-changed"},
    {"PlantedXP", "PROMPTSIZE", "prompt-record-size"},
    {"PlantedXP", "THROW", "exception-escaped"},
    {"PlantedXP", "NULLWRITE", "access-violation"},
    {"PlantedXP", "HANG", "run-timeout"},
    {"PlantedThreadXP", "GOOD", "register-on-thread-attach"},
    {"PlantedXP", "WRITEOUT", "file-outside-folder"},
    {"PlantedSlot0XP", "GOOD", "cmdend-slot0"},
    {"PlantedXP", "THREEUP", "write-outside-tree"},
    // A name no one can type is the load's finding alone: the command is not run, so no run
    // finds that it never called CmdEnd.
    {"PlantedCaseXP", "GOOD", "command-name-case"},
};

struct Checked {
  Outcome full, replay;
};

// The validation of one planted fault, and the run of its one finding's replay. The work folder
// lies three folders below `folder`'s own, so that THREEUP's file stays inside it.
Checked Check(const Planted& p, const TempFolder& folder) {
  const std::string name = std::string(p.xp) + "-" + p.command;
  std::filesystem::create_directories(folder.Path(name + "\\up"));
  const std::string work = folder.Path(name + "\\up\\work");
  const std::string exe = std::string("\"").append(e2e::BuildPath("fcw32.exe")).append("\"");
  std::string line = exe;
  line.append(" --validate --strict --seed 11 --iterations 1 --jobs 2 --timeout 2000 --only ").append(p.command);
  line.append(" --allowed-changes \"").append(e2e::SourcePath("tests\\bad_xp\\planted_allowed_changes.json")).append("\" \"");
  line.append(e2e::BuildPath(std::string("tests\\bad_xp\\") + p.xp + ".dll")).append("\"");
  Checked c;
  c.full = RunValidator(line, work, folder.Path(name + "\\report.json"));
  const std::vector<Found> found = Findings(c.full.report);
  if (found.size() != 1 || found[0].replay.rfind("fcw32.exe ", 0) != 0) return c;
  // Run as printed, but for where the program lies and where this run's files go.
  std::string replay = exe;
  replay.append(found[0].replay.substr(std::string("fcw32.exe").size()));
  c.replay = RunValidator(replay, folder.Path(name + "\\up\\again"), folder.Path(name + "\\replayed.json"));
  return c;
}

void ExpectOneFindingReplayed(const Planted& p, const Checked& c) {
  SCOPED_TRACE(std::string(p.xp) + " " + p.command + " (" + p.rule + ")\n" + c.full.line);
  EXPECT_EQ(c.full.exitCode, 1) << c.full.output;
  const std::vector<Found> found = Findings(c.full.report);
  ASSERT_EQ(found.size(), 1u) << Listed(found) << c.full.output;
  EXPECT_EQ(found[0].rule, p.rule) << found[0].what;
  ASSERT_FALSE(c.replay.line.empty()) << "no replay: " << found[0].replay;
  SCOPED_TRACE(c.replay.line);
  EXPECT_EQ(c.replay.exitCode, 1) << c.replay.output;
  const std::vector<Found> again = Findings(c.replay.report);
  ASSERT_EQ(again.size(), 1u) << Listed(again) << c.replay.output;
  EXPECT_EQ(again[0].rule, p.rule) << again[0].what;
  EXPECT_EQ(again[0].what, found[0].what);
  EXPECT_EQ(again[0].crashes.size(), found[0].crashes.size()) << "a crash it caused, or none, as the first time";
}

TEST(Validator, EachPlantedFaultGivesOneFindingUnderItsRuleAndItsReplayFindsItAlone) {
  const TempFolder folder("planted");
  std::vector<Checked> checked(std::size(kPlanted));
  // Three validations at a time, of two runs at a time each.
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    for (std::size_t i; (i = next++) < std::size(kPlanted);) checked[i] = Check(kPlanted[i], folder);
  };
  std::vector<std::thread> pool;
  for (int t = 0; t < 3; ++t) pool.emplace_back(worker);
  for (std::thread& t : pool) t.join();

  for (std::size_t i = 0; i < std::size(kPlanted); ++i) ExpectOneFindingReplayed(kPlanted[i], checked[i]);
}

// The faults that spoil a whole session are named as what they are: slot 0's CmdEnd as slot 0's
// (not as one outside a command), a registration on a thread attach as the thread attach's.
TEST(PlantedXP, ASessionWideFaultSaysWhereItHappened) {
  const struct {
    const char* xp;
    const char* rule;
    const char* what;
  } cases[] = {
      {"PlantedSlot0XP", "cmdend-slot0", "the unnamed slot 0 called CmdEnd"},
      {"PlantedThreadXP", "register-on-thread-attach",
       "_XPRegCmd on a thread attach (DLL_THREAD_ATTACH of a thread the host started), while a record is registered"},
  };
  for (const auto& c : cases) {
    const e2e::Session s = e2e::RunHostOn(e2e::BuildPath(std::string("tests\\bad_xp\\") + c.xp + ".dll"), "INFO\nGOOD\n");
    EXPECT_EQ(s.exitCode, 1) << s.output;
    const std::vector<nlohmann::json> violations = s.Named("violation");
    ASSERT_EQ(violations.size(), 1u) << c.xp << "\n" << s.output;
    EXPECT_EQ(violations[0].at("rule"), c.rule) << c.xp;
    EXPECT_EQ(violations[0].at("what"), c.what) << c.xp;
  }
}

// The example an author copies holds to every rule, strict ones included.
TEST(Validator, TheExampleXpPassesUnderStrict) {
  const TempFolder folder("example-strict");
  std::string line = std::string("\"").append(e2e::BuildPath("fcw32.exe")).append("\"");
  line.append(" --validate --strict --seed 20261225 --iterations 2 --jobs 2 --allowed-changes \"");
  line.append(e2e::SourcePath("examples\\minimal_xp\\allowed_changes.json")).append("\" \"");
  line.append(e2e::BuildPath("examples\\minimal_xp\\MinimalXP.dll")).append("\"");
  const Outcome o = RunValidator(line, folder.Path("work"), folder.Path("report.json"));
  EXPECT_EQ(o.exitCode, 0) << o.output;
  EXPECT_TRUE(Findings(o.report).empty()) << Listed(Findings(o.report));
  ASSERT_TRUE(o.report.is_object()) << o.output;
  EXPECT_EQ(o.report.at("result"), "pass");
  EXPECT_EQ(o.report.at("strict"), true);
  EXPECT_TRUE(o.report.contains("slot0")) << "slot 0 did not run";
  EXPECT_GT(o.report.at("totals").at("runs").get<int>(), 20);
}

}  // namespace
