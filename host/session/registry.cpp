#include "host/session/registry.h"

#include <cstdio>

#include "host/session/host_root.h"

namespace standin {

const std::vector<HostOption>& HostOptions() {
  static const std::vector<HostOption> options = [] {
    std::vector<HostOption> all;
    for (Part* p : Host::Get().parts())
      for (HostOption& o : p->Options()) all.push_back(std::move(o));
    return all;
  }();
  return options;
}
const std::vector<HostCommand>& HostCommands() {
  static const std::vector<HostCommand> commands = [] {
    std::vector<HostCommand> all;
    for (Part* p : Host::Get().parts())
      for (HostCommand& c : p->Commands()) all.push_back(std::move(c));
    return all;
  }();
  return commands;
}
int& HostFailures() {
  static int failures = 0;
  return failures;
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
