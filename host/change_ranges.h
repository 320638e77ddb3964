// The byte ranges of a `changes` event and the test of what a command may change, shared by the
// validator and the tests that hold XPTools' commands to their fields. Header only.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace standin {

using ByteRanges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// [[from, to], ...] as the event gives them; anything malformed is left out.
inline ByteRanges RangesOf(const nlohmann::json& list) {
  ByteRanges out;
  if (list.is_array())
    for (const nlohmann::json& r : list)
      if (r.is_array() && r.size() == 2 && r[0].is_number() && r[1].is_number())
        out.emplace_back(r[0].get<std::uint64_t>(), r[1].get<std::uint64_t>());
  return out;
}

// True when every byte of `range` lies in some allowed range. Allowed ranges may touch, so a
// changed range may run across several of them.
inline bool Inside(const std::pair<std::uint64_t, std::uint64_t>& range, const ByteRanges& allowed) {
  std::uint64_t at = range.first;
  while (at < range.second) {
    bool moved = false;
    for (const auto& a : allowed)
      if (a.first <= at && at < a.second) {
        at = a.second;
        moved = true;
      }
    if (!moved) return false;
  }
  return true;
}

// The record kinds the stand-in keeps plain geometry in: all but notes, symbols and kind 4.
inline bool IsGeometryKind(const std::string& kindName) {
  return kindName.rfind("kind ", 0) == 0 && kindName != "kind 28" && kindName != "kind 129" &&
         kindName.rfind("kind 4 ", 0) != 0 && kindName != "kind 4";
}

}  // namespace standin
