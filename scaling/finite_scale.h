// Whether SCALEDRAWING can scale the open drawing by a factor without turning a value into an
// infinity.
#pragma once

#include <cstdint>

#include "plugin/barrier.h"
#include "plugin/host_api.h"

namespace xp {

// False when scaling by `factor` would turn a finite value the command writes into an infinity:
// a point the host's transform moves, a bitmap fill size, a scaled effect parameter (all
// multiplied) or a per-unit settings value (divided), each in the float32 arithmetic the command
// uses. Values that are already infinite or NaN stay so whatever the factor, and decide nothing.
// It only reads; `factor` is finite and not 0.
bool ScaleKeepsValuesFinite(float factor);

// The largest magnitudes of the finite values a scale multiplies and divides, each -1 while
// there is none. Multiplying or dividing by one factor is monotonic in the magnitude, so the
// largest value of each kind overflows first.
struct ScaledMagnitudes {
  float multiplied = -1.0f;
  float divided = -1.0f;
};

// DLScan callbacks that gather ScaledMagnitudes (the context) without changing anything.
std::uint32_t GatherMovedPointsBody(void* entity, void* context);
std::uint32_t GatherEffectParamsBody(void* entity, void* context);
std::uint32_t GatherPerUnitValuesBody(void* entity, void* context);
inline constexpr WalkFn GatherMovedPoints = WalkCallback<GatherMovedPointsBody>;
inline constexpr WalkFn GatherEffectParams = WalkCallback<GatherEffectParamsBody>;
inline constexpr WalkFn GatherPerUnitValues = WalkCallback<GatherPerUnitValuesBody>;

}  // namespace xp
