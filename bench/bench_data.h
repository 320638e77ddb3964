// What the benchmark runs on: the add-on configuration, the pool of image names its drawings
// reference, and the files on disk (images, a folder of drawings for the batch, a tree for the
// file search), all made from the seed and kept in one data folder so that later runs reuse them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/host_api.h"

namespace bench {

constexpr int kAddons = 200;
constexpr int kPrefixesPerAddon = 10;
// Add-ons 0..149 each own one product folder; 150..199 own the "Extra" files of every third
// product, and win over the product's own add-on because they come later.
constexpr int kProducts = 150;

// Image names by index: the same seed gives the same name for an index whatever the pool's size,
// so a larger pool holds every name of a smaller one.
class ImageNamePool {
 public:
  ImageNamePool(std::uint32_t seed, std::size_t size) : seed_(seed), size_(size) {}
  std::size_t size() const { return size_; }
  std::uint32_t Seed() const { return seed_; }

  enum class Kind { Product, ProductMissing, Loose, Absolute, Gone };
  Kind KindOf(std::size_t index) const;
  // The name as a drawing stores it, in its plain spelling ("@Bench\...", or a full path).
  std::string Stored(std::size_t index, const std::string& dataFolder) const;
  // Where it lies below the data folder ("Bench\..."), when the file exists; empty otherwise.
  std::string OnDisk(std::size_t index) const;
  // One of the spellings a drawing may use for the name: mostly the plain one, sometimes the
  // "@\" form (the same file, the same expanded name) or the upper-cased one (the same file on
  // a case-insensitive file system, but another expanded name).
  std::string Spelling(std::size_t index, std::uint32_t roll, const std::string& dataFolder) const;

 private:
  std::uint32_t Hash(std::size_t index) const;
  std::string Relative(std::size_t index) const;
  std::uint32_t seed_;
  std::size_t size_;
};

// The image pool of a drawing of `size` top-level entities.
std::size_t PoolSizeFor(std::size_t size);

// "@ImageReport.xml" of 200 add-ons with 10 prefixes each (some written in another case).
std::string AddonConfiguration();

// Creates what is missing; a stamp in the folder remembers how much is already there.
void EnsureImageFiles(const std::string& dataFolder, const ImageNamePool& pool);
// `count` generated drawing files (and a picture per folder, which the host does not load), in
// folders of 100; returns the folder.
std::string EnsureBatchFolder(const std::string& dataFolder, std::uint32_t seed, std::size_t count);
// A tree of about `entries` entries (folders and empty files, a few dot names); returns its folder.
std::string EnsureSearchTree(const std::string& dataFolder, std::size_t entries);

// Replaces the paths of every image entity and texture effect of the drawing whose top list is
// `top` with names drawn from the pool; returns the new top list (the old drawing is freed).
host::ListHandle UsePoolNames(host::ListHandle top, const ImageNamePool& pool, std::uint32_t seed,
                              const std::string& dataFolder);

// Folders and files below a data-folder-relative or full path, created as needed.
void MakeFolders(const std::string& folder);
void WriteFile(const std::string& path, const std::string& bytes);

}  // namespace bench
