/*
 * Turns the arguments of a host call into two parallel forms, JSON fields for tools and a readable
 * line for people. BuildCallEvent walks the arguments and ArgJson picks a reader by each one's
 * kind; the reader returns the JSON value and appends the readable text to a string passed by
 * reference. AddCallResult later puts a result into the same event by the same route. Pointers are
 * followed as the kind says, so an argument given the wrong kind at the call site would be read as
 * something it is not.
 */
#include "host/session/trace.h"

#include <windows.h>
#include <malloc.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "host/drawings/drawing_store.h"
#include "host/session/host_root.h"
#include "host/session/parts.h"
#include "host/session/session.h"
#include "plugin/host_api.h"

namespace standin {
namespace {

class TracePart final : public Part {
 public:
  explicit TracePart(Host& host) : host_(host) {}
  // The option's function captures `this`, so the part must outlive the options it hands out.
  std::vector<HostOption> Options() override {
    return {{"--trace", "", "add a `call` event for every host call the XP makes, with its arguments",
             [this](const std::string&) { host_.session.trace = true; }}};
  }

 private:
  Host& host_;
};

// Not padded: 31 gives 0x1f. The longest result, 0xffffffff, takes 11 bytes with its terminator.
std::string Hex(std::uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(v));
  return text;
}

// Bytes appear in memory order, high digit first, so a little-endian 32-bit 1 reads 01000000.
std::string HexBytes(const unsigned char* bytes, std::size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

const void* Pointer(std::uint32_t word) { return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(word)); }

// A string is returned bare because dump() would add quotes and escapes to it.
std::string Shown(const nlohmann::json& v) {
  if (v.is_null()) return "null";
  if (v.is_string()) return v.get<std::string>();
  return v.dump();
}

// Keeps the text in its original bytes, since Transcript::Write converts the readable line as a
// whole; TextJson converts at once because its result is a field. A null pointer gives the bare
// word null, distinct from the quoted text "null".
std::string Quoted(const char* text) { return text ? std::string("\"").append(text).append("\"") : "null"; }

nlohmann::json TextJson(const char* text) { return text ? nlohmann::json(BytesToUtf8(text)) : nlohmann::json(); }

// Values JSON has no number for become strings. Widening to double is exact, so 0.1f appears as
// about 0.10000000149, the value the float really holds.
nlohmann::json FloatJson(float v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  return static_cast<double>(v);
}

// The highest "!NN" of a format: the number of (address, type) pairs the host reads.
int Placeholders(const char* format) {
  // The highest number counts, not how many there are: a format with only "!02" gives 2, so the
  // array must hold two pairs. "!00" asks for none.
  int highest = 0;
  // The tests run left to right, so a '!' at the end of the format meets the terminator before
  // p[2] is read.
  for (const char* p = format; p[0]; ++p)
    if (p[0] == '!' && p[1] >= '0' && p[1] <= '9' && p[2] >= '0' && p[2] <= '9') {
      const int n = (p[1] - '0') * 10 + (p[2] - '0');
      if (n > highest) highest = n;
      p += 2;
    }
  return highest;
}

nlohmann::json MessageJson(DrawingStore& store, const host::MessageArgs* args, std::string& readable) {
  if (!args) {
    readable += "null";
    return nullptr;
  }
  const char* format = static_cast<const char*>(Pointer(args[0]));
  nlohmann::json m = {{"format", TextJson(format)}};
  readable += "{" + Quoted(format);
  nlohmann::json values = nlohmann::json::array();
  // Only the format tells how long the array is, so a null format means that no pair is read.
  for (int i = 0, n = format ? Placeholders(format) : 0; i < n; ++i) {
    // Word 0 is the format and the pairs follow it: for i = 1 the address is args[3] and the type
    // args[4].
    const void* address = Pointer(args[1 + 2 * i]);
    const std::uint32_t type = args[2 + 2 * i];
    nlohmann::json v = {{"address", DescribeAddress(store, address)}, {"type", type}};
    readable += ", " + Hex(type) + " ";
    if (address && (type == host::kTypeText || type == host::kTypeText2)) {
      v["text"] = TextJson(static_cast<const char*>(address));
      readable += Quoted(static_cast<const char*>(address));
    } else if (address && type == host::kTypeInt32) {
      std::int32_t n;
      std::memcpy(&n, address, sizeof n);
      v["int"] = n;
      readable += std::to_string(n);
    } else {
      // For a type not handled above, or a null address, the value is described by where it lies
      // and its memory is not read.
      readable += Shown(v["address"]);
    }
    values.push_back(std::move(v));
  }
  m["values"] = std::move(values);
  readable += "}";
  return m;
}

// _ReqData traces the record before CheckRequest has seen it, so the prompt list and its first
// entry are each tested for null here. A refused record thus still shows the words it was refused
// for.
nlohmann::json RequestJson(DrawingStore& store, const host::RequestRecord* r, std::string& readable) {
  if (!r) {
    readable += "null";
    return nullptr;
  }
  const char* const* prompts = r->prompts.get();
  const char* prompt = prompts ? prompts[0] : nullptr;
  nlohmann::json j = {{"size", r->size.get()},
                      {"type", r->type.get()},
                      {"flags", r->flags.get()},
                      {"byte12", r->byte12.get()},
                      {"data", DescribeAddress(store, r->data.get())},
                      {"prompt", TextJson(prompt)},
                      {"word21", r->word21.get()},
                      {"callback", DescribeAddress(store, reinterpret_cast<const void*>(r->callback.get()))},
                      {"rest", HexBytes(r->zero29, sizeof r->zero29)}};
  // The bytes of zero29 are given only in the JSON form, as "rest".
  readable += "{size " + std::to_string(r->size.get()) + ", type " + std::to_string(r->type.get()) + ", flags " +
              Hex(r->flags.get()) + ", +12 " + std::to_string(r->byte12.get()) + ", data " + Shown(j["data"]) +
              ", prompt " + Quoted(prompt) + ", +21 " + std::to_string(r->word21.get()) + ", callback " +
              Shown(j["callback"]) + "}";
  return j;
}

nlohmann::json TextWindowJson(DrawingStore& store, const host::TextWinRecord* r, std::string& readable) {
  if (!r) {
    readable += "null";
    return nullptr;
  }
  nlohmann::json j = {{"size", r->size.get()},
                      {"title", TextJson(r->title.get())},
                      {"callback", DescribeAddress(store, reinterpret_cast<const void*>(r->callback.get()))}};
  readable += "{size " + std::to_string(r->size.get()) + ", title " + Quoted(r->title.get()) + ", callback " +
              Shown(j["callback"]) + "}";
  return j;
}

// A record the XP hands over: a host record by its place, the XP's own buffer by its words.
nlohmann::json EntityJson(DrawingStore& store, const void* p, bool allocation, std::string& readable) {
  // Null also ends here, so the code below has an address to read a header from.
  if (!p || store.Find(p)) {
    nlohmann::json d = DescribeAddress(store, p);
    readable += Shown(d);
    return d;
  }
  const auto* bytes = static_cast<const unsigned char*>(p);
  const std::uint32_t length = host::entity::Length::read(p);
  const unsigned kind = host::entity::Kind::read(p);
  nlohmann::json j = {{"address", DescribeAddress(store, p)},
                      {"length", length},
                      {"kind", kind},
                      {"header", HexBytes(bytes, host::entity::kHeaderSize)}};
  readable += "{" + Shown(j["address"]) + ", length " + std::to_string(length) + ", kind " + Hex(kind);
  // The length is tested before the note's own fields are read; a note record too short for them
  // shows just its header.
  if (kind == host::entity::kNote && length >= host::note::kFixedSize) {
    const char* name = host::note::Name::address(p);
    const char* text = reinterpret_cast<const char*>(bytes + host::note::kTextOffset);
    // The name is taken by its length, the text up to its terminator. The text goes only into the
    // JSON.
    j["name"] = BytesToUtf8(std::string(name, host::note::Name::length(p)));
    j["text"] = TextJson(text);
    readable += ", name \"" + std::string(name, host::note::Name::length(p)) + "\"";
  }
  readable += ", header " + j["header"].get<std::string>();
  // _msize accepts only a pointer to the start of a block from the C runtime's heap, so
  // `allocation` may be set only for a record that is one.
  if (allocation) {
    // The XP allocates the record with malloc, as the host frees it with free().
    const std::size_t size = _msize(const_cast<void*>(p));
    j["allocation"] = size;
    readable += ", allocation " + std::to_string(size);
  }
  readable += "}";
  return j;
}

// Number and Word return the same JSON number and differ only in the readable form. Signed reads
// the same 32 bits as two's complement, so 0xffffffff becomes -1.
nlohmann::json ArgJson(DrawingStore& store, const TraceArg& a, std::string& readable) {
  switch (a.kind) {
    case TraceArg::Kind::Number:
      readable += std::to_string(a.word);
      return a.word;
    case TraceArg::Kind::Word:
      readable += Hex(a.word);
      return a.word;
    case TraceArg::Kind::Signed:
      readable += std::to_string(static_cast<std::int32_t>(a.word));
      return static_cast<std::int32_t>(a.word);
    case TraceArg::Kind::Float: {
      float v;
      // The word carries the float's bits, put there by TraceFloat; a cast would convert the
      // integer's value instead.
      std::memcpy(&v, &a.word, sizeof v);
      char text[32];
      std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
      readable += text;
      return FloatJson(v);
    }
    case TraceArg::Kind::Text:
      readable += Quoted(static_cast<const char*>(a.address));
      return TextJson(static_cast<const char*>(a.address));
    case TraceArg::Kind::Address: {
      nlohmann::json d = DescribeAddress(store, a.address);
      readable += Shown(d);
      return d;
    }
    case TraceArg::Kind::Entity:
      return EntityJson(store, a.address, a.allocation, readable);
    case TraceArg::Kind::Request:
      return RequestJson(store, static_cast<const host::RequestRecord*>(a.address), readable);
    case TraceArg::Kind::Message:
      return MessageJson(store, static_cast<const host::MessageArgs*>(a.address), readable);
    // Windows maps nothing for a program in the lowest 64 KB, so no buffer address falls below
    // 0x10000: 3 is shown as a mode, 0x0012f000 as a buffer.
    case TraceArg::Kind::ModeOrBuffer:
      // Small numbers are modes; anything else is the address of a buffer.
      if (a.word < 0x10000) {
        readable += std::to_string(a.word);
        return a.word;
      } else {
        nlohmann::json d = DescribeAddress(store, a.address);
        readable += "buffer " + Shown(d);
        return d;
      }
    case TraceArg::Kind::TextWindow:
      return TextWindowJson(store, static_cast<const host::TextWinRecord*>(a.address), readable);
  }
  // Each kind returns above; this is reached only with a value outside the enumeration.
  return nullptr;
}

}  // namespace

