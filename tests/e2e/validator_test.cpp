// fcw32.exe --validate: XPTools passes it with nothing found, and every contract that BadXP.dll
// breaks on purpose is reported against the command that breaks it.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <set>

#include "display_use.h"
#include "e2e/session.h"
#include "e2e/validation.h"
#include "rule_checks.h"
#include "temp_folder.h"

namespace {

using e2e::Validation;

// A validation with a folder of its own, gone when it has been read.
Validation Validate(const std::string& name, const std::vector<std::string>& arguments, const std::string& xp) {
  const TempFolder folder("validator-" + name);
  return e2e::Validate(folder, arguments, xp);
}

bool HaveDisplay() {
  char display[8];
  return GetEnvironmentVariableA("DISPLAY", display, sizeof display) > 0;
}

std::string Whats(const nlohmann::json& findings) {
  std::string all;
  for (const auto& f : findings) all += f.at("what").get<std::string>() + "\n";
  return all;
}

TEST(Validator, XPToolsPassesEveryRunWithNothingFound) {
  XPTOOLS_NEEDS_DISPLAY_LOCK();  // it drives the dialogs when there is a display
  const Validation v = Validate("xptools",
                                {"--seed", "20261222", "--iterations", "2", "--jobs", "2", "--data",
                                 e2e::SourcePath("samples\\data"), "--allowed-changes",
                                 e2e::SourcePath("tests\\e2e\\allowed_changes.json")},
                                e2e::BuildPath("XPTools.dll"));
  ASSERT_EQ(v.exitCode, 0) << v.output;
  ASSERT_TRUE(v.report.is_object()) << v.output;
  const nlohmann::json& totals = v.report.at("totals");
  EXPECT_EQ(totals.at("violations"), 0);
  EXPECT_EQ(totals.at("crashes"), 0);
  EXPECT_EQ(totals.at("timeouts"), 0);
  EXPECT_EQ(v.report.at("seed"), 20261222u);
  EXPECT_GT(totals.at("fuzzRuns").get<int>(), 0);
  EXPECT_TRUE(v.report.at("imports").at("violations").empty());
  EXPECT_TRUE(v.report.at("load").at("violations").empty());
  EXPECT_EQ(v.report.at("load").at("commands").size(), 18u);

  const nlohmann::json& commands = v.report.at("commands");
  ASSERT_EQ(commands.size(), 18u);
  EXPECT_EQ(commands.at("ATLASEXPORTFILENAME").at("prompts"), 2);
  EXPECT_EQ(commands.at("SCALEDRAWING").at("prompts"), 1);
  for (const char* batch : {"MCN", "MTN", "MCITN", "MWM"}) {
    EXPECT_TRUE(commands.at(batch).at("folderBrowser").get<bool>()) << batch;
    EXPECT_TRUE(commands.at(batch).at("loadsFiles").get<bool>()) << batch;
  }
  for (const char* dialog : {"MODULEMANAGER", "MM"}) {
    if (HaveDisplay()) {
      EXPECT_TRUE(commands.at(dialog).at("dialog").get<bool>()) << dialog;
      EXPECT_FALSE(commands.at(dialog).contains("skipped")) << dialog;
      EXPECT_GT(commands.at(dialog).at("runs").get<int>(), 0) << dialog;
      // A dialog gets no fuzz rounds, but a run on each module-file variant, of every family.
      const std::string tried = commands.at(dialog).at("tried").dump();
      for (const char* family : {"data set: ImageReport.xml ", "module files valid", "module files odd", "module files hostile"})
        EXPECT_NE(tried.find(family), std::string::npos) << dialog << " " << family;
    } else {
      EXPECT_TRUE(commands.at(dialog).contains("skipped")) << dialog;
    }
  }
  for (const auto& [name, c] : commands.items()) {
    if (c.contains("skipped")) continue;
    EXPECT_GT(c.at("runs").get<int>(), 1) << name;
    EXPECT_GT(c.at("checks").get<int>(), 0) << name;
  }
  // Every edge class was tried on each prompt of the prompted commands.
  EXPECT_GE(commands.at("ATLASEXPORTFILENAME").at("inputs").get<int>(), 2 * 14);
  EXPECT_GE(commands.at("SCALEDRAWING").at("inputs").get<int>(), 14);
}

struct Broken {
  const char* command;
  const char* finding;  // "violations", "crashes" or "timeouts"
  rule_checks::RuleId rule;  // of each of them
  const char* text;     // part of what is reported, where the text carries what is tested
};

using rule_checks::HasRule;
using rule_checks::RulesOf;

TEST(Validator, ReportsEveryContractTheBadXpBreaksAgainstItsCommand) {
  const TempFolder folder("validator-bad-allowed");
  const std::string allowed = folder.Path("allowed.json");
  e2e::WriteFile(allowed, R"({"GOOD": {}, "SCRIBBLE": {}})");
  SetEnvironmentVariableA("BAD_XP_KEEP_REGISTRATION", "1");
  const Validation v = Validate("bad", {"--seed", "3", "--iterations", "1", "--jobs", "2", "--timeout", "6000",
                                        "--allowed-changes", allowed},
                                e2e::BuildPath("tests\\bad_xp\\BadXP.dll"));
  SetEnvironmentVariableA("BAD_XP_KEEP_REGISTRATION", nullptr);
  ASSERT_EQ(v.exitCode, 1) << v.output;
  ASSERT_TRUE(v.report.is_object()) << v.output;

  // The load cycles' findings belong to no command.
  std::vector<nlohmann::json> load;
  for (const auto& g : v.report.at("findings"))
    if (g.at("command").is_null()) load.push_back(g);
  EXPECT_TRUE(HasRule(load, "unload-not-withdrawn")) << rule_checks::RulesText(load);
  EXPECT_TRUE(HasRule(load, "import-not-exported")) << rule_checks::RulesText(load);
  EXPECT_NE(v.report.at("imports").at("violations").dump().find("DLBogus"), std::string::npos);

  const Broken cases[] = {
      {"NOEND", "violations", "cmdend-missing", nullptr},
      {"TWOENDS", "violations", "cmdend-twice", nullptr},
      {"AFTEREND", "violations", "call-after-cmdend", "host call _FormSt after CmdEnd"},
      {"OVERREAD", "violations", "read-past-record", "past the end of an entity record"},
      {"OVERREAD", "crashes", "access-violation", "exit code 3"},
      {"APPENDWALK", "violations", "append-while-walked", nullptr},
      {"READERASED", "violations", "access-erased-record", nullptr},
      {"READERASED", "crashes", "access-violation", nullptr},
      {"SCRIBBLE", "violations", "bytes-changed", "changed bytes [+5,+6)"},
      {"OVERFILL", "violations", "read-past-record", "past the end of the fill style table"},
      {"LEAKLOAD", "violations", "drawing-not-freed", nullptr},
      {"FPU", "violations", "fpu-control-changed", "changed the x87 control word"},
      {"CHDIR", "violations", "directory-changed", nullptr},
      {"WRITEOUT", "violations", "file-outside-folder", nullptr},
      {"HANG", "timeouts", "run-timeout", "no end within 6000 ms"},
      {"FORMARGS", "violations", "formst-placeholder", "placeholder !03 names an argument the record does not carry"},
      {"FORMOVER", "violations", "formst-overflow", "is longer than its buffer, a malloc block of 16 bytes"},
      {"APPENDLONG", "violations", "append-past-allocation", "length 83 is larger than its allocation of 67 bytes"},
      {"UNDERREAD", "violations", "read-before-record", "just before the start of an entity record"},
      {"UNDERREAD", "crashes", "access-violation", "exit code 3"},
  };
  const nlohmann::json& commands = v.report.at("commands");
  for (const Broken& c : cases) {
    const nlohmann::json& findings = commands.at(c.command).at(c.finding);
    const std::string all = Whats(findings);
    // Each command breaks one contract: every finding of the kind is of its rule.
    EXPECT_FALSE(findings.empty()) << c.command << " " << c.finding;
    EXPECT_EQ(RulesOf(findings), std::vector<std::string>(findings.size(), std::string(c.rule.id())))
        << c.command << " " << c.finding << ":\n" << all;
    if (c.text) {
      EXPECT_NE(all.find(c.text), std::string::npos) << c.command << " " << c.finding << ":\n" << all;
    }
    // Each finding tells how to replay it.
    for (const auto& f : findings)
      EXPECT_NE(f.at("replay").get<std::string>().find("--seed 3 --only " + std::string(c.command)), std::string::npos);
  }
  // Nothing is blamed on the command that keeps every contract, nor on commands for what they
  // did not do.
  const nlohmann::json& good = commands.at("GOOD");
  EXPECT_TRUE(good.at("violations").empty()) << Whats(good.at("violations"));
  EXPECT_TRUE(good.at("crashes").empty());
  EXPECT_TRUE(good.at("timeouts").empty());
  EXPECT_FALSE(HasRule(commands.at("NOEND").at("violations"), "import-not-exported"));
  for (const nlohmann::json& twoEnds : {commands.at("TWOENDS").at("violations"), commands.at("TWOENDS").at("crashes")}) {
    EXPECT_FALSE(HasRule(twoEnds, "bytes-changed")) << rule_checks::RulesText(twoEnds);
    EXPECT_FALSE(HasRule(twoEnds, "fill-table-changed")) << rule_checks::RulesText(twoEnds);
    EXPECT_FALSE(HasRule(twoEnds, "file-changed")) << rule_checks::RulesText(twoEnds);
  }
}

// The fuzz rounds vary ImageReport.xml and the module files: a command that gives up on a
// configuration it cannot read passes on the data folder as given, and is found on the varied
// ones, each finding naming its data set. 17 rounds step through every configuration variant.
TEST(Validator, VariedHostDataFindsACommandThatTrustsItsConfiguration) {
  SetEnvironmentVariableA("BAD_XP_TRUST_DATA", "1");
  const Validation v = Validate("bad-data", {"--seed", "5", "--iterations", "17", "--jobs", "4", "--only", "GOOD",
                                             "--data", e2e::SourcePath("samples\\data")},
                                e2e::BuildPath("tests\\bad_xp\\BadXP.dll"));
  SetEnvironmentVariableA("BAD_XP_TRUST_DATA", nullptr);
  ASSERT_EQ(v.exitCode, 1) << v.output;
  const nlohmann::json& good = v.report.at("commands").at("GOOD");
  std::set<std::string> found;
  for (const auto& f : good.at("crashes")) {
    const std::string input = f.at("input").get<std::string>();
    EXPECT_NE(input, "good answers");
    if (input.find("fuzz round") == std::string::npos) continue;  // the 259-character expansions find no file either
    EXPECT_NE(f.at("replay").get<std::string>().find("--iterations"), std::string::npos) << input;
    found.insert(input.substr(input.find("ImageReport.xml")));
  }
  std::string all;
  for (const std::string& f : found) all += f + "\n";
  for (const char* variant : {"ImageReport.xml hostile (missing)", "ImageReport.xml hostile (a folder in its place)",
                              "ImageReport.xml hostile (held open by another program)"})
    EXPECT_NE(all.find(variant), std::string::npos) << variant << " not found among:\n" << all;
  EXPECT_EQ(all.find("ImageReport.xml valid"), std::string::npos) << all;
  // Every fuzz round named its data set, configuration and module files.
  int rounds = 0;
  for (const auto& input : good.at("tried"))
    if (input.get<std::string>().find("fuzz round") != std::string::npos) {
      ++rounds;
      EXPECT_NE(input.get<std::string>().find("; ImageReport.xml "), std::string::npos) << input;
      EXPECT_NE(input.get<std::string>().find(", module files "), std::string::npos) << input;
    }
  EXPECT_EQ(rounds, 17);
}

TEST(Validator, TheSameSeedRunsTheSameInputsWithTheSameOutcome) {
  const std::vector<std::string> arguments = {"--seed", "77", "--iterations", "2", "--repeat", "2", "--only", "WM,SYMCOUNT"};
  const Validation first = Validate("seed-1", arguments, e2e::BuildPath("XPTools.dll"));
  const Validation second = Validate("seed-2", arguments, e2e::BuildPath("XPTools.dll"));
  ASSERT_EQ(first.exitCode, 0) << first.output;
  ASSERT_EQ(second.exitCode, 0) << second.output;
  for (const char* command : {"WM", "SYMCOUNT"}) {
    EXPECT_EQ(first.report.at("commands").at(command).at("tried"), second.report.at("commands").at(command).at("tried"));
    EXPECT_EQ(first.report.at("commands").at(command).at("checks"), second.report.at("commands").at(command).at("checks"));
  }
  EXPECT_EQ(first.report.at("commands").size(), 2u);
  // --repeat ran every input twice: each outcome agreed with its repetition.
  EXPECT_EQ(first.report.at("totals").at("runs").get<int>(), 2 * first.report.at("totals").at("inputs").get<int>());
}

TEST(Validator, UsageErrorsAndAnXpThatCannotBeLoadedEndWithStatusTwo) {
  EXPECT_EQ(Validate("usage-none", {}, "").exitCode, 2);
  const Validation missing = Validate("usage-missing", {"--seed", "1"}, e2e::BuildPath("NoSuchXP.dll"));
  EXPECT_EQ(missing.exitCode, 2) << missing.output;
  // The report says why nothing ran, for a CI that reads it.
  ASSERT_TRUE(missing.report.is_object()) << missing.output;
  EXPECT_EQ(missing.report.at("result"), "error");
  EXPECT_EQ(missing.report.at("error"), "the XP cannot be loaded");
}

struct Refused {
  std::vector<std::string> arguments;  // "ALLOWED" stands for a file holding `allowed`
  std::string allowed;
  std::string message;  // part of what standard error says
};

// What would let a CI validation pass having checked less than it was asked to is refused
// before any run: status 2, a message, no work folder made, no report left behind.
TEST(ValidatorUsage, RefusesBeforeAnyRunWhatWouldLetAValidationPassWrongly) {
  const TempFolder folder("refused");
  const Refused cases[] = {
      {{"--only", "NOPE"}, "", "fcw32: --only NOPE: the XP has no such command (its commands: IR, IRD,"},
      {{"--only", "ir,NOPE"}, "", "--only NOPE: the XP has no such command"},
      {{"--report", folder.Path("no-such-folder\\report.json")}, "", "fcw32: --report " + folder.Path("no-such-folder\\report.json") + " cannot be written"},
      {{"--report", folder.root()}, "", "cannot be written"},
      {{"--junit", folder.Path("no-such-folder\\junit.xml")}, "", "fcw32: --junit " + folder.Path("no-such-folder\\junit.xml") + " cannot be written"},
      {{"--json"}, "", "fcw32: --json does not apply to --validate"},
      {{"--allowed-changes", "ALLOWED"}, R"({"IR": {"erse": true}})", "\"IR\": unknown key \"erse\""},
      {{"--allowed-changes", "ALLOWED"}, R"({"ir": {}})", "--allowed-changes names \"ir\", which is no command of the XP"},
      {{"--allowed-changes", "ALLOWED"}, R"({"IR": []})", "\"IR\" is not an object"},
      {{"--allowed-changes", "ALLOWED"}, R"({"IR": {"erase": 1}})", "\"IR\": erase is not true or false"},
      {{"--allowed-changes", "ALLOWED"}, R"({"IR": {"fillTable": "all"}})", "\"IR\": fillTable is not"},
      {{"--allowed-changes", "ALLOWED"}, R"({"IR": {"records": []}})", "records is not an object keyed by record kind"},
      {{"--allowed-changes", "ALLOWED"}, R"({"IR": {"records": {"kind3": [[1, 2]]}}})", "\"kind3\" is no record kind"},
      {{"--allowed-changes", "ALLOWED"}, R"({"IR": {"records": {"kind 4 tag A004 sub 0": [[1, 2]]}}})", "is no record kind"},
      {{"--allowed-changes", "ALLOWED"}, R"({"IR": {"records": {"kind 3": [12, 14]}}})", "holds 12, which is no [from, to] range"},
      {{"--allowed-changes", "ALLOWED"}, R"({"IR": {"records": {"kind 3": [[14, 14]]}}})", "holds [14,14], which is no"},
      {{"--allowed-changes", "ALLOWED"}, R"({"IR": {"records": {"kind 3": [[-1, 14]]}}})", "holds [-1,14], which is no"},
      {{"--allowed-changes", "ALLOWED"}, "[]", "is not a JSON object keyed by command name"},
  };
  int n = 0;
  for (const Refused& c : cases) {
    const std::string at = std::to_string(++n);
    const std::string work = folder.Path("work-" + at);
    const std::string report = folder.Path("report-" + at + ".json");
    std::string command = std::string("\"").append(e2e::BuildPath("fcw32.exe")) + "\" --validate --seed 1 --iterations 0 --work \"" +
                          work + "\" --report \"" + report + "\"";
    for (const std::string& a : c.arguments) {
      std::string argument = a;
      if (a == "ALLOWED") {
        argument = folder.Path("allowed-" + at + ".json");
        e2e::WriteFile(argument, c.allowed);
      }
      command += " \"" + argument + "\"";
    }
    command += std::string(" \"").append(e2e::BuildPath("XPTools.dll")) + "\"";
    SCOPED_TRACE(command + "\n" + c.allowed);
    const e2e::ProcessResult run = e2e::RunProcess(command, true);
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    EXPECT_FALSE(standin::wine::Exists(work)) << "a run was started";
    EXPECT_FALSE(standin::wine::Exists(report)) << "a report was left";
  }

  // Every form the list takes is accepted, and a report already there is kept until replaced.
  const std::string allowed = folder.Path("allowed.json");
  e2e::WriteFile(allowed, R"({"IR": {"erase": false, "append": true, "fillTable": "bitmap sizes",
      "records": {"kind 3": [[12, 14]], "kind 4 tag a004 sub 0": [[99, 105]], "geometry": [[28, 4294967295]]}}})");
  const std::string report = folder.Path("report.json");
  e2e::WriteFile(report, "old");
  const std::string xp = std::string("\"").append(e2e::BuildPath("XPTools.dll")) + "\"";
  const std::string base = std::string("\"").append(e2e::BuildPath("fcw32.exe")) + "\" --validate --seed 1 --iterations 0 --work \"" +
                           folder.Path("work") + "\" --report \"" + report + "\" --only ir --allowed-changes \"" + allowed + "\" ";
  const e2e::ProcessResult refused = e2e::RunProcess(base + "--json " + xp, true);
  ASSERT_EQ(refused.exitCode, 2) << refused.output;
  EXPECT_EQ(e2e::ReadFile(report), "old");
  const e2e::ProcessResult run = e2e::RunProcess(base + xp, true);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(nlohmann::json::parse(e2e::ReadFile(report)).at("commands").size(), 1u);
}


