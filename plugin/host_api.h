// The one contract between an XP and its host, fcw32.exe: the host functions the XP imports and
// the host records they exchange. Both the XP and the stand-in host build on this header alone.
//
// Host records are packed little-endian bytes that may sit at any address. They are reached only
// through the field types below, which copy bytes in and out; every offset is named once here.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "host records are little-endian");
// Records hold addresses (names, buffers, callbacks) in 4-byte fields.
static_assert(sizeof(void*) == 4 && sizeof(std::uintptr_t) == 4, "host records hold 32-bit addresses");

// Every host function and every callback the host calls uses the C calling convention.
#define XP_HOSTCALL __cdecl

namespace host {

// ---------------------------------------------------------------------------------------------
// Field access. FieldAt<T, Offset> is one fixed-width field of a record reached by address;
// TextAt<Offset, Width> is a NUL-terminated text that lives inside Width bytes.

template <typename T, std::size_t Offset>
struct FieldAt {
  using type = T;
  static constexpr std::size_t offset = Offset;
  static constexpr std::size_t end = Offset + sizeof(T);
  static T read(const void* record) {
    T value;
    std::memcpy(&value, static_cast<const unsigned char*>(record) + Offset, sizeof value);
    return value;
  }
  static void write(void* record, T value) {
    std::memcpy(static_cast<unsigned char*>(record) + Offset, &value, sizeof value);
  }
};

template <std::size_t Offset, std::size_t Width>
struct TextAt {
  static constexpr std::size_t offset = Offset;
  static constexpr std::size_t width = Width;
  static constexpr std::size_t end = Offset + Width;
  static const char* address(const void* record) {
    return reinterpret_cast<const char*>(record) + Offset;
  }
  static char* address(void* record) { return reinterpret_cast<char*>(record) + Offset; }
  // Length up to the terminator, never looking past the field's width.
  static std::size_t length(const void* record) {
    const void* nul = std::memchr(address(record), 0, Width);
    return nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - address(record)) : Width;
  }
  static bool terminated(const void* record) { return std::memchr(address(record), 0, Width); }
  // Writes text and its NUL; bytes after the NUL stay as they were. Returns false, writing
  // nothing, when the text and its terminator do not fit.
  static bool write(void* record, const char* text) {
    const std::size_t n = std::strlen(text);
    if (n + 1 > Width) return false;
    std::memcpy(address(record), text, n + 1);
    return true;
  }
};

// A little-endian value stored inside a fixed record laid out field by field (alignment 1, so
// the record's offsets are exactly the sums of the widths before them).
template <typename T>
struct Le {
  unsigned char bytes[sizeof(T)];
  T get() const {
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
  }
  void set(T value) { std::memcpy(bytes, &value, sizeof value); }
};

using ListHandle = std::uint32_t;  // 0 is the drawing open in the host

// ---------------------------------------------------------------------------------------------
// Callbacks the host calls.

using CommandHandler = std::uint32_t(XP_HOSTCALL*)();
// (unused, entity, context, unused); 0 goes on, anything else ends the walk of that list.
using ScanCallback = std::uint32_t(XP_HOSTCALL*)(std::uint32_t, void* entity, void* context,
                                                  std::uint32_t);
// (status, unused, unused); status 0 means the answer is in the data buffer.
using RequestCallback = std::uint32_t(XP_HOSTCALL*)(std::uint32_t status, std::uint32_t,
                                                     std::uint32_t);
using TextWinCallback = void(XP_HOSTCALL*)();

// ---------------------------------------------------------------------------------------------
// Registration record handed to _XPRegCmd: 80 bytes.

constexpr std::uint32_t kRegistrationMagic1 = 0xF7B8;
constexpr std::uint32_t kRegistrationMagic2 = 0x25B;
constexpr std::size_t kHandlerSlots = 19;

