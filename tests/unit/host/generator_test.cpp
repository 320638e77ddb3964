// The drawing generator: the same seed gives the same bytes, every record and fill style table
// it makes is one the host can hold (so a fault on it is a command's), and each mix holds the
// families and near misses it promises.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>

#include "host/drawings/drawing_file.h"
#include "host/drawings/drawing_store.h"
#include "host/drawings/generator.h"
#include "host/session/host_root.h"

namespace {

// Drawings are generated into the store of the one shared host, then judged in two ways: by the
// host's own checks on records and fill tables, and by the summary the generator fills in. A
// typical test generates a drawing, walks its lists down through the sub-lists, and compares
// counts, names and bytes with what the mix must hold. Tests that loop over seeds destroy a
// drawing before making the next. The fixture resets the host first and restores the guard page
// setting last, because both outlive a single test. Parsing of the generator's text argument is
// tested without a drawing.
standin::DrawingStore& Store() { return standin::Host::Get().store; }

using standin::GeneratorMix;
using standin::GeneratorOptions;

class GeneratorTest : public testing::Test {
 protected:
  void SetUp() override {
    standin::Host::Get().Reset();
    // Set after Reset, so that it holds whatever value Reset leaves in the flag.
    Store().guardPages = false;
  }
  // The same-seed and mixed-drawing tests do not destroy their drawings, so the store is cleared
  // here. The flag belongs to the shared host and would otherwise stay off for later tests in the
  // process.
  void TearDown() override {
    Store().Clear();
    Store().guardPages = true;
  }

  static GeneratorOptions Options(std::uint32_t seed, std::size_t size, GeneratorMix mix) {
    GeneratorOptions o;
    o.seed = seed;
    o.size = size;
    o.mix = mix;
    return o;
  }

