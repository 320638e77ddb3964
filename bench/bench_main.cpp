// xptools_bench.exe: what each command costs next to the host's own bare work on the same data,
// side by side in one run, at growing drawing sizes.
//
//   xptools_bench.exe [--sizes 1000,10000,100000,1000000] [--seed N] [--repeat N]
//                     [--only IRDM,SYMCOUNT,SCALEDRAWING,CN,MCN,FINDFILES] [--data DIR]
//
// Per size S (top-level entities of a drawing generated from the seed, mixed families, with
// sub-lists) the benchmark runs:
// - IRDM on that drawing, 200 add-ons of 10 prefixes, image references drawn from a pool of S/16
//   names (found and claimed, found and unknown, missing, the same file under two spellings),
//   against one walk of the drawing with its sub-lists and one file-status call per unique
//   expanded name;
// - SYMCOUNT against the walk of the drawing and of every symbol's sub-list;
// - SCALEDRAWING against the bare _ETran pass over the same entities (and, beside it, the host's
//   parts of the command measured alone: the stand-in's undo mark, which copies the whole
//   drawing, the debugger output of the effect names, and the two further top-level walks);
// - CN on S groups, each with a note in a sub-list of its own (half of them erased), against a
//   plain walk that erases the same notes and appends the same note;
// - MCN over S/500 drawing files against loading and saving the same files;
// - FindFiles over a tree of S/20 entries against a bare FindFirstFileA/FindNextFileA walk.
// Every time is the best of --repeat runs (more for the quick SYMCOUNT and FindFiles pairs),
// command and baseline alternating. Nothing is asserted about times; a broken host contract, or
// a result of a command that differs from what its straightforward version gives (the SYMCOUNT
// message, CN's drawing, the IRDM file checks, SCALEDRAWING and MCN leaving their data as they
// found it), ends the run with status 1.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
// After windows.h, whose types it uses.
#include <psapi.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "bench/bench_memory.h"
#include "bench/bench_runs.h"
#include "host/drawings/drawing_store.h"
#include "host/drawings/entity_builders.h"
#include "host/windows/folder_browser.h"
#include "host/drawings/generator.h"
#include "host/session/registry.h"
#include "host/session/session.h"
#include "host/api/transform.h"
#include "host/api/undo.h"
#include "plugin/commands.h"
#include "startup_macros/find_files.h"

namespace standin {
std::string& DataFolder();  // host/api/files.cpp
}  // namespace standin

