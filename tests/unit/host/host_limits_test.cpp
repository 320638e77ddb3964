// The stand-in at the edges of a 32-bit process: guard pages while the process has room for them
// and packed records past that, drawing files past 2 GiB told by their size (and one held open
// by its cause), the host's own out of memory as a status of the host's, and an XP that cannot
// be mapped for want of room.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "host/drawings/drawing_file.h"
#include "host/drawings/generator.h"
#include "host/session/host_root.h"
#include "host/session/loader.h"
#include "host/session/out_of_memory.h"
#include "temp_folder.h"
#include "unit/host_fixture.h"

namespace {

standin::DrawingStore& Store() { return standin::Host::Get().store; }

using standin::Bytes;
using standin::DrawingStore;
using standin::GuardPageCounts;

class HostLimits : public HostTest {};

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Under Wine each guarded record costs the Linux process two of its memory mappings, so a drawing
// of tens of thousands of records outgrows them. Past that point records are packed, the counts
// say so, every record still works, and the pages come back when the records go.
TEST_F(HostLimits, RecordsPastTheRoomForGuardPagesArePackedAndCounted) {
  const Bytes note = standin::MakeNote("N", "text");
  std::vector<standin::Record*> records;
  constexpr std::size_t kMost = 200000;
  while (GuardPageCounts().packedForRoom == 0 && records.size() < kMost) records.push_back(Add(note));
  if (GuardPageCounts().packedForRoom == 0) GTEST_SKIP() << "this process has room for " << kMost << " guarded records";
  const std::size_t guarded = GuardPageCounts().guarded;
  records.push_back(Add(note));
  EXPECT_EQ(GuardPageCounts().guarded, guarded);
  EXPECT_EQ(GuardPageCounts().packedForRoom, 2u);
  EXPECT_EQ(GuardPageCounts().guarded + GuardPageCounts().packedForRoom, records.size());
  // A packed record is a record like any other: found by its address, walked, written, erased.
  standin::Record* packed = records.back();
  EXPECT_FALSE(packed->memory->guarded());
  EXPECT_TRUE(records.front()->memory->guarded());
  EXPECT_EQ(Store().Find(packed->data()), packed);
  EXPECT_EQ(Store().Containing(packed->data() + 40), packed);
  packed->data()[40] = 'x';
  EXPECT_EQ(Entities().size(), records.size());
  DLErase(packed->data());
  EXPECT_EQ(Entities().size(), records.size() - 1);

  // Given back, the guarded pages serve the next drawing.
  Store().Clear();
  EXPECT_EQ(GuardPageCounts().guarded, 0u);
  EXPECT_EQ(GuardPageCounts().packedForRoom, 0u);
  drawing = Store().NewDrawing();
  Store().SetOpen(drawing);
  for (std::size_t i = 0; i < guarded / 2; ++i) EXPECT_TRUE(Add(note)->memory->guarded()) << i;
  EXPECT_EQ(GuardPageCounts().packedForRoom, 0u);
}

// A file's size comes from the file system in 64 bits: one past 2 GiB or 4 GiB is refused for its
// size as one just past 256 MiB is, not as a file that cannot be read. The files are sparse.
TEST_F(HostLimits, ADrawingFileTooLargeIsRefusedForItsSizeAtAnySize) {
  const TempFolder folder("sizes");
  for (const unsigned long long size : {(256ull << 20) + 1, 3ull << 30, (4ull << 30) + 5}) {
    SCOPED_TRACE(size);
    const std::string path = folder.Path("big-" + std::to_string(size) + ".fcw");
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(size);
    ASSERT_TRUE(SetFilePointerEx(f, at, nullptr, FILE_BEGIN) && SetEndOfFile(f));
    CloseHandle(f);
    std::string why;
    EXPECT_FALSE(standin::ReadDrawingFile(path, &why).has_value());
    EXPECT_EQ(why, "the file is larger than 256 MiB");
    EXPECT_EQ(DLLoad(path.c_str(), host::kLoadFlags), 0u);
    EXPECT_EQ(Named("file").back()["why"], "the file is larger than 256 MiB");
  }
}

// A file that cannot be opened says why, as Windows tells it.
TEST_F(HostLimits, ADrawingFileHeldOpenWithoutSharingIsNamedSo) {
  const TempFolder folder("held");
  const std::string path = folder.Path("held.fcw");
  std::string why;
  standin::DrawingImage d;
  ASSERT_TRUE(standin::WriteDrawingFile(d, path, &why)) << why;
  const HANDLE held = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(standin::ReadDrawingFile(path, &why).has_value());
  CloseHandle(held);
  EXPECT_EQ(why, "the file cannot be opened: another program holds it open without sharing it (error 32)");
  EXPECT_TRUE(standin::ReadDrawingFile(path, &why).has_value()) << why;
}

// Saving writes a top-level entity at a time; the file is the very text of the whole document.
TEST_F(HostLimits, ASavedFileIsTheTextOfTheWholeDocument) {
  const TempFolder folder("streamed");
  standin::GeneratorOptions fuzz;
  fuzz.seed = 5;
  fuzz.size = 300;
  fuzz.mix = standin::GeneratorMix::Fuzz;
  const host::ListHandle generated = standin::GenerateDrawing(Store(), fuzz);
  Store().DrawingOf(generated)->layers = {{"COAST/SEA", 4}, {"Caf\xe9", 9}};
  const host::ListHandle empty = Store().NewDrawing();
  for (const host::ListHandle top : {generated, empty}) {
    SCOPED_TRACE(top);
    const std::string path = folder.Path("saved.fcw");
    std::string why;
    ASSERT_TRUE(standin::WriteStoreDrawingFile(Store(), top, path, &why)) << why;
    const std::string whole = standin::SerializeDrawing(standin::EncodeDrawing(standin::CaptureDrawing(Store(), top)));
    EXPECT_EQ(ReadText(path), whole);
    ASSERT_TRUE(standin::WriteDrawingFile(standin::CaptureDrawing(Store(), top), path, &why)) << why;
    EXPECT_EQ(ReadText(path), whole);
  }
}

// A sound DLL that the loader refuses because the process has no room to map it is named for
// that, not for whatever error the loader met first ("invalid parameter", "not a 32-bit DLL").
TEST_F(HostLimits, AnXpThatCannotBeMappedForWantOfRoomIsNamedSo) {
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string path = self;
  path = path.substr(0, path.find_last_of("\\/")) + "\\load_fixtures\\RefusesLoad.dll";
  ASSERT_NE(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES) << path;
  std::vector<void*> taken;
  taken.reserve(1 << 17);
  for (std::size_t size = 64u << 20; size >= (64u << 10); size /= 2)
    while (taken.size() < taken.capacity())
      if (void* block = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS))
        taken.push_back(block);
      else
        break;
  const HMODULE module = standin::LoadXp(standin::Host::Get().session, path);
  for (void* block : taken) VirtualFree(block, 0, MEM_RELEASE);
  EXPECT_EQ(module, nullptr);
  ASSERT_FALSE(Named("notice").empty());
  const std::string text = Named("notice").back()["text"];
  EXPECT_EQ(text.rfind("cannot load " + path + ": the process has no room left to map it (", 0), 0u) << text;
  // With room again, the same DLL is refused for what it is.
  EXPECT_EQ(standin::LoadXp(standin::Host::Get().session, path), nullptr);
  EXPECT_EQ(Named("notice").back()["text"], "cannot load " + path + ": its entry point refused the load (DllMain returned FALSE)");
}

// The host's own allocation that fails ends the run with status 5 and says so; inside an
// AllocationMayFail scope it throws as usual, for a caller that answers with a reason. The
// standard operator new of fcw32.exe calls the handler when the heap has no room; this test
// program replaces operator new (allocation_failure_test.cpp), so the handler is called directly.
TEST(HostOutOfMemory, EndsTheRunWithTheHostsOwnStatus) {
  EXPECT_EXIT(
      {
        standin::EndRunOnHostOutOfMemory();
        std::get_new_handler()();
      },
      testing::ExitedWithCode(standin::kHostOutOfMemoryStatus), "the stand-in host ran out of memory");
  EXPECT_EXIT(
      {
        standin::EndRunOnHostOutOfMemory();
        try {
          standin::AllocationMayFail mayFail;
          std::get_new_handler()();
        } catch (const std::bad_alloc&) {
          std::fputs("thrown", stderr);
          std::fflush(stderr);
          std::_Exit(7);
        }
      },
      testing::ExitedWithCode(7), "thrown");
}

}  // namespace
