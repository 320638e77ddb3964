#include "drawing/notes.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "drawing/entities.h"

namespace xp {

void AppendNote(host::ListHandle list, const char* name, const char* text) {
  const std::size_t n = std::strlen(text);
  const std::size_t length = host::note::kFixedSize + n;
  // Spare bytes follow the record; the host takes the buffer over (and frees it).
  auto* record = static_cast<unsigned char*>(std::malloc(length + host::note::kSpareBytes));
  if (!record) throw std::bad_alloc();
  // The whole record starts zeroed, so no leftover heap bytes end up in the saved drawing.
  std::memset(record, 0, length);
  host::entity::Length::write(record, static_cast<std::uint32_t>(length));
  host::entity::KindWord::write(record, host::entity::kNote);
  // The names XPTools writes are its own fixed names, far shorter than the field.
  host::note::Name::write(record, name);
  std::memcpy(record + host::note::kTextOffset, text, n + 1);
  _GetCStuff(record);
  DLApnd(list, record);
}

bool NoteNameBeginsWith(const void* entity, std::string_view word) {
  if (EntityKind(entity) != host::entity::kNote) return false;
  if (word.size() > host::note::Name::width) return false;
  return std::memcmp(host::note::Name::address(entity), word.data(), word.size()) == 0;
}

std::uint32_t RemoveNotesStep(void* entity, const NoteWords& words, host::ScanCallback self) {
  if (EntityKind(entity) == host::entity::kNote) {
    for (std::size_t i = 0; i < words.count; ++i)
      if (NoteNameBeginsWith(entity, words.words[i])) {
        DLErase(entity);
        return 0;  // an erased entity is not read again
      }
  }
  if (const host::ListHandle sub = DLGetSubList(entity)) DLScan(sub, self, host::kScanList, nullptr, 0);
  return 0;
}

}  // namespace xp
