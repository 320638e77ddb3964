// The child runs of the validator: one fcw32.exe started on a command with a plan of answers,
// its transcript read back and judged against the host's checks and the validator's own.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/checks/rules.h"
#include "host/drawings/generator.h"
#include "host/validator/data_sets.h"

namespace standin {
namespace validation {

struct RunPlan {
  std::string command;
  std::string input;  // what the run tried, for people and the report
  GeneratorOptions drawing;
  GeneratorMix batchMix = GeneratorMix::Mixed;
  std::vector<std::string> plan;
  bool inside = false;
  int failLoad = 0;
  int failSave = 0;
  bool longNames = false;
  bool guardBefore = false;  // records begin right after their guard page
  bool loop = false;   // the batch folder holds links back into itself and one out of it
  std::string afterLoad = {};  // --after-load N:ACTION: another program acts between a load and its save
  int iteration = -1;  // the fuzz round, or -1
  DataSet data = {};   // varied: the child's data folder is a copy of the host's with this set
  std::string id = {};  // the run's id among its command's runs (--run), from `input`
  bool slot0 = false;   // runs the XP's unnamed slot 0 (the host's INFO), which is no command
  int order = 0;        // where the run stands among the validation's runs, for the report's order
};

// The id of a run whose input is `input`: its words up to the first detail, in lower case,
// joined by "-" ("prompt 2 answered nan" -> "prompt-2-answered-nan", "fuzz round 1 (...)" ->
// "fuzz-round-1").
std::string RunId(const std::string& input);

// One finding of a run: the rule it breaks (an id of host/checks/rules.h) and what happened.
struct Found {
  // The validator's own finding: its rule is checked against the table when compiled.
  Found(rules::RuleId id, std::string text, int causedBy = -1) : rule(id.id()), what(std::move(text)), cause(causedBy) {}
  // A finding as another program named it (the child's events; empty when it named no rule).
  static Found Reported(std::string rule, std::string what, int cause = -1) {
    Found f("run-crashed", std::move(what), cause);
    f.rule = std::move(rule);
    return f;
  }

  std::string rule;
  std::string what;
  int cause = -1;  // a crash: the index, among the run's violations, of the one that caused it
};

struct RunResult {
  int exitCode = -1;
  bool timedOut = false;
  int limitMs = 0;  // the time limit it had
  bool complete = false;
  std::vector<nlohmann::json> events;
  std::string rawOutput;
  std::string output;       // all the child printed, its transcript
  std::string errorOutput;  // its standard error
  std::vector<Found> violations;
  std::vector<Found> crashes;
  int checks = 0;
  int prompts = 0;
  int browses = 0;
  int dialogs = 0;
  bool loads = false;
  bool dialogWithoutDisplay = false;
  std::string commandLine;
  std::string folder;
  std::vector<std::string> notes;
  double seconds = 0;  // how long the child ran
  int crashCause = -1;    // the violation (index) the child reported right before its crash event
  std::string crashRule;  // the crash event's rule

  std::string Signature() const {
    std::vector<std::string> v;
    for (const Found& f : violations) v.push_back(f.what);
    std::sort(v.begin(), v.end());
    std::string s = std::to_string(exitCode) + (timedOut ? "T" : "") + (complete ? "C" : "");
    for (const std::string& x : v) s += "|" + x;
    return s;
  }
};

// One run of `job` in a folder tree of its own below `work` (--repeat times; the outcomes must
// agree), judged.
RunResult Run(const std::string& xp, const std::string& work, const RunPlan& job);

// Clean runs whose folder tree could not be removed.
int UnremovedRunFolders();

// The host data folder as it is before the first run: no run may change it.
void KeepDataFolder();

}  // namespace validation
}  // namespace standin
