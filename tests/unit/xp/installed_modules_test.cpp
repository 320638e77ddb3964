// LoadInstalledModules against the stand-in host's _FullFileName and _FormSt, on module files
// written into a data folder of the test's own.
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "host/api/files.h"
#include "module_manager/installed_modules.h"
#include "module_manager/module_manager.h"
#include "plugin/commands.h"
#include "plugin/message_texts.h"
#include "temp_folder.h"
#include "unit/host_fixture.h"

namespace {

// Run starts this as a host command, so it calls CmdEnd itself. The load returns nothing here; its
// result stays in the list that InstalledModules gives, which Load reads afterwards.
std::uint32_t XP_HOSTCALL LoadModules() {
  xp::LoadInstalledModules();
  CmdEnd();
  return 0;
}

// A copy of one loaded entry with its texts as std::string, so whole lists compare by value. The
// tests fill it by position: updatecheckurl comes before updateurl, so swapping the two members
// would swap the expected values without a compile error.
struct Record {
  std::string name, description;
  std::int32_t version;
  std::string updatecheckurl, updateurl;
  bool operator==(const Record&) const = default;
};
// GoogleTest prints a mismatching list through this, in the same order as the braces in the tests.
std::ostream& operator<<(std::ostream& o, const Record& r) {
  return o << "{\"" << r.name << "\", \"" << r.description << "\", " << r.version << ", \"" << r.updatecheckurl
           << "\", \"" << r.updateurl << "\"}";
}

// Each text of a record must lie NUL-terminated inside its field.
template <std::size_t N>
std::string FieldText(const char (&field)[N]) {
  // The search stops at N bytes, so a full field is never read past its end. The failure is not
  // fatal: the text is then all N bytes, and the comparison in the test still runs.
  const void* nul = std::memchr(field, 0, N);
  EXPECT_NE(nul, nullptr) << "a field without its terminator";
  return nul ? std::string(field) : std::string(field, N);
}

class ModuleFiles : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // Must be read before the folder is replaced below, or TearDown would put the temporary folder
    // back instead of the host's own.
    saved_ = standin::DataFolder();
    installed_ = data_.Folder("System\\ModuleManager\\Installed");
    standin::DataFolder() = data_.root();
  }
  void TearDown() override {
    standin::DataFolder() = saved_;
    HostTest::TearDown();
  }

  // Binary mode keeps line ends and zero bytes as given. An existing file of that name is
  // replaced, which lets a test rewrite m.module in a loop. The stream is a temporary that closes
  // at the end of the statement, so the bytes are written out before a Load that follows.
  void Add(const std::string& file, const std::string& bytes) {
    std::ofstream(installed_ / file, std::ios::binary) << bytes;
  }

  // Runs the load as a command and copies the entries in list order. Violations are checked on
  // each call, so a test that loads several times learns which load caused one.
  std::vector<Record> Load() {
    Run(LoadModules);
    EXPECT_EQ(Violations(), 0) << ViolationTexts();
    std::vector<Record> records;
    for (const xp::ModuleInfo& m : xp::InstalledModules())
      records.push_back({FieldText(m.name), FieldText(m.description), m.version, FieldText(m.updatecheckurl),
                         FieldText(m.updateurl)});
    return records;
  }

  // Goes through every message, not just the expected ones: a message of another mode or text
  // fails the test as well as being counted. A result of 0 therefore means that no message was
  // shown at all.
  int LoadErrors() const {
    int n = 0;
    for (const auto& m : Named("message")) {
      EXPECT_EQ(m["mode"], "error");
      EXPECT_EQ(m["text"], xp::text::kModuleLoadError);
      ++n;
    }
    return n;
  }

  // Being a member, it is created before SetUp and destroyed after TearDown, so the host has its
  // old folder back before this one goes.
  TempFolder data_;
  std::filesystem::path installed_;

 private:
  std::string saved_;
};

