// The image files the open drawing references: bitmap fills that top-level entities use, image
// entities and texture effects at any depth, each tested for existence on disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

#include "plugin/barrier.h"
#include "plugin/host_api.h"

namespace xp {

// Names of one report run, each kept once at its own length with a NUL after it, in blocks that
// never move: a view of a kept name stays good as long as the arena. The same bytes kept again
// give the first copy back, so a name a drawing references from many places costs its bytes once.
class NameArena {
 public:
  struct Kept {
    std::string_view name;  // the arena's copy, NUL after it
    std::uint32_t index;    // 0, 1, 2... in the order the distinct names were first kept
    bool added;             // first time these bytes were kept
  };

  NameArena() = default;
  NameArena(NameArena&&) noexcept = default;
  NameArena& operator=(NameArena&&) noexcept = default;

  Kept Keep(std::string_view name);
  std::size_t Distinct() const { return count_; }

 private:
  struct Slot {
    const char* data = nullptr;  // nullptr: free
    std::uint32_t size = 0;
    std::uint32_t hash = 0;
    std::uint32_t index = 0;
  };
  const char* Copy(std::string_view name);
  void Grow();

  std::vector<std::unique_ptr<char[]>> blocks_;
  char* free_ = nullptr;
  std::size_t room_ = 0;
  std::vector<Slot> slots_;  // open addressing, a power of two, at most half full
  std::size_t count_ = 0;
};

// One reference: the record of the used-style list or of the image list.
struct ImageRef {
  const char* path = "";     // the name as stored in the drawing, not expanded; NUL after it
  std::uint32_t length = 0;  // of `path`
  std::int32_t style = 0;    // fill style number (used-style list, fill references)
  std::uint32_t name = 0;    // which of the list's distinct names `path` is: 0, 1, 2...
  bool found = false;        // set by CheckImagesExist
  // The stored name is no file the host can open: 260 characters or more (past any path the
  // host's file functions take), or it has no end inside its record and runs to the record's
  // end. Never tested on disk: it is missing, and the report shows it cut, with a mark.
  bool unreachable = false;
  std::string_view Path() const { return {path, length}; }
};

// The references of one report run, in order. A drawing may reference a million images, and a
// 32-bit host's address space may be too fragmented for one block of them all: the records sit
// in chunks of their own, which never move, and each name is kept once in the list's arena.
// Growing costs one allocation per chunk of records and per block of names, never one per
// reference.
class ImageList {
 public:
  static constexpr std::size_t kChunk = 2048;  // records a chunk

  template <typename Ref>
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = ImageRef;
    using difference_type = std::ptrdiff_t;
    using pointer = Ref*;
    using reference = Ref&;
    Iterator() = default;
    Iterator(const std::unique_ptr<ImageRef[]>* chunk, std::size_t at) : chunk_(chunk), at_(at) {}
    Ref& operator*() const { return chunk_[at_ / kChunk][at_ % kChunk]; }
    Ref* operator->() const { return &**this; }
    Iterator& operator++() {
      ++at_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++at_;
      return before;
    }
    bool operator==(const Iterator& other) const { return at_ == other.at_; }

   private:
    const std::unique_ptr<ImageRef[]>* chunk_ = nullptr;
    std::size_t at_ = 0;
  };
  using iterator = Iterator<ImageRef>;
  using const_iterator = Iterator<const ImageRef>;

  ImageList() = default;
  ImageList(ImageList&&) noexcept = default;
  ImageList& operator=(ImageList&&) noexcept = default;

  // A new last record naming `name` (kept in the arena) with `style`.
  ImageRef& Append(std::string_view name, std::int32_t style = 0, bool unreachable = false);

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  ImageRef& operator[](std::size_t i) { return chunks_[i / kChunk][i % kChunk]; }
  const ImageRef& operator[](std::size_t i) const { return chunks_[i / kChunk][i % kChunk]; }
  iterator begin() { return {chunks_.data(), 0}; }
  iterator end() { return {chunks_.data(), size_}; }
  const_iterator begin() const { return {chunks_.data(), 0}; }
  const_iterator end() const { return {chunks_.data(), size_}; }

  // Distinct stored names among the records.
  std::size_t Names() const { return names_.Distinct(); }

 private:
  std::vector<std::unique_ptr<ImageRef[]>> chunks_;
  std::size_t size_ = 0;
  NameArena names_;
};

// Fill style numbers the entity header can name and the used-style table can hold.
inline constexpr int kFillStyleNumbers = 2048;

// One record per fill style number that a top-level entity of the open drawing uses, ascending.
ImageList CollectUsedFillStyles();
// The bitmap fills among the used styles, in fill style table order.
ImageList CollectBitmapFillImages(const ImageList& usedStyles);
// DLScan callback; the context is the ImageList to append to. Walks sub-lists depth first.
std::uint32_t CollectEntityImagesBody(void* entity, void* context);
inline constexpr WalkFn CollectEntityImages = WalkCallback<CollectEntityImagesBody>;
// Walks the open drawing with CollectEntityImages; what stopped the walk (the list could not
// grow) is raised again here, after the host's walk has returned.
void CollectDrawingImages(ImageList& images);
// Sets `found` in every record: whether the file-system status call succeeds for the expanded
// name. Each expanded name is looked up once per call, however many records share it. An
// unreachable name is neither expanded nor looked up: it is not found.
void CheckImagesExist(ImageList& images);

}  // namespace xp
