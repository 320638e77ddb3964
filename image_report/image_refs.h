// The image files the open drawing references: bitmap fills that top-level entities use, image
// entities and texture effects at any depth, each tested for existence on disk.
#pragma once

#include <cstdint>
#include <deque>

#include "plugin/host_api.h"

namespace xp {

struct ImageRef {
  std::int32_t style = 0;             // fill style number (used-style list, fill references)
  bool found = false;                 // set by CheckImagesExist
  char path[host::kPathBuffer] = {};  // as stored in the drawing, not expanded
};

// Each record is owned by the list that holds it and lives for one report run. A drawing may
// reference a million images, and a 32-bit host's address space may be too fragmented for one
// block of 268 bytes per reference: the list keeps its records in blocks of their own, in order,
// and a record stays where it is while the list grows.
using ImageList = std::deque<ImageRef>;

// Fill style numbers the entity header can name and the used-style table can hold.
inline constexpr int kFillStyleNumbers = 2048;

// One record per fill style number that a top-level entity of the open drawing uses, ascending.
ImageList CollectUsedFillStyles();
// The bitmap fills among the used styles, in fill style table order.
ImageList CollectBitmapFillImages(const ImageList& usedStyles);
// DLScan callback; the context is the ImageList to append to. Walks sub-lists depth first.
std::uint32_t XP_HOSTCALL CollectEntityImages(std::uint32_t, void* entity, void* context, std::uint32_t);
// Walks the open drawing with CollectEntityImages; what stopped the walk (the list could not
// grow) is raised again here, after the host's walk has returned.
void CollectDrawingImages(ImageList& images);
// Sets `found` in every record: whether the file-system status call succeeds for the expanded
// name. Each expanded name is looked up once per call, however many records share it.
void CheckImagesExist(ImageList& images);

}  // namespace xp