namespace {

using namespace bench;

struct Options {
  std::vector<std::size_t> sizes = {1000, 10000, 100000, 1000000};
  std::uint32_t seed = 1;
  int repeat = 3;
  std::set<std::string> only;
  std::string data;
};

struct Best {
  double seconds = 0;
  std::int64_t peakBytes = 0;
  int runs = 0;
  void Take(const Sample& s) {
    seconds = runs == 0 ? s.seconds : std::min(seconds, s.seconds);
    peakBytes = std::max(peakBytes, s.peakBytes);
    ++runs;
  }
};

struct Row {
  Row(std::string name, std::size_t drawingSize, std::string unitName, std::size_t count, std::string bare)
      : command(std::move(name)), size(drawingSize), unit(std::move(unitName)), units(count), baseline(std::move(bare)) {}
  std::string command;
  std::size_t size = 0;  // top-level entities of the drawing of this round
  std::string unit;      // what `units` counts
  std::size_t units = 0;
  std::string baseline;
  Best command_, baseline_;
  std::string note;
  std::size_t references = 0;  // IRDM: the image references of the drawing
  double Ratio() const { return baseline_.seconds > 0 ? command_.seconds / baseline_.seconds : 0; }
};

std::vector<Row> gRows;

// ------------------------------------------------------------------------------------------
// The host's bare work, each as a command of its own so that it runs under the same checks.

std::vector<std::string> gUniqueExpanded;
std::vector<std::string> gBatchPaths;
float gBaselineFactor = 1;

std::uint32_t XP_HOSTCALL WalkAll(std::uint32_t, void* entity, void*, std::uint32_t) {
  if (const host::ListHandle sub = DLGetSubList(entity)) DLScan(sub, WalkAll, 0, nullptr, 0);
  return 0;
}

std::uint32_t XP_HOSTCALL ImageReportBaseline() {
  DLScan(0, WalkAll, 0, nullptr, 0);
  for (const std::string& name : gUniqueExpanded) {
    struct stat status;
    stat(name.c_str(), &status);
  }
  CmdEnd();
  return 0;
}

std::uint32_t XP_HOSTCALL Nothing(std::uint32_t, void*, void*, std::uint32_t) { return 0; }

// The symbol count done the plain way: each symbol's sub-list walked up to its first marker
// that decides (bit 0x8000, or a bit of 0x2004), where the command's walk must stop too.
struct Counts {
  std::int32_t symbols = 0;
  std::int32_t varicolor = 0;
} gCounts;

std::uint32_t XP_HOSTCALL FirstDecidingMarker(std::uint32_t, void* entity, void*, std::uint32_t) {
  const auto* e = static_cast<const unsigned char*>(entity);
  if (host::entity::Kind::read(e) != host::entity::kSpecial || host::entity::Tag::read(e) != 0xA00B ||
      host::entity::SubKind::read(e) != 0x61)
    return 0;
  std::uint32_t flags;
  std::memcpy(&flags, e + 33, sizeof flags);
  if (flags & 0x8000) {
    --gCounts.symbols;
    return 1;
  }
  if (flags & 0x2004) {
    --gCounts.symbols;
    ++gCounts.varicolor;
    return 1;
  }
  return 0;
}

std::uint32_t XP_HOSTCALL WalkSymbols(std::uint32_t, void* entity, void*, std::uint32_t) {
  if (host::entity::Kind::read(entity) == host::entity::kSymbol) {
    ++gCounts.symbols;
    if (const host::ListHandle sub = DLGetSubList(entity)) DLScan(sub, FirstDecidingMarker, 0x81000, nullptr, 0);
  }
  return 0;
}

std::uint32_t XP_HOSTCALL SymbolCountBaseline() {
  gCounts = {};
  DLScan(0, WalkSymbols, 0x81000, nullptr, 0);
  CmdEnd();
  return 0;
}

// CN done the plain way: every note whose name begins with one of the four words erased, at any
// depth, then the Castle note appended at the top level.
constexpr const char* kStartupRemovalWords[] = {"Resize", "Template", "OnNewMacro", "OnOpenMacro"};
constexpr char kCastleMacro[] =
    "SYMICONMR\r\nSYMICONFLOAD Castle\r\nMENUDM @castle_nav.mnu\r\nCATALOG @Symbols\\Castles\\Castle 3D Walls.FSC\r\n";

std::uint32_t XP_HOSTCALL EraseStartupNotes(std::uint32_t, void* entity, void*, std::uint32_t) {
  if (host::entity::Kind::read(entity) == host::entity::kNote) {
    const char* name = static_cast<const char*>(entity) + host::note::Name::offset;
    for (const char* word : kStartupRemovalWords)
      if (std::strncmp(name, word, std::strlen(word)) == 0) {
        DLErase(entity);
        return 0;
      }
  }
  if (const host::ListHandle sub = DLGetSubList(entity)) DLScan(sub, EraseStartupNotes, 0, nullptr, 0);
  return 0;
}

std::uint32_t XP_HOSTCALL CastleNotesBaseline() {
  DLScan(0, EraseStartupNotes, 0, nullptr, 0);
  const standin::Bytes note = standin::MakeNote("OnOpenMacro", kCastleMacro);
  void* record = std::malloc(note.size());
  std::memcpy(record, note.data(), note.size());
  _GetCStuff(record);
  DLApnd(0, record);
  CmdEnd();
  return 0;
}

std::uint32_t XP_HOSTCALL TransformAll(std::uint32_t, void* entity, void*, std::uint32_t) {
  if (host::entity::Kind::read(entity) != host::entity::kSymbol) _ETran(entity);
  return 0;
}

std::uint32_t XP_HOSTCALL ScaleBaseline() {
  _CTMI2();
  _CTMS2(gBaselineFactor, gBaselineFactor);
  DLScan(0, TransformAll, 0x800, nullptr, 0);
  CmdEnd();
  return 0;
}

// The two further top-level walks SCALEDRAWING makes (effects, then settings), bare.
std::uint32_t XP_HOSTCALL TwoWalksAlone() {
  DLScan(0, Nothing, 0x80000, nullptr, 0);
  DLScan(0, Nothing, 0x80000, nullptr, 0);
  CmdEnd();
  return 0;
}

std::vector<std::string> gEffectNames;  // the top-level effects' names, which SCALEDRAWING writes out

std::uint32_t XP_HOSTCALL DebugOutputAlone() {
  for (const std::string& name : gEffectNames) OutputDebugStringA(name.c_str());
  CmdEnd();
  return 0;
}

std::uint32_t XP_HOSTCALL LoadSaveBaseline() {
  for (const std::string& path : gBatchPaths)
    if (const host::ListHandle list = DLLoad(path.c_str(), host::kLoadFlags)) {
      DLSave(list, path.c_str());
      DLDestroy(list);
    }
  CmdEnd();
  return 0;
}

// The bare enumeration FindFiles is compared with: every entry of the tree, folders entered,
// names beginning with a full stop passed over.
void Enumerate(const std::string& folder, std::size_t& files, std::vector<std::string>* paths) {
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA((folder + "\\*.*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (entry.cFileName[0] == '.') continue;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      Enumerate(folder + "\\" + entry.cFileName, files, paths);
    } else {
      ++files;
      if (paths) paths->push_back(folder + "\\" + entry.cFileName);
    }
  } while (FindNextFileA(search, &entry));
  FindClose(search);
}

// ------------------------------------------------------------------------------------------
// The open drawing of one round and what it references.

struct Walked {
  std::size_t records = 0;
  std::size_t references = 0;
  std::size_t uniqueStored = 0;
};

void CountRecords(standin::DrawingStore& store, host::ListHandle list, std::size_t& n) {
  for (standin::Record* r : store.Entities(list)) {
    ++n;
    if (r->subList) CountRecords(store, r->subList, n);
  }
}

bool IsCustom(const unsigned char* e, std::size_t size, std::uint8_t subKind) {
  return size > host::entity::SubKind::offset && host::entity::Kind::read(e) == host::entity::kSpecial &&
         host::entity::Tag::read(e) == host::entity::kCustomTag && host::entity::SubKind::read(e) == subKind;
}

// The references as the image report collects them, found independently of the XP's code:
// bitmap fills of the styles top-level entities use, then image and texture files at any depth.
void CollectNames(standin::DrawingStore& store, host::ListHandle list, std::vector<std::string>& names) {
  const auto& textures = standin::TextureEffectNames();
  for (standin::Record* r : store.Entities(list)) {
    const unsigned char* e = r->data();
    if (IsCustom(e, r->size(), host::image::kSubKind))
      names.emplace_back(reinterpret_cast<const char*>(e + host::image::kPathOffset));
    if (IsCustom(e, r->size(), host::effect::kSubKind) && r->size() >= host::effect::Name::end) {
      const char* name = reinterpret_cast<const char*>(e + host::effect::Name::offset);
      const std::string effect(name, strnlen(name, host::effect::Name::width));
      if (std::find(textures.begin(), textures.end(), effect) != textures.end())
        names.emplace_back(reinterpret_cast<const char*>(e + host::effect::kTexturePathOffset));
    }
    if (r->subList) CollectNames(store, r->subList, names);
  }
}

Walked Inspect(host::ListHandle top) {
  standin::DrawingStore& store = standin::DrawingStore::Get();
  Walked w;
  CountRecords(store, top, w.records);
  std::vector<std::string> names;
  std::set<int> used;
  gEffectNames.clear();
  for (standin::Record* r : store.Entities(top)) {
    used.insert(host::entity::FillStyle::read(r->data()));
    if (IsCustom(r->data(), r->size(), host::effect::kSubKind)) {
      const char* name = reinterpret_cast<const char*>(r->data() + host::effect::Name::offset);
      gEffectNames.emplace_back(name, strnlen(name, std::min(host::effect::Name::width, r->size() - host::effect::Name::offset)));
    }
  }
  const unsigned char* table = store.DrawingOf(top)->fillTable->data();
  for (const unsigned char* entry = table + host::fill::kFirstEntry; host::fill::Length::read(entry) != 0;
       entry += host::fill::Length::read(entry))
    if (host::fill::Kind::read(entry) == host::fill::kBitmap && used.count(host::fill::StyleNumber::read(entry)))
      names.emplace_back(reinterpret_cast<const char*>(entry + host::fill::DataOffset::read(entry) +
                                                       host::fill::kBitmapFileOffset));
  CollectNames(store, top, names);
  w.references = names.size();
  std::set<std::string> stored(names.begin(), names.end()), expanded;
  w.uniqueStored = stored.size();
  for (const std::string& n : stored) {
    char full[host::kPathBuffer] = {};
    _FullFileName(n.c_str(), full);
    expanded.insert(full);
  }
  gUniqueExpanded.assign(expanded.begin(), expanded.end());
  return w;
}

// FNV-1a over the open drawing's records and fill style table, to show what a command left.
std::uint64_t DrawingDigest(host::ListHandle list, std::uint64_t h = 14695981039346656037ull) {
  standin::DrawingStore& store = standin::DrawingStore::Get();
  auto mix = [&h](const unsigned char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  };
  for (standin::Record* r : store.Entities(list)) {
    mix(r->data(), r->size());
    if (r->subList) h = DrawingDigest(r->subList, h);
  }
  return h;
}

std::uint64_t FilesDigest(const std::vector<std::string>& paths) {
  std::uint64_t h = 14695981039346656037ull;
  for (const std::string& p : paths) {
    std::FILE* f = std::fopen(p.c_str(), "rb");
    if (!f) continue;
    for (int c; (c = std::fgetc(f)) != EOF;) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    std::fclose(f);
  }
  return h;
}

std::uint64_t TextDigest(const std::string& text) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  return h;
}

