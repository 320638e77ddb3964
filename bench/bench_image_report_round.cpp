// The IRDM round: the command against everything the host must do for it, part by part, and
// against the straightforward algorithm the indexed design replaced.
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_rounds.h"
#include "bench/bench_runs.h"
#include "image_report/image_report.h"
#include "plugin/commands.h"
#include "plugin/message_texts.h"

namespace bench {
namespace {

// What the host's parts work on, set before each round.
const ImageRoundData* gData = nullptr;
// Filled by ImageReportRound from one run of the command and then left alone, because WindowLines
// hands out pointers into these strings during every timed run.
std::vector<std::string> gLines;  // the window's lines as the command wrote them

std::uint32_t XP_HOSTCALL Nothing(std::uint32_t, void*, void*, std::uint32_t) { return 0; }

// Descends depth first: an entity's sub-list is scanned with this same callback before the scan
// moves on to the next entity, so nested sub-lists at any depth are reached.
std::uint32_t XP_HOSTCALL WalkAll(std::uint32_t, void* entity, void*, std::uint32_t) {
  if (const host::ListHandle sub = DLGetSubList(entity)) DLScan(sub, WalkAll, 0, nullptr, 0);
  return 0;
}

void TopLevelWalk() { DLScan(0, Nothing, host::kScanList, nullptr, 0); }
void FullWalk() { DLScan(0, WalkAll, host::kScanList, nullptr, 0); }
// The expanded name is thrown away, since only the time of the call counts here. A name referenced
// five times is expanded five times.
void FullNames() {
  for (const std::string& name : gData->references) {
    char full[host::kPathBuffer];
    _FullFileName(name.c_str(), full);
  }
}
// The names are expanded already, so no _FullFileName time enters this part. The result of stat is
// ignored because a missing file is part of the measured work too.
void UniqueChecks() {
  for (const std::string& name : gData->uniqueExpanded) {
    struct stat status;
    stat(name.c_str(), &status);
  }
}

// The record as the command passes it, with the command's own window callback: the host calls
// it once the command has ended, as it does after IRDM.
host::TextWinRecord* WindowRecord() {
  // A static local is built once, on the first call, and keeps its address afterwards. The record
  // and the callback in it therefore outlive the command that passed them.
  static host::TextWinRecord record = [] {
    host::TextWinRecord r{};
    r.size.set(sizeof r);
    r.title.set(xp::text::kImageReportTitle);
    r.callback.set(xp::ImageReportWindowCallback.get());
    for (const host::TextWinWord& w : host::kTextWinWords) (r.*w.field).set(w.value);
    // The table holds each float as its bit pattern, and bit_cast puts exactly those bits into the
    // record. A plain conversion would turn the integer's value into a float instead.
    for (const host::TextWinFloat& f : host::kTextWinFloats) (r.*f.field).set(std::bit_cast<float>(f.bits));
    return r;
  }();
  return &record;
}

// Replays gLines with one _FormSt call for each, after opening the window with the record
// SeedReport also uses. The text is ready beforehand, so no sorting or classifying is timed here.
void WindowLines() {
  _TextWin(WindowRecord());
  for (const std::string& line : gLines) {
    const host::MessageArgs words[3] = {
        static_cast<host::MessageArgs>(reinterpret_cast<std::uintptr_t>(xp::text::kReportLine)),
        static_cast<host::MessageArgs>(reinterpret_cast<std::uintptr_t>(line.c_str())), host::kTypeText2};
    _FormSt(words, host::kFormTextWindow);
  }
}

// The parts are template arguments, so each combination is a plain function that fits a command
// handler without captured state. The comma fold runs them from left to right, and CmdEnd follows
// the last one.
template <void (*... Parts)()>
std::uint32_t XP_HOSTCALL HostParts() {
  (Parts(), ...);
  CmdEnd();
  return 0;
}

// The window's text back into the lines the command wrote: each line ends in CR LF, and a
// section heading begins with one of its own ("\r\nUnknown:").
std::vector<std::string> LinesOf(const std::string& window) {
  // For example, "A\r\n\r\nUnknown:\r\n  x\r\n" gives "A", "\r\nUnknown:" and "  x". The empty
  // piece after "A" is held in pending and put in front of the next line that has text, so
  // replaying the lines keeps the blank line before the heading.
  std::vector<std::string> lines;
  std::string pending;
  for (std::size_t from = 0; from < window.size();) {
    std::size_t end = window.find("\r\n", from);
    // Text without a final CR LF still counts as a line. The next start then lies past the end of
    // the window, which stops the loop.
    if (end == std::string::npos) end = window.size();
    const std::string piece = window.substr(from, end - from);
    from = end + 2;
    if (piece.empty()) {
      pending += "\r\n";
      continue;
    }
    lines.push_back(pending + piece);
    pending.clear();
  }
  return lines;
}

// --- The algorithm as first written -------------------------------------------------------
// Every reference a record of its own on the heap with a fixed 260-byte path, the used styles
// searched linearly for every fill entry, one _FullFileName and one file check per reference,
// every prefix of every add-on tried for every file (ClassifyImage), the sections as strings.

struct SeedRef {
  std::int32_t style = 0;
  bool found = false;
  char path[host::kPathBuffer] = {};
};
using SeedList = std::vector<SeedRef*>;

// The list holds raw pointers and does not free them. SeedReport deletes the records of both its
// lists before it ends.
void AppendSeed(SeedList& list, std::int32_t style, const char* name) {
  auto* ref = new SeedRef;
  ref->style = style;
  // At most kPathBuffer - 1 characters are copied. The last byte keeps the zero from the member's
  // initializer, so a longer name is cut but still terminated.
  std::strncpy(ref->path, name, host::kPathBuffer - 1);
  list.push_back(ref);
}

// The context is SeedReport's table of 2048 flags. The range check keeps a negative or larger
// style from writing outside it, and a style used by many entities sets the same flag again.
std::uint32_t XP_HOSTCALL SeedMark(std::uint32_t, void* entity, void* context, std::uint32_t) {
  const int style = host::entity::FillStyle::read(entity);
  if (style >= 0 && style < 2048) static_cast<unsigned char*>(context)[style] = 1;
  return 0;
}

// Adds an entity's own references before those of its sub-list. The same context goes down with
// the recursion, so nested references join the one list in walking order.
std::uint32_t XP_HOSTCALL SeedCollect(std::uint32_t, void* entity, void* context, std::uint32_t) {
  SeedList& images = *static_cast<SeedList*>(context);
  const auto* e = static_cast<const unsigned char*>(entity);
  const std::size_t size = host::entity::Length::read(e);
  auto custom = [&](std::uint8_t subKind) {
    // The length is tested first, so in a record too short to hold a sub-kind the later fields are
    // not read at all.
    return size > host::entity::SubKind::offset && host::entity::Kind::read(e) == host::entity::kSpecial &&
           host::entity::Tag::read(e) == host::entity::kCustomTag && host::entity::SubKind::read(e) == subKind;
  };
  if (custom(host::image::kSubKind)) AppendSeed(images, 0, reinterpret_cast<const char*>(e + host::image::kPathOffset));
  if (custom(host::effect::kSubKind)) {
    const char* name = reinterpret_cast<const char*>(e + host::effect::Name::offset);
    // The comparison is exact, including case. The four names differ, so an effect adds one
    // texture path at most.
    for (const char* texture : {"Displace", "Edge Striping", "Texturize", "Texture Overblend"})
      if (std::strcmp(name, texture) == 0)
        AppendSeed(images, 0, reinterpret_cast<const char*>(e + host::effect::kTexturePathOffset));
  }
  if (const host::ListHandle sub = DLGetSubList(entity)) DLScan(sub, SeedCollect, 0, context, 0);
  return 0;
}

void SeedLine(const std::string& line) {
  const host::MessageArgs words[3] = {
      static_cast<host::MessageArgs>(reinterpret_cast<std::uintptr_t>(xp::text::kReportLine)),
      static_cast<host::MessageArgs>(reinterpret_cast<std::uintptr_t>(line.c_str())), host::kTypeText2};
  _FormSt(words, host::kFormTextWindow);
}

// Works in phases that depend on each other: used styles, bitmap fills of those styles, references
// in entities, file checks, classification, then output. Output has to come last because it reads
// the used flags and file lists of the add-on table, which must be complete before the first line
// is written.
std::uint32_t XP_HOSTCALL SeedReport() {
  xp::AddonTable table = xp::LoadAddonTable();
  unsigned char usedTable[2048] = {};
  DLScan(0, SeedMark, 0, usedTable, 0);
  SeedList used;
  // Going through the flags lists every used style once, in ascending order, however many entities
  // share it.
  for (int i = 0; i < 2048; ++i)
    if (usedTable[i]) AppendSeed(used, i, "");
  SeedList images;
  const auto* block = static_cast<const unsigned char*>(DLGetIBAdr(0, 7));
  // Entries vary in length, so each one's own length leads to the next, and a length of zero marks
  // the end of the block.
  for (const unsigned char* entry = block + host::fill::kFirstEntry; host::fill::Length::read(entry) != 0;
       entry += host::fill::Length::read(entry)) {
    const std::int32_t style = host::fill::StyleNumber::read(entry);
    bool isUsed = false;
    // The search does not stop at a match: 100 fill entries against 50 used styles cost 5000
    // comparisons.
    for (const SeedRef* u : used)
      if (u->style == style) isUsed = true;
    // The file name's place is relative to the entry: the data offset stored in the entry, plus
    // the fixed offset of the name within bitmap data.
    if (isUsed && host::fill::Kind::read(entry) == host::fill::kBitmap)
      AppendSeed(images, style, reinterpret_cast<const char*>(entry + host::fill::DataOffset::read(entry) +
                                                               host::fill::kBitmapFileOffset));
  }
  DLScan(0, SeedCollect, 0, &images, 0);
  for (SeedRef* ref : images) {
    char full[host::kPathBuffer];
    _FullFileName(ref->path, full);
    struct stat status;
    // The check uses the expanded name, while the stored name in ref->path is the one classified
    // and printed later.
    ref->found = stat(full, &status) == 0;
  }
  std::vector<std::string> unknown, missing;
  for (const SeedRef* ref : images) {
    if (ref->found) {
      if (!xp::ClassifyImage(ref->path, table)) unknown.emplace_back(ref->path);
    } else {
      missing.emplace_back(ref->path);
      xp::ClassifyImage(ref->path, table);  // IRDM: missing files mark their add-on too
    }
  }
  // Sorting keeps duplicates, so a file referenced twice also gets two lines in its section.
  std::sort(unknown.begin(), unknown.end());
  std::sort(missing.begin(), missing.end());
  _TextWin(WindowRecord());
  for (const xp::AddonEntry& entry : table) {
    if (!entry.used) continue;
    SeedLine(entry.name);
    for (const std::string& f : entry.files) SeedLine("  " + f);
  }
  if (!unknown.empty()) SeedLine(xp::text::kUnknownHeading);
  for (const std::string& f : unknown) SeedLine("  " + f);
  if (!missing.empty()) SeedLine(xp::text::kMissingHeading);
  for (const std::string& f : missing) SeedLine("  " + f);
  for (SeedRef* ref : used) delete ref;
  for (SeedRef* ref : images) delete ref;
  CmdEnd();
  return 0;
}

// The part's time goes into command_, while baseline_ is copied from the whole round. The ratio is
// thus the part's share: 20 ms of an 80 ms baseline shows as 0.25. The row passed in must already
// have its baseline measured.
Row PartRow(const std::string& name, const Row& of, std::size_t size, std::size_t records, int repeat,
            host::CommandHandler part, const std::string& note) {
  Row row{name, size, "records", records, of.baseline};
  row.baseline_ = of.baseline_;
  for (int i = 0; i < repeat; ++i) row.command_.Take(RunCommand("PART", part));
  row.note = note;
  return row;
}

}  // namespace

void ImageReportRound(const Options& o, std::size_t size, std::size_t records, const ImageRoundData& data) {
  gData = &data;
  const std::size_t refs = data.references.size();
  const std::size_t unique = data.uniqueExpanded.size();
  // The window's lines come from one run of the command; every run after it must write the same.
  ResetStatCalls();
  RunCommand("IRDM", xp::ImageReportDetailAssociateHandler);
  const std::string window = LastObserved().window;
  gLines = LinesOf(window);

  Row row{"IRDM", size, "records", records, "host's share (the five parts below)"};
  std::size_t statCalls = 0;
  std::uint64_t digest = 0;
  Pair(row, o.repeat,
       [&](int) {
         // The counter is cleared before each run and read right after it, so statCalls covers a
         // single run and not the baseline's own checks.
         ResetStatCalls();
         const Sample s = RunCommand("IRDM", xp::ImageReportDetailAssociateHandler);
         statCalls = StatCalls();
         digest = TextDigest(LastObserved().window);
         return s;
       },
       [&](int) {
         return RunCommand("BASELINE", HostParts<TopLevelWalk, FullWalk, FullNames, UniqueChecks, WindowLines>);
       });
  // With 500 references to 60 distinct expanded names, the command must make exactly 60 file
  // checks. Any other number throws and ends the run.
  Agree("IRDM " + std::to_string(size) + " file checks", statCalls, unique);
  Agree("IRDM " + std::to_string(size) + " window", Hex(digest), Hex(TextDigest(window)));
  Agree("IRDM " + std::to_string(size) + " window of the host's parts", Hex(TextDigest(LastObserved().window)),
        Hex(TextDigest(window)));
  row.references = refs;
  row.note = std::to_string(refs) + " refs, " + std::to_string(statCalls) + " stat calls for " + std::to_string(unique) +
             " unique names, " + std::to_string(gLines.size()) + " window lines; baseline peak: the host's window text";

  Row old{"(IRDM: walk + unique file checks)", size, "records", records, "walk + unique file checks"};
  // The command's measurement is copied, not repeated, so this row and the main one differ only in
  // their baseline.
  old.command_ = row.command_;
  for (int i = 0; i < o.repeat; ++i) old.baseline_.Take(RunCommand("BASELINE", HostParts<FullWalk, UniqueChecks>));
  old.note = "IRDM against the baseline it had before the host's other parts were counted";

  std::vector<Row> parts;
  parts.push_back(PartRow("(top-level walk)", row, size, records, o.repeat, HostParts<TopLevelWalk>,
                          "the walk for the used fill styles, bare"));
  parts.push_back(PartRow("(full walk)", row, size, records, o.repeat, HostParts<FullWalk>,
                          "the walk into every sub-list, bare"));
  parts.push_back(PartRow("(_FullFileName per reference)", row, size, records, o.repeat, HostParts<FullNames>,
                          std::to_string(refs) + " expansions"));
  parts.push_back(PartRow("(unique file checks)", row, size, records, o.repeat, HostParts<UniqueChecks>,
                          std::to_string(unique) + " stat calls"));
  parts.push_back(PartRow("(window lines)", row, size, records, o.repeat, HostParts<WindowLines>,
                          "_TextWin and " + std::to_string(gLines.size()) + " _FormSt lines"));
  double sum = 0;
  // A part's own time is in command_. Its baseline_ holds the time of all the parts together and
  // would be counted once per row.
  for (const Row& p : parts) sum += p.command_.seconds;
  char summed[96];
  std::snprintf(summed, sizeof summed, "; the parts alone sum to %.0f ms", sum * 1000);
  row.note += summed;

  Row seed{"(IRDM, first algorithm)", size, "records", records, row.baseline};
  seed.baseline_ = row.baseline_;
  std::size_t seedCalls = 0;
  for (int i = 0; i < o.repeat; ++i) {
    ResetStatCalls();
    seed.command_.Take(RunCommand("SEED", SeedReport));
    seedCalls = StatCalls();
    // Each run is compared with the window from the start of the round, so the time of an
    // algorithm that gives different text never reaches the tables.
    Agree("IRDM " + std::to_string(size) + " window of the first algorithm", Hex(TextDigest(LastObserved().window)),
          Hex(TextDigest(window)));
  }
  char seedNote[200];
  std::snprintf(seedNote, sizeof seedNote,
                "a linear prefix scan per file, one file check per reference (%zu stat calls), a heap record per "
                "reference: %.2fx IRDM's time",
                seedCalls, seed.command_.seconds / row.command_.seconds);
  seed.note = seedNote;

  // Rows are added only once all checks have passed and the notes are complete, and the tables
  // print them in this order. Names that begin with a parenthesis get no baseline line of their
  // own in the table of times per unit.
  gRows.push_back(row);
  gRows.push_back(old);
  for (const Row& p : parts) gRows.push_back(p);
  gRows.push_back(seed);
  Result("IRDM " + std::to_string(size) + ": window " + Hex(digest) + ", " + std::to_string(statCalls) +
         " stat calls, " + std::to_string(unique) + " unique expanded names");
  // The data belongs to the caller, so the pointer is not kept beyond the round.
  gData = nullptr;
}

}  // namespace bench
