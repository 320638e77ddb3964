#include "host/drawings/generator.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

#include "host/drawings/drawing_store.h"
#include "host/drawings/entity_builders.h"

namespace standin {
namespace {

const std::vector<std::string> kEffects = {
    "Bevel",       "Bevel, Lighted", "Blur",       "Blur, Alpha",       "Displace",    "Drop Shadow",
    "Edge fade",   "Edge Fade, Inner", "Edge Striping", "Glow",         "Inner Glow",  "Outer Glow",
    "Texture Overblend", "Texturize", "Wall Shadow", "Wall Shadow, Directional", "Wall Shadow, Point Light Setup"};
const std::vector<std::string> kOtherEffects = {"Sharpen", "Colorize", "Transparency", "Edge Fade", "Glow, Outer", ""};

// Note names: the words commands remove, names that begin with them, and names that only look
// like them (case, one letter short, a word in front).
const std::vector<std::string> kNoteNames = {
    "Resize", "Resize 2", "Resiz", "Template", "Template 2", "Templates", "TEMPLATE", "template", "Templ",
    "OnNewMacro", "OnNewMacroX", "ONNEWMACRO", "OnOpenMacro", "OnOpenMacro 2", "onopenmacro", "OnOpen",
    "Copyright", "Copyrights", "copyright", "Description", "Description of the coast", "Descriptio",
    "Products Required", "Products", "Contact Information", "Contact", "Map Style", "Map Styles", "map style",
    "Legend", "Scale", "My Template", "", "A name of exactly thirty-one ch"};

const std::vector<std::string> kNoteTexts = {
    "", "Line one\r\nLine two\r\n", "SYMICONMR\r\nMENUDM @old.mnu\r\n", "Made with care.", "\r\n", "x"};

const std::vector<std::string> kImagePaths = {
    "@Bitmaps\\Tiles\\Grass.png",  "@\\Bitmaps\\Tiles\\Water.png", "@Symbols\\Castles\\Tower.png",
    "C:\\Maps\\Images\\Harbour.jpg", "Images\\relative.bmp",        "@Bitmaps\\Missing\\Nowhere.png",
    "Z:\\no\\such\\folder\\pic.png", "",                            "@BITMAPS\\TILES\\grass.PNG"};

const std::vector<std::string> kLayerNames = {"BACKGROUND", "COAST/SEA", "MERGE", "TEXT", "SYMBOLS", "GRID"};

// Plain geometry kinds: every kind but notes, symbols and special entities.
const std::vector<std::uint8_t> kGeometryKinds = {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 17, 33, 60};

class Maker {
 public:
  Maker(DrawingStore& store, const GeneratorOptions& options, GeneratedSummary& summary)
      : options_(options), rng_(options.seed), summary_(summary), store_(store) {}

  host::ListHandle Make() {
    top_ = store_.NewDrawing();
    MakeLayers();
    MakeFillTable();
    for (std::size_t i = 0; i < options_.size; ++i) AddEntity(top_, 0);
    summary_.topLevel = options_.size;
    return top_;
  }

 private:
  bool fuzz() const { return options_.mix == GeneratorMix::Fuzz; }

  std::uint32_t Int(std::uint32_t below) { return below ? static_cast<std::uint32_t>(rng_() % below) : 0; }
  bool Chance(int percent) { return Int(100) < static_cast<std::uint32_t>(percent); }
  template <typename T>
  const T& Pick(const std::vector<T>& from) {
    return from[Int(static_cast<std::uint32_t>(from.size()))];
  }
  unsigned char Byte() { return static_cast<unsigned char>(rng_()); }
  unsigned char TextByte() { return static_cast<unsigned char>(1 + Int(255)); }  // never NUL

  std::string Text(std::size_t length, bool highBytes) {
    std::string s(length, ' ');
    for (char& c : s) c = static_cast<char>(highBytes ? TextByte() : 'a' + Int(26));
    return s;
  }

  float Float() {
    switch (Int(fuzz() ? 10 : 7)) {
      case 0: return 0.0f;
      case 1: return 1.0f;
      case 2: return -0.0f;
      case 3: return 0.5f;
      case 4: return 2.0f;
      case 5: return static_cast<float>(Int(2000)) / 10.0f - 100.0f;
      case 6: return static_cast<float>(Int(100000)) / 7.0f;
      case 7: return std::numeric_limits<float>::quiet_NaN();
      case 8: return std::numeric_limits<float>::infinity();
      default: {
        const std::uint32_t bits = static_cast<std::uint32_t>(rng_());
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
      }
    }
  }

