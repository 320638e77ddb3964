// Drawing files in the host API (DLLoad, DLSave, DLDestroy), the layer table (_GetLayerNr), and
// the stand-in's own ways to open, make, save and show the open drawing (--open, --generate, --save,
// OPEN, SAVE, DUMP). The file format is host/drawings/drawing_file.h's.
//
// _GetLayerNr takes a name only, so the stand-in answers from the drawing the XP is working on:
// the drawing of the innermost list DLScan is walking, or the open drawing when no walk runs.
// That way a batch that walks a loaded file gets that file's layer numbers. Names are matched
// byte for byte, case included. A name the drawing has no layer of gives -1, with a notice
// (once per name, drawing and command); a valid layer number is never negative.
//
// Every load, save and destroy is a `file` event (call, path, list, ok, and why it failed).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>

#include "host/api/drawing_calls.h"
#include "host/drawings/drawing_file.h"
#include "host/drawings/generator.h"
#include "host/session/host_root.h"
#include "host/session/out_of_memory.h"
#include "host/session/parts.h"
#include "host/session/session.h"

namespace standin {
namespace {

constexpr std::int32_t kNoLayer = -1;

void FileEvent(Host& host, const std::string& call, const std::string& path, host::ListHandle list, bool ok,
               const std::string& why = "") {
  nlohmann::json fields = {{"call", call}, {"path", BytesToUtf8(path)}, {"list", list}, {"ok", ok}};
  std::string readable = call + " " + path;
  if (ok) {
    readable += list ? " (list " + std::to_string(list) + ")" : "";
  } else {
    fields["why"] = BytesToUtf8(why);
    readable += ": failed, " + why;
  }
  host.session.transcript.Emit("file", fields, readable);
}

// Loads a file into a new drawing of the store; 0 when it is not a drawing (`why` says why).
host::ListHandle LoadFile(Host& host, const std::string& path, bool loaded, std::string* why) {
  std::optional<DrawingImage> image = ReadDrawingFile(path, why);
  if (!image) return 0;
  AllocationMayFail mayFail;
  try {
    return InstallDrawing(host.store, std::move(*image), path, loaded);
  } catch (const std::exception&) {
    *why = "not enough memory for its records";
    return 0;
  }
}

bool SaveFile(Host& host, host::ListHandle top, const std::string& path, std::string* why) {
  return WriteStoreDrawingFile(host.store, top, path, why);
}

// Makes the drawing in `path` the open one; the drawing open before is dropped.
bool OpenFile(Host& host, const std::string& path, std::string* why) {
  DrawingStore& store = host.store;
  const host::ListHandle top = LoadFile(host, path, false, why);
  if (!top) return false;
  const host::ListHandle previous = store.open();
  store.SetOpen(top);
  if (previous) store.Destroy(previous);
  return true;
}

// A file name typed after OPEN or SAVE: trailing blanks dropped, and quotes around it, so that
// a name with spaces may be quoted or not.
std::string FileArgument(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  return text;
}

// --open, --save and the host commands on drawing files.
class DrawingFilePart final : public Part {
 public:
  explicit DrawingFilePart(Host& host) : host_(host) {}
  std::vector<HostOption> Options() override {
    return {{"--open", "FILE", "open the drawing FILE (a stand-in drawing file) before the script runs",
             [this](const std::string& path) { ReadAtOnce(path); }},
            {"--save", "FILE", "write the open drawing to FILE when the script has ended",
             [this](const std::string& path) { saveAtEnd_ = path; }},
            {"--generate", "SEED[:SIZE[:MIX]]",
             "open a drawing generated from SEED: SIZE top-level entities (200), MIX mixed or fuzz",
             [this](const std::string& argument) { AskGenerated(argument); }}};
  }
  std::vector<HostCommand> Commands() override {
    return {{"OPEN", "FILE: open the drawing FILE in place of the open one", [this](const std::string& a) { Open(a); }},
            {"SAVE", "[FILE]: write the open drawing to FILE, or to the file it was opened from",
             [this](const std::string& a) { Save(a); }},
            {"DUMP", "show the open drawing as a stand-in drawing file", [this](const std::string& a) { Dump(a); }}};
  }
  // Once the XP has loaded, so that the events reach the transcript in whatever form was asked. A
  // drawing of --open replaces one of --generate.
  void Start() override {
    Generate();
    if (!openAtStart_) return;
    DrawingStore& store = host_.store;
    const host::ListHandle top = InstallDrawing(store, std::move(*openAtStart_), openAtStartPath_, false);
    openAtStart_.reset();
    const host::ListHandle previous = store.open();
    store.SetOpen(top);
    if (previous) store.Destroy(previous);
  }
  void BeforeCommand(const std::string&) override { unknownLayersShown.clear(); }
  void Reset() override {
    openAtStart_.reset();
    openAtStartPath_.clear();
    saveAtEnd_.clear();
    generate_.reset();
    unknownLayersShown.clear();
  }
  void End() override {
    if (saveAtEnd_.empty()) return;
    std::string why;
    const bool ok = SaveFile(host_, host_.store.open(), saveAtEnd_, &why);
    FileEvent(host_, "--save", saveAtEnd_, 0, ok, why);
    if (ok) return;
    std::fprintf(stderr, "fcw32: the drawing was not saved to %s: %s\n", saveAtEnd_.c_str(), why.c_str());
    ++HostFailures();
  }

