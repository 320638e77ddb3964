// The drawing layer's own reading of host records: the fill style walk and the tagged special
// entities, on records laid out exactly as long as their contents (guard pages behind them).
#include <cstring>
#include <vector>

#include "drawing/entities.h"
#include "drawing/fill_styles.h"
#include "unit/host_fixture.h"

namespace {

using FillStyles = HostTest;

// Gathers the style numbers in the order the walk visits them, so an entry skipped, repeated or
// taken out of turn shows as a different vector. The walk takes no table argument: SetFillTable
// has to come first.
std::vector<std::uint16_t> VisitedStyles() {
  std::vector<std::uint16_t> styles;
  xp::ForEachFillStyle([&](unsigned char* entry) { styles.push_back(host::fill::StyleNumber::read(entry)); });
  return styles;
}

TEST_F(FillStyles, EmptyTableHasNoEntries) {
  SetFillTable(standin::FillTableBuilder().Build());
  EXPECT_TRUE(VisitedStyles().empty());
  EXPECT_EQ(Violations(), 0);
}

TEST_F(FillStyles, EntriesOfOtherKindsAreSteppedOverByTheirLength) {
  // The two bitmaps stand among entries of other kinds and sizes, so a walk with one fixed stride
  // would lose its place before reaching style 14.
  SetFillTable(standin::FillTableBuilder()
                   .Other(1, 10, 8)
                   .Bitmap(11, 2.0f, 3.0f, "a.png")
                   .Other(7, 12, 120)
                   .Other(0, 13)
                   .Bitmap(14, 4.0f, 5.0f, "b.png")
                   .Build());
  EXPECT_EQ(VisitedStyles(), (std::vector<std::uint16_t>{10, 11, 12, 13, 14}));

  std::vector<float> sizes;
  std::vector<std::string> files;
  xp::ForEachFillStyle([&](unsigned char* entry) {
    // Sizes and a file name are read from bitmap data only; the same offsets in another kind's
    // data need not hold them. They count from FillStyleData(entry), not from the entry itself.
    if (host::fill::Kind::read(entry) != host::fill::kBitmap) return;
    unsigned char* data = xp::FillStyleData(entry);
    sizes.push_back(host::fill::SizeX::read(data));
    sizes.push_back(host::fill::SizeY::read(data));
    files.emplace_back(reinterpret_cast<const char*>(data + host::fill::kBitmapFileOffset));
  });
  EXPECT_EQ(sizes, (std::vector<float>{2.0f, 3.0f, 4.0f, 5.0f}));
  EXPECT_EQ(files, (std::vector<std::string>{"a.png", "b.png"}));
}

TEST_F(FillStyles, NegativeDataOffsetIsSignExtended) {
  standin::Bytes table = standin::FillTableBuilder().Other(2, 1, 40).Build();
  unsigned char* entry = table.data() + host::fill::kFirstEntry;
  // The offset is patched before the table is handed over. Read as unsigned, -4 would turn into a
  // large step forward instead of four bytes back; the callback compares the pointers and reads
  // nothing there.
  host::fill::DataOffset::write(entry, -4);
  SetFillTable(table);
  xp::ForEachFillStyle([&](unsigned char* e) { EXPECT_EQ(xp::FillStyleData(e), e - 4); });
}

struct Recognition {
  std::uint8_t kind;
  std::uint16_t tag;
  std::uint8_t subKind;
  int customAs;  // the sub-kind IsCustomEntity accepts, or -1 for none
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Recognition. The casts to int keep the one-byte fields from printing as characters, and std::dec
// keeps the sub-kind out of hexadecimal.
void PrintTo(const Recognition& c, std::ostream* os) {
  *os << "kind " << int(c.kind) << " tag " << std::hex << c.tag << std::dec << " sub " << int(c.subKind);
}

class CustomEntityRecognition : public testing::TestWithParam<Recognition> {};

TEST_P(CustomEntityRecognition, NeedsKindFourTagA004AndTheSubKind) {
  const Recognition& c = GetParam();
  standin::Bytes e = standin::MakeSpecial(c.tag, c.subKind, 64);
  // The kind is overwritten after the record is built, so the rows with kinds 3, 28 and 0x81
  // differ from an accepted record in that field.
  host::entity::Kind::write(e.data(), c.kind);
  // Each record is asked about sub-kinds 0 to 4. With customAs 3 only the query for 3 may succeed;
  // with -1 no query equals it, so all five must fail.
  for (int sub = 0; sub < 5; ++sub) EXPECT_EQ(xp::IsCustomEntity(e.data(), static_cast<std::uint8_t>(sub)), sub == c.customAs) << sub;
}

// Tag 0x04A0 is 0xA004 with its two bytes swapped, which catches a comparison in the wrong byte
// order.
INSTANTIATE_TEST_SUITE_P(
    Cases, CustomEntityRecognition,
    testing::Values(Recognition{4, 0xA004, 0, 0}, Recognition{4, 0xA004, 1, 1}, Recognition{4, 0xA004, 3, 3},
                    // sub-kind 2 is no part of the family, though the query may ask for it
                    Recognition{4, 0xA004, 2, 2},
                    // the symbol marker's tag: never a custom entity, whatever byte +30 holds
                    Recognition{4, 0xA00B, 0, -1}, Recognition{4, 0xA00B, 1, -1}, Recognition{4, 0xA00B, 3, -1},
                    Recognition{4, 0x04A0, 0, -1},
                    // the right tag and sub-kind bytes on another kind
                    Recognition{3, 0xA004, 0, -1}, Recognition{28, 0xA004, 1, -1}, Recognition{0x81, 0xA004, 3, -1}));

TEST(TextureEffects, OnlyTheFourNamesExactly) {
  struct Case {
    const char* name;
    bool texture;
  };
  // The near misses each rule out a looser comparison: other case, a space before or after, and
  // "Displac", which a prefix match could accept.
  const Case cases[] = {{"Displace", true},       {"Edge Striping", true}, {"Texturize", true},
                        {"Texture Overblend", true}, {"displace", false},  {"DISPLACE", false},
                        {"Displace ", false},     {" Displace", false},    {"Displac", false},
                        {"Edge striping", false}, {"Bevel, Lighted", false}, {"", false}};
  for (const Case& c : cases) EXPECT_EQ(xp::IsTextureEffect(c.name), c.texture) << '"' << c.name << '"';
}

// Parameter 10 starts at the offset where a texture effect keeps its path, so the effect's name
// must decide how these bytes are read. The raw copies at 595 check the position independently of
// EffectParam; memcpy is used because 595 is no multiple of 4.
TEST(EffectRecords, BevelLightedKeepsAFloatAtPlus595) {
  std::vector<float> params(12, 0.0f);
  params[10] = 2.5f;
  params[11] = -1.0f;
  standin::Bytes e = standin::MakeEffect("Bevel, Lighted", params);
  EXPECT_EQ(xp::EffectName(e.data()), "Bevel, Lighted");
  EXPECT_FALSE(xp::IsTextureEffect(xp::EffectName(e.data())));
  EXPECT_EQ(host::effect::ParamOffset(10), host::effect::kTexturePathOffset);
  EXPECT_EQ(xp::EffectParam(e.data(), 10), 2.5f);
  float at595;
  std::memcpy(&at595, e.data() + 595, 4);
  EXPECT_EQ(at595, 2.5f);

  xp::SetEffectParam(e.data(), 10, 5.0f);
  std::memcpy(&at595, e.data() + 595, 4);
  EXPECT_EQ(at595, 5.0f);
  // Parameter 11 still holds its -1, so the write to parameter 10 did not spill into its
  // neighbour.
  EXPECT_EQ(xp::EffectParam(e.data(), 11), -1.0f);
}

TEST(EffectRecords, NameIsReadNoFurtherThanItsField) {
  standin::Bytes e = standin::MakeEffect("", {1.0f});
  // Fills the whole name field and leaves no terminating zero in it, so only a limit at the
  // field's width can give a name of exactly that length.
  std::memset(e.data() + host::effect::Name::offset, 'N', host::effect::Name::width);
  EXPECT_EQ(xp::EffectName(e.data()).size(), host::effect::Name::width);
}

}  // namespace
