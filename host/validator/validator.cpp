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
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "host/checks/batch_checks.h"
#include "host/checks/change_ranges.h"
#include "host/drawings/drawing_file.h"
#include "host/drawings/drawing_store.h"
#include "host/drawings/generator.h"
#include "host/session/loader.h"
#include "host/session/registry.h"
#include "host/session/session.h"
#include "host/session/wine_files.h"
#include "host/validator/child_output.h"
#include "host/validator/validator.h"

namespace standin {

std::string& DataFolder();  // host/api/files.cpp

namespace {

const std::vector<std::string> kClasses = {"good", "empty", "max", "over", "long",  "zero",  "nan",   "inf",
                                           "neginf", "neg", "huge", "tiny", "plain", "high", "cancel"};
const std::vector<std::string> kBrowseClasses = {"cancel", "empty", "virtual", "missing", "over"};
constexpr int kLoadCycles = 3;
constexpr std::size_t kBatchDrawingSize = 25;

struct Settings {
  bool on = false;
  std::optional<std::uint32_t> seed;
  int repeat = 1;
  int iterations = 2;
  std::string report;
  int timeoutMs = 30000;
  std::size_t size = 120;
  std::set<std::string> only;
  std::string work;
  bool keep = false;
  int jobs = 1;
  // What each command may change in the open drawing (--allowed-changes); null: not checked.
  nlohmann::json allowed;
};

Settings& Config() {
  static Settings settings;
  return settings;
}

int Positive(const std::string& option, const std::string& value, int min) {
  char* end = nullptr;
  const long n = std::strtol(value.c_str(), &end, 10);
  if (end == value.c_str() || *end || n < min || n > 1000000) {
    std::fprintf(stderr, "fcw32: %s needs a whole number from %d on\n", option.c_str(), min);
    std::exit(2);
  }
  return static_cast<int>(n);
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string Quote(const std::string& arg) { return "\"" + arg + "\""; }

bool HaveDisplay() {
  char display[8];
  return GetEnvironmentVariableA("DISPLAY", display, sizeof display) > 0;
}

std::string FullPath(const std::string& path) {
  char full[MAX_PATH * 4];
  const DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  return n && n < sizeof full ? std::string(full, n) : path;
}

std::string SelfPath() {
  char self[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
  return std::string(self, n);
}

using standin::ComparablePath;

// Where the folder really lies decides what is inside it: a link that leaves it leads outside.
bool Below(const std::string& path, const std::string& folder) { return RealPathIsBelow(path, folder); }

// ---------------------------------------------------------------------------------------------
// Files of a run.

std::mutex gCreateMutex;  // child processes are created one at a time (see StartChild)
// The validator's own walks, links and removals of the runs' trees, one at a time and never while
// a thread starts a process: under Wine, calls on handles (GetFinalPathNameByHandleA,
// FindFirstFileA, PeekNamedPipe, GetExitCodeProcess) now and then fail for a moment while
// another thread of the process starts one. Taken before gCreateMutex where both are held.
std::mutex gTreeMutex;

bool ReadWhole(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}

bool WriteWhole(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return static_cast<bool>(out);
}

// Every file that really lies below `folder`, by its real location -> contents ("\x01unreadable"
// for one that cannot be read). Links are listed as plain folders under Wine, so each folder is
// entered once, by its real location, and never one that lies outside `folder`: a file reached
// through a link is known by where it really is.
void Snapshot(const std::string& folder, std::map<std::string, std::string>& out) {
  constexpr std::size_t maxBytes = 4 << 20;
  const std::string top = RealLocation(folder);
  std::set<std::string> entered{ComparablePath(top)};
  std::function<void(const std::string&, int)> walk = [&](const std::string& at, int depth) {
    if (depth > 16) return;
    WIN32_FIND_DATAA f;
    HANDLE h = FindFirstFileA((at + "\\*").c_str(), &f);
    // A folder that is there is listed: under Wine a search now and then fails for a moment.
    for (int tries = 0; h == INVALID_HANDLE_VALUE && tries < 20 && wine::Exists(at); ++tries) {
      Sleep(5);
      h = FindFirstFileA((at + "\\*").c_str(), &f);
    }
    if (h == INVALID_HANDLE_VALUE) return;
    do {
      const std::string name = f.cFileName;
      if (name == "." || name == "..") continue;
      const std::string path = at + "\\" + name;
      const std::string real = RealLocation(path);
      if (f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        if (PathIsBelow(real, top) && entered.insert(ComparablePath(real)).second) walk(path, depth + 1);
        continue;
      }
      if (!PathIsBelow(real, top) || out.count(real)) continue;
      std::string bytes;
      if (f.nFileSizeHigh || f.nFileSizeLow > maxBytes)
        out[real] = "\x01size " + std::to_string(f.nFileSizeLow) + " " + std::to_string(f.ftLastWriteTime.dwLowDateTime);
      else
        out[real] = ReadWhole(path, bytes) ? bytes : "\x01unreadable";
    } while (FindNextFileA(h, &f));
    FindClose(h);
  };
  walk(folder, 0);
}

using wine::Exists;
using wine::UnixPath;

// Links, each at `first` to the folder `second`: the system's own, or else Linux ones under Wine
// (all made by one shell). False unless every link is there.
bool MakeFolderLinks(const std::vector<std::pair<std::string, std::string>>& links) {
  using CreateLinkFn = BOOLEAN(WINAPI*)(LPCSTR, LPCSTR, DWORD);
  static const auto link = reinterpret_cast<CreateLinkFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "CreateSymbolicLinkA")));
  std::vector<std::pair<std::string, std::string>> missing;
  for (const auto& [at, target] : links)
    if (!(link && link(at.c_str(), target.c_str(), 1 /* a folder */) && Exists(at))) missing.emplace_back(at, target);
  return wine::MakeLinks(missing, &gCreateMutex);
}

void RemoveTree(const std::string& folder, bool links) {
  // Linux removes a tree without following the links it holds, loops included.
  if (links && wine::RemoveWithLinks(folder, &gCreateMutex)) return;
  WIN32_FIND_DATAA f;
  HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &f);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = f.cFileName;
      if (name == "." || name == "..") continue;
      const std::string path = folder + "\\" + name;
      if ((f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(f.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        RemoveTree(path, false);
      } else if (f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveDirectoryA(path.c_str());
      } else {
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
      }
    } while (FindNextFileA(h, &f));
    FindClose(h);
  }
  RemoveDirectoryA(folder.c_str());
}