  // A stored file name: a short one mostly; in the fuzz mix also 259, 260 and 1,000 characters
  // (the 260-byte path field holds 259 and the terminator).
  std::string FileName(const std::vector<std::string>& usual) {
    if (fuzz()) {
      switch (Int(8)) {
        case 0: return "@Bitmaps\\" + Text(259 - 9, false);
        case 1: return "@Bitmaps\\" + Text(260 - 9, false);
        case 2: return "C:\\" + Text(1000 - 3, false);
        case 3: return "@Bitmaps\\" + Text(1 + Int(40), true) + ".png";
        default: break;
      }
    }
    return Pick(usual);
  }

  // Fills bytes [from, to) of a record with random bytes (fuzz) and leaves them 0 otherwise.
  void Scramble(Bytes& b, std::size_t from, std::size_t to) {
    if (!fuzz()) return;
    for (std::size_t i = from; i < to && i < b.size(); ++i) b[i] = Byte();
  }

  // The header bytes no record names (all but length, kind, +7, layer, fill style).
  void ScrambleHeader(Bytes& b) {
    Scramble(b, 5, 7);
    Scramble(b, 8, 12);
    Scramble(b, 14, 18);
    Scramble(b, 20, host::entity::kHeaderSize);
  }

  void Finish(Bytes& b) {
    host::entity::Length::write(b.data(), static_cast<std::uint32_t>(b.size()));
    SetLayer(b, LayerNumber());
    SetFillStyle(b, FillStyleNumber());
    ScrambleHeader(b);
  }

  std::int16_t LayerNumber() {
    if (!summary_.layers.empty() && Chance(85)) {
      auto it = summary_.layers.begin();
      std::advance(it, Int(static_cast<std::uint32_t>(summary_.layers.size())));
      return static_cast<std::int16_t>(it->second);
    }
    return static_cast<std::int16_t>(fuzz() ? static_cast<std::int16_t>(rng_()) : Int(40));
  }

  std::int16_t FillStyleNumber() {
    if (!styles_.empty() && Chance(60)) return static_cast<std::int16_t>(Pick(styles_));
    switch (Int(fuzz() ? 6 : 3)) {
      case 0: return 0;
      case 1: return static_cast<std::int16_t>(Int(2048));
      case 2: return static_cast<std::int16_t>(Int(20));
      case 3: return -1;
      case 4: return 2048;
      default: return static_cast<std::int16_t>(rng_());
    }
  }

  void MakeLayers() {
    Drawing* d = store_.DrawingOf(top_);
    std::vector<std::int32_t> numbers;
    for (std::int32_t n = 0; n < 64; ++n) numbers.push_back(n);
    std::shuffle(numbers.begin(), numbers.end(), rng_);
    for (std::size_t i = 0; i < kLayerNames.size(); ++i) {
      // A drawing without the layers the WWII notes look up answers -1 for them.
      if (fuzz() && kLayerNames[i].find('/') != std::string::npos && Chance(20)) continue;
      if (fuzz() && kLayerNames[i] == "BACKGROUND" && Chance(20)) continue;
      d->layers[kLayerNames[i]] = numbers[i];
    }
    summary_.layers = d->layers;
  }

  Bytes BitmapEntry(std::uint16_t style) {
    // Tile sizes are lengths: positive in the mixed drawing, anything at all in the fuzz mix.
    auto size = [&] { return fuzz() ? Float() : static_cast<float>(1 + Int(5000)) / 10.0f; };
    const float sizeX = size(), sizeY = size();
    Bytes e = FillTableBuilder().Bitmap(style, sizeX, sizeY, FileName(kImagePaths)).Build();
    e = Bytes(e.begin() + host::fill::kFirstEntry, e.end() - 4);
    if (fuzz() && Chance(40)) {
      // The data somewhere further into the entry, and random bytes where nothing is named. The
      // sizes stay inside the entry, after its length, kind, data offset and style number.
      const std::int8_t offset = static_cast<std::int8_t>(4 + Int(37));
      const Bytes data(e.begin() + kBitmapDataOffset, e.end());
      Bytes moved(static_cast<std::size_t>(offset) + data.size() + Int(16), 0);
      std::memcpy(moved.data(), e.data(), 8);
      Scramble(moved, 8, moved.size());
      std::memcpy(moved.data() + offset, data.data(), data.size());
      host::fill::DataOffset::write(moved.data(), offset);
      host::fill::Length::write(moved.data(), static_cast<std::uint32_t>(moved.size()));
      e = moved;
    } else if (fuzz()) {
      // Between the style number and the data, and between the sizes and the file name.
      Scramble(e, 8, kBitmapDataOffset);
      Scramble(e, kBitmapDataOffset, kBitmapDataOffset + 4);
      Scramble(e, kBitmapDataOffset + 12, kBitmapDataOffset + host::fill::kBitmapFileOffset);
    }
    return e;
  }

