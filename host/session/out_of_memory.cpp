/*
 * Hooks failed operator new calls through the standard new-handler, which either lets the failure
 * surface as std::bad_alloc or ends the whole process with its own status.
 */
#include "host/session/out_of_memory.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "host/session/host_root.h"
#include "host/session/session.h"

namespace standin {
namespace {

// Memory is short: fixed texts only, nothing allocated.
void OnHostOutOfMemory() {
  if (AllocationsMayFail()) throw std::bad_alloc();
  // Entry point: operator new's failure path.
  const char* event = Host::Get().session.transcript.json
                          ? "{\"event\":\"notice\",\"text\":\"the host ran out of memory; the run ends\"}\n"
                          : "-- the host ran out of memory; the run ends\n";
  std::fflush(stdout);
  std::fwrite(event, 1, std::strlen(event), stdout);
  std::fflush(stdout);
  std::fputs("fcw32: the stand-in host ran out of memory; the run ends with status 5\n", stderr);
  std::fflush(stderr);
  // Ending the process this way runs no atexit handlers or static destructors and flushes no stdio
  // buffers, hence the flushes above.
  TerminateProcess(GetCurrentProcess(), kHostOutOfMemoryStatus);
}

}  // namespace

void EndRunOnHostOutOfMemory() { std::set_new_handler(OnHostOutOfMemory); }

}  // namespace standin
