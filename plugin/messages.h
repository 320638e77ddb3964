// Building the argument words of _FormSt and showing texts through the host.
#pragma once

#include <array>
#include <cstdint>

#include "plugin/host_api.h"

namespace xp {

// One "!NN" value: its address and the host's type word for it.
struct FormValue {
  const void* address;
  std::uint32_t type;
};

inline FormValue IntValue(const std::int32_t* value) { return {value, host::kTypeInt32}; }
inline FormValue TextValue(const char* text) { return {text, host::kTypeText}; }
inline FormValue LineValue(const char* text) { return {text, host::kTypeText2}; }

// The words of a MessageArgs array: the format, then one (address, type) pair per value.
template <std::size_t N>
std::array<host::MessageArgs, 1 + 2 * N> MessageWords(const char* format,
                                                      const std::array<FormValue, N>& values) {
  std::array<host::MessageArgs, 1 + 2 * N> words{};
  words[0] = static_cast<host::MessageArgs>(reinterpret_cast<std::uintptr_t>(format));
  for (std::size_t i = 0; i < N; ++i) {
    words[1 + 2 * i] = static_cast<host::MessageArgs>(reinterpret_cast<std::uintptr_t>(values[i].address));
    words[2 + 2 * i] = values[i].type;
  }
  return words;
}

// Formats and shows (mode 2, 3 or 6) or formats into a buffer the caller sized for the result.
template <typename... Values>
void FormSt(std::uintptr_t modeOrBuffer, const char* format, Values... values) {
  const auto words = MessageWords<sizeof...(Values)>(format, {values...});
  _FormSt(words.data(), modeOrBuffer);
}

inline void ShowInfo(const char* text) { FormSt(host::kFormInfo, text); }
inline void ShowError(const char* text) { FormSt(host::kFormError, text); }
inline std::uintptr_t BufferTarget(char* buffer) { return reinterpret_cast<std::uintptr_t>(buffer); }

}  // namespace xp
