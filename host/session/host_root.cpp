/*
 * Builds the one host on first use and passes each stage of a run on to its parts in list order.
 */
#include "host/session/host_root.h"

#include <cstdlib>

#include "host/session/parts.h"
#include "host/session/registry.h"

namespace standin {

Host& Host::Get() {
  static Host host;
  return host;
}

// The parts are made last, when the session and the store exist. They must use the reference given
// here: Host::Get() would enter its own unfinished initialization.
Host::Host() : session(*this), owned_(NewParts(*this)) {
  for (const auto& p : owned_) parts_.push_back(p.get());
}

std::size_t Host::IndexOf(bool (*is)(const Part*)) const {
  for (std::size_t i = 0; i < parts_.size(); ++i)
    if (is(parts_[i])) return i;
  std::abort();  // a part that is not in the list (host/session/parts.cpp)
}

void Host::Start() {
  for (Part* p : parts_) p->Start();
}
void Host::BeforeCommand(const std::string& command) {
  for (Part* p : parts_) p->BeforeCommand(command);
}
void Host::AfterCommand(const std::string& command) {
  for (Part* p : parts_) p->AfterCommand(command);
}
void Host::End() {
  for (Part* p : parts_) p->End();
}

void Host::Reset() {
  session.Reset();
  store.Clear();
  // Tests may have changed these switches, which Clear is not relied on to restore.
  store.guardPages = true;
  store.guardBefore = false;
  HostFailures() = 0;
  for (Part* p : parts_) p->Reset();
}

}  // namespace standin
