// The drawing layer's own reading of host records: the fill style walk and the tagged special
// entities, on records laid out exactly as long as their contents (guard pages behind them).
#include <cstring>
#include <optional>
#include <vector>

#include "drawing/entities.h"
#include "drawing/fill_styles.h"
#include "unit/host_fixture.h"

namespace {

using FillStyles = HostTest;

std::vector<std::uint16_t> VisitedStyles() {
  std::vector<std::uint16_t> styles;
  xp::ForEachFillStyle([&](const xp::RecordView& entry) { styles.push_back(*entry.Read<host::fill::StyleNumber>()); });
  return styles;
}

TEST_F(FillStyles, EmptyTableHasNoEntries) {
  SetFillTable(standin::FillTableBuilder().Build());
  EXPECT_TRUE(VisitedStyles().empty());
  EXPECT_EQ(Violations(), 0);
}

TEST_F(FillStyles, EntriesOfOtherKindsAreSteppedOverByTheirLength) {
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
  xp::ForEachFillStyle([&](const xp::RecordView& entry) {
    if (entry.Read<host::fill::Kind>() != host::fill::kBitmap) return;
    const xp::RecordView data = xp::FillStyleData(entry);
    sizes.push_back(data.Read<host::fill::SizeX>().value_or(-1));
    sizes.push_back(data.Read<host::fill::SizeY>().value_or(-1));
    files.emplace_back(data.TerminatedText(host::fill::kBitmapFileOffset, host::kPathBuffer).value_or("?"));
  });
  EXPECT_EQ(sizes, (std::vector<float>{2.0f, 3.0f, 4.0f, 5.0f}));
  EXPECT_EQ(files, (std::vector<std::string>{"a.png", "b.png"}));
}

TEST_F(FillStyles, NegativeDataOffsetIsSignExtended) {
  // Data offset -16 (0xF0): the file name (data + 24) lies at +8 of the entry. Read as 240 it
  // would lie far past the entry's 40 bytes, and nothing would be read.
  standin::Bytes table = standin::FillTableBuilder().Other(2, 1, 40).Build();
  unsigned char* entry = table.data() + host::fill::kFirstEntry;
  host::fill::DataOffset::write(entry, -16);
  std::memcpy(entry + 8, "x.png", 6);
  SetFillTable(table);
  int visited = 0;
  xp::ForEachFillStyle([&](const xp::RecordView& e) {
    ++visited;
    EXPECT_EQ(xp::FillStyleData(e).TerminatedText(host::fill::kBitmapFileOffset, host::kPathBuffer), "x.png");
  });
  EXPECT_EQ(visited, 1);
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
}

// The data of an entry is read only inside the entry, after its length, kind, data offset and
// style number: sizes or a file name placed elsewhere by the signed data offset read as nothing.
TEST_F(FillStyles, DataOutsideTheEntryAfterItsFixedFieldsReadsAsNothing) {
  struct Case {
    std::int8_t dataOffset;
    bool sizes;  // sizeX and sizeY readable
    bool file;   // the file name readable
  };
  // A 60-byte entry; the file name, where it lies inside, is "f" and its NUL at data + 24.
  const Case cases[] = {
      {8, true, true},      // the usual place
      {4, true, true},      // sizeX at +8, the first byte after the fixed fields
      {3, false, true},     // sizeX would cover the style number's last byte
      {0, false, true},     // sizes over kind, data offset and style number
      {-8, false, true},    // sizeX before the entry, sizeY its own length word
      {-16, false, true},   // file name at +8
      {-17, false, false},  // file name from the style number's last byte
      {-40, false, false},  // before the entry
      {34, true, true},     // file name's NUL at +59, the entry's last byte
      {35, true, false},    // file name's NUL would lie past the entry
      {48, true, false},    // sizeY ends at +60, the entry's end; file name past it
      {49, false, false},   // sizeY past the entry
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.dataOffset));
    standin::Bytes table = standin::FillTableBuilder().Other(2, 1, 60).Build();
    unsigned char* entry = table.data() + host::fill::kFirstEntry;
    host::fill::DataOffset::write(entry, c.dataOffset);
    for (int i = 8; i < 60; ++i) entry[i] = 'f';
    const int nul = c.dataOffset + 25;
    if (nul >= 8 && nul < 60) entry[nul] = 0;
    SetFillTable(table);
    xp::ForEachFillStyle([&](const xp::RecordView& e) {
      const xp::RecordView data = xp::FillStyleData(e);
      EXPECT_EQ(data.Read<host::fill::SizeX>().has_value() && data.Read<host::fill::SizeY>().has_value(), c.sizes);
      EXPECT_EQ(data.TerminatedText(host::fill::kBitmapFileOffset, host::kPathBuffer).has_value(), c.file);
    });
    EXPECT_EQ(Violations(), 0) << ViolationTexts();
  }
}

struct Recognition {
  std::uint8_t kind;
  std::uint16_t tag;
  std::uint8_t subKind;
  int customAs;  // the sub-kind IsCustomEntity accepts, or -1 for none
};

void PrintTo(const Recognition& c, std::ostream* os) {
  *os << "kind " << int(c.kind) << " tag " << std::hex << c.tag << std::dec << " sub " << int(c.subKind);
}

class CustomEntityRecognition : public testing::TestWithParam<Recognition> {};