 // The layer names _GetLayerNr has said a drawing lacks, by drawing, in this command.
  std::set<std::pair<host::ListHandle, std::string>> unknownLayersShown;

 private:
  Host& host_;
  // --open reads its file at once, so that a file that is no drawing ends the run before
  // anything starts, and hands the records to the host_ once every option is known and the XP is
  // loaded: how records are held (--no-guard-pages, --guard-before) then does not depend on the
  // options' order, and the XP finds the address space as free as without a drawing.
  std::optional<DrawingImage> openAtStart_;
  std::string openAtStartPath_;
  std::optional<GeneratorOptions> generate_;  // the drawing --generate asked for
  std::string saveAtEnd_;

  void ReadAtOnce(const std::string& path) {
    std::string why;
    openAtStart_ = ReadDrawingFile(path, &why);
    if (!openAtStart_) {
      std::fprintf(stderr, "fcw32: cannot open the drawing %s: %s\n", path.c_str(), why.c_str());
      std::exit(2);
    }
    openAtStartPath_ = path;
  }
  void AskGenerated(const std::string& argument) {
    std::string why;
    generate_ = ParseGeneratorArgument(argument, &why);
    if (!generate_) {
      std::fprintf(stderr, "fcw32: --generate %s: %s\n", argument.c_str(), why.c_str());
      std::exit(2);
    }
  }
  void Generate() {
    if (!generate_) return;
    DrawingStore& store = host_.store;
    GeneratedSummary summary;
    const host::ListHandle previous = store.open();
    store.SetOpen(GenerateDrawing(store, *generate_, &summary));
    if (previous) store.Destroy(previous);
    const nlohmann::json fields = SummaryJson(*generate_, summary);
    host_.session.transcript.Emit("generated", fields,
                                   "generated drawing " + GeneratorArgument(*generate_) + ": " +
                                       std::to_string(summary.records) + " records, depth " +
                                       std::to_string(summary.depth));
  }
  void Open(const std::string& argument) {
    const std::string path = FileArgument(argument);
    std::string why;
    const bool ok = !path.empty() && OpenFile(host_, path, &why);
    FileEvent(host_, "OPEN", path, ok ? host_.store.open() : 0, ok, path.empty() ? "OPEN needs a file name" : why);
    if (!ok) ++host_.session.scriptErrors;
    ReportGuardPages(host_.session);
  }
  void Save(const std::string& argument) {
    DrawingStore& store = host_.store;
    Drawing* d = store.DrawingOf(0);
    const std::string path = FileArgument(argument).empty() ? d->path : FileArgument(argument);
    std::string why = "the open drawing has no file yet: SAVE needs a file name";
    const bool ok = !path.empty() && SaveFile(host_, store.open(), path, &why);
    if (ok && d->path.empty()) d->path = path;
    FileEvent(host_, "SAVE", path, 0, ok, why);
    if (!ok) ++host_.session.scriptErrors;
  }
  void Dump(const std::string&) {
    DrawingStore& store = host_.store;
    store.List(0);  // the host_ always has a drawing open
    const DrawingDocument document = EncodeDrawing(CaptureDrawing(store, store.open()));
    const std::string text = SerializeDrawing(document);
    host_.session.transcript.Emit("drawing", {{"document", nlohmann::json::parse(document.dump())}},
                                   SerializedToHostBytes(text.substr(0, text.size() - 1)));
  }
};

// The drawing whose top list is `list` (0: the open one), if `list` is a drawing's top list.
Drawing* TopDrawing(Host& host, host::ListHandle list) {
  DrawingStore& store = host.store;
  Drawing* d = store.DrawingOf(list);
  if (!d) return nullptr;
  return (list == 0 || d->top == list) ? d : nullptr;
}

bool BeingWalked(Host& host, const Drawing& d) {
  DrawingStore& store = host.store;
  for (host::ListHandle list : store.walking)
    if (EntityList* l = store.List(list); l && l->drawing == d.top) return true;
  return false;
}

}  // namespace

std::unique_ptr<Part> NewDrawingFilePart(Host& host) { return std::make_unique<DrawingFilePart>(host); }

}  // namespace standin

