// SCALEDRAWING and factors that would carry a value of the drawing past the float32 range: each
// kind of value the command writes, alone in a drawing, at the edge of the range.
#include <cmath>
#include <limits>
#include <string>

#include "plugin/message_texts.h"
#include "unit/scaling_fixture.h"

namespace {

constexpr float kMax = std::numeric_limits<float>::max();
constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// 0x1.ffe95cp126 times the float nearest 2.000345468521118 is a little past the largest float,
// yet rounds down to it in float32; the next float up rounds to an infinity.
const float kRoundsDownToMax = FromBits(0x7efff4ae);
const float kRoundsUpToInfinity = FromBits(0x7efff4af);
const char* const kJustOverTwo = "2.000345468521118";

enum class Place {
  Point,             // a point of top-level geometry
  GroupMember,       // a point of geometry in a group's sub-list, which moves with the group
  SymbolInGroup,     // a point inside a symbol that lies inside a group: it moves too
  SymbolMember,      // a point inside a top-level symbol, which the scale leaves where it is
  BitmapSize,        // sizeY of a bitmap fill
  EffectParam,       // params[3] of "Drop Shadow" with params[4] 0: scaled
  EffectOffCondition,  // the same with params[4] 1: not scaled
  EffectOtherParam,  // params[2] of "Drop Shadow", which the row does not scale
  PerUnitValue,      // the last per-unit value of a settings record: divided
};

struct Case {
  const char* name;
  Place place;
  float value;
  const char* factor;
  bool refused;
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name << " (factor " << c.factor << ")"; }
};

class ScaleFactorRange : public ScalingTest, public testing::WithParamInterface<Case> {
 protected:
  // A drawing whose only large value is `value` at `place`; every value it multiplies
  // is at most 3 otherwise, so that a factor of 1e38 leaves them finite.
  void Build(Place place, float value) {
    SetFillTable(standin::FillTableBuilder().Bitmap(1, 2.0f, place == Place::BitmapSize ? value : 3.0f, "a.png").Build());
    Add(standin::MakeGeometry(2, {{place == Place::Point ? value : 1.0f, 2.0f}}));
    const host::ListHandle group = SubListOf(Add(standin::MakeGeometry(7, {{1.0f, 2.0f}})));
    Add(standin::MakeGeometry(2, {{3.0f, place == Place::GroupMember ? value : 3.0f}}), group);
    standin::Record* inner = Add(standin::MakeSymbol(), group);
    Add(standin::MakeGeometry(2, {{place == Place::SymbolInGroup ? value : 1.0f, 1.0f}}), SubListOf(inner));
    standin::Record* symbol = Add(standin::MakeSymbol());
    Add(standin::MakeGeometry(2, {{place == Place::SymbolMember ? value : 1.0f, 1.0f}}), SubListOf(symbol));
    const bool effect = place == Place::EffectParam || place == Place::EffectOffCondition;
    Add(standin::MakeEffect("Drop Shadow", {1.0f, 1.0f, place == Place::EffectOtherParam ? value : 1.0f,
                                            effect ? value : 1.0f, place == Place::EffectOffCondition ? 1.0f : 0.0f}));
    Add(standin::MakeSettings({1.0f, 2.0f, 0.5f, place == Place::PerUnitValue ? value : 4.0f}, "CODE", 1.0f, "TEXT*"));
  }
};

TEST_P(ScaleFactorRange, RefusesOnlyAFactorThatMakesAValueInfinite) {
  const Case& c = GetParam();
  Build(c.place, c.value);
  const DrawingBytes before = Capture();
  RunScale(c.factor);
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
  EXPECT_EQ(CmdEnds(), 1);
  const auto messages = Named("message");
  if (c.refused) {
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["mode"], "error");
    EXPECT_EQ(messages[0]["text"], xp::text::kScaleFactorTooLarge);
    EXPECT_EQ(UndoMarks(), 0u);
    EXPECT_TRUE(TransformCalls().empty());
    EXPECT_TRUE(Named("debug").empty());
    EXPECT_TRUE(SameDrawing(Capture(), before));
  } else {
    EXPECT_TRUE(messages.empty()) << messages[0].dump();
    EXPECT_EQ(UndoMarks(), 1u);
    EXPECT_NE(Capture(), before);
  }
}

