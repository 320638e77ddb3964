// SCALEDRAWING end to end: fcw32.exe opens a drawing file, the real XPTools.dll scales it, and
// the saved drawing is compared with the same drawing saved unscaled, changed by hand as the
// command must change it.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "e2e/checks.h"
#include "e2e/session.h"

namespace {

using nlohmann::json;

// Values chosen so that doubling and halving them is exact in float32 and in JSON.
const char* const kHarbour = R"({
  "fcw32Drawing": 1,
  "fillStyles": {"entries": [
    {"type": "bitmap", "style": 3, "sizeX": 32, "sizeY": 24.5, "file": "@Bitmaps\\Tiles\\Grass.png"},
    {"type": "other", "kind": 1, "style": 4, "length": 24},
    {"type": "bitmap", "style": 7, "sizeX": 0.75, "sizeY": 12, "file": "@Bitmaps\\Tiles\\Sea.png"}
  ]},
  "entities": [
    {"type": "geometry", "kind": 2, "points": [[0, 0], [400, 0], [400, 300.5]], "fillStyle": 3},
    {"type": "geometry", "kind": 7, "points": [[10, 20]], "children": [
      {"type": "geometry", "kind": 2, "points": [[1.5, -2]]}
    ]},
    {"type": "symbol", "children": [{"type": "geometry", "kind": 2, "points": [[5, 6]]}]},
    {"type": "note", "name": "Description", "text": "A harbour"},
    {"type": "effect", "name": "Drop Shadow", "params": [2, 3, 9, 0.5, 0]},
    {"type": "effect", "name": "Glow", "params": [4, 0, 0, 0, 0, 0, 1]},
    {"type": "effect", "name": "Lens Flare", "params": [8]},
    {"type": "effect", "name": "Texturize", "params": [1, 0.5, 0, 1, 6], "texturePath": "@Textures\\Parchment.png"},
    {"type": "settings", "perUnitValues": [1, 2, 3, 4], "styleCode": "", "styleValue": 0, "namePattern": ""}
  ]
})";

// The harbour as the stand-in saves it untouched: the reference the scaled drawings are held to.
e2e::SavedRun RunOnHarbour(const std::string& test, const std::string& script, std::vector<std::string> options = {}) {
  return e2e::RunOnDrawing(test, kHarbour, script, std::move(options));
}

const json& Unscaled() {
  static const json saved = [] {
    const e2e::SavedRun r = RunOnHarbour("scale-reference", "");
    EXPECT_EQ(r.session.exitCode, 0) << r.session.output;
    return r.saved;
  }();
  return saved;
}

// A clean run in which every prompt of the factor ended its command.
void ExpectCleanScaling(const e2e::Session& s) {
  e2e::ExpectCleanRun(s);
  EXPECT_EQ(s.Count("cmdend"), s.Count("prompt")) << s.output;
}

void Times(json& number, double f) { number = number.get<double>() * f; }

void ScalePoints(json& entity, double f) {
  for (json& p : entity["points"])
    for (json& c : p) Times(c, f);
}

// What one SCALEDRAWING by f makes of the unscaled harbour.
json ScaledHarbour(double f) {
  json d = Unscaled();
  for (json& e : d["fillStyles"]["entries"])
    if (e["type"] == "bitmap") {
      Times(e["sizeX"], f);
      Times(e["sizeY"], f);
    }
  json& top = d["entities"];
  ScalePoints(top[0], f);
  ScalePoints(top[1], f);
  ScalePoints(top[1]["children"][0], f);  // a group's members move with it
  // top[2], the symbol, and its contents stay; so do the note, "Glow" (its params[6] is 1, not 0)
  // and "Lens Flare", which no row names
  for (int p : {0, 1, 3}) Times(top[4]["params"][p], f);  // "Drop Shadow", params[4] is 0
  Times(top[7]["params"][4], f);                           // "Texturize", params[3] is 1
  for (json& v : top[8]["perUnitValues"]) Times(v, 1.0 / f);
  return d;
}

class ScaleDrawingSession : public testing::TestWithParam<bool> {};

TEST_P(ScaleDrawingSession, ScalesTheWholeDrawingByTwo) {
  const bool inside = GetParam();
  const e2e::SavedRun r = RunOnHarbour(inside ? "scale-2-inside" : "scale-2", "SCALEDRAWING\n2\n",
                                  inside ? std::vector<std::string>{"--callback-inside"} : std::vector<std::string>{});
  ExpectCleanScaling(r.session);
  ASSERT_FALSE(r.saved.is_discarded()) << r.session.output;
  EXPECT_EQ(r.saved, ScaledHarbour(2.0)) << r.saved.dump(1);

  const auto prompts = r.session.Named("prompt");
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0]["text"], "Scale factor [1]:");
  EXPECT_EQ(prompts[0]["current"], 1.0);
  EXPECT_EQ(r.session.Count("undomark"), 1);
  EXPECT_EQ(r.session.Count("message"), 0);
  EXPECT_EQ(r.session.Count("cmdend"), 1);
  std::vector<std::string> names;
  for (const json& e : r.session.Named("debug")) names.push_back(e["text"]);
  EXPECT_EQ(names, (std::vector<std::string>{"Drop Shadow", "Glow", "Lens Flare", "Texturize"}));
}

INSTANTIATE_TEST_SUITE_P(CallbackTiming, ScaleDrawingSession, testing::Bool(),
                         [](const auto& info) { return info.param ? "InsideReqData" : "AfterHandler"; });