// The runs' folders go, by default, to the system's temporary folder, and stay only with what
// was found: a clean validation leaves nothing behind (no conhost or child still holding a run's
// folder when it is removed), one with findings keeps their folders and says where.
TEST(ValidatorWork, ByDefaultInTheTemporaryFolderAndKeptOnlyWithWhatWasFound) {
  const TempFolder temp("validator-temp");
  char before[MAX_PATH] = {};
  GetEnvironmentVariableA("TMP", before, MAX_PATH);
  SetEnvironmentVariableA("TMP", temp.root().c_str());
  auto validate = [&](const std::string& options, const std::string& xp) {
    return e2e::RunProcess(std::string("\"").append(e2e::BuildPath("fcw32.exe")) + "\" --validate " + options + " \"" +
                               e2e::BuildPath(xp) + "\"",
                           true);
  };
  const e2e::ProcessResult clean = validate("--seed 4 --iterations 3 --jobs 4", "examples\\minimal_xp\\MinimalXP.dll");
  const e2e::ProcessResult found = validate("--seed 4 --iterations 1 --only NOEND", "tests\\bad_xp\\BadXP.dll");
  SetEnvironmentVariableA("TMP", before[0] ? before : nullptr);

  EXPECT_EQ(clean.exitCode, 0) << clean.output;
  EXPECT_EQ(clean.output.find("kept"), std::string::npos) << clean.output;
  EXPECT_EQ(clean.output.find("could not be removed"), std::string::npos) << clean.output;
  ASSERT_EQ(found.exitCode, 1) << found.output;
  const std::string kept = "run folders kept in " + temp.Path("fcw32-validation-");
  const std::size_t at = found.output.find(kept);
  ASSERT_NE(at, std::string::npos) << found.output;
  const std::string work = found.output.substr(at + 20, found.output.find_first_of("\r\n", at) - at - 20);
  // Only the kept one is left: the clean validation's folder went.
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(temp.root())) left.push_back(entry.path().string());
  EXPECT_EQ(left, std::vector<std::string>{work}) << clean.output;
  std::size_t runs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(work)) runs += entry.is_directory();
  EXPECT_EQ(runs, 4u) << found.output;  // NOEND's four runs, each a finding
}


