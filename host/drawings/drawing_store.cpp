#include "host/drawings/drawing_store.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>

namespace standin {
namespace {

constexpr std::size_t kPage = 4096;
// Guarded pages are reserved in regions of this size.
constexpr std::size_t kRegion = 64u << 20;
constexpr std::size_t kRegionPages = kRegion / kPage;

std::size_t Pages(std::size_t n) { return (n ? n + kPage - 1 : kPage) / kPage; }

// Pages with a guard page on either side, for records and tables. A reservation of its own per
// record takes 64 KB of address space (the unit Windows reserves in); here regions are reserved
// and cut into slots of body pages, each followed by a guard page that is also the guard before
// the next slot (the region's first page guards its first slot). Guard pages are reserved and
// never committed, so any access to one faults. A small record thus costs two pages.
//
// The slots are held to what the process has room for (a budget of its address space, and under
// Wine its memory mappings, see Slots), so that the host's heap, the XP and what the host copies
// (undo marks, the byte check, saving) keep room; past it, records are packed without guard
// pages.
class GuardedPages {
 public:
  // Never destroyed: the store's records give their pages back as late as the process's end.
  static GuardedPages& Get() {
    static GuardedPages* pages = new GuardedPages;
    return *pages;
  }

  // The first of `pages` committed, writable pages between two guard pages; null when the budget
  // or the address space has no room left.
  unsigned char* Take(std::size_t pages) {
    if (live_ >= Slots()) return nullptr;
    unsigned char* body = Slot(pages);
    if (body) ++live_;
    return body;
  }

  void Give(unsigned char* body, std::size_t pages) {
    --live_;
    if (pages + 2 > kRegionPages) {
      VirtualFree(body - kPage, 0, MEM_RELEASE);
      reserved_ -= (pages + 2) * kPage;
      return;
    }
    VirtualFree(body, pages * kPage, MEM_DECOMMIT);
    free_[pages].push_back(body);
  }

 private:
  unsigned char* Slot(std::size_t pages) {
    if (pages + 2 > kRegionPages) return TakeAlone(pages);
    auto& given = free_[pages];
    if (!given.empty()) {
      unsigned char* body = given.back();
      if (!Commit(body, pages)) return nullptr;
      given.pop_back();
      return body;
    }
    if (!next_ || next_ + (pages + 1) * kPage > end_) {
      if (reserved_ + kRegion > Budget()) return nullptr;
      auto* region = static_cast<unsigned char*>(VirtualAlloc(nullptr, kRegion, MEM_RESERVE, PAGE_NOACCESS));
      if (!region) {
        budget_ = reserved_;  // the address space is full: no more tries
        return nullptr;
      }
      reserved_ += kRegion;
      next_ = region + kPage;
      end_ = region + kRegion;
    }
    if (!Commit(next_, pages)) return nullptr;
    unsigned char* body = next_;
    next_ += (pages + 1) * kPage;
    return body;
  }

  // A commit that fails (under Wine: the kernel's mappings are used up) ends the guarding of
  // further records until some are given back.
  bool Commit(unsigned char* body, std::size_t pages) {
    if (VirtualAlloc(body, pages * kPage, MEM_COMMIT, PAGE_READWRITE)) return true;
    slots_ = live_;
    return false;
  }

  // A record larger than a region gets a reservation of its own.
  unsigned char* TakeAlone(std::size_t pages) {
    const std::size_t span = (pages + 2) * kPage;
    if (reserved_ + span > Budget()) return nullptr;
    auto* base = static_cast<unsigned char*>(VirtualAlloc(nullptr, span, MEM_RESERVE, PAGE_NOACCESS));
    if (!base) return nullptr;
    if (!Commit(base + kPage, pages)) {
      VirtualFree(base, 0, MEM_RELEASE);
      return nullptr;
    }
    reserved_ += span;
    return base + kPage;
  }

  // Two fifths of the process's address space, and no more than 1.5 GiB: under Wine a
  // large-address-aware process has nearly 4 GiB, a plain 32-bit one 2 GiB.
  std::size_t Budget() {
    if (!budget_) {
      MEMORYSTATUSEX status{};
      status.dwLength = sizeof status;
      const unsigned long long total = GlobalMemoryStatusEx(&status) ? status.ullTotalVirtual : 2ull << 30;
      budget_ = static_cast<std::size_t>(std::min<unsigned long long>(total / 5 * 2, 3ull << 29));
    }
    return budget_;
  }

