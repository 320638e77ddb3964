// The start-up macro notes of one drawing list: the old start-up and template notes go, at any
// depth; the WWII style then adjusts some top-level entities; the new notes are appended last,
// once no walk runs over the list.
#include "startup_macros/startup_notes.h"

#include <cstring>
#include <limits>
#include <string_view>

#include "drawing/entities.h"
#include "drawing/notes.h"

namespace xp {
namespace {

constexpr char kOpenNoteName[] = "OnOpenMacro";
constexpr char kNewNoteName[] = "OnNewMacro";

// A name that begins with one of these words is removed. None is the beginning of another.
constexpr std::string_view kStartupNoteWords[] = {"Resize", "Template", kNewNoteName, kOpenNoteName};
constexpr NoteWords kStartupWords{kStartupNoteWords, std::size(kStartupNoteWords)};

constexpr host::ScanCallback RemoveStartupNotes = &RemoveNotesCallback<kStartupWords>;

// The file kind comes from the path alone: a plain, case-sensitive substring search (the batch
// hands over lower-cased paths, so ".FSC" files and folders count as well).
constexpr char kCatalogueMark[] = ".fsc";
constexpr char kTemplateMark[] = ".fct";

constexpr char kBackgroundLayer[] = "BACKGROUND";
constexpr char kCoastLayer[] = "COAST/SEA";
constexpr std::uint8_t kCoastFillMark = 78;

constexpr char kWw2StyleCode[] = "WW2IA";
constexpr char kWw2NamePattern[] = "TEXT*";
constexpr float kWw2StyleValue = 1.0f;

// A layer number that can stand in an entity's 16-bit layer field. The host gives a negative
// number for a name it has no layer of; moving an entity onto such a number would put it on a
// layer that does not exist, so those numbers move nothing.
bool IsLayerNumber(std::int32_t n) { return n >= 0 && n <= std::numeric_limits<std::int16_t>::max(); }

std::uint32_t XP_HOSTCALL FixWw2Entities(std::uint32_t, void* entity, void*, std::uint32_t) {
  if (IsCustomEntity(entity, host::settings::kSubKind)) {
    host::settings::StyleValue::write(entity, kWw2StyleValue);
    // Both texts fit their fields; the bytes after each written NUL stay as they were.
    host::settings::StyleCode::write(entity, kWw2StyleCode);
    host::settings::NamePattern::write(entity, kWw2NamePattern);
  }
  if (EntityKind(entity) == host::entity::kLayerMovable) {
    const std::int32_t background = _GetLayerNr(kBackgroundLayer);
    const std::int32_t coast = _GetLayerNr(kCoastLayer);
    if (IsLayerNumber(background) && IsLayerNumber(coast) && host::entity::Byte7::read(entity) == kCoastFillMark &&
        host::entity::Layer::read(entity) == coast)
      host::entity::Layer::write(entity, static_cast<std::int16_t>(background));
  }
  return 0;
}

constexpr char kCastleMacro[] =
    "SYMICONMR\r\nSYMICONFLOAD Castle\r\nMENUDM @castle_nav.mnu\r\nCATALOG @Symbols\\Castles\\Castle 3D Walls.FSC\r\n";
constexpr char kTempleMacro[] =
    "SYMICONMR\r\nSYMICONFLOAD Temple\r\nMENUDM @temple_nav.mnu\r\nCATALOG @Symbols\\Temples\\Floorplans.FSC\r\n";
constexpr char kCitMacro[] =
    "SYMICONMR\r\nSYMICONFLOAD CIT\r\nMENUDM @cit_nav.mnu\r\nCATALOG @Symbols\\Cities\\CIT\\SMC Symbols.FSC\r\n";
constexpr char kWw2Macro[] =
    "SYMICONMR\r\nSYMICONFLOAD WWII\r\nMENUDM @wwii_nav.mnu\r\nCATALOG @Symbols\\WWII\\WWII Icons.FSC\r\n";
static_assert(sizeof kCastleMacro - 1 == 102);
static_assert(sizeof kTempleMacro - 1 == 97);
static_assert(sizeof kCitMacro - 1 == 95);
static_assert(sizeof kWw2Macro - 1 == 90);

// In StartupStyleId order.
constexpr StartupStyle kStyles[] = {
    {StartupStyleId::Castle, kCastleMacro, nullptr},
    {StartupStyleId::Temple, kTempleMacro, nullptr},
    {StartupStyleId::Cit, kCitMacro, nullptr},
    {StartupStyleId::Ww2, kWw2Macro, FixWw2Entities},
};

constexpr bool StylesInIdOrder() {
  for (std::size_t i = 0; i < std::size(kStyles); ++i)
    if (static_cast<std::size_t>(kStyles[i].id) != i) return false;
  return true;
}
static_assert(StylesInIdOrder());

}  // namespace

const StartupStyle& GetStartupStyle(StartupStyleId id) { return kStyles[static_cast<std::size_t>(id)]; }

bool WriteStartupNotes(const StartupStyle& style, host::ListHandle list, const char* path) {
  DLScan(list, RemoveStartupNotes, host::kScanList, nullptr, 0);
  if (style.extraWalk) DLScan(list, style.extraWalk, host::kScanList, nullptr, 0);
  if (!path || !std::strstr(path, kCatalogueMark)) {
    AppendNote(list, kOpenNoteName, style.macroText);
    if (path && std::strstr(path, kTemplateMark)) AppendNote(list, kNewNoteName, style.macroText);
  }
  return true;
}

}  // namespace xp
