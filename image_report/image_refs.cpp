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

namespace xp {
namespace {

bool gCollectionFailed = false;  // one walk at a time, on the host's thread

// Looks names up by view, so that a name met again costs no copy.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
};

using UsedStyleTable = std::array<unsigned char, kFillStyleNumbers>;

// Top level only: the walk is not taken into sub-lists.
std::uint32_t XP_HOSTCALL MarkUsedFillStyle(std::uint32_t, void* entity, void* context, std::uint32_t) {
  const int style = host::entity::FillStyle::read(entity);
  if (style >= 0 && style < kFillStyleNumbers) (*static_cast<UsedStyleTable*>(context))[style] = 1;
  return 0;
}

bool UsesStyle(const ImageList& usedStyles, std::int32_t style) {
  for (const ImageRef& used : usedStyles)
    if (used.style == style) return true;
  return false;
}

// A stored name of 260 characters or more does not fit `path`. Cut short it would name another
// file, and be reported as found or missing when it is neither, so such a reference is skipped.
void AppendStoredName(ImageList& images, std::int32_t style, const void* record, std::size_t offset) {
  ImageRef ref;
  ref.style = style;
  if (CopyStoredFileName(record, offset, ref.path)) images.push_back(ref);
}

}  // namespace

ImageList CollectUsedFillStyles() {
  UsedStyleTable used{};
  DLScan(0, MarkUsedFillStyle, host::kScanList, &used, 0);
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
  ForEachFillStyle([&](unsigned char* entry) {
    const std::int32_t style = host::fill::StyleNumber::read(entry);
    if (!UsesStyle(usedStyles, style)) return;
    if (host::fill::Kind::read(entry) != host::fill::kBitmap) return;
    AppendStoredName(images, style, FillStyleData(entry), host::fill::kBitmapFileOffset);
  });
  return images;
}

std::uint32_t XP_HOSTCALL CollectEntityImages(std::uint32_t, void* entity, void* context, std::uint32_t) {
  // No exception may unwind through the host's walk: a failed allocation ends the walk of this
  // list and is raised again by CollectDrawingImages once the host has returned.
  if (gCollectionFailed) return 1;
  try {
    ImageList& images = *static_cast<ImageList*>(context);
    if (IsCustomEntity(entity, host::image::kSubKind)) AppendStoredName(images, 0, entity, host::image::kPathOffset);
    if (IsCustomEntity(entity, host::effect::kSubKind) && IsTextureEffect(EffectName(entity)))
      AppendStoredName(images, 0, entity, host::effect::kTexturePathOffset);
  } catch (const std::bad_alloc&) {
    gCollectionFailed = true;
    return 1;
  }
  if (const host::ListHandle sub = DLGetSubList(entity)) DLScan(sub, CollectEntityImages, host::kScanList, context, 0);
  return gCollectionFailed ? 1 : 0;
}

void CollectDrawingImages(ImageList& images) {
  gCollectionFailed = false;
  DLScan(0, CollectEntityImages, host::kScanList, &images, 0);
  if (gCollectionFailed) {
    gCollectionFailed = false;
    throw std::bad_alloc();
  }
}

void CheckImagesExist(ImageList& images) {
  // One file-status call per expanded name and run: a file that the drawing references from
  // many places, or under spellings that expand alike ("@X" and "@\X"), is looked up once, and
  // every reference to it gets that answer.
  std::unordered_map<std::string, bool, NameHash, std::equal_to<>> found;
  found.reserve(images.size());
  for (ImageRef& ref : images) {
    char full[host::kPathBuffer] = {};
    _FullFileName(ref.path, full);
    full[host::kPathBuffer - 1] = '\0';
    auto it = found.find(std::string_view(full));
    if (it == found.end()) {
      struct stat status;
      it = found.emplace(full, stat(full, &status) == 0).first;  // a folder of that name counts as found
    }
    ref.found = it->second;
  }
}

}  // namespace xp
