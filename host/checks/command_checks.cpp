// Checks around every command: what the XP must leave as it found it (the C locale, the
// floating-point control words, the current directory), and which bytes of the open drawing it
// changed. The `changes` event lists, per record kind, the byte ranges that differ afterwards,
// so that tests can hold each command to exactly the fields it may write.
#include <windows.h>

#include <clocale>
#include <cstring>
#include <float.h>
#include <algorithm>
#include <map>
#include <vector>

#include "host/checks/change_ranges.h"
#include "host/drawings/drawing_store.h"
#include "host/session/host_root.h"
#include "host/session/parts.h"
#include "host/session/session.h"

namespace standin {
namespace {

struct Environment {
  std::string locale;
  unsigned int x87 = 0;
  unsigned int mxcsr = 0;
  std::string directory;
};

Environment Capture() {
  Environment e;
  const char* locale = std::setlocale(LC_ALL, nullptr);
  e.locale = locale ? locale : "";
  unsigned short cw;
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  e.x87 = cw;
  unsigned int mxcsr;
  __asm__ volatile("stmxcsr %0" : "=m"(mxcsr));
  e.mxcsr = mxcsr & ~0x3Fu;  // the sticky exception flags may change; the modes may not
  char dir[MAX_PATH];
  e.directory.assign(dir, GetCurrentDirectoryA(MAX_PATH, dir));
  return e;
}

// What the open drawing held before the command, noted as it goes: a record's bytes are copied
// the first time the host hands it to the XP or writes it itself, which is before anything can
// change them; records that are never exposed stay as they were and are not copied. A drawing
// of millions of records thus costs a copy only of what the command walks.
class Arena {
 public:
  const unsigned char* Keep(const unsigned char* bytes, std::size_t size) {
    if (chunks_.empty() || used_ + size > chunks_.back().size()) {
      chunks_.emplace_back(std::max<std::size_t>(kChunk, size));
      used_ = 0;
    }
    unsigned char* at = chunks_.back().data() + used_;
    std::memcpy(at, bytes, size);
    used_ += size;
    return at;
  }
  void Clear() {
    chunks_.clear();
    used_ = 0;
  }

