// The add-on table as read from "@ImageReport.xml".
#include "image_report/addon_table.h"
#include "plugin/message_texts.h"
#include "unit/data_folder_fixture.h"

namespace {

// The part of an AddonEntry that the cases compare. The defaulted == works member by member, so
// the order of prefixes counts, as does the order of add-ons in a vector of these.
struct Addon {
  std::string name;
  std::vector<std::string> prefixes;
  bool operator==(const Addon&) const = default;
};

// Leaves used and files out of the comparison but checks them on the way: a freshly loaded entry
// is not yet used and holds no files.
std::vector<Addon> Simplified(const xp::AddonTable& table) {
  std::vector<Addon> out;
  for (const xp::AddonEntry& e : table) {
    EXPECT_FALSE(e.used);
    EXPECT_TRUE(e.files.empty());
    out.push_back({e.name, e.prefixes});
  }
  return out;
}

// gtest finds this by argument type, so it has to stay in the type's namespace. The brackets make
// leading and trailing spaces of a prefix visible in a failure.
void PrintTo(const Addon& a, std::ostream* os) {
  *os << "{" << a.name << ":";
  for (const auto& p : a.prefixes) *os << " [" << p << "]";
  *os << "}";
}

// One configuration and the table it must give. The XML is a std::string because some cases build
// it from repeated characters.
struct ConfigCase {
  const char* title;
  std::string xml;
  std::vector<Addon> expected;
};

void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.title; }

class AddonTableRead : public DataFolderTest, public testing::WithParamInterface<ConfigCase> {};

// WriteConfig comes first because LoadAddonTable takes no argument and reads the file that is
// there when it is called. An empty expected table is still a good read here: no error may be
// shown, unlike in AddonTableUnreadable.
TEST_P(AddonTableRead, ReadsTheTableWithoutAMessage) {
  WriteConfig(GetParam().xml);
  const xp::AddonTable table = xp::LoadAddonTable();
  EXPECT_EQ(Simplified(table), GetParam().expected);
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
}

const std::string kLong(300, 'p');  // a prefix text far longer than 261 characters

INSTANTIATE_TEST_SUITE_P(
    Cases, AddonTableRead,
    testing::Values(
        ConfigCase{"two prefixes give raw and backslash forms in order",
                   "<addons><addon name=\"A\"><prefix>ab</prefix><prefix>c</prefix></addon></addons>",
                   {{"A", {"ab", "a\\b", "c", "c\\"}}}},
        ConfigCase{"add-ons keep file order, same names stay separate entries",
                   "<x><addon name=\"B\"><prefix>b</prefix></addon><other/><addon name=\"A\"/>"
                   "<addon name=\"B\"><prefix>q</prefix></addon></x>",
                   {{"B", {"b", "b\\"}}, {"A", {}}, {"B", {"q", "q\\"}}}},
        ConfigCase{"an XML declaration ahead of the container is taken as the container",
                   "<?xml version=\"1.0\"?>\n<addons><addon name=\"A\"><prefix>a</prefix></addon></addons>", {}},
        ConfigCase{"a comment ahead of the container is taken as the container",
                   "<!-- products --><addons><addon name=\"A\"><prefix>a</prefix></addon></addons>", {}},
        ConfigCase{"a container without addon elements", "<addons><product name=\"A\"/></addons>", {}},
        ConfigCase{"element and attribute names in another case are not read",
                   "<addons><Addon name=\"A\"><prefix>a</prefix></Addon>"
                   "<addon name=\"B\"><Prefix>b</Prefix><prefix>c</prefix></addon>"
                   "<addon Name=\"C\"><prefix>x</prefix></addon></addons>",
                   {{"B", {"c", "c\\"}}}},
        // After the right ones, as well as before them: a walk that took any next sibling would
        // pick these up.
        ConfigCase{"elements of other names or cases after the right ones are not read",
                   "<addons><addon name=\"A\" Name=\"X\" names=\"Y\"><prefix>a</prefix><Prefix>P</Prefix>"
                   "<prefixes>Q</prefixes><note>N</note><PREFIX>R</PREFIX></addon>"
                   "<Addon name=\"B\"><prefix>b</prefix></Addon><product name=\"C\"><prefix>c</prefix></product>"
                   "<ADDON name=\"D\"><prefix>d</prefix></ADDON><addons name=\"E\"><prefix>e</prefix></addons></addons>",
                   {{"A", {"a", "a\\"}}}},
        ConfigCase{"only the first container is read",
                   "<addons><addon name=\"A\"><prefix>a</prefix></addon></addons>"
                   "<addons><addon name=\"B\"><prefix>b</prefix></addon></addons>",
                   {{"A", {"a", "a\\"}}}},
        ConfigCase{"leading and trailing spaces belong to the prefix",
                   "<addons><addon name=\" A \"><prefix>  @Tex </prefix></addon></addons>",
                   {{" A ", {"  @Tex ", " \\ @Tex "}}}},
        ConfigCase{"character entities are decoded, other attributes and children ignored",
                   "<addons><addon id=\"7\" name=\"Fish &amp; Chips\"><note>n</note>"
                   "<prefix>&lt;f&gt;</prefix><prefix><![CDATA[@C\\d]]></prefix></addon></addons>",
                   {{"Fish & Chips", {"<f>", "<\\f>", "@C\\d", "@\\C\\d"}}}},
        ConfigCase{"a long prefix keeps its length raw; its backslash form stops at 262",
                   "<addons><addon name=\"L\"><prefix>" + kLong + "</prefix></addon></addons>",
                   {{"L", {kLong, "p\\" + std::string(260, 'p')}}}},
        ConfigCase{"a prefix of 261 characters keeps all of them in both forms",
                   "<addons><addon name=\"L\"><prefix>" + std::string(261, 'p') + "</prefix></addon></addons>",
                   {{"L", {std::string(261, 'p'), "p\\" + std::string(260, 'p')}}}},
        // Decided here: an add-on needs a name to be shown, so one without (or with an empty one)
        // is left out of the table.
        ConfigCase{"an add-on without a name or with an empty name is skipped",
                   "<addons><addon><prefix>a</prefix></addon><addon name=\"\"><prefix>b</prefix></addon>"
                   "<addon name=\"C\"><prefix>c</prefix></addon></addons>",
                   {{"C", {"c", "c\\"}}}},
        // Decided here: a prefix needs text of at least one character as its first child; an
        // empty prefix would claim every file.
        ConfigCase{"prefixes without text as their first child are skipped, the others kept",
                   "<addons><addon name=\"A\"><prefix/><prefix></prefix><prefix><![CDATA[]]></prefix>"
                   "<prefix><!-- c -->x</prefix><prefix><b>y</b></prefix><prefix>ok</prefix></addon></addons>",
                   {{"A", {"ok", "o\\k"}}}},
        ConfigCase{"an unknown entity is kept as written",
                   "<addons><addon name=\"A&nope;\"><prefix>&x;</prefix></addon></addons>",
                   {{"A&nope;", {"&x;", "&\\x;"}}}},
        ConfigCase{"white space alone is no prefix", "<addons><addon name=\"A\"><prefix> \t </prefix></addon></addons>",
                   {{"A", {}}}},
        ConfigCase{"only the first child text counts", "<addons><addon name=\"A\"><prefix>ab<!-- c -->cd</prefix></addon></addons>",
                   {{"A", {"ab", "a\\b"}}}},
        ConfigCase{"bytes of the host's code page pass through unchanged",
                   "<addons><addon name=\"Caf\xE9\"><prefix>\xC9t\xE9</prefix></addon></addons>",
                   {{"Caf\xE9", {"\xC9t\xE9", "\xC9\\t\xE9"}}}}));

