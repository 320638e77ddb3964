#include "host/validator/report.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <mutex>
#include <set>

#include <tinyxml2.h>

#include "host/checks/batch_checks.h"
#include "host/session/session.h"
#include "host/validator/run_tree.h"
#include "host/validator/settings.h"

namespace standin {
namespace validation {
namespace {

std::mutex gReportMutex;
int gSerial = 0;  // the runs recorded so far

// The validator line that runs this one run again, with every option that shaped its inputs.
std::string Replay(const std::string& xp, const RunPlan& job, std::uint32_t seed) {
  // Slot 0 is no command that --only could name: it runs once in every strict validation.
  const std::string only = job.slot0 ? "" : " --only " + job.command;
  return "fcw32.exe --validate " + Quote(xp) + " --seed " + std::to_string(seed) + only + " --run " + job.id +
         " --iterations " + std::to_string(job.iteration + 1) + InputOptions();
}

// The load cycles run first in every validation; --run load runs nothing else.
std::string LoadReplay(const std::string& xp, std::uint32_t seed) {
  return "fcw32.exe --validate " + Quote(xp) + " --seed " + std::to_string(seed) + " --run load --iterations 0" +
         InputOptions();
}

// `what` with the run's folder written as <run>: the same fault found in two runs is one text.
std::string Alike(std::string what, const std::string& folder) {
  if (folder.empty()) return what;
  for (const std::string& form : {folder, RealLocation(folder)})
    for (std::size_t at; !form.empty() && (at = what.find(form)) != std::string::npos;) what.replace(at, form.size(), "<run>");
  return what;
}

// What alike findings have in common beyond their rule: their words, with every number (a
// record's size or kind, an address, a byte range) written as N. One fault met on records of
// several sizes or on several drawings is one group; each finding keeps its own text.
std::string Unnumbered(const std::string& what) {
  std::string out;
  for (std::size_t i = 0, j; i < what.size(); i = j) {
    for (j = i; j < what.size() && std::isxdigit(static_cast<unsigned char>(what[j]));) ++j;
    const bool number = std::any_of(what.begin() + i, what.begin() + j, [](unsigned char c) { return std::isdigit(c); });
    if (number)
      out += 'N';
    else
      out.append(what, i, j - i);
    if (j == i) out += what[j++];  // no hex digit
  }
  return out;
}

// A finding with its place in the report: its id, its group, and the findings of its run that
// caused it or that it caused.
struct Numbered {
  std::string stage;    // "load", "imports", "slot0" or "command"
  std::string command;  // the command's name; empty for the load cycles and the imports
  std::string kind;     // "violation", "crash" or "timeout"
  Finding f;
  std::string id, group, cause, crash;
};

struct Group {
  std::string id;
  std::vector<const Numbered*> members;
  std::set<std::string> causes, crashes;  // the groups of the members' causes, of their crashes
};

// "F3", "G12": appended piece by piece (GCC 12 takes `"F" + a string` for an overlapping copy,
// -Wrestrict, a false positive).
std::string Id(char letter, std::size_t n) {
  std::string id(1, letter);
  id += std::to_string(n);
  return id;
}

std::vector<Finding> InOrder(std::vector<Finding> findings) {
  std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
    return std::tie(a.order, a.serial, a.index) < std::tie(b.order, b.serial, b.index);
  });
  return findings;
}

std::vector<Finding> LoadFindings(const std::vector<Found>& found, const std::string& replay) {
  std::vector<Finding> out;
  for (const Found& v : found) {
    Finding f;
    f.what = v.what;
    // One fault met in each load cycle is one group: "cycle 2: " is left out of its text.
    f.alike = v.what;
    if (f.alike.rfind("cycle ", 0) == 0 && f.alike.find(": ") != std::string::npos)
      f.alike.erase(0, f.alike.find(": ") + 2);
    f.rule = v.rule;
    f.replay = replay;
    out.push_back(f);
  }
  return out;
}

// Every finding of the validation, numbered in the report's order, linked and grouped.
struct Catalogue {
  std::vector<Numbered> all;
  std::vector<Group> groups;

