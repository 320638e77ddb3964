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

std::string_view EffectName(const void* effect) {
  return ConstRecordView::Entity(effect).ReadText<host::effect::Name>().value_or(std::string_view());
}

std::optional<float> EffectParam(const void* effect, std::size_t index) {
  return ConstRecordView::Entity(effect).ReadAt<float>(static_cast<std::ptrdiff_t>(host::effect::ParamOffset(index)));
}

bool SetEffectParam(void* effect, std::size_t index, float value) {
  return RecordView::Entity(effect).WriteAt(static_cast<std::ptrdiff_t>(host::effect::ParamOffset(index)), value);
}

}  // namespace xp
