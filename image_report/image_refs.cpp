#include "image_report/image_refs.h"

#include <sys/stat.h>

#include <array>
#include <cstring>
#include <optional>

#include "drawing/entities.h"
#include "drawing/fill_styles.h"
#include "drawing/record_view.h"
#include "plugin/host_texts.h"

namespace xp {
namespace {

// Names are kept in blocks of this size; a longer name gets a block of its own.
constexpr std::size_t kNameBlock = 64 * 1024;

std::uint32_t HashOf(std::string_view name) {
  std::uint32_t h = 2166136261u;  // FNV-1a
  for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return h;
}

using UsedStyleTable = std::array<unsigned char, kFillStyleNumbers>;

// Top level only: the walk is not taken into sub-lists.
std::uint32_t MarkUsedFillStyleBody(void* entity, void* context) {
  const int style = ConstEntityView(entity).fillStyle();
  // Checked access as well: a number past the table is then a fault that shows, never a write
  // beside the table.
  if (style >= 0 && style < kFillStyleNumbers) static_cast<UsedStyleTable*>(context)->at(style) = 1;
  return 0;
}
constexpr WalkFn MarkUsedFillStyle = WalkCallback<MarkUsedFillStyleBody>;

bool UsesStyle(const ImageList& usedStyles, std::int32_t style) {
  for (const ImageRef& used : usedStyles)
    if (used.style == style) return true;
  return false;
}

// The stored file name at `offset` of `record`, whole, at whatever length: the report accounts
// for every reference. A name that reaches the host's path limit, or finds no end inside its
// record (it is then the bytes up to the record's end), names no file the host can open, and is
// marked so. Nothing when the name's first byte lies outside the record.
void AppendStoredName(ImageList& images, std::int32_t style, const ConstRecordView& record, std::size_t offset) {
  const auto at = static_cast<std::ptrdiff_t>(offset);
  if (!record.Holds(at, 1)) return;
  const std::optional<std::string_view> ended = record.TerminatedText(at, record.size());
  const std::string_view name = ended ? *ended : *record.TextUpTo(at, record.size());
  images.Append(name, style, !ended || name.size() >= host::kPathBuffer);
}

}  // namespace

// --- NameArena ------------------------------------------------------------------------------

const char* NameArena::Copy(std::string_view name) {
  const std::size_t need = name.size() + 1;
  if (need > room_) {
    const std::size_t size = need > kNameBlock / 4 ? need : kNameBlock;
    blocks_.reserve(blocks_.size() + 1);  // so that the block below is never lost
    std::unique_ptr<char[]> block(new char[size]);
    char* data = block.get();
    blocks_.push_back(std::move(block));
    if (size != kNameBlock) {  // a long name's own block; the current block keeps its room
      std::memcpy(data, name.data(), name.size());
      data[name.size()] = '\0';
      return data;
    }
    free_ = data;
    room_ = size;
  }
  char* data = free_;
  std::memcpy(data, name.data(), name.size());
  data[name.size()] = '\0';
  free_ += need;
  room_ -= need;
  return data;
}

void NameArena::Grow() {
  std::vector<Slot> bigger(slots_.empty() ? 1024 : slots_.size() * 2);
  const std::size_t mask = bigger.size() - 1;
  for (const Slot& s : slots_) {
    if (!s.data) continue;
    std::size_t i = s.hash & mask;
    while (bigger[i].data) i = (i + 1) & mask;
    bigger[i] = s;
  }
  slots_.swap(bigger);
}

NameArena::Kept NameArena::Keep(std::string_view name) {
  if ((count_ + 1) * 2 > slots_.size()) Grow();
  const std::uint32_t hash = HashOf(name);
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = hash & mask;
  for (; slots_[i].data; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (s.hash == hash && s.size == name.size() && std::memcmp(s.data, name.data(), name.size()) == 0)
      return {std::string_view(s.data, s.size), s.index, false};
  }
  Slot& slot = slots_[i];
  const char* data = Copy(name);  // may throw: the slot stays free
  slot.data = data;
  slot.size = static_cast<std::uint32_t>(name.size());
  slot.hash = hash;
  slot.index = static_cast<std::uint32_t>(count_++);
  return {std::string_view(slot.data, slot.size), slot.index, true};
}

// --- ImageList ------------------------------------------------------------------------------

ImageRef& ImageList::Append(std::string_view name, std::int32_t style, bool unreachable) {
  if (size_ == chunks_.size() * kChunk) {
    chunks_.reserve(chunks_.size() + 1);
    chunks_.push_back(std::make_unique<ImageRef[]>(kChunk));
  }
  const NameArena::Kept kept = names_.Keep(name);
  ImageRef& ref = (*this)[size_];
  ref = ImageRef{};
  ref.path = kept.name.data();
  ref.length = static_cast<std::uint32_t>(kept.name.size());
  ref.style = style;
  ref.name = kept.index;
  ref.unreachable = unreachable;
  ++size_;
  return ref;
}

// --- The collection -------------------------------------------------------------------------

ImageList CollectUsedFillStyles() {
  UsedStyleTable used{};
  Walk(0, MarkUsedFillStyle, host::kScanList, &used);
  ImageList list;
  for (int i = 0; i < kFillStyleNumbers; ++i)
    if (used[i]) list.Append({}, i);
  return list;
}

ImageList CollectBitmapFillImages(const ImageList& usedStyles) {
  ImageList images;
  ForEachFillStyle([&](const RecordView& entry) {
    const std::int32_t style = *entry.Read<host::fill::StyleNumber>();  // every entry holds its fixed fields
    if (!UsesStyle(usedStyles, style)) return;
    if (entry.Read<host::fill::Kind>() != host::fill::kBitmap) return;
    // The file name only as far as it lies inside its entry, after the entry's fixed fields.
    AppendStoredName(images, style, FillStyleData(entry), host::fill::kBitmapFileOffset);
  });
  return images;
}

std::uint32_t CollectEntityImagesBody(void* address, void* context) {
  ImageList& images = *static_cast<ImageList*>(context);
  const ConstEntityView entity(address);
  if (IsCustomEntity(entity, host::image::kSubKind)) AppendStoredName(images, 0, entity, host::image::kPathOffset);
  if (IsCustomEntity(entity, host::effect::kSubKind) && IsTextureEffect(EffectName(entity)))
    AppendStoredName(images, 0, entity, host::effect::kTexturePathOffset);
  if (const host::ListHandle sub = DLGetSubList(address)) Walk(sub, CollectEntityImages, host::kScanList, context);
  return 0;
}

void CollectDrawingImages(ImageList& images) { Walk(0, CollectEntityImages, host::kScanList, &images); }

void CheckImagesExist(ImageList& images) {
  // One file-status call per expanded name and run: a file that the drawing references from
  // many places, or under spellings that expand alike ("@X" and "@\X"), is looked up once, and
  // every reference to it gets that answer. The expanded names are kept only for this pass.
  NameArena expanded;
  std::vector<bool> found;
  for (ImageRef& ref : images) {
    if (ref.unreachable) {
      ref.found = false;
      continue;
    }
    char full[host::kPathBuffer];
    FullFileName(ref.path, full);
    const NameArena::Kept kept = expanded.Keep(full);
    if (kept.added) {
      struct stat status;
      found.push_back(stat(kept.name.data(), &status) == 0);  // a folder of that name counts as found
    }
    ref.found = found[kept.index];
  }
}

}  // namespace xp
