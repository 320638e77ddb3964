// The stand-in's drawing files: what is saved loads back byte for byte, and anything that is not
// such a drawing is refused with nothing changed.
#include <windows.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "host/drawings/drawing_file.h"
#include "host/session/host_root.h"
#include "temp_folder.h"
#include "unit/host_fixture.h"

namespace {

standin::DrawingStore& Store() { return standin::Host::Get().store; }

using standin::Bytes;
using standin::DrawingDocument;
using standin::DrawingImage;
using standin::FileEntity;

// Odd floats go into records as bytes: a float value passed through the x87 stack would lose
// the signalling NaNs among them before the format ever saw them.
void PutBits(Bytes& b, std::size_t offset, std::uint32_t bits) { std::memcpy(b.data() + offset, &bits, 4); }
// Writes the values one after another, 4 bytes apart. The offset is advanced first and the 4 taken
// off again for the write, so a run from 100 goes to 100, 104, 108 and so on.
void PutBitsRun(Bytes& b, std::size_t offset, std::initializer_list<std::uint32_t> bits) {
  for (std::uint32_t v : bits) PutBits(b, (offset += 4) - 4, v);
}

// Floats whose bits a careless format would lose: signed zero, the smallest and largest
// magnitudes, values with no short decimal form, infinities and NaNs with payloads.
const std::uint32_t kOddFloatBits[] = {0x00000000, 0x80000000, 0x00000001, 0x807fffff, 0x00800000, 0x7f7fffff,
                                       0xff7fffff, 0x3dcccccd, 0x3eaaaaab, 0x4b7fffff, 0x33800000, 0x7f800000,
                                       0xff800000, 0x7fc00000, 0xffc00000, 0x7fa00001, 0x7fc12345, 0xffffffff};

// Changes its own copy of the record and returns it, so the caller's bytes stay as they were.
Bytes WithHeader(Bytes b, std::int16_t layer, std::int16_t fill, std::uint8_t byte7) {
  standin::SetLayer(b, layer);
  standin::SetFillStyle(b, fill);
  host::entity::Byte7::write(b.data(), byte7);
  return b;
}

// `what` doubles as the name of the generated test, so it has to be unique in the list and made of
// letters and digits.
struct KindCase {
  const char* what;
  Bytes record;
  const char* type;  // the form the record is saved in
};

// The records reach from the plain to the awkward. A typed form is expected where the record can
// be rebuilt from its fields and some patched bytes, and "raw" where it cannot or where too much
// would need patching. FullDrawing uses the same list, so a case added here is also tested inside
// a whole drawing.
std::vector<KindCase> KindCases() {
  std::vector<KindCase> cases;
  cases.push_back({"note", standin::MakeNote("Copyright", "line 1\r\nline 2"), "note"});
  cases.push_back({"emptyNote", standin::MakeNote("", ""), "note"});
  // These bytes are not valid UTF-8 as they stand, so the format has to turn them into characters
  // for the JSON text and back into single bytes on load.
  cases.push_back({"noteHighBytes", standin::MakeNote("Caf\xe9", "\x80\xff\x01\x7f"), "note"});
  // The name field begins at 30, so "Ab" has its NUL at 32, and offset 40 lies behind it but still
  // inside the field.
  Bytes noteNameTail = standin::MakeNote("Ab", "x");
  std::memcpy(noteNameTail.data() + 40, "junk", 4);  // bytes after the name's NUL carry no meaning, but stay
  cases.push_back({"noteWithBytesAfterName", noteNameTail, "note"});
  Bytes noteAfterText = standin::MakeNote("A", "text");
  // The text already ends with its own NUL, so these two bytes lie behind it. The length word has
  // to grow with them, because a record whose length word differs from its size is refused.
  noteAfterText.push_back('z');
  noteAfterText.push_back(0);
  host::entity::Length::write(noteAfterText.data(), static_cast<std::uint32_t>(noteAfterText.size()));
  cases.push_back({"noteWithBytesAfterText", noteAfterText, "raw"});
  Bytes unterminatedName = standin::MakeNote("", "t");
  // This fills all 32 bytes of the name field, 30 to 61, and leaves no room for a NUL. The note
  // form takes a name of at most 31 characters, so such a record can only be kept raw.
  std::memset(unterminatedName.data() + 30, 'N', 32);
  cases.push_back({"noteUnterminatedName", unterminatedName, "raw"});
  cases.push_back({"symbol", standin::MakeSymbol(), "symbol"});
  cases.push_back({"symbolWithHeader", WithHeader(standin::MakeSymbol(), -5, 300, 9), "symbol"});
  cases.push_back({"symbolOtherSize", standin::MakeEntity(host::entity::kSymbol, 100), "symbol"});
  cases.push_back({"marker", standin::MakeSymbolFlags(0xA004), "symbolFlags"});
  cases.push_back({"markerAllBits", standin::MakeSymbolFlags(0xFFFFFFFF), "symbolFlags"});
  cases.push_back({"settings", standin::MakeSettings({1.5f, 0.1f, -0.0f, 1e-30f}, "WW2IA", 1.0f, "TEXT*"), "settings"});
  // Shorter strings are then written over the longer ones, 6 bytes each with the NUL. The style
  // field ends up as "WW2IA", a NUL and the leftover "ER OLD STYLE", and that stale tail has to
  // come back from the saved form too.
  Bytes rewritten = standin::MakeSettings({1, 1, 1, 1}, "A LONGER OLD STYLE", 2.0f, "OLD_PATTERN*");
  std::memcpy(rewritten.data() + host::settings::StyleCode::offset, "WW2IA", 6);
  std::memcpy(rewritten.data() + host::settings::kNamePatternOffset, "TEXT*", 6);
  cases.push_back({"settingsRewrittenInPlace", rewritten, "settings"});
  Bytes settingsOdd = standin::MakeSettings({0, 0, 0, 0});
  // A NaN with a payload, minus infinity, the smallest subnormal and negative zero; the value
  // written after them is a signalling NaN.
  PutBitsRun(settingsOdd, host::settings::kPerUnitValuesOffset, {0x7fc12345, 0xff800000, 0x00000001, 0x80000000});
  PutBits(settingsOdd, host::settings::StyleValue::offset, 0x7f800001);
  cases.push_back({"settingsOddFloats", settingsOdd, "settings"});
  cases.push_back({"image", standin::MakeImage("@Images\\Harbour \xc4.png"), "image"});
  cases.push_back({"emptyImagePath", standin::MakeImage(""), "image"});
  std::vector<float> bevel(40, 0.0f);
  bevel[0] = 3.0f;
  bevel[10] = 2.5f;  // at +595: a float, not a texture path
  Bytes bevelRecord = standin::MakeEffect("Bevel, Lighted", bevel);
  PutBits(bevelRecord, host::effect::ParamOffset(39), 0x7fa00001);
  cases.push_back({"bevelLighted", bevelRecord, "effect"});
  cases.push_back({"displace", standin::MakeEffect("Displace", {1, 2, 3}, "@Textures\\Rock.png"), "effect"});
  cases.push_back({"displaceLowerCase", standin::MakeEffect("displace", {1}, "@Textures\\Rock.png"), "effect"});
  cases.push_back({"textureAfterParams", standin::MakeEffect("Texturize", std::vector<float>(94, 0.5f), "t.png"), "effect"});
  Bytes oddEffect = standin::MakeEffect("Drop Shadow", {});
  // The effect is made without parameters, and the odd floats go straight into its parameter
  // slots, one for each pattern.
  for (std::size_t i = 0; i < std::size(kOddFloatBits); ++i) PutBits(oddEffect, host::effect::ParamOffset(i), kOddFloatBits[i]);
  cases.push_back({"effectOddFloats", oddEffect, "effect"});
  cases.push_back({"effectMoreParams", standin::MakeEffect("Glow", std::vector<float>(120, 1.25f)), "effect"});
  cases.push_back({"specialSubKind2", standin::MakeSpecial(host::entity::kCustomTag, 2, 80), "special"});
  cases.push_back({"specialOtherTag", standin::MakeSpecial(0xA00B, 0x60, 50), "special"});
  // The 18 odd floats make 9 points. They start behind the 28-byte header, so the last one goes to
  // 28 + 4 * 17 = 96 and ends the record at 100 bytes.
  Bytes oddGeometry = standin::MakeGeometry(3, std::vector<std::array<float, 2>>(std::size(kOddFloatBits) / 2));
  for (std::size_t i = 0; i < std::size(kOddFloatBits); ++i) PutBits(oddGeometry, 28 + 4 * i, kOddFloatBits[i]);
  cases.push_back({"geometry", WithHeader(oddGeometry, 4, 7, 78), "geometry"});
  cases.push_back({"geometryNoPoints", standin::MakeGeometry(0, {}), "geometry"});
  cases.push_back({"geometryKind255", standin::MakeGeometry(255, {{1, 2}}), "geometry"});
  // The 12 bytes behind the header are one pair of floats and half of another. Geometry is saved
  // as whole pairs, so this record is kept raw. The byte set at 39 is the last one, so losing the
  // half pair would show.
  Bytes halfPoint = standin::MakeEntity(2, 28 + 12);
  halfPoint[39] = 0x42;
  cases.push_back({"geometryIncompletePair", halfPoint, "raw"});
  Bytes noisy = standin::MakeGeometry(3, std::vector<std::array<float, 2>>(20, {1, 1}));
  // The odd offsets from 5 to 27 change 12 bytes of the header. The length word in the first four
  // bytes is spared, so the record stays valid and is still expected to be saved as geometry.
  for (std::size_t i = 5; i < 28; i += 2) noisy[i] = static_cast<unsigned char>(i);
  cases.push_back({"headerBytesPatched", noisy, "geometry"});
  Bytes scattered = standin::MakeSpecial(host::entity::kCustomTag, 2, 300);
  // This changes 27 single bytes, ten apart, from 31 to 291. With so many separate places to
  // patch, raw is expected in place of the special form.
  for (std::size_t i = 31; i < scattered.size(); i += 10) scattered[i] = 0xAB;
  cases.push_back({"scatteredBytes", scattered, "raw"});
  Bytes raw = standin::MakeEntity(0x81, 70);
  // The product is cut to one byte, so 5 gives 185 and 7 gives 3. The first five bytes and the
  // last one keep what MakeEntity wrote.
  for (std::size_t i = 5; i < raw.size() - 1; ++i) raw[i] = static_cast<unsigned char>(i * 37);
  cases.push_back({"rawNote", raw, "raw"});
  return cases;
}

// googletest finds this function by argument-dependent lookup and prints the case's name; without
// it a failure would show the struct as a dump of bytes.
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.what; }

