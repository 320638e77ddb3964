// Checks around every command: what the XP must leave as it found it (the C locale, the
// floating-point control words, the current directory), and which bytes of the open drawing it
// changed. The `changes` event lists, per record kind, the byte ranges that differ afterwards,
// so that tests can hold each command to exactly the fields it may write.
#include <windows.h>

#include <clocale>
#include <cstring>
#include <float.h>
#include <map>

#include "host/drawing_store.h"
#include "host/registry.h"
#include "host/session.h"

namespace standin {
namespace {

// Two hooks run around a command: BeforeCommand keeps the process environment and copies of the
// open drawing's records in gBefore, and AfterCommand captures both again, reports environment
// differences as violations and emits one `changes` event. Records are matched by address, so an
// address found on one side alone counts as erased or appended, and one found on both sides is
// compared byte by byte. Turning off gByteCheck skips the record and fill table part, while the
// environment is still compared.
struct Environment {
  std::string locale;
  unsigned int x87 = 0;
  unsigned int mxcsr = 0;
  std::string directory;
};

Environment Capture() {
  Environment e;
  // A null second argument queries the locale without setting it. The string belongs to the C
  // runtime and a later setlocale may overwrite it, so it is copied at once.
  const char* locale = std::setlocale(LC_ALL, nullptr);
  e.locale = locale ? locale : "";
  unsigned short cw;
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  e.x87 = cw;
  unsigned int mxcsr;
  __asm__ volatile("stmxcsr %0" : "=m"(mxcsr));
  // Clearing bits 0 to 5 makes 0x1FA1 and 0x1F80 both read 0x1F80, so a command that merely rounds
  // a result is not reported.
  e.mxcsr = mxcsr & ~0x3Fu;  // the sticky exception flags may change; the modes may not
  char dir[MAX_PATH];
  e.directory.assign(dir, GetCurrentDirectoryA(MAX_PATH, dir));
  return e;
}

struct Before {
  Environment environment;
  // After the command a key may point to a record that is gone. AfterCommand therefore uses it for
  // lookup alone and names the record from the copied bytes.
  std::map<Record*, Bytes> records;
  Bytes fillTable;
  std::size_t live = 0;
};

Before gBefore;
bool gByteCheck = true;

// Depth first, with records of nested lists landing in the same flat map, so a change inside a
// sub-list is reported like one at the top. A subList of 0 means none.
void Collect(DrawingStore& store, host::ListHandle list, std::map<Record*, Bytes>& out) {
  for (Record* r : store.Entities(list)) {
    out[r] = r->memory->Copy();
    if (r->subList) Collect(store, r->subList, out);
  }
}

// Kind 4 records are told apart by tag and sub-kind as well.
std::string KindName(const Bytes& b) {
  // A record of four bytes or fewer has no byte 4 and is named kind 0.
  const unsigned kind = b.size() > 4 ? b[4] : 0;
  std::string name = "kind " + std::to_string(kind);
  if (kind == host::entity::kSpecial && b.size() > 30) {
    char tag[16];
    std::snprintf(tag, sizeof tag, " tag %04x", host::entity::Tag::read(b.data()));
    name += tag + std::string(" sub ") + std::to_string(b[30]);
  }
  return name;
}

using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;

// Appends half-open ranges to `out` without clearing it: 1 2 3 4 against 1 9 9 4 adds (1, 3).
void AddRanges(const Bytes& a, const Bytes& b, Ranges& out) {
  const std::size_t n = std::min(a.size(), b.size());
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
  // The loop looks at the last output range alone, so starts must ascend. (4,6) (0,2) (2,3)
  // becomes (0,3) (4,6).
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

void BeforeCommand(const std::string&) {
  gBefore = Before{};
  gBefore.environment = Capture();
  if (!gByteCheck) return;
  DrawingStore& store = DrawingStore::Get();
  Collect(store, 0, gBefore.records);
  // With no open drawing the copy stays empty, and AddRanges then finds no common bytes to
  // compare.
  if (Drawing* d = store.DrawingOf(0)) gBefore.fillTable = d->fillTable->Copy();
}

void AfterCommand(const std::string& command) {
  Session& s = Session::Get();
  const Environment now = Capture();
  const Environment& was = gBefore.environment;
  if (now.locale != was.locale) s.Violation(command + " changed the C locale to " + now.locale);
  if (now.x87 != was.x87) s.Violation(command + " changed the x87 control word");
  if (now.mxcsr != was.mxcsr) s.Violation(command + " changed the SSE control word");
  if (now.directory != was.directory) s.Violation(command + " changed the current directory to " + now.directory);
  if (!gByteCheck) return;

  DrawingStore& store = DrawingStore::Get();
  std::map<Record*, Bytes> after;
  Collect(store, 0, after);
  std::map<std::string, Ranges> changed;
  std::map<std::string, int> erased, appended;
  for (const auto& [record, bytes] : gBefore.records) {
    auto it = after.find(record);
    if (it == after.end()) {
      ++erased[KindName(bytes)];
      continue;
    }
    Ranges r;
    AddRanges(bytes, it->second, r);
    if (!r.empty()) {
      // Ranges of all records with one name are pooled, so a range means that at least one of them
      // changed there. The name comes from the bytes before the command, even if the command
      // changed the kind itself.
      Ranges& all = changed[KindName(bytes)];
      all.insert(all.end(), r.begin(), r.end());
    }
  }
  for (const auto& [record, bytes] : after)
    if (!gBefore.records.count(record)) ++appended[KindName(bytes)];
  Ranges fill;
  if (Drawing* d = store.DrawingOf(0)) AddRanges(gBefore.fillTable, d->fillTable->Copy(), fill);

  nlohmann::json records = nlohmann::json::object();
  std::string readable = "changes by " + command + ":";
  for (auto& [kind, ranges] : changed) {
    const Ranges merged = Merge(ranges);
    records[kind] = RangesJson(merged);
    readable += " [" + kind + ":";
    // The text shows the last changed byte, the JSON the end after it: (8, 12) prints as +8..+11.
    for (const auto& [from, to] : merged) readable += " +" + std::to_string(from) + "..+" + std::to_string(to - 1);
    readable += "]";
  }
  nlohmann::json erasedJson(erased), appendedJson(appended);
  for (auto& [kind, n] : erased) readable += " erased " + std::to_string(n) + " " + kind + ";";
  for (auto& [kind, n] : appended) readable += " appended " + std::to_string(n) + " " + kind + ";";
  if (!fill.empty()) {
    readable += " [fill style table:";
    for (const auto& [from, to] : Merge(fill)) readable += " +" + std::to_string(from) + "..+" + std::to_string(to - 1);
    readable += "]";
  }
  if (changed.empty() && erased.empty() && appended.empty() && fill.empty()) readable += " none";
  s.transcript.Emit("changes",
                    {{"command", command},
                     {"records", records},
                     {"erased", erasedJson},
                     {"appended", appendedJson},
                     {"fillTable", RangesJson(Merge(fill))}},
                    readable);
  gBefore.records.clear();
}

// Registrar takes a std::function here and a HostOption below; the explicit wrap says which is
// meant.
Registrar gInstall(std::function<void()>([] {
  Session::Get().beforeCommand.push_back(BeforeCommand);
  Session::Get().afterCommand.push_back(AfterCommand);
}));
Registrar gOption(HostOption{"--no-byte-check", "", "do not compare the open drawing's bytes around each command",
                             [](const std::string&) { gByteCheck = false; }});

}  // namespace
}  // namespace standin
