// The fill style table, information block 7 of the open drawing: entries one after another
// from block + 16 until a length of 0. It is read and edited in place, never kept.
//
// Each entry is seen through a bounded view of its own `length` bytes, and its kind-specific
// data, which lies at the entry's signed data offset, through a view of the same bytes less the
// entry's fixed 8 (length, kind, data offset, style number): a field of the data that does not lie
// inside the entry after those is neither read nor written. Data that overlapped them would read
// the entry's own header as sizes or as a file name, and a write there would change the length
// by which the walk goes on.
#pragma once

#include <cstdint>

#include "drawing/record_view.h"
#include "plugin/host_api.h"

namespace xp {

// The fixed fields every entry holds; an entry shorter than them is no entry.
inline constexpr std::size_t kFillEntryFixedSize = host::fill::StyleNumber::end;

inline unsigned char* FillStyleTable() {
  return static_cast<unsigned char*>(DLGetIBAdr(0, host::kFillStyleBlock));
}

// Calls visit(entry view) for each entry of the open drawing's table, in table order. The walk
// ends at the end word, and also at a `length` too short to hold an entry's fixed fields or so
// large that it would leave the address space: the words after such a length are nothing the
// walk can trust to be entries.
template <typename Visit>
void ForEachFillStyle(Visit visit) {
  unsigned char* table = FillStyleTable();
  if (!table) return;
  unsigned char* entry = table + host::fill::kFirstEntry;
  for (;;) {
    const std::uint32_t length = host::fill::Length::read(entry);
    if (length < kFillEntryFixedSize) return;  // 0 is the end word
    if (length > UINTPTR_MAX - reinterpret_cast<std::uintptr_t>(entry)) return;
    visit(RecordView(entry, length));
    entry += length;
  }
}

// The kind-specific data of an entry: its origin at entry + the sign-extended data offset, its
// bounds the entry's bytes after the fixed fields.
inline RecordView FillStyleData(const RecordView& entry) {
  const std::int8_t dataOffset = entry.Read<host::fill::DataOffset>().value_or(0);
  return entry.Shifted(dataOffset).WithoutFirst(kFillEntryFixedSize);
}

}  // namespace xp
