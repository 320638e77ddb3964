// `fcw32.exe --validate XP.dll`: the stand-in checks an XP as a whole, for XP authors and for CI.
//
// 1. Load cycles, in this process: the XP is loaded and unloaded several times; each time its
//    registration record and command table are checked, and the unload must withdraw the very
//    record the load registered. The first load also checks that the XP imports only names that
//    fcw32.exe exports.
// 2. Every command in a child fcw32.exe of its own (this executable, so that the XP's imports
//    bind), on a generated drawing, with a fresh folder tree for folder batches, a time limit,
//    and the JSON transcript read back. A first run answers every prompt with a good value; it
//    shows how many prompts the command asks and whether it browses for a folder, loads files or
//    shows a dialog. Then each prompt is answered in turn with every edge class (empty, at and
//    over the buffer, 0, NaN, infinities, -1, huge, tiny, text that is no number) and cancelled;
//    batches get a cancelled, empty, virtual and missing folder, a failing DLLoad and DLSave; every
//    command gets _FullFileName names of 259 characters, and a run with its records placed
//    right after their guard page (reads before a record's start fault there).
// 3. Fuzzing: for --iterations rounds, every command again on a fuzz-mix drawing (and fuzz-mix
//    drawing files for batches), with answers, callback timing and the records' placement
//    varied by round.
//
// Every run is held to the host's contract checks (the child reports them as violations) and to
// the validator's own: exactly one CmdEnd, a run that ends by itself within the time limit with a
// complete transcript, no file created, changed or lost anywhere in the run's folder tree except
// drawings that a batch saved inside the folder it was given (which must load back), and an
// unchanged host data folder. A dialog command needs a display: without one it is reported as
// skipped, not as failed.
//
// The parts: settings.cpp (the options), load_cycles.cpp, run_tree.cpp (a run's folder tree),
// child_runs.cpp (starting and judging one run), report.cpp, and validator_child.cpp, what a
// child does for the validator.
#include "host/validator/validator.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "host/session/registry.h"
#include "host/session/session.h"
#include "host/session/wine_files.h"
#include "host/validator/child_runs.h"
#include "host/validator/load_cycles.h"
#include "host/validator/report.h"
#include "host/validator/settings.h"