 private:
  static constexpr std::size_t kChunk = 16 << 20;
  std::vector<Bytes> chunks_;
  std::size_t used_ = 0;
};

struct Before {
  Environment environment;
  bool watching = false;
  std::uint32_t serial = 0;
  host::ListHandle top = 0;  // the open drawing's top list
  std::vector<std::pair<Record*, const unsigned char*>> noted;  // records and their bytes before
  Arena arena;
  std::vector<Record*> appended;
  std::map<std::string, int> erased;
  Bytes fillTable;
};

// What the checks note of each record, by its number in the store: the command (by serial
// number) in which its bytes were noted before the XP or the host could change them, in which it
// was appended, and in which its erasure was counted.
struct RecordNote {
  std::uint32_t notedIn = 0;
  std::uint32_t notedAt = 0;  // where Before::noted keeps its bytes
  std::uint32_t appendedIn = 0;
  std::uint32_t goneIn = 0;
};

// Kind 4 records are told apart by tag and sub-kind as well.
std::string KindName(const unsigned char* b, std::size_t size) {
  const unsigned kind = size > 4 ? b[4] : 0;
  std::string name = "kind " + std::to_string(kind);
  if (kind == host::entity::kSpecial && size > 30) {
    char tag[16];
    std::snprintf(tag, sizeof tag, " tag %04x", host::entity::Tag::read(b));
    name += tag + std::string(" sub ") + std::to_string(b[30]);
  }
  return name;
}

// A kind name as people read it, in hex as the docs write kinds, tags and sub-kinds ("kind 0x81",
// "kind 0x4 tag 0xA004 sub 0x3"); the event keeps the decimal names that --allowed-changes takes.
std::string ReadableKind(const std::string& name) {
  unsigned kind = 0, tag = 0, sub = 0;
  char text[48];
  if (std::sscanf(name.c_str(), "kind %u tag %x sub %u", &kind, &tag, &sub) == 3)
    std::snprintf(text, sizeof text, "kind 0x%X tag 0x%04X sub 0x%X", kind, tag, sub);
  else if (std::sscanf(name.c_str(), "kind %u", &kind) == 1)
    std::snprintf(text, sizeof text, "kind 0x%X", kind);
  else
    return name;
  return text;
}

using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;

// The ranges of a `changes by` line.
std::string ReadableRanges(const Ranges& ranges) {
  std::string text;
  for (const auto& [from, to] : ranges) {
    text += ' ';  // piece by piece: GCC 12 takes `" " + a string` for an overlapping copy (-Wrestrict)
    text += RangeText({from, to});
  }
  return text;
}

void AddRanges(const unsigned char* a, std::size_t an, const unsigned char* b, std::size_t bn, Ranges& out) {
  const std::size_t n = std::min(an, bn);
  std::size_t i = 0;
  while (i < n) {
    if (a[i] == b[i]) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < n && a[j] != b[j]) ++j;
    out.emplace_back(i, j);
    i = j;
  }
}

// Union of ranges, sorted, adjacent ones joined.
Ranges Merge(Ranges r) {
  std::sort(r.begin(), r.end());
  Ranges out;
  for (const auto& x : r) {
    if (!out.empty() && x.first <= out.back().second)
      out.back().second = std::max(out.back().second, x.second);
    else
      out.push_back(x);
  }
  return out;
}

nlohmann::json RangesJson(const Ranges& r) {
  nlohmann::json a = nlohmann::json::array();
  for (const auto& [from, to] : r) a.push_back({from, to});
  return a;
}

// The store tells the checks about every record the host hands out, erases or appends; what
// they note of the records, they keep themselves.
class CommandChecksPart final : public Part {
 public:
  explicit CommandChecksPart(Host& host) : host_(host) {
    host.store.onExpose = [this](Record* r) { Note(r); };
    host.store.onErase = [this](Record* r) { Erasing(r); };
    host.store.onAppend = [this](Record* r) { Appended(r); };
  }
  ~CommandChecksPart() override {
    host_.store.onExpose = nullptr;
    host_.store.onErase = nullptr;
    host_.store.onAppend = nullptr;
  }
  CommandChecksPart(const CommandChecksPart&) = delete;
  CommandChecksPart& operator=(const CommandChecksPart&) = delete;
  std::vector<HostOption> Options() override {
    return {{"--no-byte-check", "", "do not compare the open drawing's bytes around each command",
             [this](const std::string&) { byteCheck_ = false; }}};
  }
  void BeforeCommand(const std::string& command) override;
  void AfterCommand(const std::string& command) override;
  void Reset() override {
    before_ = Before{};
    byteCheck_ = true;
    notes_.clear();
  }

 private:
  RecordNote& NoteOf(const Record* r);
  bool InOpenDrawing(DrawingStore& store, const Record* r);
  // The record's bytes as they were when the command began.
  const unsigned char* BytesBefore(const Record* r);
  void Note(Record* r);
  // An erased record is gone with every live record below it, as a walk of the drawing
  // afterwards no longer reaches them.
  void CountGone(DrawingStore& store, Record* r, const unsigned char* bytes);
  void Erasing(Record* r);
  void Appended(Record* r);