std::mutex gStoreMutex;  // the generator and the file writer work in this process's one store

std::string DrawingText(std::uint32_t seed, GeneratorMix mix) {
  std::lock_guard<std::mutex> lock(gStoreMutex);
  DrawingStore& store = DrawingStore::Get();
  GeneratorOptions o;
  o.seed = seed;
  o.size = kBatchDrawingSize;
  o.mix = mix;
  o.maxDepth = 3;
  const host::ListHandle top = GenerateDrawing(o);
  const std::string text = SerializeDrawing(EncodeDrawing(CaptureDrawing(top)));
  store.Destroy(top);
  return text;
}

// The folder tree of one run: the folder a batch is given, with drawings at three depths (a
// template, a catalogue, plain maps), an image, a drawing cut short, an empty file, a dot file,
// a file that another process holds open so that it cannot be read, a read-only drawing that
// cannot be replaced, and, where the system lets them be made, links: one from deep down back
// to the folder, two in one folder back to that folder itself, and one out of the folder to the
// folder beside it; and beside it that folder, which the batch must not touch.
struct Tree {
  std::string root, batch, outside;
  std::map<std::string, std::string> before;
  HANDLE locked = INVALID_HANDLE_VALUE;
  bool loop = false;

  void Make(const std::string& folder, std::uint32_t seed, GeneratorMix mix, bool withLoop) {
    root = folder;
    if (Exists(root)) RemoveTree(root, true);
    batch = root + "\\batch";
    outside = root + "\\outside";
    for (const std::string& f : {root, batch, batch + "\\sub", batch + "\\sub\\deeper", batch + "\\.dotted", outside})
      CreateDirectoryA(f.c_str(), nullptr);
    const std::string map = DrawingText(seed, mix);
    WriteWhole(batch + "\\MAP.FCT", map);
    WriteWhole(batch + "\\plain.fcw", DrawingText(seed + 1, mix));
    WriteWhole(batch + "\\sub\\SYMS.FSC", DrawingText(seed + 2, mix));
    WriteWhole(batch + "\\sub\\deeper\\deep.fcw", DrawingText(seed + 3, mix));
    WriteWhole(batch + "\\.hidden.fcw", map);
    WriteWhole(batch + "\\.dotted\\inside.fcw", map);
    WriteWhole(batch + "\\locked.fcw", map);
    WriteWhole(batch + "\\broken.fcw", map.substr(0, map.size() / 2));
    WriteWhole(batch + "\\empty.fcw", "");
    WriteWhole(batch + "\\pic.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    WriteWhole(batch + "\\readonly.fcw", DrawingText(seed + 5, mix));
    SetFileAttributesA((batch + "\\readonly.fcw").c_str(), FILE_ATTRIBUTE_READONLY);
    WriteWhole(outside + "\\sentinel.fcw", DrawingText(seed + 4, mix));
    WriteWhole(outside + "\\notes.txt", "not for the batch\r\n");
    if (withLoop) {
      const std::string deeper = batch + "\\sub\\deeper";
      loop = MakeFolderLinks({{batch + "\\sub\\loop", batch},
                              {deeper + "\\a", deeper},
                              {deeper + "\\b", deeper},
                              {batch + "\\out_link", outside}});
    }
    Snapshot(root, before);
    locked = CreateFileA((batch + "\\locked.fcw").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  }

  void Release() {
    if (locked != INVALID_HANDLE_VALUE) CloseHandle(locked);
    locked = INVALID_HANDLE_VALUE;
  }
};

// ---------------------------------------------------------------------------------------------
// Child runs.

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
  int iteration = -1;  // the fuzz round, or -1
};

struct RunResult {
  int exitCode = -1;
  bool timedOut = false;
  bool complete = false;
  std::vector<nlohmann::json> events;
  std::string rawOutput;
  std::vector<std::string> violations;
  std::vector<std::string> crashes;
  int checks = 0;
  int prompts = 0;
  int browses = 0;
  int dialogs = 0;
  bool loads = false;
  bool dialogWithoutDisplay = false;
  std::string commandLine;
  std::string folder;
  std::vector<std::string> notes;

