#include "host/session/registry.h"

#include <cstdio>

namespace standin {

std::vector<HostOption>& HostOptions() {
  static std::vector<HostOption> options;
  return options;
}
std::vector<HostCommand>& HostCommands() {
  static std::vector<HostCommand> commands;
  return commands;
}
std::vector<std::function<void()>>& AtStart() {
  static std::vector<std::function<void()>> hooks;
  return hooks;
}
int& HostFailures() {
  static int failures = 0;
  return failures;
}
std::vector<std::function<void()>>& AtEnd() {
  static std::vector<std::function<void()>> hooks;
  return hooks;
}

std::function<int(const std::vector<std::string>& positional)>& RunMode() {
  static std::function<int(const std::vector<std::string>&)> mode;
  return mode;
}

int UsageError(const std::string& what) {
  std::fprintf(stderr, "fcw32: %s (fcw32.exe --help lists the options)\n", what.c_str());
  return 2;
}

}  // namespace standin