struct PluginRegistration {
  Le<std::uint32_t> zero0;
  Le<const char*> commandNames;     // packed names, each NUL-terminated, then an empty name
  Le<const CommandHandler*> handlers;  // kHandlerSlots entries, slot 0 unnamed
  Le<std::uint32_t> zero12;
  Le<std::uint32_t> zero16;
  Le<std::uint32_t> zero20;
  Le<std::uint32_t> magic1;         // kRegistrationMagic1
  Le<std::uint32_t> moduleHandle;   // written by the XP at attach
  Le<std::uint32_t> magic2;         // kRegistrationMagic2
  unsigned char zero36[12];
  Le<std::uint32_t> ownerWindow;    // written by the host; the XP only reads it
  unsigned char zero52[28];
};
static_assert(sizeof(PluginRegistration) == 80);
static_assert(offsetof(PluginRegistration, commandNames) == 4);
static_assert(offsetof(PluginRegistration, handlers) == 8);
static_assert(offsetof(PluginRegistration, magic1) == 24);
static_assert(offsetof(PluginRegistration, moduleHandle) == 28);
static_assert(offsetof(PluginRegistration, magic2) == 32);
static_assert(offsetof(PluginRegistration, ownerWindow) == 48);
static_assert(offsetof(PluginRegistration, zero52) == 52);

// ---------------------------------------------------------------------------------------------
// Messages: _FormSt takes an array of 32-bit words, the format address followed by one
// (value address, type word) pair per "!NN" placeholder.

constexpr std::uint32_t kTypeInt32 = 0x00000005;
constexpr std::uint32_t kTypeText = 0x05050000;
constexpr std::uint32_t kTypeText2 = 0xFF050000;

constexpr std::uintptr_t kFormTextWindow = 2;
constexpr std::uintptr_t kFormInfo = 3;
constexpr std::uintptr_t kFormError = 6;

using MessageArgs = std::uint32_t;  // element type of the argument array

// ---------------------------------------------------------------------------------------------
// Prompt record handed to _ReqData: 49 bytes, packed, words from +13 unaligned.

constexpr std::uint32_t kRequestText = 2;
constexpr std::uint32_t kRequestFloat = 12;
constexpr std::uint32_t kRequestFlagName = 0x1000;
constexpr std::uint32_t kRequestFlagFileName = 0x80000;
constexpr std::uint8_t kRequestByte12 = 2;
// The word at +21: 0 for a text request, 1 for a float one.
constexpr std::uint32_t RequestWord21(std::uint32_t type) { return type == kRequestFloat ? 1 : 0; }

// The answer buffers the prompts come with: a name takes 31 characters and its NUL, a file name
// (and every other path the host hands back, _FullFileName's included) 259 and its NUL.
constexpr std::size_t kNameBuffer = 32;
constexpr std::size_t kPathBuffer = 260;

struct RequestRecord {
  Le<std::uint32_t> size;        // 49
  Le<std::uint32_t> type;        // kRequestText or kRequestFloat
  Le<std::uint32_t> flags;
  Le<std::uint8_t> byte12;       // kRequestByte12
  Le<void*> data;                // answer buffer
  Le<const char* const*> prompts;  // array of one prompt text
  Le<std::uint32_t> word21;      // RequestWord21(type)
  Le<RequestCallback> callback;
  unsigned char zero29[20];
};
static_assert(sizeof(RequestRecord) == 49);
static_assert(offsetof(RequestRecord, type) == 4);
static_assert(offsetof(RequestRecord, flags) == 8);
static_assert(offsetof(RequestRecord, byte12) == 12);
static_assert(offsetof(RequestRecord, data) == 13);
static_assert(offsetof(RequestRecord, prompts) == 17);
static_assert(offsetof(RequestRecord, word21) == 21);
static_assert(offsetof(RequestRecord, callback) == 25);
static_assert(offsetof(RequestRecord, zero29) == 29);

// ---------------------------------------------------------------------------------------------
// Text window record handed to _TextWin: 96 bytes. Every field but the title and the callback
// holds a fixed value, listed in kTextWinWords and kTextWinFloats; the rest is zero.