  void Add(const std::string& stage, const std::string& command, const std::string& kind, const std::vector<Finding>& findings) {
    for (const Finding& f : findings) all.push_back({stage, command, kind, f, Id('F', all.size() + 1), "", "", ""});
  }

  void Link() {
    for (Numbered& c : all) {
      if (c.kind != "crash" || c.f.cause < 0) continue;
      for (Numbered& v : all)
        if (v.kind == "violation" && v.f.serial == c.f.serial && v.f.serial > 0 && v.f.index == c.f.cause) {
          c.cause = v.id;
          v.crash = c.id;
        }
    }
    std::map<std::string, std::size_t> byKey;
    std::map<std::string, const Numbered*> byId;
    for (Numbered& n : all) {
      const std::string key = n.stage + '\n' + n.command + '\n' + n.kind + '\n' + n.f.rule + '\n' + Unnumbered(n.f.alike);
      auto [it, added] = byKey.emplace(key, groups.size());
      if (added) groups.push_back({Id('G', groups.size() + 1), {}, {}, {}});
      n.group = groups[it->second].id;
      groups[it->second].members.push_back(&n);
      byId[n.id] = &n;
    }
    for (Group& g : groups)
      for (const Numbered* m : g.members) {
        if (!m->cause.empty()) g.causes.insert(byId.at(m->cause)->group);
        if (!m->crash.empty()) g.crashes.insert(byId.at(m->crash)->group);
      }
  }
};

nlohmann::json Rule(const std::string& rule) { return rule.empty() ? nlohmann::json(nullptr) : nlohmann::json(rule); }

nlohmann::json FindingJson(const Numbered& n, std::uint32_t seed) {
  const Finding& f = n.f;
  nlohmann::json j = {{"input", BytesToUtf8(f.input)}, {"what", BytesToUtf8(f.what)}, {"replay", BytesToUtf8(f.replay)}};
  if (!f.folder.empty()) j["folder"] = BytesToUtf8(f.folder);
  j["run"] = f.run;
  if (!f.child.empty()) j["child"] = BytesToUtf8(f.child);
  j["id"] = n.id;
  j["rule"] = Rule(f.rule);
  j["command"] = n.command.empty() ? nlohmann::json(nullptr) : nlohmann::json(BytesToUtf8(n.command));
  j["seed"] = seed;
  j["group"] = n.group;
  if (!n.cause.empty()) j["cause"] = n.cause;
  if (!n.crash.empty()) j["crash"] = n.crash;
  return j;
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
                      {"violations", nlohmann::json::array()},
                      {"crashes", nlohmann::json::array()},
                      {"timeouts", nlohmann::json::array()}};
  if (!r.skipped.empty()) j["skipped"] = r.skipped;
  if (!r.notes.empty()) j["notes"] = r.notes;
  return j;
}

const char* ArrayOf(const std::string& kind) {
  return kind == "violation" ? "violations" : kind == "crash" ? "crashes" : "timeouts";
}

nlohmann::json GroupsJson(const Catalogue& catalogue, std::uint32_t seed) {
  nlohmann::json groups = nlohmann::json::array();
  for (const Group& g : catalogue.groups) {
    const Numbered& first = *g.members.front();
    nlohmann::json members = nlohmann::json::array();
    for (const Numbered* m : g.members) {
      nlohmann::json member = {{"id", m->id}, {"seed", seed}, {"replay", BytesToUtf8(m->f.replay)}};
      member["run"] = m->f.run.empty() ? nlohmann::json(nullptr) : nlohmann::json(m->f.run);
      if (!m->f.folder.empty()) member["folder"] = BytesToUtf8(m->f.folder);
      members.push_back(member);
    }
    nlohmann::json j = {{"id", g.id},
                        {"stage", first.stage},
                        {"command", first.command.empty() ? nlohmann::json(nullptr) : nlohmann::json(BytesToUtf8(first.command))},
                        {"kind", first.kind},
                        {"rule", Rule(first.f.rule)},
                        {"what", BytesToUtf8(first.f.alike)},
                        {"count", g.members.size()},
                        {"members", members}};
    if (!g.causes.empty()) j["causes"] = g.causes;
    if (!g.crashes.empty()) j["crashes"] = g.crashes;
    groups.push_back(j);
  }
  return groups;
}

