#include <cmath>
#include <limits>

#include "host/session/host_root.h"
#include "scaling/effect_params.h"
#include "scaling/float32_math.h"
#include "unit/scaling_fixture.h"

namespace {

constexpr std::size_t kParams = host::effect::kHighestParam + 1;
// 1.7 has no exact float32 form, so the products show how the scaling rounds.
constexpr float kFactor = 1.7f;

// The row is scaled only while params[param] equals value as a float, so -0.0 meets a condition of
// 0.
struct Condition {
  std::size_t param;
  float value;
};

struct EffectCase {
  const char* name;
  // Empty means the listed parameters are scaled whatever the others hold.
  std::optional<Condition> condition;
  std::vector<std::size_t> scaled;
  // The record is built with a texture path, which starts where parameter 10 would lie; a texture
  // row can therefore list only parameters below 10.
  bool texture = false;
};

// Found by googletest through the argument's type, so a failing row is shown by its effect name.
void PrintTo(const EffectCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }

// No row lists its condition parameter among the scaled ones, and the tests rely on that: they set
// the two independently and expect the condition to survive the walk. Conditions are 0 or 1
// throughout. For example, "Drop Shadow" with params[4] at 0 has 0, 1 and 3 scaled and keeps 2.
// Letter case counts: "Edge fade" and "Edge Fade, Inner" differ in it on purpose.
const EffectCase kEffects[] = {
    {"Bevel", Condition{4, 0.0f}, {0}},
    {"Bevel, Lighted", Condition{10, 1.0f}, {0, 6}},
    {"Blur", Condition{1, 0.0f}, {0}},
    {"Blur, Alpha", Condition{4, 0.0f}, {1}},
    {"Displace", Condition{2, 1.0f}, {0, 3}, true},
    {"Drop Shadow", Condition{4, 0.0f}, {0, 1, 3}},
    {"Edge fade", Condition{3, 0.0f}, {0}},
    {"Edge Fade, Inner", Condition{5, 1.0f}, {0}},
    {"Edge Striping", Condition{1, 1.0f}, {0, 2}, true},
    {"Glow", Condition{6, 0.0f}, {0}},
    {"Inner Glow", Condition{6, 1.0f}, {0}},
    {"Outer Glow", Condition{6, 1.0f}, {0, 1}},
    {"Texture Overblend", Condition{1, 1.0f}, {2, 4}, true},
    {"Texturize", Condition{3, 1.0f}, {4}, true},
    {"Wall Shadow", Condition{3, 0.0f}, {0, 2}},
    {"Wall Shadow, Directional", Condition{6, 0.0f}, {0, 2}},
    {"Wall Shadow, Point Light Setup", std::nullopt, {93}},
};

// Distinct values that are neither 0 nor 1 and whose products with kFactor need rounding.
std::vector<float> Params() {
  std::vector<float> p(kParams);
  // Gives params[0] = 1.3 and params[4] = 2.78, so no condition is met until a test sets it.
  for (std::size_t i = 0; i < kParams; ++i) p[i] = 1.3f + 0.37f * static_cast<float>(i);
  return p;
}

standin::Bytes EffectRecord(const EffectCase& c, const std::vector<float>& params) {
  return standin::MakeEffect(c.name, params,
                             c.texture ? std::optional<std::string>("@Textures\\Stone Wall 01.png") : std::nullopt);
}

class EffectRowTest : public ScalingTest, public testing::WithParamInterface<EffectCase> {
 protected:
  // The record after one ScaleEffectParams walk over the open drawing, which holds only it.
  standin::Bytes ScaledOnce(const standin::Bytes& record, float factor = kFactor) {
    standin::Record* r = Add(record);
    // The walk gets the factor by address, so it must be an object that lives until the walk
    // returns.
    xp::Walk(0, xp::ScaleEffectParams, 0x80000, &factor);
    EXPECT_EQ(Violations(), 0) << ViolationTexts();
    return r->memory->Copy();
  }
};

TEST_P(EffectRowTest, ConditionMetScalesExactlyTheListedParams) {
  const EffectCase& c = GetParam();
  std::vector<float> params = Params();
  if (c.condition) params[c.condition->param] = c.condition->value;
  const standin::Bytes before = EffectRecord(c, params);
  const standin::Bytes after = ScaledOnce(before);

  // Starts from the untouched bytes and replaces just the listed parameters, so the whole-record
  // comparison below also catches a write anywhere else.
  standin::Bytes expected = before;
  for (std::size_t p : c.scaled) {
    const float v = ReadFloat(before.data() + host::effect::ParamOffset(p));
    WriteFloat(expected.data() + host::effect::ParamOffset(p), Product(v, kFactor));
    // Compared as bits, which unlike float equality tells -0.0 from 0.0. Done per parameter first,
    // so a failure names the index.
    EXPECT_EQ(Bits(ReadFloat(after.data() + host::effect::ParamOffset(p))), Bits(Product(v, kFactor)))
        << "params[" << p << "]";
  }
  // Every other byte, the condition parameter and (for the texture effects) the texture path at
  // +595 and beyond included, is as it was.
  EXPECT_EQ(after, expected);
  if (c.texture) {
    // The parameter's four bytes must end before the path begins, otherwise scaling it would alter
    // the path.
    for (std::size_t p : c.scaled) EXPECT_LE(host::effect::ParamOffset(p) + 4, host::effect::kTexturePathOffset);
    EXPECT_TRUE(std::equal(after.begin() + host::effect::kTexturePathOffset, after.end(),
                           before.begin() + host::effect::kTexturePathOffset));
  }
}

// Separate suites because a TEST_P runs for every row its suite is given, and the tests of these
// two read the condition without checking that there is one.
class ConditionalRow : public EffectRowTest {};
class ZeroConditionRow : public EffectRowTest {};

TEST_P(ConditionalRow, ConditionNotMetChangesNothing) {
  const EffectCase& c = GetParam();
  // The opposite of the row's value: 1 for a condition of 0, and 0 for a condition of 1.
  const float other = c.condition->value == 0.0f ? 1.0f : 0.0f;
  // 0.5 would pass for 0 if cut to an integer, and the next float above 1 would pass for 1; that
  // next float also rules out a comparison with a tolerance. NaN equals nothing.
  const float values[] = {other, 2.0f, 0.5f, -1.0f, std::nextafter(c.condition->value, 2.0f),
                          std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
  for (float v : values) {
    SCOPED_TRACE(testing::Message() << "condition params[" << c.condition->param << "] = " << v);
    // Each value gets a fresh open drawing, so the walk meets one record and none from earlier
    // rounds.
    standin::Host::Get().store.Clear();
    drawing = standin::Host::Get().store.NewDrawing();
    standin::Host::Get().store.SetOpen(drawing);
    std::vector<float> params = Params();
    params[c.condition->param] = v;
    const standin::Bytes before = EffectRecord(c, params);
    EXPECT_EQ(ScaledOnce(before), before);
  }
}

TEST_P(ZeroConditionRow, NegativeZeroCountsAsZero) {
  const EffectCase& c = GetParam();
  std::vector<float> params = Params();
  params[c.condition->param] = -0.0f;
  const standin::Bytes before = EffectRecord(c, params);
  const standin::Bytes after = ScaledOnce(before);
  for (std::size_t p : c.scaled)
    EXPECT_EQ(Bits(ReadFloat(after.data() + host::effect::ParamOffset(p))), Bits(Product(params[p], kFactor)));
  // The sign bit is still there: the condition is read and not written back as plain zero.
  EXPECT_EQ(Bits(ReadFloat(after.data() + host::effect::ParamOffset(c.condition->param))), Bits(-0.0f));
}

TEST_P(EffectRowTest, FactorOneKeepsEveryBit) {
  const EffectCase& c = GetParam();
  std::vector<float> params = Params();
  if (c.condition) params[c.condition->param] = c.condition->value;
  // Awkward values in the scaled places: they too must come back bit for bit.
  const float awkward[] = {-0.0f, std::numeric_limits<float>::denorm_min(), FromBits(0x7fc12345),
                           -std::numeric_limits<float>::infinity()};
  // Handed out in order: "Drop Shadow" gets -0.0 in params[0], the smallest subnormal in params[1]
  // and the NaN with a payload in params[3].
  for (std::size_t i = 0; i < c.scaled.size(); ++i) params[c.scaled[i]] = awkward[i % std::size(awkward)];
  const standin::Bytes before = EffectRecord(c, params);
  EXPECT_EQ(ScaledOnce(before, 1.0f), before);
}

// Test names may not hold spaces or commas: "Bevel, Lighted" becomes "BevelLighted". The results
// must stay distinct within a suite.
std::string RowName(const testing::TestParamInfo<EffectCase>& info) {
  std::string name;
  for (const char* p = info.param.name; *p; ++p)
    if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
  return name;
}

template <typename Keep>
std::vector<EffectCase> RowsWhere(Keep keep) {
  std::vector<EffectCase> rows;
  for (const EffectCase& c : kEffects)
    if (keep(c)) rows.push_back(c);
  return rows;
}

INSTANTIATE_TEST_SUITE_P(AllRows, EffectRowTest, testing::ValuesIn(kEffects), RowName);
// Leaves out the point light row, which has no condition to break.
INSTANTIATE_TEST_SUITE_P(RowsWithACondition, ConditionalRow,
                         testing::ValuesIn(RowsWhere([](const EffectCase& c) { return c.condition.has_value(); })),
                         RowName);
INSTANTIATE_TEST_SUITE_P(RowsWithAZeroCondition, ZeroConditionRow,
                         testing::ValuesIn(RowsWhere([](const EffectCase& c) {
                           // The first half guards the second, as a row's condition may be empty.
                           return c.condition && c.condition->value == 0.0f;
                         })),
                         RowName);

using EffectParams = ScalingTest;

TEST_F(EffectParams, PointLightSetupScalesParam93WhateverTheOthersHold) {
  for (float fill : {0.0f, 1.0f, 2.0f, std::numeric_limits<float>::quiet_NaN()}) {
    SCOPED_TRACE(fill);
    standin::Host::Get().store.Clear();
    drawing = standin::Host::Get().store.NewDrawing();
    standin::Host::Get().store.SetOpen(drawing);
    // Every parameter gets the same fill, so whichever of them might be taken for a condition is
    // tried with 0, 1, 2 and NaN.
    std::vector<float> params(kParams, fill);
    params[93] = 12.5f;
    const standin::Bytes before = standin::MakeEffect("Wall Shadow, Point Light Setup", params);
    standin::Record* r = Add(before);
    float factor = 0.3f;
    xp::Walk(0, xp::ScaleEffectParams, 0x80000, &factor);
    standin::Bytes expected = before;
    WriteFloat(expected.data() + host::effect::ParamOffset(93), Product(12.5f, 0.3f));
    EXPECT_EQ(r->memory->Copy(), expected);
  }
}

// Names that look like a row's name but are not it, each with the row's condition met.
TEST_F(EffectParams, NamesMatchOnlyInFullAndCaseSensitively) {
  struct Near {
    const char* name;
    const char* row;
  };
  // In the last two, 0xF2 without its high bit is 0x72, 'r', and 0xEF is 0x6F, 'o'.
  const Near cases[] = {{"Drop Shadow ", "Drop Shadow"},  {" Drop Shadow", "Drop Shadow"},
                        {"drop shadow", "Drop Shadow"},   {"DROP SHADOW", "Drop Shadow"},
                        {"Drop Shado", "Drop Shadow"},    {"Edge Fade", "Edge fade"},
                        {"Edge fade, Inner", "Edge Fade, Inner"}, {"Bevel,Lighted", "Bevel, Lighted"},
                        {"Bevel ", "Bevel"},              {"Glow2", "Glow"},
                        {"Wall Shadow, Point Light", "Wall Shadow, Point Light Setup"},
                        {"displace", "Displace"},
                        // Equal to the row's name once the high bit of each byte is dropped.
                        {"Blu\xF2", "Blur"},               {"Gl\xEFw", "Glow"}};
  for (const Near& n : cases) {
    SCOPED_TRACE(n.name);
    const EffectCase* row = nullptr;
    for (const EffectCase& c : kEffects)
      if (std::string(c.name) == n.row) row = &c;
    // Stops on a row name that is not in the table, before the pointer is used.
    ASSERT_NE(row, nullptr);
    std::vector<float> params = Params();
    if (row->condition) params[row->condition->param] = row->condition->value;
    // Both records hold the same parameters and meet the same walk. The right one must change,
    // which proves the condition was met, so the wrong one can have been spared only for its name.
    standin::Record* wrong = Add(standin::MakeEffect(n.name, params));
    standin::Record* right = Add(standin::MakeEffect(n.row, params));
    const standin::Bytes wrongBefore = wrong->memory->Copy();
    const standin::Bytes rightBefore = right->memory->Copy();
    float factor = kFactor;
    xp::Walk(0, xp::ScaleEffectParams, 0x80000, &factor);
    EXPECT_EQ(wrong->memory->Copy(), wrongBefore);
    EXPECT_NE(right->memory->Copy(), rightBefore) << "the row's own name is scaled";
    // Drops both records before the next round; wrong and right must not be used after this.
    standin::Host::Get().store.Clear();
    drawing = standin::Host::Get().store.NewDrawing();
    standin::Host::Get().store.SetOpen(drawing);
  }
}

TEST_F(EffectParams, OnlyEffectEntitiesAreTouched) {
  // Records that carry an effect's name and a met condition where an effect would, but are not
  // effects: another sub-kind, another tag, another kind.
  std::vector<standin::Bytes> records;
  for (auto [tag, subKind] : {std::pair<std::uint16_t, std::uint8_t>{0xA004, 0}, {0xA004, 2}, {0xA00B, 3}}) {
    standin::Bytes b = standin::MakeSpecial(tag, subKind, host::effect::kMinimumSize);
    // Twelve bytes: eleven characters and the NUL.
    std::memcpy(b.data() + host::effect::Name::offset, "Drop Shadow", 12);
    // Stops short of params[4], the condition of "Drop Shadow". Taken for an effect, the record
    // would show 6.0 in params 0, 1 and 3 after the walk with factor 2.
    for (std::size_t i = 0; i < 4; ++i) WriteFloat(b.data() + host::effect::ParamOffset(i), 3.0f);
    records.push_back(b);
  }
  standin::Bytes notSpecial = standin::MakeEntity(5, host::effect::kMinimumSize);
  std::memcpy(notSpecial.data() + host::effect::Name::offset, "Drop Shadow", 12);
  WriteFloat(notSpecial.data() + host::effect::ParamOffset(0), 3.0f);
  records.push_back(notSpecial);
  records.push_back(standin::MakeSettings({1, 2, 3, 4}));
  records.push_back(standin::MakeNote("Drop Shadow", "text"));
  for (const auto& b : records) Add(b);
  float factor = 2.0f;
  xp::Walk(0, xp::ScaleEffectParams, 0x80000, &factor);
  const auto live = Entities();
  // Must hold before the loop, which indexes both lists together and expects them in the order of
  // adding.
  ASSERT_EQ(live.size(), records.size());
  for (std::size_t i = 0; i < records.size(); ++i) EXPECT_EQ(live[i]->memory->Copy(), records[i]) << i;
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
}

// Fixed bit patterns, worked out apart from the code under test.
TEST(Float32Math, ProductsAndQuotientsAreRoundedOnceToFloat32) {
  EXPECT_EQ(Bits(xp::Float32Product(FromBits(0x3f8ccccd), FromBits(0x40533333))), 0x406851ecu);  // 1.1 * 3.3
  EXPECT_EQ(Bits(xp::Float32Quotient(FromBits(0x3f8ccccd), FromBits(0x40533333))), 0x3eaaaaabu);  // 1.1 / 3.3
  // The first operand is 7136238 units of the smallest subnormal; times 0.001 that is about
  // 7136.24, rounded to 7136, which is 0x1be0.
  EXPECT_EQ(Bits(xp::Float32Product(FromBits(0x006ce3ee), FromBits(0x3a83126f))), 0x00001be0u);  // to a subnormal
  EXPECT_EQ(Bits(xp::Float32Product(3e38f, 2.0f)), 0x7f800000u);  // overflows to infinity as float32 does
  // The quotient, 1e-48, is less than half the smallest subnormal (about 1.4e-45), so it rounds to
  // zero.
  EXPECT_EQ(Bits(xp::Float32Quotient(1e-38f, 1e10f)), 0x00000000u);
}

}  // namespace
