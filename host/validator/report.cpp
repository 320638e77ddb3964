#include "host/validator/report.h"

#include <cstdio>
#include <mutex>

#include "host/session/session.h"
#include "host/validator/run_tree.h"
#include "host/validator/settings.h"

namespace standin {
namespace validation {
namespace {

std::mutex gReportMutex;

// The validator line that runs this one run again, with every option that shaped its inputs.
std::string Replay(const std::string& xp, const RunPlan& job, std::uint32_t seed) {
  return "fcw32.exe --validate " + Quote(xp) + " --seed " + std::to_string(seed) + " --only " + job.command + " --run " +
         job.id + " --iterations " + std::to_string(job.iteration + 1) + InputOptions();
}

nlohmann::json FindingsJson(const std::vector<Finding>& findings) {
  nlohmann::json a = nlohmann::json::array();
  for (const Finding& f : findings) {
    nlohmann::json j = {{"input", BytesToUtf8(f.input)}, {"what", BytesToUtf8(f.what)}, {"replay", BytesToUtf8(f.replay)}};
    if (!f.folder.empty()) j["folder"] = BytesToUtf8(f.folder);
    j["run"] = f.run;
    if (!f.child.empty()) j["child"] = BytesToUtf8(f.child);
    a.push_back(j);
  }
  return a;
}

nlohmann::json CommandJson(const CommandReport& r) {
  nlohmann::json j = {{"runs", r.runs},
                      {"checks", r.checks},
                      {"inputs", r.inputs.size()},
                      {"tried", r.inputs},
                      {"prompts", r.prompts},
                      {"folderBrowser", r.browses > 0},
                      {"loadsFiles", r.loads},
                      {"dialog", r.dialog},
                      {"violations", FindingsJson(r.violations)},
                      {"crashes", FindingsJson(r.crashes)},
                      {"timeouts", FindingsJson(r.timeouts)}};
  if (!r.skipped.empty()) j["skipped"] = r.skipped;
  if (!r.notes.empty()) j["notes"] = r.notes;
  return j;
}

nlohmann::json ReportJson(const std::string& xp, std::uint32_t seed, bool display, const LoadResult& load,
                          const std::vector<std::string>& commands, const std::map<std::string, CommandReport>& reports,
                          const Totals& totals) {
  const Settings& c = Config();
  nlohmann::json commandsJson = nlohmann::json::object();
  for (const std::string& n : commands) commandsJson[BytesToUtf8(n)] = CommandJson(reports.at(n));
  nlohmann::json loadJson = {{"cycles", kLoadCycles}, {"checks", load.checks}, {"commands", load.names},
                             {"violations", load.violations}};
  nlohmann::json importsJson = {{"names", load.imports}, {"violations", load.importViolations}};
  return {{"xp", BytesToUtf8(xp)},
          {"seed", seed},
          {"iterations", c.iterations},
          {"repeat", c.repeat},
          {"size", c.size},
          {"display", display},
          {"replay", "fcw32.exe --validate " + BytesToUtf8(Quote(xp)) + " --seed " + std::to_string(seed) +
                         " --iterations " + std::to_string(c.iterations) + BytesToUtf8(InputOptions())},
          {"totals",
           {{"checks", totals.checks},
            {"runs", totals.runs},
            {"inputs", totals.inputs},
            {"fuzzIterations", c.iterations},
            {"fuzzRuns", totals.fuzzRuns},
            {"violations", totals.violations},
            {"crashes", totals.crashes},
            {"timeouts", totals.timeouts}}},
          {"load", loadJson},
          {"imports", importsJson},
          {"commands", commandsJson}};
}

}  // namespace

void Record(const std::string& xp, std::uint32_t seed, const RunPlan& job, const RunResult& r, CommandReport& report,
            Totals& totals) {
  std::lock_guard<std::mutex> lock(gReportMutex);
  report.runs += Config().repeat;
  report.checks += r.checks;
  report.inputs.push_back(job.input);
  totals.runs += Config().repeat;
  totals.inputs += 1;
  totals.checks += r.checks;
  if (job.iteration >= 0) ++totals.fuzzRuns;
  const std::string replay = Replay(xp, job, seed);
  const std::string kept = r.violations.empty() && r.crashes.empty() && !r.timedOut ? "" : r.folder;
  constexpr std::size_t kPrinted = 20;  // findings printed per command; the report has them all
  auto print = [&](const char* kind, const std::string& what) {
    const std::size_t shown = report.violations.size() + report.crashes.size() + report.timeouts.size();
    if (shown > kPrinted) return;
    if (shown == kPrinted) {
      std::printf("  %s: more findings in the report\n", job.command.c_str());
      return;
    }
    std::printf("  %s %s [%s]: %s\n    replay: %s\n    child:  %s\n", job.command.c_str(), kind, job.input.c_str(),
                BytesToUtf8(what).c_str(), replay.c_str(), r.commandLine.c_str());
  };
  for (const std::string& n : r.notes) {
    report.notes.push_back(job.input + ": " + n);
    std::printf("  %s note [%s]: %s\n", job.command.c_str(), job.input.c_str(), n.c_str());
  }
  for (const std::string& v : r.violations) {
    report.violations.push_back({job.input, v, replay, kept, r.commandLine, job.id});
    ++totals.violations;
    print("violation", v);
  }
  for (const std::string& v : r.crashes) {
    report.crashes.push_back({job.input, v, replay, kept, r.commandLine, job.id});
    ++totals.crashes;
    print("crash", v);
  }
  if (r.timedOut) {
    std::string what = "no end within " + std::to_string(Config().timeoutMs) + " ms; the child was ended";
    if (r.limitMs > Config().timeoutMs)
      what += ", and again when run with a limit of " + std::to_string(r.limitMs) + " ms";
    report.timeouts.push_back({job.input, what, replay, kept, r.commandLine, job.id});
    ++totals.timeouts;
    print("timeout", what);
  }
  std::fflush(stdout);
}

int Report(const std::string& xp, std::uint32_t seed, bool display, const LoadResult& load,
           const std::vector<std::string>& commands, const std::map<std::string, CommandReport>& reports,
           const Totals& totals) {
  const Settings& c = Config();
  for (const std::string& n : commands) {
    const CommandReport& r = reports.at(n);
    std::printf("%-20s %3d runs %4d checks  %zu violations  %zu crashes  %zu timeouts%s\n", n.c_str(), r.runs, r.checks,
                r.violations.size(), r.crashes.size(), r.timeouts.size(), r.skipped.empty() ? "" : "  (skipped: dialog, no display)");
  }
  // Checked writable at the start; should it fail now all the same, a CI that reads the report
  // must not take the missing file for a pass.
  bool written = true;
  if (!c.report.empty()) {
    const nlohmann::json report = ReportJson(xp, seed, display, load, commands, reports, totals);
    written = WriteWhole(c.report, report.dump(2) + "\n");
    if (!written) std::printf("cannot write the report %s\n", c.report.c_str());
  }
  std::printf("checks %d, runs %d, inputs %d, fuzz runs %d (%d rounds): %d violations, %d crashes, %d timeouts\n",
              totals.checks, totals.runs, totals.inputs, totals.fuzzRuns, c.iterations, totals.violations, totals.crashes,
              totals.timeouts);
  if (totals.violations || totals.crashes || totals.timeouts)
    std::printf("FAILED; replay with: fcw32.exe --validate %s --seed %u --iterations %d%s\n", Quote(xp).c_str(), seed,
                c.iterations, InputOptions().c_str());
  std::fflush(stdout);
  if (!written) return 2;
  return totals.violations || totals.crashes || totals.timeouts ? 1 : 0;
}

}  // namespace validation
}  // namespace standin
