// Entity records in the drawing file: each written in the most readable typed form that
// rebuilds it byte for byte, or raw.
#include <array>
#include <cstring>

#include "host/drawings/entity_builders.h"
#include "host/drawings/file_format.h"
#include "host/base/byte_text.h"

namespace standin {
namespace file_format {
namespace {

// The symbol record the stand-in makes (MakeSymbol).
constexpr std::size_t kSymbolSize = 64;

// The bits are copied into the float elements, so a NaN given by its bit pattern reaches the
// record unchanged.
std::vector<float> FloatList(const Doc& v, const std::string& where) {
  if (!v.is_array()) Fail(where, "must be a list of numbers");
  std::vector<float> out(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) PutBits(out[i], FloatAt(v[i], where + "[" + std::to_string(i) + "]"));
  return out;
}

// Reads `count` floats from `from` on, which the caller must know to lie within `b`. Ten floats of
// which only the third is not zero give a list of three; ten zeros give an empty list. The test is
// on bits, so a trailing -0.0 is kept.
Doc FloatListDoc(const Bytes& b, std::size_t from, std::size_t count) {
  // Trailing zeros are what the builders put there anyway.
  while (count > 0 && Read<std::uint32_t>(b, from + 4 * (count - 1)) == 0) --count;
  Doc list = Doc::array();
  for (std::size_t i = 0; i < count; ++i) list.push_back(FloatToDocument(Read<std::uint32_t>(b, from + 4 * i)));
  return list;
}

// A field that is absent leaves what the builder wrote. The writes are unchecked and rely on the
// builder having made at least a whole header.
void ApplyHeader(const Doc& e, Bytes& b, const std::string& where) {
  if (const Doc* v = Field(e, "layer")) host::entity::Layer::write(b.data(), static_cast<std::int16_t>(Integer(*v, where + ".layer", -32768, 32767)));
  if (const Doc* v = Field(e, "fillStyle"))
    host::entity::FillStyle::write(b.data(), static_cast<std::int16_t>(Integer(*v, where + ".fillStyle", -32768, 32767)));
  if (const Doc* v = Field(e, "byte7")) host::entity::Byte7::write(b.data(), static_cast<std::uint8_t>(Integer(*v, where + ".byte7", 0, 255)));
}

// The reverse of ApplyHeader. A zero is left out to keep the document short; should a builder put
// something else there, the difference becomes a patch.
void AddHeader(Doc& e, const Bytes& b) {
  if (const auto layer = host::entity::Layer::read(b.data())) e["layer"] = layer;
  if (const auto fill = host::entity::FillStyle::read(b.data())) e["fillStyle"] = fill;
  if (const auto byte7 = host::entity::Byte7::read(b.data())) e["byte7"] = byte7;
}

// These lists are the full set of fields a form may have. "children" is let through in each of
// them but not read by the builders, as it is no part of the record's own bytes.
constexpr std::initializer_list<const char*> kNoteKeys = {"type", "name", "text", "layer", "fillStyle", "byte7", "patch", "children"};
constexpr std::initializer_list<const char*> kSymbolKeys = {"type", "size", "layer", "fillStyle", "byte7", "patch", "children"};
constexpr std::initializer_list<const char*> kFlagsKeys = {"type", "flags", "layer", "fillStyle", "byte7", "patch", "children"};
constexpr std::initializer_list<const char*> kSettingsKeys = {"type", "perUnitValues", "styleCode", "styleValue", "namePattern",
                                                              "layer", "fillStyle", "byte7", "patch", "children"};
constexpr std::initializer_list<const char*> kImageKeys = {"type", "path", "layer", "fillStyle", "byte7", "patch", "children"};
constexpr std::initializer_list<const char*> kEffectKeys = {"type", "name", "params", "texturePath", "layer", "fillStyle", "byte7", "patch", "children"};
constexpr std::initializer_list<const char*> kSpecialKeys = {"type", "tag", "subKind", "size", "layer", "fillStyle", "byte7", "patch", "children"};
constexpr std::initializer_list<const char*> kGeometryKeys = {"type", "kind", "points", "layer", "fillStyle", "byte7", "patch", "children"};
// No header fields and no patch: the hex bytes already contain them.
constexpr std::initializer_list<const char*> kRawKeys = {"type", "hex", "children"};

// Typed forms, one builder each; the header fields and patches are the caller's.

Bytes BuildNote(const Doc& e, const std::string& where) {
  OnlyKeys(e, kNoteKeys, where);
  const std::string name = Text(Required(e, "name", where), where + ".name");
  // The width includes the terminating NUL, so a name as long as the field is refused too.
  if (name.size() >= host::note::Name::width) Fail(where + ".name", "a note name has at most 31 characters");
  const Doc* text = Field(e, "text");
  return MakeNote(name, text ? Text(*text, where + ".text") : "");
}

// Without "size" the record gets the size MakeSymbol uses, which is why Candidates writes the
// field only for other sizes. The least size keeps the header whole for ApplyHeader.
Bytes BuildSymbol(const Doc& e, const std::string& where) {
  OnlyKeys(e, kSymbolKeys, where);
  const Doc* size = Field(e, "size");
  return MakeEntity(host::entity::kSymbol, size ? Size(*size, where + ".size", host::entity::kHeaderSize) : kSymbolSize);
}

Bytes BuildSymbolFlags(const Doc& e, const std::string& where) {
  OnlyKeys(e, kFlagsKeys, where);
  // Flags may be given as a number or as hex text; SpecialCandidates writes the text. The upper
  // bound fits because Integer works in 64 bits.
  return MakeSymbolFlags(static_cast<std::uint32_t>(Integer(Required(e, "flags", where), where + ".flags", 0, 0xFFFFFFFF, true)));
}

Bytes BuildSettings(const Doc& e, const std::string& where) {
  OnlyKeys(e, kSettingsKeys, where);
  const std::vector<float> values = FloatList(Required(e, "perUnitValues", where), where + ".perUnitValues");
  // The copy into `perUnit` below takes 16 bytes without looking at the list's size, so it must
  // hold exactly four floats.
  if (values.size() != host::settings::kPerUnitValueCount) Fail(where + ".perUnitValues", "must hold 4 numbers");
  const Doc* code = Field(e, "styleCode");
  const Doc* value = Field(e, "styleValue");
  const Doc* pattern = Field(e, "namePattern");
  const std::string codeText = code ? Text(*code, where + ".styleCode") : "";
  const std::string patternText = pattern ? Text(*pattern, where + ".namePattern") : "";
  if (codeText.size() >= host::settings::StyleCode::width) Fail(where + ".styleCode", "has at most 259 characters");
  // The size of the record is fixed, with 64 bytes from the pattern's offset on: 63 characters and
  // the NUL.
  if (patternText.size() >= kSettingsSize - host::settings::kNamePatternOffset)
    Fail(where + ".namePattern", "has at most " + std::to_string(kSettingsSize - host::settings::kNamePatternOffset - 1) + " characters");
  std::array<float, 4> perUnit;
  std::memcpy(perUnit.data(), values.data(), sizeof perUnit);
  // The style value goes in as 0 and is then written as bits, so that it is never passed along as
  // a float.
  Bytes b = MakeSettings(perUnit, codeText, 0.0f, patternText);
  PutBits(b, host::settings::StyleValue::offset, value ? FloatAt(*value, where + ".styleValue") : 0);
  return b;
}

Bytes BuildImage(const Doc& e, const std::string& where) {
  OnlyKeys(e, kImageKeys, where);
  return MakeImage(Text(Required(e, "path", where), where + ".path"));
}

// An absent texture path and an empty one differ: the empty one is still passed on as given, and
// so is stored over the parameters from params[10] on. Parameters may be absent altogether, which
// leaves them at 0.
Bytes BuildEffect(const Doc& e, const std::string& where) {
  OnlyKeys(e, kEffectKeys, where);
  const std::string name = Text(Required(e, "name", where), where + ".name");
  if (name.size() >= host::effect::Name::width) Fail(where + ".name", "an effect name has at most 323 characters");
  const Doc* params = Field(e, "params");
  const Doc* texture = Field(e, "texturePath");
  const std::vector<float> values = params ? FloatList(*params, where + ".params") : std::vector<float>{};
  // At 4 bytes each this allows 4194304 parameters, the most that 16 MiB could hold.
  if (values.size() > kMaxRecordSize / 4) Fail(where + ".params", "too many parameters");
  std::optional<std::string> texturePath;
  if (texture) texturePath = Text(*texture, where + ".texturePath");
  return MakeEffect(name, values, texturePath);
}

Bytes BuildSpecial(const Doc& e, const std::string& where) {
  OnlyKeys(e, kSpecialKeys, where);
  const auto tag = static_cast<std::uint16_t>(Integer(Required(e, "tag", where), where + ".tag", 0, 0xFFFF, true));
  const auto sub = static_cast<std::uint8_t>(Integer(Required(e, "subKind", where), where + ".subKind", 0, 255, true));
  // The least size covers the tag and the sub-kind, the two fields MakeSpecial is asked to fill
  // in.
  return MakeSpecial(tag, sub, Size(Required(e, "size", where), where + ".size", host::entity::SubKind::end));
}

Bytes BuildGeometry(const Doc& e, const std::string& where) {
  OnlyKeys(e, kGeometryKeys, where);
  const auto kind = static_cast<std::uint8_t>(Integer(Required(e, "kind", where), where + ".kind", 0, 255));
  // Those kinds have layouts of their own, and points written over them would give a record that
  // its readers take for something else.
  if (!IsPlainGeometryKind(kind)) Fail(where + ".kind", "notes (129), symbols (28) and special entities (4) are not plain geometry");
  const Doc& points = Required(e, "points", where);
  if (!points.is_array()) Fail(where + ".points", "must be a list of [x, y] pairs");
  // Only a first bound, at 8 bytes a point. With the 28-byte header a list of that full length is
  // still too large, which RecordProblem then reports.
  if (points.size() > kMaxRecordSize / 8) Fail(where + ".points", "too many points");
  std::vector<std::array<float, 2>> xy;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Doc& p = points[i];
    if (!p.is_array() || p.size() != 2) Fail(where + ".points[" + std::to_string(i) + "]", "must be a pair [x, y]");
    const std::string at = where + ".points[" + std::to_string(i) + "]";
    std::array<float, 2> point;
    // Both coordinates are moved as bits, so infinities and NaN patterns come through exactly as
    // the document gives them.
    PutBits(point[0], FloatAt(p[0], at));
    PutBits(point[1], FloatAt(p[1], at));
    xy.push_back(point);
  }
  return MakeGeometry(kind, xy);
}

// The record a typed entity describes, header fields and patches included.
Bytes BuildRecord(const Doc& e, const std::string& where) {
  // The one place where the field "type" picks a builder, used for reading a document and for
  // trying out candidates alike.
  if (!e.is_object()) Fail(where, "an entity must be an object");
  const Doc& typeDoc = Required(e, "type", where);
  if (!typeDoc.is_string()) Fail(where + ".type", "must be a text");
  const std::string& type = typeDoc.get_ref<const std::string&>();
  // Returns before the header fields and patches, which a raw entity cannot have.
  if (type == "raw") {
    OnlyKeys(e, kRawKeys, where);
    return FromHex(Required(e, "hex", where), where + ".hex");
  }
  using Builder = Bytes (*)(const Doc&, const std::string&);
  // A new typed form needs a line here, a key list, and a candidate in Candidates or
  // SpecialCandidates if records are to be written in it.
  static constexpr std::pair<const char*, Builder> kBuilders[] = {
      {"note", BuildNote},   {"symbol", BuildSymbol}, {"symbolFlags", BuildSymbolFlags}, {"settings", BuildSettings},
      {"image", BuildImage}, {"effect", BuildEffect}, {"special", BuildSpecial},         {"geometry", BuildGeometry}};
  Builder build = nullptr;
  for (const auto& [name, builder] : kBuilders)
    if (type == name) build = builder;
  if (!build) Fail(where + ".type", "unknown entity type \"" + BytesToUtf8(type) + "\"");
  Bytes b = build(e, where);
  // Patches go last because EncodeRecord works them out against a record whose header fields are
  // already set. They may therefore overwrite any byte, even the length word, and the result is
  // checked only in DecodeRecordAt.
  ApplyHeader(e, b, where);
  ApplyPatches(e, b, where);
  return b;
}

// Typed forms of a special entity: those of the tagged kinds first, then the plain special form.
void SpecialCandidates(const Bytes& b, std::vector<Doc>& out) {
  // The tag and sub-kind lie behind the common header, so a record that ends before them has no
  // typed form and is written raw.
  if (b.size() < host::entity::SubKind::end) return;
  const std::uint16_t tag = host::entity::Tag::read(b.data());
  const std::uint8_t sub = host::entity::SubKind::read(b.data());
  // A longer record gets this candidate as well, but if the builder's size differs, Finish turns
  // it down and the plain special form follows.
  if (tag == host::entity::kSymbolFlagsTag && sub == host::symbol_flags::kSubKind && b.size() >= host::symbol_flags::Flags::end)
    out.push_back(Doc{{"type", "symbolFlags"}, {"flags", HexNumber(Read<std::uint32_t>(b, host::symbol_flags::Flags::offset), 4)}});
  // Only the exact size the builder makes can be rebuilt this way. Settings records of other sizes
  // are valid but fall to the plain special form or to raw.
  if (tag == host::entity::kCustomTag && sub == host::settings::kSubKind && b.size() == kSettingsSize) {
    Doc values = Doc::array();
    for (std::size_t i = 0; i < host::settings::kPerUnitValueCount; ++i)
      values.push_back(FloatToDocument(Read<std::uint32_t>(b, host::settings::kPerUnitValuesOffset + 4 * i)));
    // A field without a NUL is taken as empty and not given up: its bytes then appear as patches,
    // and the numbers stay readable.
    const std::string code = StoredText(b, host::settings::StyleCode::offset, host::settings::StyleCode::width).value_or("");
    const std::string pattern = StoredText(b, host::settings::kNamePatternOffset, b.size()).value_or("");
    out.push_back(Doc{{"type", "settings"},
                      {"perUnitValues", values},
                      {"styleCode", TextDoc(code)},
                      {"styleValue", FloatToDocument(Read<std::uint32_t>(b, host::settings::StyleValue::offset))},
                      {"namePattern", TextDoc(pattern)}});
  }
  // Without a terminated path there is nothing to show as text, and the form is left out.
  if (tag == host::entity::kCustomTag && sub == host::image::kSubKind)
    if (const auto path = StoredText(b, host::image::kPathOffset, b.size()))
      out.push_back(Doc{{"type", "image"}, {"path", TextDoc(*path)}});
  if (tag == host::entity::kCustomTag && sub == host::effect::kSubKind && b.size() >= host::effect::kMinimumSize) {
    const std::string name = StoredText(b, host::effect::Name::offset, host::effect::Name::width).value_or("");
    // Any effect may have a NUL somewhere after this offset, so the bytes count as a path only
    // together with one of the texture effect names.
    const auto texture = StoredText(b, host::effect::kTexturePathOffset, b.size());
    if (IsTextureEffectName(name) && texture)
      out.push_back(Doc{{"type", "effect"},
                        {"name", TextDoc(name)},
                        {"params", FloatListDoc(b, host::effect::kParamsOffset, 10)},
                        {"texturePath", TextDoc(*texture)}});
    // Offered for texture effects too, as a second choice. It needs the bytes after the name to be
    // whole floats: one odd byte at the end and the record could not be rebuilt to its size.
    if ((b.size() - host::effect::kParamsOffset) % 4 == 0)
      out.push_back(Doc{{"type", "effect"},
                        {"name", TextDoc(name)},
                        {"params", FloatListDoc(b, host::effect::kParamsOffset, (b.size() - host::effect::kParamsOffset) / 4)}});
  }
  // The last resort before raw, open to any tag. It shows only tag, sub-kind and size, so it
  // survives Finish when the rest is nearly all what MakeSpecial puts there.
  out.push_back(Doc{{"type", "special"}, {"tag", HexNumber(tag, 4)}, {"subKind", sub}, {"size", b.size()}});
}

// Typed forms that might rebuild `b`, most readable first (no header fields, no patches yet).
std::vector<Doc> Candidates(const Bytes& b) {
  std::vector<Doc> out;
  if (b.size() < host::entity::kHeaderSize) return out;
  const std::uint8_t kind = host::entity::Kind::read(b.data());
  if (kind == host::entity::kNote) {
    const auto name = StoredText(b, host::note::Name::offset, host::note::Name::width);
    const auto text = StoredText(b, host::note::kTextOffset, b.size());
    // Both texts need their NUL; a note lacking either gets no other typed form.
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
    SpecialCandidates(b, out);
    return out;
  }
  // A body of whole points only: 44 bytes are the header and two points, 28 bytes give an empty
  // list, and 45 bytes leave a remainder and go to raw.
  if ((b.size() - host::entity::kHeaderSize) % 8 == 0) {
    Doc points = Doc::array();
    for (std::size_t at = host::entity::kHeaderSize; at < b.size(); at += 8)
      points.push_back(Doc::array({FloatToDocument(Read<std::uint32_t>(b, at)), FloatToDocument(Read<std::uint32_t>(b, at + 4))}));
    out.push_back(Doc{{"type", "geometry"}, {"kind", kind}, {"points", points}});
  }
  return out;
}

// A start at or past the end counts as no NUL, which also keeps the subtraction from wrapping
// around.
bool HasNul(const Bytes& b, std::size_t from) {
  return from < b.size() && std::memchr(b.data() + from, 0, b.size() - from);
}

}  // namespace

// The check after building holds an entity written by hand to the same rules as one loaded from
// bytes, including what its raw hex or its patches may have changed.
Bytes DecodeRecordAt(const Doc& entity, const std::string& where) {
  Bytes b = BuildRecord(entity, where);
  const std::string problem = RecordProblem(b);
  if (!problem.empty()) Fail(where, problem);
  return b;
}

}  // namespace file_format

