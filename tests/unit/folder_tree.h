// A folder tree on disk for one test, under the temporary folder, removed again at the end.
// Paths are Windows paths; Linux symbolic links are made by running ln from inside Wine.
#pragma once

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "host/wine_files.h"

class FolderTree {
 public:
  FolderTree() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    static int counter = 0;
    std::string name = std::string("xptools-") + info->test_suite_name() + "-" + info->name() + "-" +
                       std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
    for (char& c : name)
      if (c == '/' || c == '\\') c = '_';
    root_ = (std::filesystem::temp_directory_path() / name).string();
    Remove();
    std::filesystem::create_directories(root_);
  }
  ~FolderTree() { Remove(); }
  FolderTree(const FolderTree&) = delete;
  FolderTree& operator=(const FolderTree&) = delete;

  const std::string& root() const { return root_; }
  std::string Path(const std::string& relative) const { return root_ + "\\" + relative; }

  void File(const std::string& relative, const std::string& bytes = "bytes") const {
    const std::filesystem::path p = Path(relative);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  void Folder(const std::string& relative) const { std::filesystem::create_directories(Path(relative)); }

  // A Linux symbolic link at `relative` pointing to `target` (a Windows path); false when none
  // could be made.
  bool Link(const std::string& relative, const std::string& target) const {
    return standin::wine::MakeLink(Path(relative), target);
  }

 private:
  void Remove() const {
    if (standin::wine::Exists(root_)) standin::wine::RemoveWithLinks(root_);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  std::string root_;
};