struct TextWinRecord {
  Le<std::uint32_t> size;       // 96
  Le<std::uint32_t> word4;
  Le<const char*> title;
  Le<std::uint32_t> word12;
  Le<TextWinCallback> callback;
  Le<float> float20;
  Le<float> float24;
  Le<float> float28;
  Le<float> float32;
  Le<std::uint32_t> word36;
  Le<std::uint32_t> word40;
  Le<std::uint32_t> word44;
  Le<std::uint32_t> word48;
  Le<std::uint32_t> word52;
  Le<std::uint32_t> word56;
  Le<std::uint32_t> word60;
  unsigned char zero64[32];
};
static_assert(sizeof(TextWinRecord) == 96);
static_assert(offsetof(TextWinRecord, title) == 8);
static_assert(offsetof(TextWinRecord, word12) == 12);
static_assert(offsetof(TextWinRecord, callback) == 16);
static_assert(offsetof(TextWinRecord, float20) == 20);
static_assert(offsetof(TextWinRecord, float32) == 32);
static_assert(offsetof(TextWinRecord, word36) == 36);
static_assert(offsetof(TextWinRecord, word60) == 60);
static_assert(offsetof(TextWinRecord, zero64) == 64);

struct TextWinWord {
  Le<std::uint32_t> TextWinRecord::*field;
  std::uint32_t value;
};
inline constexpr TextWinWord kTextWinWords[] = {
    {&TextWinRecord::word4, 0},  {&TextWinRecord::word12, 2}, {&TextWinRecord::word36, 0},
    {&TextWinRecord::word40, 0}, {&TextWinRecord::word44, 1}, {&TextWinRecord::word48, 0},
    {&TextWinRecord::word52, 0}, {&TextWinRecord::word56, 0}, {&TextWinRecord::word60, 1},
};

// The floats nearest to 0.1, 0.3, 0.95 and 0.9, told by their bits.
struct TextWinFloat {
  Le<float> TextWinRecord::*field;
  std::uint32_t bits;
};
inline constexpr TextWinFloat kTextWinFloats[] = {
    {&TextWinRecord::float20, 0x3dcccccd},
    {&TextWinRecord::float24, 0x3e99999a},
    {&TextWinRecord::float28, 0x3f733333},
    {&TextWinRecord::float32, 0x3f666666},
};

// ---------------------------------------------------------------------------------------------
// Entity records: a 28-byte common header, then a body that depends on the kind.

namespace entity {
using Length = FieldAt<std::uint32_t, 0>;
using Kind = FieldAt<std::uint8_t, 4>;
using KindWord = FieldAt<std::uint32_t, 4>;  // the kind and the three header bytes after it
using Byte7 = FieldAt<std::uint8_t, 7>;  // compared with 78 on kind-3 entities
using Layer = FieldAt<std::int16_t, 12>;
using FillStyle = FieldAt<std::int16_t, 18>;
constexpr std::size_t kHeaderSize = 28;

constexpr std::uint8_t kNote = 0x81;
constexpr std::uint8_t kSymbol = 28;
constexpr std::uint8_t kSpecial = 4;
constexpr std::uint8_t kLayerMovable = 3;

// Special entities of kind 4 carry a family tag and a sub-kind.
using Tag = FieldAt<std::uint16_t, 28>;
using SubKind = FieldAt<std::uint8_t, 30>;
constexpr std::uint16_t kCustomTag = 0xA004;
constexpr std::uint16_t kSymbolFlagsTag = 0xA00B;
}  // namespace entity

namespace note {
using Name = TextAt<30, 32>;
constexpr std::size_t kTextOffset = 62;
constexpr std::size_t kFixedSize = 63;  // length = kFixedSize + text bytes
// A new note's buffer holds this many bytes more than its length; they are never written.
constexpr std::size_t kSpareBytes = 5;
static_assert(Name::offset == 30 && Name::end == kTextOffset);
static_assert(kFixedSize == kTextOffset + 1);  // an empty text is its NUL alone
}  // namespace note

