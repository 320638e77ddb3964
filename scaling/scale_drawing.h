// SCALEDRAWING: scales the open drawing by one factor, together with the sizes that a plain
// geometric scale leaves behind (bitmap fill sizes, effect lengths, per-unit settings values).
#pragma once

#include <cstdint>

#include "plugin/host_api.h"

namespace xp {

// The factor the prompt asks for. The request writes its answer here, so it keeps the last
// answer from run to run; 1.0 when the library is loaded.
extern float scaleFactor;

// The static request behind the prompt "Scale factor [1]:".
host::RequestRecord& ScaleFactorRequest();

// 0 collapses the drawing and turns the per-unit division into infinities; a NaN or an infinity
// would spread through every scaled value. Such a factor is refused before anything changes.
bool IsUsableScaleFactor(float factor);

std::uint32_t XP_HOSTCALL ScaleDrawingDone(std::uint32_t status, std::uint32_t, std::uint32_t);

// DLScan callbacks.
std::uint32_t XP_HOSTCALL TransformEntity(std::uint32_t, void* entity, void* context, std::uint32_t);
std::uint32_t XP_HOSTCALL ScaleSettingsValues(std::uint32_t, void* entity, void* context, std::uint32_t);

// The bitmap fill sizes of the open drawing's fill style table, multiplied in place.
void ScaleBitmapFills(float factor);

}  // namespace xp
