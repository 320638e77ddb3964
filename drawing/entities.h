// The host's entity records as XPTools reads and writes them: the tagged special entities
// (settings, images, effects, the symbol marker) and the texts they hold, each read through the
// entity view (drawing/record_view.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "drawing/record_view.h"
#include "plugin/host_api.h"

namespace xp {

// kind 4 with the given family tag and sub-kind, tested in that order. A record too short to hold
// its tag and sub-kind is none.
inline bool IsTaggedEntity(const ConstEntityView& e, std::uint16_t tag, std::uint8_t subKind) {
  return e.kind() == host::entity::kSpecial && e.Read<host::entity::Tag>() == tag &&
         e.Read<host::entity::SubKind>() == subKind;
}

// A CustomEntity (tag 0xA004) of the given sub-kind: settings, image or effect.
inline bool IsCustomEntity(const ConstEntityView& e, std::uint8_t subKind) {
  return IsTaggedEntity(e, host::entity::kCustomTag, subKind);
}

bool IsTextureEffect(std::string_view effectName);

// The effect's name up to its terminator, never past the start of its parameters nor past the
// record's end.
std::string_view EffectName(const ConstEntityView& effect);

// params[index] of an effect, or nothing when the record does not hold it; the write changes
// nothing, and says so, in that case.
std::optional<float> EffectParam(const ConstEntityView& effect, std::size_t index);
bool SetEffectParam(const EntityView& effect, std::size_t index, float value);

}  // namespace xp
