// The validator's findings, per command and in total: printed as they come, the JSON report
// (--report) and the JUnit XML report (--junit).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/validator/child_runs.h"
#include "host/validator/load_cycles.h"

namespace standin {
namespace validation {

// What a report's readers may rely on: the number goes up when a field is removed, renamed or
// changes its type or meaning. Fields added keep it.
constexpr int kReportSchemaVersion = 1;

struct Finding {
  std::string input;
  std::string what;
  std::string replay;
  std::string folder;
  std::string child;  // the child's command line, runnable as printed
  std::string run;    // the run's id (--run)
  std::string rule;   // an id of host/checks/rules.h
  std::string alike;  // `what` with the run's folder written as <run>: alike findings group by it
  int order = 0;      // the run's place among the validation's runs, for the report's order
  int serial = 0;     // the recorded run it came from
  int index = 0;      // its place among that run's findings of its kind
  int cause = -1;     // a crash: the index of the run's violation that caused it
};

// One run as a case of the JUnit report.
struct RunCase {
  std::string id;
  std::string input;
  double seconds = 0;
  int order = 0;
  int serial = 0;
};

struct CommandReport {
  int runs = 0;
  int checks = 0;
  std::vector<std::string> inputs;
  std::vector<Finding> violations, crashes, timeouts;
  std::vector<std::string> notes;
  std::vector<RunCase> cases;
  int prompts = 0;
  int browses = 0;
  bool loads = false;
  bool dialog = false;
  std::string skipped;
};

struct Totals {
  int checks = 0;
  int runs = 0;
  int inputs = 0;
  int fuzzRuns = 0;
  int violations = 0;
  int crashes = 0;
  int timeouts = 0;
};

// Counts a finished run in and prints its findings (a command's first few; the report has all).
void Record(const std::string& xp, std::uint32_t seed, const RunPlan& job, const RunResult& r, CommandReport& report,
            Totals& totals);

// What the reports need beside the findings.
struct ReportInputs {
  std::string xp;
  std::uint32_t seed = 0;
  bool display = false;
  double seconds = 0;              // how long the validation took
  const CommandReport* slot0 = nullptr;  // --strict: the run of the XP's unnamed slot 0
  std::string error;               // why nothing ran (the XP cannot be loaded); empty when it ran
};

// One line a command, then the reports (--report, --junit) and the totals; gives the exit status.
int Report(const ReportInputs& in, const LoadResult& load, const std::vector<std::string>& commands,
           const std::map<std::string, CommandReport>& reports, const Totals& totals);

}  // namespace validation
}  // namespace standin
