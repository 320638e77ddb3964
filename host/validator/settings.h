// The validator's settings, from its options, and the small helpers its parts share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/api/files.h"

namespace standin {

class Session;

namespace validation {

struct Settings {
  bool on = false;
  std::optional<std::uint32_t> seed;
  int repeat = 1;
  int iterations = 2;
  std::string report;
  std::string junit;  // --junit: the JUnit XML report
  bool strict = false;  // --strict
  int timeoutMs = 30000;
  std::size_t size = 120;
  std::set<std::string> only;
  std::set<std::string> runs;  // --run: only the runs of these ids
  bool timeoutGiven = false;
  std::string work;
  bool keep = false;
  int jobs = 1;
  // What each command may change in the open drawing (--allowed-changes); null: not checked.
  nlohmann::json allowed;
  std::string allowedPath;
};

Settings& Config();

// The options that shape a run's inputs, as the validator was given them, for a replay line:
// --size, --timeout, --data (the host data folder) and --allowed-changes (as full paths).
std::string InputOptions();

std::string Upper(std::string s);
std::string Quote(const std::string& arg);
std::string FullPath(const std::string& path);
// This executable: the child runs start it again, so that the XP's imports bind.
std::string SelfPath();

// The whole validation (--validate), which takes the run over: validator/validator.cpp.
int Validate(Session& session, const std::vector<std::string>& positional);

}  // namespace validation
}  // namespace standin
