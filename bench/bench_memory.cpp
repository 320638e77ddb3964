/*
 * Replaces the global operator new and delete so that memory taken through them is counted in the
 * block sizes the C runtime reports. Allocate raises the running total and the peak, and Release
 * lowers the total again. ResetHeapPeak sets the peak to the current total, so a reset before a
 * run makes HeapPeak the highest use since then.
 */
#include "bench/bench_memory.h"

#include <malloc.h>

#include <cstdlib>
#include <new>

namespace bench {
namespace {

// One thread allocates: the benchmark runs every command on the host's thread.
std::int64_t gInUse = 0;
std::int64_t gPeak = 0;

void* Allocate(std::size_t size, bool nothrow) {
  for (;;) {
    // A request for zero bytes asks for one, because operator new must not return null for it.
    if (void* p = std::malloc(size ? size : 1)) {
      gInUse += static_cast<std::int64_t>(_msize(p));
      if (gInUse > gPeak) gPeak = gInUse;
      return p;
    }
    std::new_handler handler = std::get_new_handler();
    if (!handler) {
      if (nothrow) return nullptr;
      throw std::bad_alloc();
    }
    // The handler may free memory, so the allocation is tried again after it returns.
    handler();
  }
}

void Release(void* p) {
  if (!p) return;
  // The size has to be read while the block still exists, before free.
  gInUse -= static_cast<std::int64_t>(_msize(p));
  std::free(p);
}

}  // namespace

std::int64_t HeapInUse() { return gInUse; }
std::int64_t HeapPeak() { return gPeak; }
void ResetHeapPeak() { gPeak = gInUse; }

}  // namespace bench

void* operator new(std::size_t size) { return bench::Allocate(size, false); }
void* operator new[](std::size_t size) { return bench::Allocate(size, false); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return bench::Allocate(size, true);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { bench::Release(p); }
void operator delete[](void* p) noexcept { bench::Release(p); }
void operator delete(void* p, std::size_t) noexcept { bench::Release(p); }
void operator delete[](void* p, std::size_t) noexcept { bench::Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { bench::Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { bench::Release(p); }