const char* Result(const ReportInputs& in, const Totals& totals) {
  if (!in.error.empty()) return "error";
  return totals.violations || totals.crashes || totals.timeouts ? "fail" : "pass";
}

nlohmann::json ReportJson(const ReportInputs& in, const LoadResult& load, const std::vector<std::string>& commands,
                          const std::map<std::string, CommandReport>& reports, const Totals& totals,
                          const Catalogue& catalogue) {
  const Settings& c = Config();
  nlohmann::json commandsJson = nlohmann::json::object();
  for (const std::string& n : commands) commandsJson[BytesToUtf8(n)] = CommandJson(reports.at(n));
  nlohmann::json slot0;
  if (in.slot0) slot0 = CommandJson(*in.slot0);
  for (const Numbered& n : catalogue.all) {
    if (n.stage == "command") commandsJson[BytesToUtf8(n.command)][ArrayOf(n.kind)].push_back(FindingJson(n, in.seed));
    if (n.stage == "slot0") slot0[ArrayOf(n.kind)].push_back(FindingJson(n, in.seed));
  }
  nlohmann::json loadViolations = nlohmann::json::array(), importViolations = nlohmann::json::array();
  for (const Found& v : load.violations) loadViolations.push_back(v.what);
  for (const Found& v : load.importViolations) importViolations.push_back(v.what);
  nlohmann::json loadJson = {{"cycles", kLoadCycles}, {"checks", load.checks}, {"commands", load.names},
                             {"violations", loadViolations}};
  nlohmann::json importsJson = {{"names", load.imports}, {"violations", importViolations}};
  nlohmann::json j = {{"schemaVersion", kReportSchemaVersion},
                      {"tool", {{"name", "fcw32.exe"}, {"version", FCW32_VERSION}}},
                      {"result", Result(in, totals)},
                      {"durationSeconds", static_cast<double>(static_cast<long long>(in.seconds * 1000 + 0.5)) / 1000},
                      {"strict", c.strict},
                      {"xp", BytesToUtf8(in.xp)},
                      {"seed", in.seed},
                      {"iterations", c.iterations},
                      {"repeat", c.repeat},
                      {"size", c.size},
                      {"display", in.display},
                      {"replay", "fcw32.exe --validate " + BytesToUtf8(Quote(in.xp)) + " --seed " + std::to_string(in.seed) +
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
                      {"commands", commandsJson},
                      {"findings", GroupsJson(catalogue, in.seed)}};
  if (in.slot0) j["slot0"] = slot0;
  if (!in.error.empty()) j["error"] = in.error;
  return j;
}

// XML 1.0 has no way to write most control characters, escaped or not.
std::string XmlText(const std::string& bytes) {
  std::string text = BytesToUtf8(bytes);
  for (char& ch : text)
    if (static_cast<unsigned char>(ch) < 0x20 && ch != '\t' && ch != '\n' && ch != '\r') ch = '?';
  return text;
}

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", seconds);
  return text;
}

std::string FailureText(const std::vector<const Numbered*>& findings) {
  std::string text;
  for (const Numbered* n : findings) {
    text += n->id + " " + (n->f.rule.empty() ? "(no rule)" : n->f.rule) + " " + n->kind + ": " + n->f.what + "\n";
    if (!n->cause.empty()) text += "  caused by " + n->cause + "\n";
    text += "  replay: " + n->f.replay + "\n";
    if (!n->f.child.empty()) text += "  child:  " + n->f.child + "\n";
    if (!n->f.folder.empty()) text += "  folder: " + n->f.folder + "\n";
  }
  return text;
}