  std::string Signature() const {
    std::vector<std::string> v = violations;
    std::sort(v.begin(), v.end());
    std::string s = std::to_string(exitCode) + (timedOut ? "T" : "") + (complete ? "C" : "");
    for (const std::string& x : v) s += "|" + x;
    return s;
  }
};

// Starts this executable on the run's options and reads its transcript, within the time limit.
void StartChild(const std::string& xp, const RunPlan& job, const Tree& tree, const std::string& script, RunResult& r) {
  const Settings& c = Config();
  std::string line = Quote(SelfPath()) + " --json --validator-child --data " + Quote(DataFolder()) + " --generate " +
                     GeneratorArgument(job.drawing) + " --browse-folder " + Quote(tree.batch);
  std::string plan;
  for (const std::string& e : job.plan) plan += (plan.empty() ? "" : "|") + e;
  line += " --answer-plan " + Quote(plan);
  if (job.inside) line += " --callback-inside";
  if (job.failLoad) line += " --fail-load " + std::to_string(job.failLoad);
  if (job.failSave) line += " --fail-save " + std::to_string(job.failSave);
  if (job.longNames) line += " --long-full-names";
  if (job.guardBefore) line += " --guard-before";
  line += " " + Quote(xp) + " " + Quote(script);
  r.commandLine = line;

  HANDLE readEnd = nullptr, writeEnd = nullptr;
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, FALSE};
  if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) {
    r.crashes.push_back("the validator could not make a pipe");
    return;
  }
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = writeEnd;
  si.hStdError = writeEnd;
  si.hStdInput = nullptr;
  PROCESS_INFORMATION pi{};
  bool started;
  {
    // Only this child may inherit the pipe: it is inheritable just while this one is created.
    std::lock_guard<std::mutex> treeLock(gTreeMutex);
    std::lock_guard<std::mutex> lock(gCreateMutex);
    SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    std::string mutableLine = line;
    started = CreateProcessA(nullptr, mutableLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                             tree.root.c_str(), &si, &pi);
    SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);
  }
  CloseHandle(writeEnd);
  if (!started) {
    CloseHandle(readEnd);
    r.crashes.push_back("the validator could not start " + line + " (error " + std::to_string(GetLastError()) + ")");
    return;
  }
  std::string output;
  if (!CollectChildOutput(pi.hProcess, readEnd, static_cast<DWORD>(c.timeoutMs), output)) {
    r.timedOut = true;
    TerminateProcess(pi.hProcess, 0xDEAD);
    CollectChildOutput(pi.hProcess, readEnd, 5000, output);
  }
  CloseHandle(readEnd);
  DWORD code = 0;
  for (int tries = 0; tries < 100 && !GetExitCodeProcess(pi.hProcess, &code); ++tries) Sleep(10);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  r.exitCode = static_cast<int>(code);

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

std::string Text(const nlohmann::json& e, const char* key) {
  return e.contains(key) && e[key].is_string() ? e[key].get<std::string>() : std::string();
}

using Ranges = ByteRanges;




std::string RangeText(const std::pair<std::uint64_t, std::uint64_t>& r) {
  return "+" + std::to_string(r.first) + "..+" + std::to_string(r.second - 1);
}

// The open drawing's changes, as the host's `changes` event lists them, against what the
// command may change (--allowed-changes). A command the list does not name is not checked; one
// it names may change nothing else.
void JudgeChanges(const RunPlan& job, RunResult& r) {
  const nlohmann::json& allowedAll = Config().allowed;
  if (!allowedAll.is_object() || !allowedAll.contains(job.command)) return;
  const nlohmann::json& allowed = allowedAll[job.command];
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
            r.violations.push_back(job.command + " changed bytes " + RangeText(range) + " of " + kind + " records, which it may not write");
      }
    auto counted = [&](const char* field, const char* verb) {
      if (!e.contains(field) || allowed.value(field == std::string("erased") ? "erase" : "append", false)) return;
      for (const auto& [kind, n] : e[field].items())
        r.violations.push_back(job.command + " " + verb + " " + std::to_string(n.get<int>()) + " " + kind + " record(s), which it may not");
    };
    counted("erased", "erased");
    counted("appended", "appended");
    const std::string fill = allowed.value("fillTable", "none");
    for (const auto& range : RangesOf(e.value("fillTable", nlohmann::json::array()))) {
      if (fill == "any" || (fill == "bitmap sizes" && Inside(range, bitmapSizes))) continue;
      r.violations.push_back(job.command + " changed bytes " + RangeText(range) + " of the fill style table, which it may not write");
    }
  }
}

