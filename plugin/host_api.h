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
// The 25 functions fcw32.exe exports. Results other than those of DLGetSubList, DLGetIBAdr,
// DLLoad and _GetLayerNr carry no meaning for the XP.

// The host defines XP_HOST_EXPORTS; the XP binds to these names through an import library of
// fcw32.exe, so it needs no declaration attribute.
#ifdef XP_HOST_EXPORTS
#define XP_HOSTFN __declspec(dllexport)
#else
#define XP_HOSTFN
#endif

extern "C" {
XP_HOSTFN std::uint32_t XP_HOSTCALL _XPRegCmd(host::PluginRegistration* registration);
XP_HOSTFN std::uint32_t XP_HOSTCALL _XPUnregCmd(host::PluginRegistration* registration);
XP_HOSTFN std::uint32_t XP_HOSTCALL CmdEnd();
XP_HOSTFN std::uint32_t XP_HOSTCALL _FormSt(const host::MessageArgs* args, std::uintptr_t modeOrBuffer);
XP_HOSTFN std::uint32_t XP_HOSTCALL _ReqData(host::RequestRecord* request);
XP_HOSTFN std::uint32_t XP_HOSTCALL _SetVar(const char* name, const char* value);
XP_HOSTFN std::uint32_t XP_HOSTCALL DLScan(host::ListHandle list, host::ScanCallback callback,
                                           std::uint32_t flags, void* context, std::uint32_t zero);
XP_HOSTFN host::ListHandle XP_HOSTCALL DLGetSubList(void* entity);
XP_HOSTFN std::uint32_t XP_HOSTCALL DLErase(void* entity);
XP_HOSTFN std::uint32_t XP_HOSTCALL _GetCStuff(void* entity);
XP_HOSTFN std::uint32_t XP_HOSTCALL DLApnd(host::ListHandle list, void* entity);
XP_HOSTFN void* XP_HOSTCALL DLGetIBAdr(host::ListHandle list, std::uint32_t block);
XP_HOSTFN host::ListHandle XP_HOSTCALL DLLoad(const char* path, std::uint32_t flags);
XP_HOSTFN std::uint32_t XP_HOSTCALL DLSave(host::ListHandle list, const char* path);
XP_HOSTFN std::uint32_t XP_HOSTCALL DLDestroy(host::ListHandle list);
XP_HOSTFN std::int32_t XP_HOSTCALL _GetLayerNr(const char* layerName);
XP_HOSTFN std::uint32_t XP_HOSTCALL _FullFileName(const char* name, char* buffer260);
XP_HOSTFN std::uint32_t XP_HOSTCALL MarkUndoAdd();
XP_HOSTFN std::uint32_t XP_HOSTCALL _CTMI2();
XP_HOSTFN std::uint32_t XP_HOSTCALL _CTMS2(float x, float y);
XP_HOSTFN std::uint32_t XP_HOSTCALL _ETran(void* entity);
XP_HOSTFN std::uint32_t XP_HOSTCALL _TextWin(host::TextWinRecord* record);
XP_HOSTFN std::uint32_t XP_HOSTCALL TWRcvInit();
XP_HOSTFN std::uint32_t XP_HOSTCALL TWRcvEnd();
XP_HOSTFN std::uint32_t XP_HOSTCALL HelperSetCarry(std::uint32_t carry);
}
