#include "host/validator/child_runs.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "host/checks/batch_checks.h"
#include "host/checks/change_ranges.h"
#include "host/drawings/drawing_file.h"
#include "host/session/wine_files.h"
#include "host/validator/child_output.h"
#include "host/validator/run_tree.h"
#include "host/validator/settings.h"

namespace standin {
namespace validation {
namespace {

// Where the folder really lies decides what is inside it: a link that leaves it leads outside.
bool Below(const std::string& path, const std::string& folder) { return RealPathIsBelow(path, folder); }

// ---------------------------------------------------------------------------------------------
// Starting a child.

std::string ChildCommandLine(const std::string& xp, const RunPlan& job, const Tree& tree, const std::string& script,
                             const std::string& data) {
  std::string line = Quote(SelfPath()) + " --json --validator-child --current-folder " + Quote(tree.root) + " --data " +
                     Quote(data) + " --generate " +
                     GeneratorArgument(job.drawing) + " --browse-folder " + Quote(tree.batch);
  std::string plan;
  for (const std::string& e : job.plan) plan += (plan.empty() ? "" : "|") + e;
  line += " --answer-plan " + Quote(plan);
  if (job.inside) line += " --callback-inside";
  if (job.failLoad) line += " --fail-load " + std::to_string(job.failLoad);
  if (job.failSave) line += " --fail-save " + std::to_string(job.failSave);
  if (job.longNames) line += " --long-full-names";
  if (job.guardBefore) line += " --guard-before";
  if (!job.afterLoad.empty()) line += " --after-load " + job.afterLoad;
  // Strict: what the XP writes anywhere but its run's tree is seen as it writes it.
  if (Config().strict) line += " --writes-inside " + Quote(tree.root);
  // Appended piece by piece: GCC 12 takes `" " + a string` here for an overlapping copy
  // (-Wrestrict, a false positive).
  line += ' ';
  line += Quote(xp);
  line += ' ';
  line += Quote(script);
  return line;
}

// Starts `line` in `folder`, its standard output into `writeEnd` and its standard error into
// `errorFile`.
bool CreateChild(const std::string& line, const std::string& folder, HANDLE writeEnd, HANDLE errorFile,
                 PROCESS_INFORMATION& pi) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = writeEnd;
  si.hStdError = errorFile;
  si.hStdInput = nullptr;
  // Only this child may inherit the pipe: it is inheritable just while this one is created.
  std::lock_guard<std::mutex> treeLock(gTreeMutex);
  std::lock_guard<std::mutex> lock(gCreateMutex);
  SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  SetHandleInformation(errorFile, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  std::string mutableLine = line;
  // Without a console of its own: Wine gives a console child a conhost.exe, which starts in the
  // child's current directory (the run's folder) and outlives the child for a moment, holding
  // that folder open without delete sharing, so that a clean run's folder could not be removed.
  // The child writes only to the pipe it is given.
  const bool started = CreateProcessA(nullptr, mutableLine.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr,
                                      folder.c_str(), &si, &pi);
  SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errorFile, HANDLE_FLAG_INHERIT, 0);
  return started;
}

std::string ErrorFile(const Tree& tree) { return tree.root + "\\stderr.txt"; }
std::string TranscriptFile(const Tree& tree) { return tree.root + "\\transcript.jsonl"; }

// How long a child that was ended, or whose end was seen, may take to be gone.
constexpr DWORD kEndWaitMs = 5000;

// Runs the child of r.commandLine to its end or the time limit, and gives what it printed.
bool RunChild(const Tree& tree, RunResult& r, std::string& output) {
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, FALSE};
  if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) {
    r.crashes.push_back({"child-start-failed", "the validator could not make a pipe"});
    return false;
  }
  // Standard error apart, in the run's folder: what the C++ runtime says of an exception that
  // nothing caught goes there, and it stays with a failed run's folder.
  const std::string errorPath = ErrorFile(tree);
  const HANDLE errorFile = CreateFileA(errorPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  PROCESS_INFORMATION pi{};
  const bool started = CreateChild(r.commandLine, tree.root, writeEnd, errorFile, pi);
  CloseHandle(writeEnd);
  if (errorFile != INVALID_HANDLE_VALUE) CloseHandle(errorFile);
  if (!started) {
    CloseHandle(readEnd);
    r.crashes.push_back({"child-start-failed", "the validator could not start " + r.commandLine + " (error " + std::to_string(GetLastError()) + ")"});
    return false;
  }
  CloseHandle(pi.hThread);
  const ULONGLONG startedAt = GetTickCount64();
  if (!CollectChildOutput(pi.hProcess, readEnd, static_cast<DWORD>(r.limitMs), output)) {
    r.timedOut = true;
    TerminateProcess(pi.hProcess, 0xDEAD);
    CollectChildOutput(pi.hProcess, readEnd, kEndWaitMs, output);
  }
  CloseHandle(readEnd);
  r.seconds = static_cast<double>(GetTickCount64() - startedAt) / 1000.0;
  // The run is judged, and its folder removed, only once the child is gone.
  DWORD code = STILL_ACTIVE;
  const bool ended = WaitForSingleObject(pi.hProcess, kEndWaitMs) == WAIT_OBJECT_0 && GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  r.exitCode = static_cast<int>(code);
  if (!ended) r.crashes.push_back({"child-not-ended", "the child did not end within " + std::to_string(kEndWaitMs) + " ms of being ended"});
  {
    // Read through the C runtime, whose files are inheritable: not while a child starts.
    std::lock_guard<std::mutex> lock(gTreeMutex);
    ReadWhole(errorPath, r.errorOutput);
  }
  return true;
}

// The child's JSON events, and whatever else it printed.
void ReadTranscript(const std::string& output, RunResult& r) {
  std::istringstream lines(output);
  std::string text;
  while (std::getline(lines, text)) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (!text.empty() && text[0] == '{') {
      try {
        r.events.push_back(nlohmann::json::parse(text));
        continue;
      } catch (const nlohmann::json::exception&) {
      }
    }
    r.rawOutput += text + "\n";
  }
}