  // Under Wine each guarded slot is two mappings of the Linux process (its body and its guard
  // page), and Linux allows a process vm.max_map_count of them (65,530 by default): a commit past
  // that fails, and so would the heap's next growth. The slots are held to what is left of that
  // count when the first is taken, less room for the heap and the XP. Windows has no such count.
  std::size_t Slots() {
    if (slots_ == kUnknown) {
      slots_ = SIZE_MAX;
      const std::size_t most = LinesOrNumber("Z:\\proc\\sys\\vm\\max_map_count", true);
      const std::size_t used = LinesOrNumber("Z:\\proc\\self\\maps", false);
      if (most && used) {
        constexpr std::size_t kHeadroom = 8192;
        slots_ = most > used + kHeadroom ? (most - used - kHeadroom) / 2 : 0;
      }
    }
    return slots_;
  }

  // The number a file holds, or the count of its lines; 0 when it cannot be read.
  static std::size_t LinesOrNumber(const char* path, bool number) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return 0;
    std::size_t n = 0;
    if (number) {
      unsigned long long value = 0;
      if (std::fscanf(f, "%llu", &value) == 1) n = static_cast<std::size_t>(value);
    } else {
      char buffer[4096];
      for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        n += static_cast<std::size_t>(std::count(buffer, buffer + got, '\n'));
    }
    std::fclose(f);
    return n;
  }

  static constexpr std::size_t kUnknown = SIZE_MAX - 1;
  std::size_t slots_ = kUnknown;
  std::size_t live_ = 0;
  std::size_t budget_ = 0;
  std::size_t reserved_ = 0;
  unsigned char* next_ = nullptr;  // the next slot's first page in the newest region
  unsigned char* end_ = nullptr;
  std::map<std::size_t, std::vector<unsigned char*>> free_;  // decommitted slots, by body pages
};

// Counts of live records, not of a run: a Host::Reset() lowers them by the records it frees, and
// must not zero them, for records may outlive it (a test's own) and are uncounted as they go.
GuardCounts gCounts;

}  // namespace

const GuardCounts& GuardPageCounts() { return gCounts; }

HostMemory::HostMemory(const unsigned char* bytes, std::size_t size, bool guarded, bool before, bool record)
    : size_(size), guarded_(guarded), before_(guarded && before), record_(record) {
  if (guarded_) {
    span_ = Pages(size) * kPage;
    base_ = GuardedPages::Get().Take(span_ / kPage);
    if (base_) {
      data_ = before_ ? base_ : base_ + span_ - size;
    } else {
      guarded_ = before_ = false;
      packedForRoom_ = true;
    }
  }
  if (!guarded_) {
    base_ = new unsigned char[size ? size : 1];
    data_ = base_;
  }
  if (record_) ++(guarded_ ? gCounts.guarded : packedForRoom_ ? gCounts.packedForRoom : gCounts.packed);
  if (size) std::memcpy(data_, bytes, size);
}

HostMemory::~HostMemory() {
  if (record_) --(guarded_ ? gCounts.guarded : packedForRoom_ ? gCounts.packedForRoom : gCounts.packed);
  if (guarded_)
    GuardedPages::Get().Give(base_, span_ / kPage);
  else
    delete[] base_;
}

void HostMemory::MakeInaccessible() {
  if (!guarded_) return;
  DWORD old;
  VirtualProtect(base_, span_, PAGE_NOACCESS, &old);
}

bool HostMemory::Contains(const void* address) const {
  const auto* a = static_cast<const unsigned char*>(address);
  return a >= data_ && a < data_ + size_;
}

bool HostMemory::InGuard(const void* address) const {
  if (!guarded_ || before_) return false;
  const auto* a = static_cast<const unsigned char*>(address);
  return a >= data_ + size_ && a < base_ + span_ + kPage;
}

bool HostMemory::InGuardBefore(const void* address) const {
  if (!before_) return false;
  const auto* a = static_cast<const unsigned char*>(address);
  return a >= base_ - kPage && a < data_;
}

Bytes EmptyFillTable() { return Bytes(16 + 4, 0); }

host::ListHandle DrawingStore::NewList(host::ListHandle drawing) {
  const host::ListHandle handle = nextHandle_++;
  auto list = std::make_unique<EntityList>();
  list->handle = handle;
  list->drawing = drawing ? drawing : handle;
  lists_[handle] = std::move(list);
  return handle;
}