// A finding's replay runs that one run again, alone, with the inputs it had: the answers of a
// fuzz round follow from the seed and the command's name, not from the commands chosen beside
// it, and the options that shaped the run (here --size and --allowed-changes, without which the
// byte written would be no finding) are in the line.
TEST(ValidatorReplay, AFindingsReplayRunsThatRunAloneWithTheSameInputs) {
  const TempFolder folder("validator-replay");
  const std::string allowed = folder.Path("allowed.json");
  e2e::WriteFile(allowed, R"({"SCRIBBLE": {}})");
  const Validation full = Validate("replay-full", {"--seed", "9", "--iterations", "2", "--size", "40", "--jobs", "2",
                                                   "--only", "NOEND,SCRIBBLE", "--allowed-changes", allowed},
                                   e2e::BuildPath("tests\\bad_xp\\BadXP.dll"));
  ASSERT_EQ(full.exitCode, 1) << full.output;
  nlohmann::json finding;
  for (const auto& f : full.report.at("commands").at("SCRIBBLE").at("violations"))
    if (f.at("run") == "fuzz-round-2") finding = f;
  ASSERT_TRUE(finding.is_object()) << full.output;
  const std::string replay = finding.at("replay").get<std::string>();
  EXPECT_NE(replay.find(" --size 40"), std::string::npos) << replay;
  EXPECT_NE(replay.find(" --allowed-changes \"" + allowed + "\""), std::string::npos) << replay;
  ASSERT_EQ(replay.rfind("fcw32.exe ", 0), 0u) << replay;

  const TempFolder again("validator-replay-again");
  const std::string report = again.Path("report.json");
  // Appended piece by piece: GCC 12 takes `"..." + a string` for an overlapping copy (-Wrestrict).
  std::string line = "\"";
  line.append(e2e::BuildPath("fcw32.exe")).append("\"").append(replay.substr(9));
  line.append(" --work \"").append(again.root()).append("\" --report \"").append(report).append("\"");
  const e2e::ProcessResult run = e2e::RunProcess(line, true);
  ASSERT_EQ(run.exitCode, 1) << replay << "\n" << run.output;
  const nlohmann::json replayed = nlohmann::json::parse(e2e::ReadFile(report));
  const nlohmann::json& scribble = replayed.at("commands").at("SCRIBBLE");
  EXPECT_EQ(replayed.at("commands").size(), 1u);
  EXPECT_EQ(scribble.at("tried"), nlohmann::json::array({finding.at("input")}));
  ASSERT_EQ(scribble.at("violations").size(), 1u) << run.output;
  const nlohmann::json& same = scribble.at("violations")[0];
  EXPECT_EQ(same.at("what"), finding.at("what"));
  // The child had the same command line, but for where its run's folder was.
  auto unplaced = [](const nlohmann::json& f) {
    std::string line = f.at("child").get<std::string>();
    const std::string at = f.at("folder").get<std::string>();
    for (std::size_t p; (p = line.find(at)) != std::string::npos;) line.replace(p, at.size(), "RUN");
    return line;
  };
  EXPECT_EQ(unplaced(same), unplaced(finding));
  EXPECT_NE(unplaced(finding).find("--answer-plan"), std::string::npos);

  // An id that no run has would let a replay pass having run nothing.
  const Validation unknown = Validate("replay-unknown", {"--seed", "9", "--iterations", "0", "--only", "SCRIBBLE", "--run",
                                                         "fuzz-round-2"},
                                      e2e::BuildPath("tests\\bad_xp\\BadXP.dll"));
  EXPECT_EQ(unknown.exitCode, 2) << unknown.output;
  EXPECT_NE(unknown.output.find("fcw32: --run fuzz-round-2: the chosen commands have no run of that id (their runs: "),
            std::string::npos)
      << unknown.output;
}


