// The host-call trace (--trace): one `call` event per host function the XP calls, in the order
// of the calls, with the arguments as the host sees them. Every exported host function names its
// arguments once, in its call of Session::HostCall; nothing is built unless the trace is on, so
// an argument list costs a few words on the stack.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include <nlohmann/json.hpp>

namespace standin {

class DrawingStore;

// One argument of a host call: its name in the event and how the host reads it.
struct TraceArg {
  enum class Kind {
    Number,      // a 32-bit word, shown as a number
    Word,        // a 32-bit flag or type word, shown as a number (hexadecimal in the readable form)
    Signed,      // a signed 32-bit word
    Float,       // a float32, passed by value
    Text,        // the address of a NUL-terminated text: the text
    Address,     // any address: what it points to (an entity, the fill style table, the XP, ...)
    Entity,      // a record the XP builds for the host to take over (_GetCStuff, DLApnd)
    Request,     // a _ReqData record: its words and the texts they point to
    Message,     // a _FormSt argument array: the format, and each value's address, type and value
    ModeOrBuffer,  // _FormSt's second argument: a mode number or a buffer's address
    TextWindow,  // a _TextWin record
  };
  const char* name;
  Kind kind;
  std::uint32_t word = 0;
  const void* address = nullptr;
  // Only for Kind::Entity on DLApnd: the size of the heap block that holds the record.
  bool allocation = false;
};

inline TraceArg TraceNumber(const char* name, std::uint32_t v) { return {name, TraceArg::Kind::Number, v}; }
inline TraceArg TraceWord(const char* name, std::uint32_t v) { return {name, TraceArg::Kind::Word, v}; }
inline TraceArg TraceSigned(const char* name, std::int32_t v) {
  return {name, TraceArg::Kind::Signed, static_cast<std::uint32_t>(v)};
}
TraceArg TraceFloat(const char* name, float v);
inline TraceArg TraceText(const char* name, const char* text) { return {name, TraceArg::Kind::Text, 0, text}; }
inline TraceArg TraceAddress(const char* name, const void* p) { return {name, TraceArg::Kind::Address, 0, p}; }
template <typename Fn>
TraceArg TraceCode(const char* name, Fn function) {
  return {name, TraceArg::Kind::Address, 0, reinterpret_cast<const void*>(function)};
}
inline TraceArg TraceEntity(const char* name, const void* record, bool allocation = false) {
  return {name, TraceArg::Kind::Entity, 0, record, allocation};
}
inline TraceArg TraceRequest(const char* name, const void* record) { return {name, TraceArg::Kind::Request, 0, record}; }
inline TraceArg TraceMessage(const char* name, const void* args) { return {name, TraceArg::Kind::Message, 0, args}; }
inline TraceArg TraceModeOrBuffer(const char* name, std::uintptr_t v) {
  return {name, TraceArg::Kind::ModeOrBuffer, static_cast<std::uint32_t>(v), reinterpret_cast<const void*>(v)};
}
inline TraceArg TraceTextWindow(const char* name, const void* record) {
  return {name, TraceArg::Kind::TextWindow, 0, record};
}

// What an address is, as the host can tell: null; "entity 2.0" (a record of the host, by its
// place: its index in its list when it was added, after its owner's place); "fill table+N" (the
// fill style table of a drawing); "NAME+0xOFFSET" (inside a loaded module, such as the XP); or
// the bare address in hexadecimal (the XP's stack or heap).
nlohmann::json DescribeAddress(DrawingStore& store, const void* address);

// The fields and the readable line of one call event.
void BuildCallEvent(DrawingStore& store, const char* function, std::initializer_list<TraceArg> args,
                    nlohmann::json& fields, std::string& readable);
// A result of the call, in the event's fields and readable line.
void AddCallResult(DrawingStore& store, const TraceArg& result, nlohmann::json& fields,
                   std::string& readable);

// The version of the event format, carried by the `registered` event.
constexpr int kTranscriptVersion = 2;

}  // namespace standin
