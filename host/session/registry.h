// Options and host commands that the parts of the stand-in add (host/session/part.h), and what the
// run as a whole keeps beside them.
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

// Every part's, in the parts' order.
const std::vector<HostOption>& HostOptions();
const std::vector<HostCommand>& HostCommands();
// An option may take the whole run over (the validator does): main then calls it with the
// positional arguments, in place of loading the XP and running a script, and exits with what it
// returns.
std::function<int(const std::vector<std::string>& positional)>& RunMode();
// Things the host itself failed to do for the run (a drawing that --save could not write): with
// no violation, the run then exits with status 4 rather than 0.
int& HostFailures();
// A usage error: one line on standard error, with the way to the help; gives the exit status 2.
int UsageError(const std::string& what);

}  // namespace standin
