// A HostTest with a host data folder of its own: "@" names expand under a fresh folder that the
// test fills with an ImageReport.xml and image files, removed again at the end.
#pragma once

#include <filesystem>
#include <string>

#include "host/api/files.h"
#include "readers.h"
#include "temp_folder.h"
#include "unit/host_fixture.h"

class DataFolderTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    savedFolder_ = standin::DataFolder();
    standin::DataFolder() = folder_.root();
  }
  void TearDown() override {
    standin::DataFolder() = savedFolder_;
    HostTest::TearDown();
  }

  // Writes bytes to a file under the data folder ("Textures\\a.png"), creating its folders.
  void WriteData(const std::string& relative, const std::string& bytes = "image") { folder_.File(relative, bytes); }
  void WriteConfig(const std::string& xml) { WriteData("ImageReport.xml", xml); }
  void RemoveConfig() { std::filesystem::remove(folder_.Path("ImageReport.xml")); }
  std::string FullPath(const std::string& relative) const { return folder_.Path(relative); }

  std::vector<std::string> Errors() const { return readers::ErrorTexts(Named("message")); }

 private:
  std::string savedFolder_;
  TempFolder folder_;
};