// Each kind of value with a factor it survives and one it does not, the edges of the float32
// range in both directions, and values the factor does not touch.
INSTANTIATE_TEST_SUITE_P(
    Places, ScaleFactorRange,
    testing::Values(
        Case{"PointDoubledToTheLargestFloat", Place::Point, kMax / 2, "2", false},
        Case{"PointDoubledPastIt", Place::Point, std::nextafter(kMax / 2, kInf), "2", true},
        Case{"PointMirroredPastIt", Place::Point, std::nextafter(kMax / 2, kInf), "-2", true},
        Case{"NegativePointPastIt", Place::Point, -std::nextafter(kMax / 2, kInf), "2", true},
        Case{"PointThatRoundsDownToTheLargestFloat", Place::Point, kRoundsDownToMax, kJustOverTwo, false},
        Case{"PointThatRoundsUpToInfinity", Place::Point, kRoundsUpToInfinity, kJustOverTwo, true},
        Case{"PointHalvedIsNoRisk", Place::Point, kMax, "0.5", false},
        Case{"SmallPointsAndAFactorOf1e38", Place::Point, 1.0f, "1e38", false},
        Case{"PointTimes1e38", Place::Point, 400.0f, "1e38", true},
        Case{"PointTimesTheLargestFloat", Place::Point, 1.5f, "3.4028235e38", true},
        Case{"GroupMember", Place::GroupMember, 2e38f, "2", true},
        Case{"SymbolInsideAGroupMovesWithIt", Place::SymbolInGroup, 2e38f, "2", true},
        Case{"TopLevelSymbolStays", Place::SymbolMember, 2e38f, "2", false},
        Case{"BitmapSize", Place::BitmapSize, 2e38f, "2", true},
        Case{"BitmapSizeTimes1e38", Place::BitmapSize, 8.0f, "1e38", true},
        Case{"ScaledEffectParam", Place::EffectParam, 2e38f, "2", true},
        Case{"EffectOffItsCondition", Place::EffectOffCondition, 2e38f, "2", false},
        Case{"ParamTheEffectDoesNotScale", Place::EffectOtherParam, 2e38f, "2", false},
        Case{"PerUnitValueHalvedToTheLargestFloat", Place::PerUnitValue, kMax / 2, "0.5", false},
        Case{"PerUnitValueHalvedPastIt", Place::PerUnitValue, std::nextafter(kMax / 2, kInf), "0.5", true},
        Case{"PerUnitValueOver1e_39", Place::PerUnitValue, 4.0f, "1e-39", true},
        Case{"PerUnitValueOverTheSmallestFloat1_4e_45", Place::PerUnitValue, 4.0f, "1.4e-45", true},
        Case{"PerUnitValueDoubledIsNoRisk", Place::PerUnitValue, kMax, "2", false},
        // Already infinite or NaN: no factor makes them so, and none is refused for them.
        Case{"InfinitePointStaysSo", Place::Point, kInf, "2", false},
        Case{"NaNPerUnitValueStaysSo", Place::PerUnitValue, kNaN, "0.5", false},
        Case{"InfiniteBitmapSizeStaysSo", Place::BitmapSize, -kInf, "1e38", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A factor refused for this drawing is kept for the prompt, as any answer is, and the drawing
// can still be scaled by a factor it survives.
TEST_F(ScaleFactorRange, RefusalLeavesTheNextRunWorking) {
  Build(Place::Point, 1e30f);
  RunScale("1e10");
  ASSERT_EQ(Named("message").size(), 1u);
  EXPECT_EQ(xp::scaleFactor, 1e10f);
  events.clear();
  RunScale("1e8");
  EXPECT_TRUE(Named("message").empty());
  EXPECT_EQ(UndoMarks(), 1u);
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
}

}  // namespace