  // A bitmap fill whose signed data offset puts its sizes outside the entry's own data, as the
  // loader accepts it (the data starts inside the block, and the file name ends inside the
  // entry) and a host might hold it: offset -8, where sizeX is the word before the entry and
  // sizeY the entry's own length word; 0 to 3, the sizes over the entry's kind, data offset and
  // style number; or one that reaches back before the entry, its sizes (and maybe its file name)
  // in the entry before it or in the block's header. `at` is where the entry will lie.
  Bytes HostileBitmapEntry(std::uint16_t style, std::size_t at) {
    std::int8_t offset;
    switch (Int(3)) {
      case 0: offset = -8; break;
      case 1: offset = static_cast<std::int8_t>(Int(4)); break;
      default: {
        const int furthest = static_cast<int>(std::min<std::size_t>(at, 128));
        offset = static_cast<std::int8_t>(-(9 + static_cast<int>(Int(static_cast<std::uint32_t>(furthest - 8)))));
        break;
      }
    }
    const int fileAt = offset + static_cast<int>(host::fill::kBitmapFileOffset);
    const std::string file = FileName(kImagePaths);
    const std::size_t named = fileAt >= 8 ? static_cast<std::size_t>(fileAt) + file.size() + 1 : 8;
    Bytes e(named + 1 + Int(16), 0);
    Scramble(e, 8, e.size());
    if (fileAt >= 8)
      std::memcpy(e.data() + fileAt, file.c_str(), file.size() + 1);
    else
      e.back() = 0;  // a name that begins before the entry still ends inside it
    host::fill::Length::write(e.data(), static_cast<std::uint32_t>(e.size()));
    host::fill::Kind::write(e.data(), host::fill::kBitmap);
    host::fill::DataOffset::write(e.data(), offset);
    host::fill::StyleNumber::write(e.data(), style);
    return e;
  }

  Bytes OtherEntry(std::uint16_t style) {
    std::uint8_t kind = static_cast<std::uint8_t>(Pick(std::vector<int>{0, 1, 3, 4, 5, 9}));
    if (fuzz() && Chance(50)) kind = static_cast<std::uint8_t>(rng_());
    if (kind == host::fill::kBitmap) kind = 3;
    Bytes e = FillTableBuilder().Other(kind, style, 8 + Int(fuzz() ? 120 : 40)).Build();
    e = Bytes(e.begin() + host::fill::kFirstEntry, e.end() - 4);
    Scramble(e, 5, 6);
    Scramble(e, 8, e.size());
    return e;
  }

  void MakeFillTable() {
    Bytes block(host::fill::kFirstEntry, 0);
    Scramble(block, 0, host::fill::kFirstEntry);
    // A table whose first length is 0 has no entries.
    const std::size_t entries = fuzz() && Chance(15) ? 0 : 1 + Int(fuzz() ? 30 : 12);
    for (std::size_t i = 0; i < entries; ++i) {
      std::uint16_t style = static_cast<std::uint16_t>(Int(fuzz() ? 0x10000 : 64));
      if (Chance(10)) style = static_cast<std::uint16_t>(2040 + Int(20));  // around the 2048 limit
      const Bytes e = fuzz() && Chance(8) ? HostileBitmapEntry(style, block.size())
                      : Chance(55)        ? BitmapEntry(style)
                                          : OtherEntry(style);
      GeneratedFillEntry info;
      info.at = block.size();
      info.length = static_cast<std::uint32_t>(e.size());
      info.kind = host::fill::Kind::read(e.data());
      info.dataOffset = host::fill::DataOffset::read(e.data());
      info.style = style;
      summary_.fillEntries.push_back(info);
      styles_.push_back(style);
      block.insert(block.end(), e.begin(), e.end());
    }
    block.resize(block.size() + 4, 0);
    // Bytes after the end word belong to the block but to no entry.
    if (fuzz() && Chance(30)) {
      const std::size_t tail = block.size();
      block.resize(tail + 1 + Int(32), 0);
      Scramble(block, tail, block.size());
    }
    store_.SetFillTable(top_, block);
  }

