// The stand-in's checks on folder batches: each catches the fault it is there for, and stays
// quiet on a sound run.
#include <functional>

#include "drawing/notes.h"
#include "host/checks/batch_checks.h"
#include "host/session/host_root.h"
#include "host/windows/folder_browser.h"
#include "startup_macros/find_files.h"
#include "startup_macros/folder_batch.h"
#include "temp_folder.h"
#include "unit/host_fixture.h"

namespace {

// BodyThenEnd is a plain function and can capture nothing, so RunBody passes the test's lambda
// through this global. It stays set after the run, when references it captured may be gone, so it
// must be set anew before each run.
std::function<void()> gBody;

// Runs the body as a command of the host. CmdEnd follows even when the body returns early, but an
// exception leaving the body would skip it.
std::uint32_t XP_HOSTCALL BodyThenEnd() {
  gBody();
  CmdEnd();
  return 0;
}

class BatchChecksTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // GetModuleHandleA(nullptr) names the test program itself, which is where the XP's code is
    // linked in here.
    standin::InstallFolderBrowser(GetModuleHandleA(nullptr));
    tree.File("map.fcw", R"({"fcw32Drawing": 1, "entities": []})");
  }
  // Clears the events and the violation count first, so each run is judged alone and one test can
  // follow a faulty run with a sound one. `folder` is the answer ChooseFolder gets, with nullopt
  // for a cancelled dialog; "BATCH" is the command name the violation texts begin with.
  void RunBody(std::function<void()> body, std::optional<std::string> folder = std::nullopt) {
    events.clear();
    standin::Host::Get().session.violations = 0;
    gBody = std::move(body);
    Run(BodyThenEnd, {folder}, "BATCH");
  }
  TempFolder tree;
};

TEST_F(BatchChecksTest, ALoadedListLeftAliveIsAViolation) {
  ExpectViolations();
  const std::string path = tree.Path("map.fcw");
  // The handle DLLoad returns is dropped, so nothing can free the list before the command ends.
  RunBody([&] { DLLoad(path.c_str(), host::kLoadFlags); });
  EXPECT_EQ(ViolationRules(), std::vector<std::string>{"drawing-not-freed"}) << ViolationTexts();
  EXPECT_NE(ViolationTexts().find("BATCH left 1 loaded drawing list alive"), std::string::npos) << ViolationTexts();
  // Removes the list the first run left behind, so that the second run is measured on its own load
  // and destroy.
  standin::Host::Get().store.Clear();

  RunBody([&] { DLDestroy(DLLoad(path.c_str(), host::kLoadFlags)); });
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
}

TEST_F(BatchChecksTest, AFileSearchLeftOpenIsAViolation) {
  ExpectViolations();
  // Where the XP is a DLL the checks take its import slots at its first command; here the XP's
  // code is the test program's own.
  standin::InstallBatchChecks(GetModuleHandleA(nullptr));
  tree.File("sub\\inner.fcw");
  const std::string pattern = tree.Path("*.*");
  WIN32_FIND_DATAA entry;
  // Both search handles are dropped. They make one violation whose text carries the count of 2,
  // not one violation for each handle.
  RunBody([&] {
    FindFirstFileA(pattern.c_str(), &entry);
    FindFirstFileA(pattern.c_str(), &entry);
  });
  EXPECT_EQ(ViolationRules(), std::vector<std::string>{"find-not-closed"}) << ViolationTexts();
  EXPECT_NE(ViolationTexts().find("BATCH left 2 file searches open (FindFirstFileA without FindClose)"),
            std::string::npos)
      << ViolationTexts();

  // The two searches of the run before are still open, yet must not be reported again: a run
  // answers for its own searches only.
  RunBody([&] { FindClose(FindFirstFileA(pattern.c_str(), &entry)); });
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
  // The file search of the batches, every folder of a tree.
  RunBody([&] {
    std::vector<std::string> paths;
    xp::FindFiles(paths, true, pattern);
    // The two paths are map.fcw from SetUp and sub\inner.fcw. The count proves that the search
    // went into the sub-folder, so the absence of violations covers nested searches too.
    EXPECT_EQ(paths.size(), 2u);
  });
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
}

