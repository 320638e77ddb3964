// A HostTest with a host data folder of its own: "@" names expand under a fresh folder that the
// test fills with an ImageReport.xml and image files, removed again at the end.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "unit/host_fixture.h"

namespace standin {
std::string& DataFolder();  // host/files.cpp
}  // namespace standin

class DataFolderTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    savedFolder_ = standin::DataFolder();
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("xptools-") + info->test_suite_name() + "-" + info->name();
    for (char& c : name)
      if (c == '/' || c == '\\') c = '_';
    folder_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    standin::DataFolder() = folder_.string();
  }
  void TearDown() override {
    standin::DataFolder() = savedFolder_;
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    HostTest::TearDown();
  }

  // Writes bytes to a file under the data folder ("Textures\\a.png"), creating its folders.
  void WriteData(const std::string& relative, const std::string& bytes = "image") {
    const std::filesystem::path p = folder_ / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  void WriteConfig(const std::string& xml) { WriteData("ImageReport.xml", xml); }
  void RemoveConfig() { std::filesystem::remove(folder_ / "ImageReport.xml"); }
  std::string FullPath(const std::string& relative) const { return (folder_ / relative).string(); }

  std::vector<std::string> Errors() const {
    std::vector<std::string> out;
    for (const auto& e : Named("message"))
      if (e["mode"] == "error") out.push_back(e["text"]);
    return out;
  }

 private:
  std::string savedFolder_;
  std::filesystem::path folder_;
};