// Starts this executable on the run's options and reads its transcript, within the time limit.
void StartChild(const std::string& xp, const RunPlan& job, const Tree& tree, const std::string& script,
                const std::string& data, RunResult& r) {
  r.commandLine = ChildCommandLine(xp, job, tree, script, data);
  if (RunChild(tree, r, r.output)) ReadTranscript(r.output, r);
}

// ---------------------------------------------------------------------------------------------
// Judging a finished run.

std::string Text(const nlohmann::json& e, const char* key) {
  return e.contains(key) && e[key].is_string() ? e[key].get<std::string>() : std::string();
}

using Ranges = ByteRanges;

// The open drawing's changes, as the host's `changes` event lists them, against what the
// command may change (--allowed-changes). A command the list does not name is not checked; one
// it names may change nothing else.
void JudgeChanges(const RunPlan& job, RunResult& r) {
  const nlohmann::json& allowedAll = Config().allowed;
  const bool named = allowedAll.is_object() && allowedAll.contains(job.command);
  // Strict: a command the list does not name may change nothing, as with an empty entry.
  if (!named && !Config().strict) return;
  const nlohmann::json allowed = named ? allowedAll[job.command] : nlohmann::json::object();
  Ranges bitmapSizes;
  for (const nlohmann::json& e : r.events)
    if (Text(e, "event") == "generated" && e.contains("fillStyles")) bitmapSizes = BitmapSizeRanges(e["fillStyles"]);
  for (const nlohmann::json& e : r.events) {
    if (Text(e, "event") != "changes" || Text(e, "command") != job.command) continue;
    ++r.checks;
    const nlohmann::json records = allowed.value("records", nlohmann::json::object());
    if (e.contains("records"))
      for (const auto& [kind, ranges] : e["records"].items()) {
        Ranges may = RangesOf(records.value(kind, nlohmann::json::array()));
        if (IsGeometryKind(kind)) {
          const Ranges geometry = RangesOf(records.value("geometry", nlohmann::json::array()));
          may.insert(may.end(), geometry.begin(), geometry.end());
        }
        for (const auto& range : RangesOf(ranges))
          if (!Inside(range, may))
            r.violations.push_back({"bytes-changed", job.command + " changed bytes " + RangeText(range) + " of " + kind + " records, which it may not write"});
      }
    auto counted = [&](const char* field, const char* verb, rules::RuleId rule) {
      if (!e.contains(field) || allowed.value(field == std::string("erased") ? "erase" : "append", false)) return;
      for (const auto& [kind, n] : e[field].items())
        r.violations.push_back({rule, job.command + " " + verb + " " + std::to_string(n.get<int>()) + " " + kind + " record(s), which it may not"});
    };
    counted("erased", "erased", "erase-not-allowed");
    counted("appended", "appended", "append-not-allowed");
    const std::string fill = allowed.value("fillTable", "none");
    for (const auto& range : RangesOf(e.value("fillTable", nlohmann::json::array()))) {
      if (fill == "any" || (fill == "bitmap sizes" && Inside(range, bitmapSizes))) continue;
      r.violations.push_back({"fill-table-changed", job.command + " changed bytes " + RangeText(range) + " of the fill style table, which it may not write"});
    }
  }
}