TEST_F(ModuleFiles, AllFiveValuesAreReadInTheOrderOfTheFiles) {
  // Zebra before Aardvark shows that the list is not sorted by module name. The update address
  // stands before the check address in the file but after it in the record, so values are found by
  // element name, not by position.
  Add("a.module",
      "<module><name>Zebra</name><description>Stripes</description><version>3</version>"
      "<updateurl>https://z.example/get</updateurl><updatecheckurl>https://z.example/check</updatecheckurl></module>");
  // Elements left out give empty texts, and the version keeps its sign.
  Add("b.module", "<module><name>Aardvark</name><version>-2</version></module>");
  EXPECT_EQ(Load(), (std::vector<Record>{{"Zebra", "Stripes", 3, "https://z.example/check", "https://z.example/get"},
                                         {"Aardvark", "", -2, "", ""}}));
  EXPECT_EQ(LoadErrors(), 0);
}

// The text in what serves as the failure message and, stripped to letters and digits, as the
// test's name, so it must stay unique after stripping. file is a C string, so a case cannot hold a
// zero byte; such content needs Add with an explicit length.
struct ContainerCase {
  const char* what;
  const char* file;
  Record record;
};

// Without this, GoogleTest would show a case as the raw bytes of its struct.
void PrintTo(const ContainerCase& c, std::ostream* os) { *os << c.what; }

class ModuleFileShapes : public ModuleFiles, public testing::WithParamInterface<ContainerCase> {};

// One file goes in, so exactly one record must come out even when all its fields are empty. The
// check for no errors separates missing values from a file that does not load.
TEST_P(ModuleFileShapes, GiveTheRecordOfTheirContainersFirstElements) {
  Add("m.module", GetParam().file);
  EXPECT_EQ(Load(), std::vector<Record>{GetParam().record}) << GetParam().what;
  EXPECT_EQ(LoadErrors(), 0);
}

