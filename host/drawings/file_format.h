// The parts of the drawing file format that its files share (drawing_file.h is the format's
// interface): the document's scalars and fields, checked as they are read, and the byte patches
// over what a typed form builds. A reading error throws DrawingFormatError naming where it is.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/drawings/drawing_file.h"

namespace standin {
namespace file_format {

using Doc = DrawingDocument;

// Records and files larger than this are not drawings the stand-in deals in.
constexpr std::size_t kMaxRecordSize = 16u << 20;

// file_fields.cpp: scalars and fields.

[[noreturn]] void Fail(const std::string& where, const std::string& what);

std::string Hex(const unsigned char* bytes, std::size_t n);
std::string Hex(const Bytes& b);
int HexDigit(char c);
Bytes FromHex(const Doc& v, const std::string& where);
std::string HexNumber(std::uint32_t v, int digits);
// An integer in [lo, hi]; with `hexAllowed`, also a text "0x..." of up to 8 hex digits.
std::int64_t Integer(const Doc& v, const std::string& where, std::int64_t lo, std::int64_t hi,
                     bool hexAllowed = false);
std::size_t Size(const Doc& v, const std::string& where, std::size_t lowest);
// A text of the document as host bytes, and back.
std::string Text(const Doc& v, const std::string& where);
Doc TextDoc(const std::string& bytes);
// The text at `offset` up to its NUL within `limit` bytes; nothing when there is no NUL.
std::optional<std::string> StoredText(const Bytes& b, std::size_t offset, std::size_t limit);

template <typename T>
T Read(const Bytes& b, std::size_t offset) {
  T v;
  std::memcpy(&v, b.data() + offset, sizeof v);
  return v;
}

const Doc* Field(const Doc& object, const char* key);
const Doc& Required(const Doc& object, const char* key, const std::string& where);
void OnlyKeys(const Doc& object, std::initializer_list<const char*> keys, const std::string& where);

std::uint32_t FloatAt(const Doc& v, const std::string& where);
// Floats are moved as bytes only, never as float values (see FloatToDocument).
void PutBits(Bytes& b, std::size_t offset, std::uint32_t bits);
void PutBits(float& f, std::uint32_t bits);

// Patches: stretches of bytes written over what a typed form builds.
void ApplyPatches(const Doc& object, Bytes& b, const std::string& where);
// Finishes a typed candidate: patches for what its form does not rebuild, if they are few.
bool Finish(Doc& candidate, const Bytes& built, const Bytes& wanted);

// file_records.cpp: a record as one entity of the document, checked like a loaded one.
Bytes DecodeRecordAt(const Doc& entity, const std::string& where);

}  // namespace file_format
}  // namespace standin
