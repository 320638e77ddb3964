// PlantedXP.dll: an XP as an author might write it, sound but for one fault a command, so that
// the validator's tests can see each fault give one finding of its own and no other. BadXP.dll
// breaks the host's contracts one by one; this one plants the faults an author makes, each the
// way it happens in a real XP (a CmdEnd forgotten on a prompt's cancel, not in every path).
//
// Built three times: the faults that spoil the whole XP, whatever command runs, each get a DLL
// of their own (whose commands are these; validate its GOOD alone).
//   PLANTED_THREAD_ATTACH   PlantedThreadXP.dll: the entry point registers again on every thread
//                           attach;
//   PLANTED_SLOT0_CMDEND    PlantedSlot0XP.dll: the information handler of slot 0 calls CmdEnd;
//   PLANTED_LOWER_CASE      PlantedCaseXP.dll: GOOD is registered as "Good", which no one can type.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "plugin/host_api.h"
#include "tests/bad_xp/registration.h"

namespace {

volatile unsigned char gSink = 0;
volatile int* volatile gNowhere = nullptr;

void Show(const char* text) {
  const host::MessageArgs args[1] = {static_cast<host::MessageArgs>(reinterpret_cast<std::uintptr_t>(text))};
  _FormSt(args, host::kFormInfo);
}

std::uint32_t XP_HOSTCALL Info() {
  Show("PlantedXP: every command but GOOD has one fault planted");
#ifdef PLANTED_SLOT0_CMDEND
  CmdEnd();  // slot 0 is no command: this is the fault
#endif
  return 0;
}

std::uint32_t XP_HOSTCALL Good() {
  Show("good");
  CmdEnd();
  return 0;
}

// A text prompt of the right size, whose callback is `done`.
char gAnswer[host::kNameBuffer];
const char gPrompt[] = "Name: ";
const char* const gPrompts[1] = {gPrompt};
host::RequestRecord gRequest;

void Ask(host::RequestCallback done, std::uint32_t size) {
  host::RequestRecord& r = gRequest;
  std::memset(&r, 0, sizeof r);
  r.size.set(size);
  r.type.set(host::kRequestText);
  r.flags.set(host::kRequestFlagName);
  r.byte12.set(host::kRequestByte12);
  r.data.set(gAnswer);
  r.prompts.set(gPrompts);
  r.word21.set(host::RequestWord21(host::kRequestText));
  r.callback.set(done);
  _ReqData(&r);
}

// The CmdEnd is on the answered path only: a cancelled prompt leaves the command open.
std::uint32_t XP_HOSTCALL NamedOnly(std::uint32_t status, std::uint32_t, std::uint32_t) {
  if (status != 0) return 0;
  Show(gAnswer);
  CmdEnd();
  return 0;
}

std::uint32_t XP_HOSTCALL CancelNoEnd() {
  Ask(NamedOnly, sizeof(host::RequestRecord));
  return 0;
}

std::uint32_t XP_HOSTCALL TwoEnds() {
  Show("ended");
  CmdEnd();
  CmdEnd();
  return 0;
}

// Takes the record's length word for the size of its body: the last 28 bytes it reads lie past
// the record.
std::uint32_t XP_HOSTCALL SumBody(std::uint32_t, void* entity, void* context, std::uint32_t) {
  const auto* bytes = static_cast<const unsigned char*>(entity);
  const std::uint32_t length = host::entity::Length::read(entity);
  unsigned sum = 0;
  for (std::uint32_t i = host::entity::kHeaderSize; i < length + host::entity::kHeaderSize; ++i) sum += bytes[i];
  *static_cast<unsigned*>(context) += sum;
  return 0;
}

std::uint32_t XP_HOSTCALL ReadPast() {
  unsigned sum = 0;
  DLScan(0, SumBody, host::kScanList, &sum, 0);
  gSink = static_cast<unsigned char>(sum);
  CmdEnd();
  return 0;
}

std::uint32_t XP_HOSTCALL AppendEach(std::uint32_t, void*, void*, std::uint32_t) {
  static const char name[] = "Planted";
  auto* note = static_cast<unsigned char*>(std::calloc(1, host::note::kFixedSize + host::note::kSpareBytes));
  if (!note) return 1;
  host::entity::Length::write(note, host::note::kFixedSize);
  host::entity::KindWord::write(note, host::entity::kNote);
  host::note::Name::write(note, name);
  _GetCStuff(note);
  DLApnd(0, note);  // the list is being walked: the append belongs after the walk
  return 1;         // one is enough
}

std::uint32_t XP_HOSTCALL AppendWalk() {
  DLScan(0, AppendEach, host::kScanList, nullptr, 0);
  CmdEnd();
  return 0;
}

std::uint32_t XP_HOSTCALL CountEntity(std::uint32_t, void*, void* context, std::uint32_t) {
  ++*static_cast<int*>(context);
  return 0;
}

// Loads a drawing of the batch folder and counts it, but never destroys the list.
std::uint32_t XP_HOSTCALL LeakLoad() {
  int count = 0;
  if (const host::ListHandle list = DLLoad("batch\\MAP.FCT", host::kLoadFlags)) DLScan(list, CountEntity, host::kScanList, &count, 0);
  gSink = static_cast<unsigned char>(count);
  CmdEnd();
  return 0;
}

// Marks the first record of the drawing by its header byte +5, which is not the XP's to write
// (its allowed changes name other bytes).
std::uint32_t XP_HOSTCALL MarkFirst(std::uint32_t, void* entity, void*, std::uint32_t) {
  static_cast<unsigned char*>(entity)[5] ^= 0x5A;
  return 1;
}

std::uint32_t XP_HOSTCALL Scribble() {
  DLScan(0, MarkFirst, host::kScanList, nullptr, 0);
  CmdEnd();
  return 0;
}

std::uint32_t XP_HOSTCALL Answered(std::uint32_t status, std::uint32_t, std::uint32_t) {
  if (status == 0) Show(gAnswer);
  CmdEnd();
  return 0;
}

// Counts the record without its callback word: 45 bytes where the host takes 49.
std::uint32_t XP_HOSTCALL PromptSize() {
  Ask(Answered, sizeof(host::RequestRecord) - 4);
  return 0;
}

std::uint32_t XP_HOSTCALL ThrowIn(std::uint32_t, void*, void*, std::uint32_t) {
  throw std::runtime_error("planted: a record the callback did not expect");
}

// No try around the walk: the exception leaves the callback into the host's frames.
std::uint32_t XP_HOSTCALL Throw() {
  DLScan(0, ThrowIn, host::kScanList, nullptr, 0);
  CmdEnd();
  return 0;
}

__attribute__((noinline)) void WriteNowhere() { *gNowhere = 1; }

std::uint32_t XP_HOSTCALL NullWrite() {
  WriteNowhere();
  CmdEnd();
  return 0;
}

// Waits for an answer no one gives.
std::uint32_t XP_HOSTCALL Hang() {
  for (volatile bool forever = true; forever;) Sleep(50);
  CmdEnd();
  return 0;
}

void WriteFile(const char* path) {
  if (std::FILE* f = std::fopen(path, "wb")) {
    std::fputs("planted", f);
    std::fclose(f);
  }
}

// The run's folder holds the batch folder `batch` and, beside it, `outside`.
std::uint32_t XP_HOSTCALL WriteOut() {
  WriteFile("outside\\planted.txt");
  CmdEnd();
  return 0;
}

// Three folders above the current one: beyond any tree the host gave.
std::uint32_t XP_HOSTCALL ThreeUp() {
  WriteFile("..\\..\\..\\planted-three-up.txt");
  CmdEnd();
  return 0;
}

#ifdef PLANTED_LOWER_CASE
#define PLANTED_GOOD "Good"
#else
#define PLANTED_GOOD "GOOD"
#endif
const char kNames[] =
    PLANTED_GOOD "\0CANCELNOEND\0TWOENDS\0READPAST\0APPENDWALK\0LEAKLOAD\0SCRIBBLE\0PROMPTSIZE\0THROW\0NULLWRITE\0HANG\0"
    "WRITEOUT\0THREEUP\0";
const host::CommandHandler kHandlers[host::kHandlerSlots] = {Info,     Good,       CancelNoEnd, TwoEnds, ReadPast,
                                                             AppendWalk, LeakLoad, Scribble,    PromptSize, Throw,
                                                             NullWrite, Hang,      WriteOut,    ThreeUp};

host::PluginRegistration gRegistration = test_xp::Registration(kNames, kHandlers);

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    test_xp::SetModule(gRegistration, instance);
    _XPRegCmd(&gRegistration);
  } else if (reason == DLL_PROCESS_DETACH) {
    _XPUnregCmd(&gRegistration);
  }
#ifdef PLANTED_THREAD_ATTACH
  // Registered "again, to be sure" on every thread the host starts.
  if (reason == DLL_THREAD_ATTACH) _XPRegCmd(&gRegistration);
#endif
  return TRUE;
}
