#include "host/windows/folder_browser.h"

#include <objbase.h>
#include <shlobj.h>

#include <cstring>
#include <set>

#include "host/session/host_root.h"
#include "host/session/import_slots.h"
#include "host/session/parts.h"
#include "host/session/session.h"

namespace standin {
namespace {

using BrowseFn = PIDLIST_ABSOLUTE(WINAPI*)(LPBROWSEINFOA);
using PathFn = BOOL(WINAPI*)(PCIDLIST_ABSOLUTE, LPSTR);
using InitFn = HRESULT(WINAPI*)(LPVOID);
using UninitFn = void(WINAPI*)();
using CreateFn = PIDLIST_ABSOLUTE(WINAPI*)(LPCSTR);
using SpecialFn = HRESULT(WINAPI*)(HWND, int, PIDLIST_ABSOLUTE*);

// The system's own functions, found by name: the stand-in's code may sit in the module whose
// slots are redirected (the unit test program), so it must not call them through its imports.
struct Real {
  BrowseFn browse = nullptr;
  PathFn path = nullptr;
  InitFn init = nullptr;
  UninitFn uninit = nullptr;
  CreateFn create = nullptr;
  SpecialFn special = nullptr;
};

template <typename F>
F Proc(HMODULE module, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

const Real& Functions() {
  static const Real real = [] {
    Real r;
    HMODULE shell = LoadLibraryA("shell32.dll");
    HMODULE ole = LoadLibraryA("ole32.dll");
    r.browse = Proc<BrowseFn>(shell, "SHBrowseForFolderA");
    r.path = Proc<PathFn>(shell, "SHGetPathFromIDListA");
    r.create = Proc<CreateFn>(shell, "ILCreateFromPathA");
    r.special = Proc<SpecialFn>(shell, "SHGetSpecialFolderLocation");
    r.init = Proc<InitFn>(ole, "CoInitialize");
    r.uninit = Proc<UninitFn>(ole, "CoUninitialize");
    return r;
  }();
  return real;
}

// Per command: what the XP was handed and what it gave back.
struct Watch {
  BrowseRecord browse;
  std::set<void*> itemLists;  // handed out by the browser, not yet freed
  int initCalls = 0;
  int initTaken = 0;  // CoInitialize calls that succeeded, each owed one CoUninitialize
  int uninitCalls = 0;
};

// What the browsers of the running command were handed and gave back, the part's own.
class FolderBrowserPart final : public Part {
 public:
  explicit FolderBrowserPart(Host& host) : host_(host) {}
  std::vector<HostOption> Options() override {
    return {{"--real-browser", "", "show the shell's real folder browser instead of reading the folder from the script",
             [this](const std::string&) { realBrowser = true; }}};
  }
  // In fcw32.exe, once the XP is loaded.
  void Start() override;
  void BeforeCommand(const std::string&) override { watch = Watch{}; }
  void AfterCommand(const std::string& command) override;
  void Reset() override {
    watch = Watch{};
    realBrowser = false;
  }

  Watch watch;
  bool realBrowser = false;

 private:
  Host& host_;
};

// For the entry points from outside our code (the COM allocator's spy, the CoInitialize and
// CoUninitialize slots), which are handed no host.
FolderBrowserPart& Browser() { return Host::Get().part<FolderBrowserPart>(); }

std::string Quoted(const char* text) { return text ? std::string(text) : std::string(); }

// A full path for the answer, and an item list for it if it names an existing folder.
PIDLIST_ABSOLUTE ItemFor(Session& s, const std::string& answer) {
  const Real& real = Functions();
  if (answer == "!virtual") {
    // "My Computer": an item the browser can hand out that has no file-system path.
    PIDLIST_ABSOLUTE item = nullptr;
    if (real.special && FAILED(real.special(nullptr, CSIDL_DRIVES, &item))) item = nullptr;
    return item;
  }
  char full[MAX_PATH];
  const DWORD n = GetFullPathNameA(answer.c_str(), sizeof full, full, nullptr);
  if (n == 0 || n >= sizeof full) {
    s.Notice("folder browser: cannot use " + answer + "; cancelled");
    return nullptr;
  }
  const DWORD attributes = GetFileAttributesA(full);
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    s.Notice("folder browser: " + std::string(full) + " is not a folder; cancelled");
    return nullptr;
  }
  return real.create ? real.create(full) : nullptr;
}

// Sees every free of COM task memory, however it is reached (CoTaskMemFree, ILFree, the
// shell's or COM's IMalloc), so a freed item list is known whichever way the XP frees it.
class FreeSpy final : public IMallocSpy {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IMallocSpy)) {
      *out = this;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }  // static: lives as long as the host
  SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T size) override { return size; }
  void* STDMETHODCALLTYPE PostAlloc(void* actual) override { return actual; }
  void* STDMETHODCALLTYPE PreFree(void* request, BOOL) override {
    Browser().watch.itemLists.erase(request);
    return request;
  }
  void STDMETHODCALLTYPE PostFree(BOOL) override {}
  SIZE_T STDMETHODCALLTYPE PreRealloc(void* request, SIZE_T size, void** newRequest, BOOL) override {
    Browser().watch.itemLists.erase(request);
    *newRequest = request;
    return size;
  }
  void* STDMETHODCALLTYPE PostRealloc(void* actual, BOOL) override { return actual; }
  void* STDMETHODCALLTYPE PreGetSize(void* request, BOOL) override { return request; }
  SIZE_T STDMETHODCALLTYPE PostGetSize(SIZE_T size, BOOL) override { return size; }
  void* STDMETHODCALLTYPE PreDidAlloc(void* request, BOOL) override { return request; }
  int STDMETHODCALLTYPE PostDidAlloc(void*, BOOL, int actual) override { return actual; }
  void STDMETHODCALLTYPE PreHeapMinimize() override {}
  void STDMETHODCALLTYPE PostHeapMinimize() override {}
};

