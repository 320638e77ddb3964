// MinimalXP.dll: the smallest XP that shows how one is put together, for authors to copy.
//
//   COUNTNOTES  walks the open drawing, sub-lists included, and shows how many notes it holds.
//   ADDNOTE     asks for a text and appends a note named "Minimal" that holds it.
//
// docs/WRITING_AN_XP.md explains each step. Everything the host is told, and every record it
// is handed, goes through plugin/host_api.h.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "plugin/host_api.h"

namespace {

// --- Messages ---------------------------------------------------------------------------------

void Show(const char* text, std::uintptr_t mode) {
  // A format without placeholders: the argument array is the format's address alone.
  const host::MessageArgs args[1] = {static_cast<host::MessageArgs>(reinterpret_cast<std::uintptr_t>(text))};
  _FormSt(args, mode);
}

// No C++ exception may unwind through the host's frames: each entry point the host calls
// catches everything, says so, and still ends the command.
template <typename Body>
void Guarded(Body body, bool endCommand) {
  try {
    body();
  } catch (...) {
    Show("MinimalXP: the command failed (out of memory?)", host::kFormError);
    if (endCommand) CmdEnd();
  }
}

// --- COUNTNOTES: a walk that descends into sub-lists ------------------------------------------

std::uint32_t XP_HOSTCALL CountInList(std::uint32_t, void* entity, void* context, std::uint32_t) {
  auto* count = static_cast<std::int32_t*>(context);
  if (host::entity::Kind::read(entity) == host::entity::kNote) ++*count;
  // A nested walk of the entity's own list, from inside the walk of its owner's list.
  if (const host::ListHandle sub = DLGetSubList(entity)) DLScan(sub, CountInList, host::kScanList, context, 0);
  return 0;  // 0 goes on with the next entity
}

std::uint32_t XP_HOSTCALL CountNotes() {
  Guarded([] {
    std::int32_t count = 0;
    DLScan(0, CountInList, host::kScanList, &count, 0);
    static const char format[] = "Notes: !01";
    const host::MessageArgs args[3] = {
        static_cast<host::MessageArgs>(reinterpret_cast<std::uintptr_t>(format)),
        static_cast<host::MessageArgs>(reinterpret_cast<std::uintptr_t>(&count)), host::kTypeInt32};
    _FormSt(args, host::kFormInfo);
    CmdEnd();  // exactly once, as the last host call
  }, true);
  return 0;  // the host gives a handler's result no meaning
}

// --- ADDNOTE: a prompt, then an append after every walk has ended ------------------------------

char gNoteText[host::kNameBuffer];  // the answer buffer: a name prompt's 32 bytes
const char gNotePrompt[] = "Note text: ";
const char* const gNotePrompts[1] = {gNotePrompt};
host::RequestRecord gNoteRequest;  // static: the host holds it until the callback is called

void AppendNote(const char* name, const char* text) {
  const std::size_t n = std::strlen(text);
  const std::size_t length = host::note::kFixedSize + n;
  // The host takes the record over and releases it with free(): it must come from malloc.
  auto* note = static_cast<unsigned char*>(std::calloc(1, length + host::note::kSpareBytes));
  if (!note) throw std::bad_alloc();
  host::entity::Length::write(note, static_cast<std::uint32_t>(length));
  host::entity::KindWord::write(note, host::entity::kNote);
  host::note::Name::write(note, name);
  std::memcpy(note + host::note::kTextOffset, text, n + 1);
  _GetCStuff(note);
  DLApnd(0, note);
}

std::uint32_t XP_HOSTCALL NoteTextDone(std::uint32_t status, std::uint32_t, std::uint32_t) {
  Guarded([status] {
    if (status == 0) {  // answered: the text is in gNoteText
      gNoteText[sizeof gNoteText - 1] = '\0';
      AppendNote("Minimal", gNoteText);
    }
    CmdEnd();  // answered or cancelled, the callback ends the command
  }, true);
  return 0;  // a callback's result has no meaning either
}

std::uint32_t XP_HOSTCALL AddNote() {
  host::RequestRecord& r = gNoteRequest;
  std::memset(&r, 0, sizeof r);
  r.size.set(sizeof r);
  r.type.set(host::kRequestText);
  r.flags.set(host::kRequestFlagName);
  r.byte12.set(host::kRequestByte12);
  r.data.set(gNoteText);
  r.prompts.set(gNotePrompts);
  r.word21.set(host::RequestWord21(host::kRequestText));
  r.callback.set(NoteTextDone);
  // The callback may be called inside _ReqData or after this handler returns: nothing follows.
  _ReqData(&r);
  return 0;
}

// --- Slot 0 and the registration ----------------------------------------------------------------

std::uint32_t XP_HOSTCALL Info() {
  Show("MinimalXP\n\nCOUNTNOTES - shows how many notes the drawing holds\nADDNOTE - appends a note", host::kFormInfo);
  return 0;  // slot 0 is no command: no CmdEnd here
}

// The names, each with its NUL, then an empty name. Name i is served by slot i + 1.
const char gNames[] = "COUNTNOTES\0ADDNOTE\0";
const host::CommandHandler gHandlers[host::kHandlerSlots] = {Info, CountNotes, AddNote};

host::PluginRegistration gRegistration = [] {
  host::PluginRegistration r{};
  r.commandNames.set(gNames);
  r.handlers.set(gHandlers);
  r.magic1.set(host::kRegistrationMagic1);
  r.magic2.set(host::kRegistrationMagic2);
  return r;
}();

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    gRegistration.moduleHandle.set(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(instance)));
    _XPRegCmd(&gRegistration);
  } else if (reason == DLL_PROCESS_DETACH) {
    _XPUnregCmd(&gRegistration);
  }
  // Thread attach and detach: nothing.
  return TRUE;
}
