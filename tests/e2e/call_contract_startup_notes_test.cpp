// The call contracts of the start-up note commands: CN, TN, CITN and WM on the open drawing, and
// MCN, MTN, MCITN and MWM on the drawings of a folder (e2e/call_contract.h says how the calls are
// held).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/call_contract.h"
#include "e2e/checks.h"
#include "e2e/session.h"
#include "expected_texts.h"
#include "temp_folder.h"

namespace call_contract {
namespace {

using e2e::ExpectCleanRun;

// ---------------------------------------------------------------------------------------------
// CN, TN, CITN and WM on the open drawing.

// The removal reaches notes in the sub-lists of every entity, notes included; a name whose
// bytes only match a removal word once their high bit is dropped stays.
const char* const kStartupDrawing = R"({
  "fcw32Drawing": 1,
  "layers": {"BACKGROUND": 1, "COAST/SEA": 4},
  "entities": [
    {"type": "note", "name": "OnOpenMacro", "text": "MENUDM @old.mnu\r\n"},
    {"type": "note", "name": "Legend", "text": "kept", "children": [{"type": "note", "name": "Template 2", "text": "t"}]},
    {"type": "geometry", "kind": 3, "points": [[0, 0]], "layer": 4, "byte7": 78,
     "children": [{"type": "note", "name": "Resize me", "text": "r"}]},
    {"type": "symbol", "children": [
      {"type": "note", "name": "OnNewMacroX", "text": "x"},
      {"type": "geometry", "kind": 2, "points": [[1, 1]]}
    ]},
    {"type": "settings", "perUnitValues": [1, 2, 3, 4], "styleCode": "CASTLE3D", "styleValue": 0.5, "namePattern": "L*"},
    {"type": "note", "name": "\u00d4emplate", "text": "stays"},
    {"type": "geometry", "kind": 3, "points": [[5, 5]], "layer": 4, "byte7": 77}
  ]
})";

std::vector<json> StartupRemoval(json list) {
  return {Walk(list, "$remove", kWalkList),
          Erase("0"),
          SubList("1", "$s1"),
          Walk("$s1", "$remove", kWalkList),
          Erase("1.0"),
          SubList("2", "$s2"),
          Walk("$s2", "$remove", kWalkList),
          Erase("2.0"),
          SubList("3", "$s3"),
          Walk("$s3", "$remove", kWalkList),
          Erase("3.0"),
          SubList("3.1"),
          SubList("4"),
          SubList("5"),
          SubList("6")};
}

// The WWII walk: the top level only; each kind-3 entity asks for both layer numbers.
std::vector<json> Ww2Walk(json list) {
  return {Walk(list, "$fix", kWalkList), Layer("BACKGROUND", 1), Layer("COAST/SEA", 4), Layer("BACKGROUND", 1),
          Layer("COAST/SEA", 4)};
}

TEST(CallContract, StartupNotesOnTheOpenDrawing) {
  struct Case {
    const char* command;
    const char* macro;
    bool ww2;
  };
  const Case cases[] = {{"CN", expected::kCastle, false},
                        {"TN", expected::kTemple, false},
                        {"CITN", expected::kCit, false},
                        {"WM", expected::kWw2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const TracedRun r = RunTraced(std::string("startup-") + c.command, kStartupDrawing,
                            std::string("SETTINGS 3 5\n") + c.command + "\n");
    ExpectCleanRun(r.session);
    std::vector<json> expected = StartupRemoval(0);
    if (c.ww2) expected += Ww2Walk(0);
    expected += AppendedNote(0, "OnOpenMacro", c.macro, 3, 5);
    expected.push_back(End());
    Matcher m;
    ExpectCalls(CallsOf(r.session, c.command), expected, m);
    if (c.ww2 && !HasFailure()) {
      EXPECT_NE(m.Value("$fix"), m.Value("$remove"));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// MCN, MTN, MCITN and MWM.

const char* const kBatchTemplate = R"({"fcw32Drawing": 1, "layers": {"BACKGROUND": 7, "COAST/SEA": 8}, "entities": [
  {"type": "note", "name": "OnOpenMacro", "text": "old"},
  {"type": "geometry", "kind": 3, "points": [[0, 0]], "layer": 8, "byte7": 78,
   "children": [{"type": "note", "name": "Template", "text": "t"}]}
]})";
const char* const kBatchCatalogue = R"({"fcw32Drawing": 1, "entities": [
  {"type": "note", "name": "OnNewMacro", "text": "old"},
  {"type": "note", "name": "Legend", "text": "kept"}
]})";

TEST(CallContract, FolderBatches) {
  struct Case {
    const char* command;
    const char* macro;
    bool ww2;
  };
  const Case cases[] = {{"MCN", expected::kCastle, false},
                        {"MTN", expected::kTemple, false},
                        {"MCITN", expected::kCit, false},
                        {"MWM", expected::kWw2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    TempFolder tree;
    tree.File("MAP.FCT", kBatchTemplate);
    tree.File("pic.png", "\x89PNG");
    tree.File("sub\\SYMS.FSC", kBatchCatalogue);
    const std::string script = std::string("SETTINGS 3 5\n") + c.command + "\n" + tree.root() + "\n";
    const e2e::Session s = e2e::RunHost(script, {"--trace"});
    ExpectCleanRun(s);
    const std::string map = tree.Path("MAP.FCT"), pic = tree.Path("pic.png"), syms = tree.Path("sub\\SYMS.FSC");
    std::vector<json> expected = {Call("DLLoad", {{"path", map}, {"flags", kLoadDrawing}, {"result", "$map"}}),
                                  Walk("$map", "$remove", kWalkList),
                                  Erase("0"),
                                  SubList("1", "$s1"),
                                  Walk("$s1", "$remove", kWalkList),
                                  Erase("1.0")};
    if (c.ww2) expected += {Walk("$map", "$fix", kWalkList), Layer("BACKGROUND", 7), Layer("COAST/SEA", 8)};
    // A template (".fct" in the lower-cased path) gets both notes.
    expected += AppendedNote("$map", "OnOpenMacro", c.macro, 3, 5);
    expected += AppendedNote("$map", "OnNewMacro", c.macro, 3, 5);
    expected += {Call("DLSave", {{"list", "$map"}, {"path", map}}), Call("DLDestroy", {{"list", "$map"}}),
                 Call("DLLoad", {{"path", pic}, {"flags", kLoadDrawing}, {"result", 0}}),
                 // A catalogue loses its old notes and gets none, and is saved all the same.
                 Call("DLLoad", {{"path", syms}, {"flags", kLoadDrawing}, {"result", "$syms"}}),
                 Walk("$syms", "$remove", kWalkList), Erase("0"), SubList("1")};
    if (c.ww2) expected.push_back(Walk("$syms", "$fix", kWalkList));
    expected += {Call("DLSave", {{"list", "$syms"}, {"path", syms}}), Call("DLDestroy", {{"list", "$syms"}}), End()};
    ExpectCalls(CallsOf(s, c.command), expected);
  }
}

}  // namespace
}  // namespace call_contract
