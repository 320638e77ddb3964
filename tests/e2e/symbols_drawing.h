// A small drawing that the end-to-end tests of SYMCOUNT and of the stand-in's drawing files
// both open, written once.
#pragma once

namespace e2e {

// Three symbols: varicolor (bit 13), left out (bits 15 and 2), no marker.
inline const char* const kSymbols = R"({
  "fcw32Drawing": 1,
  "entities": [
    {"type": "symbol", "children": [{"type": "geometry", "kind": 2, "points": [[0, 0]]}, {"type": "symbolFlags", "flags": "0x2000"}]},
    {"type": "symbol", "children": [{"type": "symbolFlags", "flags": "0x8004"}]},
    {"type": "symbol", "children": [{"type": "geometry", "kind": 2, "points": [[1, 1]]}]},
    {"type": "note", "name": "Copyright", "text": "x"}
  ]
})";

}  // namespace e2e
