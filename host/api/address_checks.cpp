/*
 * Asks Windows about the pages behind an address before any byte is touched, so a bad pointer
 * gives false, 0 or nothing. The read, text and write queries share one page walk and differ in
 * the protections they accept; the block query asks the C runtime's heap instead. Answers describe
 * the moment of the call, as nothing is locked or cached.
 */
#include "host/api/address_checks.h"

#include <windows.h>

#include <malloc.h>

#include <cstdint>
#include <cstring>

namespace standin {
namespace {

constexpr DWORD kReadable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                            PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
constexpr DWORD kWritable = PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;

// The end of the run of committed pages with one of `access` from `address` on, at most `limit`
// bytes on; `address` itself when its page has none of them.
const unsigned char* AccessibleEnd(const void* address, std::size_t limit, DWORD access) {
  const auto* p = static_cast<const unsigned char*>(address);
  const auto* stop = limit > UINTPTR_MAX - reinterpret_cast<std::uintptr_t>(p)
                         ? reinterpret_cast<const unsigned char*>(UINTPTR_MAX)
                         : p + limit;
  while (p < stop) {
    MEMORY_BASIC_INFORMATION m;
    if (VirtualQuery(p, &m, sizeof m) != sizeof m) break;
    // PAGE_GUARD is a modifier beside the base protection, so a guarded read-write page would pass
    // the access test alone.
    if (m.State != MEM_COMMIT || !(m.Protect & access) || (m.Protect & (PAGE_GUARD | PAGE_NOACCESS))) break;
    // Regions start at a page boundary: from 0x1010 in a region 0x1000 of 0x2000 bytes, p moves to
    // 0x3000, and a limit of 0x100 brings the result back to 0x1110.
    p = static_cast<const unsigned char*>(m.BaseAddress) + m.RegionSize;
  }
  return p < stop ? p : stop;
}

}  // namespace

bool Readable(const void* address, std::size_t size) {
  if (!address) return false;
  return size == 0 || AccessibleEnd(address, size, kReadable) >= static_cast<const unsigned char*>(address) + size;
}

std::optional<std::size_t> TerminatedLength(const char* text) {
  if (!text) return std::nullopt;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  for (;;) {
    const unsigned char* end = AccessibleEnd(p, 1 << 20, kReadable);
    // No progress means the text reached an unreadable page before its NUL.
    if (end == p) return std::nullopt;
    if (const void* nul = std::memchr(p, 0, static_cast<std::size_t>(end - p)))
      return static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - reinterpret_cast<const unsigned char*>(text));
    p = end;
  }
}

std::size_t WritableRoom(void* address, std::size_t limit) {
  if (!address) return 0;
  return static_cast<std::size_t>(AccessibleEnd(address, limit, kWritable) - static_cast<const unsigned char*>(address));
}

std::optional<std::size_t> MallocBlockSize(const void* address) {
  if (!address || reinterpret_cast<std::uintptr_t>(address) % 8 != 0) return std::nullopt;
  const HANDLE heap = reinterpret_cast<HANDLE>(_get_heap_handle());
  // Must precede _msize, which requires a genuine heap block.
  if (!HeapValidate(heap, 0, address)) return std::nullopt;
  return _msize(const_cast<void*>(address));
}

}  // namespace standin