  // Every record with its depth, depth first.
  static void Walk(host::ListHandle list, int depth, const std::function<void(const standin::Record&, int)>& visit) {
    for (standin::Record* r : Store().Entities(list)) {
      // A record is visited before the records below it, and its next sibling comes after its
      // whole sub-list.
      visit(*r, depth);
      if (r->subList) Walk(r->subList, depth + 1, visit);
    }
  }
};

TEST_F(GeneratorTest, TheSameSeedGivesTheSameDrawingAndAnotherSeedAnother) {
  for (GeneratorMix mix : {GeneratorMix::Mixed, GeneratorMix::Fuzz}) {
    // All three drawings go into the same store without a clear between them, so a and b being
    // equal also shows that an earlier drawing does not influence the next.
    const auto a = standin::CaptureDrawing(Store(), standin::GenerateDrawing(Store(), Options(42, 150, mix)));
    const auto b = standin::CaptureDrawing(Store(), standin::GenerateDrawing(Store(), Options(42, 150, mix)));
    const auto c = standin::CaptureDrawing(Store(), standin::GenerateDrawing(Store(), Options(43, 150, mix)));
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
  }
}

TEST_F(GeneratorTest, EveryRecordAndFillTableIsOneTheHostCanHold) {
  for (GeneratorMix mix : {GeneratorMix::Mixed, GeneratorMix::Fuzz})
    for (std::uint32_t seed = 1; seed <= 30; ++seed) {
      // Declared inside the loop so that one drawing's counts do not carry over into the next.
      standin::GeneratedSummary summary;
      const host::ListHandle top = standin::GenerateDrawing(Store(), Options(seed, 120, mix), &summary);
      std::size_t records = 0;
      Walk(top, 0, [&](const standin::Record& r, int) {
        ++records;
        const standin::Bytes bytes = r.memory->Copy();
        EXPECT_EQ(standin::RecordProblem(bytes), "") << "seed " << seed;
        // A texture effect's path is terminated inside the record.
        if (host::entity::Kind::read(bytes.data()) == host::entity::kSpecial && bytes.size() >= 931 &&
            host::entity::Tag::read(bytes.data()) == host::entity::kCustomTag &&
            host::entity::SubKind::read(bytes.data()) == host::effect::kSubKind) {
          // Built from address and length rather than as a C string, because the fuzz mix also
          // makes effect names that fill their field without a terminator.
          const std::string name(host::effect::Name::address(bytes.data()), host::effect::Name::length(bytes.data()));
          for (const std::string& texture : standin::TextureEffectNames()) {
            if (name != texture) continue;
            // The search runs from the start of the path to the end of the record. A null result
            // would mean that reading the path as a C string runs past the record.
            EXPECT_NE(std::memchr(bytes.data() + host::effect::kTexturePathOffset, 0,
                                  bytes.size() - host::effect::kTexturePathOffset),
                      nullptr);
          }
        }
      });
      // The walk counts records at all depths, so this is the total including sub-lists, unlike
      // summary.topLevel.
      EXPECT_EQ(records, summary.records);
      const standin::Bytes table = Store().DrawingOf(top)->fillTable->Copy();
      EXPECT_EQ(standin::FillTableProblem(table), "") << "seed " << seed;
      // The summary's fill style entries are the table's, and in the mixed drawing each bitmap
      // fill's sizes lie in its own entry after the fields every entry has (the fuzz mix also
      // has bitmap fills whose sizes lie elsewhere, which the loader accepts all the same).
      std::size_t at = host::fill::kFirstEntry;
      for (const standin::GeneratedFillEntry& e : summary.fillEntries) {
        // Entries must follow one another without gaps: if the first is 40 bytes long, the second
        // starts at kFirstEntry + 40. This is an ASSERT because the reads below use the same
        // position and mean nothing once it is wrong.
        ASSERT_EQ(e.at, at);
        EXPECT_EQ(host::fill::Length::read(table.data() + at), e.length);
        if (e.kind == host::fill::kBitmap && mix == GeneratorMix::Mixed) {
          EXPECT_GE(e.dataOffset + host::fill::SizeX::offset, 8);
          // The length is cast to a signed type because dataOffset can be negative, and an
          // unsigned comparison would turn a negative sum into a huge one.
          EXPECT_LE(e.dataOffset + host::fill::SizeY::end, static_cast<long>(e.length));
        }
        at += e.length;
      }
      // A zero length word ends the table. With no entries, the position is still kFirstEntry and
      // the same check applies.
      EXPECT_EQ(host::fill::Length::read(table.data() + at), 0u);
      Store().Destroy(top);
    }
}

TEST_F(GeneratorTest, TheMixedDrawingHoldsEveryFamilyAndTheNearMisses) {
  standin::GeneratedSummary summary;
  const host::ListHandle top = standin::GenerateDrawing(Store(), Options(7, 1500, GeneratorMix::Mixed), &summary);
  for (const char* family : {"note", "symbol", "group", "marker", "effect", "image", "settings", "special", "coast", "geometry"})
    EXPECT_GT(summary.families[family], 0u) << family;
  EXPECT_GE(summary.depth, 3);
  // The requested size counts the top list alone; records in sub-lists come on top of it.
  EXPECT_EQ(summary.topLevel, 1500u);
  // count does not insert, so it must come before the [] lookup of the same layer below, which
  // would create a missing entry and make this check pass.
  EXPECT_TRUE(summary.layers.count("COAST/SEA"));
  EXPECT_TRUE(summary.layers.count("BACKGROUND"));

  std::set<std::string> noteNames, effectNames;
  int coastWith78 = 0, coastWithout = 0, notesInSubLists = 0;
  const std::int32_t coast = summary.layers["COAST/SEA"];
  Walk(top, 0, [&](const standin::Record& r, int depth) {
    const unsigned char* b = r.data();
    const std::uint8_t kind = host::entity::Kind::read(b);
    if (kind == host::entity::kNote) {
      noteNames.insert(std::string(host::note::Name::address(b), host::note::Name::length(b)));
      if (depth > 0) ++notesInSubLists;
    }
    if (kind == host::entity::kSpecial && host::entity::Tag::read(b) == host::entity::kCustomTag &&
        host::entity::SubKind::read(b) == host::effect::kSubKind)
      effectNames.insert(std::string(host::effect::Name::address(b), host::effect::Name::length(b)));
    if (kind == host::entity::kLayerMovable && host::entity::Layer::read(b) == coast)
      (host::entity::Byte7::read(b) == 78 ? coastWith78 : coastWithout) += 1;
    // Nothing the records do not name carries anything in this mix.
    for (std::size_t i : {5u, 6u, 8u, 9u, 10u, 11u, 14u, 15u, 16u, 17u, 20u, 27u}) EXPECT_EQ(b[i], 0) << "byte +" << i;
  });
  for (const char* name : {"Template", "Template 2", "TEMPLATE", "OnOpenMacro", "OnNewMacro", "Copyright", "Copyrights",
                           "Map Style", "Resize", "Products Required", "Contact Information"})
    EXPECT_TRUE(noteNames.count(name)) << name;
  EXPECT_GT(notesInSubLists, 0);
  int known = 0;
  // The set holds a name once, so this adds 0 or 1 per known name: forty records of one effect
  // still count as one.
  for (const std::string& name : standin::KnownEffectNames()) known += effectNames.count(name);
  EXPECT_GE(known, 12);
  // Near misses: names that are not exactly a known one.
  int near = 0;
  // The begin and end compared here come from separate calls, so KnownEffectNames must return a
  // reference to one container, not a fresh copy.
  for (const std::string& name : effectNames)
    near += std::find(standin::KnownEffectNames().begin(), standin::KnownEffectNames().end(), name) ==
            standin::KnownEffectNames().end();
  EXPECT_GT(near, 3);
  EXPECT_GT(coastWith78, 0);
  EXPECT_GT(coastWithout, 0);
}

TEST_F(GeneratorTest, TheFuzzMixHoldsRandomKindsLongNamesAndUnterminatedFields) {
  int unterminatedNames = 0, unterminatedEffects = 0, longPaths = 0, emptyTables = 0, random = 0;
  // Bitmap fills whose sizes lie outside their entry's own data: on its length word (offset -8),
  // over its fixed fields (0 to 3), before the entry (further back).
  int onLength = 0, overFixed = 0, before = 0;
  // The counters add up over twenty drawings, since a single one need not hold all the oddities.
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    standin::GeneratedSummary summary;
    const host::ListHandle top = standin::GenerateDrawing(Store(), Options(seed, 150, GeneratorMix::Fuzz), &summary);
    random += static_cast<int>(summary.families["random"]);
    emptyTables += summary.fillEntries.empty();
    for (const standin::GeneratedFillEntry& e : summary.fillEntries) {
      if (e.kind != host::fill::kBitmap) continue;
      // An offset of -8 counts in onLength, 2 in overFixed and -12 in before. Offsets such as -4
      // or 40 count in none of them.
      onLength += e.dataOffset == -8;
      overFixed += e.dataOffset >= 0 && e.dataOffset < 4;
      before += e.dataOffset < -8;
    }
    Walk(top, 0, [&](const standin::Record& r, int) {
      const unsigned char* b = r.data();
      const std::uint8_t kind = host::entity::Kind::read(b);
      if (kind == host::entity::kNote && !host::note::Name::terminated(b)) ++unterminatedNames;
      if (kind == host::entity::kSpecial && r.size() >= 931 && host::entity::Tag::read(b) == host::entity::kCustomTag &&
          host::entity::SubKind::read(b) == host::effect::kSubKind && !host::effect::Name::terminated(b))
        ++unterminatedEffects;
      // strnlen stops at the end of the record, so a path without a terminator counts with its
      // length up to there.
      if (kind == host::entity::kSpecial && host::entity::Tag::read(b) == host::entity::kCustomTag &&
          host::entity::SubKind::read(b) == host::image::kSubKind &&
          strnlen(reinterpret_cast<const char*>(b) + host::image::kPathOffset, r.size() - host::image::kPathOffset) >= 259)
        ++longPaths;
    });
    Store().Destroy(top);
  }
  EXPECT_GT(random, 0);
  EXPECT_GT(unterminatedNames, 0);
  EXPECT_GT(unterminatedEffects, 0);
  EXPECT_GT(longPaths, 0);
  EXPECT_GT(emptyTables, 0);
  EXPECT_GT(onLength, 0);
  EXPECT_GT(overFixed, 0);
  EXPECT_GT(before, 0);
}

