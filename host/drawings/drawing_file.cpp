#include "host/drawings/drawing_file.h"

#include <windows.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>

#include "host/drawings/entity_builders.h"
#include "host/session/session.h"

namespace standin {
namespace {

using Doc = DrawingDocument;

constexpr int kFormatVersion = 1;
constexpr char kFormatKey[] = "fcw32Drawing";
// Records and files larger than this are not drawings the stand-in deals in.
constexpr std::size_t kMaxRecordSize = 16u << 20;
constexpr long kMaxFileSize = 256L << 20;
// A typed form with more differing stretches than this is written raw instead.
constexpr std::size_t kMaxPatches = 8;
// Differing bytes closer than this are one patch.
constexpr std::size_t kPatchGap = 4;
// The symbol record the stand-in makes (MakeSymbol).
constexpr std::size_t kSymbolSize = 64;

// The effects that keep a texture file name at +595, over their later parameters.

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  throw DrawingFormatError(where.empty() ? what : where + ": " + what);
}

// ---------------------------------------------------------------------------------------------
// Scalars.

std::string Hex(const unsigned char* bytes, std::size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out(2 * n, '0');
  for (std::size_t i = 0; i < n; ++i) {
    out[2 * i] = digits[bytes[i] >> 4];
    out[2 * i + 1] = digits[bytes[i] & 15];
  }
  return out;
}
std::string Hex(const Bytes& b) { return Hex(b.data(), b.size()); }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

Bytes FromHex(const Doc& v, const std::string& where) {
  if (!v.is_string()) Fail(where, "hex bytes must be a string");
  const std::string& s = v.get_ref<const std::string&>();
  if (s.size() % 2) Fail(where, "hex bytes must have an even number of digits");
  if (s.size() / 2 > kMaxRecordSize) Fail(where, "more bytes than a record can hold");
  Bytes out(s.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int hi = HexDigit(s[2 * i]), lo = HexDigit(s[2 * i + 1]);
    if (hi < 0 || lo < 0) Fail(where, "not a hex digit in \"" + s.substr(2 * i, 2) + "\"");
    out[i] = static_cast<unsigned char>(hi * 16 + lo);
  }
  return out;
}

std::string HexNumber(std::uint32_t v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%0*x", digits, static_cast<unsigned>(v));
  return buf;
}

// An integer in [lo, hi]; with `hexAllowed`, also a text "0x..." of up to 8 hex digits.
std::int64_t Integer(const Doc& v, const std::string& where, std::int64_t lo, std::int64_t hi,
                     bool hexAllowed = false) {
  std::int64_t n = 0;
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(hi)) Fail(where, "must be at most " + std::to_string(hi));
    n = static_cast<std::int64_t>(u);
  } else if (v.is_number_integer()) {
    n = v.get<std::int64_t>();
  } else if (hexAllowed && v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    if (s.size() < 3 || s.size() > 10 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X'))
      Fail(where, "must be a number or a text 0x followed by 1 to 8 hex digits");
    for (std::size_t i = 2; i < s.size(); ++i) {
      const int d = HexDigit(s[i]);
      if (d < 0) Fail(where, "not a hex number: \"" + s + "\"");
      n = n * 16 + d;
    }
  } else {
    Fail(where, hexAllowed ? "must be an integer or a text 0x..." : "must be an integer");
  }
  if (n < lo || n > hi) Fail(where, "must be from " + std::to_string(lo) + " to " + std::to_string(hi));
  return n;
}

std::string Text(const Doc& v, const std::string& where) {
  if (!v.is_string()) Fail(where, "must be a text");
  const std::string& s = v.get_ref<const std::string&>();
  std::size_t nonByte;
  std::string bytes = Utf8ToBytes(s, &nonByte);
  // Whichever comes first in the text is the one reported.
  if (s.find('\0') < nonByte) Fail(where, "a host text cannot hold the character U+0000");
  if (nonByte != std::string::npos) Fail(where, "a host text holds bytes: characters beyond U+00FF have no byte");
  return bytes;
}

Doc TextDoc(const std::string& bytes) { return BytesToUtf8(bytes); }

// The text at `offset` up to its NUL within `limit` bytes; nothing when there is no NUL.
std::optional<std::string> StoredText(const Bytes& b, std::size_t offset, std::size_t limit) {
  if (offset >= b.size()) return std::nullopt;
  const std::size_t n = std::min(limit, b.size() - offset);
  const void* nul = std::memchr(b.data() + offset, 0, n);
  if (!nul) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(b.data() + offset), static_cast<const unsigned char*>(nul) - (b.data() + offset));
}

template <typename T>
T Read(const Bytes& b, std::size_t offset) {
  T v;
  std::memcpy(&v, b.data() + offset, sizeof v);
  return v;
}

