#include <optional>
#include <vector>

#include "plugin/commands.h"
#include "unit/host_fixture.h"

namespace {

class SymbolCountTest : public HostTest {
 protected:
  // A symbol whose sub-list holds these entities; nullopt: a symbol that owns no sub-list.
  void AddSymbol(std::optional<std::vector<standin::Bytes>> contents, host::ListHandle list = 0) {
    standin::Record* symbol = Add(standin::MakeSymbol(), list);
    if (!contents) return;
    const host::ListHandle sub = SubListOf(symbol);
    for (const standin::Bytes& e : *contents) Add(e, sub);
  }
  void AddSymbolMarkedWith(std::uint32_t flags) { AddSymbol(std::vector<standin::Bytes>{standin::MakeSymbolFlags(flags)}); }

  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const auto& m : Named("message")) {
      EXPECT_EQ(m["mode"], "info");
      texts.push_back(m["text"]);
    }
    return texts;
  }
  static std::string Counts(int symbols, int varicolor) {
    return "Symbol Count: " + std::to_string(symbols) + "\nVaricolor Count: " + std::to_string(varicolor);
  }
};

TEST_F(SymbolCountTest, ThreeSymbolsOneVaricolorOneLeftOutOneWithoutMarker) {
  AddSymbolMarkedWith(1u << 13);
  AddSymbolMarkedWith((1u << 15) | (1u << 2));
  AddSymbol(std::vector<standin::Bytes>{standin::MakeGeometry(2, {{0, 0}, {1, 1}})});
  Run(xp::SymbolCount, {}, "SYMCOUNT");
  Run(xp::SymbolCount, {}, "SYMCOUNT");
  // Both runs show the same numbers: each starts the counters at 0.
  EXPECT_EQ(Messages(), (std::vector<std::string>{Counts(1, 1), Counts(1, 1)}));
  EXPECT_EQ(Named("cmdend").size(), 2u);
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
}

struct MarkerCase {
  const char* what;
  std::vector<std::uint32_t> markers;  // flag words of the markers in one symbol's sub-list
  int symbols;
  int varicolor;
};

void PrintTo(const MarkerCase& c, std::ostream* os) { *os << c.what; }

class MarkerTest : public SymbolCountTest, public testing::WithParamInterface<MarkerCase> {};

TEST_P(MarkerTest, FirstTellingMarkerClassifiesTheSymbol) {
  std::vector<standin::Bytes> contents;
  for (std::uint32_t flags : GetParam().markers) contents.push_back(standin::MakeSymbolFlags(flags));
  AddSymbol(contents);
  Run(xp::SymbolCount, {}, "SYMCOUNT");
  EXPECT_EQ(Messages(), (std::vector<std::string>{Counts(GetParam().symbols, GetParam().varicolor)}));
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
}

INSTANTIATE_TEST_SUITE_P(
    Flags, MarkerTest,
    testing::Values(MarkerCase{"bit2", {0x4}, 0, 1}, MarkerCase{"bit13", {0x2000}, 0, 1},
                    MarkerCase{"bit0", {0x1}, 1, 0}, MarkerCase{"none", {0x0}, 1, 0},
                    MarkerCase{"bit15", {0x8000}, 0, 0}, MarkerCase{"bit15and13", {0xA000}, 0, 0},
                    MarkerCase{"allBits", {0xFFFFFFFF}, 0, 0},
                    // a marker that says nothing lets the walk go on to the next one
                    MarkerCase{"plainThenVaricolor", {0x1, 0x4}, 0, 1},
                    // the first telling marker ends the walk: a later one is never read
                    MarkerCase{"varicolorThenHidden", {0x4, 0x8000}, 0, 1},
                    MarkerCase{"hiddenThenVaricolor", {0x8000, 0x4}, 0, 0},
                    MarkerCase{"varicolorTwice", {0x4, 0x2000}, 0, 1}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(SymbolCountTest, SymbolsWithoutSubListOrWithAnEmptyOneArePlain) {
  AddSymbol(std::nullopt);
  AddSymbol(std::vector<standin::Bytes>{});
  Run(xp::SymbolCount, {}, "SYMCOUNT");
  EXPECT_EQ(Messages(), (std::vector<std::string>{Counts(2, 0)}));
}

TEST_F(SymbolCountTest, OnlyTheMarkerFamilyClassifies) {
  // Same tag place, other tag or sub-kind, or another kind: none of them is a marker.
  standin::Bytes customWithMarkerSubKind = standin::MakeSpecial(host::entity::kCustomTag, host::symbol_flags::kSubKind, 37);
  host::symbol_flags::Flags::write(customWithMarkerSubKind.data(), 0x4);
  standin::Bytes otherSubKind = standin::MakeSpecial(host::entity::kSymbolFlagsTag, 0x60, 37);
  host::symbol_flags::Flags::write(otherSubKind.data(), 0x4);
  standin::Bytes geometryWithMarkerBytes = standin::MakeSymbolFlags(0x4);
  host::entity::Kind::write(geometryWithMarkerBytes.data(), 3);
  AddSymbol(std::vector<standin::Bytes>{customWithMarkerSubKind, otherSubKind, geometryWithMarkerBytes});
  Run(xp::SymbolCount, {}, "SYMCOUNT");
  EXPECT_EQ(Messages(), (std::vector<std::string>{Counts(1, 0)}));
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
}

TEST_F(SymbolCountTest, OnlySymbolsOfTheWalkedListCount) {
  // The stand-in's walk delivers the top level only; the callbacks descend from a symbol into
  // its own contents and no further, so neither a symbol inside another entity's sub-list nor a
  // symbol nested in a symbol is counted. A marker at the top level classifies nothing.
  standin::Record* group = Add(standin::MakeGeometry(2, {}));
  AddSymbol(std::vector<standin::Bytes>{}, SubListOf(group));
  standin::Record* outer = Add(standin::MakeSymbol());
  AddSymbol(std::vector<standin::Bytes>{standin::MakeSymbolFlags(0x4)}, SubListOf(outer));
  Add(standin::MakeSymbolFlags(0x8000));
  Run(xp::SymbolCount, {}, "SYMCOUNT");
  EXPECT_EQ(Messages(), (std::vector<std::string>{Counts(1, 0)}));
}

TEST_F(SymbolCountTest, EmptyDrawingShowsTwoZerosAndChangesNothing) {
  Add(standin::MakeNote("Copyright", "x"));
  const standin::Bytes before = Entities()[0]->memory->Copy();
  Run(xp::SymbolCount, {}, "SYMCOUNT");
  EXPECT_EQ(Messages(), (std::vector<std::string>{Counts(0, 0)}));
  EXPECT_EQ(Entities()[0]->memory->Copy(), before);
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
}

}  // namespace