// What the transcript shows of the run: the host's violations, what the command asked for and
// did; the drawings it saved, as path keys, go to `saved`. Gives the command's CmdEnd calls.
int ReadEvents(const RunPlan& job, RunResult& r, std::set<std::string>& saved, std::vector<nlohmann::json>& acts) {
  int cmdends = 0;
  std::string errors;
  struct Failed {
    std::string call, path, why;
  };
  std::vector<Failed> unsaid;
  // What the child finds while it loads and unloads the XP belongs to the load cycles, which
  // report it once; a command's run is held to what happens from its first line on.
  bool started = false;
  auto loadCheck = [](const std::string& rule) { return rule == rules::RuleId("unload-not-withdrawn").id(); };
  bool violationLast = false;  // the event before this one was a violation of the run
  for (const nlohmann::json& e : r.events) {
    const std::string event = Text(e, "event");
    if (event == "command") started = true;
    // A fault is reported as a violation (where the XP read or wrote) and then as the crash that
    // ends the run: the two are one finding's cause and effect.
    if (event == "crash") {
      r.crashCause = violationLast ? static_cast<int>(r.violations.size()) - 1 : -1;
      if (r.crashRule.empty()) r.crashRule = Text(e, "rule");
    }
    violationLast = false;
    if (event == "violation" && started && !loadCheck(Text(e, "rule"))) {
      r.violations.push_back(Found::Reported(Text(e, "rule"), Text(e, "what")));
      violationLast = true;
    }
    if (event == "summary") r.complete = true;
    if (event == "prompt") ++r.prompts;
    if (event == "browse") ++r.browses;
    if (event == "cmdend" && Text(e, "command") == job.command) ++cmdends;
    if (event == "xp-dialog") {
      ++r.dialogs;
      if (!e.value("display", true)) r.dialogWithoutDisplay = true;
    }
    if (event == "file" && Text(e, "call") == "DLLoad") r.loads = true;
    if (event == "other-program" && !e.value("failed", false)) acts.push_back(e);
    // A drawing the host could not write, or a file it could not read at all (not one that is
    // no drawing, nor a fault the validator injected), is the user's to hear of.
    if (event == "file" && !e.value("ok", true) && !e.value("injected", false)) {
      const std::string call = Text(e, "call"), why = Text(e, "why");
      if (call == "DLSave" || (call == "DLLoad" && (why == "there is no such file" || why == "the file cannot be opened" ||
                                                    why == "the file cannot be read")))
        unsaid.push_back({call, Text(e, "path"), why});
    }
    if (event == "message" && Text(e, "mode") == "error") errors += Text(e, "text") + "\n";
    if (event == "file" && Text(e, "call") == "DLSave" && e.value("ok", false))
      saved.insert(ComparablePath(RealLocation(Text(e, "path"))));
  }
  ++r.checks;  // a load or save that failed is said: its file named in an error (of more than
               // five, five named are enough, as a list may count the rest)
  std::vector<const Failed*> notNamed;
  for (const Failed& f : unsaid)
    if (errors.find(f.path.substr(f.path.find_last_of('\\') + 1)) == std::string::npos) notNamed.push_back(&f);
  if (unsaid.size() - notNamed.size() < std::min<std::size_t>(unsaid.size(), 5) && !notNamed.empty())
    r.violations.push_back({"failure-unnamed", job.command + " named in no error the file of its failed " + notNamed.front()->call +
                                                   " " + notNamed.front()->path + " (" + notNamed.front()->why + ")" +
                                                   (notNamed.size() > 1 ? " and " + std::to_string(notNamed.size() - 1) + " more" : "")});
  return cmdends;
}