  Host& host_;
  Before before_;
  std::uint32_t serial_ = 0;
  bool byteCheck_ = true;
  std::vector<RecordNote> notes_;
};

RecordNote& CommandChecksPart::NoteOf(const Record* r) {
  if (r->id >= notes_.size()) notes_.resize(std::max<std::size_t>(r->id + 1, 2 * notes_.size()));
  return notes_[r->id];
}

bool CommandChecksPart::InOpenDrawing(DrawingStore& store, const Record* r) {
  const EntityList* l = store.List(r->list);
  return l && l->drawing == before_.top;
}

const unsigned char* CommandChecksPart::BytesBefore(const Record* r) {
  const RecordNote& n = NoteOf(r);
  return n.notedIn == before_.serial ? before_.noted[n.notedAt].second : r->data();
}

void CommandChecksPart::Note(Record* r) {
  if (!before_.watching) return;
  RecordNote& n = NoteOf(r);
  if (n.notedIn == before_.serial || n.appendedIn == before_.serial) return;
  DrawingStore& store = host_.store;
  if (!InOpenDrawing(store, r)) return;
  n.notedIn = before_.serial;
  n.notedAt = static_cast<std::uint32_t>(before_.noted.size());
  before_.noted.emplace_back(r, before_.arena.Keep(r->data(), r->size()));
}

void CommandChecksPart::CountGone(DrawingStore& store, Record* r, const unsigned char* bytes) {
  RecordNote& n = NoteOf(r);
  if (n.goneIn == before_.serial) return;
  n.goneIn = before_.serial;
  if (n.appendedIn != before_.serial) ++before_.erased[KindName(bytes, r->size())];
  if (r->subList)
    for (Record* child : store.Entities(r->subList))
      CountGone(store, child, BytesBefore(child));
}

void CommandChecksPart::Erasing(Record* r) {
  if (!before_.watching) return;
  DrawingStore& store = host_.store;
  if (!InOpenDrawing(store, r)) return;
  CountGone(store, r, BytesBefore(r));
}

void CommandChecksPart::Appended(Record* r) {
  if (!before_.watching) return;
  if (!InOpenDrawing(host_.store, r)) return;
  NoteOf(r).appendedIn = before_.serial;
  before_.appended.push_back(r);
}

void CommandChecksPart::BeforeCommand(const std::string&) {
  before_ = Before{};
  before_.environment = Capture();
  if (!byteCheck_) return;
  DrawingStore& store = host_.store;
  before_.watching = true;
  before_.serial = ++serial_;
  before_.top = store.List(0)->handle;
  if (Drawing* d = store.DrawingOf(0)) before_.fillTable = d->fillTable->Copy();
}

void CommandChecksPart::AfterCommand(const std::string& command) {
  Session& s = host_.session;
  const Environment now = Capture();
  const Environment& was = before_.environment;
  if (now.locale != was.locale) s.Violation("locale-changed", command + " changed the C locale to " + now.locale);
  if (now.x87 != was.x87) s.Violation("fpu-control-changed", command + " changed the x87 control word");
  if (now.mxcsr != was.mxcsr) s.Violation("fpu-control-changed", command + " changed the SSE control word");
  if (now.directory != was.directory) s.Violation("directory-changed", command + " changed the current directory to " + now.directory);
  if (!byteCheck_ || !before_.watching) return;
  before_.watching = false;

  DrawingStore& store = host_.store;
  std::map<std::string, Ranges> changed;
  for (const auto& [record, bytes] : before_.noted) {
    if (NoteOf(record).goneIn == before_.serial) continue;
    Ranges r;
    AddRanges(bytes, record->size(), record->data(), record->size(), r);
    if (!r.empty()) {
      Ranges& all = changed[KindName(bytes, record->size())];
      all.insert(all.end(), r.begin(), r.end());
    }
  }
  std::map<std::string, int> appended;
  for (Record* r : before_.appended)
    if (NoteOf(r).goneIn != before_.serial) ++appended[KindName(r->data(), r->size())];
  const std::map<std::string, int>& erased = before_.erased;
  Ranges fill;
  if (Drawing* d = store.DrawingOf(before_.top))
    AddRanges(before_.fillTable.data(), before_.fillTable.size(), d->fillTable->data(), d->fillTable->size(), fill);

  nlohmann::json records = nlohmann::json::object();
  std::string readable = "changes by " + command + ":";
  for (auto& [kind, ranges] : changed) {
    const Ranges merged = Merge(ranges);
    records[kind] = RangesJson(merged);
    readable += " [" + ReadableKind(kind) + ":" + ReadableRanges(merged) + "]";
  }
  nlohmann::json erasedJson(erased), appendedJson(appended);
  for (auto& [kind, n] : erased) readable += " erased " + std::to_string(n) + " " + ReadableKind(kind) + ";";
  for (auto& [kind, n] : appended) readable += " appended " + std::to_string(n) + " " + ReadableKind(kind) + ";";
  if (!fill.empty()) readable += " [fill style table:" + ReadableRanges(Merge(fill)) + "]";
  if (changed.empty() && erased.empty() && appended.empty() && fill.empty()) readable += " none";
  s.transcript.Emit("changes",
                    {{"command", command},
                     {"records", records},
                     {"erased", erasedJson},
                     {"appended", appendedJson},
                     {"fillTable", RangesJson(Merge(fill))}},
                    readable);
  before_ = Before{};
}

}  // namespace

std::unique_ptr<Part> NewCommandChecksPart(Host& host) { return std::make_unique<CommandChecksPart>(host); }
}  // namespace standin