namespace standin {
namespace validation {
namespace {

const std::vector<std::string> kClasses = {"good", "empty", "max", "over", "long",  "zero",  "nan",   "inf",
                                           "neginf", "neg", "huge", "tiny", "plain", "high", "cancel"};
const std::vector<std::string> kBrowseClasses = {"cancel", "empty", "virtual", "missing", "over"};
constexpr std::size_t kPlanLength = 8;

bool HaveDisplay() {
  char display[8];
  return GetEnvironmentVariableA("DISPLAY", display, sizeof display) > 0;
}

std::vector<std::string> Plan(std::size_t length, std::size_t at = std::string::npos, const std::string& entry = "") {
  std::vector<std::string> plan(length, "good");
  if (at < length) plan[at] = entry;
  return plan;
}

// each(0) to each(count - 1), on --jobs threads at a time.
void InParallel(std::size_t count, const std::function<void(std::size_t)>& each) {
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    for (std::size_t i; (i = next++) < count;) each(i);
  };
  std::vector<std::thread> pool;
  for (int j = 1; j < Config().jobs; ++j) pool.emplace_back(worker);
  worker();
  for (std::thread& t : pool) t.join();
}

void RunAll(const std::string& xp, const std::string& work, std::uint32_t seed, const std::vector<RunPlan>& plans,
            std::map<std::string, CommandReport>& reports, Totals& totals) {
  InParallel(plans.size(), [&](std::size_t i) {
    const RunResult r = Run(xp, work, plans[i]);
    Record(xp, seed, plans[i], r, reports[plans[i].command], totals);
  });
}

// A folder of its own for this validation: runs must never find the files of another. By
// default in the system's temporary folder, so that nothing piles up beside fcw32.exe; empty
// when none can be made.
std::string MakeWorkFolder() {
  const Settings& c = Config();
  std::string base;
  if (c.work.empty()) {
    char temp[MAX_PATH];
    const DWORD n = GetTempPathA(MAX_PATH, temp);
    std::string folder = n && n < MAX_PATH ? std::string(temp, n) : std::string();
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    if (folder.empty() || !wine::Exists(folder)) {
      std::printf("cannot find the system's temporary folder: give --work DIR\n");
      return "";
    }
    base = FullPath(folder) + "\\fcw32-validation";
  } else {
    CreateDirectoryA(FullPath(c.work).c_str(), nullptr);
    base = FullPath(c.work) + "\\validation";
  }
  std::string work;
  for (int n = 1; work.empty() && n < 10000; ++n)
    if (CreateDirectoryA((base + "-" + std::to_string(n)).c_str(), nullptr)) work = FullPath(base + "-" + std::to_string(n));
  if (work.empty()) std::printf("cannot make a work folder beside %s\n", base.c_str());
  return work;
}

// The work folder at the end: kept with what was found (or everything, --keep-work), its path
// printed; gone when every run was clean.
void EndWorkFolder(const std::string& work) {
  if (!Config().keep) RemoveDirectoryA(work.c_str());  // only once it is empty
  if (!wine::Exists(work)) return;
  if (const int unremoved = UnremovedRunFolders())
    std::printf("%d clean run folder(s) could not be removed\n", unremoved);
  std::printf("run folders kept in %s\n", work.c_str());
}

bool Chosen(const RunPlan& job) { return Config().runs.empty() || Config().runs.count(job.id); }

// The run of the XP's unnamed slot 0 (--strict), by the id --run knows it by.
constexpr char kSlot0Id[] = "info";
// What --run takes for the load cycles alone (the replay of their findings).
constexpr char kLoadOnlyId[] = "load";

// A number from the seed and a command's name: the fuzz answers of a command are the same
// whichever other commands are chosen with it.
std::uint32_t CommandSalt(std::uint32_t seed, const std::string& name) {
  std::uint32_t h = 2166136261u ^ seed;
  for (const char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return h ^ (h >> 15);
}

// Each run's id (RunId of its input), made unique among its command's runs by a number, and the
// runs --run chose. False, with a message, when --run names an id that no run has.
bool ChooseRuns(std::vector<RunPlan>& plans) {
  std::map<std::string, std::map<std::string, int>> used;
  // "load": the load cycles alone, which Validate runs without any child run.
  std::set<std::string> ids{"good-answers", kLoadOnlyId};
  if (Config().strict) ids.insert(kSlot0Id);
  int order = 0;
  for (RunPlan& job : plans) {
    job.order = ++order;
    const std::string base = RunId(job.input);
    const int n = ++used[job.command][base];
    job.id = n == 1 ? base : base + "-" + std::to_string(n);
    ids.insert(job.id);
  }
  bool known = true;
  for (const std::string& id : Config().runs)
    if (!ids.count(id)) {
      std::string all;
      for (const std::string& i : ids) all += (all.empty() ? "" : ", ") + i;
      std::fprintf(stderr, "fcw32: --run %s: the chosen commands have no run of that id (their runs: %s)\n", id.c_str(),
                   all.c_str());
      known = false;
    }
  plans.erase(std::remove_if(plans.begin(), plans.end(), [](const RunPlan& job) { return !Chosen(job); }), plans.end());
  return known;
}

// First runs: good answers, which show what each command asks for.
void FirstRuns(const std::string& xp, const std::string& work, std::uint32_t seed, const std::vector<std::string>& commands,
               const GeneratorOptions& drawing, std::map<std::string, CommandReport>& reports, Totals& totals) {
  std::map<std::string, RunResult> firsts;
  std::vector<RunPlan> plans;
  for (const std::string& n : commands)
    if (reports[n].skipped.empty()) plans.push_back({n, "good answers", drawing, GeneratorMix::Mixed, Plan(kPlanLength)});
  for (RunPlan& job : plans) job.id = RunId(job.input);
  std::mutex m;
  InParallel(plans.size(), [&](std::size_t i) {
    RunResult r = Run(xp, work, plans[i]);
    std::lock_guard<std::mutex> lock(m);
    firsts[plans[i].command] = r;
  });
  for (const RunPlan& job : plans) {
    const RunResult& r = firsts[job.command];
    CommandReport& report = reports[job.command];
    report.prompts = r.prompts;
    report.browses = r.browses;
    report.loads = r.loads;
    report.dialog = r.dialogs > 0;
    if (r.dialogWithoutDisplay) {
      report.skipped = "shows a dialog, which needs a display: run the validator under a display (xvfb-run) to check it";
      std::printf("  %s: skipped, it shows a dialog and there is no display\n", job.command.c_str());
      continue;
    }
    // It always runs, since the others follow from what it showed; it counts only when chosen.
    if (Chosen(job)) Record(xp, seed, job, r, report, totals);
  }
}

// What --after-load makes another program do.
const char* const kAfterLoadActs[] = {"replace", "move", "unplug", "lock"};

// Edge answers, cancels, folder answers and injected faults, for a command whose first run showed
// what it asks for.
void AddEdgePlans(const std::string& n, const CommandReport& report, const GeneratorOptions& drawing,
                  std::vector<RunPlan>& plans) {
  const std::size_t prompts = static_cast<std::size_t>(report.prompts);
  if (prompts > 0) plans.push_back({n, "good answers, callbacks inside _ReqData", drawing, GeneratorMix::Mixed, Plan(kPlanLength), true});
  for (std::size_t k = 0; k < prompts && k < kPlanLength; ++k)
    for (const std::string& cls : kClasses)
      if (cls != "good")
        plans.push_back({n, "prompt " + std::to_string(k + 1) + " answered " + cls, drawing, GeneratorMix::Mixed,
                         Plan(kPlanLength, k, cls)});
  if (report.browses > 0) {
    for (const std::string& cls : kBrowseClasses)
      plans.push_back({n, "folder browser answered " + cls, drawing, GeneratorMix::Mixed, Plan(kPlanLength, prompts, cls)});
    RunPlan loop{n, "the folder holds links back to itself and a link out of it", drawing, GeneratorMix::Mixed,
                 Plan(kPlanLength)};
    loop.loop = true;
    plans.push_back(loop);
    // Another program between a load and its save: the drawing replaced, its folder moved, the
    // chosen folder unplugged, the drawing held open.
    for (const char* act : kAfterLoadActs) {
      RunPlan other{n, std::string("another program's ") + act + " after DLLoad #2", drawing, GeneratorMix::Mixed,
                    Plan(kPlanLength)};
      other.afterLoad = std::string("2:") + act;
      plans.push_back(other);
    }
  }
  if (report.browses > 0 || report.loads) {
    for (int k = 1; k <= 2; ++k) {
      RunPlan failedLoad{n, "DLLoad #" + std::to_string(k) + " fails", drawing, GeneratorMix::Mixed, Plan(kPlanLength)};
      failedLoad.failLoad = k;
      plans.push_back(failedLoad);
      RunPlan save{n, "DLSave #" + std::to_string(k) + " fails", drawing, GeneratorMix::Mixed, Plan(kPlanLength)};
      save.failSave = k;
      plans.push_back(save);
    }
  }
  RunPlan names{n, "_FullFileName gives 259 characters", drawing, GeneratorMix::Mixed, Plan(kPlanLength)};
  names.longNames = true;
  plans.push_back(names);
  // Every other run places records to end at their guard page, so reads past an end fault;
  // this one places them to begin right after it, so reads before a start fault.
  RunPlan before{n, "records placed right after their guard page", drawing, GeneratorMix::Mixed, Plan(kPlanLength)};
  before.guardBefore = true;
  plans.push_back(before);
}

// Fuzzing: fuzz-mix drawings and files, answers and callback timing varied by round.
void AddFuzzPlans(const std::vector<std::string>& commands, const std::map<std::string, CommandReport>& reports,
                  const GeneratorOptions& drawing, std::uint32_t seed, std::vector<RunPlan>& plans) {
  for (int it = 0; it < Config().iterations; ++it) {
    GeneratorOptions fuzz = drawing;
    fuzz.seed = seed + 1 + static_cast<std::uint32_t>(it);
    fuzz.mix = GeneratorMix::Fuzz;
    for (const std::string& n : commands) {
      if (!reports.at(n).skipped.empty() || reports.at(n).dialog) continue;
      const std::uint32_t salt = CommandSalt(seed, n);
      std::vector<std::string> plan;
      for (std::size_t k = 0; k < kPlanLength; ++k)
        plan.push_back(kClasses[(it * 7 + salt % kClasses.size() + k * 3) % kClasses.size()]);
      if (it == 0) plan = Plan(kPlanLength);
      RunPlan job{n, "fuzz round " + std::to_string(it + 1) + " (drawing " + GeneratorArgument(fuzz) + ")", fuzz,
                   GeneratorMix::Fuzz, plan, it % 2 == 1};
      job.iteration = it;
      job.data = DataSetForRound(seed, it);
      job.input += "; " + job.data.Describe();
      // The links matter to the commands that search folders. Under Wine every tree with links
      // costs a Linux process started from this one: every eighth round has them.
      job.loop = reports.at(n).browses > 0 && it % 8 == 0;
      job.guardBefore = it % 2 == 1;
      // Every fourth round from the third, another program acts after one of the first loads.
      if (reports.at(n).browses > 0 && it % 4 == 2)
        job.afterLoad = std::to_string(1 + it % 3) + ":" + kAfterLoadActs[(it / 4) % 4];
      plans.push_back(job);
    }
  }
}

// Refuses, before any run, what would make a validation pass that checked less than asked: an
// option the validator ignores, or a report it could not write at the end. A message on stderr
// when refused.
bool StartRefused(const Session& session) {
  if (session.transcript.json) {
    std::fprintf(stderr, "fcw32: --json does not apply to --validate, which prints its findings as lines; "
                         "--report FILE writes them as JSON\n");
    return true;
  }
  // Opened as the end will write it, but kept as it is: a report that is already there stays
  // until this validation replaces it, and one made here goes again.
  auto unwritable = [](const char* option, const std::string& report) {
    if (report.empty()) return false;
    const HANDLE h = CreateFileA(report.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      std::fprintf(stderr, "fcw32: %s %s cannot be written (error %lu)\n", option, report.c_str(), GetLastError());
      return true;
    }
    const bool made = GetLastError() != ERROR_ALREADY_EXISTS;
    CloseHandle(h);
    if (made) DeleteFileA(report.c_str());
    return false;
  };
  return unwritable("--report", Config().report) || unwritable("--junit", Config().junit);
}

// Refuses names that match none of the XP's commands, in --only and in the allowed-changes
// list: a command it names wrongly would be run unchecked, or not at all, without a word.
bool NamesRefused(const std::vector<std::string>& names) {
  std::string known;
  std::set<std::string> upper;
  for (const std::string& n : names) {
    known += (known.empty() ? "" : ", ") + n;
    upper.insert(Upper(n));
  }
  bool refused = false;
  for (const std::string& n : Config().only)
    if (!upper.count(n)) {
      std::fprintf(stderr, "fcw32: --only %s: the XP has no such command (its commands: %s)\n", n.c_str(), known.c_str());
      refused = true;
    }
  if (Config().allowed.is_object())
    for (const auto& [n, entry] : Config().allowed.items())
      if (std::find(names.begin(), names.end(), n) == names.end()) {
        std::fprintf(stderr, "fcw32: --allowed-changes names \"%s\", which is no command of the XP (its commands: %s)\n",
                     n.c_str(), known.c_str());
        refused = true;
      }
  return refused;
}

// A dialog command gets no fuzz rounds (each costs a window): it runs once on each module-file
// variant instead, with a configuration variant beside it, so that what it lists meets valid,
// odd and hostile description files.
void AddDataSetPlans(const std::vector<std::string>& commands, const std::map<std::string, CommandReport>& reports,
                     const GeneratorOptions& drawing, std::uint32_t seed, std::vector<RunPlan>& plans) {
  for (const std::string& n : commands) {
    if (!reports.at(n).skipped.empty() || !reports.at(n).dialog) continue;
    for (std::size_t m = 0; m < ModuleVariants(); ++m) {
      RunPlan job{n, "", drawing, GeneratorMix::Mixed, Plan(kPlanLength)};
      job.data.seed = seed + static_cast<std::uint32_t>(m) * 40503u;
      job.data.modules = static_cast<int>(m);
      job.data.config = static_cast<int>((seed + m) % ConfigVariants());
      job.input = "data set: " + job.data.Describe();
      plans.push_back(job);
    }
  }
}

// Strict: the XP's unnamed slot 0, which the host's INFO runs, once, on the first drawing. It is
// no command, so it may not call CmdEnd; what it does is held to every other check.
void Slot0Run(const std::string& xp, const std::string& work, std::uint32_t seed, const GeneratorOptions& drawing,
              const std::vector<std::string>& names, CommandReport& report, Totals& totals) {
  RunPlan job{"INFO", "slot 0 (INFO)", drawing, GeneratorMix::Mixed, Plan(kPlanLength)};
  job.id = kSlot0Id;
  job.slot0 = true;
  if (!Chosen(job)) return;
  if (std::find(names.begin(), names.end(), "INFO") != names.end()) {
    // The script's INFO would run the XP's own command of that name.
    report.skipped = "the XP has a command named INFO, so the host's INFO cannot reach slot 0";
    std::printf("  slot 0: skipped, %s\n", report.skipped.c_str());
    return;
  }
  Record(xp, seed, job, Run(xp, work, job), report, totals);
}

}  // namespace

int Validate(Session& session, const std::vector<std::string>& positional) {
  Settings& c = Config();
  static const std::string usage =
      "usage: fcw32.exe --validate [--seed N] [--iterations N] [--repeat N] [--timeout MS] [--size N] "
      "[--only CMD,...] [--run ID,...] [--jobs N] [--report FILE] [--allowed-changes FILE] [--work DIR] [--keep-work] "
      "[--data DIR] XP.dll";
  if (positional.empty()) return UsageError("no XP given; " + usage);
  if (positional.size() > 1) return UsageError("more than one XP given (" + positional[1] + "); " + usage);
  if (StartRefused(session)) return 2;
  const ULONGLONG startedAt = GetTickCount64();
  const std::string xp = FullPath(positional[0]);
  const std::uint32_t seed = c.seed ? *c.seed : (GetTickCount() ^ (GetCurrentProcessId() << 16));
  const bool display = HaveDisplay();
  std::printf("validating %s\nseed %u (replay: fcw32.exe --validate %s --seed %u --iterations %d%s)\n", xp.c_str(), seed,
              Quote(xp).c_str(), seed, c.iterations, InputOptions().c_str());
  std::fflush(stdout);

  Totals totals;
  const LoadResult load = LoadCycles(session, xp);
  totals.checks += load.checks;
  totals.violations += static_cast<int>(load.violations.size() + load.importViolations.size());
  std::printf("load: %d cycles, %zu commands, %zu imports from fcw32.exe\n", kLoadCycles, load.names.size(),
              load.imports.size());
  ReportInputs in;
  in.xp = xp;
  in.seed = seed;
  in.display = display;
  auto elapsed = [&] { return static_cast<double>(GetTickCount64() - startedAt) / 1000.0; };
  if (!load.loaded) {
    std::printf("the XP cannot be loaded\n");
    // A CI that reads the report learns why nothing ran.
    in.error = "the XP cannot be loaded";
    in.seconds = elapsed();
    return Report(in, load, {}, {}, totals);
  }
  if (NamesRefused(load.names)) return 2;
  const std::string work = MakeWorkFolder();
  if (work.empty()) return 2;
  KeepDataFolder();

  std::vector<std::string> commands;
  for (const std::string& n : load.names)
    if (c.only.empty() || c.only.count(Upper(n))) commands.push_back(n);
  std::map<std::string, CommandReport> reports;
  for (const std::string& n : commands) reports[n];
  // What users type is matched in capitals: a command of another name can never run, so it is
  // not run here either (a run would only find that it never called CmdEnd). The load cycles
  // report the name.
  for (const std::string& n : commands)
    if (Upper(n) != n) {
      reports[n].skipped = "its name is not in capitals, so no one can type it: not run (the load cycles report the name)";
      std::printf("  %s: skipped, its name is not in capitals\n", n.c_str());
    }

  GeneratorOptions drawing;
  drawing.seed = seed;
  drawing.size = c.size;
  // --run load alone: the load cycles are all there is to run (the replay of their findings).
  const bool loadOnly = c.runs.size() == 1 && c.runs.count(kLoadOnlyId);
  CommandReport slot0;
  if (!loadOnly) {
    FirstRuns(xp, work, seed, commands, drawing, reports, totals);
    std::vector<RunPlan> plans;
    for (const std::string& n : commands)
      if (reports[n].skipped.empty()) AddEdgePlans(n, reports[n], drawing, plans);
    AddFuzzPlans(commands, reports, drawing, seed, plans);
    AddDataSetPlans(commands, reports, drawing, seed, plans);
    if (!ChooseRuns(plans)) {
      EndWorkFolder(work);
      return 2;
    }
    RunAll(xp, work, seed, plans, reports, totals);
    if (c.strict) Slot0Run(xp, work, seed, drawing, load.names, slot0, totals);
  }

  EndWorkFolder(work);
  in.seconds = elapsed();
  if (c.strict) in.slot0 = &slot0;
  return Report(in, load, commands, reports, totals);
}

}  // namespace validation
}  // namespace standin