const Doc* Field(const Doc& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

const Doc& Required(const Doc& object, const char* key, const std::string& where) {
  const Doc* v = Field(object, key);
  if (!v) Fail(where, std::string("\"") + key + "\" is missing");
  return *v;
}

void OnlyKeys(const Doc& object, std::initializer_list<const char*> keys, const std::string& where) {
  for (auto it = object.begin(); it != object.end(); ++it) {
    bool known = false;
    for (const char* k : keys) known = known || it.key() == k;
    if (!known) Fail(where, "unknown field \"" + BytesToUtf8(it.key()) + "\"");
  }
}

std::size_t Size(const Doc& v, const std::string& where, std::size_t lowest) {
  return static_cast<std::size_t>(Integer(v, where, static_cast<std::int64_t>(lowest), kMaxRecordSize));
}

// ---------------------------------------------------------------------------------------------
// Patches: stretches of bytes written over what a typed form builds.

using Patches = std::vector<std::pair<std::size_t, Bytes>>;

std::optional<Patches> Diff(const Bytes& built, const Bytes& wanted) {
  Patches patches;
  std::size_t i = 0;
  while (i < wanted.size()) {
    if (built[i] == wanted[i]) {
      ++i;
      continue;
    }
    std::size_t end = i + 1, same = 0;
    for (std::size_t j = end; j < wanted.size() && same < kPatchGap; ++j) {
      if (built[j] == wanted[j]) {
        ++same;
      } else {
        same = 0;
        end = j + 1;
      }
    }
    if (patches.size() == kMaxPatches) return std::nullopt;
    patches.emplace_back(i, Bytes(wanted.begin() + i, wanted.begin() + end));
    i = end;
  }
  return patches;
}

Doc PatchDoc(const Patches& patches) {
  Doc list = Doc::array();
  for (const auto& [at, bytes] : patches) list.push_back(Doc{{"at", at}, {"hex", Hex(bytes)}});
  return list;
}

void ApplyPatches(const Doc& object, Bytes& b, const std::string& where) {
  const Doc* list = Field(object, "patch");
  if (!list) return;
  if (!list->is_array()) Fail(where + ".patch", "must be a list");
  for (std::size_t i = 0; i < list->size(); ++i) {
    const std::string at = where + ".patch[" + std::to_string(i) + "]";
    const Doc& p = (*list)[i];
    if (!p.is_object()) Fail(at, "must be an object {\"at\": offset, \"hex\": bytes}");
    OnlyKeys(p, {"at", "hex"}, at);
    const auto offset = static_cast<std::size_t>(Integer(Required(p, "at", at), at + ".at", 0, kMaxRecordSize));
    const Bytes bytes = FromHex(Required(p, "hex", at), at + ".hex");
    if (offset + bytes.size() > b.size())
      Fail(at, "reaches past the end of the " + std::to_string(b.size()) + " bytes it patches");
    std::copy(bytes.begin(), bytes.end(), b.begin() + offset);
  }
}

// Finishes a typed candidate: patches for what its form does not rebuild, if they are few.
bool Finish(Doc& candidate, const Bytes& built, const Bytes& wanted) {
  if (built.size() != wanted.size()) return false;
  const std::optional<Patches> patches = Diff(built, wanted);
  if (!patches) return false;
  if (!patches->empty()) candidate["patch"] = PatchDoc(*patches);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Entity records.

std::uint32_t FloatAt(const Doc& v, const std::string& where) {
  try {
    return FloatFromDocument(v);
  } catch (const DrawingFormatError& e) {
    Fail(where, e.what());
  }
}

// Floats are moved as bytes only, never as float values (see FloatToDocument).
void PutBits(Bytes& b, std::size_t offset, std::uint32_t bits) { std::memcpy(b.data() + offset, &bits, 4); }
void PutBits(float& f, std::uint32_t bits) { std::memcpy(&f, &bits, 4); }

std::vector<float> FloatList(const Doc& v, const std::string& where) {
  if (!v.is_array()) Fail(where, "must be a list of numbers");
  std::vector<float> out(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) PutBits(out[i], FloatAt(v[i], where + "[" + std::to_string(i) + "]"));
  return out;
}

Doc FloatListDoc(const Bytes& b, std::size_t from, std::size_t count) {
  // Trailing zeros are what the builders put there anyway.
  while (count > 0 && Read<std::uint32_t>(b, from + 4 * (count - 1)) == 0) --count;
  Doc list = Doc::array();
  for (std::size_t i = 0; i < count; ++i) list.push_back(FloatToDocument(Read<std::uint32_t>(b, from + 4 * i)));
  return list;
}

void ApplyHeader(const Doc& e, Bytes& b, const std::string& where) {
  if (const Doc* v = Field(e, "layer")) host::entity::Layer::write(b.data(), static_cast<std::int16_t>(Integer(*v, where + ".layer", -32768, 32767)));
  if (const Doc* v = Field(e, "fillStyle"))
    host::entity::FillStyle::write(b.data(), static_cast<std::int16_t>(Integer(*v, where + ".fillStyle", -32768, 32767)));
  if (const Doc* v = Field(e, "byte7")) host::entity::Byte7::write(b.data(), static_cast<std::uint8_t>(Integer(*v, where + ".byte7", 0, 255)));
}

void AddHeader(Doc& e, const Bytes& b) {
  if (const auto layer = host::entity::Layer::read(b.data())) e["layer"] = layer;
  if (const auto fill = host::entity::FillStyle::read(b.data())) e["fillStyle"] = fill;
  if (const auto byte7 = host::entity::Byte7::read(b.data())) e["byte7"] = byte7;
}

constexpr std::initializer_list<const char*> kNoteKeys = {"type", "name", "text", "layer", "fillStyle", "byte7", "patch", "children"};
constexpr std::initializer_list<const char*> kSymbolKeys = {"type", "size", "layer", "fillStyle", "byte7", "patch", "children"};
constexpr std::initializer_list<const char*> kFlagsKeys = {"type", "flags", "layer", "fillStyle", "byte7", "patch", "children"};
constexpr std::initializer_list<const char*> kSettingsKeys = {"type", "perUnitValues", "styleCode", "styleValue", "namePattern",
                                                              "layer", "fillStyle", "byte7", "patch", "children"};
constexpr std::initializer_list<const char*> kImageKeys = {"type", "path", "layer", "fillStyle", "byte7", "patch", "children"};
constexpr std::initializer_list<const char*> kEffectKeys = {"type", "name", "params", "texturePath", "layer", "fillStyle", "byte7", "patch", "children"};
constexpr std::initializer_list<const char*> kSpecialKeys = {"type", "tag", "subKind", "size", "layer", "fillStyle", "byte7", "patch", "children"};
constexpr std::initializer_list<const char*> kGeometryKeys = {"type", "kind", "points", "layer", "fillStyle", "byte7", "patch", "children"};
constexpr std::initializer_list<const char*> kRawKeys = {"type", "hex", "children"};

// The record a typed entity describes, header fields and patches included.
Bytes BuildRecord(const Doc& e, const std::string& where) {
  if (!e.is_object()) Fail(where, "an entity must be an object");
  const Doc& typeDoc = Required(e, "type", where);
  if (!typeDoc.is_string()) Fail(where + ".type", "must be a text");
  const std::string& type = typeDoc.get_ref<const std::string&>();
  Bytes b;
  if (type == "raw") {
    OnlyKeys(e, kRawKeys, where);
    return FromHex(Required(e, "hex", where), where + ".hex");
  }
  if (type == "note") {
    OnlyKeys(e, kNoteKeys, where);
    const std::string name = Text(Required(e, "name", where), where + ".name");
    if (name.size() >= host::note::Name::width) Fail(where + ".name", "a note name has at most 31 characters");
    const Doc* text = Field(e, "text");
    b = MakeNote(name, text ? Text(*text, where + ".text") : "");
  } else if (type == "symbol") {
    OnlyKeys(e, kSymbolKeys, where);
    const Doc* size = Field(e, "size");
    b = MakeEntity(host::entity::kSymbol, size ? Size(*size, where + ".size", host::entity::kHeaderSize) : kSymbolSize);
  } else if (type == "symbolFlags") {
    OnlyKeys(e, kFlagsKeys, where);
    b = MakeSymbolFlags(static_cast<std::uint32_t>(Integer(Required(e, "flags", where), where + ".flags", 0, 0xFFFFFFFF, true)));
  } else if (type == "settings") {
    OnlyKeys(e, kSettingsKeys, where);
    const std::vector<float> values = FloatList(Required(e, "perUnitValues", where), where + ".perUnitValues");
    if (values.size() != host::settings::kPerUnitValueCount) Fail(where + ".perUnitValues", "must hold 4 numbers");
    const Doc* code = Field(e, "styleCode");
    const Doc* value = Field(e, "styleValue");
    const Doc* pattern = Field(e, "namePattern");
    const std::string codeText = code ? Text(*code, where + ".styleCode") : "";
    const std::string patternText = pattern ? Text(*pattern, where + ".namePattern") : "";
    if (codeText.size() >= host::settings::StyleCode::width) Fail(where + ".styleCode", "has at most 259 characters");
    if (patternText.size() >= kSettingsSize - host::settings::kNamePatternOffset)
      Fail(where + ".namePattern", "has at most " + std::to_string(kSettingsSize - host::settings::kNamePatternOffset - 1) + " characters");
    std::array<float, 4> perUnit;
    std::memcpy(perUnit.data(), values.data(), sizeof perUnit);
    b = MakeSettings(perUnit, codeText, 0.0f, patternText);
    PutBits(b, host::settings::StyleValue::offset, value ? FloatAt(*value, where + ".styleValue") : 0);
  } else if (type == "image") {
    OnlyKeys(e, kImageKeys, where);
    b = MakeImage(Text(Required(e, "path", where), where + ".path"));
  } else if (type == "effect") {
    OnlyKeys(e, kEffectKeys, where);
    const std::string name = Text(Required(e, "name", where), where + ".name");
    if (name.size() >= host::effect::Name::width) Fail(where + ".name", "an effect name has at most 323 characters");
    const Doc* params = Field(e, "params");
    const Doc* texture = Field(e, "texturePath");
    const std::vector<float> values = params ? FloatList(*params, where + ".params") : std::vector<float>{};
    if (values.size() > kMaxRecordSize / 4) Fail(where + ".params", "too many parameters");
    std::optional<std::string> texturePath;
    if (texture) texturePath = Text(*texture, where + ".texturePath");
    b = MakeEffect(name, values, texturePath);
  } else if (type == "special") {
    OnlyKeys(e, kSpecialKeys, where);
    const auto tag = static_cast<std::uint16_t>(Integer(Required(e, "tag", where), where + ".tag", 0, 0xFFFF, true));
    const auto sub = static_cast<std::uint8_t>(Integer(Required(e, "subKind", where), where + ".subKind", 0, 255, true));
    b = MakeSpecial(tag, sub, Size(Required(e, "size", where), where + ".size", host::entity::SubKind::end));
  } else if (type == "geometry") {
    OnlyKeys(e, kGeometryKeys, where);
    const auto kind = static_cast<std::uint8_t>(Integer(Required(e, "kind", where), where + ".kind", 0, 255));
    if (!IsPlainGeometryKind(kind)) Fail(where + ".kind", "notes (129), symbols (28) and special entities (4) are not plain geometry");
    const Doc& points = Required(e, "points", where);
    if (!points.is_array()) Fail(where + ".points", "must be a list of [x, y] pairs");
    if (points.size() > kMaxRecordSize / 8) Fail(where + ".points", "too many points");
    std::vector<std::array<float, 2>> xy;
    for (std::size_t i = 0; i < points.size(); ++i) {
      const Doc& p = points[i];
      if (!p.is_array() || p.size() != 2) Fail(where + ".points[" + std::to_string(i) + "]", "must be a pair [x, y]");
      const std::string at = where + ".points[" + std::to_string(i) + "]";
      std::array<float, 2> point;
      PutBits(point[0], FloatAt(p[0], at));
      PutBits(point[1], FloatAt(p[1], at));
      xy.push_back(point);
    }
    b = MakeGeometry(kind, xy);
  } else {
    Fail(where + ".type", "unknown entity type \"" + BytesToUtf8(type) + "\"");
  }
  ApplyHeader(e, b, where);
  ApplyPatches(e, b, where);
  return b;
}

// Typed forms that might rebuild `b`, most readable first (no header fields, no patches yet).
std::vector<Doc> Candidates(const Bytes& b) {
  std::vector<Doc> out;
  if (b.size() < host::entity::kHeaderSize) return out;
  const std::uint8_t kind = host::entity::Kind::read(b.data());
  if (kind == host::entity::kNote) {
    const auto name = StoredText(b, host::note::Name::offset, host::note::Name::width);
    const auto text = StoredText(b, host::note::kTextOffset, b.size());
    if (name && text) out.push_back(Doc{{"type", "note"}, {"name", TextDoc(*name)}, {"text", TextDoc(*text)}});
    return out;
  }
  if (kind == host::entity::kSymbol) {
    Doc s{{"type", "symbol"}};
    if (b.size() != kSymbolSize) s["size"] = b.size();
    out.push_back(s);
    return out;
  }
  if (kind == host::entity::kSpecial) {
    if (b.size() < host::entity::SubKind::end) return out;
    const std::uint16_t tag = host::entity::Tag::read(b.data());
    const std::uint8_t sub = host::entity::SubKind::read(b.data());
    if (tag == host::entity::kSymbolFlagsTag && sub == host::symbol_flags::kSubKind && b.size() >= host::symbol_flags::Flags::end)
      out.push_back(Doc{{"type", "symbolFlags"}, {"flags", HexNumber(Read<std::uint32_t>(b, host::symbol_flags::Flags::offset), 4)}});
    if (tag == host::entity::kCustomTag && sub == host::settings::kSubKind && b.size() == kSettingsSize) {
      Doc values = Doc::array();
      for (std::size_t i = 0; i < host::settings::kPerUnitValueCount; ++i)
        values.push_back(FloatToDocument(Read<std::uint32_t>(b, host::settings::kPerUnitValuesOffset + 4 * i)));
      const std::string code = StoredText(b, host::settings::StyleCode::offset, host::settings::StyleCode::width).value_or("");
      const std::string pattern = StoredText(b, host::settings::kNamePatternOffset, b.size()).value_or("");
      out.push_back(Doc{{"type", "settings"},
                        {"perUnitValues", values},
                        {"styleCode", TextDoc(code)},
                        {"styleValue", FloatToDocument(Read<std::uint32_t>(b, host::settings::StyleValue::offset))},
                        {"namePattern", TextDoc(pattern)}});
    }
    if (tag == host::entity::kCustomTag && sub == host::image::kSubKind)
      if (const auto path = StoredText(b, host::image::kPathOffset, b.size()))
        out.push_back(Doc{{"type", "image"}, {"path", TextDoc(*path)}});
    if (tag == host::entity::kCustomTag && sub == host::effect::kSubKind && b.size() >= host::effect::kMinimumSize) {
      const std::string name = StoredText(b, host::effect::Name::offset, host::effect::Name::width).value_or("");
      const auto texture = StoredText(b, host::effect::kTexturePathOffset, b.size());
      if (IsTextureEffectName(name) && texture)
        out.push_back(Doc{{"type", "effect"},
                          {"name", TextDoc(name)},
                          {"params", FloatListDoc(b, host::effect::kParamsOffset, 10)},
                          {"texturePath", TextDoc(*texture)}});
      if ((b.size() - host::effect::kParamsOffset) % 4 == 0)
        out.push_back(Doc{{"type", "effect"},
                          {"name", TextDoc(name)},
                          {"params", FloatListDoc(b, host::effect::kParamsOffset, (b.size() - host::effect::kParamsOffset) / 4)}});
    }
    out.push_back(Doc{{"type", "special"}, {"tag", HexNumber(tag, 4)}, {"subKind", sub}, {"size", b.size()}});
    return out;
  }
  if ((b.size() - host::entity::kHeaderSize) % 8 == 0) {
    Doc points = Doc::array();
    for (std::size_t at = host::entity::kHeaderSize; at < b.size(); at += 8)
      points.push_back(Doc::array({FloatToDocument(Read<std::uint32_t>(b, at)), FloatToDocument(Read<std::uint32_t>(b, at + 4))}));
    out.push_back(Doc{{"type", "geometry"}, {"kind", kind}, {"points", points}});
  }
  return out;
}

bool HasNul(const Bytes& b, std::size_t from) {
  return from < b.size() && std::memchr(b.data() + from, 0, b.size() - from);
}

Bytes DecodeRecordAt(const Doc& entity, const std::string& where) {
  Bytes b = BuildRecord(entity, where);
  const std::string problem = RecordProblem(b);
  if (!problem.empty()) Fail(where, problem);
  return b;
}

// ---------------------------------------------------------------------------------------------
// Fill style table.

Bytes BuildFillEntry(const Doc& e, const std::string& where) {
  if (!e.is_object()) Fail(where, "a fill style must be an object");
  const Doc& typeDoc = Required(e, "type", where);
  if (!typeDoc.is_string()) Fail(where + ".type", "must be a text");
  const std::string& type = typeDoc.get_ref<const std::string&>();
  Bytes table;
  if (type == "raw") {
    OnlyKeys(e, {"type", "hex"}, where);
    return FromHex(Required(e, "hex", where), where + ".hex");
  }
  if (type == "bitmap") {
    OnlyKeys(e, {"type", "style", "sizeX", "sizeY", "file", "patch"}, where);
    table = FillTableBuilder()
                .Bitmap(static_cast<std::uint16_t>(Integer(Required(e, "style", where), where + ".style", 0, 0xFFFF)), 0, 0,
                        Text(Required(e, "file", where), where + ".file"))
                .Build();
    const std::size_t data = host::fill::kFirstEntry + kBitmapDataOffset;
    PutBits(table, data + host::fill::SizeX::offset, FloatAt(Required(e, "sizeX", where), where + ".sizeX"));
    PutBits(table, data + host::fill::SizeY::offset, FloatAt(Required(e, "sizeY", where), where + ".sizeY"));
  } else if (type == "other") {
    OnlyKeys(e, {"type", "kind", "style", "length", "patch"}, where);
    table = FillTableBuilder()
                .Other(static_cast<std::uint8_t>(Integer(Required(e, "kind", where), where + ".kind", 0, 255)),
                       static_cast<std::uint16_t>(Integer(Required(e, "style", where), where + ".style", 0, 0xFFFF)),
                       Size(Required(e, "length", where), where + ".length", 8))
                .Build();
  } else {
    Fail(where + ".type", "unknown fill style type \"" + BytesToUtf8(type) + "\"");
  }
  Bytes entry(table.begin() + host::fill::kFirstEntry, table.end() - 4);
  ApplyPatches(e, entry, where);
  return entry;
}

Doc EncodeFillEntry(const Bytes& entry) {
  const std::uint8_t kind = host::fill::Kind::read(entry.data());
  const std::uint16_t style = host::fill::StyleNumber::read(entry.data());
  std::vector<Doc> candidates;
  if (kind == host::fill::kBitmap && host::fill::DataOffset::read(entry.data()) == kBitmapDataOffset &&
      entry.size() > kBitmapDataOffset + host::fill::kBitmapFileOffset) {
    const auto file = StoredText(entry, kBitmapDataOffset + host::fill::kBitmapFileOffset, entry.size());
    if (file)
      candidates.push_back(Doc{{"type", "bitmap"},
                               {"style", style},
                               {"sizeX", FloatToDocument(Read<std::uint32_t>(entry, kBitmapDataOffset + host::fill::SizeX::offset))},
                               {"sizeY", FloatToDocument(Read<std::uint32_t>(entry, kBitmapDataOffset + host::fill::SizeY::offset))},
                               {"file", TextDoc(*file)}});
  }
  candidates.push_back(Doc{{"type", "other"}, {"kind", kind}, {"style", style}, {"length", entry.size()}});
  for (Doc& c : candidates) {
    try {
      if (!Finish(c, BuildFillEntry(c, ""), entry)) continue;
      if (BuildFillEntry(c, "") == entry) return c;
    } catch (const DrawingFormatError&) {
    }
  }
  return Doc{{"type", "raw"}, {"hex", Hex(entry)}};
}

// ---------------------------------------------------------------------------------------------
// A compact, readable layout: short objects and lists of numbers on one line.

bool IsFlat(const Doc& v) {
  if (v.is_array()) {
    for (const Doc& e : v)
      if (e.is_structured() && !(e.is_array() && std::all_of(e.begin(), e.end(), [](const Doc& x) { return !x.is_structured(); })))
        return false;
    return true;
  }
  if (v.is_object()) {
    for (const Doc& e : v)
      if (e.is_object() || (e.is_array() && !IsFlat(e))) return false;
    return true;
  }
  return true;
}

std::string Inline(const Doc& v) {
  if (v.is_array()) {
    std::string out = "[";
    for (std::size_t i = 0; i < v.size(); ++i) out += (i ? ", " : "") + Inline(v[i]);
    return out + "]";
  }
  if (v.is_object()) {
    std::string out = "{";
    bool first = true;
    for (auto it = v.begin(); it != v.end(); ++it, first = false)
      out += (first ? "" : ", ") + Doc(it.key()).dump() + ": " + Inline(it.value());
    return out + "}";
  }
  return v.dump();
}

void Layout(const Doc& v, std::size_t indent, std::string& out) {
  constexpr std::size_t kLine = 120;
  if (!v.is_structured() || v.empty() || (IsFlat(v) && (v.is_array() || Inline(v).size() + indent <= kLine))) {
    out += Inline(v);
    return;
  }
  const std::string pad(indent + 2, ' ');
  if (v.is_array()) {
    out += "[\n";
    for (std::size_t i = 0; i < v.size(); ++i) {
      out += pad;
      Layout(v[i], indent + 2, out);
      out += i + 1 < v.size() ? ",\n" : "\n";
    }
    out += std::string(indent, ' ') + "]";
    return;
  }
  out += "{\n";
  std::size_t i = 0;
  for (auto it = v.begin(); it != v.end(); ++it, ++i) {
    out += pad + Doc(it.key()).dump() + ": ";
    Layout(it.value(), indent + 2, out);
    out += i + 1 < v.size() ? ",\n" : "\n";
  }
  out += std::string(indent, ' ') + "}";
}

// ---------------------------------------------------------------------------------------------

Doc EncodeList(const std::vector<FileEntity>& entities) {
  Doc list = Doc::array();
  for (const FileEntity& e : entities) {
    Doc d = EncodeRecord(e.bytes);
    if (e.hasSubList) d["children"] = EncodeList(e.children);
    list.push_back(std::move(d));
  }
  return list;
}

void DecodeList(const Doc& list, const std::string& where, int depth, std::vector<FileEntity>& out) {
  if (!list.is_array()) Fail(where, "must be a list of entities");
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string at = where + "[" + std::to_string(i) + "]";
    FileEntity e;
    e.bytes = DecodeRecordAt(list[i], at);
    if (const Doc* children = Field(list[i], "children")) {
      if (depth >= kMaxFileDepth) Fail(at, "sub-lists nest deeper than " + std::to_string(kMaxFileDepth) + " levels");
      e.hasSubList = true;
      DecodeList(*children, at + ".children", depth + 1, e.children);
    }
    out.push_back(std::move(e));
  }
}

void Capture(DrawingStore& store, host::ListHandle list, std::vector<FileEntity>& out) {
  for (Record* r : store.Entities(list)) {
    FileEntity e{r->memory->Copy(), r->subList != 0, {}};
    if (r->subList) Capture(store, r->subList, e.children);
    out.push_back(std::move(e));
  }
}

void Install(DrawingStore& store, host::ListHandle list, const std::vector<FileEntity>& entities) {
  for (const FileEntity& e : entities) {
    Record* r = store.Append(list, e.bytes);
    if (e.hasSubList) Install(store, store.NewSubList(r), e.children);
  }
}

std::string FolderOf(const std::string& path) {
  const auto cut = path.find_last_of("\\/");
  if (cut == std::string::npos) return ".";
  if (cut == 0 || (cut == 2 && path[1] == ':')) return path.substr(0, cut + 1);
  return path.substr(0, cut);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

DrawingDocument FloatToDocument(std::uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  if (std::isnan(value)) return HexNumber(bits, 8);
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // The document keeps a number as a double: take the shortest decimal whose double reads back
  // as exactly this float.
  char text[40];
  for (int digits = 1; digits <= 9; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
    const double d = std::strtod(text, nullptr);
    if (std::bit_cast<std::uint32_t>(static_cast<float>(d)) == bits) return d;
  }
  return static_cast<double>(value);
}

std::uint32_t FloatFromDocument(const DrawingDocument& value) {
  if (value.is_number()) {
    const double d = value.get<double>();
    // Up to half a step above the largest float still rounds to it; from there on it would be
    // infinite, which a number in the document never means.
    constexpr double kRoundsToInfinity = 0x1.ffffffp127;
    if (!std::isfinite(d) || std::fabs(d) >= kRoundsToInfinity)
      throw DrawingFormatError("the number " + value.dump() + " is beyond the range of a float32");
    constexpr float kMax = std::numeric_limits<float>::max();
    const float f = d > kMax ? kMax : d < -kMax ? -kMax : static_cast<float>(d);
    return std::bit_cast<std::uint32_t>(f);
  }
  if (value.is_string()) {
    const std::string& s = value.get_ref<const std::string&>();
    if (s == "inf") return 0x7f800000u;
    if (s == "-inf") return 0xff800000u;
    if (s.size() == 10 && s[0] == '0' && s[1] == 'x') {
      std::uint32_t bits = 0;
      bool ok = true;
      for (std::size_t i = 2; i < 10; ++i) {
        const int d = HexDigit(s[i]);
        ok = ok && d >= 0;
        bits = bits * 16 + static_cast<std::uint32_t>(std::max(d, 0));
      }
      if (ok) return bits;
    }
  }
  throw DrawingFormatError("a float32 is a number, \"inf\", \"-inf\" or its bit pattern \"0x\" and 8 hex digits, not " + value.dump());
}

std::string RecordProblem(const Bytes& b) {
  if (b.size() < host::entity::kHeaderSize) return "a record holds at least its 28-byte header";
  if (b.size() > kMaxRecordSize) return "a record of more than 16 MiB";
  if (host::entity::Length::read(b.data()) != b.size())
    return "its length word " + std::to_string(host::entity::Length::read(b.data())) + " is not its size " + std::to_string(b.size());
  const std::uint8_t kind = host::entity::Kind::read(b.data());
  if (kind == host::entity::kNote) {
    if (b.size() < host::note::kFixedSize) return "a note record holds at least 63 bytes";
    if (!HasNul(b, host::note::kTextOffset)) return "the note's text has no terminating NUL";
  }
  if (kind == host::entity::kSpecial) {
    if (b.size() < host::entity::SubKind::end) return "a special entity holds at least its tag and sub-kind (31 bytes)";
    const std::uint16_t tag = host::entity::Tag::read(b.data());
    const std::uint8_t sub = host::entity::SubKind::read(b.data());
    if (tag == host::entity::kSymbolFlagsTag && sub == host::symbol_flags::kSubKind && b.size() < host::symbol_flags::Flags::end)
      return "a symbol marker holds at least 37 bytes";
    if (tag == host::entity::kCustomTag && sub == host::settings::kSubKind && b.size() < host::settings::NamePattern::end)
      return "a settings record holds at least 405 bytes";
    if (tag == host::entity::kCustomTag && sub == host::image::kSubKind && !HasNul(b, host::image::kPathOffset))
      return "the image's path has no terminating NUL within the record";
    if (tag == host::entity::kCustomTag && sub == host::effect::kSubKind && b.size() < host::effect::kMinimumSize)
      return "an effect record holds at least 931 bytes";
  }
  return "";
}

std::string FillTableProblem(const Bytes& block) {
  if (block.size() < host::fill::kFirstEntry + 4) return "the fill style table holds at least its 16-byte header and an end word";
  std::size_t at = host::fill::kFirstEntry;
  for (;;) {
    if (at + 4 > block.size()) return "the fill style entries run to the end of the table without an end word";
    const std::uint32_t length = host::fill::Length::read(block.data() + at);
    if (length == 0) return "";
    const std::string entry = "the fill style entry at +" + std::to_string(at);
    if (length < 8) return entry + " is shorter than 8 bytes";
    if (length > block.size() - at) return entry + " runs past the end of the table";
    if (host::fill::Kind::read(block.data() + at) == host::fill::kBitmap) {
      const long data = static_cast<long>(at) + host::fill::DataOffset::read(block.data() + at);
      const std::size_t end = at + length;
      const long file = data + static_cast<long>(host::fill::kBitmapFileOffset);
      if (data < 0 || file >= static_cast<long>(end) || !std::memchr(block.data() + file, 0, end - file))
        return entry + " is a bitmap fill without a terminated file name within the entry";
    }
    at += length;
  }
}

DrawingDocument EncodeRecord(const Bytes& record) {
  for (Doc c : Candidates(record)) {
    AddHeader(c, record);
    try {
      if (!Finish(c, BuildRecord(c, ""), record)) continue;
      if (DecodeRecord(c) == record) return c;
    } catch (const DrawingFormatError&) {
    }
  }
  return Doc{{"type", "raw"}, {"hex", Hex(record)}};
}

Bytes DecodeRecord(const DrawingDocument& entity) { return DecodeRecordAt(entity, "entity"); }

DrawingDocument EncodeFillTable(const Bytes& block) {
  if (!FillTableProblem(block).empty()) return Doc{{"raw", Hex(block)}};
  Doc table = Doc::object();
  const Bytes header(block.begin(), block.begin() + host::fill::kFirstEntry);
  if (std::any_of(header.begin(), header.end(), [](unsigned char c) { return c != 0; })) table["header"] = Hex(header);
  Doc entries = Doc::array();
  std::size_t at = host::fill::kFirstEntry;
  for (std::uint32_t length; (length = host::fill::Length::read(block.data() + at)) != 0; at += length)
    entries.push_back(EncodeFillEntry(Bytes(block.begin() + at, block.begin() + at + length)));
  table["entries"] = entries;
  if (at + 4 < block.size()) table["tail"] = Hex(block.data() + at + 4, block.size() - at - 4);
  return table;
}

Bytes DecodeFillTable(const DrawingDocument& table) {
  const std::string where = "fillStyles";
  if (!table.is_object()) Fail(where, "must be an object");
  Bytes block;
  if (const Doc* raw = Field(table, "raw")) {
    OnlyKeys(table, {"raw"}, where);
    block = FromHex(*raw, where + ".raw");
  } else {
    OnlyKeys(table, {"header", "entries", "tail"}, where);
    block.assign(host::fill::kFirstEntry, 0);
    if (const Doc* header = Field(table, "header")) {
      block = FromHex(*header, where + ".header");
      if (block.size() != host::fill::kFirstEntry) Fail(where + ".header", "must be 16 bytes");
    }
    if (const Doc* entries = Field(table, "entries")) {
      if (!entries->is_array()) Fail(where + ".entries", "must be a list");
      for (std::size_t i = 0; i < entries->size(); ++i) {
        const Bytes e = BuildFillEntry((*entries)[i], where + ".entries[" + std::to_string(i) + "]");
        if (block.size() + e.size() > kMaxRecordSize) Fail(where, "more than 16 MiB of fill styles");
        block.insert(block.end(), e.begin(), e.end());
      }
    }
    block.resize(block.size() + 4, 0);
    if (const Doc* tail = Field(table, "tail")) {
      const Bytes t = FromHex(*tail, where + ".tail");
      block.insert(block.end(), t.begin(), t.end());
    }
  }
  const std::string problem = FillTableProblem(block);
  if (!problem.empty()) Fail(where, problem);
  return block;
}

DrawingDocument EncodeDrawing(const DrawingImage& drawing) {
  Doc layers = Doc::object();
  for (const auto& [name, number] : drawing.layers) layers[BytesToUtf8(name)] = number;
  Doc doc;
  doc[kFormatKey] = kFormatVersion;
  doc["layers"] = layers;
  doc["fillStyles"] = EncodeFillTable(drawing.fillTable);
  doc["entities"] = EncodeList(drawing.entities);
  return doc;
}

DrawingImage DecodeDrawing(const DrawingDocument& document) {
  if (!document.is_object()) Fail("", "not a stand-in drawing: the document is not an object");
  const Doc* version = Field(document, kFormatKey);
  if (!version) Fail("", std::string("not a stand-in drawing: no \"") + kFormatKey + "\" field");
  if (*version != kFormatVersion)
    Fail(kFormatKey, "version " + version->dump() + " is not known (this stand-in reads version " + std::to_string(kFormatVersion) + ")");
  OnlyKeys(document, {kFormatKey, "layers", "fillStyles", "entities"}, "");
  DrawingImage d;
  if (const Doc* layers = Field(document, "layers")) {
    if (!layers->is_object()) Fail("layers", "must be an object of layer names and numbers");
    for (auto it = layers->begin(); it != layers->end(); ++it) {
      const std::string name = Text(Doc(it.key()), "layers");
      d.layers[name] = static_cast<std::int32_t>(Integer(it.value(), "layers." + it.key(), 0, kMaxLayerNumber));
    }
  }
  if (const Doc* fill = Field(document, "fillStyles")) d.fillTable = DecodeFillTable(*fill);
  if (const Doc* entities = Field(document, "entities")) DecodeList(*entities, "entities", 0, d.entities);
  return d;
}

std::string SerializeDrawing(const DrawingDocument& document) {
  std::string out;
  Layout(document, 0, out);
  return out + "\n";
}

std::string SerializedToHostBytes(const std::string& text) { return Utf8ToBytes(text); }

namespace {

// Where the parser stopped, as the line and column an editor shows (characters, not bytes, from
// 1), and what it found there.
std::string SyntaxErrorPlace(const std::string& text, const nlohmann::json::parse_error& e) {
  // `byte` counts from 1 and names the character the parser read last.
  const std::size_t at = std::min<std::size_t>(e.byte ? e.byte - 1 : 0, text.size());
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < at; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      ++line;
      column = 1;
    } else if ((c & 0xC0) != 0x80) {
      ++column;
    }
  }
  // nlohmann's text: "[json.exception.parse_error.101] parse error at line L, column C: WHAT".
  // What was last read is left out: the place says where, and a binary file's bytes are no text.
  std::string what = e.what();
  const auto colon = what.find(": ");
  if (colon != std::string::npos) what = what.substr(colon + 2);
  what = what.substr(0, what.find("; last read: "));
  return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + what;
}

}  // namespace

