// Entity records and fill style tables in the host's byte layout, for drawing files, generated
// drawings and tests. Each record is exactly as long as its contents, so that a read past what a
// kind holds lands on the guard page.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/drawings/drawing_store.h"

namespace standin {

Bytes MakeEntity(std::uint8_t kind, std::size_t size);
Bytes MakeNote(const std::string& name, const std::string& text);
Bytes MakeSymbol();
Bytes MakeSymbolFlags(std::uint32_t flags);
Bytes MakeSettings(const std::array<float, 4>& perUnitValues, const std::string& styleCode = "",
                   float styleValue = 0.0f, const std::string& namePattern = "");
Bytes MakeImage(const std::string& path);
// Parameters beyond those given are 0. A texture path, when given, is stored at +595 over the
// parameters from params[10] on, as the texture effects keep it.
Bytes MakeEffect(const std::string& name, const std::vector<float>& params,
                 const std::optional<std::string>& texturePath = std::nullopt);
// The four effects that keep a texture file name at +595; every other effect keeps floats there.
const std::vector<std::string>& TextureEffectNames();
bool IsTextureEffectName(const std::string& name);

// A special entity of kind 4 with any tag and sub-kind (the bytes after +30 are zero).
Bytes MakeSpecial(std::uint16_t tag, std::uint8_t subKind, std::size_t size);

// Plain geometry, the stand-in's own layout for every kind but notes (0x81), symbols (28) and
// special entities (4): the body from +28 is a run of (x, y) float32 points.
Bytes MakeGeometry(std::uint8_t kind, const std::vector<std::array<float, 2>>& points);
bool IsPlainGeometryKind(std::uint8_t kind);
std::vector<std::array<float, 2>> GeometryPoints(const unsigned char* entity, std::size_t size);

void SetLayer(Bytes& entity, std::int16_t layer);
void SetFillStyle(Bytes& entity, std::int16_t fillStyle);

// Size of a settings record as the stand-in makes it: room for a name pattern of 63 characters.
constexpr std::size_t kSettingsSize = host::settings::kNamePatternOffset + 64;

class FillTableBuilder {
 public:
  FillTableBuilder& Bitmap(std::uint16_t styleNumber, float sizeX, float sizeY, const std::string& file);
  // An entry of another kind, stepped over by its length.
  FillTableBuilder& Other(std::uint8_t kind, std::uint16_t styleNumber, std::size_t length = 24);
  Bytes Build() const;  // 16-byte header, the entries, a zero length

 private:
  Bytes entries_;
};

// Bitmap fill entries keep their data at this offset from the entry's start.
constexpr std::int8_t kBitmapDataOffset = 8;

}  // namespace standin
