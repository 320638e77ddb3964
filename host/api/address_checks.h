// host/api: the host functions the XP imports: drawing lists and files, messages, CTM, undo.
//
// What the host can tell about an address the XP hands it, without touching memory that is not
// there: whether bytes can be read or written, where a text ends, and how large a malloc block is.
#pragma once

#include <cstddef>
#include <optional>

namespace standin {

// Whether every byte of [address, address + size) is committed and readable.
bool Readable(const void* address, std::size_t size);
// The length of the NUL-terminated text at `text`, when its bytes and the NUL are readable.
std::optional<std::size_t> TerminatedLength(const char* text);
// How many bytes from `address` on are committed and writable, up to `limit`.
std::size_t WritableRoom(void* address, std::size_t limit);
// The size malloc gave the block that begins at `address`; nothing when it is not such a block.
std::optional<std::size_t> MallocBlockSize(const void* address);

}  // namespace standin
