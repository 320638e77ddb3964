// SCALEDRAWING: scales the open drawing by one factor, together with the sizes that a plain
// geometric scale leaves behind (bitmap fill sizes, effect lengths, per-unit settings values).
#pragma once

#include <cstdint>

#include "plugin/barrier.h"
#include "plugin/commands.h"
#include "plugin/host_api.h"

namespace xp {

// The factor the prompt asks for. The request writes its answer here, so it keeps the last
// answer from run to run; 1.0 when the library is loaded.
extern float scaleFactor;

// The static request behind the prompt "Scale factor [1]:".
const host::RequestRecord& ScaleFactorRequest();

// 0 collapses the drawing and turns the per-unit division into infinities; a NaN or an infinity
// would spread through every scaled value. Such a factor is refused before anything changes.
bool IsUsableScaleFactor(float factor);

// The prompt's callback: the scale itself, once the user has answered.
Step ScaleDrawingAnswered();
inline constexpr RequestFn ScaleDrawingDone = RequestDone<ScaleDrawingAnswered, ScaleDrawing>;

// DLScan callbacks.
std::uint32_t TransformEntityBody(void* entity, void* context);
std::uint32_t ScaleSettingsValuesBody(void* entity, void* context);
inline constexpr WalkFn TransformEntity = WalkCallback<TransformEntityBody>;
inline constexpr WalkFn ScaleSettingsValues = WalkCallback<ScaleSettingsValuesBody>;

// The bitmap fill sizes of the open drawing's fill style table, multiplied in place.
void ScaleBitmapFills(float factor);

}  // namespace xp