// The validator's own checks of one finished run; the host's are the violations it reported.
void Judge(const RunPlan& job, const Tree& tree, RunResult& r) {
  std::set<std::string> saved;  // drawings the command saved, as path keys
  int cmdends = 0;
  // What the child finds while it loads and unloads the XP belongs to the load cycles, which
  // report it once; a command's run is held to what happens from its first line on.
  bool started = false;
  auto loadCheck = [](const std::string& what) {
    return what.rfind("unload did not withdraw", 0) == 0 || what.rfind("the record is still registered", 0) == 0;
  };
  for (const nlohmann::json& e : r.events) {
    const std::string event = Text(e, "event");
    if (event == "command") started = true;
    if (event == "violation" && started && !loadCheck(Text(e, "what"))) r.violations.push_back(Text(e, "what"));
    if (event == "summary") r.complete = true;
    if (event == "prompt") ++r.prompts;
    if (event == "browse") ++r.browses;
    if (event == "cmdend" && Text(e, "command") == job.command) ++cmdends;
    if (event == "xp-dialog") {
      ++r.dialogs;
      if (!e.value("display", true)) r.dialogWithoutDisplay = true;
    }
    if (event == "file" && Text(e, "call") == "DLLoad") r.loads = true;
    if (event == "file" && Text(e, "call") == "DLSave" && e.value("ok", false))
      saved.insert(ComparablePath(RealLocation(Text(e, "path"))));
  }
  if (r.dialogWithoutDisplay) return;  // skipped, not judged

  ++r.checks;  // ends by itself, within the time limit
  if (r.timedOut) {
    r.crashes.clear();
    return;
  }
  ++r.checks;  // a complete transcript and a normal exit
  if (!r.complete || (r.exitCode != 0 && r.exitCode != 1)) {
    std::string what = "the run ended abnormally (exit code " + std::to_string(r.exitCode) + ")";
    for (const nlohmann::json& e : r.events)
      if (Text(e, "event") == "crash") what += ": " + Text(e, "what");
    if (!r.complete) what += ", its transcript is incomplete";
    r.crashes.push_back(what);
  }
  ++r.checks;  // the host's contract checks
  ++r.checks;  // exactly one CmdEnd
  if (r.crashes.empty() && cmdends != 1) {
    const bool reported = std::any_of(r.violations.begin(), r.violations.end(),
                                      [](const std::string& v) { return v.find("CmdEnd") != std::string::npos; });
    if (!reported) r.violations.push_back(job.command + " called CmdEnd " + std::to_string(cmdends) + " times");
  }

  JudgeChanges(job, r);

  ++r.checks;  // the run's folder tree: nothing created, changed or lost but what a batch saved
  std::map<std::string, std::string> after;
  {
    std::lock_guard<std::mutex> lock(gTreeMutex);
    Snapshot(tree.root, after);
  }
  auto savedHere = [&](const std::string& path) { return saved.count(ComparablePath(path)) && Below(path, tree.batch); };
  for (const auto& [path, bytes] : tree.before) {
    auto it = after.find(path);
    if (it == after.end()) {
      r.violations.push_back(job.command + " lost the file " + path);
      continue;
    }
    if (it->second == bytes) continue;
    if (!savedHere(path)) {
      r.violations.push_back(job.command + " changed " + path + (Below(path, tree.batch) ? " without saving it as a drawing" : ", outside the folder it was given"));
      continue;
    }
    ++r.checks;  // a saved drawing loads back
    std::string why;
    if (!ReadDrawingFile(path, &why)) r.violations.push_back(job.command + " saved " + path + ", which no longer loads: " + why);
  }
  for (const auto& [path, bytes] : after)
    if (!tree.before.count(path) && !savedHere(path))
      r.violations.push_back(job.command + " created " + path + (Below(path, tree.batch) ? "" : ", outside the folder it was given"));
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
    r.violations.push_back(job.command + " changed the host data folder " + DataFolder());
    gDataBefore = now;  // reported once
  }
}

std::atomic<int> gRunNumber{0};
std::atomic<int> gChildren{0};

RunResult Run(const std::string& xp, const std::string& work, const RunPlan& job) {
  const Settings& c = Config();
  RunResult first;
  for (int attempt = 0; attempt < c.repeat; ++attempt) {
    RunResult r;
    r.folder = work + "\\run" + std::to_string(++gRunNumber);
    Tree tree;
    {
      std::lock_guard<std::mutex> lock(gTreeMutex);
      tree.Make(r.folder, job.drawing.seed + 7919, job.batchMix, job.loop);
    }
    if (job.loop && !tree.loop) r.notes.push_back("the links of the folder tree could not all be made");
    const std::string script = r.folder + "\\script.txt";
    WriteWhole(script, job.command + "\n");
    tree.before[RealLocation(script)] = job.command + "\n";
    ++gChildren;
    StartChild(xp, job, tree, script, r);
    tree.Release();
    Judge(job, tree, r);
    CheckDataFolder(job, r);
    const bool clean = r.violations.empty() && r.crashes.empty() && !r.timedOut;
    if (clean && !c.keep) {
      std::lock_guard<std::mutex> lock(gTreeMutex);
      RemoveTree(r.folder, tree.loop);
    }
    if (attempt == 0) {
      first = std::move(r);
    } else if (r.Signature() != first.Signature()) {
      first.violations.push_back("the same run gave another outcome when repeated (run " + std::to_string(attempt + 1) +
                                 " of " + std::to_string(c.repeat) + ")");
    }
  }
  return first;
}