using namespace standin;

extern "C" {

host::ListHandle XP_HOSTCALL DLLoad(const char* path, std::uint32_t flags) {
  standin::Host& host = standin::Host::Get();
  Session& s = host.session;
  s.HostCall("DLLoad", {TraceText("path", path), TraceWord("flags", flags)});
  if (!path) {
    s.Violation("argument-missing", "DLLoad with no path");
    return 0;
  }
  if (flags != host::kLoadFlags)
    s.Violation("argument-value",
                "DLLoad with the second argument " + std::to_string(flags) + " (a drawing is loaded with 46)");
  std::string why;
  const host::ListHandle list = LoadFile(host, path, true, &why);
  s.HostResult(TraceNumber("result", list));
  FileEvent(host, "DLLoad", path, list, list != 0, why);
  ReportGuardPages(host.session);
  return list;
}

std::uint32_t XP_HOSTCALL DLSave(host::ListHandle list, const char* path) {
  standin::Host& host = standin::Host::Get();
  Session& s = host.session;
  s.HostCall("DLSave", {TraceNumber("list", list), TraceText("path", path)});
  if (!path) {
    s.Violation("argument-missing", "DLSave with no path");
    return 0;
  }
  Drawing* d = TopDrawing(host, list);
  if (!d) {
    s.Violation("save-not-top-list", "DLSave of list " + std::to_string(list) + ", which is not a drawing's top list");
    return 0;
  }
  std::string why;
  const bool ok = SaveFile(host, d->top, path, &why);
  FileEvent(host, "DLSave", path, list, ok, why);
  return ok ? 1 : 0;
}

std::uint32_t XP_HOSTCALL DLDestroy(host::ListHandle list) {
  standin::Host& host = standin::Host::Get();
  Session& s = host.session;
  s.HostCall("DLDestroy", {TraceNumber("list", list)});
  Drawing* d = list ? TopDrawing(host, list) : nullptr;
  if (!d || !d->loaded) {
    s.Violation("destroy-not-loaded",
                "DLDestroy of list " + std::to_string(list) + ", which is not a list that DLLoad gave");
    return 0;
  }
  if (BeingWalked(host, *d)) {
    s.Violation("destroy-while-walked", "DLDestroy of list " + std::to_string(list) + " while it is being walked; it is not destroyed");
    return 0;
  }
  const std::string path = d->path;
  host.store.Destroy(list);
  FileEvent(host, "DLDestroy", path, list, true);
  return 1;
}

std::int32_t XP_HOSTCALL _GetLayerNr(const char* layerName) {
  standin::Host& host = standin::Host::Get();
  Session& s = host.session;
  s.HostCall("_GetLayerNr", {TraceText("name", layerName)});
  if (!layerName) {
    s.Violation("argument-missing", "_GetLayerNr with no name");
    return kNoLayer;
  }
  DrawingStore& store = host.store;
  Drawing* d = store.DrawingOf(store.walking.empty() ? 0 : store.walking.back());
  bool found = false;
  std::int32_t number = kNoLayer;
  if (d)
    if (const auto it = d->layers.find(layerName); it != d->layers.end()) {
      found = true;
      number = it->second;
    }
  s.HostResult(TraceSigned("result", number));
  if (!d || found) return number;
  if (host.part<DrawingFilePart>().unknownLayersShown.insert({d->top, layerName}).second)
    s.Notice("_GetLayerNr: the drawing" + (d->path.empty() ? std::string() : " " + d->path) + " has no layer named \"" +
             layerName + "\"; the answer is -1");
  return kNoLayer;
}

}  // extern "C"
