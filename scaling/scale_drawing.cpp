#include "scaling/scale_drawing.h"

#include <windows.h>

#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>

#include "drawing/entities.h"
#include "drawing/fill_styles.h"
#include "drawing/record_view.h"
#include "plugin/commands.h"
#include "plugin/message_texts.h"
#include "plugin/messages.h"
#include "plugin/requests.h"
#include "scaling/effect_params.h"
#include "scaling/finite_scale.h"
#include "scaling/float32_math.h"

namespace xp {

float scaleFactor = 1.0f;

namespace {

const char* const kScaleFactorPrompt[] = {text::kScaleFactorPrompt};

Request gScaleFactorRequest(host::kRequestFloat, 0, &scaleFactor, kScaleFactorPrompt, ScaleDrawingDone);

float ReadFactor(const void* context) {
  float factor;
  std::memcpy(&factor, context, sizeof factor);
  return factor;
}

// All four or none: a record too short to hold them is left as it is.
template <std::size_t... I>
void DividePerUnitValues(const RecordView& settings, float factor, std::index_sequence<I...>) {
  if (!settings.Holds(0, host::settings::PerUnitValue<sizeof...(I) - 1>::end)) return;
  ((settings.Write<host::settings::PerUnitValue<I>>(
       Float32Quotient(*settings.Read<host::settings::PerUnitValue<I>>(), factor))),
   ...);
}

}  // namespace

const host::RequestRecord& ScaleFactorRequest() { return gScaleFactorRequest.record(); }

bool IsUsableScaleFactor(float factor) { return std::isfinite(factor) && factor != 0.0f; }

Step ScaleDrawingStep() { return gScaleFactorRequest.Ask(); }

Step ScaleDrawingAnswered() {
  // Refused before the undo mark, so a refusal leaves nothing to undo. The factor stays as the
  // host stored it: the next prompt offers it, and taking it again is refused again.
  if (!IsUsableScaleFactor(scaleFactor)) {
    ShowError(text::kScaleFactorRefused);
    return Step::End;
  }
  // A saved map would keep the infinities, and no later factor brings them back.
  if (!ScaleKeepsValuesFinite(scaleFactor)) {
    ShowError(text::kScaleFactorTooLarge);
    return Step::End;
  }
  MarkUndoAdd();
  _CTMI2();
  _CTMS2(scaleFactor, scaleFactor);
  Walk(0, TransformEntity, host::kScanTransform, nullptr);
  ScaleBitmapFills(scaleFactor);
  Walk(0, ScaleEffectParams, host::kScanSpecials, &scaleFactor);
  Walk(0, ScaleSettingsValues, host::kScanSpecials, &scaleFactor);
  return Step::End;
}

void ScaleBitmapFills(float factor) {
  ForEachFillStyle([factor](const RecordView& entry) {
    if (entry.Read<host::fill::Kind>() != host::fill::kBitmap) return;
    // Both sizes or neither: sizes that do not lie inside the entry, after its fixed fields, are
    // other bytes (the entry's own length word, for a data offset of -8) and are left alone.
    const RecordView data = FillStyleData(entry);
    if (!data.Holds(host::fill::SizeX::offset, host::fill::SizeY::end - host::fill::SizeX::offset)) return;
    data.Write<host::fill::SizeX>(Float32Product(*data.Read<host::fill::SizeX>(), factor));
    data.Write<host::fill::SizeY>(Float32Product(*data.Read<host::fill::SizeY>(), factor));
  });
}

std::uint32_t TransformEntityBody(void* address, void* /*context*/) {
  const EntityView entity(address);
  // Symbols are the one kind this pass does not transform.
  if (entity.kind() != host::entity::kSymbol) _ETran(address);
  // Read again: the record is the host's, and the transform may have rewritten it, its length
  // included.
  const EntityView transformed(address);
  if (IsCustomEntity(transformed, host::effect::kSubKind)) {
    // A name without its terminator inside its field is still written, cut at the field's end,
    // rather than letting the debugger read on into the parameters.
    const std::string_view name = EffectName(transformed);
    char text[host::effect::Name::width + 1];
    std::memcpy(text, name.data(), name.size());
    text[name.size()] = '\0';
    OutputDebugStringA(text);
  }
  return 0;
}

std::uint32_t ScaleSettingsValuesBody(void* address, void* context) {
  const EntityView entity(address);
  if (!IsCustomEntity(entity, host::settings::kSubKind)) return 0;
  DividePerUnitValues(entity, ReadFactor(context), std::make_index_sequence<host::settings::kPerUnitValueCount>{});
  return 0;
}

}  // namespace xp
