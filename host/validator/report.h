// The validator's findings, per command and in total: printed as they come, and the JSON report.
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

struct Finding {
  std::string input;
  std::string what;
  std::string replay;
  std::string folder;
  std::string child;  // the child's command line, runnable as printed
  std::string run;    // the run's id (--run)
};

struct CommandReport {
  int runs = 0;
  int checks = 0;
  std::vector<std::string> inputs;
  std::vector<Finding> violations, crashes, timeouts;
  std::vector<std::string> notes;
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

// One line a command, then the report (--report) and the totals; gives the exit status.
int Report(const std::string& xp, std::uint32_t seed, bool display, const LoadResult& load,
           const std::vector<std::string>& commands, const std::map<std::string, CommandReport>& reports,
           const Totals& totals);

}  // namespace validation
}  // namespace standin
