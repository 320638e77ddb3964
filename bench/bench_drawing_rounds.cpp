// The drawing rounds: IRDM (bench_image_report_round.cpp), SYMCOUNT and SCALEDRAWING on one
// generated drawing, each next to the host's bare work on it.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "bench/bench_rounds.h"
#include "bench/bench_runs.h"
#include "host/api/transform.h"
#include "host/api/undo.h"
#include "host/drawings/drawing_store.h"
#include "host/drawings/entity_builders.h"
#include "host/drawings/generator.h"
#include "host/session/host_root.h"
#include "host/session/registry.h"
#include "plugin/commands.h"
#include "scaling/finite_scale.h"

namespace bench {
namespace {

// The host's bare work, each as a command of its own so that it runs under the same checks.

float gBaselineFactor = 1;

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

// The walks a factor over 1 makes the host do before the undo mark, so that the command can
// refuse a factor that would make a value infinite: every entity the transform pass reaches with
// its sub-lists, then the specials. Bare: the callbacks read nothing.
std::uint32_t XP_HOSTCALL DescendBare(std::uint32_t, void* entity, void*, std::uint32_t) {
  if (const host::ListHandle sub = DLGetSubList(entity)) DLScan(sub, DescendBare, 0x800, nullptr, 0);
  return 0;
}

std::uint32_t XP_HOSTCALL RangeWalksAlone() {
  DLScan(0, DescendBare, 0x800, nullptr, 0);
  DLScan(0, Nothing, 0x80000, nullptr, 0);
  CmdEnd();
  return 0;
}

float gRangeFactor = 2.0f;

// The command's own range check alone, host walks included.
std::uint32_t XP_HOSTCALL RangeCheckAlone() {
  if (!xp::ScaleKeepsValuesFinite(gRangeFactor)) std::fprintf(stderr, "the range check refused %g\n", gRangeFactor);
  CmdEnd();
  return 0;
}

std::vector<std::string> gEffectNames;  // the top-level effects' names, which SCALEDRAWING writes out

std::uint32_t XP_HOSTCALL DebugOutputAlone() {
  for (const std::string& name : gEffectNames) OutputDebugStringA(name.c_str());
  CmdEnd();
  return 0;
}

// ------------------------------------------------------------------------------------------
// The open drawing of one round and what it references.

struct Walked {
  std::size_t records = 0;
  std::size_t uniqueStored = 0;
  ImageRoundData images;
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
  standin::DrawingStore& store = standin::Host::Get().store;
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
  std::set<std::string> stored(names.begin(), names.end()), expanded;
  w.uniqueStored = stored.size();
  for (const std::string& n : stored) {
    char full[host::kPathBuffer] = {};
    _FullFileName(n.c_str(), full);
    expanded.insert(full);
  }
  w.images.uniqueExpanded.assign(expanded.begin(), expanded.end());
  w.images.references = std::move(names);
  return w;
}

}  // namespace

void DrawingRound(const Options& o, std::size_t size) {
  standin::DrawingStore& store = standin::Host::Get().store;
  const ImageNamePool pool(o.seed, PoolSizeFor(size));
  EnsureImageFiles(standin::DataFolder(), pool);

  double t = Now();
  standin::GeneratorOptions g;
  g.seed = o.seed;
  g.size = size;
  const host::ListHandle top =
      UsePoolNames(standin::GenerateDrawing(standin::Host::Get().store, g), pool, o.seed, standin::DataFolder());
  const host::ListHandle previous = store.open();
  store.SetOpen(top);
  if (previous) store.Destroy(previous);
  const Walked w = Inspect(top);
  Progress("size " + std::to_string(size) + ": " + std::to_string(w.records) + " records, " +
           std::to_string(w.images.references.size()) + " image references (" + std::to_string(w.uniqueStored) +
           " stored names, " + std::to_string(w.images.uniqueExpanded.size()) + " expanded), made in " + std::to_string(Now() - t) + " s");

  if (Wanted(o, "IRDM")) ImageReportRound(o, size, w.records, w.images);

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
    float fastestFactor = 2.0f;
    Pair(row, o.repeat,
         [&](int i) {
           const Sample s = RunCommand("SCALEDRAWING", xp::ScaleDrawing, {factor(i) == 2.0f ? "2" : "0.5"});
           debugTexts = LastObserved().debugTexts;
           if (fastest == 0 || s.seconds < fastest) {
             fastest = s.seconds;
             fastestFactor = factor(i);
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
    // Filled in below, once the range check that runs before the mark has been measured.
    Row debug{"(debugger output)", size, "records", w.records, "bare _ETran pass"};
    debug.baseline_ = row.baseline_;
    for (int i = 0; i < o.repeat; ++i) debug.command_.Take(RunCommand("DEBUGOUTPUT", DebugOutputAlone));
    Row walks{"(two more walks)", size, "records", w.records, "bare _ETran pass"};
    walks.baseline_ = row.baseline_;
    for (int i = 0; i < o.repeat; ++i) walks.command_.Take(RunCommand("WALKS", TwoWalksAlone));
    Row range{"(range check walks)", size, "records", w.records, "bare _ETran pass"};
    range.baseline_ = row.baseline_;
    for (int i = 0; i < o.repeat; ++i) range.command_.Take(RunCommand("RANGEWALKS", RangeWalksAlone));
    Row check{"(range check)", size, "records", w.records, "bare _ETran pass"};
    check.baseline_ = row.baseline_;
    gRangeFactor = fastestFactor;
    for (int i = 0; i < o.repeat; ++i) check.command_.Take(RunCommand("RANGECHECK", RangeCheckAlone));
    // What is left once the host's parts are taken out: the transform pass and the XP's own work.
    const double base = row.baseline_.seconds;
    // The range check runs before the undo mark, so it is taken from the whole run, not from the
    // part after the mark; a run by 0.5 checks only the settings, one walk of the specials.
    const double rangeWalks = fastestFactor > 1.0f ? range.command_.seconds : walks.command_.seconds / 2;
    const double markAlone = std::max(0.0, undoInFastest - check.command_.seconds);
    undo.command_.Take(Sample{markAlone, row.command_.peakBytes});
    char own[320];
    std::snprintf(own, sizeof own, "%zu effect names to the debugger output; after the undo mark %.2fx, without "
                  "the debugger output as well %.2fx, without the two walks as well %.2fx; the whole run without "
                  "the undo mark, the debugger output and every host walk %.2fx", debugTexts,
                  afterUndoInFastest / base, (afterUndoInFastest - debug.command_.seconds) / base,
                  (afterUndoInFastest - debug.command_.seconds - walks.command_.seconds) / base,
                  (fastest - markAlone - debug.command_.seconds - walks.command_.seconds - rangeWalks) /
                      base);
    row.note = own;
    walks.note = "two bare top-level walks, as the effect and settings steps make";
    range.note = "before the undo mark, for a factor over 1: the walk with every sub-list and the specials' walk, bare";
    undo.note = "the stand-in's MarkUndoAdd (a copy of the drawing) inside the fastest SCALEDRAWING run, the range check before it taken out";
    check.note = "the command's own check that no value would become infinite, alone, by " +
                 std::string(fastestFactor > 1.0f ? "2" : "0.5") + " as in the fastest run";
    debug.note = "OutputDebugStringA of the same " + std::to_string(gEffectNames.size()) + " names alone";
    gRows.push_back(row);
    gRows.push_back(undo);
    gRows.push_back(debug);
    gRows.push_back(walks);
    gRows.push_back(check);
    gRows.push_back(range);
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

}  // namespace bench
