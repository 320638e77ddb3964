#include <cmath>
#include <limits>

#include "host/session/host_root.h"
#include "host/session/script.h"
#include "plugin/message_texts.h"
#include "unit/scaling_fixture.h"

namespace {

// Read during static initialisation, before any test has answered the prompt.
const float kFactorAtLoad = xp::scaleFactor;

using Points = std::vector<std::array<float, 2>>;

// Every record kind the command treats differently, sub-lists included, and a fill style table
// with bitmap fills among other kinds.
class ScaleDrawing : public ScalingTest {
 protected:
  void SetUp() override {
    ScalingTest::SetUp();
    // The last point holds a negative zero and a subnormal (1e-40 is below the smallest normal
    // float, about 1.2e-38), so a lost sign or a flush to zero shows up in the bytes.
    line = Add(standin::MakeGeometry(2, {{1.1f, -2.5f}, {3.3f, 4.0f}, {-0.0f, 1e-40f}}));
    group = Add(standin::MakeGeometry(7, {{10.0f, 20.0f}}));
    member = Add(standin::MakeGeometry(2, {{0.7f, 0.9f}}), SubListOf(group));
    symbol = Add(standin::MakeSymbol());
    symbolMember = Add(standin::MakeGeometry(2, {{5.5f, 6.5f}}), SubListOf(symbol));
    note = Add(standin::MakeNote("Description", "A map"));
    // params[4] is 0, the condition under which params 0, 1 and 3 are scaled. The 9.0 and the 7.0
    // are there to show that their neighbours stay as they are.
    effect = Add(standin::MakeEffect("Drop Shadow", {2.2f, 3.1f, 9.0f, 0.45f, 0.0f, 7.0f}));
    settings = Add(standin::MakeSettings({0.25f, 3.0f, 1.1f, 100.0f}, "CODE", 1.5f, "PAT*"));
    image = Add(standin::MakeImage("@Images\\tower.png"));
    SetFillTable(standin::FillTableBuilder()
                     .Bitmap(1, 10.5f, 20.25f, "@Bitmaps\\grass.png")
                     .Other(1, 2)
                     .Bitmap(3, 0.3f, 7.7f, "x.bmp")
                     .Other(5, 4, 40)
                     .Build());
  }

  // What the drawing must hold after scaling by f: the records in Capture() order.
  DrawingBytes Expected(const DrawingBytes& before, float f) {
    // Works on a copy, so a test can go on using its earlier capture. Whatever is not rewritten
    // below is thereby expected to stay byte for byte the same.
    DrawingBytes e = before;
    auto scalePoints = [f](standin::Bytes& b) {
      // Points are pairs of 4-byte floats from the end of the header to the end of the record. The
      // bound at + 8 keeps a remainder shorter than one pair from being read or written.
      for (std::size_t at = host::entity::kHeaderSize; at + 8 <= b.size(); at += 8)
        for (std::size_t c : {0, 4}) WriteFloat(b.data() + at + c, Product(ReadFloat(b.data() + at + c), f));
    };
    scalePoints(e.records[0]);  // line
    scalePoints(e.records[1]);  // group
    scalePoints(e.records[2]);  // its member
    // [3] symbol, [4] the symbol's member, [5] note: unchanged
    for (std::size_t p : {0, 1, 3}) {
      unsigned char* at = e.records[6].data() + host::effect::ParamOffset(p);
      WriteFloat(at, Product(ReadFloat(at), f));
    }
    // Per-unit values go the other way from lengths and are divided: with a factor of 2, the 3.0
    // set up above becomes 1.5 while a length of 3.0 would become 6.0.
    for (std::size_t i = 0; i < 4; ++i) {
      unsigned char* at = e.records[7].data() + host::settings::kPerUnitValuesOffset + 4 * i;
      WriteFloat(at, Quotient(ReadFloat(at), f));
    }
    // [8] image: unchanged
    std::size_t entry = host::fill::kFirstEntry;
    // Each entry begins with its own length, which is also the step to the next one, and a length
    // of zero ends the table. Entries that are not bitmaps are stepped over by the same length.
    while (const std::uint32_t length = host::fill::Length::read(e.fillTable.data() + entry)) {
      unsigned char* p = e.fillTable.data() + entry;
      if (host::fill::Kind::read(p) == host::fill::kBitmap) {
        // The data offset counts from the start of the entry, not of the table, so it is added to
        // p.
        unsigned char* data = p + host::fill::DataOffset::read(p);
        host::fill::SizeX::write(data, Product(host::fill::SizeX::read(data), f));
        host::fill::SizeY::write(data, Product(host::fill::SizeY::read(data), f));
      }
      entry += length;
    }
    return e;
  }