host::ListHandle DrawingStore::NewDrawing() {
  const host::ListHandle top = NewList(0);
  auto d = std::make_unique<Drawing>();
  d->top = top;
  const Bytes empty = EmptyFillTable();
  d->fillTable = std::make_unique<HostMemory>(empty.data(), empty.size(), guardPages, guardBefore, false);
  drawings_[top] = std::move(d);
  return top;
}

void DrawingStore::DestroyList(host::ListHandle handle) {
  auto it = lists_.find(handle);
  if (it == lists_.end()) return;
  for (auto& r : it->second->owned) {
    if (r->subList) DestroyList(r->subList);
    byAddress_.erase(r->data());
  }
  lists_.erase(it);
}

void DrawingStore::Destroy(host::ListHandle top) {
  DestroyList(top);
  drawings_.erase(top);
  if (open_ == top) open_ = 0;
}

void DrawingStore::Clear() {
  walking.clear();
  lists_.clear();
  drawings_.clear();
  byAddress_.clear();
  open_ = 0;
}

EntityList* DrawingStore::List(host::ListHandle list) {
  // The host always has a drawing open: a new, empty one until a file is opened.
  if (list == 0 && open_ == 0) open_ = NewDrawing();
  if (list == 0) list = open_;
  auto it = lists_.find(list);
  return it == lists_.end() ? nullptr : it->second.get();
}

Drawing* DrawingStore::DrawingOf(host::ListHandle list) {
  EntityList* l = List(list);
  if (!l) return nullptr;
  auto it = drawings_.find(l->drawing);
  return it == drawings_.end() ? nullptr : it->second.get();
}

Record* DrawingStore::Append(host::ListHandle list, const Bytes& bytes) {
  EntityList* l = List(list);
  if (!l) throw std::invalid_argument("no such list");
  auto r = std::make_unique<Record>();
  r->memory = std::make_unique<HostMemory>(bytes.data(), bytes.size(), guardPages, guardBefore);
  Record* raw = r.get();
  raw->list = l->handle;
  raw->id = nextRecordId_++;
  raw->index = static_cast<std::uint32_t>(l->owned.size());
  byAddress_[raw->data()] = raw;
  l->owned.push_back(std::move(r));
  l->entities.push_back(raw);
  if (onAppend) onAppend(raw);
  return raw;
}

host::ListHandle DrawingStore::NewSubList(Record* owner) {
  // Found through its address and the list it names rather than by searching every list, so
  // that a drawing of a million records is built in linear time.
  if (owner && Find(owner->data()) == owner && owner->list != 0)
    if (auto it = lists_.find(owner->list); it != lists_.end()) {
      owner->subList = NewList(it->second->drawing);
      lists_[owner->subList]->owner = owner;
      return owner->subList;
    }
  throw std::invalid_argument("not a record of the host");
}

void DrawingStore::SetFillTable(host::ListHandle top, const Bytes& block) {
  Drawing* d = DrawingOf(top);
  if (!d) throw std::invalid_argument("no such drawing");
  d->fillTable = std::make_unique<HostMemory>(block.data(), block.size(), guardPages, guardBefore, false);
}

Record* DrawingStore::Find(const void* entity) {
  auto it = byAddress_.find(static_cast<const unsigned char*>(entity));
  return it == byAddress_.end() ? nullptr : it->second;
}

std::string DrawingStore::Place(const Record* record) {
  std::string place = std::to_string(record->index);
  auto it = lists_.find(record->list);
  for (const Record* owner = it == lists_.end() ? nullptr : it->second->owner; owner;) {
    place = std::to_string(owner->index) + "." + place;
    it = lists_.find(owner->list);
    owner = it == lists_.end() ? nullptr : it->second->owner;
  }
  return place;
}

Record* DrawingStore::Containing(const void* address) {
  auto it = byAddress_.upper_bound(static_cast<const unsigned char*>(address));
  if (it == byAddress_.begin()) return nullptr;
  --it;
  return !it->second->erased && it->second->memory->Contains(address) ? it->second : nullptr;
}

std::vector<Record*> DrawingStore::Entities(host::ListHandle list) {
  std::vector<Record*> live;
  if (EntityList* l = List(list))
    for (Record* r : l->entities)
      if (!r->erased) live.push_back(r);
  return live;
}

int DrawingStore::LoadedCount() const {
  int n = 0;
  for (const auto& [top, d] : drawings_) n += d->loaded;
  return n;
}

void DrawingStore::Compact(EntityList& list) {
  if (list.walks > 0 || list.erased == 0) return;
  std::erase_if(list.entities, [](Record* r) { return r->erased; });
  list.erased = 0;
}

