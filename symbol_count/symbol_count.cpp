// SYMCOUNT: the symbols of the open drawing, and how many of them are varicolor, in one message.
//
// A symbol (kind 28) is classified by the first marker in its sub-list whose flag word says
// something: bit 0x8000 leaves the symbol out of both counts, a bit of 0x2004 makes it varicolor.
// The marker walk relies on DLScan ending the walk of a list at the first non-null result, so
// each symbol is classified at most once.
#include <cstdint>

#include "drawing/entities.h"
#include "plugin/commands.h"
#include "plugin/message_texts.h"
#include "plugin/messages.h"

namespace xp {
namespace {

// Live as long as the library; each run starts them at 0.
std::int32_t symbolCount = 0;
std::int32_t varicolorCount = 0;

std::uint32_t EndWalkAt(void* entity) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(entity));
}

std::uint32_t ClassifySymbolBody(void* address, void*) {
  if (!address) return 0;
  const ConstEntityView entity(address);
  if (!IsTaggedEntity(entity, host::entity::kSymbolFlagsTag, host::symbol_flags::kSubKind)) return 0;
  // A marker too short to hold its flag word says nothing.
  const std::uint32_t flags = entity.Read<host::symbol_flags::Flags>().value_or(0);
  if (flags & host::symbol_flags::kNotCounted) {
    --symbolCount;
    return EndWalkAt(address);
  }
  if (flags & host::symbol_flags::kVaricolor) {
    ++varicolorCount;
    --symbolCount;
    return EndWalkAt(address);
  }
  return 0;
}
constexpr WalkFn ClassifySymbol = WalkCallback<ClassifySymbolBody>;

std::uint32_t CountSymbolsBody(void* address, void*) {
  if (!address || ConstEntityView(address).kind() != host::entity::kSymbol) return 0;
  ++symbolCount;
  if (const host::ListHandle contents = DLGetSubList(address)) Walk(contents, ClassifySymbol, host::kScanSymbols, nullptr);
  return 0;
}
constexpr WalkFn CountSymbols = WalkCallback<CountSymbolsBody>;

}  // namespace

Step SymbolCountStep() {
  symbolCount = 0;
  varicolorCount = 0;
  Walk(0, CountSymbols, host::kScanSymbols, nullptr);
  FormSt(host::kFormInfo, text::kSymbolCount, IntValue(&symbolCount), IntValue(&varicolorCount));
  return Step::End;
}

}  // namespace xp
