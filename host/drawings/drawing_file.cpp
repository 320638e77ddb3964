// The drawing file as a whole: the document of a drawing, its text, and the files.
#include "host/drawings/drawing_file.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <type_traits>

#include "host/drawings/file_format.h"
#include "host/base/allocation.h"
#include "host/base/byte_text.h"

namespace standin {

using namespace file_format;

namespace {

// Turns a drawing into JSON text and back, and moves it between the DrawingStore and files on
// disk. Saving encodes entities to Doc values, lays them out as text and writes a temporary file
// that replaces the target. Loading reads the file, parses and decodes it into a DrawingImage, and
// leaves the store alone until InstallDrawing is called as a separate step. Decoding reports bad
// input by exception, which ParseDrawing turns into a reason and an empty result. EncodeDrawing
// and WriteText both produce the top-level keys, so a change to them belongs in both and in
// DecodeDrawing.
constexpr int kFormatVersion = 1;
constexpr char kFormatKey[] = "fcw32Drawing";
// 268435456 bytes. ReadDrawingFile's message spells the limit out as 256 MiB, so the two change
// together.
constexpr long kMaxFileSize = 256L << 20;

// ---------------------------------------------------------------------------------------------
// A compact, readable layout: short objects and lists of numbers on one line.

bool IsFlat(const Doc& v) {
  // An array is flat when its elements are scalars or arrays of scalars: [[1, 2], [3, 4]] is flat,
  // while [[1, [2]]] and a list holding an object are not. An object is flat when it holds scalars
  // and flat arrays.
  if (v.is_array()) {
    for (const Doc& e : v)
      if (e.is_structured() && !(e.is_array() && std::all_of(e.begin(), e.end(), [](const Doc& x) { return !x.is_structured(); })))
        return false;
    return true;
  }
  if (v.is_object()) {
    for (const Doc& e : v)
      if (e.is_object() || (e.is_array() && !IsFlat(e))) return false;
    return true;
  }
  return true;
}

void InlineTo(const Doc& v, std::string& out) {
  if (v.is_array()) {
    out += '[';
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i) out += ", ";
      InlineTo(v[i], out);
    }
    out += ']';
    return;
  }
  if (v.is_object()) {
    out += '{';
    bool first = true;
    for (auto it = v.begin(); it != v.end(); ++it, first = false) {
      if (!first) out += ", ";
      // Dumping the key as a JSON string adds the quotes and the escapes it needs.
      out += Doc(it.key()).dump();
      out += ": ";
      InlineTo(it.value(), out);
    }
    out += '}';
    return;
  }
  if (v.is_number_float()) {
    out += NumberText(v.get<double>());
    return;
  }
  out += v.dump();
}

void Layout(const Doc& v, std::size_t indent, std::string& out) {
  constexpr std::size_t kLine = 120;
  // A flat array stays on one line however long it is; the limit of kLine applies to flat objects.
  if (!v.is_structured() || v.empty() || (IsFlat(v) && v.is_array())) {
    InlineTo(v, out);
    return;
  }
  if (IsFlat(v)) {
    // On one line when it fits.
    const std::size_t start = out.size();
    InlineTo(v, out);
    // The length counts bytes from the start of this value plus its indent, not the key before it.
    // At indent 4 an object of 116 bytes stays on the line; one of 117 is taken back out and laid
    // out over several lines.
    if (out.size() - start + indent <= kLine) return;
    out.resize(start);
  }
  const std::string pad(indent + 2, ' ');
  if (v.is_array()) {
    out += "[\n";
    for (std::size_t i = 0; i < v.size(); ++i) {
      out += pad;
      Layout(v[i], indent + 2, out);
      out += i + 1 < v.size() ? ",\n" : "\n";
    }
    out += std::string(indent, ' ') + "]";
    return;
  }
  out += "{\n";
  std::size_t i = 0;
  for (auto it = v.begin(); it != v.end(); ++it, ++i) {
    out += pad + Doc(it.key()).dump() + ": ";
    Layout(it.value(), indent + 2, out);
    out += i + 1 < v.size() ? ",\n" : "\n";
  }
  out += std::string(indent, ' ') + "}";
}


// ---------------------------------------------------------------------------------------------
// Entity lists.

Doc EncodeList(const std::vector<FileEntity>& entities);

Doc EncodeEntity(const FileEntity& e) {
  Doc d = EncodeRecord(e.bytes);
  // The presence of "children" carries hasSubList, so an empty sub-list is written as an empty
  // list and is still a sub-list after reading.
  if (e.hasSubList) d["children"] = EncodeList(e.children);
  return d;
}