// Each case is a whole file and the record it must give; an empty text or a 0 stands for a value
// not found or not readable. For example, "0x1A" is read as 0 and stops at the x, while "010"
// gives 10. In new cases, mind that a hexadecimal escape takes in every hexadecimal digit after
// it: the space in "Caf\xE9 \xFF" ends the first one.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModuleFileShapes,
    testing::Values(
        // Whatever comes first is the container, so a declaration or comment gives empty fields.
        ContainerCase{"declaration first", "<?xml version=\"1.0\"?>\n<module><name>A</name><version>2</version></module>",
                      {"", "", 0, "", ""}},
        ContainerCase{"comment first", "<!-- about -->\n<module><name>A</name></module>", {"", "", 0, "", ""}},
        // Texts are the file's bytes, those from 128 to 255 included.
        ContainerCase{"bytes 128 to 255",
                      "<module><name>Caf\xE9 \xFF</name><description>\x80\xA0\xC9</description>"
                      "<updatecheckurl>\xE4</updatecheckurl></module>",
                      {"Caf\xE9 \xFF", "\x80\xA0\xC9", 0, "\xE4", ""}},
        ContainerCase{"any container name", "<anything><name>A</name><version>5</version></anything>",
                      {"A", "", 5, "", ""}},
        ContainerCase{"elements missing", "<module><description>only this</description></module>",
                      {"", "only this", 0, "", ""}},
        ContainerCase{"empty elements", "<module><name/><description></description><version/><updatecheckurl/></module>",
                      {"", "", 0, "", ""}},
        ContainerCase{"first child an element", "<module><name><b>bold</b></name><version>1</version></module>",
                      {"", "", 1, "", ""}},
        ContainerCase{"first child a comment", "<module><name><!-- c -->text</name></module>", {"", "", 0, "", ""}},
        ContainerCase{"character data section", "<module><name><![CDATA[a<b & c]]></name></module>",
                      {"a<b & c", "", 0, "", ""}},
        ContainerCase{"entities decoded", "<module><name>Tom &amp; Jerry &lt;3&gt;</name></module>",
                      {"Tom & Jerry <3>", "", 0, "", ""}},
        ContainerCase{"whitespace kept", "<module><description>  two\n  lines  </description></module>",
                      {"", "  two\n  lines  ", 0, "", ""}},
        ContainerCase{"the first of two elements", "<module><name>first</name><name>second</name></module>",
                      {"first", "", 0, "", ""}},
        ContainerCase{"attributes ignored", "<module name=\"attr\"><name>element</name><version value=\"3\"/></module>",
                      {"element", "", 0, "", ""}},
        ContainerCase{"names are case-sensitive", "<module><Name>A</Name><VERSION>2</VERSION></module>",
                      {"", "", 0, "", ""}},
        // A later element of the same name, or of the name in another case or a longer name,
        // has content of its own and still changes nothing.
        ContainerCase{"later elements of the same or other names",
                      "<module><name>A</name><Name>B</Name><names>C</names><description>D</description>"
                      "<DESCRIPTION>E</DESCRIPTION><version>4</version><Version>9</Version><versions>8</versions>"
                      "<updateurl>u</updateurl><UpdateUrl>U</UpdateUrl><updatecheckurl>c</updatecheckurl>"
                      "<updatecheckURL>C</updatecheckURL><name>second</name><description>later</description>"
                      "<version>5</version><updateurl>u2</updateurl><updatecheckurl>c2</updatecheckurl></module>",
                      {"A", "D", 4, "c", "u"}},
        ContainerCase{"only the first container is read",
                      "<module><name>A</name></module><module><name>B</name><version>2</version></module>",
                      {"A", "", 0, "", ""}},
        // The version is "%d" of its text: decimal whatever its leading zeros, no other base, one
        // sign straight before the digits, white space only ahead of it all.
        ContainerCase{"leading zeros are decimal", "<module><version>010</version></module>", {"", "", 10, "", ""}},
        ContainerCase{"leading zeros after a sign", "<module><version>-0090</version></module>", {"", "", -90, "", ""}},
        ContainerCase{"a hexadecimal prefix is a 0 and a letter", "<module><version>0x1A</version></module>",
                      {"", "", 0, "", ""}},
        ContainerCase{"a capital hexadecimal prefix too", "<module><version>0X7</version></module>", {"", "", 0, "", ""}},
        ContainerCase{"a plus sign", "<module><version>+7</version></module>", {"", "", 7, "", ""}},
        ContainerCase{"two signs", "<module><version>+-3</version></module>", {"", "", 0, "", ""}},
        ContainerCase{"a space between sign and digits", "<module><version>- 5</version></module>", {"", "", 0, "", ""}},
        ContainerCase{"white space ahead", "<module><version> \t\r\n 42</version></module>", {"", "", 42, "", ""}},
        ContainerCase{"a space inside ends the number", "<module><version>1 2</version></module>", {"", "", 1, "", ""}},
        ContainerCase{"grandchildren not searched", "<module><info><name>A</name></info></module>",
                      {"", "", 0, "", ""}},
        ContainerCase{"version out of range held at its end", "<module><version>-99999999999</version></module>",
                      {"", "", INT32_MIN, "", ""}},
        ContainerCase{"update address without check address",
                      "<module><updateurl>https://u.example</updateurl><updatecheckurl></updatecheckurl></module>",
                      {"", "", 0, "", "https://u.example"}}),
    [](const testing::TestParamInfo<ContainerCase>& info) {
      // GoogleTest accepts only letters, digits and underscores in these names, so "a plus sign"
      // becomes "aplussign".
      std::string name;
      // The cast matters because isalnum is undefined for a negative char.
      for (const char* p = info.param.what; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
      return name;
    });

// Names and addresses keep at most 254 characters and descriptions 4095. Each limit is tried with
// a text that just fits, one that is a single character too long, and one far beyond it.
TEST_F(ModuleFiles, TextsLongerThanTheirFieldsAreCutAtTheFieldSize) {
  struct Length {
    std::size_t written, kept;
  };
  for (const Length& n : {Length{254, 254}, Length{255, 254}, Length{1000, 254}}) {
    // A different letter for each field would show a text that ran over into its neighbour.
    Add("m.module", "<module><name>" + std::string(n.written, 'n') + "</name><updateurl>" + std::string(n.written, 'u') +
                        "</updateurl><updatecheckurl>" + std::string(n.written, 'c') + "</updatecheckurl></module>");
    // The size is asserted before records[0] is used, as an empty list has no such element.
    const auto records = Load();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], (Record{std::string(n.kept, 'n'), "", 0, std::string(n.kept, 'c'), std::string(n.kept, 'u')}))
        << n.written << " characters";
  }
  for (const Length& n : {Length{4095, 4095}, Length{4096, 4095}, Length{9000, 4095}}) {
    // The version follows the long description, so reading 7 shows that cutting a text does not
    // upset what comes after it.
    Add("m.module", "<module><description>" + std::string(n.written, 'd') + "</description><version>7</version></module>");
    const auto records = Load();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], (Record{"", std::string(n.kept, 'd'), 7, "", ""})) << n.written << " characters";
  }
}

