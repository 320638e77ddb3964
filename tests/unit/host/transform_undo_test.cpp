// The stand-in host's transformation matrix, _ETran and undo marks.
#include "host/session/host_root.h"
#include "host/session/script.h"
#include "unit/scaling_fixture.h"

namespace {

using Points = std::vector<std::array<float, 2>>;

Points PointsOf(const standin::Record* r) { return standin::GeometryPoints(r->data(), r->size()); }

using StandinTransform = ScalingTest;

// The factors multiply up to 2 * 0.5 = 1 in x and 3 * 2 = 6 in y, so (-2, 0.5) becomes (-2, 3).
// The second _ETran runs after _CTMI2 has put the matrix back to identity; were the scale still
// there, y would grow sixfold again.
TEST_F(StandinTransform, ScalesAfterWhatTheMatrixAlreadyDoes) {
  standin::Record* r = Add(standin::MakeGeometry(2, {{1.0f, 1.0f}, {-2.0f, 0.5f}}));
  _CTMI2();
  _CTMS2(2.0f, 3.0f);
  _CTMS2(0.5f, 2.0f);
  _ETran(r->data());
  EXPECT_EQ(PointsOf(r), (Points{{1.0f, 6.0f}, {-2.0f, 3.0f}}));
  _CTMI2();
  _ETran(r->data());
  EXPECT_EQ(PointsOf(r), (Points{{1.0f, 6.0f}, {-2.0f, 3.0f}}));
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
}

// A full matrix product would add 0 * infinity to the first point's x and make it NaN, so a pure
// scale has to multiply each coordinate by its own factor alone.
TEST_F(StandinTransform, PureScaleIsTheFloat32ProductEvenBesideInfinities) {
  const float inf = std::numeric_limits<float>::infinity();
  standin::Record* r = Add(standin::MakeGeometry(2, {{1.1f, inf}, {-0.0f, 3.3f}}));
  _CTMI2();
  _CTMS2(1.7f, 1.7f);
  _ETran(r->data());
  EXPECT_EQ(PointsOf(r), (Points{{Product(1.1f, 1.7f), inf}, {-0.0f, Product(3.3f, 1.7f)}}));
  // Compared by bits, because -0.0f == 0.0f holds and the comparison above would miss a lost sign.
  EXPECT_EQ(Bits(PointsOf(r)[1][0]), Bits(-0.0f));
}

// _ETran is called on the group alone. The walk must reach the member in its list and, through the
// symbol, the geometry one list deeper, while the symbol's own bytes stay as they are.
TEST_F(StandinTransform, ReachesSubListsAndLeavesNonGeometryRecordsAlone) {
  standin::Record* group = Add(standin::MakeGeometry(9, {{1.0f, 2.0f}}));
  const host::ListHandle inner = SubListOf(group);
  standin::Record* member = Add(standin::MakeGeometry(2, {{3.0f, 4.0f}}), inner);
  standin::Record* symbol = Add(standin::MakeSymbol(), inner);
  standin::Record* deep = Add(standin::MakeGeometry(2, {{5.0f, 6.0f}}), SubListOf(symbol));
  standin::Record* note = Add(standin::MakeNote("Description", "x"), inner);
  // The effect is made with two floats, which must not be scaled as if they were a point.
  standin::Record* effect = Add(standin::MakeEffect("Blur", {1.0f, 2.0f}), inner);
  const standin::Bytes symbolBytes = symbol->memory->Copy();
  const standin::Bytes noteBytes = note->memory->Copy();
  const standin::Bytes effectBytes = effect->memory->Copy();
  _CTMI2();
  _CTMS2(2.0f, 2.0f);
  _ETran(group->data());
  EXPECT_EQ(PointsOf(group), (Points{{2.0f, 4.0f}}));
  EXPECT_EQ(PointsOf(member), (Points{{6.0f, 8.0f}}));
  EXPECT_EQ(PointsOf(deep), (Points{{10.0f, 12.0f}}));
  EXPECT_EQ(symbol->memory->Copy(), symbolBytes);
  EXPECT_EQ(note->memory->Copy(), noteBytes);
  EXPECT_EQ(effect->memory->Copy(), effectBytes);
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
}

// Three floats follow the header: one whole pair, which doubles to 3 and 5, and a lone x with no
// y, which must stay 9 and not become 18.
TEST_F(StandinTransform, IncompleteLastPairIsLeftAlone) {
  standin::Bytes b = standin::MakeEntity(2, host::entity::kHeaderSize + 12);
  WriteFloat(b.data() + 28, 1.5f);
  WriteFloat(b.data() + 32, 2.5f);
  WriteFloat(b.data() + 36, 9.0f);
  standin::Record* r = Add(b);
  _CTMI2();
  _CTMS2(2.0f, 2.0f);
  _ETran(r->data());
  EXPECT_EQ(ReadFloat(r->data() + 28), 3.0f);
  EXPECT_EQ(ReadFloat(r->data() + 32), 5.0f);
  EXPECT_EQ(ReadFloat(r->data() + 36), 9.0f);
}

// The two cases have rules of their own: an address the store never held, and one whose record was
// erased. The rules add up over the test, so the second check lists both.
TEST_F(StandinTransform, UnknownOrErasedRecordIsAViolation) {
  ExpectViolations();
  unsigned char notHost[64] = {};
  _ETran(notHost);
  EXPECT_EQ(ViolationRules(), std::vector<std::string>{"unknown-record"}) << ViolationTexts();
  standin::Record* r = Add(standin::MakeGeometry(2, {{1.0f, 1.0f}}));
  // Taken before the erase, so that _ETran is given the very address the record had while it was
  // live.
  void* address = r->data();
  DLErase(address);
  _ETran(address);  // must not touch the erased (inaccessible) memory
  EXPECT_EQ(ViolationRules(), (std::vector<std::string>{"unknown-record", "erased-record"})) << ViolationTexts();
  EXPECT_NE(ViolationTexts().find("_ETran with an erased entity"), std::string::npos) << ViolationTexts();
}

using StandinUndo = ScalingTest;

// The drawing is captured just before each mark, so each UNDO can be held against the state its
// mark saw: the first brings back the coordinate 2, the second the coordinate 1. The checks after
// an undo go through Capture() and not through r.
TEST_F(StandinUndo, EachUndoGoesBackOneMark) {
  standin::Record* r = Add(standin::MakeGeometry(2, {{1.0f, 1.0f}}));
  SetFillTable(standin::FillTableBuilder().Bitmap(1, 1.0f, 1.0f, "a.png").Build());
  const DrawingBytes first = Capture();
  MarkUndoAdd();
  WriteFloat(r->data() + 28, 2.0f);
  const DrawingBytes second = Capture();
  MarkUndoAdd();
  // Three kinds of change follow the second mark, a coordinate, an added record and a write into
  // the fill table, and a single UNDO has to take them back together.
  WriteFloat(r->data() + 28, 3.0f);
  Add(standin::MakeNote("Extra", ""));
  WriteFloat(FillTable() + 16 + 8 + 4, 9.0f);
  EXPECT_EQ(UndoMarks(), 2u);

  standin::RunLine(standin::Host::Get().session, "UNDO");
  EXPECT_TRUE(SameDrawing(Capture(), second));
  standin::RunLine(standin::Host::Get().session, "UNDO");
  EXPECT_TRUE(SameDrawing(Capture(), first));
  EXPECT_EQ(Named("undo").size(), 2u);
  EXPECT_EQ(Named("undomark").size(), 2u);

  // Nothing left: a notice, and the drawing stays.
  standin::RunLine(standin::Host::Get().session, "UNDO");
  // The third UNDO finds no mark. It must change nothing and add no "undo" event, so the count
  // stays at 2.
  EXPECT_TRUE(SameDrawing(Capture(), first));
  EXPECT_EQ(Named("undo").size(), 2u);
  bool noticed = false;
  // Looks through all the notices, so the test does not depend on which others were given or in
  // what order.
  for (const auto& n : Named("notice")) noticed |= n["text"].get<std::string>().find("no undo mark") != std::string::npos;
  EXPECT_TRUE(noticed);
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
}

// The only mark is in the first drawing when UNDO runs in the second. The second must stay as it
// is, and the first must still have its mark afterwards.
TEST_F(StandinUndo, MarksBelongToTheirDrawing) {
  Add(standin::MakeGeometry(2, {{1.0f, 1.0f}}));
  MarkUndoAdd();
  const host::ListHandle first = drawing;
  // The fixture's drawing and the store's open one are changed together, so that both mean the new
  // drawing from here on.
  drawing = standin::Host::Get().store.NewDrawing();
  standin::Host::Get().store.SetOpen(drawing);
  Add(standin::MakeNote("Other", ""));
  const DrawingBytes other = Capture();
  standin::RunLine(standin::Host::Get().session, "UNDO");
  EXPECT_TRUE(SameDrawing(Capture(), other));
  EXPECT_EQ(standin::UndoHistory::Get().Marks(first), 1u);
}

}  // namespace
