// host/drawings: the drawing store, its records, the drawing file format and the generator.
//
// The stand-in host's drawings: ordered lists of entity records that the host owns, sub-lists
// owned by entities, and each drawing's fill style table (information block 7).
//
// Every record and table the host hands out can sit at the very end of its memory pages,
// followed by an inaccessible page, so that a read or write past its end faults at once; an
// erased record is made inaccessible as soon as it is erased (see host/session/faults.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "plugin/host_api.h"

namespace standin {

using Bytes = std::vector<unsigned char>;

// Memory for one record or block. With guard pages the bytes end at a page boundary that is
// followed by a no-access page, or (`before`) begin at a page boundary that follows one;
// without, they come from the heap. Guarded memory that the address space has no room for
// comes from the heap as well (see GuardPageCounts).
class HostMemory {
 public:
  // `record`: an entity record, counted in GuardPageCounts (a fill style table is not).
  HostMemory(const unsigned char* bytes, std::size_t size, bool guarded, bool before = false, bool record = true);
  ~HostMemory();
  HostMemory(const HostMemory&) = delete;
  HostMemory& operator=(const HostMemory&) = delete;
  unsigned char* data() const { return data_; }
  std::size_t size() const { return size_; }
  Bytes Copy() const { return Bytes(data_, data_ + size_); }
  void MakeInaccessible();
  bool Contains(const void* address) const;
  // The guard page after the bytes, or the whole block once made inaccessible.
  bool InGuard(const void* address) const;
  // The guard page before the bytes (records placed after one).
  bool InGuardBefore(const void* address) const;
  bool guarded() const { return guarded_; }

 private:
  unsigned char* base_ = nullptr;  // the first body page, or the heap block
  unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t span_ = 0;  // the body pages' bytes; a guard page lies on either side
  bool guarded_ = false;
  bool before_ = false;
  bool packedForRoom_ = false;  // asked for guard pages, packed for want of address space
  bool record_ = true;
};

// The host's live entity records by how they are held: on guard pages, packed because the
// address space holds no more guard pages, and packed as asked (--no-guard-pages).
struct GuardCounts {
  std::size_t guarded = 0;
  std::size_t packedForRoom = 0;
  std::size_t packed = 0;
};
const GuardCounts& GuardPageCounts();

struct Record {
  std::unique_ptr<HostMemory> memory;
  host::ListHandle list = 0;     // the list that holds it
  host::ListHandle subList = 0;  // 0: the entity owns no sub-list
  std::uint32_t index = 0;       // its position in its list when it was added, erased ones counted
  bool erased = false;
  // The store's number for it, from 1 on and never given again: a watcher keeps what it notes of
  // the record by this number.
  std::uint32_t id = 0;
  unsigned char* data() const { return memory->data(); }
  std::size_t size() const { return memory->size(); }
};

struct EntityList {
  host::ListHandle handle = 0;
  host::ListHandle drawing = 0;  // the top list of the drawing it belongs to
  Record* owner = nullptr;       // the entity whose sub-list it is; none for a top list
  std::vector<Record*> entities;  // in walk order; erased ones are dropped when no walk runs
  std::size_t erased = 0;         // erased records still in `entities`
  std::vector<std::unique_ptr<Record>> owned;  // erased records stay here, inaccessible
  int walks = 0;
};

struct Drawing {
  host::ListHandle top = 0;
  std::unique_ptr<HostMemory> fillTable;  // 16-byte header, entries, a zero length
  std::map<std::string, std::int32_t> layers;
  std::string path;  // the file it was loaded from, if any
  bool loaded = false;  // made by DLLoad: must be freed with DLDestroy
};

// The code that works on drawings is handed the store it works on (the host root's, or one of
// its own).
class DrawingStore {
 public:
  bool guardPages = true;
  // With guard pages: records begin right after the guard page instead of ending right before
  // it, so that a read just before a record's start faults (and one past its end may not).
  bool guardBefore = false;
  // The lists DLScan is walking, innermost last (_GetLayerNr answers for the innermost one's
  // drawing).
  std::vector<host::ListHandle> walking;

  // A watcher of the records (the command checks): told before the host hands a record to the
  // XP or writes into it itself (`Expose`), before it erases one, and after it appends one.
  // Only what is exposed can change, so the watcher needs to copy nothing else.
  std::function<void(Record*)> onExpose, onErase, onAppend;
  void Expose(Record* r) {
    if (onExpose) onExpose(r);
  }

  // A new empty drawing (empty top list, empty fill style table); returns its top list.
  host::ListHandle NewDrawing();
  void Destroy(host::ListHandle top);
  // Drops every drawing (tests start each case afresh).
  void Clear();
  // The drawing that list 0 stands for.
  void SetOpen(host::ListHandle top) { open_ = top; }
  host::ListHandle open() const { return open_; }

  // Host-side building, for files, tests and generators.
  Record* Append(host::ListHandle list, const Bytes& bytes);
  host::ListHandle NewSubList(Record* owner);
  void SetFillTable(host::ListHandle top, const Bytes& block);

  // Lookups. Resolve maps 0 to the open drawing's top list; nullptr for an unknown handle.
  EntityList* List(host::ListHandle list);
  Drawing* DrawingOf(host::ListHandle list);
  Record* Find(const void* entity);  // the live or erased record at that address
  // Where a record stands in its drawing: its index, after its owner's place ("2", "2.0.1").
  std::string Place(const Record* record);
  Record* Containing(const void* address);  // the live record whose bytes hold the address
  std::vector<Record*> Entities(host::ListHandle list);  // live ones, in order
  const std::map<host::ListHandle, std::unique_ptr<Drawing>>& drawings() const { return drawings_; }
  int LoadedCount() const;

  // Drops erased records from a list once no walk runs over it.
  void Compact(EntityList& list);
  void Erase(Record* record);

  // Deep copy of a drawing's entities and fill table, and restoring one (undo).
  struct Snapshot;
  std::shared_ptr<Snapshot> Save(host::ListHandle top);
  void Restore(host::ListHandle top, const Snapshot& snapshot);

  // Where a faulting address lies, for the fault report; empty when it is not the host's. `side`
  // (when given) is set to which side of a record or fill style table it lies on.
  enum class Side { None, Erased, Before, Past };
  std::string Describe(const void* address, Side* side = nullptr);

 private:
  host::ListHandle NewList(host::ListHandle drawing);
  void DestroyList(host::ListHandle list);
  host::ListHandle nextHandle_ = 1;
  std::uint32_t nextRecordId_ = 1;
  host::ListHandle open_ = 0;
  std::map<host::ListHandle, std::unique_ptr<EntityList>> lists_;
  std::map<host::ListHandle, std::unique_ptr<Drawing>> drawings_;
  std::map<const unsigned char*, Record*> byAddress_;
};

// An empty fill style table: the 16-byte header and the zero length that ends it.
Bytes EmptyFillTable();

}  // namespace standin