Doc EncodeList(const std::vector<FileEntity>& entities) {
  Doc list = Doc::array();
  for (const FileEntity& e : entities) list.push_back(EncodeEntity(e));
  return list;
}

// A record of the store with its sub-list, as EncodeEntity writes it.
Doc EncodeStoreEntity(DrawingStore& store, const Record& r) {
  Doc d = EncodeRecord(r.memory->Copy());
  if (r.subList) {
    Doc list = Doc::array();
    for (const Record* child : store.Entities(r.subList)) list.push_back(EncodeStoreEntity(store, *child));
    d["children"] = std::move(list);
  }
  return d;
}

void DecodeList(const Doc& list, const std::string& where, int depth, std::vector<FileEntity>& out) {
  if (!list.is_array()) Fail(where, "must be a list of entities");
  for (std::size_t i = 0; i < list.size(); ++i) {
    // Builds the path that error messages name, such as entities[2].children[0].
    const std::string at = where + "[" + std::to_string(i) + "]";
    FileEntity e;
    e.bytes = DecodeRecordAt(list[i], at);
    if (const Doc* children = Field(list[i], "children")) {
      // The top list has depth 0, so entities may nest through 64 levels of children and a list at
      // depth 64 may hold none with a further list. This also bounds the recursion here and in the
      // functions that later walk the image.
      if (depth >= kMaxFileDepth) Fail(at, "sub-lists nest deeper than " + std::to_string(kMaxFileDepth) + " levels");
      e.hasSubList = true;
      DecodeList(*children, at + ".children", depth + 1, e.children);
    }
    // Added once its children are decoded. If one of them is refused, the exception leaves `out`
    // partly filled, and DecodeDrawing's local image is discarded with it.
    out.push_back(std::move(e));
  }
}

void Capture(DrawingStore& store, host::ListHandle list, std::vector<FileEntity>& out) {
  for (Record* r : store.Entities(list)) {
    FileEntity e{r->memory->Copy(), r->subList != 0, {}};
    if (r->subList) Capture(store, r->subList, e.children);
    out.push_back(std::move(e));
  }
}

// With `release`, each record's bytes are let go once the store holds them, so that a large
// drawing is not held twice.
template <typename Entities>
void Install(DrawingStore& store, host::ListHandle list, Entities& entities, bool release) {
  // Entities is deduced as const for a const image, and `if constexpr` then drops the swap, which
  // would not compile there. Swapping with an empty Bytes gives the memory back, where clear()
  // could keep the capacity.
  for (auto& e : entities) {
    Record* r = store.Append(list, e.bytes);
    if constexpr (!std::is_const_v<Entities>)
      if (release) Bytes().swap(e.bytes);
    // The sub-list is made from the record just appended, so the parent has to go in first. One
    // without children is created too.
    if (e.hasSubList) Install(store, store.NewSubList(r), e.children, release);
  }
}

std::string FolderOf(const std::string& path) {
  const auto cut = path.find_last_of("\\/");
  if (cut == std::string::npos) return ".";
  // The separator stays for a root: C:\a.json gives C:\, because C: alone means the current
  // directory of that drive. C:\d\a.json gives C:\d.
  if (cut == 0 || (cut == 2 && path[1] == ':')) return path.substr(0, cut + 1);
  return path.substr(0, cut);
}

// Windows takes a name whose part before the first dot is a device's for that device, in any
// folder and with any extension: "nul.json" reads as empty and cannot be replaced. Such a file is
// refused by its real reason.
std::string DeviceProblem(const std::string& path) {
  const auto cut = path.find_last_of("\\/:");
  const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  std::string stem = name.substr(0, name.find('.'));
  // Trailing spaces do not count, so "nul .json" is still NUL. For a stem of spaces alone the
  // search gives npos, and adding 1 wraps to 0, which erases it all.
  stem.erase(stem.find_last_not_of(' ') + 1);
  for (char& c : stem) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  // COM5 matches; COM0 and COM10 do not.
  const bool numbered = stem.size() == 4 && (stem.rfind("COM", 0) == 0 || stem.rfind("LPT", 0) == 0) &&
                        stem[3] >= '1' && stem[3] <= '9';
  if (!numbered && stem != "CON" && stem != "PRN" && stem != "AUX" && stem != "NUL") return "";
  return "the name " + name + " is the Windows device " + stem +
         ", not a file (Windows keeps CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9, with any extension, "
         "for its devices)";
}

}  // namespace