// A test case with a failure that names its findings' rules, says the first and holds them all.
void AddCase(tinyxml2::XMLDocument& doc, tinyxml2::XMLElement* suite, const std::string& className, const std::string& name,
             double seconds, const std::vector<const Numbered*>& findings, const std::string& skipped) {
  tinyxml2::XMLElement* testCase = suite->InsertNewChildElement("testcase");
  testCase->SetAttribute("classname", XmlText(className).c_str());
  testCase->SetAttribute("name", XmlText(name).c_str());
  testCase->SetAttribute("time", Seconds(seconds).c_str());
  if (!skipped.empty()) testCase->InsertNewChildElement("skipped")->SetAttribute("message", XmlText(skipped).c_str());
  if (findings.empty()) return;
  std::string rules, message = findings.front()->f.what;
  for (const Numbered* n : findings)
    if (rules.find(n->f.rule) == std::string::npos || n->f.rule.empty()) rules += (rules.empty() ? "" : " ") + n->f.rule;
  if (findings.size() > 1) message += " (and " + std::to_string(findings.size() - 1) + " more)";
  tinyxml2::XMLElement* failure = testCase->InsertNewChildElement("failure");
  failure->SetAttribute("type", rules.c_str());
  failure->SetAttribute("message", XmlText(message).c_str());
  failure->InsertNewText(XmlText(FailureText(findings)).c_str());
  (void)doc;
}

struct SuiteCounts {
  int tests = 0, failures = 0, skipped = 0;
  double seconds = 0;
};

tinyxml2::XMLElement* Suite(tinyxml2::XMLElement* suites, const std::string& name) {
  tinyxml2::XMLElement* suite = suites->InsertNewChildElement("testsuite");
  suite->SetAttribute("name", XmlText(name).c_str());
  return suite;
}

void Close(tinyxml2::XMLElement* suite, const SuiteCounts& n, SuiteCounts& all) {
  suite->SetAttribute("tests", n.tests);
  suite->SetAttribute("failures", n.failures);
  suite->SetAttribute("errors", 0);
  suite->SetAttribute("skipped", n.skipped);
  suite->SetAttribute("time", Seconds(n.seconds).c_str());
  all.tests += n.tests;
  all.failures += n.failures;
  all.skipped += n.skipped;
  all.seconds += n.seconds;
}

// A suite of a command's (or slot 0's) runs, a case a run.
void RunSuite(tinyxml2::XMLDocument& doc, tinyxml2::XMLElement* suites, const std::string& xpName, const std::string& name,
              const CommandReport& r, const std::map<int, std::vector<const Numbered*>>& byRun, SuiteCounts& all) {
  tinyxml2::XMLElement* suite = Suite(suites, name);
  SuiteCounts n;
  std::vector<RunCase> cases = r.cases;
  std::stable_sort(cases.begin(), cases.end(), [](const RunCase& a, const RunCase& b) { return a.order < b.order; });
  for (const RunCase& c : cases) {
    const auto found = byRun.find(c.serial);
    const std::vector<const Numbered*> findings = found == byRun.end() ? std::vector<const Numbered*>{} : found->second;
    AddCase(doc, suite, xpName + "." + name, c.id, c.seconds, findings, "");
    ++n.tests;
    n.failures += !findings.empty();
    n.seconds += c.seconds;
  }
  if (!r.skipped.empty()) {
    AddCase(doc, suite, xpName + "." + name, "good-answers", 0, {}, r.skipped);
    ++n.tests;
    ++n.skipped;
  }
  Close(suite, n, all);
}

