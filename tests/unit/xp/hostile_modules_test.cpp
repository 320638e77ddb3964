// Module description files that fight back: nested far too deep, and huge. Each has a clear
// outcome (the load message and no record, or a record cut to its fields), and the files after
// it are still read.
#include <string>

#include "module_manager/installed_modules.h"
#include "plugin/message_texts.h"
#include "unit/data_folder_fixture.h"

namespace {

// Each test here writes module description files into the folder that the loader reads, then calls
// Names(), which runs LoadModules as a host command, checks that the host counted no violations
// and returns the loaded names. The records stay in the list behind InstalledModules(), so their
// other fields can be looked at only after Names() has run.
std::uint32_t XP_HOSTCALL LoadModules() {
  xp::LoadInstalledModules();
  CmdEnd();
  return 0;
}

class HostileModules : public DataFolderTest {
 protected:
  void Add(const std::string& file, const std::string& bytes) {
    WriteData("System\\ModuleManager\\Installed\\" + file, bytes);
  }
  std::vector<std::string> Names() {
    Run(LoadModules);
    EXPECT_EQ(Violations(), 0) << ViolationTexts();
    std::vector<std::string> names;
    // Bounded by the field's size, so a name that fills its array without a terminator is still
    // read inside it.
    for (const xp::ModuleInfo& m : xp::InstalledModules()) names.emplace_back(m.name, strnlen(m.name, sizeof m.name));
    return names;
  }
};

TEST_F(HostileModules, AFileNestedFarTooDeepShowsTheMessageAndTheNextFileIsRead) {
  std::string deep = "<module><name>Deep</name>";
  // As many closings follow as openings, so the text is well formed and its depth alone makes the
  // load fail.
  for (int i = 0; i < 200000; ++i) deep += "<n>";
  for (int i = 0; i < 200000; ++i) deep += "</n>";
  Add("a.module", deep + "</module>");
  Add("b.module", "<module><name>After</name><version>2</version></module>");
  EXPECT_EQ(Names(), std::vector<std::string>{"After"});
  EXPECT_EQ(Errors(), std::vector<std::string>{xp::text::kModuleLoadError});
}

TEST_F(HostileModules, AHugeFileGivesOneRecordCutToItsFields) {
  std::string huge = "<module><name>" + std::string(1000000, 'N') + "</name><description>" + std::string(3000000, 'd') +
                     "</description><version>12</version>";
  // These elements stand before the update URL, which is found only if the reader gets past all
  // 50000.
  for (int i = 0; i < 50000; ++i) huge += "<junk a=\"" + std::to_string(i) + "\">x</junk>";
  Add("a.module", huge + "<updatecheckurl>" + std::string(70000, 'u') + "</updatecheckurl></module>");
  // Asserted, because element 0 is read next and needs a loaded record.
  ASSERT_EQ(Names(), std::vector<std::string>{std::string(254, 'N')});
  const xp::ModuleInfo& m = xp::InstalledModules()[0];
  EXPECT_EQ(std::string(m.description, strnlen(m.description, sizeof m.description)), std::string(4095, 'd'));
  EXPECT_EQ(m.version, 12);
  EXPECT_EQ(std::string(m.updatecheckurl, strnlen(m.updatecheckurl, sizeof m.updatecheckurl)), std::string(254, 'u'));
  EXPECT_TRUE(Errors().empty());
}

}  // namespace