std::unique_ptr<Part> NewTracePart(Host& host) { return std::make_unique<TracePart>(host); }

// Stores the bits, not the number: 1.0f gives the word 0x3f800000.
TraceArg TraceFloat(const char* name, float v) {
  TraceArg a{name, TraceArg::Kind::Float};
  std::memcpy(&a.word, &v, sizeof v);
  return a;
}

// Tries the host's own records first, then the fill tables, then loaded modules, and falls back to
// the bare address. An erased record that the store still finds keeps its place and is marked.
nlohmann::json DescribeAddress(DrawingStore& store, const void* address) {
  if (!address) return nullptr;
  if (const Record* r = store.Find(address)) return "entity " + store.Place(r) + (r->erased ? " (erased)" : "");
  for (const auto& [top, d] : store.drawings())
    if (d->fillTable && d->fillTable->Contains(address))
      return "fill table+" + std::to_string(static_cast<const unsigned char*>(address) - d->fillTable->data());
  HMODULE module = nullptr;
  // With FROM_ADDRESS the second argument is any address inside the module, not a name.
  // UNCHANGED_REFCOUNT means there is no reference to release, so tracing does not keep the XP
  // loaded.
  if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         static_cast<LPCSTR>(address), &module)) {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(module, path, MAX_PATH);
    std::string name(path, n);
    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole
    // name.
    name = name.substr(name.find_last_of("\\/") + 1);
    // A module handle is its load address, so the difference is an offset that stays the same
    // wherever the module is loaded.
    return BytesToUtf8(name) + "+" +
           Hex(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address) -
                                          reinterpret_cast<std::uintptr_t>(module)));
  }
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(address)));
  return std::string(text);
}

