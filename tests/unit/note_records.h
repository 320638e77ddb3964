// The notes of the stand-in's drawing store as the unit tests read them, written once: a note
// record's name and text, and the notes of a list of records. The name is read inside its field
// and the text inside the record, so that a note written without its terminator makes the test
// fail on a wrong text rather than read the bytes after it.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "host/drawings/drawing_store.h"
#include "plugin/host_api.h"
#include "readers.h"

namespace readers {

inline bool IsNote(const standin::Record* r) { return host::entity::Kind::read(r->data()) == host::entity::kNote; }

inline std::string NameOf(const standin::Record* r) {
  const void* bytes = r->data();
  return std::string(host::note::Name::address(bytes), host::note::Name::length(bytes));
}

inline std::string TextOf(const standin::Record* r) {
  if (r->size() <= host::note::kTextOffset) return {};
  const char* text = reinterpret_cast<const char*>(r->data() + host::note::kTextOffset);
  return std::string(text, strnlen(text, r->size() - host::note::kTextOffset));
}

inline std::vector<Note> Notes(const std::vector<standin::Record*>& list) {
  std::vector<Note> out;
  for (const standin::Record* r : list)
    if (IsNote(r)) out.push_back({NameOf(r), TextOf(r)});
  return out;
}

inline std::vector<std::string> NoteNames(const std::vector<standin::Record*>& list) {
  std::vector<std::string> names;
  for (const Note& n : Notes(list)) names.push_back(n.name);
  return names;
}

}  // namespace readers
