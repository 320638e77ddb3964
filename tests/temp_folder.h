// A folder of one test's own under the temporary folder, empty at the start and removed again at
// the end, for the unit tests and the end-to-end sessions alike. Paths are Windows paths; Linux
// symbolic links are made by running ln from inside Wine, and removed without following them.
#pragma once

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "host/session/wine_files.h"

class TempFolder {
 public:
  // `name` tells the folders of one test apart in the file names; the test's own name and the
  // process keep tests that CTest runs side by side out of each other's folders.
  explicit TempFolder(const std::string& name = "") {
    static int counter = 0;
    std::string folder = "xptools-";
    if (const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info())
      folder += std::string(info->test_suite_name()) + "-" + info->name() + "-";
    folder += std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
    if (!name.empty()) folder += "-" + name;
    for (char& c : folder)
      if (c == '/' || c == '\\' || c == ':') c = '_';
    root_ = (std::filesystem::temp_directory_path() / folder).string();
    Remove();
    std::filesystem::create_directories(root_);
  }
  ~TempFolder() { Remove(); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  // Moved, the folder goes with the new owner.
  TempFolder(TempFolder&& other) noexcept : root_(std::move(other.root_)) { other.root_.clear(); }
  TempFolder& operator=(TempFolder&&) = delete;

  const std::string& root() const { return root_; }
  std::string Path(const std::string& relative) const { return root_ + "\\" + relative; }

  // Writes `bytes` to the file at `relative`, making its folders; gives back its path.
  std::string File(const std::string& relative, const std::string& bytes = "bytes") const {
    const std::filesystem::path p = Path(relative);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    return Path(relative);
  }
  // Makes the folder at `relative` and those above it; gives back its path.
  std::string Folder(const std::string& relative) const {
    std::filesystem::create_directories(Path(relative));
    return Path(relative);
  }

  // A Linux symbolic link at `relative` pointing to `target` (a Windows path); false when none
  // could be made.
  bool Link(const std::string& relative, const std::string& target) const {
    return standin::wine::MakeLink(Path(relative), target);
  }

 private:
  void Remove() const {
    if (root_.empty()) return;
    if (standin::wine::Exists(root_)) standin::wine::RemoveWithLinks(root_);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  std::string root_;
};