// Overwrites what `fields` and `readable` held. Arguments are stored by name, so the names in one
// call must differ from each other and from "function", or the later value replaces the earlier.
void BuildCallEvent(DrawingStore& store, const char* function, std::initializer_list<TraceArg> args,
                    nlohmann::json& fields, std::string& readable) {
  fields = {{"function", function}};
  readable = std::string("call ") + function + "(";
  bool first = true;
  for (const TraceArg& a : args) {
    std::string shown;
    fields[a.name] = ArgJson(store, a, shown);
    // Searching back from position 0 can match only at the start, so this is a prefix test. For an
    // argument named "record", the shown text "0x0012f000" becomes "record 0x0012f000".
    const std::string name = a.name;
    // "entity entity 2" reads better as "entity 2".
    readable += (first ? "" : ", ") + (shown.rfind(name + " ", 0) == 0 ? shown : name + " " + shown);
    first = false;
  }
  readable += ")";
}

// Must follow BuildCallEvent on the same event, giving a line such as "call F(a 1) = 5". The
// result's name appears only in the fields, where it would replace an argument of the same name.
void AddCallResult(DrawingStore& store, const TraceArg& result, nlohmann::json& fields,
                   std::string& readable) {
  readable += " = ";
  fields[result.name] = ArgJson(store, result, readable);
}

}  // namespace standin