using namespace file_format;

// Returns an empty text for a well-formed record. The tests build on each other: the header's size
// comes before its length word and kind are read, and a kind's least size before its tag or text
// is looked at.
std::string RecordProblem(const Bytes& b) {
  if (b.size() < host::entity::kHeaderSize) return "a record holds at least its 28-byte header";
  if (b.size() > kMaxRecordSize) return "a record of more than 16 MiB";
  // The length word must equal the actual size, not merely fit in it, so spare bytes at the end
  // are refused as well.
  if (host::entity::Length::read(b.data()) != b.size())
    return "its length word " + std::to_string(host::entity::Length::read(b.data())) + " is not its size " + std::to_string(b.size());
  const std::uint8_t kind = host::entity::Kind::read(b.data());
  if (kind == host::entity::kNote) {
    // The fixed part is required first, so that the search for the text's NUL starts at an offset
    // such a record can have.
    if (b.size() < host::note::kFixedSize) return "a note record holds at least 63 bytes";
    if (!HasNul(b, host::note::kTextOffset)) return "the note's text has no terminating NUL";
  }
  // Tags and sub-kinds not named below are accepted with no further demands.
  if (kind == host::entity::kSpecial) {
    if (b.size() < host::entity::SubKind::end) return "a special entity holds at least its tag and sub-kind (31 bytes)";
    const std::uint16_t tag = host::entity::Tag::read(b.data());
    const std::uint8_t sub = host::entity::SubKind::read(b.data());
    if (tag == host::entity::kSymbolFlagsTag && sub == host::symbol_flags::kSubKind && b.size() < host::symbol_flags::Flags::end)
      return "a symbol marker holds at least 37 bytes";
    // This is the least size, not the one MakeSettings gives: shorter name pattern fields are
    // allowed, though such a record is not written as "settings".
    if (tag == host::entity::kCustomTag && sub == host::settings::kSubKind && b.size() < host::settings::NamePattern::end)
      return "a settings record holds at least 405 bytes";
    if (tag == host::entity::kCustomTag && sub == host::image::kSubKind && !HasNul(b, host::image::kPathOffset))
      return "the image's path has no terminating NUL within the record";
    if (tag == host::entity::kCustomTag && sub == host::effect::kSubKind && b.size() < host::effect::kMinimumSize)
      return "an effect record holds at least 931 bytes";
  }
  return "";
}

// The first candidate that proves itself is returned, so the order in Candidates decides how a
// record reads in the file.
DrawingDocument EncodeRecord(const Bytes& record) {
  for (Doc c : Candidates(record)) {
    // Done before the first build, otherwise a layer or fill style would turn up as a patch
    // instead of a named field.
    AddHeader(c, record);
    try {
      if (!Finish(c, BuildRecord(c, ""), record)) continue;
      // Decoding the finished entity also runs RecordProblem. A record with a wrong length word
      // may be matched by patches, but it throws here and is written raw in the end.
      if (DecodeRecord(c) == record) return c;
    } catch (const DrawingFormatError&) {
    }
  }
  return Doc{{"type", "raw"}, {"hex", Hex(record)}};
}

// For a single entity without a surrounding document; errors are placed under "entity", as in
// "entity.name: must be a text".
Bytes DecodeRecord(const DrawingDocument& entity) { return DecodeRecordAt(entity, "entity"); }

}  // namespace standin
