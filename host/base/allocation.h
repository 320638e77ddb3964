// The host's own allocations. When one fails, the run ends (host/session/out_of_memory.h): it is
// the host's failure, never the XP's. Where the host can say a failure as an answer instead (a
// drawing file too large to read or write), an AllocationMayFail scope lets the allocation throw
// std::bad_alloc as usual.
#pragma once

namespace standin {

class AllocationMayFail {
 public:
  AllocationMayFail();
  ~AllocationMayFail();
  AllocationMayFail(const AllocationMayFail&) = delete;
  AllocationMayFail& operator=(const AllocationMayFail&) = delete;
};

// Whether an AllocationMayFail scope is open.
bool AllocationsMayFail();

}  // namespace standin
