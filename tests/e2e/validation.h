// Runs fcw32.exe --validate on an XP and reads back the JSON report it writes.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/session.h"
#include "temp_folder.h"

namespace e2e {

struct Validation {
  int exitCode = -1;
  std::string output;
  nlohmann::json report;  // null when the validator wrote none
};

// fcw32.exe --validate with `arguments`, its report in `folder`, its runs' trees in `work` (the
// folder itself when empty).
inline Validation Validate(const TempFolder& folder, const std::vector<std::string>& arguments, const std::string& xp,
                           const std::string& work = "") {
  const std::string report = folder.Path("report.json");
  std::string command = "\"";
  command.append(BuildPath("fcw32.exe")).append("\" --validate --report \"").append(report);
  command.append("\" --work \"").append(work.empty() ? folder.root() : work).append("\"");
  for (const std::string& a : arguments) command.append(" \"").append(a).append("\"");
  command.append(" \"").append(xp).append("\"");
  Validation v;
  // A validation is many sessions: its limit is that of the `slow` tests, less a margin.
  const ProcessResult run = RunProcess(command, true, 1000000);
  v.output = run.output;
  v.exitCode = run.exitCode;
  const std::string text = ReadFile(report);
  if (!text.empty()) v.report = nlohmann::json::parse(text);
  return v;
}

}  // namespace e2e
