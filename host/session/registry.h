// Options and host commands that parts of the stand-in add for themselves. The host's code is
// linked as object files, so each part registers at start-up with a static Registrar.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace standin {

struct HostOption {
  std::string name;       // "--open"
  std::string valueName;  // "FILE", or empty for a flag
  std::string help;
  std::function<void(const std::string& value)> apply;
};

struct HostCommand {
  std::string name;  // upper case, as typed at the host's command line
  std::string help;
  std::function<void(const std::string& arguments)> run;
};

std::vector<HostOption>& HostOptions();
std::vector<HostCommand>& HostCommands();
// Run after the XP has been loaded and before the first command, and after the last command.
std::vector<std::function<void()>>& AtStart();
std::vector<std::function<void()>>& AtEnd();
// An option may take the whole run over (the validator does): main then calls it with the
// positional arguments, in place of loading the XP and running a script, and exits with what it
// returns.
std::function<int(const std::vector<std::string>& positional)>& RunMode();
// Things the host itself failed to do for the run (a drawing that --save could not write): with
// no violation, the run then exits with status 4 rather than 0.
int& HostFailures();
// A usage error: one line on standard error, with the way to the help; gives the exit status 2.
int UsageError(const std::string& what);

struct Registrar {
  explicit Registrar(HostOption option) { HostOptions().push_back(std::move(option)); }
  explicit Registrar(HostCommand command) { HostCommands().push_back(std::move(command)); }
  explicit Registrar(std::function<void()> install) { install(); }
};

}  // namespace standin