TEST_P(CustomEntityRecognition, NeedsKindFourTagA004AndTheSubKind) {
  const Recognition& c = GetParam();
  standin::Bytes e = standin::MakeSpecial(c.tag, c.subKind, 64);
  host::entity::Kind::write(e.data(), c.kind);
  for (int sub = 0; sub < 5; ++sub) EXPECT_EQ(xp::IsCustomEntity(e.data(), static_cast<std::uint8_t>(sub)), sub == c.customAs) << sub;
  // The one tag test under it, which SYMCOUNT's marker test uses too: kind 4, then tag and
  // sub-kind both.
  EXPECT_EQ(xp::IsTaggedEntity(e.data(), c.tag, c.subKind), c.kind == host::entity::kSpecial);
  EXPECT_FALSE(xp::IsTaggedEntity(e.data(), static_cast<std::uint16_t>(c.tag ^ 0x0100), c.subKind));
  EXPECT_FALSE(xp::IsTaggedEntity(e.data(), c.tag, static_cast<std::uint8_t>(c.subKind ^ 1)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CustomEntityRecognition,
    testing::Values(Recognition{4, 0xA004, 0, 0}, Recognition{4, 0xA004, 1, 1}, Recognition{4, 0xA004, 3, 3},
                    // sub-kind 2 is no part of the family, though the query may ask for it
                    Recognition{4, 0xA004, 2, 2},
                    // the symbol marker's tag: never a custom entity, whatever byte +30 holds
                    Recognition{4, 0xA00B, 0, -1}, Recognition{4, 0xA00B, 1, -1}, Recognition{4, 0xA00B, 3, -1},
                    Recognition{4, 0xA00B, 0x61, -1}, Recognition{28, 0xA00B, 0x61, -1},
                    Recognition{4, 0x04A0, 0, -1},
                    // the right tag and sub-kind bytes on another kind
                    Recognition{3, 0xA004, 0, -1}, Recognition{28, 0xA004, 1, -1}, Recognition{0x81, 0xA004, 3, -1}));

TEST(TextureEffects, OnlyTheFourNamesExactly) {
  struct Case {
    const char* name;
    bool texture;
  };
  const Case cases[] = {{"Displace", true},       {"Edge Striping", true}, {"Texturize", true},
                        {"Texture Overblend", true}, {"displace", false},  {"DISPLACE", false},
                        {"Displace ", false},     {" Displace", false},    {"Displac", false},
                        {"Edge striping", false}, {"Bevel, Lighted", false}, {"", false}};
  for (const Case& c : cases) EXPECT_EQ(xp::IsTextureEffect(c.name), c.texture) << '"' << c.name << '"';
}

TEST(EffectRecords, BevelLightedKeepsAFloatAtPlus595) {
  std::vector<float> params(12, 0.0f);
  params[10] = 2.5f;
  params[11] = -1.0f;
  standin::Bytes e = standin::MakeEffect("Bevel, Lighted", params);
  EXPECT_EQ(xp::EffectName(e.data()), "Bevel, Lighted");
  EXPECT_FALSE(xp::IsTextureEffect(xp::EffectName(e.data())));
  EXPECT_EQ(host::effect::ParamOffset(10), host::effect::kTexturePathOffset);
  EXPECT_EQ(xp::EffectParam(e.data(), 10), std::optional<float>(2.5f));
  float at595;
  std::memcpy(&at595, e.data() + 595, 4);
  EXPECT_EQ(at595, 2.5f);

  xp::SetEffectParam(e.data(), 10, 5.0f);
  std::memcpy(&at595, e.data() + 595, 4);
  EXPECT_EQ(at595, 5.0f);
  EXPECT_EQ(xp::EffectParam(e.data(), 11), std::optional<float>(-1.0f));
}

// A record is read and written only as far as its `length` word says: past it there is nothing.
TEST(EffectRecords, ParamsAndNamePastTheRecordsLengthAreNothing) {
  standin::Bytes e = standin::MakeEffect("Drop Shadow", {1.0f, 2.0f, 3.0f});
  const std::uint32_t shortened = static_cast<std::uint32_t>(host::effect::ParamOffset(2));  // holds params 0 and 1
  host::entity::Length::write(e.data(), shortened);
  EXPECT_EQ(xp::EffectParam(e.data(), 1), std::optional<float>(2.0f));
  EXPECT_EQ(xp::EffectParam(e.data(), 2), std::nullopt);
  EXPECT_FALSE(xp::SetEffectParam(e.data(), 2, 9.0f));
  float kept;
  std::memcpy(&kept, e.data() + host::effect::ParamOffset(2), 4);
  EXPECT_EQ(kept, 3.0f);
  // A length that ends inside the name field: the name as far as the record goes.
  host::entity::Length::write(e.data(), host::effect::Name::offset + 4);
  EXPECT_EQ(xp::EffectName(e.data()), "Drop");
  // The sub-kind at +30 is the last byte IsCustomEntity needs.
  host::entity::Length::write(e.data(), 30);
  EXPECT_FALSE(xp::IsCustomEntity(e.data(), 3));
  host::entity::Length::write(e.data(), 31);
  EXPECT_TRUE(xp::IsCustomEntity(e.data(), 3));
}

TEST(EffectRecords, NameIsReadNoFurtherThanItsField) {
  standin::Bytes e = standin::MakeEffect("", {1.0f});
  std::memset(e.data() + host::effect::Name::offset, 'N', host::effect::Name::width);
  EXPECT_EQ(xp::EffectName(e.data()).size(), host::effect::Name::width);
}

}  // namespace