TEST_F(BatchChecksTest, ChangingTheOpenDrawingIsAViolationOnlyInABatch) {
  ExpectViolations();
  RunBody([] {
    // Choosing a folder is what makes the command a batch. The run below appends to the same list
    // 0 without this call and must stay quiet.
    xp::ChooseFolder();
    xp::AppendNote(0, "Stray", "written to the open drawing");
  }, tree.root());
  EXPECT_EQ(ViolationRules(), std::vector<std::string>{"batch-changed-open"}) << ViolationTexts();

  RunBody([] { xp::AppendNote(0, "Meant", "a command on the open drawing"); });
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
}

TEST_F(BatchChecksTest, ABatchReadsAndWritesOnlyInsideTheChosenFolder) {
  ExpectViolations();
  std::string upper = tree.root();
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    const char* name;
    host::ListHandle list;
    std::string path;
    bool violation;
  };
  // List 7 stands for any list other than the open drawing, which is 0 and would bring a rule of
  // its own. The paths go straight to the checks, so the files need not exist. The "-other"
  // sibling shares every character of the root, so a bare prefix comparison would wrongly let it
  // through.
  const Case cases[] = {
      {"a file of the folder", 7, tree.Path("map.fcw"), false},
      {"a file deeper down, doubled backslash", 7, tree.root() + "\\\\sub\\map.fcw", false},
      {"the folder in other letters", 7, upper + "\\MAP.FCW", false},
      {"a sibling folder that begins alike", 7, tree.root() + "-other\\map.fcw", true},
      {"elsewhere", 7, "C:\\elsewhere\\map.fcw", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunBody([&] {
      xp::ChooseFolder();
      standin::CheckLoadSource(standin::Host::Get(), c.path);
      standin::CheckSaveTarget(standin::Host::Get(), c.list, c.path);
    }, tree.root());
    // A path outside breaks both rules, load first and then save, in the order the body calls the
    // checks.
    const std::vector<std::string> outside = {"batch-load-outside", "batch-save-outside"};
    EXPECT_EQ(ViolationRules(), c.violation ? outside : std::vector<std::string>()) << ViolationTexts();
  }
}

TEST_F(BatchChecksTest, ABatchSavesNeitherTheOpenDrawingNorWithoutAFolder) {
  ExpectViolations();
  const std::string inside = tree.Path("map.fcw");
  RunBody([&] {
    xp::ChooseFolder();
    // The path lies inside the chosen folder, so list 0 alone is at fault and only one rule may
    // appear.
    standin::CheckSaveTarget(standin::Host::Get(), 0, inside);
  }, tree.root());
  EXPECT_EQ(ViolationRules(), std::vector<std::string>{"batch-saved-open"}) << ViolationTexts();

  // No folder is passed, so the dialog counts as cancelled. The command is still a batch, and even
  // a load from the test's own tree is reported.
  RunBody([&] {
    xp::ChooseFolder();
    standin::CheckLoadSource(standin::Host::Get(), inside);
  });  // cancelled
  EXPECT_EQ(ViolationRules(), std::vector<std::string>{"batch-no-folder"}) << ViolationTexts();

  // Outside a batch, loads and saves are the command's own business.
  RunBody([&] {
    standin::CheckLoadSource(standin::Host::Get(), "C:\\anywhere.fcw");
    standin::CheckSaveTarget(standin::Host::Get(), 0, "C:\\anywhere.fcw");
  });
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
}

TEST(PathIsBelow, IgnoresCaseAndRepeatedBackslashesButNotPrefixesOfNames) {
  struct Case {
    const char* path;
    const char* folder;
    bool below;
  };
  // A folder counts as below itself, and nothing is below an empty folder. "Y:\\a.fcw" with its
  // doubled backslash lies in "Y:\", while "C:\mapsX" only begins like "C:\maps": the match has to
  // end at a whole name.
  const Case cases[] = {
      {"C:\\maps\\a.fcw", "C:\\maps", true},
      {"C:\\maps", "C:\\maps", true},
      {"c:\\MAPS\\sub\\a.fcw", "C:\\maps", true},
      {"Y:\\\\a.fcw", "Y:\\", true},
      {"Y:\\\\sub\\\\a.fcw", "Y:\\", true},
      {"C:\\mapsX\\a.fcw", "C:\\maps", false},
      {"C:\\a.fcw", "C:\\maps", false},
      {"D:\\a.fcw", "Y:\\", false},
      {"C:\\a.fcw", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(standin::PathIsBelow(c.path, c.folder), c.below) << c.path << " in " << c.folder;
}

}  // namespace
