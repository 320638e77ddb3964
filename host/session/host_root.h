// The stand-in host as a whole: the run's session, its drawings and its parts, in one place. Only
// what is called from outside our code reaches it (Host::Get()): fcw32.exe's main, the host
// functions the XP calls, the stand-ins in its import slots, the exception, signal and
// out-of-memory handlers, and window, timer and COM callbacks. The parts are given it when they
// are made, and hold it; everything else is handed the root, the session or the store it needs.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/drawings/drawing_store.h"
#include "host/session/part.h"
#include "host/session/session.h"

namespace standin {

class Host {
 public:
  static Host& Get();

  Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  Session session;
  DrawingStore store;

  // Every part, in the order of host/session/parts.cpp.
  std::span<Part* const> parts() const { return parts_; }
  // The part of type P: how a host function or an import slot's stand-in reaches its part.
  template <typename P>
  P& part() const {
    // The list is the same for every host, so its place is found once.
    static const std::size_t at = IndexOf([](const Part* p) { return dynamic_cast<const P*>(p) != nullptr; });
    return static_cast<P&>(*parts_[at]);
  }
  // Each hook of every part, in that order.
  void Start();
  void BeforeCommand(const std::string& command);
  void AfterCommand(const std::string& command);
  void End();
  // Back to a fresh run: the session, the drawings and every part (tests run many sessions in
  // one process).
  void Reset();

 private:
  std::size_t IndexOf(bool (*is)(const Part*)) const;

  std::vector<std::unique_ptr<Part>> owned_;
  std::vector<Part*> parts_;
};

}  // namespace standin