// Records are not keyed by name: the second file neither replaces the first nor is dropped, and
// the versions tell them apart.
TEST_F(ModuleFiles, TwoFilesWithOneNameGiveTwoRecords) {
  Add("a.module", "<module><name>Same</name><version>1</version></module>");
  Add("b.module", "<module><name>Same</name><version>2</version></module>");
  EXPECT_EQ(Load(), (std::vector<Record>{{"Same", "", 1, "", ""}, {"Same", "", 2, "", ""}}));
}

// The four bad files stand between two good ones, so finding F shows that a failure does not end
// the load. Each of b, c, d and e adds one message, hence the 4.
TEST_F(ModuleFiles, EachFileThatDoesNotLoadShowsTheMessageOnceAndAddsNoRecord) {
  Add("a.module", "<module><name>A</name></module>");
  Add("b.module", "<module><name>unclosed</name>");
  Add("c.module", "");
  Add("d.module", "   \n\t");
  // The explicit length is needed: without it the string would end at its leading zero byte and
  // the file would be empty, repeating the case of c.module.
  Add("e.module", std::string("\x00\x01\x02\xff", 4));
  Add("f.module", "<module><name>F</name></module>");
  EXPECT_EQ(Load(), (std::vector<Record>{{"A", "", 0, "", ""}, {"F", "", 0, "", ""}}));
  EXPECT_EQ(LoadErrors(), 4);
}

// A name with a leading dot, another extension and a longer extension are all passed over without
// a message.
TEST_F(ModuleFiles, OnlyModuleFilesOfTheFolderItselfAreRead) {
  Add("good.module", "<module><name>Good</name></module>");
  Add(".x.module", "<module><name>Hidden</name></module>");
  Add("readme.txt", "<module><name>Text</name></module>");
  Add("good.modulex", "<module><name>Longer extension</name></module>");
  // A folder whose own name matches must be neither read as a file nor entered.
  std::filesystem::create_directories(installed_ / "y.module");
  Add("y.module/inner.module", "<module><name>Inner</name></module>");
  EXPECT_EQ(Load(), (std::vector<Record>{{"Good", "", 0, "", ""}}));
  EXPECT_EQ(LoadErrors(), 0);
}

TEST_F(ModuleFiles, EachLoadRebuildsTheList) {
  Add("a.module", "<module><name>A</name></module>");
  Add("b.module", "<module><name>B</name></module>");
  ASSERT_EQ(Load().size(), 2u);
  // One file goes and one comes between the loads. B must appear once and A not at all, so nothing
  // of the earlier list survives.
  std::filesystem::remove(installed_ / "a.module");
  Add("c.module", "<module><name>C</name></module>");
  EXPECT_EQ(Load(), (std::vector<Record>{{"B", "", 0, "", ""}, {"C", "", 0, "", ""}}));
  // This takes the Installed folder along with it, so Add has nowhere to write after this point.
  std::filesystem::remove_all(data_.Path("System"));
  EXPECT_EQ(Load(), std::vector<Record>{}) << "a missing folder gives an empty list";
  EXPECT_EQ(LoadErrors(), 0);
}

// Without its template (no display, or a module that lacks resource 103) the dialog cannot open;
// the command must still end, once, and say why.
using ModuleManagerCommand = HostTest;

TEST_F(ModuleManagerCommand, WhoseDialogCannotOpenEndsWithAMessage) {
  // The registration is shared by the whole program, so the handle is kept to be put back.
  const std::uint32_t savedModule = xp::Registration().moduleHandle.get();
  xp::Registration().moduleHandle.set(0);  // unit_tests.exe carries no dialog 103
  Run(xp::ModuleManager, {}, "MM");
  // Restored before the checks, because a failing ASSERT leaves the test at once and later tests
  // would run with a handle of 0.
  xp::Registration().moduleHandle.set(savedModule);
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
  ASSERT_EQ(Named("cmdend").size(), 1u);
  const auto messages = Named("message");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0]["mode"], "error");
  EXPECT_EQ(messages[0]["text"], xp::text::kModuleManagerNoDialog);
}

}  // namespace
