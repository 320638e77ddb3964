#include "scaling/scale_drawing.h"

#include <windows.h>

#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>

#include "drawing/entities.h"
#include "drawing/fill_styles.h"
#include "plugin/commands.h"
#include "plugin/message_texts.h"
#include "plugin/messages.h"
#include "plugin/requests.h"
#include "scaling/effect_params.h"
#include "scaling/float32_math.h"

namespace xp {

float scaleFactor = 1.0f;

namespace {

const char* const kScaleFactorPrompt[] = {"Scale factor [1]:"};

host::RequestRecord gScaleFactorRequest =
    MakeRequest(host::kRequestFloat, 0, &scaleFactor, kScaleFactorPrompt, ScaleDrawingDone);

float ReadFactor(const void* context) {
  float factor;
  std::memcpy(&factor, context, sizeof factor);
  return factor;
}

template <std::size_t... I>
void DividePerUnitValues(void* settings, float factor, std::index_sequence<I...>) {
  ((host::settings::PerUnitValue<I>::write(
       settings, Float32Quotient(host::settings::PerUnitValue<I>::read(settings), factor))),
   ...);
}

}  // namespace

host::RequestRecord& ScaleFactorRequest() { return gScaleFactorRequest; }

bool IsUsableScaleFactor(float factor) { return std::isfinite(factor) && factor != 0.0f; }

std::uint32_t XP_HOSTCALL ScaleDrawing() {
  _ReqData(&gScaleFactorRequest);
  return 0;
}

std::uint32_t XP_HOSTCALL ScaleDrawingDone(std::uint32_t status, std::uint32_t, std::uint32_t) {
  if (status != 0) {
    CmdEnd();
    return 0;
  }
  // Refused before the undo mark, so a refusal leaves nothing to undo. The factor stays as the
  // host stored it: the next prompt offers it, and taking it again is refused again.
  if (!IsUsableScaleFactor(scaleFactor)) {
    ShowError(text::kScaleFactorRefused);
    CmdEnd();
    return 0;
  }
  MarkUndoAdd();
  _CTMI2();
  _CTMS2(scaleFactor, scaleFactor);
  DLScan(0, TransformEntity, host::kScanTransform, nullptr, 0);
  ScaleBitmapFills(scaleFactor);
  DLScan(0, ScaleEffectParams, host::kScanSpecials, &scaleFactor, 0);
  DLScan(0, ScaleSettingsValues, host::kScanSpecials, &scaleFactor, 0);
  CmdEnd();
  return 0;
}

void ScaleBitmapFills(float factor) {
  ForEachFillStyle([factor](unsigned char* entry) {
    if (host::fill::Kind::read(entry) != host::fill::kBitmap) return;
    unsigned char* data = FillStyleData(entry);
    host::fill::SizeX::write(data, Float32Product(host::fill::SizeX::read(data), factor));
    host::fill::SizeY::write(data, Float32Product(host::fill::SizeY::read(data), factor));
  });
}

std::uint32_t XP_HOSTCALL TransformEntity(std::uint32_t, void* entity, void* /*context*/, std::uint32_t) {
  // Symbols are the one kind this pass does not transform.
  if (EntityKind(entity) != host::entity::kSymbol) _ETran(entity);
  // Read again: the record is the host's, and the transform may have rewritten it.
  if (IsCustomEntity(entity, host::effect::kSubKind)) {
    // A name without its terminator inside its field is still written, cut at the field's end,
    // rather than letting the debugger read on into the parameters.
    const std::string_view name = EffectName(entity);
    char text[host::effect::Name::width + 1];
    std::memcpy(text, name.data(), name.size());
    text[name.size()] = '\0';
    OutputDebugStringA(text);
  }
  return 0;
}

std::uint32_t XP_HOSTCALL ScaleSettingsValues(std::uint32_t, void* entity, void* context, std::uint32_t) {
  if (!IsCustomEntity(entity, host::settings::kSubKind)) return 0;
  DividePerUnitValues(entity, ReadFactor(context), std::make_index_sequence<host::settings::kPerUnitValueCount>{});
  return 0;
}

}  // namespace xp