DrawingDocument EncodeDrawing(const DrawingImage& drawing) {
  Doc layers = Doc::object();
  // Names are host bytes and JSON text is UTF-8, so byte 0xE4 is written as U+00E4. The map is
  // sorted by name, which keeps the output the same for the same table.
  for (const auto& [name, number] : drawing.layers) layers[BytesToUtf8(name)] = number;
  Doc doc;
  doc[kFormatKey] = kFormatVersion;
  doc["layers"] = layers;
  doc["fillStyles"] = EncodeFillTable(drawing.fillTable);
  doc["entities"] = EncodeList(drawing.entities);
  return doc;
}

DrawingImage DecodeDrawing(const DrawingDocument& document) {
  if (!document.is_object()) Fail("", "not a stand-in drawing: the document is not an object");
  const Doc* version = Field(document, kFormatKey);
  if (!version) Fail("", std::string("not a stand-in drawing: no \"") + kFormatKey + "\" field");
  // Checked before the keys, so that a file of another version is refused for its version and not
  // for a key this one does not know. A version of another type, such as the string "1", is
  // unequal too.
  if (*version != kFormatVersion)
    Fail(kFormatKey, "version " + version->dump() + " is not known (this stand-in reads version " + std::to_string(kFormatVersion) + ")");
  OnlyKeys(document, {kFormatKey, "layers", "fillStyles", "entities"}, "");
  // The three parts below are optional: without them the drawing has no layers, the table of
  // EmptyFillTable() and no entities.
  DrawingImage d;
  if (const Doc* layers = Field(document, "layers")) {
    if (!layers->is_object()) Fail("layers", "must be an object of layer names and numbers");
    for (auto it = layers->begin(); it != layers->end(); ++it) {
      const std::string name = Text(Doc(it.key()), "layers");
      d.layers[name] = static_cast<std::int32_t>(Integer(it.value(), "layers." + it.key(), 0, kMaxLayerNumber));
    }
  }
  if (const Doc* fill = Field(document, "fillStyles")) d.fillTable = DecodeFillTable(*fill);
  if (const Doc* entities = Field(document, "entities")) DecodeList(*entities, "entities", 0, d.entities);
  return d;
}

std::string SerializeDrawing(const DrawingDocument& document) {
  std::string out;
  Layout(document, 0, out);
  return out + "\n";
}

std::string SerializedToHostBytes(const std::string& text) { return Utf8ToBytes(text); }

namespace {

// Where the parser stopped, as the line and column an editor shows (characters, not bytes, from
// 1), and what it found there.
std::string SyntaxErrorPlace(const std::string& text, const nlohmann::json::parse_error& e) {
  // `byte` counts from 1 and names the character the parser read last.
  const std::size_t at = std::min<std::size_t>(e.byte ? e.byte - 1 : 0, text.size());
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < at; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      ++line;
      column = 1;
    } else if ((c & 0xC0) != 0x80) {
      // Bytes 0x80 to 0xBF continue a UTF-8 character and are not counted, so a two-byte letter
      // moves the column by one.
      ++column;
    }
  }
  // nlohmann's text: "[json.exception.parse_error.101] parse error at line L, column C: WHAT".
  // What was last read is left out: the place says where, and a binary file's bytes are no text.
  std::string what = e.what();
  const auto colon = what.find(": ");
  if (colon != std::string::npos) what = what.substr(colon + 2);
  what = what.substr(0, what.find("; last read: "));
  return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + what;
}

}  // namespace

std::optional<DrawingImage> ParseDrawing(const std::string& text, std::string* why) {
  // Returns nullopt, which converts to the empty result of the function; `why` may be null.
  auto say = [&](const std::string& reason) {
    if (why) *why = reason;
    return std::nullopt;
  };
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) return say("the file is empty");
  try {
    Doc document;
    // The inner try handles syntax errors, which need the text to work out a line and column.
    // Other exceptions of the JSON library reach the std::exception handler below.
    try {
      document = Doc::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
      return say("not a stand-in drawing: the file is not JSON: " + SyntaxErrorPlace(text, e));
    }
    return DecodeDrawing(document);
  } catch (const DrawingFormatError& e) {
    // Must stand before the std::exception handler, which would also match and put a second prefix
    // before a reason that is already complete.
    return say(e.what());
  } catch (const std::bad_alloc&) {
    return say("not enough memory to read it");
  } catch (const std::exception& e) {
    return say(std::string("not a stand-in drawing: ") + e.what());
  }
}

DrawingImage CaptureDrawing(DrawingStore& store, host::ListHandle top) {
  DrawingImage image;
  Drawing* d = store.DrawingOf(top);
  // An unknown handle gives an image without entities and not an error, so a caller that must tell
  // the two apart has to ask the store itself.
  if (!d) return image;
  Capture(store, d->top, image.entities);
  image.fillTable = d->fillTable->Copy();
  image.layers = d->layers;
  return image;
}

