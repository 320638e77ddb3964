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

constexpr EffectRow Row(std::string_view name, std::size_t nameLength, std::optional<EffectCondition> condition,
                        std::initializer_list<std::uint8_t> scaled) {
  EffectRow row{name, nameLength, condition, static_cast<std::uint8_t>(scaled.size()), {}};
  std::size_t i = 0;
  for (std::uint8_t p : scaled) row.scaled[i++] = p;
  return row;
}

// The texture effects (Displace, Edge Striping, Texture Overblend, Texturize) keep their
// texture file name from +595 on, over params[10] and up: none of their rows may reach that far.
// "Bevel, Lighted" is no texture effect; its params[10] is a float.
constexpr std::array kEffects = {
    Row("Bevel", 5, Equals0(4), {0}),
    Row("Bevel, Lighted", 14, Equals1(10), {0, 6}),
    Row("Blur", 4, Equals0(1), {0}),
    Row("Blur, Alpha", 11, Equals0(4), {1}),
    Row("Displace", 8, Equals1(2), {0, 3}),
    Row("Drop Shadow", 11, Equals0(4), {0, 1, 3}),
    Row("Edge fade", 9, Equals0(3), {0}),
    Row("Edge Fade, Inner", 16, Equals1(5), {0}),
    Row("Edge Striping", 13, Equals1(1), {0, 2}),
    Row("Glow", 4, Equals0(6), {0}),
    Row("Inner Glow", 10, Equals1(6), {0}),
    Row("Outer Glow", 10, Equals1(6), {0, 1}),
    Row("Texture Overblend", 17, Equals1(1), {2, 4}),
    Row("Texturize", 9, Equals1(3), {4}),
    Row("Wall Shadow", 11, Equals0(3), {0, 2}),
    Row("Wall Shadow, Directional", 24, Equals0(6), {0, 2}),
    Row("Wall Shadow, Point Light Setup", 30, kAlways, {93}),
};

constexpr bool NameLengthsMatch() {
  for (const EffectRow& row : kEffects)
    if (row.name.size() != row.nameLength) return false;
  return true;
}
static_assert(NameLengthsMatch(), "every row's name length is the length of its name");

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

std::span<const EffectRow> EffectTable() { return kEffects; }

const EffectRow* FindEffectRow(std::string_view effectName) {
  for (const EffectRow& row : kEffects)
    if (effectName.size() == row.nameLength && std::memcmp(effectName.data(), row.name.data(), row.nameLength) == 0)
      return &row;
  return nullptr;
}

std::uint32_t XP_HOSTCALL ScaleEffectParams(std::uint32_t, void* entity, void* context, std::uint32_t) {
  if (!IsCustomEntity(entity, host::effect::kSubKind)) return 0;
  float factor;
  std::memcpy(&factor, context, sizeof factor);
  const EffectRow* row = FindEffectRow(EffectName(entity));
  if (!row) return 0;
  if (row->condition && !(EffectParam(entity, row->condition->param) == row->condition->value)) return 0;
  for (std::uint8_t p : row->Scaled()) SetEffectParam(entity, p, Float32Product(EffectParam(entity, p), factor));
  return 0;
}

}  // namespace xp