  void Count(const std::string& family) {
    ++summary_.families[family];
    ++summary_.records;
  }

  Record* Put(host::ListHandle list, Bytes b, const std::string& family) {
    Finish(b);
    Count(family);
    return store_.Append(list, b);
  }

  Bytes Note() {
    std::string name = Pick(kNoteNames);
    if (fuzz() && Chance(15)) name = name + Text(32, true);  // no terminator inside the field
    std::string text = Pick(kNoteTexts);
    if (fuzz() && Chance(40)) text = Text(Int(300), true);
    Bytes b = MakeNote(name, text);
    Scramble(b, 28, 30);
    if (name.size() < host::note::Name::width) Scramble(b, 30 + name.size() + 1, 62);
    return b;
  }

  Bytes Geometry(std::uint8_t kind) {
    std::vector<std::array<float, 2>> points(1 + Int(fuzz() ? 12 : 6));
    for (auto& p : points) p = {Float(), Float()};
    Bytes b = MakeGeometry(kind, points);
    if (fuzz() && Chance(20)) b.push_back(Byte());  // a last incomplete pair
    return b;
  }

  // Kind 3 on COAST/SEA or elsewhere, byte +7 equal to 78 or not.
  Bytes Coast() {
    Bytes b = Geometry(host::entity::kLayerMovable);
    Finish(b);
    const auto coast = summary_.layers.find("COAST/SEA");
    if (coast != summary_.layers.end() && Chance(70)) SetLayer(b, static_cast<std::int16_t>(coast->second));
    host::entity::Byte7::write(b.data(), Chance(60) ? 78 : static_cast<std::uint8_t>(Pick(std::vector<int>{0, 77, 79, 0x4E + 0x80, 1})));
    return b;
  }

  Bytes Settings() {
    Bytes b = MakeSettings({Float(), Float(), Float(), Float()}, Chance(50) ? "WW2IA" : Text(Int(fuzz() ? 259 : 40), fuzz()),
                           Float(), Chance(50) ? "TEXT*" : Text(Int(fuzz() ? 63 : 20), fuzz()));
    Scramble(b, 31, host::settings::kPerUnitValuesOffset);
    Scramble(b, host::settings::kPerUnitValuesOffset + 16, host::settings::StyleCode::offset);
    Scramble(b, host::settings::StyleValue::end, host::settings::kNamePatternOffset);
    if (fuzz() && Chance(30)) {
      // A style code that fills its whole field, and a record that ends soon after the pattern.
      for (std::size_t i = 0; i < host::settings::StyleCode::width; ++i) b[host::settings::StyleCode::offset + i] = TextByte();
      b.resize(host::settings::NamePattern::end + Int(20));
    }
    return b;
  }

  Bytes Image() {
    Bytes b = MakeImage(FileName(kImagePaths));
    Scramble(b, 31, host::image::kPathOffset);
    if (fuzz() && Chance(30)) {
      const std::size_t end = b.size();
      b.resize(end + Int(64));
      Scramble(b, end, b.size());
    }
    return b;
  }

  std::string EffectName() {
    const int choice = static_cast<int>(Int(10));
    if (choice < 5) return Pick(kEffects);
    if (choice < 7) return Pick(TextureEffectNames());
    std::string name = Pick(Chance(80) ? kEffects : kOtherEffects);
    switch (Int(5)) {
      case 0:  // the case of one letter changed
        if (!name.empty()) {
          const std::size_t i = Int(static_cast<std::uint32_t>(name.size()));
          name[i] = static_cast<char>(std::isupper(static_cast<unsigned char>(name[i])) ? std::tolower(name[i]) : std::toupper(name[i]));
        }
        return name;
      case 1: return name + " ";
      case 2: return name.empty() ? name : name.substr(0, name.size() - 1);
      case 3: return name + "s";
      default: {
        std::string upper = name;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return upper;
      }
    }
  }

