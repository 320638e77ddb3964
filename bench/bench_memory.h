// Heap use of the benchmark process as operator new sees it: every allocation of the XP's code
// and of the stand-in's (records, lists, strings, the XP's image lists), counted in the C
// runtime's own block sizes. The XP's few malloc calls (new note records) are not counted.
#pragma once

#include <cstdint>

namespace bench {

std::int64_t HeapInUse();
// The highest HeapInUse since the last ResetHeapPeak.
std::int64_t HeapPeak();
void ResetHeapPeak();

}  // namespace bench
