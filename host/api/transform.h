// The current transformation matrix (CTM) of the stand-in host and what _ETran does with it.
//
// The CTM is a 2x3 affine matrix: a point (x, y) goes to (a·x + b·y + c, d·x + e·y + f).
// _CTMI2 makes it the identity; _CTMS2(sx, sy) composes a scale about the origin after what the
// matrix already does (M becomes S·M). It starts as the identity and is the host's, not a
// command's: it keeps its value from one command to the next.
//
// _ETran transforms one entity record in place:
// - plain geometry (every kind but notes 0x81, symbols 28 and special entities 4): each whole
//   (x, y) float32 pair of the body from +28 to the record's end; bytes of a last incomplete pair
//   stay as they are;
// - notes, symbols and special entities (effects, images, settings, symbol markers): their own
//   record is left untouched, since the stand-in keeps no position in them;
// - an entity that owns a sub-list: after its own record, every live entity of the sub-list is
//   transformed by the same rules, sub-lists of sub-lists included, as moving a group moves its
//   members.
// A transformed coordinate is computed in double and rounded once to float32; terms whose
// coefficient is 0 are left out, so a pure scale gives exactly the float32 product (an infinite
// or NaN y never leaks into x).
//
// _ETran with an address that is not a live entity record of the host is a violation and changes
// nothing.
#pragma once

#include <vector>

#include "host/drawings/drawing_store.h"

namespace standin {

struct Affine {
  double a = 1, b = 0, c = 0;
  double d = 0, e = 1, f = 0;
};

// The transformation matrix and what _ETran was given, kept by the transformation's part of the
// host root.
struct Transformations {
  // The host root's (host/session/host_root.h).
  static Transformations& Get();
  Affine ctm;
  // The records the XP passed to _ETran, in call order (tests look at it).
  std::vector<const void*> calls;
  void Reset() { *this = Transformations{}; }
};

// Applies `m` to one record as _ETran does, sub-lists included.
void TransformRecord(DrawingStore& store, Record& record, const Affine& m);

}  // namespace standin