  Bytes Effect() {
    const std::string name = EffectName();
    const bool texture = IsTextureEffectName(name);
    std::vector<float> params(host::effect::kHighestParam + 1);
    for (float& p : params) p = Chance(40) ? Float() : 0.0f;
    std::optional<std::string> texturePath;
    if (texture || Chance(20)) texturePath = FileName(kImagePaths);
    Bytes b = MakeEffect(name, params);
    Scramble(b, 31, host::effect::Name::offset);
    Scramble(b, host::effect::Name::offset + name.size() + 1, host::effect::kParamsOffset);
    if (fuzz() && Chance(10)) {
      // A name that fills its whole field: no terminator before the parameters.
      for (std::size_t i = 0; i < host::effect::Name::width; ++i) b[host::effect::Name::offset + i] = TextByte();
    }
    if (texturePath) {
      // Written over the parameters from params[10] on, and always terminated in the record.
      const std::size_t end = host::effect::kTexturePathOffset + texturePath->size() + 1;
      if (b.size() < end) b.resize(end, 0);
      std::memcpy(b.data() + host::effect::kTexturePathOffset, texturePath->c_str(), texturePath->size() + 1);
    }
    if (fuzz() && Chance(30)) {
      const std::size_t end = b.size();
      b.resize(end + Int(64));
      Scramble(b, end, b.size());
    }
    return b;
  }

  Bytes Marker() {
    static const std::vector<std::uint32_t> flags = {0, 0x1, 0x4, 0x2000, 0x2004, 0x8000, 0x8004, 0xA004, 0x10};
    Bytes b = MakeSymbolFlags(fuzz() && Chance(30) ? static_cast<std::uint32_t>(rng_()) : Pick(flags));
    if (fuzz()) {
      b.resize(b.size() + Int(24));
      Scramble(b, 31, host::symbol_flags::Flags::offset);
      Scramble(b, host::symbol_flags::Flags::end, b.size());
    }
    return b;
  }

  // A kind-4 entity of another family or sub-kind: a near miss for every special entity test.
  Bytes OtherSpecial() {
    const std::uint16_t tag = Chance(50) ? host::entity::kCustomTag
                                         : static_cast<std::uint16_t>(Pick(std::vector<int>{0xA00B, 0xA005, 0x04A0, 0}));
    std::uint8_t sub = static_cast<std::uint8_t>(Pick(std::vector<int>{2, 4, 0x61, 0, 1, 3}));
    if (tag == host::entity::kCustomTag && (sub == 0 || sub == 1 || sub == 3)) sub = 2;
    if (tag == host::entity::kSymbolFlagsTag && sub == host::symbol_flags::kSubKind) sub = 0x60;
    Bytes b = MakeSpecial(tag, sub, 31 + Int(fuzz() ? 1000 : 100));
    Scramble(b, 31, b.size());
    return b;
  }

  // Any kind at all, with random bytes; shaped only as far as the host needs to hold it.
  Bytes Random() {
    const std::uint8_t kind = static_cast<std::uint8_t>(rng_());
    if (kind == host::entity::kNote) return Note();
    if (kind == host::entity::kSpecial) {
      switch (Int(5)) {
        case 0: return Settings();
        case 1: return Image();
        case 2: return Effect();
        case 3: return Marker();
        default: return OtherSpecial();
      }
    }
    Bytes b = MakeEntity(kind, host::entity::kHeaderSize + Int(200));
    Scramble(b, host::entity::kHeaderSize, b.size());
    return b;
  }

  // An entity that owns a sub-list: a symbol, or a group of any other kind.
  void Container(host::ListHandle list, int depth, bool symbol) {
    Bytes b = symbol ? MakeSymbol() : Geometry(Pick(kGeometryKinds));
    if (symbol) Scramble(b, host::entity::kHeaderSize, b.size());
    Record* owner = Put(list, b, symbol ? "symbol" : "group");
    if (symbol && Chance(10)) return;  // a symbol without a sub-list
    const host::ListHandle sub = store_.NewSubList(owner);
    summary_.depth = std::max(summary_.depth, depth + 1);
    if (symbol) {
      // Markers anywhere in the contents, none, or several (only the first that decides counts).
      const std::size_t markers = Int(4);
      for (std::size_t i = 0; i < markers; ++i) Put(sub, Marker(), "marker");
    }
    const std::size_t children = Int(6);
    for (std::size_t i = 0; i < children; ++i) AddEntity(sub, depth + 1);
    if (symbol && Chance(30)) Put(sub, Marker(), "marker");
  }