// A crash says how the run ended: abort() (status 6) apart from a fault (status 3), the C++
// exception that nothing caught by its type and text, a fault by its exception code and its
// address in the XP's module; the kept folder holds the child's standard error and transcript.
TEST(ValidatorCrash, TellsAbortAnUncaughtExceptionAndAFaultApartAndKeepsWhatTheChildPrinted) {
  // The kept folders are read before the work folder goes.
  const TempFolder work("validator-crash");
  std::string line = "\"";
  line.append(e2e::BuildPath("fcw32.exe")).append("\" --validate --seed 5 --iterations 0 --work \"").append(work.root());
  line.append("\" --report \"").append(work.Path("report.json")).append("\" \"");
  line.append(e2e::BuildPath("tests\\bad_xp\\CrashXP.dll")).append("\"");
  const e2e::ProcessResult v = e2e::RunProcess(line, true);
  ASSERT_EQ(v.exitCode, 1) << v.output;
  const nlohmann::json report = nlohmann::json::parse(e2e::ReadFile(work.Path("report.json")));
  const nlohmann::json& commands = report.at("commands");
  const struct {
    const char* command;
    rule_checks::RuleId rule;
    std::vector<std::string> texts;
  } cases[] = {
      {"ABORT", "abort-called", {"(exit code 6): abort() was called"}},
      {"THROW", "exception-escaped",
       {"(exit code 6): abort() was called; an uncaught C++ exception, std::runtime_error: a record the callback did not expect"}},
      {"NULLWRITE", "access-violation",
       {"(exit code 3): access violation, write, exception 0xc0000005 at CrashXP.dll+0x", ", called from CrashXP.dll+0x"}},
  };
  for (const auto& c : cases) {
    const nlohmann::json& crashes = commands.at(c.command).at("crashes");
    ASSERT_FALSE(crashes.empty()) << c.command << "\n" << v.output;
    EXPECT_EQ(RulesOf(crashes), std::vector<std::string>(crashes.size(), std::string(c.rule.id()))) << c.command;
    for (const auto& f : crashes) {
      for (const std::string& text : c.texts)
        EXPECT_NE(f.at("what").get<std::string>().find(text), std::string::npos) << c.command << ": " << f.at("what");
      const std::string kept = f.at("folder").get<std::string>();
      const std::string transcript = e2e::ReadFile(kept + "\\transcript.jsonl");
      EXPECT_NE(transcript.find("\"event\":\"crash\""), std::string::npos) << kept;
      if (std::string(c.command) == "THROW") {
        EXPECT_NE(e2e::ReadFile(kept + "\\stderr.txt").find("terminate called after throwing an instance of 'std::runtime_error'"),
                  std::string::npos);
      }
    }
  }
  // The child's command line runs as printed, from anywhere, and ends as it did.
  const std::string child = commands.at("NULLWRITE").at("crashes")[0].at("child").get<std::string>();
  const e2e::ProcessResult again = e2e::RunProcess(child, true);
  EXPECT_EQ(again.exitCode, 3) << child << "\n" << again.output;
  EXPECT_NE(again.output.find("\"what\":\"write at 00000000 (not host memory) during NULLWRITE\""), std::string::npos)
      << again.output;
  // The validator's own file in the run's folder is no file the command created.
  EXPECT_FALSE(HasRule(commands.at("THROW").at("violations"), "file-created"));
  EXPECT_FALSE(HasRule(commands.at("THROW").at("violations"), "file-outside-folder"));
  EXPECT_TRUE(HasRule(commands.at("NULLWRITE").at("violations"), "access-violation"));
  EXPECT_NE(Whats(commands.at("NULLWRITE").at("violations")).find("write at 00000000 (not host memory)"), std::string::npos);
}


