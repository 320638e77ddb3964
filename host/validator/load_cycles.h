// The validator's load cycles, in its own process: the XP loaded and unloaded several times, its
// registration record and command table checked each time, and its imports on the first load.
#pragma once

#include <string>
#include <vector>

#include "host/validator/child_runs.h"

namespace standin {

class Session;

namespace validation {

constexpr int kLoadCycles = 3;

struct LoadResult {
  bool loaded = false;
  std::vector<std::string> names;
  std::vector<std::string> imports;
  std::vector<Found> violations;
  std::vector<Found> importViolations;
  int checks = 0;
};

LoadResult LoadCycles(Session& s, const std::string& xp);

}  // namespace validation
}  // namespace standin
