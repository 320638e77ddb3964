// The stand-in's test hooks on the XP's imports: an import slot of a loaded module can be
// pointed at a function of the stand-in, which watches the call and passes it on. The XP still
// calls by import as it would in the real host.
#pragma once

#include <windows.h>

#include <cstddef>

namespace standin {

// Points every import slot of `module` for dll!name at `replacement`, and gives what the slot
// held before (so that the replacement can pass the call on to it, whoever redirected it
// first); null when `module` imports no such name or the slot already holds `replacement`.
void* RedirectImport(HMODULE module, const char* dll, const char* name, void* replacement);

class Session;

// The loaded XP: the module that holds the handler table the session's XP registered; null
// before that.
HMODULE XpModule(const Session& session);

// Counts the file-status calls (`_stat`) of the XP's code where it is linked into the running
// program itself, as in the unit tests and the benchmark; the import is given back when the
// counter ends. One counter at a time.
class StatCallCounter {
 public:
  // Throws std::runtime_error when the program imports no `_stat` to count.
  StatCallCounter();
  ~StatCallCounter();
  StatCallCounter(const StatCallCounter&) = delete;
  StatCallCounter& operator=(const StatCallCounter&) = delete;

  std::size_t Calls() const;
  void Reset();
};

}  // namespace standin
