// The drawing-list functions of the host API over the stand-in's drawings.
//
// DLScan flags: the stand-in gives every flag word the same meaning, the entities of the given
// list itself in list order, without entering sub-lists; a callback that wants sub-lists walks
// them with DLGetSubList. Erased entities are not delivered.
//
// DLApnd takes the XP's buffer over: the stand-in copies the record (its length word gives the
// size) into memory of its own and releases the buffer with free(), so the XP allocates it with
// malloc and never touches it again.
//
// _GetCStuff fills the common header from the current settings: layer (+12) and fill style
// (+18), which the host command SETTINGS changes; the other header bytes are left as they are.
#include "host/api/drawing_calls.h"

#include <cstdlib>
#include <cstring>

#include "host/api/address_checks.h"
#include "host/session/host_root.h"
#include "host/session/parts.h"
#include "host/session/session.h"

namespace standin {

namespace {

// The layer and fill style that _GetCStuff gives new entities.
struct CurrentSettings {
  std::int16_t layer = 0;
  std::int16_t fillStyle = 0;
};

// How the host holds the records it hands out, and the settings new entities take.
class DrawingListPart final : public Part {
 public:
  explicit DrawingListPart(Host& host) : host_(host) {}
  std::vector<HostOption> Options() override {
    return {{"--no-guard-pages", "", "hand out records without guard pages (less memory)",
             [this](const std::string&) { host_.store.guardPages = false; }},
            {"--guard-before", "", "place each record right after its guard page, so that reads before its start fault",
             [this](const std::string&) { host_.store.guardBefore = true; }}};
  }
  std::vector<HostCommand> Commands() override {
    return {{"SETTINGS", "LAYER FILL: current layer and fill style numbers for new entities",
             [this](const std::string& a) { Settings(a); }}};
  }
  // Once the drawings of the start (--open, --generate) have come in: the parts after this one
  // bring in none.
  void Start() override { ReportGuardPages(host_.session); }
  void Reset() override { current = CurrentSettings{}; }

  CurrentSettings current;

 private:
  void Settings(const std::string& a) {
    int layer = 0, fill = 0;
    if (std::sscanf(a.c_str(), "%d %d", &layer, &fill) == 2) {
      current.layer = static_cast<std::int16_t>(layer);
      current.fillStyle = static_cast<std::int16_t>(fill);
    } else {
      host_.session.ScriptError("SETTINGS needs a layer number and a fill style number");
    }
  }

  Host& host_;
};

}  // namespace

std::unique_ptr<Part> NewDrawingListPart(Host& host) { return std::make_unique<DrawingListPart>(host); }

// Says how many of the host's records lie on guard pages once a drawing has come in (the start,
// OPEN, DLLoad) and some had to be packed without them for want of room; silent while all are
// guarded, with --no-guard-pages (which packs them all as asked), and when nothing changed since
// the last time it spoke.
void ReportGuardPages(Session& session) {
  static GuardCounts reported;
  const GuardCounts& counts = GuardPageCounts();
  if (counts.packedForRoom == 0 || (counts.guarded == reported.guarded && counts.packedForRoom == reported.packedForRoom))
    return;
  reported = counts;
  session.transcript.Emit(
      "guard-pages", {{"guarded", counts.guarded}, {"packed", counts.packedForRoom}},
      "-- guard pages: " + std::to_string(counts.guarded) + " records on guard pages, " +
          std::to_string(counts.packedForRoom) + " packed without them (the process has no room for more guard pages)");
}

// A record the XP names must be one the host handed out and not erased.
Record* LiveRecord(Host& host, const char* function, void* entity) {
  Session& s = host.session;
  Record* r = host.store.Find(entity);
  if (!r) {
    s.Violation("unknown-record", std::string(function) + " with an address that is not an entity record of the host");
    return nullptr;
  }
  if (r->erased) {
    s.Violation("erased-record", std::string(function) + " with an erased entity");
    return nullptr;
  }
  return r;
}

}  // namespace standin

using namespace standin;