namespace settings {  // CustomEntity sub-kind 0
constexpr std::uint8_t kSubKind = 0;
constexpr std::size_t kPerUnitValuesOffset = 51;
constexpr std::size_t kPerUnitValueCount = 4;
template <std::size_t I>
using PerUnitValue = FieldAt<float, kPerUnitValuesOffset + 4 * I>;
using StyleCode = TextAt<99, 260>;
using StyleValue = FieldAt<float, 359>;
constexpr std::size_t kNamePatternOffset = 399;
// The record's true room for the pattern is the host's; XPTools only ever writes "TEXT*" and
// counts on no more than those 6 bytes.
using NamePattern = TextAt<kNamePatternOffset, 6>;
static_assert(PerUnitValue<0>::offset == 51 && PerUnitValue<kPerUnitValueCount - 1>::end == 67);
static_assert(StyleCode::offset == 99 && StyleCode::end == StyleValue::offset && StyleValue::offset == 359);
static_assert(StyleValue::end <= kNamePatternOffset && kNamePatternOffset == 399);
}  // namespace settings

namespace image {  // CustomEntity sub-kind 1
constexpr std::uint8_t kSubKind = 1;
constexpr std::size_t kPathOffset = 255;
static_assert(kPathOffset == 255 && kPathOffset >= entity::SubKind::end);  // the path runs on to the record's end
}  // namespace image

namespace effect {  // CustomEntity sub-kind 3
constexpr std::uint8_t kSubKind = 3;
using Name = TextAt<231, 324>;  // ends where params begin
constexpr std::size_t kParamsOffset = 555;
constexpr std::size_t kTexturePathOffset = 595;
constexpr std::size_t kHighestParam = 93;
constexpr std::size_t kMinimumSize = kParamsOffset + 4 * (kHighestParam + 1);
inline std::size_t ParamOffset(std::size_t i) { return kParamsOffset + 4 * i; }
static_assert(Name::offset == 231 && Name::end == kParamsOffset);
static_assert(kMinimumSize == 931);
static_assert(kTexturePathOffset == kParamsOffset + 4 * 10);  // over params[10] and on
}  // namespace effect

namespace symbol_flags {  // kind 4, tag 0xA00B: the marker in a symbol's sub-list
constexpr std::uint8_t kSubKind = 0x61;
using Flags = FieldAt<std::uint32_t, 33>;
constexpr std::uint32_t kNotCounted = 0x8000;  // the symbol counts neither as a symbol nor as varicolor
constexpr std::uint32_t kVaricolor = 0x2004;   // any of these bits: a varicolor symbol
static_assert(Flags::offset == 33 && Flags::end == 37);
}  // namespace symbol_flags

// What _ETran moves: the points of plain geometry, every kind but notes, symbols and special
// entities, stored as (x, y) float32 pairs from the end of the header to the record's end (a
// last incomplete pair is no point). An entity's sub-list moves with it, whatever its kinds.
// This is the stand-in's layout, and the one SCALEDRAWING's range check assumes of the host:
// only that check reads it. Should a host's bodies hold other words there, they are read as
// floats too and can only make the check refuse a factor (a word that reads as a huge float);
// points a host kept elsewhere would go unchecked.
namespace geometry {
constexpr std::size_t kPointsOffset = entity::kHeaderSize;
constexpr std::size_t kPointSize = 8;
constexpr bool HasPoints(std::uint8_t kind) {
  return kind != entity::kNote && kind != entity::kSymbol && kind != entity::kSpecial;
}
}  // namespace geometry

// ---------------------------------------------------------------------------------------------
// Fill style table, information block 7: a 16-byte header, then entries until a length of 0.

constexpr std::uint32_t kFillStyleBlock = 7;
namespace fill {
constexpr std::size_t kFirstEntry = 16;
using Length = FieldAt<std::uint32_t, 0>;
using Kind = FieldAt<std::uint8_t, 4>;
using DataOffset = FieldAt<std::int8_t, 5>;
using StyleNumber = FieldAt<std::uint16_t, 6>;
constexpr std::uint8_t kBitmap = 2;
// Offsets from the entry's data (entry + DataOffset).
using SizeX = FieldAt<float, 4>;
using SizeY = FieldAt<float, 8>;
constexpr std::size_t kBitmapFileOffset = 24;
}  // namespace fill

constexpr std::uint32_t kLoadFlags = 46;

