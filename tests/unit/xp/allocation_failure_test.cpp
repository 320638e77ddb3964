// Allocation failure at the command boundary. The test program replaces the global operator new,
// and the link wraps every host function (tests/CMakeLists.txt, --wrap), so that the Nth
// allocation the XP's own code makes (never one of the stand-in host's) can be made to fail. For
// every N up to the last allocation of a run, the command must show one error message, end with
// exactly one CmdEnd, let nothing unwind out of it, and leave the drawing either as it was or
// wholly changed.
#include <windows.h>
#include <shlobj.h>

#include <cstdlib>
#include <iterator>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "host/drawings/drawing_store.h"
#include "host/drawings/entity_builders.h"
#include "host/session/host_root.h"
#include "host/session/session.h"
#include "plugin/commands.h"
#include "plugin/host_api.h"
#include "plugin/message_texts.h"
#include "host/session/import_slots.h"
#include "host/windows/folder_browser.h"
#include "temp_folder.h"
#include "unit/data_folder_fixture.h"
#include "unit/note_records.h"

// ---------------------------------------------------------------------------------------------
// Whose code runs: the XP's (a handler, or a callback the host calls) or the host's (inside a
// host function the XP called). Only the XP's allocations are counted and failed.

namespace {

thread_local bool gInXp = false;
long gFailAt = 0;   // 0: no allocation fails
long gCounted = 0;  // allocations the XP made since the count was started
bool gFailed = false;

void* Allocate(std::size_t size) {
  if (gInXp && gFailAt && ++gCounted == gFailAt) {
    gFailed = true;
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

// Not counted: code that asks without throwing copes with a null answer by itself (the
// temporary buffer of std::stable_sort falls back to sorting in place), so a failure there is no
// failure the command has to report.
void* AllocateNothrow(std::size_t size) noexcept { return std::malloc(size ? size : 1); }

class Side {
 public:
  explicit Side(bool xp) : saved_(gInXp) { gInXp = xp; }
  ~Side() { gInXp = saved_; }
  Side(const Side&) = delete;
  Side& operator=(const Side&) = delete;

 private:
  bool saved_;
};

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return AllocateNothrow(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return AllocateNothrow(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

// Every host function the XP imports, wrapped: the host's side while it runs. DLScan's callback
// and a request's callback called inside _ReqData are the XP's side again.
extern "C" {

#define XP_WRAP(Result, Name, Params, Args)           \
  Result XP_HOSTCALL __real_##Name Params;            \
  Result XP_HOSTCALL __wrap_##Name Params {           \
    Side host(false);                                 \
    return __real_##Name Args;                        \
  }

XP_WRAP(std::uint32_t, _XPRegCmd, (host::PluginRegistration * r), (r))
XP_WRAP(std::uint32_t, _XPUnregCmd, (host::PluginRegistration * r), (r))
XP_WRAP(std::uint32_t, CmdEnd, (), ())
XP_WRAP(std::uint32_t, _FormSt, (const host::MessageArgs* a, std::uintptr_t m), (a, m))
XP_WRAP(std::uint32_t, _SetVar, (const char* n, const char* v), (n, v))
XP_WRAP(host::ListHandle, DLGetSubList, (void* e), (e))
XP_WRAP(std::uint32_t, DLErase, (void* e), (e))
XP_WRAP(std::uint32_t, _GetCStuff, (void* e), (e))
XP_WRAP(std::uint32_t, DLApnd, (host::ListHandle l, void* e), (l, e))
XP_WRAP(void*, DLGetIBAdr, (host::ListHandle l, std::uint32_t b), (l, b))
XP_WRAP(host::ListHandle, DLLoad, (const char* p, std::uint32_t f), (p, f))
XP_WRAP(std::uint32_t, DLSave, (host::ListHandle l, const char* p), (l, p))
XP_WRAP(std::uint32_t, DLDestroy, (host::ListHandle l), (l))
XP_WRAP(std::int32_t, _GetLayerNr, (const char* n), (n))
XP_WRAP(std::uint32_t, _FullFileName, (const char* n, char* b), (n, b))
XP_WRAP(std::uint32_t, MarkUndoAdd, (), ())
XP_WRAP(std::uint32_t, _CTMI2, (), ())
XP_WRAP(std::uint32_t, _CTMS2, (float x, float y), (x, y))
XP_WRAP(std::uint32_t, _ETran, (void* e), (e))
XP_WRAP(std::uint32_t, _TextWin, (host::TextWinRecord * r), (r))
XP_WRAP(std::uint32_t, TWRcvInit, (), ())
XP_WRAP(std::uint32_t, TWRcvEnd, (), ())
XP_WRAP(std::uint32_t, HelperSetCarry, (std::uint32_t c), (c))

#undef XP_WRAP

std::uint32_t XP_HOSTCALL __real_DLScan(host::ListHandle, host::ScanCallback, std::uint32_t, void*, std::uint32_t);
std::uint32_t XP_HOSTCALL __real__ReqData(host::RequestRecord*);

}  // extern "C"

namespace {

// The XP's callbacks of the walks under way, innermost last: the wrapper hands the host its own
// callback but the XP's context, so that what the host is given stays as the XP wrote it (the
// host-call trace of other tests in this program reads it). Walks nest only inside callbacks,
// on this one thread.
host::ScanCallback gWalks[64];
int gWalkDepth = 0;

std::uint32_t XP_HOSTCALL XpCallback(std::uint32_t a, void* entity, void* context, std::uint32_t d) {
  const host::ScanCallback callback = gWalks[gWalkDepth - 1];
  Side xp(true);
  return callback(a, entity, context, d);
}

// The request a callback-inside _ReqData is serving, for the callback the host calls.
host::RequestCallback gRequestCallback = nullptr;

std::uint32_t XP_HOSTCALL XpRequestCallback(std::uint32_t status, std::uint32_t b, std::uint32_t c) {
  const host::RequestCallback callback = gRequestCallback;
  Side xp(true);
  return callback(status, b, c);
}

}  // namespace

extern "C" std::uint32_t XP_HOSTCALL __wrap_DLScan(host::ListHandle list, host::ScanCallback callback,
                                                   std::uint32_t flags, void* context, std::uint32_t zero) {
  if (gWalkDepth == static_cast<int>(std::size(gWalks))) std::abort();  // no XP walks this deep
  gWalks[gWalkDepth++] = callback;
  Side host(false);
  const std::uint32_t result = __real_DLScan(list, XpCallback, flags, context, zero);
  --gWalkDepth;
  return result;
}

extern "C" std::uint32_t XP_HOSTCALL __wrap__ReqData(host::RequestRecord* request) {
  // Only when the callback runs inside: otherwise the session calls it later, from the host.
  Side host(false);
  if (!standin::Host::Get().session.callbackInsideRequest) return __real__ReqData(request);
  const host::RequestCallback saved = gRequestCallback;
  const host::RequestCallback own = request->callback.get();
  gRequestCallback = own;
  request->callback.set(XpRequestCallback);
  const std::uint32_t result = __real__ReqData(request);
  request->callback.set(own);
  gRequestCallback = saved;
  return result;
}

namespace {

// ---------------------------------------------------------------------------------------------

host::CommandHandler gHandler = nullptr;
bool gEscaped = false;

// The command as the host calls it, its allocations counted; an exception that left it is
// caught here only to be reported.
std::uint32_t XP_HOSTCALL Counted() {
  Side xp(true);
  try {
    return gHandler();
  } catch (...) {
    gEscaped = true;
    return 0;
  }
}

class AllocationFailure : public DataFolderTest {
 protected:
  void TearDown() override {
    gFailAt = 0;
    standin::Host::Get().session.callbackInsideRequest = false;
    DataFolderTest::TearDown();
  }

  // What one run with the Nth allocation failing gave.
  struct Outcome {
    bool failed = false;  // the Nth allocation came
    bool escaped = false;
    int cmdEnds = 0;
    std::vector<std::string> errors;
    int violations = 0;
  };

  Outcome RunFailing(long n, host::CommandHandler handler, const std::string& name,
                     std::vector<std::optional<std::string>> answers = {}) {
    events.clear();
    standin::Host::Get().session.violations = 0;
    gHandler = handler;
    gEscaped = false;
    gFailed = false;
    gCounted = 0;
    gFailAt = n;
    Run(Counted, std::move(answers), name);
    gFailAt = 0;
    Outcome o;
    o.failed = gFailed;
    o.escaped = gEscaped;
    o.cmdEnds = static_cast<int>(Named("cmdend").size());
    o.errors = Errors();
    o.violations = Violations();
    return o;
  }

  // The notes of the open drawing's top level, by name and text.
  std::vector<std::string> Notes() {
    std::vector<std::string> out;
    for (const readers::Note& n : readers::Notes(Entities())) out.push_back(n.name + "=" + n.text);
    return out;
  }

  void FreshDrawing() {
    standin::Host::Get().store.Clear();
    drawing = standin::Host::Get().store.NewDrawing();
    standin::Host::Get().store.SetOpen(drawing);
  }
};

// Runs `setUp` and then the command with the 1st, 2nd, ... allocation failing until a run in
// which no allocation failed; `judge` sees each outcome. Returns the number of failing runs.
template <typename SetUp, typename Judge>
int EveryAllocation(SetUp setUp, Judge judge, long limit = 5000) {
  int failing = 0;
  for (long n = 1; n <= limit; ++n) {
    const auto outcome = setUp(n);
    judge(n, outcome);
    if (!outcome.failed) return failing;
    ++failing;
  }
  ADD_FAILURE() << "the command still allocated after " << limit << " allocations";
  return failing;
}

void ExpectStoppedCleanly(long n, bool failed, bool escaped, int cmdEnds, const std::vector<std::string>& errors,
                          int violations, const std::vector<std::string>& whenNotFailed = {}) {
  SCOPED_TRACE("allocation " + std::to_string(n) + (failed ? " failed" : " none failed"));
  EXPECT_FALSE(escaped) << "an exception left the handler";
  EXPECT_EQ(cmdEnds, 1);
  EXPECT_EQ(violations, 0);
  if (failed) {
    EXPECT_EQ(errors.size(), 1u) << testing::PrintToString(errors);
  } else {
    EXPECT_EQ(errors, whenNotFailed);
  }
}

constexpr char kConfig[] =
    "<a><addon name=\"Campaign Cartographer 3+\"><prefix>@Bitmaps</prefix></addon>"
    "<addon name=\"Harbour Builder\"><prefix>@Harbour</prefix></addon></a>";

TEST_F(AllocationFailure, AtlasNotesWritesAllFourNotesOrChangesNothing) {
  WriteConfig(kConfig);
  std::vector<std::string> before, after;
  const int failing = EveryAllocation(
      [&](long n) {
        FreshDrawing();
        Add(standin::MakeNote("Template", "old"));
        Add(standin::MakeNote("Legend", "kept"));
        Add(standin::MakeImage("@Harbour\\Pier.png"));
        Add(standin::MakeImage("@Own\\Cliffs.png"));
        if (before.empty()) before = Notes();
        return RunFailing(n, xp::AtlasNotes, "AN");
      },
      [&](long n, const Outcome& o) {
        ExpectStoppedCleanly(n, o.failed, o.escaped, o.cmdEnds, o.errors, o.violations);
        const std::vector<std::string> notes = Notes();
        if (!o.failed) after = notes;
        // Nothing changed, or all four notes written (with the products text or, when the
        // configuration could not be read, an empty one).
        const bool unchanged = notes == before;
        const bool complete = notes.size() == 5 && notes[0] == "Legend=kept" &&
                              notes[1] == "Contact Information=" && notes[2].rfind("Copyright=", 0) == 0 &&
                              notes[3] == "Description=" && notes[4].rfind("Products Required=", 0) == 0;
        EXPECT_TRUE(unchanged || complete) << "allocation " << n << ": " << testing::PrintToString(notes);
        // A products list cut short is never written as if it were the whole list.
        if (o.failed && complete) {
          EXPECT_EQ(notes[4], "Products Required=") << n;
        }
      });
  EXPECT_GT(failing, 3) << "AN made too few allocations for the test to mean anything";
  ASSERT_EQ(after.size(), 5u);
  EXPECT_EQ(after[4], "Products Required=Campaign Cartographer 3+\r\nHarbour Builder\r\n");
}

TEST_F(AllocationFailure, TheImageReportShowsOneMessageAndEndsOnce) {
  WriteConfig(kConfig);
  for (host::CommandHandler handler : {xp::ImageReportHandler, xp::ImageReportDetailAssociateHandler}) {
    std::set<std::string> messages;
    EveryAllocation(
        [&](long n) {
          FreshDrawing();
          Add(standin::MakeImage("@Harbour\\Pier.png"));
          Add(standin::MakeImage("@Own\\Cliffs.png"));
          standin::Record* symbol = Add(standin::MakeSymbol());
          Add(standin::MakeImage("@Bitmaps\\Inside.png"), SubListOf(symbol));
          return RunFailing(n, handler, "IRDM");
        },
        [&](long n, const Outcome& o) {
          ExpectStoppedCleanly(n, o.failed, o.escaped, o.cmdEnds, o.errors, o.violations);
          for (const std::string& e : o.errors) messages.insert(e);
          // A report stopped part way opens no window with half a report in it.
          if (o.failed && !o.errors.empty() && o.errors[0].find("not enough memory") != std::string::npos) {
            EXPECT_TRUE(Named("window").empty()) << n;
          }
        });
    // Memory that runs out while the configuration is read is a configuration that cannot be
    // loaded; later, the command is stopped and says so.
    EXPECT_TRUE(messages.count(xp::text::kImageReportConfigError)) << testing::PrintToString(messages);
    EXPECT_GT(messages.size(), 1u) << testing::PrintToString(messages);
  }
}

TEST_F(AllocationFailure, StartupNotesAreWrittenWhollyOrNotAtAll) {
  for (host::CommandHandler handler : {xp::CastleNotes, xp::Ww2Notes}) {
    std::vector<std::string> before;
    EveryAllocation(
        [&](long n) {
          FreshDrawing();
          Add(standin::MakeNote("OnOpenMacro", "old"));
          Add(standin::MakeNote("Legend", "kept"));
          if (before.empty()) before = Notes();
          return RunFailing(n, handler, "CN");
        },
        [&](long n, const Outcome& o) {
          ExpectStoppedCleanly(n, o.failed, o.escaped, o.cmdEnds, o.errors, o.violations);
          const std::vector<std::string> notes = Notes();
          const bool complete = notes.size() == 2 && notes[0] == "Legend=kept" && notes[1].rfind("OnOpenMacro=SYMICONMR", 0) == 0;
          EXPECT_TRUE(notes == before || complete) << "allocation " << n << ": " << testing::PrintToString(notes);
          if (o.failed) {
            EXPECT_EQ(notes, before) << n;
          }
        });
  }
}

TEST_F(AllocationFailure, ThePromptedExportNameEndsOnceInItsCallback) {
  standin::Host::Get().session.callbackInsideRequest = true;
  EveryAllocation(
      [&](long n) {
        FreshDrawing();
        standin::Host::Get().session.variables.clear();
        return RunFailing(n, xp::AtlasExportFileName, "ATLASEXPORTFILENAME",
                          {std::string("MAPVAR"), std::string("C:\\Maps\\Coast\\Harbour.FCW")});
      },
      [&](long n, const Outcome& o) {
        ExpectStoppedCleanly(n, o.failed, o.escaped, o.cmdEnds, o.errors, o.violations);
        const auto& vars = standin::Host::Get().session.variables;
        if (o.failed) {
          EXPECT_TRUE(vars.empty()) << n;
        } else {
          EXPECT_EQ(vars.count("MAPVAR") ? vars.at("MAPVAR") : "", "$..\\..\\website\\Coast\\Hi\\Harbour.png");
        }
      });
}

// The stand-in's folder browser is the host's side, as the shell's would be.
using BrowseFn = PIDLIST_ABSOLUTE(WINAPI*)(LPBROWSEINFOA);
BrowseFn gBrowse = nullptr;
PIDLIST_ABSOLUTE WINAPI HostBrowse(LPBROWSEINFOA info) {
  Side host(false);
  return gBrowse(info);
}

// A folder batch stopped by a lack of memory says so under its command's name, whichever
// allocation failed, and ends once.
TEST_F(AllocationFailure, AFolderBatchStopsUnderItsCommandsName) {
  standin::InstallFolderBrowser(GetModuleHandleA(nullptr));
  if (void* browse = standin::RedirectImport(GetModuleHandleA(nullptr), "shell32.dll", "SHBrowseForFolderA",
                                             reinterpret_cast<void*>(HostBrowse)))
    gBrowse = reinterpret_cast<BrowseFn>(browse);
  ASSERT_TRUE(gBrowse);
  constexpr char kDrawing[] = R"({"fcw32Drawing": 1, "entities": [{"type": "note", "name": "Legend", "text": "x"}]})";
  std::set<std::string> messages;
  EveryAllocation(
      [&](long n) {
        TempFolder tree;
        tree.File("a.fcw", kDrawing);
        tree.File("sub\\b.fcw", kDrawing);
        return RunFailing(n, xp::Ww2FolderNotes, "MWM", {tree.root()});
      },
      [&](long n, const Outcome& o) {
        ExpectStoppedCleanly(n, o.failed, o.escaped, o.cmdEnds, o.errors, o.violations);
        for (const std::string& e : o.errors) {
          EXPECT_EQ(e.rfind("MWM\n", 0), 0u) << n << ": " << e;
          messages.insert(e);
        }
      });
  EXPECT_TRUE(messages.count("MWM\nThe batch stopped at an error; the remaining files were not processed."))
      << testing::PrintToString(messages);
  standin::RedirectImport(GetModuleHandleA(nullptr), "shell32.dll", "SHBrowseForFolderA", reinterpret_cast<void*>(gBrowse));
}

}  // namespace