std::string JUnitXml(const ReportInputs& in, const std::vector<std::string>& commands,
                     const std::map<std::string, CommandReport>& reports, const Catalogue& catalogue) {
  std::string xpName = in.xp.substr(in.xp.find_last_of("\\/") + 1);
  if (xpName.size() > 4 && Upper(xpName.substr(xpName.size() - 4)) == ".DLL") xpName.resize(xpName.size() - 4);
  std::map<int, std::vector<const Numbered*>> byRun;
  std::vector<const Numbered*> loadFindings, importFindings;
  for (const Numbered& n : catalogue.all) {
    if (n.stage == "load") loadFindings.push_back(&n);
    else if (n.stage == "imports") importFindings.push_back(&n);
    else byRun[n.f.serial].push_back(&n);
  }
  tinyxml2::XMLDocument doc;
  doc.InsertEndChild(doc.NewDeclaration());
  tinyxml2::XMLElement* suites = doc.NewElement("testsuites");
  doc.InsertEndChild(suites);
  suites->SetAttribute("name", XmlText("fcw32.exe --validate " + in.xp).c_str());
  SuiteCounts all;
  tinyxml2::XMLElement* load = Suite(suites, "load");
  SuiteCounts loadCounts{2, !loadFindings.empty() + !importFindings.empty(), 0, 0};
  AddCase(doc, load, xpName + ".load", "load-cycles", 0, loadFindings, "");
  AddCase(doc, load, xpName + ".load", "imports", 0, importFindings, "");
  Close(load, loadCounts, all);
  if (in.slot0) RunSuite(doc, suites, xpName, "slot 0", *in.slot0, byRun, all);
  for (const std::string& c : commands) RunSuite(doc, suites, xpName, c, reports.at(c), byRun, all);
  suites->SetAttribute("tests", all.tests);
  suites->SetAttribute("failures", all.failures);
  suites->SetAttribute("errors", 0);
  suites->SetAttribute("skipped", all.skipped);
  suites->SetAttribute("time", Seconds(in.seconds).c_str());
  tinyxml2::XMLPrinter printer;
  doc.Print(&printer);
  return printer.CStr();
}

}  // namespace

void Record(const std::string& xp, std::uint32_t seed, const RunPlan& job, const RunResult& r, CommandReport& report,
            Totals& totals) {
  std::lock_guard<std::mutex> lock(gReportMutex);
  const int serial = ++gSerial;
  report.runs += Config().repeat;
  report.checks += r.checks;
  report.inputs.push_back(job.input);
  report.cases.push_back({job.id, job.input, r.seconds, job.order, serial});
  totals.runs += Config().repeat;
  totals.inputs += 1;
  totals.checks += r.checks;
  if (job.iteration >= 0) ++totals.fuzzRuns;
  const std::string replay = Replay(xp, job, seed);
  const std::string kept = r.violations.empty() && r.crashes.empty() && !r.timedOut ? "" : r.folder;
  constexpr std::size_t kPrinted = 20;  // findings printed per command; the report has them all
  auto print = [&](const char* kind, const Found& f) {
    const std::size_t shown = report.violations.size() + report.crashes.size() + report.timeouts.size();
    if (shown > kPrinted) return;
    if (shown == kPrinted) {
      std::printf("  %s: more findings in the report\n", job.command.c_str());
      return;
    }
    // The rule ends the line, as it ends the host's own line of a violation.
    std::printf("  %s %s [%s]: %s%s\n    replay: %s\n    child:  %s\n", job.command.c_str(), kind, job.input.c_str(),
                BytesToUtf8(f.what).c_str(), f.rule.empty() ? "" : (" [" + f.rule + "]").c_str(), replay.c_str(),
                r.commandLine.c_str());
  };
  auto finding = [&](const Found& f, int index) {
    return Finding{job.input, f.what, replay, kept, r.commandLine, job.id, f.rule, Alike(f.what, kept), job.order,
                   serial, index, f.cause};
  };
  for (const std::string& n : r.notes) {
    report.notes.push_back(job.input + ": " + n);
    std::printf("  %s note [%s]: %s\n", job.command.c_str(), job.input.c_str(), n.c_str());
  }
  for (std::size_t i = 0; i < r.violations.size(); ++i) {
    print("violation", r.violations[i]);
    report.violations.push_back(finding(r.violations[i], static_cast<int>(i)));
    ++totals.violations;
  }
  for (std::size_t i = 0; i < r.crashes.size(); ++i) {
    print("crash", r.crashes[i]);
    report.crashes.push_back(finding(r.crashes[i], static_cast<int>(i)));
    ++totals.crashes;
  }
  if (r.timedOut) {
    const std::string ended = "no end within " + std::to_string(Config().timeoutMs) + " ms; the child was ended";
    std::string what = ended;
    if (r.limitMs > Config().timeoutMs)
      what += ", and again when run with a limit of " + std::to_string(r.limitMs) + " ms";
    const Found timeout("run-timeout", what);
    print("timeout", timeout);
    Finding found = finding(timeout, 0);
    // Only a command's first timeout is run again with the longer limit: its later ones are alike.
    found.alike = Alike(ended, kept);
    report.timeouts.push_back(found);
    ++totals.timeouts;
  }
  std::fflush(stdout);
}