namespace {

template <typename Image>
host::ListHandle InstallImage(DrawingStore& store, Image& drawing, const std::string& path, bool loaded, bool release) {
  const host::ListHandle top = store.NewDrawing();
  // The records go into a fresh drawing. If one fails to go in, that drawing is destroyed and the
  // exception passed on, so no half-filled drawing stays in the store.
  try {
    Install(store, top, drawing.entities, release);
    store.SetFillTable(top, drawing.fillTable);
  } catch (...) {
    store.Destroy(top);
    throw;
  }
  Drawing* d = store.DrawingOf(top);
  d->layers = drawing.layers;
  d->path = path;
  d->loaded = loaded;
  return top;
}

}  // namespace

host::ListHandle InstallDrawing(DrawingStore& store, const DrawingImage& drawing, const std::string& path, bool loaded) {
  return InstallImage(store, drawing, path, loaded, false);
}

host::ListHandle InstallDrawing(DrawingStore& store, DrawingImage&& drawing, const std::string& path, bool loaded) {
  // The named parameter is an lvalue, so Image is deduced as non-const and Install may empty the
  // records. If this throws, `drawing` may already have lost some of its bytes.
  const host::ListHandle top = InstallImage(store, drawing, path, loaded, true);
  // What remains are entities with empty records, which must not be taken for a drawing.
  drawing.entities.clear();
  return top;
}

std::optional<DrawingImage> ReadDrawingFile(const std::string& path, std::string* why) {
  auto say = [&](const std::string& reason) {
    if (why) *why = reason;
    return std::nullopt;
  };
  if (const std::string device = DeviceProblem(path); !device.empty()) return say(device);
  // The size from the file system, in 64 bits: a file past 2 GiB is told by its size too.
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return say("there is no such file");
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return say("it is a folder");
  const unsigned long long size = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  // Comes before the cast to std::size_t below, which in a 32-bit build would cut a larger size
  // short.
  if (size > static_cast<unsigned long long>(kMaxFileSize)) return say("the file is larger than 256 MiB");
  // Others may read the file meanwhile, but the open fails if it is already open for writing, and
  // nobody can open it for writing until the handle is closed.
  const HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) {
    // Read first, since later calls may replace the thread's last error.
    const DWORD error = GetLastError();
    return say(std::string("the file cannot be opened") +
               (error == ERROR_SHARING_VIOLATION ? ": another program holds it open without sharing it"
                : error == ERROR_ACCESS_DENIED   ? ": access to it is denied"
                                                 : "") +
               " (error " + std::to_string(error) + ")");
  }
  AllocationMayFail mayFail;
  std::string text;
  bool ok = true;
  try {
    text.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    CloseHandle(f);
    return say("not enough memory to read it");
  }
  for (std::size_t at = 0; ok && at < text.size();) {
    DWORD got = 0;
    // Asks for at most 16 MiB at a time. A read may return less, and the loop goes on from there;
    // a read of 0 bytes before the expected size means the file shrank, and ends it as a failure.
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(text.size() - at, 1u << 24));
    ok = ReadFile(f, text.data() + at, ask, &got, nullptr) && got > 0;
    at += got;
  }
  char more;
  DWORD extra = 0;
  // One more read has to succeed with 0 bytes, which is how ReadFile tells the end of the file. A
  // byte here means that the file grew after its size was taken.
  ok = ok && ReadFile(f, &more, 1, &extra, nullptr) && extra == 0;
  CloseHandle(f);
  if (!ok) return say("the file cannot be read (a read failed, or the file changed while it was read)");
  return ParseDrawing(text, why);
}