// A `crash` event in words: abort(), or the exception, where it happened and the XP's return
// addresses.
std::string CrashText(const nlohmann::json& e) {
  const std::string what = Text(e, "what");
  if (what == "abort") return "abort() was called";
  std::string text = what;
  if (e.contains("code")) text += ", exception " + Text(e, "code") + " at " + Text(e, "address");
  if (e.contains("stack") && e["stack"].is_array())
    for (std::size_t i = 0; i < e["stack"].size(); ++i)
      text += (i ? " < " : ", called from ") + (e["stack"][i].is_string() ? e["stack"][i].get<std::string>() : "");
  return text;
}

// What the C++ runtime printed of an exception that nothing caught ("terminate called after
// throwing an instance of 'T'", "what():  TEXT"), as "T: TEXT"; empty when it printed nothing.
std::string UncaughtException(const std::string& errors) {
  const std::string lead = "terminate called after throwing an instance of '";
  const std::size_t at = errors.find(lead);
  if (at == std::string::npos) return "";
  const std::size_t from = at + lead.size();
  const std::size_t end = errors.find('\'', from);
  std::string text = errors.substr(from, end == std::string::npos ? std::string::npos : end - from);
  const std::size_t said = errors.find("what():", from);
  if (said != std::string::npos) {
    std::string why = errors.substr(said + 7, errors.find_first_of("\r\n", said) - said - 7);
    why.erase(0, why.find_first_not_of(' '));
    text += ": " + why;
  }
  return text;
}

