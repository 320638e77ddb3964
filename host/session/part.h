// One part of the stand-in host: the options and host commands it adds, and what it does as the
// run starts, around each command, as the run ends, and when a test starts afresh. The parts are
// put together in one list (host/session/parts.cpp), and every hook runs in that list's order.
#pragma once

#include <string>
#include <vector>

#include "host/session/registry.h"

namespace standin {

class Part {
 public:
  virtual ~Part() = default;

  virtual std::vector<HostOption> Options() { return {}; }
  virtual std::vector<HostCommand> Commands() { return {}; }
  // After the XP has been loaded, before the first command.
  virtual void Start() {}
  // Around each command, the unnamed slot 0 (INFO) aside.
  virtual void BeforeCommand(const std::string& /*command*/) {}
  virtual void AfterCommand(const std::string& /*command*/) {}
  // After the last command, before the XP is unloaded.
  virtual void End() {}
  // Back to how a fresh run finds it (tests run many sessions in one process).
  virtual void Reset() {}
};

}  // namespace standin