TEST(ScaleDrawingSessions, CancelLeavesTheDrawingAndSetsNoMark) {
  const e2e::SavedRun r = RunOnHarbour("scale-cancel", "SCALEDRAWING\n!cancel\n");
  ExpectCleanScaling(r.session);
  EXPECT_EQ(r.saved, Unscaled());
  EXPECT_EQ(r.session.Count("undomark"), 0);
  EXPECT_EQ(r.session.Count("debug"), 0);
  EXPECT_EQ(r.session.Count("message"), 0);
  EXPECT_EQ(r.session.Count("cmdend"), 1);
}

TEST(ScaleDrawingSessions, ZeroIsRefusedWithAnErrorAndNothingChanges) {
  const e2e::SavedRun r = RunOnHarbour("scale-zero", "SCALEDRAWING\n0\nUNDO\n");
  ExpectCleanScaling(r.session);
  EXPECT_EQ(r.saved, Unscaled());
  EXPECT_EQ(r.session.Count("undomark"), 0);
  EXPECT_EQ(r.session.Count("undo"), 0);  // nothing to undo either
  const auto messages = r.session.Named("message");
  ASSERT_EQ(messages.size(), 1u) << r.session.output;
  EXPECT_EQ(messages[0]["mode"], "error");
  EXPECT_EQ(messages[0]["text"],
            "SCALEDRAWING\nThe scale factor must be a finite number other than 0; the drawing was not changed.");
  EXPECT_EQ(r.session.Count("cmdend"), 1);
}

// Whether the saved drawing holds a value that is infinite: the drawing file writes one as the
// text "inf" or "-inf".
bool HoldsInfinity(const json& value) {
  if (value.is_string()) return value == "inf" || value == "-inf";
  if (value.is_structured())
    for (const json& item : value)
      if (HoldsInfinity(item)) return true;
  return false;
}

struct FactorCase {
  const char* factor;
  bool refused;
  friend void PrintTo(const FactorCase& c, std::ostream* os) { *os << c.factor; }
};

class ScaleFactorRangeSession : public testing::TestWithParam<FactorCase> {};

// The harbour's largest multiplied value is the point 400 (0x1.fffffep127 / 400 is about
// 8.507e35), its largest divided one the per-unit value 4 (4 / 0x1.fffffep127 is about 1.18e-38).
TEST_P(ScaleFactorRangeSession, RefusesAFactorThatWouldMakeTheMapInfinite) {
  const FactorCase& c = GetParam();
  std::string test = std::string("scale-range-") + c.factor;
  for (char& ch : test)
    if (ch == '.') ch = '_';
  const e2e::SavedRun r = RunOnHarbour(test, std::string("SCALEDRAWING\n") + c.factor + "\nUNDO\nSCALEDRAWING\n0.5\n");
  ExpectCleanScaling(r.session);
  ASSERT_FALSE(r.saved.is_discarded()) << r.session.output;
  EXPECT_FALSE(HoldsInfinity(r.saved)) << r.saved.dump(1);
  const auto messages = r.session.Named("message");
  if (c.refused) {
    ASSERT_EQ(messages.size(), 1u) << r.session.output;
    EXPECT_EQ(messages[0]["mode"], "error");
    EXPECT_EQ(messages[0]["text"],
              "SCALEDRAWING\nThis scale factor would make values of the drawing too large to store; the drawing was not "
              "changed.");
    // Nothing to undo: the UNDO finds no mark, and the later scale by 0.5 works on the drawing
    // as it was.
    EXPECT_EQ(r.session.Count("undomark"), 1);
    EXPECT_EQ(r.session.Count("undo"), 0);
    EXPECT_EQ(r.saved, ScaledHarbour(0.5)) << r.saved.dump(1);
  } else {
    EXPECT_EQ(messages.size(), 0u) << r.session.output;
    EXPECT_EQ(r.session.Count("undomark"), 2);
    EXPECT_EQ(r.session.Count("undo"), 1);
    EXPECT_EQ(r.saved, ScaledHarbour(0.5)) << "UNDO takes the first scale back";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Factors, ScaleFactorRangeSession,
    testing::Values(FactorCase{"1e38", true}, FactorCase{"3.4028235e38", true}, FactorCase{"-1e38", true},
                    FactorCase{"8.6e35", true}, FactorCase{"8.5e35", false}, FactorCase{"-8.5e35", false},
                    FactorCase{"1e-39", true}, FactorCase{"1.4e-45", true}, FactorCase{"1.1e-38", true},
                    FactorCase{"1.2e-38", false}, FactorCase{"1e-30", false}, FactorCase{"1e30", false}),
    [](const auto& info) {
      std::string name;
      for (const char* p = info.param.factor; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

TEST(ScaleDrawingSessions, UndoRestoresTheDrawing) {
  const e2e::SavedRun r = RunOnHarbour("scale-undo", "SCALEDRAWING\n2\nUNDO\n");
  ExpectCleanScaling(r.session);
  EXPECT_EQ(r.session.Count("undomark"), 1);
  EXPECT_EQ(r.session.Count("undo"), 1);
  EXPECT_EQ(r.saved, Unscaled());
}

TEST(ScaleDrawingSessions, NextRunOffersAndTakesTheLastFactor) {
  // The blank line is an empty answer: the factor the buffer still holds, 2.
  const e2e::SavedRun r = RunOnHarbour("scale-twice", "SCALEDRAWING\n2\nSCALEDRAWING\n\nUNDO\n");
  ExpectCleanScaling(r.session);
  const auto prompts = r.session.Named("prompt");
  ASSERT_EQ(prompts.size(), 2u);
  EXPECT_EQ(prompts[1]["current"], 2.0);
  EXPECT_EQ(r.session.Count("undomark"), 2);
  EXPECT_EQ(r.saved, ScaledHarbour(2.0)) << "one UNDO takes back the second scale only";
}

}  // namespace
