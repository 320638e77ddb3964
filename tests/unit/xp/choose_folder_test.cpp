// ChooseFolder against the stand-in's folder browser, which answers the shell's browser from the
// test's answers (the XP's code in this program calls SHBrowseForFolderA through its imports,
// which the stand-in redirects).
#include <objbase.h>

#include <cctype>
#include <clocale>
#include <optional>
#include <string>

#include "host/windows/folder_browser.h"
#include "startup_macros/folder_batch.h"
#include "temp_folder.h"
#include "unit/host_fixture.h"

namespace {

std::string gChosen;

std::uint32_t XP_HOSTCALL ChooseThenEnd() {
  gChosen = xp::ChooseFolder();
  CmdEnd();
  return 0;
}

class ChooseFolderTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    standin::InstallFolderBrowser(GetModuleHandleA(nullptr));
    gChosen = "not asked";
  }
  std::string Choose(std::optional<std::string> answer) {
    Run(ChooseThenEnd, {answer}, "CHOOSE");
    return gChosen;
  }
};

TEST_F(ChooseFolderTest, AsksTheBrowserWithTheTitleAndNothingElseAndGivesTheFolder) {
  TempFolder tree;
  EXPECT_EQ(Choose(tree.root()), tree.root());
  const auto browse = Named("browse");
  ASSERT_EQ(browse.size(), 1u);
  EXPECT_EQ(browse[0]["title"], "Please select a folder");
  EXPECT_EQ(browse[0]["flags"], 1);  // BIF_RETURNONLYFSDIRS alone
  EXPECT_EQ(browse[0]["owner"], false);
  EXPECT_EQ(browse[0]["root"], false);  // from the desktop
  EXPECT_EQ(browse[0]["callback"], false);
  EXPECT_EQ(browse[0]["param"], false);
  EXPECT_EQ(browse[0]["image"], 0);
  EXPECT_EQ(browse[0]["displayName"], "");
  // COM was initialized and uninitialized in pairs, and the item list was freed.
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
}

TEST_F(ChooseFolderTest, NoFolderGivesAnEmptyText) {
  TempFolder tree;
  struct Case {
    const char* name;
    std::optional<std::string> answer;
    std::string expected;
  };
  const Case cases[] = {
      {"cancelled", std::nullopt, ""},
      {"an item without a file-system path", "!virtual", ""},
      {"nothing typed", "", ""},
      {"a folder that does not exist", tree.Path("missing"), ""},
      {"a drive's root keeps its backslash", "C:\\", "C:\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    EXPECT_EQ(Choose(c.answer), c.expected);
    EXPECT_EQ(Named("browse").size(), 1u);
    EXPECT_EQ(Violations(), 0) << ViolationTexts();
  }
}

// A thread that is already in the multi-threaded apartment refuses CoInitialize; the XP then
// owns no COM reference and must not give one back.
TEST_F(ChooseFolderTest, LeavesTheThreadsOwnApartmentAlone) {
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  TempFolder tree;
  const std::string chosen = Choose(tree.root());
  const HRESULT again = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  CoUninitialize();
  if (again == S_FALSE) CoUninitialize();
  EXPECT_EQ(chosen, tree.root());
  EXPECT_EQ(again, S_FALSE) << "the thread's apartment was torn down";
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
}

TEST(LowerCased, ChangesOnlyTheAsciiCapitals) {
  EXPECT_EQ(xp::LowerCased("Z:\\Maps\\Sub.FSC\\MAP.FCT"), "z:\\maps\\sub.fsc\\map.fct");
  EXPECT_EQ(xp::LowerCased(""), "");
  std::string all, expected;
  for (int b = 1; b < 256; ++b) {
    all += static_cast<char>(b);
    expected += static_cast<char>(b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b);
  }
  EXPECT_EQ(xp::LowerCased(all), expected);
  // Also where the process runs in a locale whose tolower changes letters above 127.
  const std::string saved = std::setlocale(LC_CTYPE, nullptr);
  ASSERT_NE(std::setlocale(LC_CTYPE, ".1252"), nullptr) << "the Windows-1252 locale is needed for this check";
  // Through a volatile, since the compiler would otherwise fold tolower of a constant as in "C".
  volatile int accented = 0xC0;  // capital A grave in Windows-1252; its small letter is 0xE0
  const bool localeLowersAccents = std::tolower(accented) == 0xE0;
  const std::string lowered = xp::LowerCased(all);
  std::setlocale(LC_CTYPE, saved.c_str());
  EXPECT_TRUE(localeLowersAccents) << "the locale does not change letters above 127, so it proves nothing";
  EXPECT_EQ(lowered, expected);
}

}  // namespace
