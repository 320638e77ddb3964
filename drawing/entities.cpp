#include "drawing/entities.h"

#include <cstring>

namespace xp {
namespace {
constexpr std::string_view kTextureEffects[] = {"Displace", "Edge Striping", "Texturize", "Texture Overblend"};
}  // namespace

bool IsTextureEffect(std::string_view effectName) {
  for (std::string_view name : kTextureEffects)
    if (effectName == name) return true;
  return false;
}

std::size_t BoundedLength(const char* text, std::size_t limit) {
  std::size_t n = 0;
  while (n < limit && text[n] != '\0') ++n;
  return n;
}

std::string_view EffectName(const void* effect) {
  return {host::effect::Name::address(effect), host::effect::Name::length(effect)};
}

bool CopyStoredFileName(const void* record, std::size_t offset, char (&field)[host::kPathBuffer]) {
  const char* stored = static_cast<const char*>(record) + offset;
  const std::size_t n = BoundedLength(stored, host::kPathBuffer);
  if (n >= host::kPathBuffer) return false;
  std::memcpy(field, stored, n);
  field[n] = '\0';
  return true;
}

float EffectParam(const void* effect, std::size_t index) {
  float v;
  std::memcpy(&v, static_cast<const unsigned char*>(effect) + host::effect::ParamOffset(index), sizeof v);
  return v;
}

void SetEffectParam(void* effect, std::size_t index, float value) {
  std::memcpy(static_cast<unsigned char*>(effect) + host::effect::ParamOffset(index), &value, sizeof value);
}

}  // namespace xp
