/*
 * Changes entity records in place through one matrix held by a part of the host root. _CTMI2 and
 * _CTMS2 change only that matrix; coordinates move when _ETran passes a record to TransformRecord,
 * so the matrix must be set beforehand. TransformRecord and TransformList call each other to
 * descend through nested sub-lists with the same matrix.
 */
#include "host/api/transform.h"

#include <cstring>

#include "host/api/drawing_calls.h"
#include "host/drawings/entity_builders.h"
#include "host/session/host_root.h"
#include "host/session/parts.h"
#include "host/session/session.h"

namespace standin {

namespace {
// The transformation matrix is the identity again when a test starts afresh.
class TransformPart final : public Part {
 public:
  void Reset() override { transformations.Reset(); }

  Transformations transformations;
};
}  // namespace

Transformations& Transformations::Get() { return Host::Get().part<TransformPart>().transformations; }

std::unique_ptr<Part> NewTransformPart(Host&) { return std::make_unique<TransformPart>(); }

namespace {

// k1·v1 + k2·v2 + k0 without the terms whose coefficient is 0: a lone term keeps its sign of
// zero and its NaN or infinity, and never picks one up from the other coordinate.
float Apply(double k1, float v1, double k2, float v2, double k0) {
  double r = 0;
  bool any = false;
  auto add = [&](double term) {
    // The first term is assigned, not added to the initial 0, because 0 + (-0.0) would give +0.0
    // and lose the sign. With every coefficient 0 the result is plain 0.
    r = any ? r + term : term;
    any = true;
  };
  if (k1 != 0) add(k1 * v1);
  if (k2 != 0) add(k2 * v2);
  if (k0 != 0) add(k0);
  return static_cast<float>(r);
}

void TransformList(DrawingStore& store, host::ListHandle list, const Affine& m) {
  for (Record* r : store.Entities(list)) TransformRecord(store, *r, m);
}

}  // namespace

void TransformRecord(DrawingStore& store, Record& record, const Affine& m) {
  store.Expose(&record);
  unsigned char* bytes = record.data();
  // The size is tested first, so the kind is not read from a record that ends before it.
  if (record.size() > host::entity::Kind::offset && IsPlainGeometryKind(host::entity::Kind::read(bytes))) {
    // With a 28-byte header, a 50-byte record has pairs at 28 and 36; the next would end at 52, so
    // the last 6 bytes stay.
    for (std::size_t at = host::entity::kHeaderSize; at + 8 <= record.size(); at += 8) {
      float p[2];
      std::memcpy(p, bytes + at, sizeof p);
      // Both results are computed before p is overwritten, since y also needs the old p[0].
      const float x = Apply(m.a, p[0], m.b, p[1], m.c);
      const float y = Apply(m.d, p[0], m.e, p[1], m.f);
      p[0] = x;
      p[1] = y;
      std::memcpy(bytes + at, p, sizeof p);
    }
  }
  // This stands outside the kind test, so an entity whose own bytes are left alone still passes
  // the matrix to its sub-list.
  if (record.subList) TransformList(store, record.subList, m);
}

}  // namespace standin

using standin::Session;
using standin::Transformations;

extern "C" {

std::uint32_t XP_HOSTCALL _CTMI2() {
  standin::Host& host = standin::Host::Get();
  host.session.HostCall("_CTMI2");
  Transformations::Get().ctm = standin::Affine{};
  return 1;
}

std::uint32_t XP_HOSTCALL _CTMS2(float x, float y) {
  standin::Host& host = standin::Host::Get();
  host.session.HostCall("_CTMS2", {standin::TraceFloat("x", x), standin::TraceFloat("y", y)});
  standin::Affine& m = Transformations::Get().ctm;
  // The whole row is scaled, offset included, because the new scale acts on the finished x. From
  // the identity, (2, 3) and then (5, 1) leave a = 10 and e = 3.
  m.a *= x;
  m.b *= x;
  m.c *= x;
  m.d *= y;
  m.e *= y;
  m.f *= y;
  return 1;
}

std::uint32_t XP_HOSTCALL _ETran(void* entity) {
  standin::Host& host = standin::Host::Get();
  host.session.HostCall("_ETran", {standin::TraceAddress("entity", entity)});
  Transformations& t = Transformations::Get();
  // Logged before the check below, so refused addresses are in the list too.
  t.calls.push_back(entity);
  standin::Record* r = standin::LiveRecord(host, "_ETran", entity);
  if (!r) return 0;
  standin::TransformRecord(host.store, *r, t.ctm);
  return 1;
}

}  // extern "C"