// A run past its time limit is run again with a longer one before its timeout counts: a slow
// run is no finding, only a note; one that ends neither time is a timeout that says both limits.
TEST(ValidatorTimeouts, ARunPastItsLimitIsRunAgainWithALongerOneBeforeItCounts) {
  const Validation slow = Validate("slow", {"--seed", "5", "--iterations", "0", "--only", "SLOW", "--timeout", "1000"},
                                   e2e::BuildPath("tests\\bad_xp\\CrashXP.dll"));
  ASSERT_EQ(slow.exitCode, 0) << slow.output;
  const nlohmann::json& command = slow.report.at("commands").at("SLOW");
  EXPECT_TRUE(command.at("timeouts").empty());
  ASSERT_TRUE(command.contains("notes")) << slow.output;
  EXPECT_NE(command.at("notes").dump().find("it ended only past the time limit of 1000 ms, within the longer one of 4000 ms"),
            std::string::npos)
      << command.at("notes");

  const Validation hang = Validate("hang", {"--seed", "5", "--iterations", "0", "--only", "HANG", "--timeout", "500"},
                                   e2e::BuildPath("tests\\bad_xp\\BadXP.dll"));
  ASSERT_EQ(hang.exitCode, 1) << hang.output;
  const nlohmann::json& timeouts = hang.report.at("commands").at("HANG").at("timeouts");
  ASSERT_FALSE(timeouts.empty()) << hang.output;
  // The first run, which every command has, finds it.
  EXPECT_EQ(timeouts[0].at("run"), "good-answers");
  EXPECT_EQ(timeouts[0].at("what"), "no end within 500 ms; the child was ended, and again when run with a limit of 2000 ms");
}

}  // namespace