void DrawingStore::Erase(Record* record) {
  if (onErase) onErase(record);
  record->erased = true;
  record->memory->MakeInaccessible();
  // The record names its list, so an erase costs the same in a drawing of a million lists as in
  // one of a single list. Outside a walk the erased entries are dropped once they make up half
  // the list, so that erasing the entities of a list one by one stays linear.
  auto it = lists_.find(record->list);
  if (it == lists_.end()) return;
  EntityList& list = *it->second;
  if (++list.erased * 2 > list.entities.size()) Compact(list);
}

struct DrawingStore::Snapshot {
  struct Node {
    Bytes bytes;
    bool hasSubList = false;
    std::vector<Node> children;
  };
  std::vector<Node> top;
  Bytes fillTable;
};

std::shared_ptr<DrawingStore::Snapshot> DrawingStore::Save(host::ListHandle top) {
  auto snap = std::make_shared<Snapshot>();
  std::function<void(host::ListHandle, std::vector<Snapshot::Node>&)> copy =
      [&](host::ListHandle list, std::vector<Snapshot::Node>& out) {
        for (Record* r : Entities(list)) {
          Snapshot::Node n{r->memory->Copy(), r->subList != 0, {}};
          if (r->subList) copy(r->subList, n.children);
          out.push_back(std::move(n));
        }
      };
  copy(top, snap->top);
  if (Drawing* d = DrawingOf(top)) snap->fillTable = d->fillTable->Copy();
  return snap;
}

void DrawingStore::Restore(host::ListHandle top, const Snapshot& snapshot) {
  Drawing* d = DrawingOf(top);
  if (!d) return;
  EntityList* l = List(d->top);
  for (auto& r : l->owned) {
    if (r->subList) DestroyList(r->subList);
    byAddress_.erase(r->data());
  }
  l->owned.clear();
  l->entities.clear();
  l->erased = 0;
  std::function<void(host::ListHandle, const std::vector<Snapshot::Node>&)> build =
      [&](host::ListHandle list, const std::vector<Snapshot::Node>& nodes) {
        for (const Snapshot::Node& n : nodes) {
          Record* r = Append(list, n.bytes);
          if (n.hasSubList) build(NewSubList(r), n.children);
        }
      };
  build(d->top, snapshot.top);
  SetFillTable(d->top, snapshot.fillTable);
}

std::string DrawingStore::Describe(const void* address, Side* side) {
  // Neighbouring records share a guard page, so an address there may lie past the end of one and
  // before the start of the next: the nearer one is named.
  const auto* a = static_cast<const unsigned char*>(address);
  std::string best;
  Side bestSide = Side::None;
  std::size_t nearest = SIZE_MAX;
  auto consider = [&](std::size_t distance, Side at, const std::function<std::string()>& text) {
    if (distance < nearest) {
      nearest = distance;
      bestSide = at;
      best = text();
    }
  };
  auto found = [&](Side at, std::string text) {
    if (side) *side = at;
    return text;
  };
  for (auto& [handle, list] : lists_)
    for (auto& r : list->owned) {
      const HostMemory& m = *r->memory;
      const std::string size = std::to_string(r->size());
      if (r->erased && (m.Contains(a) || m.InGuard(a) || m.InGuardBefore(a))) {
        const std::size_t distance = m.Contains(a) ? 0 : a < m.data() ? m.data() - a : a - (m.data() + m.size()) + 1;
        consider(distance, Side::Erased, [&] { return "an erased entity record of " + size + " bytes"; });
      } else if (m.InGuardBefore(a)) {
        consider(m.data() - a, Side::Before, [&] {
          return "just before the start of an entity record of " + size + " bytes (" + std::to_string(m.data() - a) +
                 " bytes before it)";
        });
      } else if (m.InGuard(a)) {
        consider(a - (m.data() + m.size()) + 1, Side::Past, [&] {
          return "past the end of an entity record of " + size + " bytes (" + std::to_string(a - m.data()) +
                 " bytes from its start)";
        });
      }
    }
  if (!best.empty()) return found(bestSide, best);
  for (auto& [top, d] : drawings_)
    if (d->fillTable->InGuard(address))
      return found(Side::Past,
                   "past the end of the fill style table (" + std::to_string(d->fillTable->size()) + " bytes)");
    else if (d->fillTable->InGuardBefore(address))
      return found(Side::Before, "just before the start of the fill style table (" +
                                     std::to_string(d->fillTable->size()) + " bytes)");
  return found(Side::None, "");
}

}  // namespace standin
