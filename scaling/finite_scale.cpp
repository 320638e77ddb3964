#include "scaling/finite_scale.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "drawing/entities.h"
#include "drawing/fill_styles.h"
#include "drawing/record_view.h"
#include "scaling/effect_params.h"
#include "scaling/float32_math.h"

namespace xp {
namespace {

ScaledMagnitudes& Gathered(void* context) { return *static_cast<ScaledMagnitudes*>(context); }

// A NaN or an infinity is left out: it stays what it is under any factor.
void Take(float& largest, float value) {
  const float magnitude = std::fabs(value);
  if (std::isfinite(magnitude) && magnitude > largest) largest = magnitude;
}

void TakeAt(float& largest, const ConstRecordView& record, std::size_t offset) {
  if (const auto value = record.ReadAt<float>(static_cast<std::ptrdiff_t>(offset))) Take(largest, *value);
}

// The points of one record, as _ETran moves them.
void TakePoints(const ConstEntityView& entity, ScaledMagnitudes& gathered) {
  if (!host::geometry::HasPoints(entity.kind())) return;
  for (std::size_t at = host::geometry::kPointsOffset; entity.Holds(static_cast<std::ptrdiff_t>(at), host::geometry::kPointSize);
       at += host::geometry::kPointSize) {
    TakeAt(gathered.multiplied, entity, at);
    TakeAt(gathered.multiplied, entity, at + 4);
  }
}

std::uint32_t GatherSubListBody(void* entity, void* context);
constexpr WalkFn GatherSubList = WalkCallback<GatherSubListBody>;

// An entity and its sub-list, which moves with it, symbols inside it included.
void TakeMoved(const EntityView& entity, void* context) {
  TakePoints(entity, Gathered(context));
  if (const host::ListHandle sub = DLGetSubList(entity.address())) Walk(sub, GatherSubList, host::kScanTransform, context);
}

std::uint32_t GatherSubListBody(void* entity, void* context) {
  TakeMoved(entity, context);
  return 0;
}

void GatherBitmapFills(ScaledMagnitudes& gathered) {
  ForEachFillStyle([&gathered](const RecordView& entry) {
    if (entry.Read<host::fill::Kind>() != host::fill::kBitmap) return;
    // The same entries ScaleBitmapFills scales: both sizes inside the entry's data.
    const RecordView data = FillStyleData(entry);
    if (!data.Holds(host::fill::SizeX::offset, host::fill::SizeY::end - host::fill::SizeX::offset)) return;
    Take(gathered.multiplied, *data.Read<host::fill::SizeX>());
    Take(gathered.multiplied, *data.Read<host::fill::SizeY>());
  });
}

template <std::size_t... I>
void TakePerUnitValues(const ConstRecordView& settings, float& largest, std::index_sequence<I...>) {
  // The records ScaleSettingsValues divides: those that hold all four.
  if (!settings.Holds(0, host::settings::PerUnitValue<sizeof...(I) - 1>::end)) return;
  (Take(largest, *settings.Read<host::settings::PerUnitValue<I>>()), ...);
}

bool StaysFinite(float largest, float (*apply)(float, float), float factor) {
  return largest < 0.0f || std::isfinite(apply(largest, factor));
}

}  // namespace

std::uint32_t GatherMovedPointsBody(void* address, void* context) {
  const EntityView entity(address);
  // The transform pass leaves top-level symbols, and with them their contents, where they are.
  if (entity.kind() != host::entity::kSymbol) TakeMoved(entity, context);
  return 0;
}

std::uint32_t GatherEffectParamsBody(void* address, void* context) {
  const ConstEntityView entity(address);
  const EffectRow* row = RowToScale(entity);
  if (!row) return 0;
  for (std::uint8_t p : row->Scaled()) Take(Gathered(context).multiplied, *EffectParam(entity, p));
  return 0;
}

std::uint32_t GatherPerUnitValuesBody(void* address, void* context) {
  const ConstEntityView entity(address);
  if (!IsCustomEntity(entity, host::settings::kSubKind)) return 0;
  TakePerUnitValues(entity, Gathered(context).divided, std::make_index_sequence<host::settings::kPerUnitValueCount>{});
  return 0;
}

bool ScaleKeepsValuesFinite(float factor) {
  // |v·f| <= |v| when |f| <= 1, and |v/f| <= |v| when |f| >= 1: only one side can grow, and
  // only its values need reading. The walks are those of the scale itself, with its flag words.
  const float magnitude = std::fabs(factor);
  ScaledMagnitudes gathered;
  if (magnitude > 1.0f) {
    Walk(0, GatherMovedPoints, host::kScanTransform, &gathered);
    GatherBitmapFills(gathered);
    Walk(0, GatherEffectParams, host::kScanSpecials, &gathered);
  } else if (magnitude < 1.0f) {
    Walk(0, GatherPerUnitValues, host::kScanSpecials, &gathered);
  }
  // The same float32 operations as the scale's own: the rounding at the edge of the range is
  // theirs (a product just past the largest float may still round down to it).
  return StaysFinite(gathered.multiplied, Float32Product, magnitude) &&
         StaysFinite(gathered.divided, Float32Quotient, magnitude);
}

}  // namespace xp
