// The host's own allocations. When one fails, the run ends with status 5 and a word on standard
// error and in the transcript: it is the host's failure, never the XP's (status 3), and nothing
// unwinds through the XP's frames from inside a host function. Where the host can say a failure
// as an answer instead, an AllocationMayFail scope (host/base/allocation.h) lets the allocation
// throw std::bad_alloc as usual.
#pragma once

#include "host/base/allocation.h"

namespace standin {

constexpr int kHostOutOfMemoryStatus = 5;

// fcw32.exe's main installs it; tests, which link the host's code, keep the usual behaviour.
void EndRunOnHostOutOfMemory();

}  // namespace standin
