// Texts the host writes into the library's buffers: the full names of _FullFileName and the
// answers of text prompts. The host is not trusted to end them inside the buffer, so each one is
// terminated at the buffer's last byte before anything reads it, in the one way written here.
#pragma once

#include <cstddef>

#include "plugin/host_api.h"

namespace xp {

// Ends the text in `buffer` at its last byte at the latest, and gives the buffer back.
template <std::size_t N>
char* TerminatedHostText(char (&buffer)[N]) {
  static_assert(N > 0);
  buffer[N - 1] = '\0';
  return buffer;
}

// `name` expanded by the host (a name beginning with "@" becomes a full path) into `buffer`.
inline char* FullFileName(const char* name, char (&buffer)[host::kPathBuffer]) {
  buffer[0] = '\0';  // a host that writes nothing leaves the empty name, not old bytes
  _FullFileName(name, buffer);
  return TerminatedHostText(buffer);
}

}  // namespace xp
