#include "host/drawings/drawing_store.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>

namespace standin {
namespace {

constexpr std::size_t kPage = 4096;

std::size_t RoundUp(std::size_t n) { return (n + kPage - 1) / kPage * kPage; }

}  // namespace

HostMemory::HostMemory(const unsigned char* bytes, std::size_t size, bool guarded, bool before)
    : size_(size), guarded_(guarded), before_(guarded && before) {
  if (guarded_) {
    const std::size_t body = RoundUp(size ? size : 1);
    span_ = body + kPage;
    base_ = static_cast<unsigned char*>(VirtualAlloc(nullptr, span_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (!base_) throw std::bad_alloc();
    DWORD old;
    if (before_) {
      VirtualProtect(base_, kPage, PAGE_NOACCESS, &old);
      data_ = base_ + kPage;
    } else {
      VirtualProtect(base_ + body, kPage, PAGE_NOACCESS, &old);
      data_ = base_ + body - size;
    }
  } else {
    base_ = new unsigned char[size ? size : 1];
    data_ = base_;
  }
  if (size) std::memcpy(data_, bytes, size);
}

HostMemory::~HostMemory() {
  if (guarded_)
    VirtualFree(base_, 0, MEM_RELEASE);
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
  return a >= data_ + size_ && a < base_ + span_;
}

bool HostMemory::InGuardBefore(const void* address) const {
  if (!before_) return false;
  const auto* a = static_cast<const unsigned char*>(address);
  return a >= base_ && a < data_;
}

Bytes EmptyFillTable() { return Bytes(16 + 4, 0); }

DrawingStore& DrawingStore::Get() {
  static DrawingStore store;
  return store;
}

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
  d->fillTable = std::make_unique<HostMemory>(empty.data(), empty.size(), guardPages, guardBefore);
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
  d->fillTable = std::make_unique<HostMemory>(block.data(), block.size(), guardPages, guardBefore);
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

std::string DrawingStore::Describe(const void* address) {
  for (auto& [handle, list] : lists_)
    for (auto& r : list->owned) {
      if (r->erased && (r->memory->Contains(address) || r->memory->InGuard(address) ||
                        r->memory->InGuardBefore(address)))
        return "an erased entity record of " + std::to_string(r->size()) + " bytes";
      if (r->memory->InGuardBefore(address))
        return "just before the start of an entity record of " + std::to_string(r->size()) + " bytes (" +
               std::to_string(r->data() - static_cast<const unsigned char*>(address)) + " bytes before it)";
      if (r->memory->InGuard(address))
        return "past the end of an entity record of " + std::to_string(r->size()) + " bytes (" +
               std::to_string(static_cast<const unsigned char*>(address) - r->data()) + " bytes from its start)";
    }
  for (auto& [top, d] : drawings_)
    if (d->fillTable->InGuard(address))
      return "past the end of the fill style table (" + std::to_string(d->fillTable->size()) + " bytes)";
    else if (d->fillTable->InGuardBefore(address))
      return "just before the start of the fill style table (" + std::to_string(d->fillTable->size()) + " bytes)";
  return "";
}

}  // namespace standin