std::string Hex(std::uint64_t v) {
  char text[24];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

// ------------------------------------------------------------------------------------------

bool Wanted(const Options& o, const std::string& command) { return o.only.empty() || o.only.count(command); }

void Progress(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

// Runs command and baseline `repeat` times each, alternating which goes first. A pair that
// changes nothing (`extend`) and is quick goes on for up to 15 runs or 3 seconds, so that the
// best of its runs is not one lucky or unlucky moment of a shared machine.
template <typename Command, typename Baseline>
void Pair(Row& row, int repeat, Command command, Baseline baseline, bool extend = false) {
  const double start = Now();
  for (int i = 0; i < repeat || (extend && i < 15 && Now() - start < 3.0); ++i) {
    if (i % 2 == 0) {
      row.baseline_.Take(baseline(i));
      row.command_.Take(command(i));
    } else {
      row.command_.Take(command(i));
      row.baseline_.Take(baseline(i));
    }
  }
  Progress("  " + row.command + ": " + std::to_string(row.command_.seconds * 1000) + " ms, baseline " +
           std::to_string(row.baseline_.seconds * 1000) + " ms");
}

std::vector<std::string> gResults;  // what each command produced, as digests

void Result(const std::string& text) {
  gResults.push_back(text);
  Progress("  " + text);
}

// A command's result against what the straightforward version gives: a difference ends the run.
template <typename T>
void Agree(const std::string& what, const T& command, const T& plain) {
  if (!(command == plain)) {
    std::ostringstream s;
    s << what << ": the command gives " << command << ", the straightforward version " << plain;
    throw std::runtime_error(s.str());
  }
}

void DrawingRound(const Options& o, std::size_t size) {
  standin::DrawingStore& store = standin::DrawingStore::Get();
  const ImageNamePool pool(o.seed, PoolSizeFor(size));
  EnsureImageFiles(standin::DataFolder(), pool);

  double t = Now();
  standin::GeneratorOptions g;
  g.seed = o.seed;
  g.size = size;
  const host::ListHandle top = UsePoolNames(standin::GenerateDrawing(g), pool, o.seed, standin::DataFolder());
  const host::ListHandle previous = store.open();
  store.SetOpen(top);
  if (previous) store.Destroy(previous);
  const Walked w = Inspect(top);
  Progress("size " + std::to_string(size) + ": " + std::to_string(w.records) + " records, " +
           std::to_string(w.references) + " image references (" + std::to_string(w.uniqueStored) + " stored names, " +
           std::to_string(gUniqueExpanded.size()) + " expanded), made in " + std::to_string(Now() - t) + " s");

  if (Wanted(o, "IRDM")) {
    Row row{"IRDM", size, "records", w.records, "walk + unique file checks"};
    std::size_t statCalls = 0;
    std::uint64_t digest = 0;
    Pair(row, o.repeat,
         [&](int) {
           ResetStatCalls();
           const Sample s = RunCommand("IRDM", xp::ImageReportDetailAssociateHandler);
           statCalls = StatCalls();
           digest = TextDigest(LastObserved().window);
           return s;
         },
         [&](int) { return RunCommand("BASELINE", ImageReportBaseline); });
    Agree("IRDM " + std::to_string(size) + " file checks", statCalls, gUniqueExpanded.size());
    row.references = w.references;
    row.note = std::to_string(w.references) + " refs, " + std::to_string(statCalls) + " stat calls for " +
               std::to_string(gUniqueExpanded.size()) + " unique names";
    gRows.push_back(row);
    Result("IRDM " + std::to_string(size) + ": window " + Hex(digest) + ", " + std::to_string(statCalls) +
           " stat calls, " + std::to_string(gUniqueExpanded.size()) + " unique expanded names");
  }

  if (Wanted(o, "SYMCOUNT")) {
    Row row{"SYMCOUNT", size, "records", w.records, "walk + symbol sub-list walks"};
    std::string message;
    Pair(row, o.repeat,
         [&](int) {
           const Sample s = RunCommand("SYMCOUNT", xp::SymbolCount);
           message = LastObserved().message;
           return s;
         },
         [&](int) { return RunCommand("BASELINE", SymbolCountBaseline); }, true);
    Agree("SYMCOUNT " + std::to_string(size) + " message", message,
          "Symbol Count: " + std::to_string(gCounts.symbols) + "\nVaricolor Count: " + std::to_string(gCounts.varicolor));
    for (char& c : message)
      if (c == '\n') c = ' ';
    gRows.push_back(row);
    Result("SYMCOUNT " + std::to_string(size) + ": " + message);
  }

  if (Wanted(o, "SCALEDRAWING")) {
    // Factors 2 and 0.5 in turn (powers of two: the drawing comes back to its own values), the
    // same sequence for the command and for its baseline.
    auto factor = [](int i) { return i % 2 == 0 ? 2.0f : 0.5f; };
    Row row{"SCALEDRAWING", size, "records", w.records, "bare _ETran pass"};
    const std::uint64_t unscaled = DrawingDigest(top);
    std::size_t debugTexts = 0;
    // The undo mark of the fastest run, timed inside it: the stand-in's copy of the drawing costs
    // what the memory it lands in costs at that moment, so it is not measured apart.
    double fastest = 0, undoInFastest = 0, afterUndoInFastest = 0;
    Pair(row, o.repeat,
         [&](int i) {
           const Sample s = RunCommand("SCALEDRAWING", xp::ScaleDrawing, {factor(i) == 2.0f ? "2" : "0.5"});
           debugTexts = LastObserved().debugTexts;
           if (fastest == 0 || s.seconds < fastest) {
             fastest = s.seconds;
             undoInFastest = LastObserved().undoMarkedAt - LastObserved().answeredAt;
             afterUndoInFastest = LastObserved().endedAt - LastObserved().undoMarkedAt;
           }
           standin::UndoHistory::Get().Clear();
           standin::Transformations::Get().calls.clear();
           return s;
         },
         [&](int i) {
           gBaselineFactor = factor(i);
           const Sample s = RunCommand("BASELINE", ScaleBaseline);
           standin::Transformations::Get().calls.clear();
           return s;
         });
    Row undo{"(undo mark)", size, "records", w.records, "bare _ETran pass"};
    undo.baseline_ = row.baseline_;
    undo.command_.Take(Sample{undoInFastest, row.command_.peakBytes});
    Row debug{"(debugger output)", size, "records", w.records, "bare _ETran pass"};
    debug.baseline_ = row.baseline_;
    for (int i = 0; i < o.repeat; ++i) debug.command_.Take(RunCommand("DEBUGOUTPUT", DebugOutputAlone));
    Row walks{"(two more walks)", size, "records", w.records, "bare _ETran pass"};
    walks.baseline_ = row.baseline_;
    for (int i = 0; i < o.repeat; ++i) walks.command_.Take(RunCommand("WALKS", TwoWalksAlone));
    // What is left once the host's parts are taken out: the transform pass and the XP's own work.
    const double base = row.baseline_.seconds;
    char own[240];
    std::snprintf(own, sizeof own, "%zu effect names to the debugger output; after the undo mark %.2fx, without "
                  "the debugger output as well %.2fx, without the two walks as well %.2fx", debugTexts,
                  afterUndoInFastest / base, (afterUndoInFastest - debug.command_.seconds) / base,
                  (afterUndoInFastest - debug.command_.seconds - walks.command_.seconds) / base);
    row.note = own;
    walks.note = "two bare top-level walks, as the effect and settings steps make";
    undo.note = "the stand-in's MarkUndoAdd (a copy of the drawing) inside the fastest SCALEDRAWING run";
    debug.note = "OutputDebugStringA of the same " + std::to_string(gEffectNames.size()) + " names alone";
    gRows.push_back(row);
    gRows.push_back(undo);
    gRows.push_back(debug);
    gRows.push_back(walks);
    // Runs by 2 and by 0.5 in turn: after an even number of each the drawing is as it was (the
    // factors are powers of two), so an odd number gets one more of each, by 0.5, unmeasured.
    if (row.command_.runs % 2 == 1) {
      RunCommand("SCALEDRAWING", xp::ScaleDrawing, {"0.5"});
      gBaselineFactor = 0.5f;
      RunCommand("BASELINE", ScaleBaseline);
      standin::UndoHistory::Get().Clear();
      standin::Transformations::Get().calls.clear();
    }
    Agree("SCALEDRAWING " + std::to_string(size) + " drawing after scaling back", Hex(DrawingDigest(top)), Hex(unscaled));
    Result("SCALEDRAWING " + std::to_string(size) + ": drawing " + Hex(DrawingDigest(top)) + " after " +
           std::to_string(o.repeat) + " runs each");
  }

  // The next round's drawing is made from nothing.
  const host::ListHandle empty = store.NewDrawing();
  store.SetOpen(empty);
  store.Destroy(top);
}

// CN on a drawing of `size` groups, each with its own sub-list holding one note: half of the
// notes are named to be removed (as the words, or names that begin with them), half not (names
// that only look alike). Every run works on the drawing made afresh, so each erases as many.
host::ListHandle NestedNotes(std::size_t size) {
  static const char* const kNames[] = {"OnOpenMacro", "Notes", "Template 2", "onopenmacro", "Resize 2x",
                                       "Templ", "OnNewMacroX", "Legend"};
  standin::DrawingStore& store = standin::DrawingStore::Get();
  const host::ListHandle top = store.NewDrawing();
  const standin::Bytes group = standin::MakeGeometry(3, {{0.0f, 0.0f}, {1.0f, 1.0f}});
  for (std::size_t i = 0; i < size; ++i) {
    standin::Record* owner = store.Append(top, group);
    store.Append(store.NewSubList(owner), standin::MakeNote(kNames[i % 8], "note " + std::to_string(i)));
  }
  return top;
}

void NotesRound(const Options& o, std::size_t size) {
  if (!Wanted(o, "CN")) return;
  standin::DrawingStore& store = standin::DrawingStore::Get();
  auto fresh = [&] {
    const host::ListHandle previous = store.open();
    store.SetOpen(NestedNotes(size));
    if (previous) store.Destroy(previous);
  };
  Row row{"CN", size, "records", 2 * size, "plain walk + erase + append"};
  std::uint64_t byCommand = 0, byBaseline = 0;
  Pair(row, o.repeat,
       [&](int) {
         fresh();
         const Sample s = RunCommand("CN", xp::CastleNotes);
         byCommand = DrawingDigest(0);
         return s;
       },
       [&](int) {
         fresh();
         const Sample s = RunCommand("BASELINE", CastleNotesBaseline);
         byBaseline = DrawingDigest(0);
         return s;
       });
  Agree("CN " + std::to_string(size) + " drawing", Hex(byCommand), Hex(byBaseline));
  row.note = std::to_string(size) + " notes, each in a sub-list of its own, half of them erased";
  gRows.push_back(row);
  Result("CN " + std::to_string(size) + ": drawing " + Hex(byCommand));
  const host::ListHandle empty = store.NewDrawing();
  const host::ListHandle previous = store.open();
  store.SetOpen(empty);
  if (previous) store.Destroy(previous);
}

void FileRounds(const Options& o, std::size_t size) {
  if (Wanted(o, "MCN")) {
    const std::size_t files = std::max<std::size_t>(2, size / 500);
    const std::string folder = EnsureBatchFolder(standin::DataFolder(), o.seed, files);
    std::size_t found = 0;
    gBatchPaths.clear();
    Enumerate(folder, found, &gBatchPaths);
    // A first, unmeasured run gives every file its notes: from then on a run writes each file
    // as it found it, for the command and for the bare load and save alike.
    RunCommand("MCN", xp::CastleFolderNotes, {folder});
    const std::uint64_t noted = FilesDigest(gBatchPaths);
    Row row{"MCN", size, "files", files, "bare load + save"};
    Pair(row, o.repeat, [&](int) { return RunCommand("MCN", xp::CastleFolderNotes, {folder}); },
         [&](int) { return RunCommand("BASELINE", LoadSaveBaseline); });
    row.note = std::to_string(gBatchPaths.size()) + " files listed (" + std::to_string(gBatchPaths.size() - files) +
               " pictures)";
    gRows.push_back(row);
    // Once every file has its notes, MCN writes each as it found it, as the bare load and save do.
    const std::uint64_t h = FilesDigest(gBatchPaths);
    Agree("MCN " + std::to_string(files) + " files' contents after the runs", Hex(h), Hex(noted));
    Result("MCN " + std::to_string(files) + " files: contents " + Hex(h));
  }

  if (Wanted(o, "FINDFILES")) {
    const std::size_t entries = std::max<std::size_t>(50, size / 20);
    const std::string folder = EnsureSearchTree(standin::DataFolder(), entries);
    std::size_t bareFiles = 0, foundFiles = 0;
    Row row{"FindFiles", size, "entries", entries, "bare FindFirstFileA/FindNextFileA"};
    Pair(row, o.repeat,
         [&](int) {
           std::vector<std::string> paths;
           const Sample s = RunPlain([&] { xp::FindFiles(paths, true, folder + "\\*.*"); });
           foundFiles = paths.size();
           return s;
         },
         [&](int) {
           bareFiles = 0;
           return RunPlain([&] { Enumerate(folder, bareFiles, nullptr); });
         },
         true);
    if (foundFiles != bareFiles)
      throw std::runtime_error("FindFiles listed " + std::to_string(foundFiles) + " files, the tree holds " +
                               std::to_string(bareFiles));
    row.note = std::to_string(foundFiles) + " files";
    gRows.push_back(row);
  }
}

std::string Millis(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, seconds < 0.01 ? "%.3f" : seconds < 1 ? "%.2f" : "%.0f", seconds * 1000);
  return text;
}

std::string Megabytes(std::int64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / (1024.0 * 1024.0));
  return text;
}