// Registered once, before the first item list is handed out; never revoked.
bool WatchFrees() {
  static FreeSpy spy;
  static const bool registered = SUCCEEDED(CoRegisterMallocSpy(&spy));
  return registered;
}

PIDLIST_ABSOLUTE WINAPI Browse(LPBROWSEINFOA info) {
  Host& host = Host::Get();  // entry point: the XP calls through its import slot
  Session& s = host.session;
  FolderBrowserPart& browser = host.part<FolderBrowserPart>();
  Watch& watch = browser.watch;
  const Real& real = Functions();
  ++watch.browse.shown;
  watch.browse.folder.reset();
  if (!info) {
    s.Violation("browse-argument-missing", "SHBrowseForFolderA without a BROWSEINFOA");
    return nullptr;
  }
  if (watch.initCalls == 0) s.Violation("browse-before-coinit", "SHBrowseForFolderA before any CoInitialize");
  const std::string title = Quoted(info->lpszTitle);
  const bool displayBuffer = info->pszDisplayName != nullptr;
  s.transcript.Emit("browse",
                    {{"title", BytesToUtf8(title)},
                     {"flags", info->ulFlags},
                     {"owner", info->hwndOwner != nullptr},
                     {"root", info->pidlRoot != nullptr},
                     {"callback", info->lpfn != nullptr},
                     {"param", info->lParam != 0},
                     {"image", info->iImage},
                     {"displayName",
                      displayBuffer ? nlohmann::json(BytesToUtf8(Quoted(info->pszDisplayName))) : nlohmann::json()}},
                    "[folder browser] " + title);
  // The browser writes the chosen item's name there, up to MAX_PATH bytes.
  if (!displayBuffer) s.Violation("browse-argument-missing", "SHBrowseForFolderA without a display-name buffer");

  PIDLIST_ABSOLUTE item = nullptr;
  if (browser.realBrowser) {
    item = real.browse ? real.browse(info) : nullptr;
  } else {
    if (info->lpfn) s.Notice("folder browser: the stand-in does not call the browser's callback");
    std::optional<std::string> answer = s.answers ? s.answers(title) : std::nullopt;
    if (answer && !answer->empty()) item = ItemFor(s, *answer);
  }
  char path[MAX_PATH] = "";
  const bool hasPath = item && real.path && real.path(item, path);
  if (!item) {
    s.transcript.Emit("answer", {{"cancel", true}}, "  (cancelled)");
    return nullptr;
  }
  if (WatchFrees()) watch.itemLists.insert(item);
  if (hasPath) {
    watch.browse.folder = path;
    s.transcript.Emit("answer", {{"text", BytesToUtf8(path)}}, std::string("  > ") + path);
  } else {
    s.transcript.Emit("answer", {{"virtual", true}}, "  > (a folder without a file-system path)");
  }
  if (displayBuffer && !browser.realBrowser) {
    const char* name = hasPath ? path : "My Computer";
    const char* last = std::strrchr(name, '\\');
    std::string shown = last && last[1] ? last + 1 : name;
    shown.resize(std::min<std::size_t>(shown.size(), MAX_PATH - 1));
    std::memcpy(info->pszDisplayName, shown.c_str(), shown.size() + 1);
  }
  return item;
}

HRESULT WINAPI Initialize(LPVOID reserved) {
  const HRESULT result = Functions().init(reserved);
  Watch& watch = Browser().watch;
  ++watch.initCalls;
  if (SUCCEEDED(result)) ++watch.initTaken;
  return result;
}

void WINAPI Uninitialize() {
  ++Browser().watch.uninitCalls;
  Functions().uninit();
}

void FolderBrowserPart::Start() {
  if (HMODULE xp = XpModule(host_.session)) InstallFolderBrowser(xp);
}

void FolderBrowserPart::AfterCommand(const std::string& command) {
  Session& s = host_.session;
  if (!watch.itemLists.empty()) {
    // Left as it is: after the XP's CoUninitialize, freeing it here is not safe either.
    s.Violation("browse-list-not-freed", command + " did not free the folder browser's item list (CoTaskMemFree)");
  }
  watch.itemLists.clear();
  if (watch.uninitCalls != watch.initTaken)
    s.Violation("coinit-unbalanced", command + " called CoUninitialize " + std::to_string(watch.uninitCalls) + " times for " +
                std::to_string(watch.initTaken) + " successful CoInitialize calls (of " +
                std::to_string(watch.initCalls) + ")");
}

}  // namespace

std::unique_ptr<Part> NewFolderBrowserPart(Host& host) { return std::make_unique<FolderBrowserPart>(host); }

void InstallFolderBrowser(HMODULE module) {
  Functions();  // loads shell32 and ole32, whose exports the slots are matched against
  RedirectImport(module, "shell32.dll", "SHBrowseForFolderA", reinterpret_cast<void*>(&Browse));
  RedirectImport(module, "ole32.dll", "CoInitialize", reinterpret_cast<void*>(&Initialize));
  RedirectImport(module, "ole32.dll", "CoUninitialize", reinterpret_cast<void*>(&Uninitialize));
}

const BrowseRecord& CurrentBrowse(const Host& host) { return host.part<FolderBrowserPart>().watch.browse; }

}  // namespace standin