  // Collects addresses rather than contents, so that a comparison with TransformCalls() checks
  // which records were transformed and in what order. Sub-list members are not in Entities() and
  // so are not expected as calls of their own.
  std::vector<const void*> NonSymbolTopLevel() {
    std::vector<const void*> out;
    for (standin::Record* r : Entities())
      if (host::entity::Kind::read(r->data()) != host::entity::kSymbol) out.push_back(r->data());
    return out;
  }

  standin::Record *line, *group, *member, *symbol, *symbolMember, *note, *effect, *settings, *image;
};

TEST_F(ScaleDrawing, RequestIsTheStaticFloatPromptIntoScaleFactor) {
  // Checks the copy taken at load, because each answered prompt overwrites xp::scaleFactor and the
  // result would otherwise depend on which tests ran first.
  EXPECT_EQ(kFactorAtLoad, 1.0f);
  const host::RequestRecord& r = xp::ScaleFactorRequest();
  EXPECT_EQ(r.size.get(), 49u);
  EXPECT_EQ(r.type.get(), 12u);
  EXPECT_EQ(r.flags.get(), 0u);
  EXPECT_EQ(r.byte12.get(), 2u);
  // Compares addresses, not values: the host has to store the answer in xp::scaleFactor itself,
  // where the command and the next prompt find it.
  EXPECT_EQ(r.data.get(), &xp::scaleFactor);
  EXPECT_STREQ(r.prompts.get()[0], "Scale factor [1]:");
  EXPECT_EQ(r.word21.get(), 1u);
  EXPECT_EQ(r.callback.get(), xp::ScaleDrawingDone.get());
  for (unsigned char b : r.zero29) EXPECT_EQ(b, 0);
}

TEST_F(ScaleDrawing, ScalesGeometryFillsEffectsAndSettingsUnderOneUndoMark) {
  // Both snapshots have to be taken before the run, because the command changes the records in
  // place.
  const DrawingBytes before = Capture();
  const std::vector<const void*> transformed = NonSymbolTopLevel();
  RunScale("1.7");
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
  EXPECT_EQ(xp::scaleFactor, 1.7f);
  EXPECT_TRUE(SameDrawing(Capture(), Expected(before, 1.7f)));
  EXPECT_EQ(TransformCalls(), transformed);  // every top-level entity but the symbol, in order
  EXPECT_EQ(UndoMarks(), 1u);
  EXPECT_EQ(CmdEnds(), 1);
  EXPECT_TRUE(Named("message").empty());

  // The mark comes first, the transform second, and the command's end last.
  std::vector<std::string> order;
  // "changes" events are left out, so the list holds just the steps whose order matters.
  for (const auto& e : events)
    if (e["event"] != "changes") order.push_back(e["event"]);
  EXPECT_EQ(order, (std::vector<std::string>{"prompt", "answer", "undomark", "debug", "cmdend"}));
  ASSERT_EQ(Named("debug").size(), 1u);
  EXPECT_EQ(Named("debug")[0]["text"], "Drop Shadow");
}

TEST_F(ScaleDrawing, FactorOneKeepsEveryValueYetMarksAndTransforms) {
  // Values that any arithmetic slip would show: -0, a subnormal, a NaN payload, an infinity.
  SetFillTable(standin::FillTableBuilder()
                   .Bitmap(1, -0.0f, std::numeric_limits<float>::denorm_min(), "a.png")
                   .Bitmap(2, FromBits(0x7fc12345), 3.4e38f, "b.png")
                   .Build());
  // params[4] is 0 again, so the NaN, the -0 and the 1.0 at index 3 do go through the
  // multiplication instead of being skipped.
  std::vector<float> params = {FromBits(0x7fc00001), -0.0f, 1.0f, 1e-45f, 0.0f};
  Add(standin::MakeEffect("Drop Shadow", params));
  Add(standin::MakeSettings({-0.0f, std::numeric_limits<float>::infinity(), 1e-45f, FromBits(0x7fc00002)}));
  const DrawingBytes before = Capture();
  const std::vector<const void*> transformed = NonSymbolTopLevel();
  RunScale("1");
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
  // This has to be a comparison of bytes: as floats, a NaN never equals itself and -0 equals 0, so
  // one would fail wrongly and the other would hide a lost sign.
  EXPECT_TRUE(SameDrawing(Capture(), before));
  EXPECT_EQ(UndoMarks(), 1u);
  EXPECT_EQ(TransformCalls(), transformed);
  EXPECT_EQ(CmdEnds(), 1);
}

// The sign reaches multiplied and divided values alike: the x of 1.1 becomes -2.75, the bitmap
// width of 10.5 becomes -26.25, and the per-unit 0.25 becomes -0.1.
TEST_F(ScaleDrawing, NegativeFactorIsAppliedAsGiven) {
  const DrawingBytes before = Capture();
  RunScale("-2.5");
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
  EXPECT_TRUE(SameDrawing(Capture(), Expected(before, -2.5f)));
  EXPECT_EQ(UndoMarks(), 1u);
}

TEST_F(ScaleDrawing, CancelChangesNothingAndSetsNoMark) {
  const DrawingBytes before = Capture();
  // No value at all stands for a cancelled prompt. An empty string is a different case: it accepts
  // the current factor.
  RunScale(std::nullopt);
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
  EXPECT_TRUE(SameDrawing(Capture(), before));
  EXPECT_EQ(UndoMarks(), 0u);
  EXPECT_TRUE(TransformCalls().empty());
  EXPECT_TRUE(Named("debug").empty());
  EXPECT_TRUE(Named("message").empty());
  EXPECT_EQ(CmdEnds(), 1);
}

class RefusedFactor : public ScaleDrawing, public testing::WithParamInterface<const char*> {};

// Zero would put every scaled point on the origin and divide the per-unit values by zero. The
// check therefore has to come before the undo mark, the transform and the effect pass, and the
// command must still end exactly once.
TEST_P(RefusedFactor, IsRefusedBeforeAnythingChanges) {
  const DrawingBytes before = Capture();
  RunScale(GetParam());
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
  EXPECT_TRUE(SameDrawing(Capture(), before));
  EXPECT_EQ(UndoMarks(), 0u);
  EXPECT_TRUE(TransformCalls().empty());
  EXPECT_TRUE(Named("debug").empty());
  const auto messages = Named("message");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0]["mode"], "error");
  EXPECT_EQ(messages[0]["text"], xp::text::kScaleFactorRefused);
  EXPECT_EQ(CmdEnds(), 1);
}

