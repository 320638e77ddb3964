#include "scaling/effect_params.h"

#include <array>
#include <initializer_list>
#include <cstring>

#include "drawing/entities.h"
#include "scaling/float32_math.h"

namespace xp {
namespace {

constexpr EffectCondition Equals0(std::uint8_t param) { return {param, 0.0f}; }
constexpr EffectCondition Equals1(std::uint8_t param) { return {param, 1.0f}; }
constexpr std::optional<EffectCondition> kAlways = std::nullopt;

constexpr EffectRow Row(std::string_view name, std::optional<EffectCondition> condition,
                        std::initializer_list<std::uint8_t> scaled) {
  EffectRow row{name, condition, static_cast<std::uint8_t>(scaled.size()), {}};
  std::size_t i = 0;
  for (std::uint8_t p : scaled) row.scaled[i++] = p;
  return row;
}

// The texture effects (Displace, Edge Striping, Texture Overblend, Texturize) keep their
// texture file name from +595 on, over params[10] and up: none of their rows may reach that far.
// "Bevel, Lighted" is no texture effect; its params[10] is a float.
constexpr std::array kEffects = {
    Row("Bevel", Equals0(4), {0}),
    Row("Bevel, Lighted", Equals1(10), {0, 6}),
    Row("Blur", Equals0(1), {0}),
    Row("Blur, Alpha", Equals0(4), {1}),
    Row("Displace", Equals1(2), {0, 3}),
    Row("Drop Shadow", Equals0(4), {0, 1, 3}),
    Row("Edge fade", Equals0(3), {0}),
    Row("Edge Fade, Inner", Equals1(5), {0}),
    Row("Edge Striping", Equals1(1), {0, 2}),
    Row("Glow", Equals0(6), {0}),
    Row("Inner Glow", Equals1(6), {0}),
    Row("Outer Glow", Equals1(6), {0, 1}),
    Row("Texture Overblend", Equals1(1), {2, 4}),
    Row("Texturize", Equals1(3), {4}),
    Row("Wall Shadow", Equals0(3), {0, 2}),
    Row("Wall Shadow, Directional", Equals0(6), {0, 2}),
    Row("Wall Shadow, Point Light Setup", kAlways, {93}),
};

constexpr bool WithinParams() {
  for (const EffectRow& row : kEffects) {
    if (row.condition && row.condition->param > host::effect::kHighestParam) return false;
    for (std::size_t i = 0; i < row.scaledCount; ++i)
      if (row.scaled[i] > host::effect::kHighestParam) return false;
  }
  return true;
}
static_assert(WithinParams(), "no row reaches past params[93]");

}  // namespace

const EffectRow* FindEffectRow(std::string_view effectName) {
  for (const EffectRow& row : kEffects)
    if (effectName == row.name) return &row;
  return nullptr;
}

const EffectRow* RowToScale(const ConstEntityView& entity) {
  if (!IsCustomEntity(entity, host::effect::kSubKind)) return nullptr;
  const EffectRow* row = FindEffectRow(EffectName(entity));
  if (!row) return nullptr;
  // A record too short for the row's parameters (condition and scaled ones) is left alone, so
  // that it is never scaled in part.
  if (!EffectParam(entity, row->HighestParam())) return nullptr;
  if (row->condition && !(*EffectParam(entity, row->condition->param) == row->condition->value)) return nullptr;
  return row;
}

std::uint32_t ScaleEffectParamsBody(void* address, void* context) {
  const EntityView entity(address);
  const EffectRow* row = RowToScale(entity);
  if (!row) return 0;
  float factor;
  std::memcpy(&factor, context, sizeof factor);
  for (std::uint8_t p : row->Scaled()) SetEffectParam(entity, p, Float32Product(*EffectParam(entity, p), factor));
  return 0;
}

}  // namespace xp
