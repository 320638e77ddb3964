// ProcessFolder, DrawingListGuard and the folder command body, on drawing files in trees built
// on disk, against the stand-in's real DLLoad, DLSave and DLDestroy.
#include <windows.h>

#include <fstream>
#include <new>
#include <sstream>
#include <stdexcept>

#include "host/windows/folder_browser.h"
#include "host/session/host_root.h"
#include "host/session/import_slots.h"
#include "plugin/barrier.h"
#include "plugin/message_texts.h"
#include "readers.h"
#include "startup_macros/folder_batch.h"
#include "temp_folder.h"
#include "unit/host_fixture.h"

namespace {

constexpr char kEmptyDrawing[] = R"({"fcw32Drawing": 1, "entities": []})";
constexpr char kNoteDrawing[] = R"({"fcw32Drawing": 1, "entities": [{"type": "note", "name": "Legend", "text": "x"}]})";

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

standin::DrawingStore& Store() { return standin::Host::Get().store; }

struct Call {
  host::ListHandle list;
  std::string path;
  int loadedAtCall;
};

// The operation under test, and what it saw; the handler runs the batch with it as a command.
xp::PerFileOperation gOperation;
std::vector<Call> gCalls;
bool gThrewOut = false;

xp::PerFileOperation Recording(std::function<bool(host::ListHandle, const std::string&)> then) {
  return [then](host::ListHandle list, const std::string& path) {
    gCalls.push_back({list, path, standin::Host::Get().store.LoadedCount()});
    return then(list, path);
  };
}

std::uint32_t XP_HOSTCALL BatchThenEnd() {
  gThrewOut = false;
  try {
    xp::ProcessFolder(gOperation, "BATCH");
  } catch (...) {
    gThrewOut = true;
  }
  CmdEnd();
  return 0;
}

// A folder command as MCN is made, with the batch's stop text; the table does not hold it, so its
// messages name the library where MCN's name MCN.
xp::Step FolderStep() {
  xp::ProcessFolder(gOperation, "MCN");
  return xp::Step::End;
}
constexpr xp::CommandFn FolderCommand = xp::Command<FolderStep, xp::text::kFolderBatchStopped>;

// Every FindFirstFileA and FindFirstFileW of the program's code goes through here while a test
// watches. Where no search is expected, none is made either: a faulty batch would otherwise walk
// a whole drive.
using FindFirstFn = HANDLE(WINAPI*)(LPCSTR, LPWIN32_FIND_DATAA);
using FindFirstWFn = HANDLE(WINAPI*)(LPCWSTR, LPWIN32_FIND_DATAW);
int gSearches = 0;
bool gBlockSearches = false;
FindFirstFn gRealFindFirst = nullptr;
FindFirstWFn gRealFindFirstW = nullptr;
HANDLE WINAPI CountedFindFirst(LPCSTR pattern, LPWIN32_FIND_DATAA data) {
  ++gSearches;
  if (gBlockSearches) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  return gRealFindFirst(pattern, data);
}
HANDLE WINAPI CountedFindFirstW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
  ++gSearches;
  if (gBlockSearches) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  return gRealFindFirstW(pattern, data);
}

class ProcessFolderTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    standin::InstallFolderBrowser(GetModuleHandleA(nullptr));
    gCalls.clear();
    gSearches = 0;
    gBlockSearches = false;
  }
  void TearDown() override {
    if (gRealFindFirst)
      standin::RedirectImport(GetModuleHandleA(nullptr), "kernel32.dll", "FindFirstFileA",
                              reinterpret_cast<void*>(gRealFindFirst));
    gRealFindFirst = nullptr;
    if (gRealFindFirstW)
      standin::RedirectImport(GetModuleHandleA(nullptr), "kernel32.dll", "FindFirstFileW",
                              reinterpret_cast<void*>(gRealFindFirstW));
    gRealFindFirstW = nullptr;
    gBlockSearches = false;
    gOperation = nullptr;
    HostTest::TearDown();
  }
  void Batch(xp::PerFileOperation operation, std::optional<std::string> folder) {
    gOperation = std::move(operation);
    Run(BatchThenEnd, {folder}, "BATCH");
  }
  std::vector<std::string> FileEvents(const std::string& call) const { return readers::PathsOf(Named("file"), call); }
  TempFolder tree;
};

