// The host's entity records as XPTools reads and writes them: the tagged special entities
// (settings, images, effects) and the texts they hold, each read through a bounded view of the
// record (drawing/record_view.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "drawing/record_view.h"
#include "plugin/host_api.h"

namespace xp {

inline std::uint8_t EntityKind(const void* e) { return host::entity::Kind::read(e); }

// kind 4, tag 0xA004 and the given sub-kind, tested in that order. A record too short to hold
// its tag and sub-kind is none.
inline bool IsCustomEntity(const void* e, std::uint8_t subKind) {
  if (host::entity::Kind::read(e) != host::entity::kSpecial) return false;
  const ConstRecordView record = ConstRecordView::Entity(e);
  return record.Read<host::entity::Tag>() == host::entity::kCustomTag &&
         record.Read<host::entity::SubKind>() == subKind;
}

bool IsTextureEffect(std::string_view effectName);

// The effect's name up to its terminator, never past the start of its parameters nor past the
// record's end.
std::string_view EffectName(const void* effect);

// params[index] of an effect, or nothing when the record does not hold it; the write changes
// nothing, and says so, in that case.
std::optional<float> EffectParam(const void* effect, std::size_t index);
bool SetEffectParam(void* effect, std::size_t index, float value);

}  // namespace xp