// How the run ended: by itself within the time limit, with a complete transcript and a normal
// exit, and exactly one CmdEnd. False when it ran out of time, which says all there is.
bool JudgeEnd(const RunPlan& job, int cmdends, RunResult& r) {
  ++r.checks;  // ends by itself, within the time limit
  if (r.timedOut) {
    r.crashes.clear();
    return false;
  }
  ++r.checks;  // a complete transcript and a normal exit
  if (!r.complete || (r.exitCode != 0 && r.exitCode != 1)) {
    std::string what = "the run ended abnormally (exit code " + std::to_string(r.exitCode) + ")";
    for (const nlohmann::json& e : r.events)
      if (Text(e, "event") == "crash") what += ": " + CrashText(e);
    const std::string thrown = UncaughtException(r.errorOutput);
    if (!thrown.empty()) what += "; an uncaught C++ exception, " + thrown;
    if (!r.complete) what += ", its transcript is incomplete";
    // An exception that nothing caught ends in abort(): what the XP did wrong is the exception.
    if (!thrown.empty())
      r.crashes.push_back({"exception-escaped", what, r.crashCause});
    else if (!r.crashRule.empty())
      r.crashes.push_back(Found::Reported(r.crashRule, what, r.crashCause));
    else
      r.crashes.push_back({"run-crashed", what, r.crashCause});
  }
  ++r.checks;  // the host's contract checks
  if (job.slot0) return true;  // no command: its CmdEnd is the host's violation
  ++r.checks;  // exactly one CmdEnd
  if (r.crashes.empty() && cmdends != 1) {
    // Said already: by the host's own CmdEnd checks, more precisely, or by a refused prompt, whose
    // callback (which would have ended the command) never came.
    static constexpr rules::RuleId kCmdEndRules[] = {"cmdend-missing", "cmdend-twice", "call-after-cmdend",
                                                     "cmdend-outside", "cmdend-slot0"};
    const bool reported = std::any_of(r.violations.begin(), r.violations.end(), [](const Found& v) {
      return v.rule.rfind("prompt-record-", 0) == 0 ||
             std::any_of(std::begin(kCmdEndRules), std::end(kCmdEndRules), [&](rules::RuleId id) { return id.id() == v.rule; });
    });
    if (!reported) r.violations.push_back({"cmdend-count", job.command + " called CmdEnd " + std::to_string(cmdends) + " times"});
  }
  return true;
}

// The run's folder tree afterwards against the one the run was given.
// What the other program of --after-load did is not the command's: the files of a folder it
// renamed are looked for where the folder went, saves made before the rename included, and a
// drawing it replaced may differ, but must not have been saved over.
void OtherProgramsActs(const std::vector<nlohmann::json>& acts, std::map<std::string, std::string>& before,
                       std::set<std::string>& saved, std::set<std::string>& replaced, std::string& batch) {
  for (const nlohmann::json& act : acts) {
    if (Text(act, "action") == "replace") replaced.insert(ComparablePath(RealLocation(Text(act, "path"))));
    if (!act.contains("to")) continue;
    const std::string from = RealLocation(Text(act, "folder"));
    const std::string to = RealLocation(Text(act, "to"));
    auto moved = [&](const std::string& path) { return to + path.substr(from.size()); };
    std::map<std::string, std::string> renamed;
    for (auto& [path, bytes] : before) renamed[PathIsBelow(path, from) ? moved(path) : path] = bytes;
    before = std::move(renamed);
    std::set<std::string> movedSaves;
    for (const std::string& path : saved) movedSaves.insert(PathIsBelow(path, from) ? ComparablePath(moved(path)) : path);
    saved = std::move(movedSaves);
    if (PathIsBelow(batch, from)) batch = moved(batch);
  }
}

