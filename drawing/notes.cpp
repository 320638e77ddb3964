#include "drawing/notes.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "drawing/entities.h"

namespace xp {
NoteRecord::NoteRecord(std::string_view name, std::string_view text) {
  const std::size_t length = host::note::kFixedSize + text.size();
  // Spare bytes follow the record; the host takes the buffer over and frees it with free().
  record_ = static_cast<unsigned char*>(std::malloc(length + host::note::kSpareBytes));
  if (!record_) throw std::bad_alloc();
  // The whole record starts zeroed, so no leftover heap bytes end up in the saved drawing.
  std::memset(record_, 0, length);
  const RecordView record(record_, length);
  record.Write<host::entity::Length>(static_cast<std::uint32_t>(length));
  record.Write<host::entity::KindWord>(host::entity::kNote);
  // The names XPTools writes are its own fixed names, far shorter than the field.
  record.WriteText<host::note::Name>(name);
  record.WriteTextAt(static_cast<std::ptrdiff_t>(host::note::kTextOffset), text);
}

NoteRecord::~NoteRecord() { std::free(record_); }

void NoteRecord::AppendTo(host::ListHandle list) noexcept {
  unsigned char* record = record_;
  record_ = nullptr;
  _GetCStuff(record);
  DLApnd(list, record);
}

void AppendNote(host::ListHandle list, std::string_view name, std::string_view text) {
  NoteRecord(name, text).AppendTo(list);
}

bool NoteNameBeginsWith(const ConstEntityView& entity, std::string_view word) {
  if (entity.kind() != host::entity::kNote) return false;
  if (word.size() > host::note::Name::width) return false;
  const std::optional<std::string_view> name =
      entity.BytesAt(static_cast<std::ptrdiff_t>(host::note::Name::offset), word.size());
  return name && *name == word;
}

std::uint32_t RemoveNotesStep(const EntityView& entity, const NoteWords& words, const WalkFn& self) {
  if (entity.kind() == host::entity::kNote) {
    for (std::size_t i = 0; i < words.count; ++i)
      if (NoteNameBeginsWith(entity, words.words[i])) {
        DLErase(entity.address());
        return 0;  // an erased entity is not read again
      }
  }
  if (const host::ListHandle sub = DLGetSubList(entity.address())) Walk(sub, self, host::kScanList, nullptr);
  return 0;
}

}  // namespace xp
