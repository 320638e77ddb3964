// Host data that varies from run to run: ImageReport.xml and the module description files
// (System\ModuleManager\Installed\*.module) in valid, odd and hostile variants, so that the
// commands that read them meet what a map maker's data folder really holds.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace standin {
namespace validation {

// One variant of the configuration and one of the module files; -1: the host data folder as
// given, unvaried.
struct DataSet {
  int config = -1;
  int modules = -1;
  std::uint32_t seed = 0;  // the contents of a variant (lengths, counts, orders) follow from it

  bool Varied() const { return config >= 0 || modules >= 0; }
  // "ImageReport.xml odd (long texts), module files hostile (held open)", for the run's input.
  std::string Describe() const;
};

std::size_t ConfigVariants();
std::size_t ModuleVariants();

// The data set of fuzz round `round`: consecutive rounds step through every configuration
// variant and every module-file variant, from a start the seed picks.
DataSet DataSetForRound(std::uint32_t seed, int round);

// The data folder of one run: a copy of the host data folder whose ImageReport.xml and module
// folder the data set replaces. The files a variant has another program hold open without
// sharing are held from Hold (after the folder's snapshot, which reads them) until Release.
struct RunDataFolder {
  std::string folder;
  std::vector<std::string> toHold;
  std::vector<HANDLE> held;

  // False when the folder cannot be made; `why` says what failed.
  bool Make(const std::string& at, const std::string& given, const DataSet& set, std::string* why);
  bool Hold();
  void Release();
};

}  // namespace validation
}  // namespace standin
