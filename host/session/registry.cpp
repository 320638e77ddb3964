/*
 * Collects the parts' options and commands into lists built once, and keeps run-wide state in
 * function-local statics that callers share by reference.
 */
#include "host/session/registry.h"

#include <cstdio>

#include "host/session/host_root.h"

namespace standin {

namespace {

// What every part adds of one kind, in the parts' order.
template <typename T>
std::vector<T> FromEveryPart(std::vector<T> (Part::*added)()) {
  std::vector<T> all;
  for (Part* p : Host::Get().parts())
    for (T& t : (p->*added)()) all.push_back(std::move(t));
  return all;
}

}  // namespace

// Built on the first call and not changed afterwards, so pointers to its elements stay valid.
const std::vector<HostOption>& HostOptions() {
  static const std::vector<HostOption> options = FromEveryPart(&Part::Options);
  return options;
}
const std::vector<HostCommand>& HostCommands() {
  static const std::vector<HostCommand> commands = FromEveryPart(&Part::Commands);
  return commands;
}
int& HostFailures() {
  static int failures = 0;
  return failures;
}

// Starts empty, and an empty std::function tests false, so main goes on to the script.
std::function<int(const std::vector<std::string>& positional)>& RunMode() {
  static std::function<int(const std::vector<std::string>&)> mode;
  return mode;
}

int UsageError(const std::string& what) {
  std::fprintf(stderr, "fcw32: %s (fcw32.exe --help lists the options)\n", what.c_str());
  return 2;
}

}  // namespace standin