namespace {

// Writes the text SerializeDrawing(EncodeDrawing(...)) gives, a top-level entity at a time, so
// that no text or document of the whole drawing is ever held. `each` calls its argument with the
// document of each top-level entity in order.
template <typename EachEntity>
bool WriteText(std::FILE* f, const std::map<std::string, std::int32_t>& layerTable, const Bytes& fillTable,
               EachEntity each) {
  Doc layers = Doc::object();
  for (const auto& [name, number] : layerTable) layers[BytesToUtf8(name)] = number;
  // Written by hand in the shape Layout gives at indent 0. The document holds an object, "layers",
  // so it is never flat and always breaks over lines, with keys two spaces in and values laid out
  // at indent 2.
  std::string head = "{\n  " + Doc(kFormatKey).dump() + ": " + std::to_string(kFormatVersion) + ",\n  \"layers\": ";
  Layout(layers, 2, head);
  head += ",\n  \"fillStyles\": ";
  Layout(EncodeFillTable(fillTable), 2, head);
  head += ",\n  \"entities\": ";
  bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size();
  bool first = true;
  std::string text;
  each([&](const Doc& entity) {
    // The separator goes before an entity because the callback cannot know which one is last.
    text.assign(first ? "[\n    " : ",\n    ");
    first = false;
    Layout(entity, 4, text);
    // After a failed write `ok` stays false and the remaining entities are skipped, though `each`
    // still encodes them.
    ok = ok && std::fwrite(text.data(), 1, text.size(), f) == text.size();
  });
  // With no entity the opening bracket was not written either, so both come here as [], as Layout
  // prints an empty list.
  const std::string end = first ? "[]\n}\n" : "\n  ]\n}\n";
  return std::fwrite(end.data(), 1, end.size(), f) == end.size() && ok;
}

template <typename WriteTo>
bool WriteFile(const std::string& path, std::string* why, WriteTo write) {
  auto say = [&](const std::string& reason) {
    if (why) *why = reason;
    return false;
  };
  if (const std::string device = DeviceProblem(path); !device.empty()) return say(device);
  // Windows refuses to replace a read-only file (access denied); MoveFileExA under Wine replaces
  // it and the attribute is lost with it, so the refusal is made here.
  const DWORD attributes = GetFileAttributesA(path.c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a target that does not
  // exist yet would look read-only.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    return say("the file is read-only, and Windows does not replace a read-only file (access denied)");
  const std::string folder = FolderOf(path);
  char temporary[MAX_PATH];
  // GetTempFileNameA takes a folder of at most MAX_PATH - 14 characters, 246. With 0 as the number
  // it picks an unused name and creates the file, so each failure below has to delete it. The
  // target's own folder keeps the final move on one volume, as MoveFileExA is not allowed to copy
  // here.
  if (folder.size() > MAX_PATH - 14 || !GetTempFileNameA(folder.c_str(), "dls", 0, temporary))
    return say("no temporary file can be made in the folder " + folder);
  bool written = false;
  std::string failure = "writing the temporary file failed";
  if (std::FILE* f = std::fopen(temporary, "wb")) {
    AllocationMayFail mayFail;
    // Encoding runs inside write(f) and may throw. Catching it here lets the stream still be
    // closed and the temporary file deleted.
    try {
      // A buffer of 1 MiB; setvbuf has to come before any other operation on the stream.
      std::setvbuf(f, nullptr, _IOFBF, 1 << 20);
      written = write(f);
    } catch (const std::bad_alloc&) {
      failure = "not enough memory to write it";
    } catch (const std::exception& e) {
      failure = std::string("the drawing cannot be written: ") + e.what();
    }
    // Buffered data may fail to reach the disk only now, for instance when it is full, so both
    // results count. The calls stand left of && so that they run after a failed write as well, and
    // the file must be closed before it can be moved or deleted.
    written = std::fflush(f) == 0 && written;
    written = std::fclose(f) == 0 && written;
  }
  if (!written) {
    DeleteFileA(temporary);
    return say(failure);
  }
  if (!MoveFileExA(temporary, path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    // Taken before DeleteFileA, which may set an error of its own.
    const DWORD error = GetLastError();
    DeleteFileA(temporary);
    return say("the temporary file cannot replace the target (error " + std::to_string(error) + ")");
  }
  return true;
}

}  // namespace

bool WriteDrawingFile(const DrawingImage& drawing, const std::string& path, std::string* why) {
  return WriteFile(path, why, [&](std::FILE* f) {
    // One temporary document at a time goes to `put`, and it is released before the next is
    // encoded.
    return WriteText(f, drawing.layers, drawing.fillTable, [&](const auto& put) {
      for (const FileEntity& e : drawing.entities) put(EncodeEntity(e));
    });
  });
}

bool WriteStoreDrawingFile(DrawingStore& store, host::ListHandle top, const std::string& path, std::string* why) {
  Drawing* d = store.DrawingOf(top);
  // An unknown handle is refused before WriteFile runs, so neither a temporary file nor the target
  // is touched.
  if (!d) {
    if (why) *why = "there is no such drawing";
    return false;
  }
  return WriteFile(path, why, [&](std::FILE* f) {
    return WriteText(f, d->layers, d->fillTable->Copy(), [&](const auto& put) {
      for (const Record* r : store.Entities(d->top)) put(EncodeStoreEntity(store, *r));
    });
  });
}

}  // namespace standin