std::optional<DrawingImage> ParseDrawing(const std::string& text, std::string* why) {
  auto say = [&](const std::string& reason) {
    if (why) *why = reason;
    return std::nullopt;
  };
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) return say("the file is empty");
  try {
    Doc document;
    try {
      document = Doc::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
      return say("not a stand-in drawing: the file is not JSON: " + SyntaxErrorPlace(text, e));
    }
    return DecodeDrawing(document);
  } catch (const DrawingFormatError& e) {
    return say(e.what());
  } catch (const std::bad_alloc&) {
    return say("not enough memory to read it");
  } catch (const std::exception& e) {
    return say(std::string("not a stand-in drawing: ") + e.what());
  }
}

DrawingImage CaptureDrawing(host::ListHandle top) {
  DrawingStore& store = DrawingStore::Get();
  DrawingImage image;
  Drawing* d = store.DrawingOf(top);
  if (!d) return image;
  Capture(store, d->top, image.entities);
  image.fillTable = d->fillTable->Copy();
  image.layers = d->layers;
  return image;
}

host::ListHandle InstallDrawing(const DrawingImage& drawing, const std::string& path, bool loaded) {
  DrawingStore& store = DrawingStore::Get();
  const host::ListHandle top = store.NewDrawing();
  try {
    Install(store, top, drawing.entities);
    store.SetFillTable(top, drawing.fillTable);
  } catch (...) {
    store.Destroy(top);
    throw;
  }
  Drawing* d = store.DrawingOf(top);
  d->layers = drawing.layers;
  d->path = path;
  d->loaded = loaded;
  return top;
}