TEST_F(ProcessFolderTest, HandsEveryDrawingToTheOperationWithItsLowerCasedPathAndSavesWhatItAsks) {
  tree.File("Town.FCW", kNoteDrawing);
  tree.File("Sub\\Keep.FCW", kNoteDrawing);
  tree.File("Sub\\pic.PNG", "\x89PNG not a drawing");
  const std::string keepBefore = Read(tree.Path("Sub\\Keep.FCW"));
  Batch(Recording([](host::ListHandle list, const std::string& path) {
          // Changes every drawing; only the ones it reports changed are written back.
          Store().Append(list, standin::MakeNote("Added", "by the batch"));
          return path.find("town") != std::string::npos;
        }),
        tree.root());
  std::string lower = tree.root();
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  ASSERT_EQ(gCalls.size(), 2u);
  EXPECT_EQ(gCalls[0].path, lower + "\\sub\\keep.fcw");
  EXPECT_EQ(gCalls[1].path, lower + "\\town.fcw");
  for (const Call& c : gCalls) {
    EXPECT_NE(c.list, 0u);
    EXPECT_EQ(c.loadedAtCall, 1) << "one drawing loaded at a time";
  }
  // DLLoad and DLSave get the paths as found; every loaded list is destroyed.
  EXPECT_EQ(FileEvents("DLLoad"), (std::vector<std::string>{tree.Path("Sub\\Keep.FCW"), tree.Path("Sub\\pic.PNG"),
                                                             tree.Path("Town.FCW")}));
  EXPECT_EQ(FileEvents("DLSave"), std::vector<std::string>{tree.Path("Town.FCW")});
  EXPECT_EQ(FileEvents("DLDestroy").size(), 2u);
  EXPECT_EQ(Read(tree.Path("Sub\\Keep.FCW")), keepBefore);
  EXPECT_NE(Read(tree.Path("Town.FCW")).find("by the batch"), std::string::npos);
  EXPECT_EQ(Store().LoadedCount(), 0);
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
}

// Each save replaces its file through a new file beside it; the list of paths is complete
// before the first save, so neither the new files nor the saved ones are visited again.
TEST_F(ProcessFolderTest, VisitsEachFileOnceThoughTheBatchWritesIntoTheTree) {
  for (const char* name : {"a.fcw", "b.fcw", "c\\d.fcw", "c\\e.fcw"}) tree.File(name, kEmptyDrawing);
  Batch(Recording([](host::ListHandle, const std::string&) { return true; }), tree.root());
  EXPECT_EQ(gCalls.size(), 4u);
  EXPECT_EQ(FileEvents("DLSave").size(), 4u);
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
}

TEST_F(ProcessFolderTest, NoFolderMeansNoSearchAndNoFile) {
  tree.File("a.fcw", kEmptyDrawing);
  gRealFindFirst = reinterpret_cast<FindFirstFn>(standin::RedirectImport(
      GetModuleHandleA(nullptr), "kernel32.dll", "FindFirstFileA", reinterpret_cast<void*>(&CountedFindFirst)));
  ASSERT_NE(gRealFindFirst, nullptr);
  gRealFindFirstW = reinterpret_cast<FindFirstWFn>(standin::RedirectImport(
      GetModuleHandleA(nullptr), "kernel32.dll", "FindFirstFileW", reinterpret_cast<void*>(&CountedFindFirstW)));
  ASSERT_NE(gRealFindFirstW, nullptr);
  gBlockSearches = true;
  for (const std::optional<std::string>& answer : {std::optional<std::string>(), std::optional<std::string>("!virtual")}) {
    SCOPED_TRACE(answer.value_or("cancelled"));
    events.clear();
    Batch(Recording([](host::ListHandle, const std::string&) { return true; }), answer);
    EXPECT_EQ(gSearches, 0) << "searched although no folder was chosen";
    EXPECT_TRUE(gCalls.empty());
    EXPECT_TRUE(Named("file").empty());
    EXPECT_TRUE(Named("message").empty()) << "the command ends silently";
  }
  // The watch itself sees searches: a chosen folder is searched.
  gBlockSearches = false;
  Batch(Recording([](host::ListHandle, const std::string&) { return false; }), tree.root());
  EXPECT_GT(gSearches, 0);
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
}

