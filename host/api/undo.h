// Undo marks of the stand-in host. MarkUndoAdd keeps a snapshot of the open drawing (its
// entities, sub-lists and fill style table) as it is at that moment; the host command UNDO puts
// the open drawing back as it was at its last mark and drops that mark, so each UNDO goes one
// mark further back. Marks belong to the drawing that was open when they were set: another
// drawing opened later has marks of its own.
//
// Events: `undomark` (with `marks`, the number of marks the open drawing now has) when a mark is
// set, `undo` (with `marks` left) when UNDO restores, and a notice when there is nothing to undo.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <vector>

#include "host/drawings/drawing_store.h"

namespace standin {

// The undo marks of the host's drawings, kept by the undo part of the host root.
class UndoHistory {
 public:
  // The host root's (host/session/host_root.h).
  static UndoHistory& Get();

  explicit UndoHistory(DrawingStore& store) : store_(store) {}
  void Mark(host::ListHandle top);
  // Restores the drawing to its last mark; false when it has none.
  bool Undo(host::ListHandle top);
  std::size_t Marks(host::ListHandle top) const;
  void Clear() { marks_.clear(); }

 private:
  DrawingStore& store_;
  std::map<host::ListHandle, std::vector<std::shared_ptr<DrawingStore::Snapshot>>> marks_;
};

}  // namespace standin