// 1e39 does not fit a float32: the host stores an infinity.
INSTANTIATE_TEST_SUITE_P(ZeroAndNotFinite, RefusedFactor,
                         testing::Values("0", "-0", "0.0", "nan", "inf", "-inf", "1e39", "-1e39"));

TEST_F(ScaleDrawing, RefusalLeavesTheNextRunWorking) {
  RunScale("0");
  EXPECT_EQ(UndoMarks(), 0u);
  // Captured after the refused run, so the expected bytes start from what that run left. Clearing
  // the events keeps its message and command end out of the second run's log.
  const DrawingBytes before = Capture();
  events.clear();
  RunScale("2");
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
  EXPECT_TRUE(SameDrawing(Capture(), Expected(before, 2.0f)));
  EXPECT_EQ(UndoMarks(), 1u);
}

// The factors 2, 2 and 0.25 multiply to 1: an x of 1.1 goes to 2.2, then 4.4, then back to 1.1.
// Each step is compared with the capture just before it, so a stale factor in any one part shows
// at that step.
TEST_F(ScaleDrawing, FactorIsKeptForTheNextRunsPromptUntilANewAnswerReplacesIt) {
  RunScale("2");
  const DrawingBytes afterFirst = Capture();
  events.clear();
  RunScale("");  // an empty answer takes what the buffer holds
  const auto prompts = Named("prompt");
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0]["current"], 2.0);
  const DrawingBytes afterSecond = Capture();
  EXPECT_TRUE(SameDrawing(afterSecond, Expected(afterFirst, 2.0f)));
  // Clearing the events did not reset this count: it covers the marks of both runs.
  EXPECT_EQ(UndoMarks(), 2u);
  // Every part of the scaling takes the new answer, none a factor kept from an earlier run.
  RunScale("0.25");
  EXPECT_TRUE(SameDrawing(Capture(), Expected(afterSecond, 0.25f)));
  EXPECT_EQ(UndoMarks(), 3u);
}

