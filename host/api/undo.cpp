/*
 * Keeps a stack of snapshots for each drawing, keyed by the handle of its top list. MarkUndoAdd
 * pushes onto the stack and the UNDO command pops from it; both find the key through OpenTop and
 * share the one history inside UndoPart. A reset of the part drops the marks of all drawings.
 */
#include "host/api/undo.h"

#include "host/session/host_root.h"
#include "host/session/parts.h"
#include "host/session/session.h"

namespace standin {

void UndoHistory::Mark(host::ListHandle top) { marks_[top].push_back(store_.Save(top)); }

bool UndoHistory::Undo(host::ListHandle top) {
  auto it = marks_.find(top);
  // A drawing whose marks are used up keeps its entry with an empty vector, so a found entry alone
  // does not prove there is a mark.
  if (it == marks_.end() || it->second.empty()) return false;
  // Restore comes before the pop, which may release the last reference to the snapshot.
  store_.Restore(top, *it->second.back());
  it->second.pop_back();
  return true;
}

std::size_t UndoHistory::Marks(host::ListHandle top) const {
  auto it = marks_.find(top);
  // Looks up with find, so asking about an unmarked drawing adds no entry to the map.
  return it == marks_.end() ? 0 : it->second.size();
}

namespace {

// The open drawing's top list (the host always has one open).
host::ListHandle OpenTop(DrawingStore& store) {
  EntityList* l = store.List(0);
  return l ? l->drawing : 0;
}

class UndoPart final : public Part {
 public:
  // The history keeps a reference to the host's store, so the store must outlive this part.
  explicit UndoPart(Host& host) : history(host.store), host_(host) {}
  std::vector<HostCommand> Commands() override {
    return {{"UNDO", "restore the open drawing to its last undo mark", [this](const std::string&) { Undo(); }}};
  }
  void Reset() override { history.Clear(); }

  UndoHistory history;

 private:
  void Undo() {
    Session& s = host_.session;
    UndoHistory& h = history;
    const host::ListHandle top = OpenTop(host_.store);
    if (!h.Undo(top)) {
      s.Notice("UNDO: the drawing has no undo mark");
      return;
    }
    // Counted after the pop: with three marks set, the first UNDO reports 2 left.
    const std::size_t left = h.Marks(top);
    s.transcript.Emit("undo", {{"marks", left}},
                      "(drawing restored to its last undo mark; " + std::to_string(left) + " left)");
  }

  Host& host_;
};

}  // namespace

std::unique_ptr<Part> NewUndoPart(Host& host) { return std::make_unique<UndoPart>(host); }

UndoHistory& UndoHistory::Get() { return Host::Get().part<UndoPart>().history; }
}  // namespace standin

using standin::Session;

extern "C" {

std::uint32_t XP_HOSTCALL MarkUndoAdd() {
  standin::Host& host = standin::Host::Get();
  Session& s = host.session;
  s.HostCall("MarkUndoAdd");
  standin::UndoHistory& h = standin::UndoHistory::Get();
  const host::ListHandle top = standin::OpenTop(host.store);
  h.Mark(top);
  const std::size_t marks = h.Marks(top);
  s.transcript.Emit("undomark", {{"marks", marks}}, "(undo mark set)");
  return 1;
}

}  // extern "C"
