// The validator's load cycles, in its own process: the XP loaded and unloaded several times, its
// registration record and command table checked each time, and its imports on the first load.
#pragma once

#include <string>
#include <vector>

namespace standin {
namespace validation {

constexpr int kLoadCycles = 3;

struct LoadResult {
  bool loaded = false;
  std::vector<std::string> names;
  std::vector<std::string> imports;
  std::vector<std::string> violations;
  std::vector<std::string> importViolations;
  int checks = 0;
};

LoadResult LoadCycles(const std::string& xp);

}  // namespace validation
}  // namespace standin