TEST_F(ScaleDrawing, EarlierMatrixDoesNotLeakIntoTheScale) {
  _CTMI2();
  // Leaves a scale of 3 by 5 behind. A command that built on it instead of starting afresh would
  // multiply x by 6 and y by 10 rather than both by 2.
  _CTMS2(3.0f, 5.0f);
  const DrawingBytes before = Capture();
  RunScale("2");
  EXPECT_TRUE(SameDrawing(Capture(), Expected(before, 2.0f)));
}

TEST_F(ScaleDrawing, UndoPutsTheDrawingBack) {
  const DrawingBytes before = Capture();
  RunScale("3");
  // Without this check the test would also pass if the scaling had done nothing and there were
  // nothing to undo.
  ASSERT_NE(Capture(), before);
  standin::RunLine(standin::Host::Get().session, "UNDO");
  EXPECT_TRUE(SameDrawing(Capture(), before));
  // Undoing takes the mark away with the changes, so none is left to undo to.
  EXPECT_EQ(UndoMarks(), 0u);
  ASSERT_EQ(Named("undo").size(), 1u);
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
}

using ScaleDrawingTables = ScalingTest;

// The second table does have entries, so the walk must pass all of them and still write nothing.
TEST_F(ScaleDrawingTables, EmptyOrBitmapFreeFillTableIsLeftAlone) {
  for (const standin::Bytes& table :
       {standin::EmptyFillTable(), standin::FillTableBuilder().Other(1, 1).Other(3, 2, 36).Other(0, 3).Build()}) {
    SetFillTable(table);
    RunScale("2");
    EXPECT_EQ(Capture().fillTable, table);
  }
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
}