// ---------------------------------------------------------------------------------------------
// Results.

struct Finding {
  std::string input;
  std::string what;
  std::string replay;
  std::string folder;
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

std::mutex gReportMutex;

std::string Replay(const std::string& xp, const RunPlan& job, std::uint32_t seed) {
  std::string r = "fcw32.exe --validate " + Quote(xp) + " --seed " + std::to_string(seed) + " --only " + job.command;
  if (job.iteration >= 0) r += " --iterations " + std::to_string(job.iteration + 1);
  return r;
}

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
    report.violations.push_back({job.input, v, replay, kept});
    ++totals.violations;
    print("violation", v);
  }
  for (const std::string& v : r.crashes) {
    report.crashes.push_back({job.input, v, replay, kept});
    ++totals.crashes;
    print("crash", v);
  }
  if (r.timedOut) {
    const std::string what = "no end within " + std::to_string(Config().timeoutMs) + " ms; the child was ended";
    report.timeouts.push_back({job.input, what, replay, kept});
    ++totals.timeouts;
    print("timeout", what);
  }
  std::fflush(stdout);
}

void RunAll(const std::string& xp, const std::string& work, std::uint32_t seed, const std::vector<RunPlan>& plans,
            std::map<std::string, CommandReport>& reports, Totals& totals) {
  // Under Wine, a Linux process started from this one (ln, for a tree's links) while other
  // threads wait on their children's pipes and processes can break those threads' handle calls
  // for the rest of the run. The runs whose trees have links therefore come last, one at a
  // time, once no other thread is left.
  std::vector<const RunPlan*> together, alone;
  for (const RunPlan& job : plans) (job.loop ? alone : together).push_back(&job);
  auto runOne = [&](const RunPlan& job) {
    const RunResult r = Run(xp, work, job);
    Record(xp, seed, job, r, reports[job.command], totals);
  };
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    for (std::size_t i; (i = next++) < together.size();) runOne(*together[i]);
  };
  std::vector<std::thread> pool;
  for (int j = 1; j < Config().jobs; ++j) pool.emplace_back(worker);
  worker();
  for (std::thread& t : pool) t.join();
  for (const RunPlan* job : alone) runOne(*job);
}

nlohmann::json FindingsJson(const std::vector<Finding>& findings) {
  nlohmann::json a = nlohmann::json::array();
  for (const Finding& f : findings) {
    nlohmann::json j = {{"input", BytesToUtf8(f.input)}, {"what", BytesToUtf8(f.what)}, {"replay", BytesToUtf8(f.replay)}};
    if (!f.folder.empty()) j["folder"] = BytesToUtf8(f.folder);
    a.push_back(j);
  }
  return a;
}

// ---------------------------------------------------------------------------------------------
// Load cycles.

struct LoadResult {
  bool loaded = false;
  std::vector<std::string> names;
  std::vector<std::string> imports;
  std::vector<std::string> violations;
  std::vector<std::string> importViolations;
  int checks = 0;
};

bool InImage(HMODULE module, const void* address) {
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(module);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(reinterpret_cast<const unsigned char*>(module) + dos->e_lfanew);
  const auto* base = reinterpret_cast<const unsigned char*>(module);
  const auto* a = static_cast<const unsigned char*>(address);
  return a >= base && a < base + nt->OptionalHeader.SizeOfImage;
}

LoadResult LoadCycles(const std::string& xp) {
  LoadResult result;
  Session& s = Session::Get();
  std::vector<std::string> seen;
  int current = 0;
  s.transcript.sink = [&](const nlohmann::json& e) {
    // Printed at once: a load that faults ends this process before anything else is printed.
    if (e.value("event", "") == "violation") {
      seen.push_back(e.value("what", ""));
      std::printf("  load: violation: cycle %d: %s\n", current, e.value("what", "").c_str());
      std::fflush(stdout);
    }
    if (e.value("event", "") == "notice") std::printf("  (%s)\n", e.value("text", "").c_str());
  };
  for (int cycle = 1; cycle <= kLoadCycles; ++cycle) {
    current = cycle;
    s.registered = nullptr;
    s.unregistered = nullptr;
    s.registrations = 0;
    seen.clear();
    HMODULE module = LoadXp(xp);
    if (!module) {
      result.violations.push_back("cycle " + std::to_string(cycle) + ": the XP cannot be loaded");
      break;
    }
    result.loaded = true;
    ++result.checks;  // imports
    if (cycle == 1) {
      result.imports = HostImports(module);
      for (const std::string& v : seen)
        if (v.find("imports") != std::string::npos) result.importViolations.push_back(v);
    }
    for (const std::string& v : seen)
      if (v.find("imports") == std::string::npos) result.violations.push_back("cycle " + std::to_string(cycle) + ": " + v);
    ++result.checks;  // registration record
    ++result.checks;  // command table
    const host::PluginRegistration* r = s.registered;
    if (r) {
      auto bad = [&](const std::string& what) {
        result.violations.push_back("cycle " + std::to_string(cycle) + ": " + what);
        std::printf("  load: violation: cycle %d: %s\n", cycle, BytesToUtf8(what).c_str());
      };
      if (!InImage(module, r)) bad("the registration record does not lie in the XP's own storage");
      const std::vector<std::string> names = s.CommandNames();
      std::set<std::string> unique;
      for (const std::string& n : names) {
        if (n.empty()) continue;
        if (!unique.insert(n).second) bad("the command name " + n + " is registered twice");
        if (Upper(n) != n) bad("the command name " + n + " is not in capitals; what users type is matched in capitals");
        if (n.find_first_of(" \t") != std::string::npos) bad("the command name \"" + n + "\" holds a blank");
      }
      if (names.empty()) bad("the command table names no command");
      if (r->handlers.get())
        for (std::size_t i = 0; i <= names.size() && i < host::kHandlerSlots; ++i) {
          const void* h = reinterpret_cast<const void*>(r->handlers.get()[i]);
          if (h && !InImage(module, h)) bad("handler slot " + std::to_string(i) + " points outside the XP");
        }
      if (cycle == 1)
        result.names = names;
      else if (names != result.names)
        bad("the command table differs from the one of the first load");
    }
    seen.clear();
    ++result.checks;  // the unload withdraws the registered record
    UnloadXp(module);
    for (const std::string& v : seen) result.violations.push_back("cycle " + std::to_string(cycle) + ": " + v);
  }
  s.transcript.sink = nullptr;
  s.registered = nullptr;
  return result;
}

