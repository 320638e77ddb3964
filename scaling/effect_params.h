// The effects whose parameters are lengths in drawing units, and the DLScan callback that scales
// them with the drawing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "drawing/record_view.h"
#include "plugin/barrier.h"
#include "plugin/host_api.h"

namespace xp {

// The parameter whose value tells whether the effect's lengths are in drawing units.
struct EffectCondition {
  std::uint8_t param;
  float value;  // 0.0 or 1.0, compared by floating-point equality
};

struct EffectRow {
  std::string_view name;  // matched in full, byte for byte, case included
  std::optional<EffectCondition> condition;  // none: always scaled
  std::uint8_t scaledCount;
  std::uint8_t scaled[3];  // params multiplied by the factor, in this order
  std::span<const std::uint8_t> Scaled() const { return {scaled, scaledCount}; }
  // The highest parameter the row reads or writes.
  std::uint8_t HighestParam() const {
    std::uint8_t highest = condition ? condition->param : 0;
    for (std::uint8_t p : Scaled()) highest = p > highest ? p : highest;
    return highest;
  }
};

// The row whose name is exactly `effectName`, or nullptr.
const EffectRow* FindEffectRow(std::string_view effectName);

// The row whose parameters ScaleEffectParams scales in `entity`: an effect of a known name that
// holds all the row's parameters and meets its condition; nullptr for any other entity.
const EffectRow* RowToScale(const ConstEntityView& entity);

// DLScan callback: the context points to the float32 factor.
std::uint32_t ScaleEffectParamsBody(void* entity, void* context);
inline constexpr WalkFn ScaleEffectParams = WalkCallback<ScaleEffectParamsBody>;

}  // namespace xp