TEST_F(ScaleDrawingTables, OnlyBitmapSizesChange) {
  const standin::Bytes table = standin::FillTableBuilder()
                                   .Bitmap(1, 1.1f, 2.2f, "@Bitmaps\\one.png")
                                   .Other(1, 2, 32)
                                   .Bitmap(900, 0.125f, 33.3f, "two.bmp")
                                   .Other(4, 3)
                                   .Build();
  SetFillTable(table);
  RunScale("1.3");
  const standin::Bytes after = Capture().fillTable;
  // The offsets are worked out by hand instead of through the host::fill accessors, so a mistake
  // in those cannot cancel itself out. The sizes fall at 28 and 32 for the first bitmap and at 109
  // and 113 for the second.
  standin::Bytes expected = table;
  // Entries from +16: the first bitmap (8 + 24 + 17 bytes: its name has 16 characters), the
  // other entry of 32 bytes, the second bitmap. Bitmap data begins 8 bytes into its entry, with
  // sizeX at +4 and sizeY at +8 from there.
  for (std::size_t dataAt : {std::size_t{16 + 8}, std::size_t{16 + 49 + 32 + 8}}) {
    for (std::size_t field : {4, 8}) {
      unsigned char* at = expected.data() + dataAt + field;
      WriteFloat(at, Product(ReadFloat(at), 1.3f));
    }
  }
  EXPECT_EQ(after, expected);
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
}

TEST_F(ScaleDrawingTables, EverySettingsRecordIsDivided) {
  const std::array<float, 4> values[] = {{1.0f, 2.0f, 3.0f, 4.0f}, {0.1f, 7.7f, -5.0f, 1e-30f}, {9.9f, 0.3f, 1e30f, 6.0f}};
  std::vector<standin::Record*> records;
  std::vector<standin::Bytes> before;
  for (const auto& v : values) {
    records.push_back(Add(standin::MakeSettings(v, "WW2IA", 1.0f, "TEXT*")));
    before.push_back(records.back()->memory->Copy());
  }
  RunScale("3.3");
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
  for (std::size_t r = 0; r < records.size(); ++r) {
    // Starting from the whole earlier record means that the texts and the style value must survive
    // too, and not just that the four quotients are right.
    standin::Bytes expected = before[r];
    for (std::size_t i = 0; i < 4; ++i)
      WriteFloat(expected.data() + host::settings::kPerUnitValuesOffset + 4 * i, Quotient(values[r][i], 3.3f));
    EXPECT_EQ(records[r]->memory->Copy(), expected) << "settings record " << r;
  }
}

// The name is written whether or not it is known, but only an exact match is scaled. "Lens Flare"
// and "drop shadow" have params[4] at 0 like the first record, so their name alone keeps them
// unchanged.
TEST_F(ScaleDrawingTables, EveryEffectNameGoesToTheDebuggerOutput) {
  const std::vector<float> params = {5.0f, 6.0f, 7.0f, 8.0f, 0.0f};
  Add(standin::MakeEffect("Drop Shadow", params));
  standin::Record* unknown = Add(standin::MakeEffect("Lens Flare", params));
  standin::Record* wrongCase = Add(standin::MakeEffect("drop shadow", params));
  Add(standin::MakeSymbol());  // not an effect: nothing written
  const standin::Bytes unknownBefore = unknown->memory->Copy();
  const standin::Bytes wrongCaseBefore = wrongCase->memory->Copy();
  RunScale("2");
  std::vector<std::string> texts;
  for (const auto& e : Named("debug")) texts.push_back(e["text"]);
  EXPECT_EQ(texts, (std::vector<std::string>{"Drop Shadow", "Lens Flare", "drop shadow"}));
  EXPECT_EQ(unknown->memory->Copy(), unknownBefore);
  EXPECT_EQ(wrongCase->memory->Copy(), wrongCaseBefore);
}

TEST_F(ScaleDrawingTables, UnterminatedEffectNameIsWrittenUpToItsField) {
  standin::Bytes b = standin::MakeEffect("", {});
  // Fills the whole name field and leaves no terminating zero, so whoever reads the name has to
  // stop at the field's width.
  std::memset(b.data() + host::effect::Name::offset, 'n', host::effect::Name::width);
  WriteFloat(b.data() + host::effect::kParamsOffset, 4.0f);
  Add(b);
  RunScale("2");
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
  ASSERT_EQ(Named("debug").size(), 1u);
  EXPECT_EQ(Named("debug")[0]["text"], std::string(host::effect::Name::width, 'n'));
}

}  // namespace