// ---------------------------------------------------------------------------------------------
// The run.

std::vector<std::string> Plan(std::size_t length, std::size_t at = std::string::npos, const std::string& entry = "") {
  std::vector<std::string> plan(length, "good");
  if (at < length) plan[at] = entry;
  return plan;
}

int Validate(const std::vector<std::string>& positional) {
  Settings& c = Config();
  if (positional.size() != 1) {
    std::fprintf(stderr, "usage: fcw32.exe --validate [--seed N] [--iterations N] [--repeat N] [--report FILE] "
                         "[--timeout MS] [--size N] [--only CMD,...] [--jobs N] [--work DIR] [--keep-work] XP.dll\n");
    return 2;
  }
  const std::string xp = FullPath(positional[0]);
  const std::uint32_t seed = c.seed ? *c.seed : (GetTickCount() ^ (GetCurrentProcessId() << 16));
  const bool display = HaveDisplay();
  std::printf("validating %s\nseed %u (replay: fcw32.exe --validate %s --seed %u --iterations %d)\n", xp.c_str(), seed,
              Quote(xp).c_str(), seed, c.iterations);
  std::fflush(stdout);

  Totals totals;
  const LoadResult load = LoadCycles(xp);
  totals.checks += load.checks;
  totals.violations += static_cast<int>(load.violations.size() + load.importViolations.size());
  std::printf("load: %d cycles, %zu commands, %zu imports from fcw32.exe\n", kLoadCycles, load.names.size(),
              load.imports.size());
  if (!load.loaded) {
    std::printf("the XP cannot be loaded\n");
    return 2;
  }

  // A folder of its own for this validation: runs must never find the files of another.
  std::string work;
  const std::string base = c.work.empty() ? SelfPath().substr(0, SelfPath().find_last_of('\\')) + "\\validator-work"
                                          : FullPath(c.work) + "\\validation";
  if (!c.work.empty()) CreateDirectoryA(FullPath(c.work).c_str(), nullptr);
  for (int n = 1; work.empty() && n < 10000; ++n)
    if (CreateDirectoryA((base + "-" + std::to_string(n)).c_str(), nullptr)) work = FullPath(base + "-" + std::to_string(n));
  if (work.empty()) {
    std::printf("cannot make a work folder beside %s\n", base.c_str());
    return 2;
  }
  Snapshot(DataFolder(), gDataBefore);

  std::vector<std::string> commands;
  for (const std::string& n : load.names)
    if (c.only.empty() || c.only.count(Upper(n))) commands.push_back(n);
  std::map<std::string, CommandReport> reports;
  for (const std::string& n : commands) reports[n];

  GeneratorOptions drawing;
  drawing.seed = seed;
  drawing.size = c.size;
  constexpr std::size_t kPlanLength = 8;

  // First runs: good answers, which show what each command asks for.
  std::map<std::string, RunResult> firsts;
  {
    std::vector<RunPlan> plans;
    for (const std::string& n : commands) plans.push_back({n, "good answers", drawing, GeneratorMix::Mixed, Plan(kPlanLength)});
    std::mutex m;
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
      for (std::size_t i; (i = next++) < plans.size();) {
        RunResult r = Run(xp, work, plans[i]);
        std::lock_guard<std::mutex> lock(m);
        firsts[plans[i].command] = r;
      }
    };
    std::vector<std::thread> pool;
    for (int j = 1; j < c.jobs; ++j) pool.emplace_back(worker);
    worker();
    for (std::thread& t : pool) t.join();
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
      Record(xp, seed, job, r, report, totals);
    }
  }

  // Edge answers, cancels, folder answers and injected faults.
  std::vector<RunPlan> plans;
  for (const std::string& n : commands) {
    const CommandReport& report = reports[n];
    if (!report.skipped.empty()) continue;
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
  for (int it = 0; it < c.iterations; ++it) {
    GeneratorOptions fuzz = drawing;
    fuzz.seed = seed + 1 + static_cast<std::uint32_t>(it);
    fuzz.mix = GeneratorMix::Fuzz;
    for (std::size_t i = 0; i < commands.size(); ++i) {
      const std::string& n = commands[i];
      if (!reports[n].skipped.empty() || reports[n].dialog) continue;
      std::vector<std::string> plan;
      for (std::size_t k = 0; k < kPlanLength; ++k) plan.push_back(kClasses[(it * 7 + i + k * 3) % kClasses.size()]);
      if (it == 0) plan = Plan(kPlanLength);
      RunPlan job{n, "fuzz round " + std::to_string(it + 1) + " (drawing " + GeneratorArgument(fuzz) + ")", fuzz,
                   GeneratorMix::Fuzz, plan, it % 2 == 1};
      job.iteration = it;
      // The links matter to the commands that search folders. Under Wine every tree with links
      // costs a Linux process started from this one, which now and then upsets the pipes and
      // file calls of its other threads: every eighth round has them.
      job.loop = reports[n].browses > 0 && it % 8 == 0;
      job.guardBefore = it % 2 == 1;
      plans.push_back(job);
    }
  }
  RunAll(xp, work, seed, plans, reports, totals);

  if (!c.keep) {
    // Folders of failed runs stay for a look; the work folder goes once it is empty.
    RemoveDirectoryA(work.c_str());
  }
  if (Exists(work)) std::printf("run folders kept in %s\n", work.c_str());

  nlohmann::json commandsJson = nlohmann::json::object();
  for (const std::string& n : commands) {
    const CommandReport& r = reports[n];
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
    commandsJson[BytesToUtf8(n)] = j;
    std::printf("%-20s %3d runs %4d checks  %zu violations  %zu crashes  %zu timeouts%s\n", n.c_str(), r.runs, r.checks,
                r.violations.size(), r.crashes.size(), r.timeouts.size(), r.skipped.empty() ? "" : "  (skipped: dialog, no display)");
  }
  nlohmann::json loadJson = {{"cycles", kLoadCycles}, {"checks", load.checks}, {"commands", load.names},
                             {"violations", load.violations}};
  nlohmann::json importsJson = {{"names", load.imports}, {"violations", load.importViolations}};
  nlohmann::json report = {{"xp", BytesToUtf8(xp)},
                           {"seed", seed},
                           {"iterations", c.iterations},
                           {"repeat", c.repeat},
                           {"size", c.size},
                           {"display", display},
                           {"replay", "fcw32.exe --validate " + BytesToUtf8(Quote(xp)) + " --seed " + std::to_string(seed) +
                                          " --iterations " + std::to_string(c.iterations)},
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
  if (!c.report.empty()) {
    if (!WriteWhole(c.report, report.dump(2) + "\n")) std::printf("cannot write the report %s\n", c.report.c_str());
  }
  std::printf("checks %d, runs %d, inputs %d, fuzz runs %d (%d rounds): %d violations, %d crashes, %d timeouts\n",
              totals.checks, totals.runs, totals.inputs, totals.fuzzRuns, c.iterations, totals.violations, totals.crashes,
              totals.timeouts);
  if (totals.violations || totals.crashes || totals.timeouts)
    std::printf("FAILED; replay with: fcw32.exe --validate %s --seed %u --iterations %d\n", Quote(xp).c_str(), seed,
                c.iterations);
  std::fflush(stdout);
  return totals.violations || totals.crashes || totals.timeouts ? 1 : 0;
}

Registrar gValidate(HostOption{"--validate", "", "check the XP as a whole instead of running a script (host/README.md, Validator)",
                               [](const std::string&) {
  Config().on = true;
  RunMode() = Validate;
}});
Registrar gSeed(HostOption{"--seed", "N", "(--validate) the seed of every generated drawing and fuzz round",
                           [](const std::string& v) {
  char* end = nullptr;
  const unsigned long long n = std::strtoull(v.c_str(), &end, 10);
  if (end == v.c_str() || *end || n > 0xFFFFFFFFull) {
    std::fprintf(stderr, "fcw32: --seed needs a number from 0 to 4294967295\n");
    std::exit(2);
  }
  Config().seed = static_cast<std::uint32_t>(n);
}});
Registrar gIterations(HostOption{"--iterations", "N", "(--validate) fuzz rounds over every command (2)",
                                 [](const std::string& v) { Config().iterations = Positive("--iterations", v, 0); }});
Registrar gRepeat(HostOption{"--repeat", "N", "(--validate) run each input N times; outcomes must agree (1)",
                             [](const std::string& v) { Config().repeat = Positive("--repeat", v, 1); }});
Registrar gReport(HostOption{"--report", "FILE", "(--validate) write the JSON report to FILE",
                             [](const std::string& v) { Config().report = v; }});
Registrar gTimeout(HostOption{"--timeout", "MS", "(--validate) time limit of one command run (30000)",
                              [](const std::string& v) { Config().timeoutMs = Positive("--timeout", v, 100); }});
Registrar gSize(HostOption{"--size", "N", "(--validate) top-level entities of the generated drawings (120)",
                           [](const std::string& v) { Config().size = static_cast<std::size_t>(Positive("--size", v, 0)); }});
Registrar gOnly(HostOption{"--only", "CMD,...", "(--validate) check only these commands",
                           [](const std::string& v) {
  std::size_t from = 0;
  for (;;) {
    const std::size_t comma = v.find(',', from);
    const std::string name = Upper(v.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
    if (!name.empty()) Config().only.insert(name);
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
}});
Registrar gJobs(HostOption{"--jobs", "N", "(--validate) child runs at a time (1)",
                           [](const std::string& v) { Config().jobs = Positive("--jobs", v, 1); }});
Registrar gWork(HostOption{"--work", "DIR", "(--validate) folder for the runs' folder trees",
                           [](const std::string& v) { Config().work = v; }});
Registrar gAllowed(HostOption{"--allowed-changes", "FILE",
                              "(--validate) what each command may change in the open drawing (JSON, host/README.md)",
                              [](const std::string& path) {
  std::string text;
  try {
    if (!ReadWhole(path, text)) throw std::runtime_error("cannot be read");
    Config().allowed = nlohmann::json::parse(text);
    if (!Config().allowed.is_object()) throw std::runtime_error("is not a JSON object");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fcw32: --allowed-changes %s: %s\n", path.c_str(), e.what());
    std::exit(2);
  }
}});
Registrar gKeep(HostOption{"--keep-work", "", "(--validate) keep every run's folder tree",
                           [](const std::string&) { Config().keep = true; }});

// --generate-tree: the folder tree of a validator run, links and all, made for a session of
// its own, so that a batch can be tried on it (or a finding replayed) by hand.
struct TreeRequest {
  std::uint32_t seed = 1;
  GeneratorMix mix = GeneratorMix::Mixed;
  std::string folder;
};
std::optional<TreeRequest>& RequestedTree() {
  static std::optional<TreeRequest> request;
  return request;
}
Tree& SessionTree() {
  static Tree tree;
  return tree;
}

// SEED[:MIX]:DIR. DIR may hold colons of its own (Z:\maps): the seed is the digits before the
// first colon, and MIX is taken only when it is one of the two names.
std::optional<TreeRequest> ParseTreeArgument(const std::string& v, std::string* why) {
  TreeRequest r;
  const std::size_t colon = v.find(':');
  if (colon == std::string::npos || colon == 0 || v.find_first_not_of("0123456789") != colon) {
    *why = "give SEED[:MIX]:DIR, SEED a number";
    return std::nullopt;
  }
  try {
    const unsigned long long seed = std::stoull(v.substr(0, colon));
    if (seed > 0xFFFFFFFFull) throw std::out_of_range("seed");
    r.seed = static_cast<std::uint32_t>(seed);
  } catch (const std::exception&) {
    *why = "the seed must be 0 to 4294967295";
    return std::nullopt;
  }
  std::string rest = v.substr(colon + 1);
  for (const auto& [name, mix] : {std::pair<const char*, GeneratorMix>{"mixed:", GeneratorMix::Mixed},
                                  std::pair<const char*, GeneratorMix>{"fuzz:", GeneratorMix::Fuzz}})
    if (rest.rfind(name, 0) == 0) {
      r.mix = mix;
      rest = rest.substr(std::string(name).size());
    }
  if (rest.empty()) {
    *why = "no folder given";
    return std::nullopt;
  }
  // The tree is made afresh; a folder already there is never emptied for it.
  if (Exists(rest)) {
    *why = rest + " is already there: give a folder that does not exist yet";
    return std::nullopt;
  }
  r.folder = rest;
  return r;
}

Registrar gTreeOption(HostOption{"--generate-tree", "SEED[:MIX]:DIR",
                                 "make a validator run's folder tree in DIR from SEED (MIX mixed or fuzz), links and all; "
                                 "DIR\\batch is the folder to give a batch",
                                 [](const std::string& v) {
  std::string why;
  RequestedTree() = ParseTreeArgument(v, &why);
  if (!RequestedTree()) {
    std::fprintf(stderr, "fcw32: --generate-tree %s: %s\n", v.c_str(), why.c_str());
    std::exit(2);
  }
}});

Registrar gTreeAtStart(std::function<void()>([] {
  AtStart().push_back([] {
    if (!RequestedTree()) return;
    const TreeRequest& r = *RequestedTree();
    Tree& tree = SessionTree();
    tree.Make(FullPath(r.folder), r.seed, r.mix, true);
    Session::Get().Notice("generated folder tree " + tree.root + " from seed " + std::to_string(r.seed) +
                          ": give a batch " + tree.batch +
                          (tree.loop ? "; it holds links back into itself and one out of it"
                                     : "; its links could not all be made"));
  });
  // The drawing held open without sharing is let go when the session ends.
  AtEnd().push_back([] { SessionTree().Release(); });
}));

}  // namespace

}  // namespace standin