void JudgeFolderTree(const RunPlan& job, const Tree& tree, std::set<std::string> saved,
                     const std::vector<nlohmann::json>& acts, RunResult& r) {
  ++r.checks;  // the run's folder tree: nothing created, changed or lost but what a batch saved
  std::map<std::string, std::string> after, reachedAs;
  {
    std::lock_guard<std::mutex> lock(gTreeMutex);
    Snapshot(tree.root, after, &reachedAs);
  }
  std::map<std::string, std::string> before = tree.before;
  std::set<std::string> replaced;
  std::string batch = RealLocation(tree.batch);
  OtherProgramsActs(acts, before, saved, replaced, batch);
  auto savedHere = [&](const std::string& path) { return saved.count(ComparablePath(path)) && Below(path, batch); };
  for (const auto& [path, bytes] : before) {
    auto it = after.find(path);
    if (it == after.end()) {
      r.violations.push_back({"file-lost", job.command + " lost the file " + path});
      continue;
    }
    if (replaced.count(ComparablePath(path))) {
      ++r.checks;  // another program's drawing is not saved over
      if (saved.count(ComparablePath(path)))
        r.violations.push_back({"saved-over-replaced", job.command + " saved " + path +
                                                           " over the drawing another program put there after the command had loaded it"});
      continue;
    }
    if (it->second == bytes) continue;
    if (!savedHere(path)) {
      if (Below(path, batch))
        r.violations.push_back({"file-changed", job.command + " changed " + path + " without saving it as a drawing"});
      else
        r.violations.push_back({"file-outside-folder", job.command + " changed " + path + ", outside the folder it was given"});
      continue;
    }
    ++r.checks;  // a saved drawing loads back
    std::string why;
    const auto reached = reachedAs.find(path);
    const std::string& at = reached == reachedAs.end() ? path : reached->second;
    // A path past what the file functions take is judged by the bytes the walk read.
    const bool loads = at.size() < MAX_PATH ? ReadDrawingFile(at, &why).has_value()
                                            : it->second.rfind('\x01', 0) != 0 && ParseDrawing(it->second, &why).has_value();
    if (!loads) r.violations.push_back({"saved-not-loadable", job.command + " saved " + path + ", which no longer loads: " + why});
  }
  // The child's standard error is the validator's file.
  after.erase(RealLocation(ErrorFile(tree)));
  for (const auto& [path, bytes] : after)
    if (!before.count(path) && !savedHere(path))
      r.violations.push_back(Below(path, batch) ? Found{"file-created", job.command + " created " + path}
                                                : Found{"file-outside-folder", job.command + " created " + path + ", outside the folder it was given"});
}

// The validator's own checks of one finished run; the host's are the violations it reported.
void Judge(const RunPlan& job, const Tree& tree, RunResult& r) {
  std::set<std::string> saved;
  std::vector<nlohmann::json> acts;
  const int cmdends = ReadEvents(job, r, saved, acts);
  if (r.dialogWithoutDisplay) return;  // skipped, not judged
  if (!JudgeEnd(job, cmdends, r)) return;
  JudgeChanges(job, r);
  JudgeFolderTree(job, tree, saved, acts, r);
}

std::map<std::string, std::string> gDataBefore;
std::mutex gDataMutex;

void CheckDataFolder(const RunPlan& job, RunResult& r) {
  std::lock_guard<std::mutex> lock(gDataMutex);
  std::map<std::string, std::string> now;
  {
    std::lock_guard<std::mutex> lock(gTreeMutex);
    Snapshot(DataFolder(), now);
  }
  ++r.checks;
  if (now != gDataBefore) {
    r.violations.push_back({"data-folder-changed", job.command + " changed the host data folder " + DataFolder()});
    gDataBefore = now;  // reported once
  }
}

// The data folder the child gets: the host's, or for a varied data set a copy of it inside the
// run's tree, which the run may change no more than the rest of the tree.
std::string MakeRunDataFolder(const RunPlan& job, Tree& tree, RunResult& r, RunDataFolder& data) {
  if (!job.data.Varied()) return DataFolder();
  std::string why;
  {
    std::lock_guard<std::mutex> lock(gTreeMutex);
    const bool made = data.Make(tree.root + "\\data", DataFolder(), job.data, &why);
    Snapshot(data.folder, tree.before);
    if (made && !data.Hold()) why = "a file of the data set could not be held open";
    else if (made) return data.folder;
  }
  r.notes.push_back(why);
  return data.folder;
}

std::atomic<int> gRunNumber{0};
std::atomic<int> gChildren{0};
std::atomic<int> gUnremoved{0};

}  // namespace

int UnremovedRunFolders() { return gUnremoved; }

std::string RunId(const std::string& input) {
  std::string id;
  for (const char c : input.substr(0, input.find_first_of("(;:"))) {
    if (std::isalnum(static_cast<unsigned char>(c)))
      id += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    else if (!id.empty() && id.back() != '-')
      id += '-';
  }
  while (!id.empty() && id.back() == '-') id.pop_back();
  return id;
}

void KeepDataFolder() { Snapshot(DataFolder(), gDataBefore); }