TEST_F(ProcessFolderTest, AnErrorInTheOperationFreesTheListAndEndsTheBatch) {
  for (const char* name : {"a.fcw", "b.fcw", "c.fcw"}) tree.File(name, kEmptyDrawing);
  const std::string before = Read(tree.Path("a.fcw"));
  Batch(Recording([](host::ListHandle, const std::string&) -> bool { throw std::bad_alloc(); }), tree.root());
  EXPECT_TRUE(gThrewOut) << "the error leaves ProcessFolder";
  EXPECT_EQ(gCalls.size(), 1u) << "the batch ends at the first error";
  EXPECT_EQ(FileEvents("DLDestroy").size(), 1u);
  EXPECT_TRUE(FileEvents("DLSave").empty());
  EXPECT_EQ(Read(tree.Path("a.fcw")), before);
  EXPECT_EQ(Store().LoadedCount(), 0);
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
}

TEST_F(ProcessFolderTest, TheFolderCommandShowsTheStopAndStillEndsOnce) {
  tree.File("a.fcw", kEmptyDrawing);
  tree.File("b.fcw", kEmptyDrawing);
  gOperation = Recording([](host::ListHandle, const std::string& path) -> bool {
    if (path.ends_with("b.fcw")) throw std::runtime_error("no room");
    return true;
  });
  Run(FolderCommand, {tree.root()}, "MCN");
  EXPECT_EQ(gCalls.size(), 2u);
  EXPECT_EQ(FileEvents("DLSave"), std::vector<std::string>{tree.Path("a.fcw")});
  const auto messages = Named("message");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0]["mode"], "error");
  EXPECT_EQ(messages[0]["text"], "XPTools\nThe batch stopped at an error; the remaining files were not processed.");
  EXPECT_EQ(Named("cmdend").size(), 1u);
  EXPECT_EQ(Store().LoadedCount(), 0);
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
}

// The guard's one job: whatever way the stretch is left, the list it still holds is destroyed,
// once; a list already freed, or no list, is not destroyed again.
std::string gGuardPath;
bool gFreeFirst = false;

std::uint32_t XP_HOSTCALL GuardThenThrow() {
  try {
    xp::DrawingListGuard guard(DLLoad(gGuardPath.c_str(), host::kLoadFlags));
    if (gFreeFirst) guard.Free();
    throw std::runtime_error("out");
  } catch (const std::exception&) {
  }
  CmdEnd();
  return 0;
}

TEST_F(ProcessFolderTest, TheGuardDestroysWhatItStillHoldsOnce) {
  tree.File("a.fcw", kEmptyDrawing);
  tree.File("pic.png", "not a drawing");
  struct Case {
    const char* name;
    const char* file;
    bool freeFirst;
    std::size_t destroys;
  };
  for (const Case& c : {Case{"left by an error", "a.fcw", false, 1}, Case{"freed, then left", "a.fcw", true, 1},
                        Case{"no list to hold", "pic.png", false, 0}}) {
    SCOPED_TRACE(c.name);
    events.clear();
    gGuardPath = tree.Path(c.file);
    gFreeFirst = c.freeFirst;
    Run(GuardThenThrow);
    EXPECT_EQ(FileEvents("DLDestroy").size(), c.destroys);
    EXPECT_EQ(Store().LoadedCount(), 0);
    EXPECT_EQ(Violations(), 0) << ViolationTexts();
  }
}

}  // namespace
