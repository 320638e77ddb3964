#include "image_report/image_refs.h"

#include <sys/stat.h>

#include <array>
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>

#include "drawing/entities.h"
#include "drawing/fill_styles.h"
#include "drawing/record_view.h"
#include "plugin/barrier.h"
#include "plugin/host_texts.h"

namespace xp {
namespace {

// Looks names up by view, so that a name met again costs no copy.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
};

using UsedStyleTable = std::array<unsigned char, kFillStyleNumbers>;

// Top level only: the walk is not taken into sub-lists.
std::uint32_t XP_HOSTCALL MarkUsedFillStyle(std::uint32_t, void* entity, void* context, std::uint32_t) {
  return WalkStep([=]() -> std::uint32_t {
    const int style = host::entity::FillStyle::read(entity);
    // Checked access as well: a number past the table is then a fault that shows, never a write
    // beside the table.
    if (style >= 0 && style < kFillStyleNumbers) static_cast<UsedStyleTable*>(context)->at(style) = 1;
    return 0;
  });
}

bool UsesStyle(const ImageList& usedStyles, std::int32_t style) {
  for (const ImageRef& used : usedStyles)
    if (used.style == style) return true;
  return false;
}

// A stored name of 260 characters or more does not fit `path`. Cut short it would name another
// file, and be reported as found or missing when it is neither, so such a reference is skipped.
void AppendStoredName(ImageList& images, std::int32_t style, const ConstRecordView& record, std::size_t offset) {
  ImageRef ref;
  ref.style = style;
  if (CopyStoredFileName(record, static_cast<std::ptrdiff_t>(offset), ref.path)) images.push_back(ref);
}

}  // namespace

ImageList CollectUsedFillStyles() {
  UsedStyleTable used{};
  Walk(0, MarkUsedFillStyle, host::kScanList, &used);
  ImageList list;
  for (int i = 0; i < kFillStyleNumbers; ++i)
    if (used[i]) {
      ImageRef ref;
      ref.style = i;
      list.push_back(ref);
    }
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

std::uint32_t XP_HOSTCALL CollectEntityImages(std::uint32_t, void* entity, void* context, std::uint32_t) {
  return WalkStep([=]() -> std::uint32_t {
    ImageList& images = *static_cast<ImageList*>(context);
    const ConstRecordView record = ConstRecordView::Entity(entity);
    if (IsCustomEntity(entity, host::image::kSubKind)) AppendStoredName(images, 0, record, host::image::kPathOffset);
    if (IsCustomEntity(entity, host::effect::kSubKind) && IsTextureEffect(EffectName(entity)))
      AppendStoredName(images, 0, record, host::effect::kTexturePathOffset);
    if (const host::ListHandle sub = DLGetSubList(entity)) Walk(sub, CollectEntityImages, host::kScanList, context);
    return 0;
  });
}

void CollectDrawingImages(ImageList& images) { Walk(0, CollectEntityImages, host::kScanList, &images); }

void CheckImagesExist(ImageList& images) {
  // One file-status call per expanded name and run: a file that the drawing references from
  // many places, or under spellings that expand alike ("@X" and "@\X"), is looked up once, and
  // every reference to it gets that answer.
  std::unordered_map<std::string, bool, NameHash, std::equal_to<>> found;
  found.reserve(images.size());
  for (ImageRef& ref : images) {
    char full[host::kPathBuffer];
    FullFileName(ref.path, full);
    auto it = found.find(std::string_view(full));
    if (it == found.end()) {
      struct stat status;
      it = found.emplace(full, stat(full, &status) == 0).first;  // a folder of that name counts as found
    }
    ref.found = it->second;
  }
}

}  // namespace xp
