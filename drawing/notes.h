// Notes: named texts stored in a drawing, appended after walks and erased by name during them.
#pragma once

#include <cstdint>
#include <string_view>

#include "drawing/record_view.h"
#include "plugin/barrier.h"
#include "plugin/host_api.h"

namespace xp {

// A note record built and ready to be handed to the host. Building it is the only part of
// appending a note that needs memory, so a command can build all its notes before it changes
// anything. A record that is never appended is freed with its owner.
class NoteRecord {
 public:
  // Throws std::bad_alloc when there is no room for the record.
  NoteRecord(std::string_view name, std::string_view text);
  ~NoteRecord();
  NoteRecord(NoteRecord&& other) noexcept : record_(other.record_) { other.record_ = nullptr; }
  NoteRecord(const NoteRecord&) = delete;
  NoteRecord& operator=(const NoteRecord&) = delete;
  NoteRecord& operator=(NoteRecord&&) = delete;

  // Fills the header from the host's current settings and appends the record at the end of
  // `list`; the host owns it from then on. Only host calls: nothing here can fail.
  void AppendTo(host::ListHandle list) noexcept;

 private:
  unsigned char* record_;
};

// Builds a note record and hands it to the host at the end of `list`.
void AppendNote(host::ListHandle list, std::string_view name, std::string_view text);

// True for a note whose name begins with `word`, byte for byte, case included.
bool NoteNameBeginsWith(const ConstEntityView& entity, std::string_view word);

// A removal list: a note whose name begins with one of the words is erased, at any depth.
struct NoteWords {
  const std::string_view* words;
  std::size_t count;
};

// One step of the removal walk for `entity`; `self` is the callback that walks sub-lists.
std::uint32_t RemoveNotesStep(const EntityView& entity, const NoteWords& words, const WalkFn& self);

template <const NoteWords& Words>
std::uint32_t RemoveNotesBody(void* entity, void*);

// The walk callback for one fixed word list; it uses only its entity argument.
template <const NoteWords& Words>
inline constexpr WalkFn RemoveNotesCallback = WalkCallback<&RemoveNotesBody<Words>>;

template <const NoteWords& Words>
std::uint32_t RemoveNotesBody(void* entity, void*) {
  return RemoveNotesStep(entity, Words, RemoveNotesCallback<Words>);
}

}  // namespace xp