TEST(GeneratorArgument, ParsesSeedSizeAndMixAndRefusesAnythingElse) {
  std::string why;
  const auto full = standin::ParseGeneratorArgument("12:300:fuzz", &why);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->seed, 12u);
  EXPECT_EQ(full->size, 300u);
  EXPECT_EQ(full->mix, GeneratorMix::Fuzz);
  // The largest 32-bit seed is accepted; one more, 4294967296, is among the refused arguments
  // below.
  const auto seedOnly = standin::ParseGeneratorArgument("4294967295", &why);
  ASSERT_TRUE(seedOnly);
  EXPECT_EQ(seedOnly->seed, 4294967295u);
  // Omitted fields take their defaults, and the text form writes them out in full.
  EXPECT_EQ(standin::GeneratorArgument(*seedOnly), "4294967295:200:mixed");
  // An empty size, as in "1:", is refused rather than given the default, and so are a third field
  // that names no mix, a fourth field and a size that is too large.
  for (const char* bad : {"", "x", "-1", "4294967296", "1:", "1:2:3", "1:2:mixed:4", "1:99999999"}) {
    // Cleared for each argument, so that a reason left by the previous refusal cannot satisfy the
    // check.
    why.clear();
    EXPECT_FALSE(standin::ParseGeneratorArgument(bad, &why)) << bad;
    EXPECT_FALSE(why.empty()) << bad;
  }
}

}  // namespace