namespace {

// One run of `job` in a fresh folder tree, within `limitMs`, judged.
RunResult RunOnce(const std::string& xp, const std::string& work, const RunPlan& job, int limitMs) {
  const Settings& c = Config();
  RunResult r;
  r.limitMs = limitMs;
  r.folder = work + "\\run" + std::to_string(++gRunNumber);
  Tree tree;
  {
    std::lock_guard<std::mutex> lock(gTreeMutex);
    // The validator's own session opens no drawing: the tree's are made in a store of their own.
    DrawingStore store;
    tree.Make(store, r.folder, job.drawing.seed + 7919, job.batchMix, job.loop);
  }
  if (job.loop && !tree.loop) r.notes.push_back("the links of the folder tree could not all be made");
  const std::string script = r.folder + "\\script.txt";
  {
    // Written through the C runtime, whose files are inheritable: a child started meanwhile would
    // hold the script open, and this run's folder could not be removed.
    std::lock_guard<std::mutex> lock(gTreeMutex);
    WriteWhole(script, job.command + "\n");
  }
  tree.before[RealLocation(script)] = job.command + "\n";
  RunDataFolder data;
  const std::string dataFolder = MakeRunDataFolder(job, tree, r, data);
  ++gChildren;
  StartChild(xp, job, tree, script, dataFolder, r);
  tree.Release();
  data.Release();
  Judge(job, tree, r);
  CheckDataFolder(job, r);
  const bool clean = r.violations.empty() && r.crashes.empty() && !r.timedOut;
  // A failed run's folder keeps all the child printed, up to its end.
  if (!clean || c.keep) {
    std::lock_guard<std::mutex> lock(gTreeMutex);
    WriteWhole(TranscriptFile(tree), r.output);
  }
  if (clean && !c.keep) {
    std::lock_guard<std::mutex> lock(gTreeMutex);
    RemoveTree(r.folder, tree.loop);
    if (wine::Exists(r.folder)) ++gUnremoved;
  }
  return r;
}

// A run past its limit may only have been slow (a loaded machine): it is run again with a limit
// kLongerLimit times as long before its timeout counts. Once a command has run past the longer
// limit too, it is taken to hang, and its later timeouts count at once.
constexpr int kLongerLimit = 4;
std::mutex gHangMutex;
std::set<std::string> gHanging;

RunResult RunTimed(const std::string& xp, const std::string& work, const RunPlan& job) {
  const int limit = Config().timeoutMs;
  RunResult r = RunOnce(xp, work, job, limit);
  if (!r.timedOut) return r;
  {
    std::lock_guard<std::mutex> lock(gHangMutex);
    if (gHanging.count(job.command)) return r;
  }
  const std::string first = r.folder;
  r = RunOnce(xp, work, job, limit * kLongerLimit);
  if (r.timedOut) {
    std::lock_guard<std::mutex> lock(gHangMutex);
    gHanging.insert(job.command);
    return r;
  }
  // The first try's folder is no finding's.
  {
    std::lock_guard<std::mutex> lock(gTreeMutex);
    RemoveTree(first, job.loop);
  }
  r.notes.push_back("it ended only past the time limit of " + std::to_string(limit) + " ms, within the longer one of " +
                    std::to_string(limit * kLongerLimit) + " ms");
  return r;
}

}  // namespace

RunResult Run(const std::string& xp, const std::string& work, const RunPlan& job) {
  const Settings& c = Config();
  RunResult first;
  for (int attempt = 0; attempt < c.repeat; ++attempt) {
    RunResult r = RunTimed(xp, work, job);
    if (attempt == 0) {
      first = std::move(r);
    } else if (r.Signature() != first.Signature()) {
      first.violations.push_back({"repeat-differs", "the same run gave another outcome when repeated (run " +
                                                        std::to_string(attempt + 1) + " of " + std::to_string(c.repeat) + ")"});
    }
  }
  return first;
}

}  // namespace validation
}  // namespace standin
