// The host's entity records as XPTools reads and writes them: the tagged special entities
// (settings, images, effects) and bounded reads of the texts they hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "plugin/host_api.h"

namespace xp {

inline std::uint8_t EntityKind(const void* e) { return host::entity::Kind::read(e); }

// kind 4, tag 0xA004 and the given sub-kind, tested in that order.
inline bool IsCustomEntity(const void* e, std::uint8_t subKind) {
  return host::entity::Kind::read(e) == host::entity::kSpecial &&
         host::entity::Tag::read(e) == host::entity::kCustomTag && host::entity::SubKind::read(e) == subKind;
}

bool IsTextureEffect(std::string_view effectName);

// Length of the text at `text`, looking at no more than `limit` bytes; `limit` when there is no
// terminator within them. Reads byte by byte so that nothing past the terminator is touched.
std::size_t BoundedLength(const char* text, std::size_t limit);

// The effect's name up to its terminator, never past the start of its parameters.
std::string_view EffectName(const void* effect);

// A stored file name (image path, texture path) copied into a 260-byte field. A name of 260
// characters or more does not fit: it is neither cut short nor copied, and the result is false.
bool CopyStoredFileName(const void* record, std::size_t offset, char (&field)[host::kPathBuffer]);

float EffectParam(const void* effect, std::size_t index);
void SetEffectParam(void* effect, std::size_t index, float value);

}  // namespace xp
