// The fill style table, information block 7 of the open drawing: entries one after another
// from block + 16 until a length of 0. It is read and edited in place, never kept.
#pragma once

#include "plugin/host_api.h"

namespace xp {

inline unsigned char* FillStyleTable() {
  return static_cast<unsigned char*>(DLGetIBAdr(0, host::kFillStyleBlock));
}

// Calls visit(entry) for each entry of the open drawing's table, in table order.
template <typename Visit>
void ForEachFillStyle(Visit visit) {
  unsigned char* table = FillStyleTable();
  if (!table) return;
  for (unsigned char* entry = table + host::fill::kFirstEntry; host::fill::Length::read(entry) != 0;
       entry += host::fill::Length::read(entry))
    visit(entry);
}

// The kind-specific data of an entry: at entry + the sign-extended data offset.
inline unsigned char* FillStyleData(unsigned char* entry) {
  return entry + static_cast<int>(host::fill::DataOffset::read(entry));
}

}  // namespace xp
