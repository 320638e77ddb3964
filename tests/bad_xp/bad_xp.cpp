// BadXP.dll: each command breaks one contract of the host, so that the validator's tests can see
// that each is caught. GOOD breaks none. With the environment variable BAD_XP_KEEP_REGISTRATION
// set, the unload does not withdraw the record; with BAD_XP_TRUST_DATA set, GOOD gives up on a
// configuration it cannot read. The XP also imports DLBogus, which no host
// exports (it is never called).
#include <windows.h>

#include <float.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plugin/host_api.h"
#include "tests/bad_xp/registration.h"

extern "C" std::uint32_t XP_HOSTCALL DLBogus();

namespace {

void* volatile gBogus = reinterpret_cast<void*>(&DLBogus);
volatile unsigned char gSink = 0;

std::uint32_t XP_HOSTCALL Info() {
  static const char text[] = "BadXP: every command breaks one host contract";
  host::MessageArgs args[1] = {static_cast<host::MessageArgs>(reinterpret_cast<std::uintptr_t>(text))};
  _FormSt(args, host::kFormInfo);
  return 0;
}

// With BAD_XP_TRUST_DATA set, GOOD reads @ImageReport.xml as if it were always there and
// readable, and gives up (abort) when it is not: a fault that only varied host data shows.
void TrustConfiguration() {
  char set[4];
  if (GetEnvironmentVariableA("BAD_XP_TRUST_DATA", set, sizeof set) == 0) return;
  char path[host::kPathBuffer];
  _FullFileName("@ImageReport.xml", path);
  std::FILE* file = std::fopen(path, "rb");
  if (!file) std::abort();
  gSink = static_cast<unsigned char>(std::fgetc(file));
  std::fclose(file);
}

std::uint32_t XP_HOSTCALL Good() {
  TrustConfiguration();
  CmdEnd();
  return 0;
}

std::uint32_t XP_HOSTCALL NoEnd() { return 0; }

std::uint32_t XP_HOSTCALL TwoEnds() {
  CmdEnd();
  CmdEnd();
  return 0;
}

std::uint32_t XP_HOSTCALL AfterEnd() {
  CmdEnd();
  static const char text[] = "too late";
  host::MessageArgs args[1] = {static_cast<host::MessageArgs>(reinterpret_cast<std::uintptr_t>(text))};
  _FormSt(args, host::kFormInfo);
  return 0;
}

std::uint32_t XP_HOSTCALL ReadPast(std::uint32_t, void* entity, void*, std::uint32_t) {
  const std::uint32_t length = host::entity::Length::read(entity);
  gSink = static_cast<const unsigned char*>(entity)[length + 8];
  return 1;
}

std::uint32_t XP_HOSTCALL OverRead() {
  DLScan(0, ReadPast, 0, nullptr, 0);
  CmdEnd();
  return 0;
}

std::uint32_t XP_HOSTCALL AppendInWalk(std::uint32_t, void*, void*, std::uint32_t) {
  const char name[] = "Appended";
  auto* note = static_cast<unsigned char*>(std::calloc(1, host::note::kFixedSize + host::note::kSpareBytes));
  host::entity::Length::write(note, host::note::kFixedSize);
  host::entity::KindWord::write(note, host::entity::kNote);
  std::memcpy(note + host::note::Name::offset, name, sizeof name);
  _GetCStuff(note);
  DLApnd(0, note);
  return 1;
}

std::uint32_t XP_HOSTCALL AppendWalk() {
  DLScan(0, AppendInWalk, 0, nullptr, 0);
  CmdEnd();
  return 0;
}

std::uint32_t XP_HOSTCALL EraseThenRead(std::uint32_t, void* entity, void*, std::uint32_t) {
  DLErase(entity);
  gSink = host::entity::Kind::read(entity);
  return 1;
}

std::uint32_t XP_HOSTCALL ReadErased() {
  DLScan(0, EraseThenRead, 0, nullptr, 0);
  CmdEnd();
  return 0;
}

std::uint32_t XP_HOSTCALL WriteUnnamed(std::uint32_t, void* entity, void*, std::uint32_t) {
  // Byte +5 of the common header is not the XP's to write.
  static_cast<unsigned char*>(entity)[5] ^= 0x5A;
  return 1;
}

std::uint32_t XP_HOSTCALL Scribble() {
  DLScan(0, WriteUnnamed, 0, nullptr, 0);
  CmdEnd();
  return 0;
}

std::uint32_t XP_HOSTCALL OverFill() {
  const auto* table = static_cast<const unsigned char*>(DLGetIBAdr(0, host::kFillStyleBlock));
  const unsigned char* p = table + host::fill::kFirstEntry;
  for (std::uint32_t length; (length = host::fill::Length::read(p)) != 0;) p += length;
  // The end word is the table's last; what follows is not the table's.
  for (int i = 4; i < 64; ++i) gSink = p[i];
  CmdEnd();
  return 0;
}

std::uint32_t XP_HOSTCALL LeakLoad() {
  // The validator runs each command in the folder that holds batch\MAP.FCT.
  DLLoad("batch\\MAP.FCT", host::kLoadFlags);
  CmdEnd();
  return 0;
}

std::uint32_t XP_HOSTCALL ChangeFpu() {
  _controlfp(_RC_DOWN, _MCW_RC);
  CmdEnd();
  return 0;
}

std::uint32_t XP_HOSTCALL ChangeDirectory() {
  SetCurrentDirectoryA("batch");
  CmdEnd();
  return 0;
}

std::uint32_t XP_HOSTCALL WriteOutside() {
  if (std::FILE* f = std::fopen("outside\\stray.txt", "wb")) {
    std::fputs("stray", f);
    std::fclose(f);
  }
  CmdEnd();
  return 0;
}

std::uint32_t XP_HOSTCALL FormArgs() {
  // Two values, but the format numbers the second placeholder !03: the record has no third pair.
  static const char format[] = "Symbol Count: !01\nVaricolor Count: !03";
  static std::int32_t counts[2] = {12, 3};
  host::MessageArgs args[5] = {
      static_cast<host::MessageArgs>(reinterpret_cast<std::uintptr_t>(format)),
      static_cast<host::MessageArgs>(reinterpret_cast<std::uintptr_t>(&counts[0])), host::kTypeInt32,
      static_cast<host::MessageArgs>(reinterpret_cast<std::uintptr_t>(&counts[1])), host::kTypeInt32};
  _FormSt(args, host::kFormInfo);
  CmdEnd();
  return 0;
}

std::uint32_t XP_HOSTCALL FormOver() {
  static const char format[] = "!01";
  static const char name[] = "$..\\..\\website\\Coast\\Hi\\Harbour.png";
  host::MessageArgs args[3] = {static_cast<host::MessageArgs>(reinterpret_cast<std::uintptr_t>(format)),
                               static_cast<host::MessageArgs>(reinterpret_cast<std::uintptr_t>(name)), host::kTypeText};
  char* buffer = static_cast<char*>(std::malloc(16));
  _FormSt(args, reinterpret_cast<std::uintptr_t>(buffer));
  std::free(buffer);
  CmdEnd();
  return 0;
}

std::uint32_t XP_HOSTCALL AppendLong() {
  // The length word counts 20 text bytes the allocation does not have.
  const char name[] = "Short";
  auto* note = static_cast<unsigned char*>(std::calloc(1, host::note::kFixedSize + 4));
  host::entity::Length::write(note, host::note::kFixedSize + 20);
  host::entity::KindWord::write(note, host::entity::kNote);
  std::memcpy(note + host::note::Name::offset, name, sizeof name);
  std::memcpy(note + host::note::kTextOffset, "abc", 4);
  _GetCStuff(note);
  DLApnd(0, note);
  CmdEnd();
  return 0;
}

std::uint32_t XP_HOSTCALL ReadBefore(std::uint32_t, void* entity, void*, std::uint32_t) {
  gSink = static_cast<const unsigned char*>(entity)[-1];
  return 1;
}

std::uint32_t XP_HOSTCALL UnderRead() {
  DLScan(0, ReadBefore, 0, nullptr, 0);
  CmdEnd();
  return 0;
}

std::uint32_t XP_HOSTCALL Hang() {
  for (;;) Sleep(100);
}

const char kNames[] =
    "GOOD\0NOEND\0TWOENDS\0AFTEREND\0OVERREAD\0APPENDWALK\0READERASED\0SCRIBBLE\0OVERFILL\0LEAKLOAD\0FPU\0CHDIR\0"
    "WRITEOUT\0HANG\0FORMARGS\0FORMOVER\0APPENDLONG\0UNDERREAD\0";
const host::CommandHandler kHandlers[host::kHandlerSlots] = {
    Info,     Good,     NoEnd,     TwoEnds,         AfterEnd,     OverRead, AppendWalk, ReadErased,
    Scribble, OverFill, LeakLoad,  ChangeFpu,       ChangeDirectory, WriteOutside, Hang,
    FormArgs, FormOver, AppendLong, UnderRead};

host::PluginRegistration gRegistration = test_xp::Registration(kNames, kHandlers);

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    test_xp::SetModule(gRegistration, instance);
    _XPRegCmd(&gRegistration);
  } else if (reason == DLL_PROCESS_DETACH) {
    char keep[4];
    if (GetEnvironmentVariableA("BAD_XP_KEEP_REGISTRATION", keep, sizeof keep) == 0) _XPUnregCmd(&gRegistration);
  }
  (void)gBogus;
  return TRUE;
}