void PrintTables(const Options& o) {
  std::printf("\n## Command time against the host's bare work (best of %d runs or more)\n\n", o.repeat);
  std::printf("| size | command | units | command ms | baseline | baseline ms | ratio | peak extra MB (command / baseline) | notes |\n");
  std::printf("|---:|---|---:|---:|---|---:|---:|---:|---|\n");
  for (const Row& r : gRows)
    std::printf("| %zu | %s | %zu %s | %s | %s | %s | %.2f | %s / %s | %s |\n", r.size, r.command.c_str(), r.units,
                r.unit.c_str(), Millis(r.command_.seconds).c_str(), r.baseline.c_str(), Millis(r.baseline_.seconds).c_str(),
                r.Ratio(), Megabytes(r.command_.peakBytes).c_str(), Megabytes(r.baseline_.peakBytes).c_str(),
                r.note.c_str());

  std::printf("\n## Time per unit as the size grows (microseconds; x: against the size before)\n\n");
  std::vector<std::string> commands;
  std::vector<std::size_t> sizes;
  for (const Row& r : gRows) {
    if (std::find(commands.begin(), commands.end(), r.command) == commands.end()) commands.push_back(r.command);
    if (std::find(sizes.begin(), sizes.end(), r.size) == sizes.end()) sizes.push_back(r.size);
  }
  std::printf("| command | per |");
  for (std::size_t s : sizes) std::printf(" %zu |", s);
  std::printf("\n|---|---|");
  for (std::size_t i = 0; i < sizes.size(); ++i) std::printf("---:|");
  std::printf("\n");
  for (const std::string& c : commands) {
    for (int baseline = 0; baseline < 2; ++baseline) {
      if (baseline && c.front() == '(') continue;
      std::string unit;
      for (const Row& r : gRows)
        if (r.command == c) unit = r.unit == "records" ? "record" : r.unit == "files" ? "file" : "entry";
      std::printf("| %s | %s |", baseline ? ("baseline of " + c).c_str() : c.c_str(), unit.c_str());
      double previous = 0;
      bool first = true;
      for (std::size_t s : sizes) {
        const Row* row = nullptr;
        for (const Row& r : gRows)
          if (r.command == c && r.size == s) row = &r;
        if (!row) {
          std::printf(" |");
          continue;
        }
        const double per = (baseline ? row->baseline_.seconds : row->command_.seconds) * 1e6 / std::max<std::size_t>(row->units, 1);
        if (first)
          std::printf(" %.3f |", per);
        else
          std::printf(" %.3f (x%.2f) |", per, previous > 0 ? per / previous : 0);
        previous = per;
        first = false;
      }
      std::printf("\n");
    }
  }
  std::printf("\nA record is any entity, sub-lists included.\n");

  // The sorted sections grow with the references as n log n: per reference, and per reference
  // and log2 of the references.
  std::printf("\n## IRDM per image reference\n\n| size | references | command us per ref | baseline us per ref | command ns per ref and log2(refs) |\n|---:|---:|---:|---:|---:|\n");
  for (const Row& r : gRows)
    if (r.command == "IRDM" && r.references > 1) {
      const double n = static_cast<double>(r.references);
      std::printf("| %zu | %zu | %.3f | %.3f | %.2f |\n", r.size, r.references, r.command_.seconds * 1e6 / n,
                  r.baseline_.seconds * 1e6 / n, r.command_.seconds * 1e9 / (n * std::log2(n)));
    }

  std::printf("\n## Results\n\n");
  for (const std::string& r : gResults) std::printf("- %s\n", r.c_str());
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  std::printf("\nProcess peak: %s MB committed, %s MB working set.\n",
              Megabytes(static_cast<std::int64_t>(counters.PeakPagefileUsage)).c_str(),
              Megabytes(static_cast<std::int64_t>(counters.PeakWorkingSetSize)).c_str());
}

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (;;) {
    const std::size_t comma = text.find(',', from);
    parts.push_back(text.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
    if (comma == std::string::npos) return parts;
    from = comma + 1;
  }
}