class RecordForm : public testing::TestWithParam<KindCase> {};

TEST_P(RecordForm, RebuildsTheSameBytesFromItsSavedForm) {
  const KindCase& c = GetParam();
  // A record that is not valid in itself would prove nothing about its saved form, so the case
  // stops here if the record has a problem.
  ASSERT_EQ(standin::RecordProblem(c.record), "");
  const DrawingDocument saved = standin::EncodeRecord(c.record);
  EXPECT_EQ(saved["type"], c.type) << saved.dump();
  // through the text of a file, as a load sees it
  const DrawingDocument reread = DrawingDocument::parse(saved.dump());
  EXPECT_EQ(standin::DecodeRecord(reread), c.record) << saved.dump();
}

INSTANTIATE_TEST_SUITE_P(EveryKind, RecordForm, testing::ValuesIn(KindCases()),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(DrawingFloats, EveryBitPatternSurvivesTheText) {
  std::vector<std::uint32_t> bits(std::begin(kOddFloatBits), std::end(kOddFloatBits));
  // Takes 271 samples across the patterns, negative floats included. The last value below
  // 0xFF000000 plus one more step is at most 0xFFF0F0F0, so b cannot wrap round to 0 and loop for
  // ever.
  for (std::uint32_t b = 1; b < 0xFF000000u; b += 0x00F0F0F1u) bits.push_back(b);
  for (std::uint32_t b : bits) {
    const std::string text = standin::FloatToDocument(b).dump();
    EXPECT_EQ(standin::FloatFromDocument(DrawingDocument::parse(text)), b) << text;
  }
  // Numbers stay readable: the shortest decimal that gives the float back.
  EXPECT_EQ(standin::FloatToDocument(std::bit_cast<std::uint32_t>(0.1f)).dump(), "0.1");
  EXPECT_EQ(standin::FloatToDocument(std::bit_cast<std::uint32_t>(2.5f)).dump(), "2.5");
  EXPECT_EQ(standin::FloatToDocument(0x80000000).dump(), "-0.0");
  EXPECT_EQ(standin::FloatToDocument(0x7f7fffff).dump(), "3.4028235e+38");
  // JSON numbers cannot express infinities or NaNs, so these become strings, and a NaN keeps its
  // payload as hexadecimal digits.
  EXPECT_EQ(standin::FloatToDocument(0x7f800000).dump(), "\"inf\"");
  EXPECT_EQ(standin::FloatToDocument(0x7fa00001).dump(), "\"0x7fa00001\"");
  // a number written by hand rounds to the nearest float, up to the largest one
  EXPECT_EQ(standin::FloatFromDocument(DrawingDocument::parse("0.1")), 0x3dcccccdu);
  // The largest float is about 3.40282347e38, and the point halfway to the next step would be
  // about 3.40282357e38. The number here lies just below that and rounds down to the largest
  // float; 3.4028236e38 lies above it and is refused.
  EXPECT_EQ(standin::FloatFromDocument(DrawingDocument::parse("3.40282356e38")), 0x7f7fffffu);
  EXPECT_EQ(standin::FloatFromDocument(DrawingDocument::parse("-3.40282356e38")), 0xff7fffffu);
  EXPECT_THROW(standin::FloatFromDocument(DrawingDocument::parse("3.4028236e38")), standin::DrawingFormatError);
}

// The text a saved drawing gives one float, as the x of a point.
std::string SavedFloatText(std::uint32_t bits) {
  Bytes line = standin::MakeGeometry(3, {{0, 0}});
  PutBits(line, 28, bits);
  DrawingImage d;
  d.entities.push_back({line});
  const std::string text = standin::SerializeDrawing(standin::EncodeDrawing(d));
  // The drawing has one entity with one point, so the first "[[" opens its list of points. From a
  // text such as [[0.5, 0.0]] this takes the 0.5, up to the comma.
  const std::size_t from = text.find("[[") + 2;
  return text.substr(from, text.find(',', from) - from);
}

// The significant digits of a decimal, without sign, point, exponent and outer zeros.
std::string Significand(const std::string& decimal) {
  std::string digits;
  // The exponent is cut off first, or its digits would count as significant: 1.5e-07 gives 15, and
  // 100000000000000.0 gives 1.
  for (char c : decimal.substr(0, decimal.find_first_of("eE")))
    if (c >= '0' && c <= '9') digits += c;
  // A zero has no other digit to stop at: min turns npos into the whole length, so "-0.0" ends as
  // an empty string. In the next statement npos + 1 is then 0, and there is nothing left to erase.
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
  digits.erase(digits.find_last_not_of('0') + 1);
  return digits;
}

TEST(DrawingFloats, TheFileHoldsEachFloatsShortestDecimal) {
  std::vector<std::uint32_t> bits(std::begin(kOddFloatBits), std::end(kOddFloatBits));
  // A finer step than in the test above, giving 4336 patterns. Again b cannot wrap round, since
  // 0xFF000000 plus the step still fits in 32 bits.
  for (std::uint32_t b = 1; b < 0xFF000000u; b += 0x000F0F0Fu) bits.push_back(b);
  bits.push_back(std::bit_cast<std::uint32_t>(2.6678158e20f));  // the JSON writer's own text is longer
  for (std::uint32_t b : bits) {
    float f;
    std::memcpy(&f, &b, 4);
    // Infinities and NaNs are saved as strings and have no decimal digits to compare.
    if (!std::isfinite(f)) continue;
    char shortest[48];
    // Called without a precision, to_chars writes the fewest digits that read back as the same
    // float. It adds no NUL, so the string is built from the range up to r.ptr.
    const auto r = std::to_chars(shortest, shortest + sizeof shortest, f, std::chars_format::scientific);
    const std::string text = SavedFloatText(b);
    // Only the digits are compared, because the scientific format has an exponent every time while
    // the file writes many floats without one.
    ASSERT_EQ(Significand(text), Significand(std::string(shortest, r.ptr))) << std::hex << b << ": " << text;
    EXPECT_EQ(standin::FloatFromDocument(DrawingDocument::parse(text)), b) << text;
  }
  // laid out as before: whole numbers with ".0", plain digits from 1e-4 to below 1e15
  const std::pair<float, const char*> layouts[] = {
      {50.0f, "50.0"},      {0.5f, "0.5"},       {123.25f, "123.25"},     {-0.0f, "-0.0"},
      {0.0001f, "0.0001"},  {1e-5f, "1e-05"},    {-1.5e-7f, "-1.5e-07"},  {1e14f, "100000000000000.0"},
      {1e15f, "1e+15"},     {2.6678158e20f, "2.6678158e+20"},             {3.4028235e38f, "3.4028235e+38"},
  };
  for (const auto& [f, text] : layouts) EXPECT_EQ(SavedFloatText(std::bit_cast<std::uint32_t>(f)), text);
}

DrawingImage FullDrawing() {
  DrawingImage d;
  for (const KindCase& c : KindCases()) d.entities.push_back({c.record});
  // sub-lists: empty, and nested three deep
  d.entities.push_back({standin::MakeSymbol(), true, {}});
  // Built from the inside out, because each entity takes copies of its children: a later change to
  // `deepest` would not reach level2.
  FileEntity deepest{standin::MakeNote("Template", ""), false, {}};
  FileEntity level2{standin::MakeSymbol(), true, {deepest, {standin::MakeSymbolFlags(4)}}};
  FileEntity level1{standin::MakeGeometry(2, {{0, 0}}), true, {level2}};
  d.entities.push_back({standin::MakeSymbol(), true, {level1, {standin::MakeNote("OnOpenMacro", "m")}}});
  // The builder's four entries have the indexes 0 to 3, and the two inserted by hand below become
  // 4 and 5. The test looks entries up by these indexes, so their order matters.
  Bytes table = standin::FillTableBuilder()
                    .Bitmap(3, 0.1f, 0.0f, "@Bitmaps\\Grass \xe9.png")
                    .Other(1, 4)
                    .Other(7, 65535, 60)
                    .Bitmap(9, 1, 1, "")
                    .Build();
  // Overwrites one size value of the first bitmap with a NaN, so that the floats of the fill table
  // are also held to their exact bits.
  PutBits(table, host::fill::kFirstEntry + standin::kBitmapDataOffset + host::fill::SizeY::offset, 0x7fc00001);
  table[3] = 0x5A;  // the block header belongs to the host
  // a bitmap whose data begins elsewhere: another kind of entry with a few patched bytes
  Bytes shifted(40, 0);
  host::fill::Length::write(shifted.data(), 40);
  host::fill::Kind::write(shifted.data(), 2);
  host::fill::DataOffset::write(shifted.data(), 12);
  host::fill::StyleNumber::write(shifted.data(), 77);
  shifted[20] = 1;
  // The data starts at 12 and the name 24 bytes into it, so the name and its NUL take 36 to 39 and
  // end exactly with the 40-byte entry.
  std::memcpy(shifted.data() + 12 + 24, "a.p", 4);
  // The last 4 bytes of the table are its end word. An entry has to go in before them, since bytes
  // behind the end word are no longer part of the chain.
  table.insert(table.end() - 4, shifted.begin(), shifted.end());
  // an entry in no form of the stand-in's own
  Bytes scattered(120, 0);
  host::fill::Length::write(scattered.data(), 120);
  host::fill::Kind::write(scattered.data(), 5);
  // Eleven single bytes from 10 to 110, scattered so widely that the entry is expected to be saved
  // raw.
  for (std::size_t i = 10; i < scattered.size(); i += 10) scattered[i] = 0xCD;
  table.insert(table.end() - 4, scattered.begin(), scattered.end());
  table.push_back(0xEE);  // bytes after the end word stay too
  d.fillTable = table;
  // The names include a slash, a byte above 0x7f and an empty name, and 32767 is the largest
  // number a signed 16-bit layer can hold.
  d.layers = {{"BACKGROUND", 0}, {"COAST/SEA", 4}, {"Caf\xe9", 32767}, {"", 3}};
  return d;
}

TEST(DrawingDocumentForm, DrawingLoadsBackAndSavesToTheSameText) {
  const DrawingImage d = FullDrawing();
  // A table with a broken chain would be saved as raw bytes and refused on load, so this first
  // makes sure that the entries inserted by hand left the chain whole.
  ASSERT_EQ(standin::FillTableProblem(d.fillTable), "");
  const std::string text = standin::SerializeDrawing(standin::EncodeDrawing(d));
  std::string why;
  const std::optional<DrawingImage> back = standin::ParseDrawing(text, &why);
  ASSERT_TRUE(back.has_value()) << why;
  EXPECT_TRUE(*back == d);
  EXPECT_EQ(back->fillTable, d.fillTable);
  EXPECT_EQ(back->layers, d.layers);
  // Saving the loaded drawing again has to give the same text, so repeated loads and saves do not
  // make a file drift.
  EXPECT_EQ(standin::SerializeDrawing(standin::EncodeDrawing(*back)), text);
  const DrawingDocument doc = DrawingDocument::parse(text);
  EXPECT_EQ(doc["fillStyles"]["entries"][0]["type"], "bitmap");
  EXPECT_EQ(doc["fillStyles"]["entries"][1]["type"], "other");
  EXPECT_EQ(doc["fillStyles"]["entries"][4]["type"], "other");
  // The three patches are the data offset, the byte at 20 and the name at 36; length, kind and
  // style have fields of their own.
  EXPECT_EQ(doc["fillStyles"]["entries"][4]["patch"].size(), 3u);
  EXPECT_EQ(doc["fillStyles"]["entries"][5]["type"], "raw");
  EXPECT_TRUE(doc["fillStyles"].contains("header"));
  EXPECT_TRUE(doc["fillStyles"].contains("tail"));
}

TEST(DrawingDocumentForm, BrokenFillChainIsSavedRawAndRefusedOnLoad) {
  DrawingImage d;
  d.fillTable = standin::FillTableBuilder().Other(1, 1, 24).Build();
  // The entry is really 24 bytes long. With 400 in its length word the next entry would begin far
  // behind the end of the table, so the chain cannot be followed.
  host::fill::Length::write(d.fillTable.data() + host::fill::kFirstEntry, 400);
  // Writer and reader differ on purpose in strictness: encoding keeps the broken table as raw
  // bytes, while parsing the same text gives a reason and no drawing.
  const DrawingDocument doc = standin::EncodeDrawing(d);
  EXPECT_TRUE(doc["fillStyles"].contains("raw"));
  std::string why;
  EXPECT_FALSE(standin::ParseDrawing(standin::SerializeDrawing(doc), &why).has_value());
  EXPECT_NE(why.find("runs past"), std::string::npos) << why;
}

struct BadCase {
  const char* what;
  // A std::string and not a C string, because one case contains NUL bytes that would cut it short.
  std::string text;
  const char* reason;  // a part of the reason given
};

// `more` goes in between the version and the entities, so it has to bring its own leading comma,
// as the layer cases do.
std::string Drawing(const std::string& entities, const std::string& more = "") {
  return "{\"fcw32Drawing\": 1" + more + ", \"entities\": [" + entities + "]}";
}

// Nested(0) is a single symbol, and Nested(2) has two further levels inside the outer one. A depth
// of kMaxFileDepth is accepted and one more is refused.
std::string Nested(int depth) {
  std::string s = "{\"type\": \"symbol\"}";
  for (int i = 0; i < depth; ++i) s = "{\"type\": \"symbol\", \"children\": [" + s + "]}";
  return s;
}

// Several texts are built to pass one check and fail the next. rawLengthWrong has 56 zeros, which
// are 28 bytes and just enough for the header, so the complaint is about the length word.
// patchPastEnd writes two bytes from 63 and so needs offset 64. In fillChainOffTheEnd 16 header
// bytes are followed by 40000000, a little-endian length of 64 with no such entry behind it;
// fillNoEndWord stops after the header.
const BadCase kBadCases[] = {
    {"empty", "", "empty"},
    {"blank", " \r\n\t", "empty"},
    {"notJson", "this is a map", "not JSON"},
    {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "not JSON"},
    {"truncated", "{\"fcw32Drawing\": 1, \"entities\": [{\"type\": \"note\"", "not JSON"},
    {"array", "[]", "not an object"},
    {"noMarker", "{\"entities\": []}", "fcw32Drawing"},
    {"otherVersion", "{\"fcw32Drawing\": 2}", "version 2"},
    {"markerAsText", "{\"fcw32Drawing\": \"1\"}", "version"},
    {"unknownTopField", "{\"fcw32Drawing\": 1, \"entitys\": []}", "unknown field \"entitys\""},
    {"entitiesNotList", "{\"fcw32Drawing\": 1, \"entities\": {}}", "list of entities"},
    {"entityNotObject", Drawing("3"), "object"},
    {"noType", Drawing("{}"), "\"type\" is missing"},
    {"unknownType", Drawing("{\"type\": \"circle\"}"), "unknown entity type"},
    {"unknownField", Drawing("{\"type\": \"note\", \"name\": \"a\", \"chidren\": []}"), "unknown field \"chidren\""},
    {"noteNameTooLong", Drawing("{\"type\": \"note\", \"name\": \"" + std::string(32, 'n') + "\"}"), "at most 31"},
    {"textBeyondByte", Drawing("{\"type\": \"note\", \"name\": \"a\", \"text\": \"\\u0100\"}"), "beyond U+00FF"},
    {"textWithNul", Drawing("{\"type\": \"note\", \"name\": \"a\", \"text\": \"a\\u0000b\"}"), "U+0000"},
    {"textOnlyNul", Drawing("{\"type\": \"note\", \"name\": \"a\", \"text\": \"\\u0000\"}"), "U+0000"},
    {"oddHex", Drawing("{\"type\": \"raw\", \"hex\": \"123\"}"), "even number"},
    {"notHex", Drawing("{\"type\": \"raw\", \"hex\": \"zz\"}"), "hex digit"},
    {"rawTooShort", Drawing("{\"type\": \"raw\", \"hex\": \"0800000003000000\"}"), "28-byte header"},
    {"rawLengthWrong", Drawing("{\"type\": \"raw\", \"hex\": \"" + std::string(2, '0') + std::string(54, '0') + "\"}"),
     "length word 0"},
    {"patchPastEnd", Drawing("{\"type\": \"symbol\", \"patch\": [{\"at\": 63, \"hex\": \"0102\"}]}"), "past the end"},
    {"patchOverLength", Drawing("{\"type\": \"symbol\", \"patch\": [{\"at\": 0, \"hex\": \"10\"}]}"), "length word 16"},
    {"shortSettings", Drawing("{\"type\": \"special\", \"tag\": \"0xa004\", \"subKind\": 0, \"size\": 400}"), "405 bytes"},
    {"shortEffect", Drawing("{\"type\": \"special\", \"tag\": \"0xa004\", \"subKind\": 3, \"size\": 930}"), "931 bytes"},
    {"imageNoNul", Drawing("{\"type\": \"special\", \"tag\": 40964, \"subKind\": 1, \"size\": 255}"), "image's path"},
    {"shortMarker", Drawing("{\"type\": \"special\", \"tag\": \"0xa00b\", \"subKind\": 97, \"size\": 36}"), "37 bytes"},
    {"geometryOfNoteKind", Drawing("{\"type\": \"geometry\", \"kind\": 129, \"points\": []}"), "not plain geometry"},
    {"pointNotPair", Drawing("{\"type\": \"geometry\", \"kind\": 3, \"points\": [[1, 2, 3]]}"), "pair"},
    {"floatTooLarge", Drawing("{\"type\": \"geometry\", \"kind\": 3, \"points\": [[1e39, 0]]}"), "range of a float32"},
    {"floatAsBool", Drawing("{\"type\": \"geometry\", \"kind\": 3, \"points\": [[true, 0]]}"), "float32"},
    {"layerOutOfRange", Drawing("{\"type\": \"symbol\", \"layer\": 32768}"), "layer"},
    {"flagsTooWide", Drawing("{\"type\": \"symbolFlags\", \"flags\": \"0x100000000\"}"), "flags"},
    {"settingsThreeValues", Drawing("{\"type\": \"settings\", \"perUnitValues\": [1, 2, 3]}"), "4 numbers"},
    {"hugeSize", Drawing("{\"type\": \"symbol\", \"size\": 4000000000}"), "size"},
    {"childrenNotList", Drawing("{\"type\": \"symbol\", \"children\": 1}"), "list of entities"},
    {"tooDeep", Drawing(Nested(standin::kMaxFileDepth + 1)), "deeper than"},
    {"negativeLayerNumber", Drawing("", ", \"layers\": {\"BACKGROUND\": -1}"), "layers.BACKGROUND"},
    {"layerNumberTooLarge", Drawing("", ", \"layers\": {\"BACKGROUND\": 40000}"), "layers.BACKGROUND"},
    {"fillChainOffTheEnd", Drawing("", ", \"fillStyles\": {\"raw\": \"" + std::string(32, '0') + "40000000" + "\"}"),
     "runs past"},
    {"fillNoEndWord", Drawing("", ", \"fillStyles\": {\"raw\": \"" + std::string(32, '0') + "\"}"), "at least"},
    {"bitmapWithoutFileName",
     Drawing("", ", \"fillStyles\": {\"entries\": [{\"type\": \"other\", \"kind\": 2, \"style\": 1, \"length\": 24}]}"),
     "file name"},
    {"fillHeaderWrongSize", Drawing("", ", \"fillStyles\": {\"header\": \"00\"}"), "16 bytes"},
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.what; }

class BadDrawing : public testing::TestWithParam<BadCase> {};

TEST_P(BadDrawing, IsRefusedWithAReason) {
  std::string why;
  // Refusal alone is not enough, since the text could have been turned down for an unrelated
  // fault.
  EXPECT_FALSE(standin::ParseDrawing(GetParam().text, &why).has_value());
  EXPECT_NE(why.find(GetParam().reason), std::string::npos) << why;
}

INSTANTIATE_TEST_SUITE_P(Cases, BadDrawing, testing::ValuesIn(kBadCases),
                         [](const auto& info) { return std::string(info.param.what); });

// A syntax error is placed at the line and column an editor shows: lines and columns from 1,
// columns counted in characters (a UTF-8 letter is one), at the last character the parser read:
// the end of an unexpected token, or the last character of a file cut short.
TEST(BadDrawingText, ASyntaxErrorSaysWhere) {
  struct Case {
    std::string text;
    std::string place;
  };
  // In the first case the parser takes "t" for the start of "true" and stops at the "h" in column
  // 2. In the fourth the two letters take two bytes each but count as one column each; counted in
  // bytes the place would be column 47.
  const Case cases[] = {
      {"this is a map", "line 1, column 2: syntax error while parsing value - invalid literal"},
      {"{\"fcw32Drawing\": 1,}", "line 1, column 20: syntax error while parsing object key"},
      {"{\n  \"fcw32Drawing\": 1,\n  \"entities\": [\n    {\"type\": \"note\" \"name\": \"a\"}\n  ]\n}\n",
       "line 4, column 26: syntax error while parsing object - unexpected string literal"},
      {"{\"fcw32Drawing\": 1,\r\n \"entities\": [{\"type\": \"note\", \"name\": \"\xC3\x85\xC3\x85\",]}",
       "line 2, column 45: syntax error while parsing object key"},
      {"{\"fcw32Drawing\": 1, \"entities\": [{\"type\": \"note\"", "line 1, column 49: syntax error while parsing object - unexpected end of input"},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_FALSE(standin::ParseDrawing(c.text, &why).has_value());
    // Searching backwards from position 0 can match only at the very beginning, so this tests for
    // a prefix and leaves the rest of the parser's message open.
    EXPECT_EQ(why.rfind("not a stand-in drawing: the file is not JSON: " + c.place, 0), 0u) << c.text << "\n" << why;
  }
}

TEST(BadDrawingText, DeepJsonNestingDoesNotCrash) {
  // A reader that called itself once for each bracket would run out of stack at this depth.
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  std::string why;
  EXPECT_FALSE(standin::ParseDrawing(deep, &why).has_value());
  // as deep as a file may nest, and no deeper
  EXPECT_TRUE(standin::ParseDrawing(Drawing(Nested(standin::kMaxFileDepth)), &why).has_value()) << why;
}

// ---------------------------------------------------------------------------------------------
// The host calls over files.

// The names in `folder`, without "." and "..".
std::vector<std::string> Names(const TempFolder& folder) {
  // The names come in the order the file system gives them, so a test that expects several would
  // have to sort them first.
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA(folder.Path("*").c_str(), &found);
  // The search could not start, so the list stays empty, and the invalid handle must not go on to
  // FindClose.
  if (h == INVALID_HANDLE_VALUE) return names;
  do
    if (std::strcmp(found.cFileName, ".") && std::strcmp(found.cFileName, "..")) names.push_back(found.cFileName);
  while (FindNextFileA(h, &found));
  FindClose(h);
  return names;
}

std::string ReadText(const std::string& path) {
  std::string text;
  // Binary mode leaves line ends alone, so two files can be compared byte for byte. A file that
  // cannot be opened reads as empty text.
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}

void WriteText(const std::string& path, const std::string& text) {
  // Binary here too, so that a text with "\n" or "\r\n" in it reaches the disk unchanged. Earlier
  // contents of the file are discarded.
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

class DrawingFiles : public HostTest {
 protected:
  // The events keep the order in which they were logged, so back() on the result is the latest
  // such call.
  std::vector<nlohmann::json> FileEvents(const std::string& call) const {
    std::vector<nlohmann::json> out;
    for (const auto& e : Named("file"))
      if (e["call"] == call) out.push_back(e);
    return out;
  }
  TempFolder folder;
};

TEST_F(DrawingFiles, LoadSaveAndReloadKeepEveryByte) {
  const DrawingImage d = FullDrawing();
  const std::string first = folder.Path("castle.fcw");
  std::string why;
  ASSERT_TRUE(standin::WriteDrawingFile(d, first, &why)) << why;

  const host::ListHandle list = DLLoad(first.c_str(), host::kLoadFlags);
  // Going on with 0 would mislead, because as a list handle 0 names the open drawing, and the
  // steps below would then examine that one.
  ASSERT_NE(list, 0u);
  EXPECT_EQ(Store().LoadedCount(), 1);
  EXPECT_TRUE(standin::CaptureDrawing(Store(), list) == d);
  // the loaded records are the host's, in guard-paged memory of exactly their size
  EXPECT_EQ(Store().Entities(list)[0]->size(), d.entities[0].bytes.size());

  const std::string second = folder.Path("copy.fcw");
  EXPECT_EQ(DLSave(list, second.c_str()), 1u);
  // The two files have to agree as text, which is stricter than both loading to equal drawings.
  EXPECT_EQ(ReadText(second), ReadText(first));
  EXPECT_EQ(DLDestroy(list), 1u);
  EXPECT_EQ(Store().LoadedCount(), 0);
  EXPECT_EQ(FileEvents("DLLoad").size(), 1u);
  EXPECT_EQ(FileEvents("DLSave").size(), 1u);
  EXPECT_EQ(FileEvents("DLDestroy").size(), 1u);
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
}

TEST_F(DrawingFiles, RefusedFilesChangeNothing) {
  // The open drawing gets one entity, so that a failed load which emptied it or added to it would
  // show in the count below.
  Add(standin::MakeNote("Legend", "x"));
  std::vector<std::string> paths;
  for (const BadCase& c : kBadCases) {
    paths.push_back(folder.Path(std::string(c.what) + ".fcw"));
    WriteText(paths.back(), c.text);
  }
  paths.push_back(folder.Path("missing.fcw"));
  paths.push_back(folder.Path(""));  // the folder itself
  const auto drawingsBefore = Store().drawings().size();
  for (const std::string& p : paths) {
    SCOPED_TRACE(p);
    EXPECT_EQ(DLLoad(p.c_str(), host::kLoadFlags), 0u);
  }
  EXPECT_EQ(Store().drawings().size(), drawingsBefore);
  EXPECT_EQ(Store().LoadedCount(), 0);
  ASSERT_EQ(Entities().size(), 1u);
  const auto loads = FileEvents("DLLoad");
  // One event is expected for each attempt, the missing file and the folder included, and each has
  // to carry a reason.
  ASSERT_EQ(loads.size(), paths.size());
  for (const auto& e : loads) {
    EXPECT_EQ(e["ok"], false);
    EXPECT_FALSE(e["why"].get<std::string>().empty());
  }
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
}

TEST_F(DrawingFiles, SaveReplacesTheTargetAndLeavesNoTemporaryFile) {
  const std::string target = folder.Path("map.fcw");
  // These contents are not a drawing, so the read below succeeds only if the save replaced them.
  WriteText(target, "old contents");
  Add(standin::MakeNote("Legend", "x"));
  // List 0 stands for the open drawing, which is why the saved file holds the note just added.
  EXPECT_EQ(DLSave(0, target.c_str()), 1u);
  EXPECT_EQ(Names(folder), std::vector<std::string>{"map.fcw"});
  std::string why;
  const auto back = standin::ReadDrawingFile(target, &why);
  ASSERT_TRUE(back.has_value()) << why;
  ASSERT_EQ(back->entities.size(), 1u);
  EXPECT_EQ(back->entities[0].bytes, Entities()[0]->memory->Copy());
}

TEST_F(DrawingFiles, FailedSaveLeavesEverythingAsItWas) {
  const std::string existingFolder = folder.Path("sub");
  // The two targets fail in different ways: the first is a folder, which a file cannot replace,
  // and the second lies in a folder that does not exist.
  CreateDirectoryA(existingFolder.c_str(), nullptr);
  const std::string missingFolder = folder.Path("nowhere\\map.fcw");
  EXPECT_EQ(DLSave(0, existingFolder.c_str()), 0u);
  EXPECT_EQ(DLSave(0, missingFolder.c_str()), 0u);
  // Only the folder is left, so neither attempt has left a temporary file beside its target.
  EXPECT_EQ(Names(folder), std::vector<std::string>{"sub"});
  EXPECT_EQ(GetFileAttributesA(existingFolder.c_str()) & FILE_ATTRIBUTE_DIRECTORY, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  const auto saves = FileEvents("DLSave");
  ASSERT_EQ(saves.size(), 2u);
  for (const auto& e : saves) EXPECT_EQ(e["ok"], false);
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
}

// Windows takes such names for its devices, in any folder and with any extension: NUL reads as
// an empty file and cannot be replaced. The reason given is that, not "the file is empty".
TEST_F(DrawingFiles, ADeviceNameIsRefusedAsTheDevice) {
  Add(standin::MakeNote("Legend", "x"));
  // What counts is the part before the first dot, in either case, and the reason gives it in
  // capitals: lpt9.a.b is reported as LPT9.
  const std::pair<const char*, const char*> devices[] = {
      {"nul.json", "NUL"}, {"NUL", "NUL"}, {"con.fcw", "CON"}, {"Com1.txt", "COM1"}, {"lpt9.a.b", "LPT9"}, {"aux", "AUX"}};
  for (const auto& [name, device] : devices) {
    SCOPED_TRACE(name);
    EXPECT_EQ(DLLoad(folder.Path(name).c_str(), host::kLoadFlags), 0u);
    EXPECT_EQ(DLSave(0, folder.Path(name).c_str()), 0u);
    for (const char* call : {"DLLoad", "DLSave"})
      EXPECT_NE(FileEvents(call).back()["why"].get<std::string>().find(std::string("is the Windows device ") + device + ","),
                std::string::npos)
          << FileEvents(call).back().dump();
  }
  // The refused saves must not have created files, temporary ones included.
  EXPECT_TRUE(Names(folder).empty());
  // names that only begin like a device's are files
  for (const char* name : {"nullify.fcw", "com10.fcw", "console.fcw", "lpt0.fcw"}) {
    SCOPED_TRACE(name);
    // com10 and lpt0 count as ordinary names here, because a device has a single digit from 1 to
    // 9.
    EXPECT_EQ(DLSave(0, folder.Path(name).c_str()), 1u);
    const host::ListHandle list = DLLoad(folder.Path(name).c_str(), host::kLoadFlags);
    EXPECT_NE(list, 0u);
    if (list) DLDestroy(list);
  }
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
}

TEST_F(DrawingFiles, ContractBreachesAreViolations) {
  ExpectViolations();
  const std::string path = folder.Path("a.fcw");
  // Saved before the cases run, so that the loads find a valid file and only the argument at fault
  // is reported.
  ASSERT_EQ(DLSave(0, path.c_str()), 1u);
  struct Case {
    const char* what;
    rule_checks::RuleId rule;
    std::function<void()> call;
  };
  standin::Record* owner = Add(standin::MakeSymbol());
  const host::ListHandle sub = SubListOf(owner);
  // Each call commits exactly one breach. The load with wrong flags has to return a list all the
  // same: if it gave 0, the DLDestroy around it would add a destroy-not-loaded violation. In
  // "destroy twice" the first destroy is in order and only the second is reported.
  const Case cases[] = {
      {"load flags", "argument-value", [&] { DLDestroy(DLLoad(path.c_str(), 0)); }},
      {"destroy open", "destroy-not-loaded", [&] { DLDestroy(0); }},
      {"destroy the open drawing's top list", "destroy-not-loaded", [&] { DLDestroy(drawing); }},
      {"destroy unknown", "destroy-not-loaded", [&] { DLDestroy(9999); }},
      {"destroy twice", "destroy-not-loaded", [&] {
         const host::ListHandle l = DLLoad(path.c_str(), host::kLoadFlags);
         DLDestroy(l);
         DLDestroy(l);
       }},
      {"save a sub-list", "save-not-top-list", [&] { DLSave(sub, path.c_str()); }},
      {"save with no path", "argument-missing", [&] { DLSave(0, nullptr); }},
      {"load with no path", "argument-missing", [&] { DLLoad(nullptr, host::kLoadFlags); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this the violations of the earlier cases would be counted again.
    events.clear();
    c.call();
    EXPECT_EQ(ViolationRules(), std::vector<std::string>{std::string(c.rule.id())}) << ViolationTexts();
  }
  // The cases that loaded a list also destroyed it, so a breach reported on the way must not keep
  // one loaded.
  EXPECT_EQ(Store().LoadedCount(), 0);
}

// DLScan calls this during the walk, with the address of the walked list's handle as context, so
// the destroy hits the very list in use.
std::uint32_t XP_HOSTCALL DestroyWhileWalking(std::uint32_t, void*, void* context, std::uint32_t) {
  DLDestroy(*static_cast<host::ListHandle*>(context));
  return 0;
}

TEST_F(DrawingFiles, ListBeingWalkedIsNotDestroyed) {
  ExpectViolations();
  standin::DrawingImage d;
  d.entities = {{standin::MakeSymbol()}};
  const std::string path = folder.Path("a.fcw");
  ASSERT_TRUE(standin::WriteDrawingFile(d, path, nullptr));
  host::ListHandle list = DLLoad(path.c_str(), host::kLoadFlags);
  DLScan(list, DestroyWhileWalking, 0, &list, 0);
  EXPECT_EQ(ViolationRules(), std::vector<std::string>{"destroy-while-walked"}) << ViolationTexts();
  // The destroy during the walk had no effect, so the list is still loaded. Once the walk is over
  // the same call succeeds.
  EXPECT_EQ(Store().LoadedCount(), 1);
  EXPECT_EQ(DLDestroy(list), 1u);
}

// Carries the layer number out of AskLayer, whose return value goes to DLScan.
std::int32_t gLayerInWalk = 0;
std::uint32_t XP_HOSTCALL AskLayer(std::uint32_t, void*, void*, std::uint32_t) {
  gLayerInWalk = _GetLayerNr("COAST/SEA");
  return 1;
}

TEST_F(DrawingFiles, LayerNumbersComeFromTheDrawingBeingWalked) {
  // The same name has the number 4 in the open drawing and 12 in the loaded one, so each answer
  // tells which drawing was asked.
  Store().DrawingOf(drawing)->layers = {{"COAST/SEA", 4}, {"BACKGROUND", 0}};
  Add(standin::MakeSymbol());
  standin::DrawingImage other;
  other.layers = {{"COAST/SEA", 12}};
  other.entities = {{standin::MakeSymbol(), true, {{standin::MakeSymbol()}}}};
  const std::string path = folder.Path("other.fcw");
  ASSERT_TRUE(standin::WriteDrawingFile(other, path, nullptr));
  const host::ListHandle list = DLLoad(path.c_str(), host::kLoadFlags);

  // Outside a walk the open drawing answers, although another drawing has been loaded since.
  EXPECT_EQ(_GetLayerNr("COAST/SEA"), 4);
  EXPECT_EQ(_GetLayerNr("BACKGROUND"), 0);
  DLScan(list, AskLayer, 0, nullptr, 0);
  EXPECT_EQ(gLayerInWalk, 12);
  // A sub-list counts as part of the drawing its owner is in, so walking it alone still has to
  // give 12.
  DLScan(Store().Entities(list)[0]->subList, AskLayer, 0, nullptr, 0);
  EXPECT_EQ(gLayerInWalk, 12);
  // Walking the open drawing has to bring back 4, which also shows that the callback ran and the
  // 12 is not left over.
  DLScan(0, AskLayer, 0, nullptr, 0);
  EXPECT_EQ(gLayerInWalk, 4);
  EXPECT_TRUE(Named("notice").empty());

  // An unknown name, or another case: -1, and one notice however often it is asked.
  EXPECT_EQ(_GetLayerNr("coast/sea"), -1);
  EXPECT_EQ(_GetLayerNr("coast/sea"), -1);
  EXPECT_EQ(_GetLayerNr("WATER"), -1);
  // Three lookups failed but for only two names: "coast/sea" was asked twice and is noted once.
  EXPECT_EQ(Named("notice").size(), 2u);
  DLDestroy(list);
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
}

}  // namespace
