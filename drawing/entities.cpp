/*
 * Matches effect names against a fixed list and reaches an effect's name and parameters through
 * the bounded record view, so nothing past a short record's end is touched.
 */
#include "drawing/entities.h"

namespace xp {
namespace {
constexpr std::string_view kTextureEffects[] = {"Displace", "Edge Striping", "Texturize", "Texture Overblend"};
}  // namespace

bool IsTextureEffect(std::string_view effectName) {
  for (std::string_view name : kTextureEffects)
    if (effectName == name) return true;
  return false;
}

std::string_view EffectName(const ConstEntityView& effect) {
  // A record too short for the name gives an empty text, which matches no texture effect.
  return effect.ReadText<host::effect::Name>().value_or(std::string_view());
}

std::optional<float> EffectParam(const ConstEntityView& effect, std::size_t index) {
  return effect.ReadAt<float>(static_cast<std::ptrdiff_t>(host::effect::ParamOffset(index)));
}

bool SetEffectParam(const EntityView& effect, std::size_t index, float value) {
  return effect.WriteAt(static_cast<std::ptrdiff_t>(host::effect::ParamOffset(index)), value);
}

}  // namespace xp
