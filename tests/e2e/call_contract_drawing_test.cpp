// The call contracts of the prompted commands, ATLASEXPORTFILENAME and SCALEDRAWING, and of
// SYMCOUNT (e2e/call_contract.h says how the calls are held).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/call_contract.h"
#include "e2e/checks.h"
#include "e2e/session.h"

namespace call_contract {
namespace {

using e2e::ExpectCleanRun;

// ---------------------------------------------------------------------------------------------
// ATLASEXPORTFILENAME and SCALEDRAWING: the prompted commands.

json Request(std::uint32_t type, std::uint32_t flags, const std::string& prompt, const std::string& data,
             const std::string& callback) {
  return Call("_ReqData", {{"request",
                            {{"size", 49},
                             {"type", type},
                             {"flags", flags},
                             {"byte12", 2},
                             {"data", data},
                             {"prompt", prompt},
                             {"word21", type == kRequestFloat ? 1 : 0},
                             {"callback", callback},
                             {"rest", kNoRest}}}});
}

TEST(CallContract, ExportFileName) {
  struct Case {
    const char* name;
    std::string answers;
    std::vector<json> tail;
  };
  const json name = Request(kRequestText, kFlagName, "Variable: ", "$name", "$named");
  const json file = Request(kRequestText, kFlagFileName, "Filename: ", "$file", "$filed");
  auto value = [](const std::string& v) {
    const json composed = {{"address", "$file"}, {"type", kTypeText}, {"text", v}};
    return std::vector<json>{
        Call("_FormSt", {{"message", {{"format", "!01"}, {"values", json::array({composed})}}}, {"mode", "$buffer"}}),
        Call("_SetVar", {{"name", "OUT"}, {"value", v}}), End()};
  };
  const Case cases[] = {
      {"worked example", "OUT\nC:\\Maps\\Coast\\Harbour.FCW\n", value("$..\\..\\website\\Coast\\Hi\\Harbour.png")},
      // The drive is the folder of a file right below it.
      {"drive as folder", "OUT\nC:\\a.fcw\n", value("$..\\..\\website\\C:\\Hi\\a.png")},
      {"second prompt cancelled", "OUT\n!cancel\n", {End()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const e2e::Session s = e2e::RunHost("ATLASEXPORTFILENAME\n" + c.answers, {"--trace"});
    ExpectCleanRun(s);
    std::vector<json> expected = {name, file};
    expected += c.tail;
    Matcher m;
    ExpectCalls(CallsOf(s, "ATLASEXPORTFILENAME"), expected, m);
    if (HasFailure()) continue;
    EXPECT_NE(m.Value("$named"), m.Value("$filed"));
    EXPECT_NE(m.Value("$name"), m.Value("$file"));
    if (c.tail.size() > 1) {
      EXPECT_TRUE(m.Value("$buffer").is_string()) << "a buffer's address, not a mode";
    }
  }
  const e2e::Session s = e2e::RunHost("ATLASEXPORTFILENAME\n!cancel\n", {"--trace"});
  ExpectCalls(CallsOf(s, "ATLASEXPORTFILENAME"), {name, End()});
}

// Geometry, a symbol (never transformed), an effect, a settings record, a group whose
// sub-list the host's transform reaches by itself.
const char* const kScaleDrawing = R"({
  "fcw32Drawing": 1,
  "fillStyles": {"entries": [{"type": "bitmap", "style": 1, "sizeX": 8, "sizeY": 4, "file": "a.png"}]},
  "entities": [
    {"type": "geometry", "kind": 2, "points": [[1, 2]]},
    {"type": "symbol", "children": [{"type": "geometry", "kind": 2, "points": [[1, 1]]}]},
    {"type": "effect", "name": "Blur", "params": [2, 0]},
    {"type": "settings", "perUnitValues": [1, 2, 3, 4], "styleCode": "", "styleValue": 0, "namePattern": ""},
    {"type": "geometry", "kind": 5, "points": [[3, 3]], "children": [{"type": "geometry", "kind": 2, "points": [[4, 4]]}]}
  ]
})";

TEST(CallContract, ScaleDrawing) {
  const json request = Request(kRequestFloat, 0, "Scale factor [1]:", "$factor", "$done");
  const TracedRun scaled = RunTraced("scale", kScaleDrawing, "SCALEDRAWING\n2.5\n");
  ExpectCleanRun(scaled.session);
  Matcher m;
  // Before the undo mark, only reads: a factor over 1 can carry the values it multiplies out of
  // range, so the points the transform moves (the group's sub-list too, the symbol's not), the
  // fill sizes and the effects are read, with the scale's own flag words.
  ExpectCalls(CallsOf(scaled.session, "SCALEDRAWING"),
              {request,
               Walk(0, "$points", kWalkTransform, "$gathered"),
               SubList("0"),
               SubList("2"),
               SubList("3"),
               SubList("4", "$group"),
               Walk("$group", "$members", kWalkTransform, "$gathered"),
               SubList("4.0"),
               FillTable(),
               Walk(0, "$effectsRead", kWalkSpecials, "$gathered"),
               Call("MarkUndoAdd"),
               Call("_CTMI2"),
               Call("_CTMS2", {{"x", 2.5}, {"y", 2.5}}),
               Walk(0, "$transform", kWalkTransform, nullptr),
               Transform("0"),
               Transform("2"),
               Transform("3"),
               Transform("4"),
               FillTable(),
               Walk(0, "$effects", kWalkSpecials, "$factor"),
               Walk(0, "$settings", kWalkSpecials, "$factor"),
               End()},
              m);
  if (!HasFailure()) {
    EXPECT_NE(m.Value("$transform"), m.Value("$effects"));
    EXPECT_NE(m.Value("$effects"), m.Value("$settings"));
  }
  // The effect's name goes to the debugger output during the geometry walk.
  const auto debug = scaled.session.Named("debug");
  ASSERT_EQ(debug.size(), 1u) << scaled.session.output;
  EXPECT_EQ(debug[0]["text"], "Blur");

  // A factor under 1 can only carry the divided values out of range: the settings are read.
  const TracedRun shrunk = RunTraced("scale-shrink", kScaleDrawing, "SCALEDRAWING\n0.5\n");
  ExpectCleanRun(shrunk.session);
  Matcher s;
  ExpectCalls(CallsOf(shrunk.session, "SCALEDRAWING"),
              {request, Walk(0, "$settingsRead", kWalkSpecials, "$gathered"), Call("MarkUndoAdd"), Call("_CTMI2"),
               Call("_CTMS2", {{"x", 0.5}, {"y", 0.5}}), Walk(0, "$transform", kWalkTransform, nullptr),
               Transform("0"), Transform("2"), Transform("3"), Transform("4"), FillTable(),
               Walk(0, "$effects", kWalkSpecials, "$factor"), Walk(0, "$settings", kWalkSpecials, "$factor"), End()},
              s);

  const TracedRun cancelled = RunTraced("scale-cancel", kScaleDrawing, "SCALEDRAWING\n!cancel\n");
  ExpectCleanRun(cancelled.session);
  ExpectCalls(CallsOf(cancelled.session, "SCALEDRAWING"), {request, End()});
}

// ---------------------------------------------------------------------------------------------
// SYMCOUNT.

TEST(CallContract, SymbolCount) {
  const char* const drawing = R"({
    "fcw32Drawing": 1,
    "entities": [
      {"type": "symbol", "children": [{"type": "geometry", "kind": 2, "points": [[0, 0]]}, {"type": "symbolFlags", "flags": "0x2000"}]},
      {"type": "geometry", "kind": 2, "points": [[0, 0]], "children": [{"type": "symbol", "children": []}]},
      {"type": "symbol", "children": [{"type": "symbolFlags", "flags": "0x8004"}]},
      {"type": "symbol"}
    ]
  })";
  const TracedRun r = RunTraced("symcount", drawing, "SYMCOUNT\n");
  const json one = {{"type", kTypeInt}, {"int", 1}};
  ExpectCleanRun(r.session);
  // Only symbols ask for their sub-lists; the marker walk ends at the deciding marker.
  ExpectCalls(CallsOf(r.session, "SYMCOUNT"),
              {Walk(0, "$count", kWalkSymbols),
               SubList("0", "$s0"),
               Walk("$s0", "$classify", kWalkSymbols),
               SubList("2", "$s2"),
               Walk("$s2", "$classify", kWalkSymbols),
               SubList("3"),
               Call("_FormSt", {{"message",
                                 {{"format", "Symbol Count: !01\nVaricolor Count: !02"},
                                  {"values", json::array({one, one})}}},
                                {"mode", kModeInfo}}),
               End()});
}

}  // namespace
}  // namespace call_contract