int Report(const ReportInputs& in, const LoadResult& load, const std::vector<std::string>& commands,
           const std::map<std::string, CommandReport>& reports, const Totals& totals) {
  const Settings& c = Config();
  if (in.error.empty())
    for (const std::string& n : commands) {
      const CommandReport& r = reports.at(n);
      std::printf("%-20s %3d runs %4d checks  %zu violations  %zu crashes  %zu timeouts%s\n", n.c_str(), r.runs, r.checks,
                  r.violations.size(), r.crashes.size(), r.timeouts.size(),
                  r.skipped.empty() ? ""
                  : r.dialog        ? "  (skipped: dialog, no display)"
                                    : "  (skipped: name not in capitals)");
    }
  Catalogue catalogue;
  const std::string loadReplay = LoadReplay(in.xp, in.seed);
  catalogue.Add("load", "", "violation", LoadFindings(load.violations, loadReplay));
  catalogue.Add("imports", "", "violation", LoadFindings(load.importViolations, loadReplay));
  if (in.slot0) {
    catalogue.Add("slot0", "", "violation", InOrder(in.slot0->violations));
    catalogue.Add("slot0", "", "crash", InOrder(in.slot0->crashes));
    catalogue.Add("slot0", "", "timeout", InOrder(in.slot0->timeouts));
  }
  for (const std::string& n : commands) {
    const CommandReport& r = reports.at(n);
    catalogue.Add("command", n, "violation", InOrder(r.violations));
    catalogue.Add("command", n, "crash", InOrder(r.crashes));
    catalogue.Add("command", n, "timeout", InOrder(r.timeouts));
  }
  catalogue.Link();
  // Checked writable at the start; should it fail now all the same, a CI that reads the report
  // must not take the missing file for a pass.
  bool written = true;
  if (!c.report.empty()) {
    const nlohmann::json report = ReportJson(in, load, commands, reports, totals, catalogue);
    if (!WriteWhole(c.report, report.dump(2) + "\n")) {
      std::printf("cannot write the report %s\n", c.report.c_str());
      written = false;
    }
  }
  if (!c.junit.empty() && !WriteWhole(c.junit, JUnitXml(in, commands, reports, catalogue))) {
    std::printf("cannot write the JUnit report %s\n", c.junit.c_str());
    written = false;
  }
  if (!in.error.empty()) {
    std::fflush(stdout);
    return 2;
  }
  std::printf("checks %d, runs %d, inputs %d, fuzz runs %d (%d rounds): %d violations, %d crashes, %d timeouts\n",
              totals.checks, totals.runs, totals.inputs, totals.fuzzRuns, c.iterations, totals.violations, totals.crashes,
              totals.timeouts);
  if (totals.violations || totals.crashes || totals.timeouts)
    std::printf("FAILED; replay with: fcw32.exe --validate %s --seed %u --iterations %d%s\n", Quote(in.xp).c_str(), in.seed,
                c.iterations, InputOptions().c_str());
  std::fflush(stdout);
  if (!written) return 2;
  return totals.violations || totals.crashes || totals.timeouts ? 1 : 0;
}

}  // namespace validation
}  // namespace standin