std::optional<DrawingImage> ReadDrawingFile(const std::string& path, std::string* why) {
  auto say = [&](const std::string& reason) {
    if (why) *why = reason;
    return std::nullopt;
  };
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return say("there is no such file");
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return say("it is a folder");
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return say("the file cannot be opened");
  std::string text;
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  const long size = ok ? std::ftell(f) : -1;
  if (size > kMaxFileSize) {
    std::fclose(f);
    return say("the file is larger than 256 MiB");
  }
  if (size >= 0 && std::fseek(f, 0, SEEK_SET) == 0) {
    text.resize(static_cast<std::size_t>(size));
    ok = std::fread(text.data(), 1, text.size(), f) == text.size();
  } else {
    ok = false;
  }
  std::fclose(f);
  if (!ok) return say("the file cannot be read");
  return ParseDrawing(text, why);
}

bool WriteDrawingFile(const DrawingImage& drawing, const std::string& path, std::string* why) {
  auto say = [&](const std::string& reason) {
    if (why) *why = reason;
    return false;
  };
  std::string text;
  try {
    text = SerializeDrawing(EncodeDrawing(drawing));
  } catch (const std::exception& e) {
    return say(std::string("the drawing cannot be written: ") + e.what());
  }
  // Windows refuses to replace a read-only file (access denied); MoveFileExA under Wine replaces
  // it and the attribute is lost with it, so the refusal is made here.
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    return say("the file is read-only, and Windows does not replace a read-only file (access denied)");
  const std::string folder = FolderOf(path);
  char temporary[MAX_PATH];
  if (folder.size() > MAX_PATH - 14 || !GetTempFileNameA(folder.c_str(), "dls", 0, temporary))
    return say("no temporary file can be made in the folder " + folder);
  bool written = false;
  if (std::FILE* f = std::fopen(temporary, "wb")) {
    written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    written = std::fflush(f) == 0 && written;
    written = std::fclose(f) == 0 && written;
  }
  if (!written) {
    DeleteFileA(temporary);
    return say("writing the temporary file failed");
  }
  if (!MoveFileExA(temporary, path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = GetLastError();
    DeleteFileA(temporary);
    return say("the temporary file cannot replace the target (error " + std::to_string(error) + ")");
  }
  return true;
}

}  // namespace standin