Options Parse(int argc, char** argv) {
  Options o;
  char self[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
  const std::string exe(self, n);
  o.data = exe.substr(0, exe.find_last_of('\\')) + "\\bench-data";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--sizes" && hasValue) {
      o.sizes.clear();
      for (const std::string& s : Split(argv[++i])) o.sizes.push_back(std::stoul(s));
    } else if (arg == "--seed" && hasValue) {
      o.seed = static_cast<std::uint32_t>(std::stoul(argv[++i]));
    } else if (arg == "--repeat" && hasValue) {
      o.repeat = std::max(1, std::stoi(argv[++i]));
    } else if (arg == "--only" && hasValue) {
      for (std::string s : Split(argv[++i])) {
        for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        o.only.insert(s);
      }
    } else if (arg == "--data" && hasValue) {
      o.data = argv[++i];
    } else {
      throw std::invalid_argument("usage: xptools_bench.exe [--sizes N,...] [--seed N] [--repeat N] "
                                  "[--only IRDM,SYMCOUNT,SCALEDRAWING,CN,MCN,FINDFILES] [--data DIR]");
    }
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  try {
    const Options o = Parse(argc, argv);
    // The records of a million entities need the heap, not a page and a guard page each; and
    // the per-command byte snapshots would copy the whole drawing around every run.
    standin::DrawingStore::Get().guardPages = false;
    for (const standin::HostOption& option : standin::HostOptions())
      if (option.name == "--no-byte-check") option.apply("");
    InstallSink();
    standin::InstallFolderBrowser(GetModuleHandleA(nullptr));
    CountStatCalls();
    MakeFolders(o.data);
    standin::DataFolder() = o.data;
    WriteFile(o.data + "\\ImageReport.xml", AddonConfiguration());
    Progress("data folder " + o.data + ", seed " + std::to_string(o.seed));
    for (std::size_t size : o.sizes) {
      if (Wanted(o, "IRDM") || Wanted(o, "SYMCOUNT") || Wanted(o, "SCALEDRAWING")) DrawingRound(o, size);
      NotesRound(o, size);
      FileRounds(o, size);
    }
    PrintTables(o);
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "xptools_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
