// Runs the stand-in host on the real DLL with a script and gives back its JSON events.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace e2e {

struct Session {
  int exitCode = -1;
  std::vector<nlohmann::json> events;
  std::string output;  // everything the host printed

  // Events named `event`, in order.
  std::vector<nlohmann::json> Named(const std::string& event) const;
  int Count(const std::string& event) const { return static_cast<int>(Named(event).size()); }
};

// Windows form (Z:\...) of a path under the build or source tree.
std::string BuildPath(const std::string& relative);
std::string SourcePath(const std::string& relative);

struct ProcessResult {
  int exitCode = -1;
  std::string output;
  bool timedOut = false;  // ended at the time limit
};
// A session's time limit, far beyond what one takes on a loaded machine.
inline constexpr unsigned kSessionLimitMs = 120000;
// Runs a command line to its end and collects its standard output (and its errors, if asked). A
// process still running after `limitMs` is ended, and the test fails with the command line and
// what it printed.
ProcessResult RunProcess(const std::string& commandLine, bool withErrors, unsigned limitMs = kSessionLimitMs);

// Runs fcw32.exe --json [options] XPTools.dll with the script given as text.
Session RunHost(const std::string& script, const std::vector<std::string>& options = {});
// The same with another XP (a Windows path).
Session RunHostOn(const std::string& xp, const std::string& script, const std::vector<std::string>& options = {});

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

}  // namespace e2e