struct BadConfig {
  const char* title;
  std::string bytes;
};

void PrintTo(const BadConfig& c, std::ostream* os) { *os << c.title; }

class AddonTableUnreadable : public DataFolderTest, public testing::WithParamInterface<BadConfig> {};

TEST_P(AddonTableUnreadable, ShowsTheErrorOnceAndGivesAnEmptyTable) {
  WriteConfig(GetParam().bytes);
  EXPECT_TRUE(xp::LoadAddonTable().empty());
  // The one-element vector demands both the right text and a single message. LoadAddonTable shows
  // it by itself; its caller gets just an empty table.
  EXPECT_EQ(Errors(), std::vector<std::string>{xp::text::kImageReportConfigError});
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
}

// Builds well-formed XML: depth 2 gives one n element inside another, after a valid add-on. Only
// the depth can therefore make the file unreadable, and the add-on ahead of it must not survive in
// the table.
std::string Nested(int depth) {
  std::string xml = "<addons><addon name=\"A\"><prefix>a</prefix></addon>";
  for (int i = 0; i < depth; ++i) xml += "<n>";
  for (int i = 0; i < depth; ++i) xml += "</n>";
  return xml + "</addons>";
}

// The unclosed container holds a complete add-on, yet the table must stay empty: nothing ahead of
// the error is kept. The binary case gives its length, 6, because its first byte is zero and a
// plain literal would end there as an empty string.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddonTableUnreadable,
    testing::Values(BadConfig{"empty file", ""}, BadConfig{"only white space", " \r\n\t"},
                    BadConfig{"truncated", "<addons><addon name=\"A\"><prefix>a</pre"},
                    BadConfig{"unclosed container", "<addons><addon name=\"A\"><prefix>a</prefix></addon>"},
                    BadConfig{"mismatched tags", "<addons><addon name=\"A\"></prefix></addons>"},
                    BadConfig{"attribute without quotes", "<addons><addon name=A/></addons>"},
                    BadConfig{"binary bytes", std::string("\x00\x01\x02<\xff\xfe", 6)},
                    BadConfig{"nested far deeper than any configuration", Nested(5000)}));

using AddonTableFile = DataFolderTest;

// A missing file is treated like an unreadable one: the same message once, and an empty table.
TEST_F(AddonTableFile, MissingConfigurationShowsTheErrorOnce) {
  RemoveConfig();
  EXPECT_TRUE(xp::LoadAddonTable().empty());
  EXPECT_EQ(Errors(), std::vector<std::string>{xp::text::kImageReportConfigError});
}

// No table is kept between loads: after the file is rewritten, the second load gives two entries
// instead of one. An add-on without prefixes still counts as an entry.
TEST_F(AddonTableFile, ConfigurationIsReadAfreshAtEachLoad) {
  WriteConfig("<a><addon name=\"One\"/></a>");
  ASSERT_EQ(xp::LoadAddonTable().size(), 1u);
  WriteConfig("<a><addon name=\"One\"/><addon name=\"Two\"/></a>");
  EXPECT_EQ(xp::LoadAddonTable().size(), 2u);
}

// A plain TEST, since BackslashForm works on a string alone and needs neither the host nor a data
// folder.
TEST(BackslashForm, PutsABackslashAfterTheFirstCharacter) {
  EXPECT_EQ(xp::BackslashForm("abc"), "a\\bc");
  EXPECT_EQ(xp::BackslashForm("x"), "x\\");
  EXPECT_EQ(xp::BackslashForm("@Textures"), "@\\Textures");
  // 262 characters and the backslash would make 263, so the last one is dropped to stay at the
  // limit of 262.
  EXPECT_EQ(xp::BackslashForm(std::string(262, 'q')).size(), 262u);
}

}  // namespace