// DLScan flag words: which entities a walk delivers is the host's; the XP passes these words.
constexpr std::uint32_t kScanList = 0;              // the list's own entities
constexpr std::uint32_t kScanTransform = 0x800;     // SCALEDRAWING's transform pass
constexpr std::uint32_t kScanSpecials = 0x80000;    // SCALEDRAWING's effect and settings passes
constexpr std::uint32_t kScanSymbols = 0x81000;     // SYMCOUNT's walks

}  // namespace host

// ---------------------------------------------------------------------------------------------
// The 25 functions fcw32.exe exports, each with its contract above it. Results other than those of
// DLGetSubList, DLGetIBAdr, DLLoad and _GetLayerNr carry no meaning for the XP.
//
// When. A command runs from the host's call of its handler to the XP's CmdEnd. Its handler, its
// request callbacks, the walk callbacks of its walks and the procedure of a dialog it shows run
// inside it. After CmdEnd the XP calls nothing of the host until the host calls into it again
// [call-after-cmdend]. The text window's callback is the exception: the stand-in calls it after its
// command has ended, outside any command, and when the real host calls it is not known. Every call
// is made on the thread the host called the XP on. The XP starts no thread, and what the host does
// with a call from another thread is not known. No exception may leave a function the host calls:
// the frames in between are the host's.
//
// What is known. The rules stated here are the ones the stand-in enforces (host/api, host/session,
// host/checks). An id in square brackets is the `rule` of the violation the stand-in reports for
// breaking it, from the table in host/checks/rules.h. "Inside a command" with no rule named is how
// the XP uses a function: the stand-in does not check it. Where the real host's behaviour is not
// known, the text says so, and the XP does not lean on it.
//
// Unless a function says that the host keeps something past the call, what the XP passes lives for
// the call only (the stand-in copies what it keeps). Texts are NUL-terminated bytes in the host's
// code page.

// The host defines XP_HOST_EXPORTS; the XP binds to these names through an import library of
// fcw32.exe, so it needs no declaration attribute.
#ifdef XP_HOST_EXPORTS
#define XP_HOSTFN __declspec(dllexport)
#else
#define XP_HOSTFN
#endif

