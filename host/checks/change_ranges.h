// The byte ranges of a `changes` event and the test of what a command may change, shared by the
// validator and the tests that hold XPTools' commands to their fields. Header only.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugin/host_api.h"

namespace standin {

using ByteRanges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// A range as people read it, half-open as in the event and in --allowed-changes: "[+5,+6)" is
// byte 5 alone.
inline std::string RangeText(const std::pair<std::uint64_t, std::uint64_t>& range) {
  std::string text = "[+";
  text += std::to_string(range.first);
  text += ",+";
  text += std::to_string(range.second);
  text += ")";
  return text;
}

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

// The bytes a command may write as "bitmap sizes": sizeX and sizeY of each bitmap fill of the
// `fillStyles` list of a `generated` event whose sizes lie inside the entry after its fixed
// fields (length, kind, data offset, style number). A signed data offset can place them
// anywhere; elsewhere they are other bytes (the entry's own length word, for an offset of -8).
inline ByteRanges BitmapSizeRanges(const nlohmann::json& fillStyles) {
  ByteRanges out;
  if (!fillStyles.is_array()) return out;
  for (const nlohmann::json& f : fillStyles) {
    if (f.value("kind", 0) != host::fill::kBitmap) continue;
    const std::int64_t at = f.value("at", std::int64_t{0});
    const std::int64_t sizes = at + f.value("dataOffset", std::int64_t{0}) + static_cast<std::int64_t>(host::fill::SizeX::offset);
    const std::int64_t end = sizes + static_cast<std::int64_t>(host::fill::SizeY::end - host::fill::SizeX::offset);
    if (sizes < at + static_cast<std::int64_t>(host::fill::StyleNumber::end) || end > at + f.value("length", std::int64_t{0}))
      continue;
    out.emplace_back(static_cast<std::uint64_t>(sizes), static_cast<std::uint64_t>(end));
  }
  return out;
}

// The record kinds the stand-in keeps plain geometry in: all but notes, symbols and kind 4.
inline bool IsGeometryKind(const std::string& kindName) {
  return kindName.rfind("kind ", 0) == 0 && kindName != "kind 28" && kindName != "kind 129" &&
         kindName.rfind("kind 4 ", 0) != 0 && kindName != "kind 4";
}

}  // namespace standin