extern "C" {

std::uint32_t XP_HOSTCALL DLScan(host::ListHandle list, host::ScanCallback callback, std::uint32_t flags,
                                 void* context, std::uint32_t zero) {
  standin::Host& host = standin::Host::Get();
  Session& s = host.session;
  s.HostCall("DLScan", {TraceNumber("list", list), TraceCode("callback", callback), TraceWord("flags", flags),
                        TraceAddress("context", context), TraceNumber("last", zero)});
  if (zero != 0) s.Violation("argument-value", "DLScan with a last argument other than 0");
  if (!callback) {
    s.Violation("argument-missing", "DLScan without a callback");
    return 0;
  }
  DrawingStore& store = host.store;
  EntityList* l = store.List(list);
  if (!l) {
    s.Violation("unknown-list", "DLScan of an unknown list " + std::to_string(list));
    return 0;
  }
  ++l->walks;
  store.walking.push_back(l->handle);
  // Entities appended during the walk (a violation in itself) are not delivered.
  const std::size_t count = l->entities.size();
  for (std::size_t i = 0; i < count; ++i) {
    Record* r = l->entities[i];
    if (r->erased) continue;
    store.Expose(r);
    if (callback(0, r->data(), context, 0) != 0) break;
  }
  store.walking.pop_back();
  --l->walks;
  store.Compact(*l);
  return 1;
}

host::ListHandle XP_HOSTCALL DLGetSubList(void* entity) {
  standin::Host& host = standin::Host::Get();
  Session& s = host.session;
  s.HostCall("DLGetSubList", {TraceAddress("entity", entity)});
  Record* r = LiveRecord(host, "DLGetSubList", entity);
  const host::ListHandle sub = r ? r->subList : 0;
  s.HostResult(TraceNumber("result", sub));
  return sub;
}

std::uint32_t XP_HOSTCALL DLErase(void* entity) {
  standin::Host& host = standin::Host::Get();
  host.session.HostCall("DLErase", {TraceAddress("entity", entity)});
  Record* r = LiveRecord(host, "DLErase", entity);
  if (!r) return 0;
  host.store.Erase(r);
  return 1;
}

std::uint32_t XP_HOSTCALL _GetCStuff(void* entity) {
  standin::Host& host = standin::Host::Get();
  host.session.HostCall("_GetCStuff", {TraceEntity("entity", entity)});
  if (!entity) {
    host.session.Violation("argument-missing", "_GetCStuff with no record");
    return 0;
  }
  // The XP's own new record, as a rule; a record of the host's is written in place all the same.
  if (Record* r = host.store.Containing(entity)) host.store.Expose(r);
  const CurrentSettings& current = host.part<DrawingListPart>().current;
  host::entity::Layer::write(entity, current.layer);
  host::entity::FillStyle::write(entity, current.fillStyle);
  return 1;
}

std::uint32_t XP_HOSTCALL DLApnd(host::ListHandle list, void* entity) {
  standin::Host& host = standin::Host::Get();
  Session& s = host.session;
  s.HostCall("DLApnd", {TraceNumber("list", list), TraceEntity("entity", entity, true)});
  DrawingStore& store = host.store;
  EntityList* l = store.List(list);
  if (!l) {
    s.Violation("unknown-list", "DLApnd to an unknown list " + std::to_string(list));
    return 0;
  }
  if (!entity) {
    s.Violation("argument-missing", "DLApnd with no record");
    return 0;
  }
  // The host frees the buffer with free() once it has copied it: it must be a block of malloc,
  // and its length word must not claim more bytes than the block has.
  const std::optional<std::size_t> allocated = MallocBlockSize(entity);
  if (!allocated) {
    s.Violation("append-not-malloc",
                "DLApnd of a record that is not a block of malloc (the host releases it with free())");
    return 0;
  }
  if (l->walks > 0) s.Violation("append-while-walked", "DLApnd to a list that is being walked");
  if (*allocated < host::entity::kHeaderSize) {
    s.Violation("append-short-record",
                "DLApnd of a record of " + std::to_string(*allocated) + " bytes, shorter than its header");
    std::free(entity);
    return 0;
  }
  const std::uint32_t length = host::entity::Length::read(entity);
  if (length < host::entity::kHeaderSize) {
    s.Violation("append-short-record",
                "DLApnd of a record whose length " + std::to_string(length) + " is shorter than its header");
    std::free(entity);
    return 0;
  }
  if (length > *allocated) {
    s.Violation("append-past-allocation", "DLApnd of a record whose length " + std::to_string(length) +
                                              " is larger than its allocation of " + std::to_string(*allocated) +
                                              " bytes");
    std::free(entity);
    return 0;
  }
  if (host::entity::Kind::read(entity) == host::entity::kNote) {
    const auto* bytes = static_cast<const unsigned char*>(entity);
    const std::size_t text =
        length > host::note::kTextOffset
            ? strnlen(reinterpret_cast<const char*>(bytes + host::note::kTextOffset), length - host::note::kTextOffset)
            : 0;
    if (length != host::note::kFixedSize + text)
      s.Violation("append-note-length",
                  "DLApnd of a note whose length " + std::to_string(length) + " does not match its text");
    if (length >= host::note::kFixedSize && !host::note::Name::terminated(entity))
      s.Violation("append-note-name", "DLApnd of a note whose name is not terminated");
  }
  const auto* bytes = static_cast<const unsigned char*>(entity);
  store.Append(l->handle, Bytes(bytes, bytes + length));
  std::free(entity);
  return 1;
}

void* XP_HOSTCALL DLGetIBAdr(host::ListHandle list, std::uint32_t block) {
  standin::Host& host = standin::Host::Get();
  Session& s = host.session;
  s.HostCall("DLGetIBAdr", {TraceNumber("list", list), TraceNumber("block", block)});
  Drawing* d = host.store.DrawingOf(list);
  if (!d) {
    s.Violation("unknown-list", "DLGetIBAdr of an unknown list " + std::to_string(list));
    return nullptr;
  }
  if (block != host::kFillStyleBlock) {
    s.Notice("DLGetIBAdr: the stand-in holds no information block " + std::to_string(block));
    return nullptr;
  }
  s.HostResult(TraceAddress("result", d->fillTable->data()));
  return d->fillTable->data();
}

}  // extern "C"
