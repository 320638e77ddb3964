// What the tests read back out of the stand-in's output, for the unit tests and the end-to-end
// sessions alike: the notes of a drawing document (the DUMP event's, or a saved drawing file's)
// and the transcript's events, their texts and paths. Each is written here once, so that a test
// that reads a note or an error message reads it as every other test does.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace readers {

// The events of one name among a transcript's `events`, in order.
inline std::vector<nlohmann::json> Named(const std::vector<nlohmann::json>& events, const std::string& event) {
  std::vector<nlohmann::json> out;
  for (const nlohmann::json& e : events)
    if (e.value("event", "") == event) out.push_back(e);
  return out;
}

struct Note {
  std::string name;
  std::string text;
  bool operator==(const Note&) const = default;
};

inline void PrintTo(const Note& n, std::ostream* os) {
  *os << "{" << n.name << ": " << testing::PrintToString(n.text) << "}";
}

// The notes of a list of entities of a drawing document (its top level or a sub-list), in order.
inline std::vector<Note> Notes(const nlohmann::json& entities) {
  std::vector<Note> out;
  for (const nlohmann::json& e : entities)
    if (e.value("type", "") == "note") out.push_back({e.value("name", ""), e.value("text", "")});
  return out;
}

inline std::vector<std::string> NoteNames(const nlohmann::json& entities) {
  std::vector<std::string> names;
  for (const Note& n : Notes(entities)) names.push_back(n.name);
  return names;
}

// The texts of the error messages among `messages` (the transcript's "message" events), in order.
inline std::vector<std::string> ErrorTexts(const std::vector<nlohmann::json>& messages) {
  std::vector<std::string> out;
  for (const nlohmann::json& m : messages)
    if (m["mode"] == "error") out.push_back(m["text"]);
  return out;
}

// The paths of the "file" events of one host call (DLLoad, DLSave, ...), in order.
inline std::vector<std::string> PathsOf(const std::vector<nlohmann::json>& files, const std::string& call) {
  std::vector<std::string> paths;
  for (const nlohmann::json& f : files)
    if (f["call"] == call) paths.push_back(f["path"]);
  return paths;
}

}  // namespace readers