extern "C" {
// Registers the XP's commands. Called once, from the entry point's process attach, never on a
// thread's attach or detach [register-on-thread-attach], and not while a record is registered
// [register-twice]. The record is kept past the call: it and the tables it points to stay where
// they are, unchanged, until _XPUnregCmd. The host checks the fixed and reserved words, the module
// handle at +28 and the handler slots ([registration-magic], [registration-reserved],
// [registration-module], [registration-empty-slot] and the other registration-* rules), and it
// writes the owner window at +48. Result: no meaning.
XP_HOSTFN std::uint32_t XP_HOSTCALL _XPRegCmd(host::PluginRegistration* registration);

// Withdraws the record. Called from the entry point's process detach, with the address that
// _XPRegCmd was given [unregister-wrong-record]. An unload that leaves the record registered breaks
// [unload-not-withdrawn]. Result: no meaning.
XP_HOSTFN std::uint32_t XP_HOSTCALL _XPUnregCmd(host::PluginRegistration* registration);

// Ends the running command. Called inside a command only [cmdend-outside], and never from slot 0's
// handler, which runs no command [cmdend-slot0]. It is called exactly once on every way through a
// command [cmdend-missing, cmdend-twice] and is the command's last host call: it returns to its
// caller, which then only returns. A prompted command calls it from its last request callback, and
// a handler that has just made a request does not call it. A dialog command calls it from the
// dialog procedure, after EndDialog. What the host does with walks still running at CmdEnd is not
// known: the XP calls it only after its walks have returned. Result: no meaning.
XP_HOSTFN std::uint32_t XP_HOSTCALL CmdEnd();

// Formats a text and shows it. `args` holds the format's address ([argument-missing] without
// one), then one (value address, type word) pair for each distinct placeholder "!NN" from !01,
// with no terminator. It is read during the call only. Placeholders without a pair break
// [formst-placeholder], type words other than kTypeInt32, kTypeText and kTypeText2 break
// [formst-type], and memory that cannot be read breaks [formst-unreadable]. `modeOrBuffer` is one
// of:
// - kFormInfo or kFormError: the text is shown as a message;
// - kFormTextWindow: the text goes to the text window being filled, opened by _TextWin earlier in
//   this command, or between TWRcvInit and TWRcvEnd in the window's callback ([formst-no-window]
//   otherwise);
// - a buffer's address (0x10000 and up; a smaller number that is no mode breaks [formst-mode]): the
//   text and its NUL are written there, and nothing is shown. The buffer's size is not passed, so
//   the caller's buffer must hold the whole result. The stand-in checks this where it knows the
//   size (an answer buffer of _ReqData, a block of malloc, a host record) and cuts the result to
//   fit [formst-overflow, formst-buffer-unwritable]. The XP formats only into kPathBuffer bytes.
// Called inside a command, from slot 0's handler (the help text) and from the window's callback. It
// does not end the command. Result: no meaning.
XP_HOSTFN std::uint32_t XP_HOSTCALL _FormSt(const host::MessageArgs* args, std::uintptr_t modeOrBuffer);

// Asks the user for a value. Called inside a command only [call-outside-command]. The record is
// checked field by field [prompt-record-size, prompt-record-word, prompt-record-missing]. The
// record, its prompt array and text and its data buffer are kept past the call: they stay as they
// are until the host has called the callback, so they are static. The call returns at once. Later
// the host stores the answer in the data buffer and calls the callback with status 0; a request
// that did not complete, such as a cancel, gets any other status and leaves the buffer as it was.
// When the callback comes is the host's choice: after the caller has returned, or from within this
// call (the stand-in does either, --callback-inside). So nothing follows the call in its caller,
// which does not call CmdEnd either: the callback ends the command or makes the next request.
// Buffer sizes: the record does not say them. The stand-in cuts a text answer to kNameBuffer - 1
// characters, or to kPathBuffer - 1 with kRequestFlagFileName, and holds a _FormSt into these
// buffers to kNameBuffer or kPathBuffer bytes. What the real host does with a longer text is not
// known, so the buffers have those sizes. A float answer takes 4 bytes. Result: no meaning.
XP_HOSTFN std::uint32_t XP_HOSTCALL _ReqData(host::RequestRecord* request);

// Sets the host macro variable `name` to `value`. The host copies both texts during the call: the
// XP passes a local buffer as the value. Called inside a command. What the host does with a name
// longer than a kNameBuffer prompt's answer is not known. Result: no meaning.
XP_HOSTFN std::uint32_t XP_HOSTCALL _SetVar(const char* name, const char* value);

// Walks `list`: 0 (the open drawing), a sub-list from DLGetSubList or a drawing from DLLoad
// ([unknown-list] otherwise). It calls `callback` ([argument-missing] without one) once for each
// entity that `flags` select, with the entity's address and `context` passed through unchanged, and
// returns when the walk is over. The last argument is 0 [argument-value]. What the flag words
// select, and in which order, is the host's. The stand-in delivers the list's own entities in list
// order for every flag word, without entering sub-lists, and leaves out erased entities and those
// appended during the walk. A non-zero result of the callback ends the walk of this list only.
// Called inside a command. Nesting: a callback may walk the sub-list of the entity it visits
// (DLGetSubList, then DLScan), to any depth. It may erase that entity with DLErase and must not
// read it afterwards. It may not append to a list that is being walked [append-while-walked] or
// destroy one [destroy-while-walked]. A walk of a list that an outer walk is already walking: the
// stand-in allows it; what the real host does is not known. Reads and writes stay inside the
// record's `length` [read-past-record, write-past-record, read-before-record, write-before-record].
// How long an entity's address stays valid after its callback is not known of the real host. The
// stand-in keeps the address until the entity is erased, its drawing destroyed or the drawing put
// back by UNDO. Result: no meaning.
XP_HOSTFN std::uint32_t XP_HOSTCALL DLScan(host::ListHandle list, host::ScanCallback callback,
                                           std::uint32_t flags, void* context, std::uint32_t zero);

// The handle of `entity`'s sub-list, or 0 when it has none. `entity` is a live record of the host
// ([unknown-record], [erased-record]; the stand-in then answers 0). Called inside a command,
// usually from the walk callback that visits `entity`. The handle is for DLScan: DLSave and
// DLDestroy take no sub-list [save-not-top-list, destroy-not-loaded]. Result: examined.
XP_HOSTFN host::ListHandle XP_HOSTCALL DLGetSubList(void* entity);

// Removes `entity` from its drawing [unknown-record, erased-record]. Called from the walk callback
// that visits `entity`, which then returns without reading the record again: its bytes are gone at
// once [access-erased-record]. The walk goes on with the next entity. Erasing any other entity
// during a walk: the stand-in allows it; what the real host does is not known. Result: no meaning.
XP_HOSTFN std::uint32_t XP_HOSTCALL DLErase(void* entity);

// Fills the common header of a new record, the XP's own, from the host's current settings, before
// DLApnd ([argument-missing] without a record). The XP writes `length` and the kind word and zeroes
// +8 to +27 first. Which header bytes the real host writes is not known. The stand-in writes the
// layer (+12) and the fill style (+18) and leaves the rest. Result: no meaning.
XP_HOSTFN std::uint32_t XP_HOSTCALL _GetCStuff(void* entity);

// Appends `entity` at the end of `list` ([unknown-list], [argument-missing] without a record). The
// XP appends to list 0 and to drawings from DLLoad; the stand-in takes a sub-list too, and what the
// real host does with one is not known. Ownership: the XP allocates the record with malloc. From
// this call on it is the host's, whatever the result, and the XP never reads, writes or frees it
// again. The host copies `length` bytes and releases the block with free(). That is what the
// stand-in does; whether the real host copies the record or keeps the block is not known. The block
// holds at least `length` bytes [append-past-allocation], and `length` covers at least the header
// [append-short-record]. A note's `length` is note::kFixedSize plus its text [append-note-length],
// and its name is terminated [append-note-name]. The stand-in refuses a block that is not from
// malloc and leaves it alone [append-not-malloc]. A record it refuses for its length it releases
// all the same. Fill the header with _GetCStuff first. Never append to a list that is being walked
// [append-while-walked]: append once the walks have returned. Result: no meaning.
XP_HOSTFN std::uint32_t XP_HOSTCALL DLApnd(host::ListHandle list, void* entity);

// The address of information block `block` of `list`'s drawing [unknown-list]. The XP asks only for
// kFillStyleBlock of list 0, the fill style table. It reads and edits the table in place, never
// frees it, and asks again in each command, since how long the address stays valid after the
// command is not known. The table ends at its zero length word; a read past it breaks
// [read-past-record]. The stand-in holds no other block (null, with a notice), and the real host's
// other blocks are not known. Result: examined.
XP_HOSTFN void* XP_HOSTCALL DLGetIBAdr(host::ListHandle list, std::uint32_t block);

// Loads the drawing file at `path` ([argument-missing] without one) into a new drawing list of its
// own and returns its handle, or 0 when the file is not a drawing the host loads. The stand-in's
// --fail-load also gives 0. The second argument is kLoadFlags [argument-value]; its meaning is the
// host's. The list is the XP's to free: DLDestroy it before the command ends, on every way out
// [drawing-not-freed]. In a folder batch, load only files below the chosen folder, each once
// [batch-no-folder, batch-load-outside, batch-file-twice]. Result: examined.
XP_HOSTFN host::ListHandle XP_HOSTCALL DLLoad(const char* path, std::uint32_t flags);

// Writes the drawing of `list` to `path`. `list` is 0 or a handle from DLLoad; a sub-list breaks
// [save-not-top-list], and a missing path breaks [argument-missing]. The stand-in writes a
// temporary file and moves it over the target, so a failed save leaves the target as it was. It
// returns 1, or 0 when the save failed. The real host's result promises nothing that is known, so
// the XP reads from the file itself whether it was written. In a folder batch, never save list 0
// [batch-saved-open], and save only below the chosen folder [batch-save-outside]. Result: no
// meaning.
XP_HOSTFN std::uint32_t XP_HOSTCALL DLSave(host::ListHandle list, const char* path);

// Frees a drawing list that DLLoad gave, with its records. List 0, a sub-list, any other handle or
// a list destroyed before breaks [destroy-not-loaded]. A list that is being walked is not freed
// [destroy-while-walked]. The addresses of its records are no longer the host's afterwards. Result:
// no meaning.
XP_HOSTFN std::uint32_t XP_HOSTCALL DLDestroy(host::ListHandle list);

// The number of the layer named `layerName` ([argument-missing] without one), as the layer field at
// +12 holds it. Names match byte for byte. The call takes no list: the stand-in answers for the
// drawing of the innermost list being walked, or for the open drawing when no walk runs. Which
// drawing the real host answers for is not known. A name the drawing has no layer of gives -1 in
// the stand-in, with a notice; what the real host gives is not known. Result: examined.
XP_HOSTFN std::int32_t XP_HOSTCALL _GetLayerNr(const char* layerName);

// Writes the full path of `name` into `buffer260`, which holds kPathBuffer bytes. A name that
// begins with "@" is expanded under the host's data folder; the stand-in reads "@X" and "@\X" alike
// and gives other names back unchanged. The result is at most 259 characters and its NUL. The
// stand-in cuts a longer expansion to that, with a notice, and its --long-full-names makes every
// expansion 259 characters long. What the real host does with a longer expansion is not known.
// Result: no meaning.
XP_HOSTFN std::uint32_t XP_HOSTCALL _FullFileName(const char* name, char* buffer260);

// Sets one undo mark on the open drawing, so that the changes that follow are undone together. The
// stand-in's mark is a copy of the drawing's entities and fill style table as they are at the call
// (the `undomark` event). The XP sets it before its first change. Result: no meaning.
XP_HOSTFN std::uint32_t XP_HOSTCALL MarkUndoAdd();

// Makes the current transformation matrix the identity. The matrix is the host's and keeps its
// value from one command to the next, so a command sets it before its first _ETran. Result: no
// meaning.
XP_HOSTFN std::uint32_t XP_HOSTCALL _CTMI2();

// Composes a scale about the origin by `x` and `y`, passed as two float32 values, after what the
// current matrix does. Result: no meaning.
XP_HOSTFN std::uint32_t XP_HOSTCALL _CTMS2(float x, float y);

// Transforms `entity` in place by the current matrix, and its sub-list's entities with it
// [unknown-record, erased-record]. In the stand-in the points of plain geometry move, and the own
// record of a note, a symbol or a special entity stays as it is; what the real host changes in
// those is not known. It may be called from the walk callback that visits `entity`. Result: no
// meaning.
XP_HOSTFN std::uint32_t XP_HOSTCALL _ETran(void* entity);

// Opens a text window. Called inside a command only [call-outside-command]; the 96-byte record is
// checked field by field [textwin-record]. _FormSt in kFormTextWindow mode writes to the window for
// the rest of the command. The stand-in copies the title during the call. Whether the real host
// reads the record or its title later is not known, so both are static. Once open, the window is
// the host's, and the host calls the record's callback later: the stand-in once the command has
// ended; when the real host calls it is not known. The stand-in takes at most 16 windows a command
// [textwin-too-many]. Result: no meaning.
XP_HOSTFN std::uint32_t XP_HOSTCALL _TextWin(host::TextWinRecord* record);

// Opens the window for the text its callback sends. Called from the window's callback only
// [textwin-outside-callback]. The callback then writes with _FormSt in kFormTextWindow mode, and
// calls TWRcvEnd and then HelperSetCarry before it returns. Result: no meaning.
XP_HOSTFN std::uint32_t XP_HOSTCALL TWRcvInit();

// Closes what TWRcvInit opened, in the same callback ([textwin-receive-order], which a callback
// that returns without it breaks too). Result: no meaning.
XP_HOSTFN std::uint32_t XP_HOSTCALL TWRcvEnd();

// Gives the window's callback its result: 0 from this XP (the stand-in notes any other value).
// Called from the window's callback only [textwin-outside-callback], after TWRcvEnd. What the value
// means to the real host is not known. Result: no meaning.
XP_HOSTFN std::uint32_t XP_HOSTCALL HelperSetCarry(std::uint32_t carry);
}
