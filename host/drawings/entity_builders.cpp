/*
 * Builds the byte blocks of entity records and fill style tables, in the layouts the host
 * namespace's field types give, ready for a store to copy. Each record starts in MakeEntity as
 * zeroed bytes with its length and kind set; MakeSpecial adds a tag and sub-kind, and the other
 * builders write their own fields over that. Put may enlarge a block without touching its length
 * field, so a builder whose text can do so writes the length again last. FillTableBuilder gathers
 * entries in call order until Build frames them.
 */
#include "host/drawings/entity_builders.h"

#include <algorithm>
#include <cstring>

namespace standin {
namespace {

// Grows the block just enough to hold the write and zeroes any gap: 4 bytes put at offset 12 of a
// 10-byte block make it 16 bytes, with 10 and 11 zero. Since growing frees the old buffer, src
// must not point into b, and pointers into b taken earlier go stale.
void Put(Bytes& b, std::size_t offset, const void* src, std::size_t n) {
  if (b.size() < offset + n) {
    // A new buffer rather than resize: GCC 12 at -O3 takes resize's move of the old bytes for a
    // read past them (-Warray-bounds, a false positive).
    Bytes grown(offset + n, 0);
    std::copy(b.begin(), b.end(), grown.begin());
    b.swap(grown);
  }
  std::memcpy(b.data() + offset, src, n);
}

// The extra byte is the terminating zero that c_str() guarantees.
void PutText(Bytes& b, std::size_t offset, const std::string& text) { Put(b, offset, text.c_str(), text.size() + 1); }

}  // namespace

const std::vector<std::string>& TextureEffectNames() {
  static const std::vector<std::string> names = {"Displace", "Edge Striping", "Texturize", "Texture Overblend"};
  return names;
}

bool IsTextureEffectName(const std::string& name) {
  const auto& names = TextureEffectNames();
  return std::find(names.begin(), names.end(), name) != names.end();
}

// A size below the header is raised to it, so that the header fields written here fit; the length
// field holds the raised size.
Bytes MakeEntity(std::uint8_t kind, std::size_t size) {
  Bytes b(std::max(size, host::entity::kHeaderSize), 0);
  host::entity::Length::write(b.data(), static_cast<std::uint32_t>(b.size()));
  host::entity::Kind::write(b.data(), kind);
  return b;
}

Bytes MakeNote(const std::string& name, const std::string& text) {
  // The length is not written again here, so this size must already cover the text and its zero.
  Bytes b = MakeEntity(host::entity::kNote, host::note::kFixedSize + text.size());
  // A name that fills the whole width gets no terminating zero; a longer one is cut.
  Put(b, host::note::Name::offset, name.data(), std::min(name.size(), host::note::Name::width));
  PutText(b, host::note::kTextOffset, text);
  return b;
}

Bytes MakeSymbol() { return MakeEntity(host::entity::kSymbol, 64); }

Bytes MakeSpecial(std::uint16_t tag, std::uint8_t subKind, std::size_t size) {
  Bytes b = MakeEntity(host::entity::kSpecial, std::max<std::size_t>(size, 31));
  host::entity::Tag::write(b.data(), tag);
  host::entity::SubKind::write(b.data(), subKind);
  return b;
}

Bytes MakeSymbolFlags(std::uint32_t flags) {
  Bytes b = MakeSpecial(host::entity::kSymbolFlagsTag, host::symbol_flags::kSubKind, host::symbol_flags::Flags::end);
  host::symbol_flags::Flags::write(b.data(), flags);
  return b;
}

Bytes MakeSettings(const std::array<float, 4>& perUnitValues, const std::string& styleCode, float styleValue,
                   const std::string& namePattern) {
  Bytes b = MakeSpecial(host::entity::kCustomTag, host::settings::kSubKind, kSettingsSize);
  Put(b, host::settings::kPerUnitValuesOffset, perUnitValues.data(), 16);
  PutText(b, host::settings::StyleCode::offset, styleCode.substr(0, host::settings::StyleCode::width - 1));
  host::settings::StyleValue::write(b.data(), styleValue);
  // Cut so that the pattern and its zero end at kSettingsSize at the latest; the block never grows
  // and its length stays right.
  PutText(b, host::settings::kNamePatternOffset, namePattern.substr(0, kSettingsSize - host::settings::kNamePatternOffset - 1));
  return b;
}

Bytes MakeImage(const std::string& path) {
  Bytes b = MakeSpecial(host::entity::kCustomTag, host::image::kSubKind, host::image::kPathOffset);
  PutText(b, host::image::kPathOffset, path);
  host::entity::Length::write(b.data(), static_cast<std::uint32_t>(b.size()));
  return b;
}

Bytes MakeEffect(const std::string& name, const std::vector<float>& params, const std::optional<std::string>& texturePath) {
  Bytes b = MakeSpecial(host::entity::kCustomTag, host::effect::kSubKind, host::effect::kMinimumSize);
  PutText(b, host::effect::Name::offset, name.substr(0, host::effect::Name::width - 1));
  for (std::size_t i = 0; i < params.size(); ++i) Put(b, host::effect::ParamOffset(i), &params[i], 4);
  // No path writes nothing, while an empty one still writes its zero byte and may lengthen the
  // record.
  if (texturePath) PutText(b, host::effect::kTexturePathOffset, *texturePath);
  host::entity::Length::write(b.data(), static_cast<std::uint32_t>(b.size()));
  return b;
}

// Kinds unknown here count as geometry too.
bool IsPlainGeometryKind(std::uint8_t kind) {
  return kind != host::entity::kNote && kind != host::entity::kSymbol && kind != host::entity::kSpecial;
}

Bytes MakeGeometry(std::uint8_t kind, const std::vector<std::array<float, 2>>& points) {
  Bytes b = MakeEntity(kind, host::entity::kHeaderSize + 8 * points.size());
  for (std::size_t i = 0; i < points.size(); ++i) Put(b, host::entity::kHeaderSize + 8 * i, points[i].data(), 8);
  return b;
}

std::vector<std::array<float, 2>> GeometryPoints(const unsigned char* entity, std::size_t size) {
  std::vector<std::array<float, 2>> points;
  // Bytes too few for a whole point are ignored: 20 after the header give two points and leave 4.
  for (std::size_t at = host::entity::kHeaderSize; at + 8 <= size; at += 8) {
    std::array<float, 2> p;
    // Copied rather than cast, because a record may start at an unaligned address.
    std::memcpy(p.data(), entity + at, 8);
    points.push_back(p);
  }
  return points;
}

void SetLayer(Bytes& entity, std::int16_t layer) { host::entity::Layer::write(entity.data(), layer); }
void SetFillStyle(Bytes& entity, std::int16_t fillStyle) { host::entity::FillStyle::write(entity.data(), fillStyle); }

FillTableBuilder& FillTableBuilder::Bitmap(std::uint16_t styleNumber, float sizeX, float sizeY, const std::string& file) {
  Bytes e(kBitmapDataOffset + host::fill::kBitmapFileOffset + file.size() + 1, 0);
  host::fill::Length::write(e.data(), static_cast<std::uint32_t>(e.size()));
  host::fill::Kind::write(e.data(), host::fill::kBitmap);
  host::fill::DataOffset::write(e.data(), kBitmapDataOffset);
  host::fill::StyleNumber::write(e.data(), styleNumber);
  // The sizes and file name are placed relative to this data part, not to the entry's start.
  unsigned char* data = e.data() + kBitmapDataOffset;
  host::fill::SizeX::write(data, sizeX);
  host::fill::SizeY::write(data, sizeY);
  std::memcpy(data + host::fill::kBitmapFileOffset, file.c_str(), file.size() + 1);
  entries_.insert(entries_.end(), e.begin(), e.end());
  return *this;
}

FillTableBuilder& FillTableBuilder::Other(std::uint8_t kind, std::uint16_t styleNumber, std::size_t length) {
  Bytes e(std::max<std::size_t>(length, 8), 0);
  host::fill::Length::write(e.data(), static_cast<std::uint32_t>(e.size()));
  host::fill::Kind::write(e.data(), kind);
  host::fill::StyleNumber::write(e.data(), styleNumber);
  entries_.insert(entries_.end(), e.begin(), e.end());
  return *this;
}

// The last 4 bytes stay zero as the length that ends the table: entries of 8 and 12 bytes give
// kFirstEntry + 24.
Bytes FillTableBuilder::Build() const {
  Bytes b(host::fill::kFirstEntry + entries_.size() + 4, 0);
  std::copy(entries_.begin(), entries_.end(), b.begin() + host::fill::kFirstEntry);
  return b;
}

}  // namespace standin
