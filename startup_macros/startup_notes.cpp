// The start-up macro notes of one drawing list: the old start-up and template notes go, at any
// depth; the WWII style then adjusts some top-level entities; the new notes are appended last,
// once no walk runs over the list.
#include "startup_macros/startup_notes.h"

#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

#include "drawing/entities.h"
#include "drawing/notes.h"
#include "drawing/record_view.h"

namespace xp {
namespace {

constexpr char kOpenNoteName[] = "OnOpenMacro";
constexpr char kNewNoteName[] = "OnNewMacro";

// A name that begins with one of these words is removed. None is the beginning of another.
constexpr std::string_view kStartupNoteWords[] = {"Resize", "Template", kNewNoteName, kOpenNoteName};
constexpr NoteWords kStartupWords{kStartupNoteWords, std::size(kStartupNoteWords)};

constexpr const WalkFn& RemoveStartupNotes = RemoveNotesCallback<kStartupWords>;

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
// layer that does not exist, so BACKGROUND's number moves nothing then. The number for
// COAST/SEA is compared as it comes: an entity whose layer is the number the host gives for that
// name is on it as far as the host says, even when the name has no layer of its own.
bool IsLayerNumber(std::int32_t n) { return n >= 0 && n <= std::numeric_limits<std::int16_t>::max(); }

// The three fields the WWII style writes all lie within the first 405 bytes; a record too short
// to hold them all gets none of them, so it is never left half rewritten.
void RewriteSettings(const RecordView& settings) {
  if (!settings.Holds(0, host::settings::NamePattern::offset + sizeof kWw2NamePattern)) return;
  settings.Write<host::settings::StyleValue>(kWw2StyleValue);
  // Both texts fit their fields; the bytes after each written NUL stay as they were.
  settings.WriteText<host::settings::StyleCode>(kWw2StyleCode);
  settings.WriteText<host::settings::NamePattern>(kWw2NamePattern);
}

std::uint32_t FixWw2EntitiesBody(void* address, void*) {
  const EntityView entity(address);
  if (IsCustomEntity(entity, host::settings::kSubKind)) RewriteSettings(entity);
  if (entity.kind() == host::entity::kLayerMovable) {
    const std::int32_t background = _GetLayerNr(kBackgroundLayer);
    const std::int32_t coast = _GetLayerNr(kCoastLayer);
    if (IsLayerNumber(background) && entity.byte7() == kCoastFillMark && entity.layer() == coast)
      entity.setLayer(static_cast<std::int16_t>(background));
  }
  return 0;
}
constexpr WalkFn FixWw2Entities = WalkCallback<FixWw2EntitiesBody>;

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
    {StartupStyleId::Ww2, kWw2Macro, &FixWw2Entities},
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
  // The note records are built before the first change: when there is no room for them the
  // drawing is left as it was. After that only host calls follow.
  std::optional<NoteRecord> openNote, newNote;
  if (!path || !std::strstr(path, kCatalogueMark)) {
    openNote.emplace(kOpenNoteName, style.macroText);
    if (path && std::strstr(path, kTemplateMark)) newNote.emplace(kNewNoteName, style.macroText);
  }
  Walk(list, RemoveStartupNotes, host::kScanList, nullptr);
  if (style.extraWalk) Walk(list, *style.extraWalk, host::kScanList, nullptr);
  if (openNote) openNote->AppendTo(list);
  if (newNote) newNote->AppendTo(list);
  return true;
}

}  // namespace xp