  void AddEntity(host::ListHandle list, int depth) {
    const bool nest = depth < options_.maxDepth;
    const std::uint32_t roll = Int(100);
    if (fuzz() && roll < 15) return static_cast<void>(Put(list, Random(), "random"));
    if (roll < 15) return static_cast<void>(Put(list, Note(), "note"));
    if (roll < 25 && nest) return Container(list, depth, true);
    if (roll < 30 && nest) return Container(list, depth, false);
    if (roll < 38) return static_cast<void>(Put(list, Effect(), "effect"));
    if (roll < 44) return static_cast<void>(Put(list, Image(), "image"));
    if (roll < 48) return static_cast<void>(Put(list, Settings(), "settings"));
    if (roll < 52) return static_cast<void>(Put(list, OtherSpecial(), "special"));
    if (roll < 56) return static_cast<void>(Put(list, Marker(), "marker"));
    if (roll < 66) {
      Bytes b = Coast();
      Count("coast");
      store_.Append(list, b);
      return;
    }
    Put(list, Geometry(Pick(kGeometryKinds)), "geometry");
  }

  const GeneratorOptions& options_;
  std::mt19937 rng_;
  GeneratedSummary& summary_;
  DrawingStore& store_;
  host::ListHandle top_ = 0;
  std::vector<std::uint16_t> styles_;
};

}  // namespace

const std::vector<std::string>& KnownEffectNames() { return kEffects; }

host::ListHandle GenerateDrawing(DrawingStore& store, const GeneratorOptions& options, GeneratedSummary* summary) {
  GeneratedSummary local;
  GeneratedSummary& s = summary ? *summary : local;
  s = GeneratedSummary{};
  return Maker(store, options, s).Make();
}

std::optional<GeneratorOptions> ParseGeneratorArgument(const std::string& argument, std::string* why) {
  GeneratorOptions o;
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (;;) {
    const std::size_t colon = argument.find(':', from);
    parts.push_back(argument.substr(from, colon == std::string::npos ? std::string::npos : colon - from));
    if (colon == std::string::npos) break;
    from = colon + 1;
  }
  auto number = [](const std::string& text, unsigned long long max, unsigned long long& out) {
    if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::stoull(text);
    return out <= max;
  };
  unsigned long long value = 0;
  if (parts.size() > 3) {
    *why = "expected SEED[:SIZE[:MIX]]";
    return std::nullopt;
  }
  if (!number(parts[0], 0xFFFFFFFFull, value)) {
    *why = "the seed must be a number from 0 to 4294967295";
    return std::nullopt;
  }
  o.seed = static_cast<std::uint32_t>(value);
  if (parts.size() > 1) {
    if (!number(parts[1], 1000000, value)) {
      *why = "the size must be a number from 0 to 1000000";
      return std::nullopt;
    }
    o.size = static_cast<std::size_t>(value);
  }
  if (parts.size() > 2) {
    if (parts[2] == "mixed") {
      o.mix = GeneratorMix::Mixed;
    } else if (parts[2] == "fuzz") {
      o.mix = GeneratorMix::Fuzz;
    } else {
      *why = "the mix must be mixed or fuzz";
      return std::nullopt;
    }
  }
  return o;
}

std::string GeneratorArgument(const GeneratorOptions& o) {
  return std::to_string(o.seed) + ":" + std::to_string(o.size) + ":" + (o.mix == GeneratorMix::Fuzz ? "fuzz" : "mixed");
}

nlohmann::json SummaryJson(const GeneratorOptions& options, const GeneratedSummary& s) {
  nlohmann::json fill = nlohmann::json::array();
  for (const GeneratedFillEntry& e : s.fillEntries)
    fill.push_back({{"at", e.at}, {"length", e.length}, {"kind", e.kind}, {"dataOffset", e.dataOffset}, {"style", e.style}});
  nlohmann::json layers = nlohmann::json::object();
  for (const auto& [name, number] : s.layers) layers[name] = number;
  return {{"argument", GeneratorArgument(options)}, {"seed", options.seed},     {"size", options.size},
          {"records", s.records},           {"topLevel", s.topLevel},  {"depth", s.depth},
          {"families", s.families},         {"fillStyles", fill},      {"layers", layers}};
}

}  // namespace standin
