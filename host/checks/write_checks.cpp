// --writes-inside DIR: a file that the XP writes, creates, renames or removes anywhere but below
// DIR is a violation, seen at the call. The validator's strict mode gives its children their
// run's folder tree: comparing folders before and after a run cannot tell the XP's writes far
// outside the tree from those of every other program on the machine, but the XP's own calls can.
//
// The XP's import slots of the Windows and C runtime file functions are pointed here; each call
// is passed on, and judged by where its path really lies (links followed, ".." taken out) once
// it has succeeded. A call the XP makes through a function it looked up itself is not seen.
#include <windows.h>

#include <fcntl.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "host/checks/batch_checks.h"
#include "host/session/host_root.h"
#include "host/session/import_slots.h"
#include "host/session/part.h"
#include "host/session/parts.h"
#include "host/session/registry.h"
#include "host/session/session.h"

namespace standin {
namespace {

// The option sets this and Reset clears it. While it is empty Outside gives no location, so
// watches still sitting in the XP's slots pass calls on and report nothing.
std::string gInside;  // the folder writes must stay in; empty when not checked

// Wide paths are brought to the ANSI code page, so that the narrow and the wide watches share one
// set of path checks. Null and empty text both come out as an empty string, which Outside takes
// for no file.
std::string Narrow(const wchar_t* text) {
  if (!text) return {};
  // With a length of -1 the count includes the closing null, so "ab" gives 3. A count of 0 means
  // the conversion failed and 1 that the text is empty; the next test returns early for both.
  const int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  // The string is one shorter than the count. The second conversion still writes n bytes, and the
  // last of them, the null, falls on the string's own terminator.
  std::string narrow(static_cast<std::size_t>(n - 1), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, -1, narrow.data(), n, nullptr, nullptr);
  return narrow;
}
std::string Narrow(const char* text) { return text ? text : ""; }

// A device (CON, NUL, \\.\...) is no file of any folder.
bool IsDevice(std::string path) {
  if (path.rfind("\\\\.\\", 0) == 0) return true;
  // Device names are matched whatever their case. The path came in by value, so the caller's copy
  // keeps its spelling.
  for (char& c : path) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // "con:" is compared as "CON", while a bare drive such as "C:" becomes "C" and matches no name.
  if (!path.empty() && path.back() == ':') path.pop_back();
  for (const char* name : {"CON", "NUL", "PRN", "AUX", "CONIN$", "CONOUT$"})
    if (path == name) return true;
  // The length must be exactly 4, so "LPT1" is a device, but "COMA" and "COM10" are taken as file
  // names.
  return path.size() == 4 && (path.rfind("COM", 0) == 0 || path.rfind("LPT", 0) == 0) && path[3] >= '1' && path[3] <= '9';
}

// Where a path the XP names lies, when that is outside the folder; empty when it is inside (or
// names no file).
template <typename Char>
std::string Outside(const Char* name) {
  std::string path = Narrow(name);
  // An empty result is how each of these cases tells Written that there is nothing to report.
  if (gInside.empty() || path.empty() || IsDevice(path)) return {};
  // The four characters of the long-path prefix are cut, so that the path is compared in the same
  // form as the folder. This comes after the device test, which looks for a different prefix.
  if (path.rfind("\\\\?\\", 0) == 0) path.erase(0, 4);
  // What is returned is the real location and not the text the XP passed, so a report names the
  // place the write reached, even through a link.
  return RealPathIsBelow(path, gInside) ? std::string() : RealLocation(path);
}

void Written(const char* call, const std::string& where) {
  if (where.empty()) return;
  // Entry point: reached only from the XP's calls through its import slots (Watched*, below).
  Session& s = Host::Get().session;
  // With C:\run as the folder, a command SORT that opens D:\a.txt for writing gives "SORT wrote
  // D:\a.txt (fopen), outside C:\run". A call made while no command is set is put down to "the
  // XP".
  s.Violation("write-outside-tree", (s.command ? s.command->name : std::string("the XP")) + " wrote " + where + " (" + call + "), outside " + gInside);
}

// A call whose effect is judged once it has succeeded, by where its paths lay before it.
template <typename Result, typename Call>
Result Judged(const char* name, const std::string& first, const std::string& second, Result failed, Call call) {
  // Both locations came in as arguments and so were worked out before this call. Afterwards would
  // be too late for a delete or a move, as the old path no longer leads to the file.
  const Result result = call();
  // The caller passes the value its function returns on failure: FALSE, null or -1. A call that
  // failed is not reported, wherever its path lies.
  if (result != failed) {
    Written(name, first);
    // Watches with one path to judge pass it twice, and this test keeps that to one report. A
    // rename from D:\a to D:\b gives two, one for each place.
    if (second != first) Written(name, second);
  }
  return result;
}

// OPEN_ALWAYS is left out on purpose: whether it made a file is known only after the call, so
// OpenJudged decides that case itself.
bool OpensForWrite(DWORD access, DWORD disposition, DWORD flags) {
  // DELETE belongs here because a handle opened with it can be used to delete or rename the file.
  constexpr DWORD kWrites = GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
                            FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC | WRITE_OWNER;
  // One writing bit is enough, and so is a disposition that makes or empties the file.
  // GENERIC_READ with OPEN_EXISTING gives false; GENERIC_READ with CREATE_ALWAYS gives true.
  return (access & kWrites) || disposition == CREATE_NEW || disposition == CREATE_ALWAYS ||
         disposition == TRUNCATE_EXISTING || (flags & FILE_FLAG_DELETE_ON_CLOSE);
}

// "rb" gives false, and "r+b" gives true at its second character. A null mode counts as reading.
template <typename Char>
bool ModeWrites(const Char* mode) {
  for (; mode && *mode; ++mode)
    if (*mode == 'w' || *mode == 'a' || *mode == '+') return true;
  return false;
}

// _O_RDONLY is 0, so a plain read sets none of these bits. _O_CREAT counts even without a writing
// flag, since the open may then make the file.
bool FlagsWrite(int flags) { return flags & (_O_WRONLY | _O_RDWR | _O_APPEND | _O_CREAT | _O_TRUNC); }

// ---------------------------------------------------------------------------------------------
// The Windows file functions.

template <typename Char>
using CreateFileFn = HANDLE(WINAPI*)(const Char*, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
// Each pointer starts as the system's function. Watch replaces it with what the XP's slot held
// before, so a redirection that was already there still gets the call.
CreateFileFn<char> gCreateFileA = CreateFileA;
CreateFileFn<wchar_t> gCreateFileW = CreateFileW;

// The steps are to find the location, make the real call, read the last error, and only then
// report. The narrow and the wide CreateFile share this and differ in the next function and the
// name in the message.
template <typename Char>
HANDLE OpenJudged(CreateFileFn<Char> next, const char* name, const Char* path, DWORD access, DWORD share,
                  LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags, HANDLE copyFrom) {
  // Judged only when it may write: an XP opens many files just to read them.
  const bool mayWrite = OpensForWrite(access, disposition, flags) || disposition == OPEN_ALWAYS;
  // OPEN_ALWAYS gets its location in advance, although it may turn out to have opened an existing
  // file and need no report.
  const std::string where = mayWrite ? Outside(path) : std::string();
  // The test that follows reads the last error this call leaves, so nothing that could set it may
  // come between the two.
  const HANDLE h = next(path, access, share, security, disposition, flags, copyFrom);
  // OPEN_ALWAYS that opened what was there wrote nothing, unless it opened it for writing.
  const bool made = (disposition == OPEN_ALWAYS && GetLastError() != ERROR_ALREADY_EXISTS);
  // The handle is tested as well because made can also be true after a failed open. With
  // GENERIC_READ and OPEN_ALWAYS, a file that was there leaves ERROR_ALREADY_EXISTS and is not
  // reported; a new one is.
  if (h != INVALID_HANDLE_VALUE && (OpensForWrite(access, disposition, flags) || made)) {
    // The XP may read the last error even after a successful open, to learn whether the file was
    // there already. Reporting can change it, so it is kept and put back.
    const DWORD error = GetLastError();
    Written(name, where);
    SetLastError(error);
  }
  return h;
}

HANDLE WINAPI WatchedCreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                 DWORD disposition, DWORD flags, HANDLE copyFrom) {
  return OpenJudged(gCreateFileA, "CreateFileA", path, access, share, security, disposition, flags, copyFrom);
}
HANDLE WINAPI WatchedCreateFileW(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                 DWORD disposition, DWORD flags, HANDLE copyFrom) {
  return OpenJudged(gCreateFileW, "CreateFileW", path, access, share, security, disposition, flags, copyFrom);
}

// Taking each type from the function itself keeps the calling convention and the parameters exact,
// and Watch then accepts only a replacement of that same type.
decltype(&CopyFileA) gCopyFileA = CopyFileA;
decltype(&CopyFileW) gCopyFileW = CopyFileW;
decltype(&CopyFileExA) gCopyFileExA = CopyFileExA;
decltype(&CopyFileExW) gCopyFileExW = CopyFileExW;
decltype(&MoveFileA) gMoveFileA = MoveFileA;
decltype(&MoveFileW) gMoveFileW = MoveFileW;
decltype(&MoveFileExA) gMoveFileExA = MoveFileExA;
decltype(&MoveFileExW) gMoveFileExW = MoveFileExW;
decltype(&DeleteFileA) gDeleteFileA = DeleteFileA;
decltype(&DeleteFileW) gDeleteFileW = DeleteFileW;
decltype(&CreateDirectoryA) gCreateDirectoryA = CreateDirectoryA;
decltype(&CreateDirectoryW) gCreateDirectoryW = CreateDirectoryW;
decltype(&RemoveDirectoryA) gRemoveDirectoryA = RemoveDirectoryA;
decltype(&RemoveDirectoryW) gRemoveDirectoryW = RemoveDirectoryW;
decltype(&SetFileAttributesA) gSetFileAttributesA = SetFileAttributesA;
decltype(&SetFileAttributesW) gSetFileAttributesW = SetFileAttributesW;

// Only the destination is judged, here and in the other copy functions, because the source is
// merely read.
BOOL WINAPI WatchedCopyFileA(LPCSTR from, LPCSTR to, BOOL failIfThere) {
  return Judged<BOOL>("CopyFileA", Outside(to), Outside(to), FALSE, [&] { return gCopyFileA(from, to, failIfThere); });
}
BOOL WINAPI WatchedCopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfThere) {
  return Judged<BOOL>("CopyFileW", Outside(to), Outside(to), FALSE, [&] { return gCopyFileW(from, to, failIfThere); });
}
BOOL WINAPI WatchedCopyFileExA(LPCSTR from, LPCSTR to, LPPROGRESS_ROUTINE progress, LPVOID data, LPBOOL cancel, DWORD flags) {
  return Judged<BOOL>("CopyFileExA", Outside(to), Outside(to), FALSE,
                      [&] { return gCopyFileExA(from, to, progress, data, cancel, flags); });
}
BOOL WINAPI WatchedCopyFileExW(LPCWSTR from, LPCWSTR to, LPPROGRESS_ROUTINE progress, LPVOID data, LPBOOL cancel,
                               DWORD flags) {
  return Judged<BOOL>("CopyFileExW", Outside(to), Outside(to), FALSE,
                      [&] { return gCopyFileExW(from, to, progress, data, cancel, flags); });
}
// A move takes a file away from one place and puts it in another, so both ends are judged. Moving
// a file from inside the folder to outside gives one report, for the destination.
BOOL WINAPI WatchedMoveFileA(LPCSTR from, LPCSTR to) {
  return Judged<BOOL>("MoveFileA", Outside(from), Outside(to), FALSE, [&] { return gMoveFileA(from, to); });
}
BOOL WINAPI WatchedMoveFileW(LPCWSTR from, LPCWSTR to) {
  return Judged<BOOL>("MoveFileW", Outside(from), Outside(to), FALSE, [&] { return gMoveFileW(from, to); });
}
// The destination may be null, as when a file is to be deleted at the next restart. Narrow turns
// that into an empty path, and only the source is judged.
BOOL WINAPI WatchedMoveFileExA(LPCSTR from, LPCSTR to, DWORD flags) {
  return Judged<BOOL>("MoveFileExA", Outside(from), Outside(to), FALSE, [&] { return gMoveFileExA(from, to, flags); });
}
BOOL WINAPI WatchedMoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
  return Judged<BOOL>("MoveFileExW", Outside(from), Outside(to), FALSE, [&] { return gMoveFileExW(from, to, flags); });
}
BOOL WINAPI WatchedDeleteFileA(LPCSTR path) {
  return Judged<BOOL>("DeleteFileA", Outside(path), Outside(path), FALSE, [&] { return gDeleteFileA(path); });
}
BOOL WINAPI WatchedDeleteFileW(LPCWSTR path) {
  return Judged<BOOL>("DeleteFileW", Outside(path), Outside(path), FALSE, [&] { return gDeleteFileW(path); });
}
// If the folder is already there the call fails, so asking for an existing folder outside the tree
// is not reported.
BOOL WINAPI WatchedCreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES security) {
  return Judged<BOOL>("CreateDirectoryA", Outside(path), Outside(path), FALSE,
                      [&] { return gCreateDirectoryA(path, security); });
}
BOOL WINAPI WatchedCreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES security) {
  return Judged<BOOL>("CreateDirectoryW", Outside(path), Outside(path), FALSE,
                      [&] { return gCreateDirectoryW(path, security); });
}
BOOL WINAPI WatchedRemoveDirectoryA(LPCSTR path) {
  return Judged<BOOL>("RemoveDirectoryA", Outside(path), Outside(path), FALSE, [&] { return gRemoveDirectoryA(path); });
}
BOOL WINAPI WatchedRemoveDirectoryW(LPCWSTR path) {
  return Judged<BOOL>("RemoveDirectoryW", Outside(path), Outside(path), FALSE, [&] { return gRemoveDirectoryW(path); });
}
// This changes a file by its path alone, without a handle, so the CreateFile watches would not
// notice it.
BOOL WINAPI WatchedSetFileAttributesA(LPCSTR path, DWORD attributes) {
  return Judged<BOOL>("SetFileAttributesA", Outside(path), Outside(path), FALSE,
                      [&] { return gSetFileAttributesA(path, attributes); });
}
BOOL WINAPI WatchedSetFileAttributesW(LPCWSTR path, DWORD attributes) {
  return Judged<BOOL>("SetFileAttributesW", Outside(path), Outside(path), FALSE,
                      [&] { return gSetFileAttributesW(path, attributes); });
}

// ---------------------------------------------------------------------------------------------
// The C runtime's (msvcrt.dll's) file functions.

using FopenFn = FILE*(__cdecl*)(const char*, const char*);
using WfopenFn = FILE*(__cdecl*)(const wchar_t*, const wchar_t*);
using FreopenFn = FILE*(__cdecl*)(const char*, const char*, FILE*);
using OpenFn = int(__cdecl*)(const char*, int, int);
using WopenFn = int(__cdecl*)(const wchar_t*, int, int);
using CreatFn = int(__cdecl*)(const char*, int);
using PathFn = int(__cdecl*)(const char*);
using WpathFn = int(__cdecl*)(const wchar_t*);
using RenameFn = int(__cdecl*)(const char*, const char*);
using WrenameFn = int(__cdecl*)(const wchar_t*, const wchar_t*);

// The runtime's pointers start null and are filled by Watch. A watch is entered through the XP's
// slot, so one whose slot was not redirected is not called and its null is not used.
FopenFn gFopen = nullptr;
WfopenFn gWfopen = nullptr;
FreopenFn gFreopen = nullptr;
OpenFn gOpen = nullptr;
WopenFn gWopen = nullptr;
CreatFn gCreat = nullptr;
RenameFn gRename = nullptr;
WrenameFn gWrename = nullptr;
PathFn gRemove = nullptr, gUnlink = nullptr, gMkdir = nullptr, gRmdir = nullptr;
WpathFn gWremove = nullptr, gWunlink = nullptr, gWmkdir = nullptr, gWrmdir = nullptr;

// For a reading mode the location stays empty, and Judged then passes the call on without a
// report. The path is not even looked up, which spares the many files an XP only reads.
FILE* __cdecl WatchedFopen(const char* path, const char* mode) {
  const std::string where = ModeWrites(mode) ? Outside(path) : "";
  return Judged<FILE*>("fopen", where, where, nullptr, [&] { return gFopen(path, mode); });
}
FILE* __cdecl WatchedWfopen(const wchar_t* path, const wchar_t* mode) {
  const std::string where = ModeWrites(mode) ? Outside(path) : "";
  return Judged<FILE*>("_wfopen", where, where, nullptr, [&] { return gWfopen(path, mode); });
}
// A null path gives an empty location, so such a call is passed on and not reported.
FILE* __cdecl WatchedFreopen(const char* path, const char* mode, FILE* stream) {
  const std::string where = ModeWrites(mode) ? Outside(path) : "";
  return Judged<FILE*>("freopen", where, where, nullptr, [&] { return gFreopen(path, mode, stream); });
}
// The permission argument is read whether or not the XP passed it, as the runtime reads it.
int __cdecl WatchedOpen(const char* path, int flags, int permission) {
  const std::string where = FlagsWrite(flags) ? Outside(path) : "";
  return Judged<int>("_open", where, where, -1, [&] { return gOpen(path, flags, permission); });
}
// Under __cdecl the caller takes the arguments off the stack, so a call that passed only two stays
// balanced although three are declared here.
int __cdecl WatchedWopen(const wchar_t* path, int flags, int permission) {
  const std::string where = FlagsWrite(flags) ? Outside(path) : "";
  return Judged<int>("_wopen", where, where, -1, [&] { return gWopen(path, flags, permission); });
}
// There are no flags to test: _creat makes the file or empties it, so each successful call counts
// as a write.
int __cdecl WatchedCreat(const char* path, int permission) {
  return Judged<int>("_creat", Outside(path), Outside(path), -1, [&] { return gCreat(path, permission); });
}
// Both names are judged, as for MoveFile: the old one disappears and the new one appears.
int __cdecl WatchedRename(const char* from, const char* to) {
  return Judged<int>("rename", Outside(from), Outside(to), -1, [&] { return gRename(from, to); });
}
int __cdecl WatchedWrename(const wchar_t* from, const wchar_t* to) {
  return Judged<int>("_wrename", Outside(from), Outside(to), -1, [&] { return gWrename(from, to); });
}
// These functions return 0 on success, so the failure value has to be -1; with 0 the successful
// calls would be the ones passed over.
int __cdecl WatchedRemove(const char* path) {
  return Judged<int>("remove", Outside(path), Outside(path), -1, [&] { return gRemove(path); });
}
int __cdecl WatchedUnlink(const char* path) {
  return Judged<int>("_unlink", Outside(path), Outside(path), -1, [&] { return gUnlink(path); });
}
int __cdecl WatchedMkdir(const char* path) {
  return Judged<int>("_mkdir", Outside(path), Outside(path), -1, [&] { return gMkdir(path); });
}
int __cdecl WatchedRmdir(const char* path) {
  return Judged<int>("_rmdir", Outside(path), Outside(path), -1, [&] { return gRmdir(path); });
}
// In the wide versions only the judgement uses the narrowed text. The runtime gets the XP's own
// wide path, unchanged.
int __cdecl WatchedWremove(const wchar_t* path) {
  return Judged<int>("_wremove", Outside(path), Outside(path), -1, [&] { return gWremove(path); });
}
int __cdecl WatchedWunlink(const wchar_t* path) {
  return Judged<int>("_wunlink", Outside(path), Outside(path), -1, [&] { return gWunlink(path); });
}
int __cdecl WatchedWmkdir(const wchar_t* path) {
  return Judged<int>("_wmkdir", Outside(path), Outside(path), -1, [&] { return gWmkdir(path); });
}
int __cdecl WatchedWrmdir(const wchar_t* path) {
  return Judged<int>("_wrmdir", Outside(path), Outside(path), -1, [&] { return gWrmdir(path); });
}

// The replacement and the next pointer share the type Fn, so a watch with other parameters or
// another calling convention than its pointer does not compile.
template <typename Fn>
void Watch(HMODULE xp, const char* dll, const char* name, Fn replacement, Fn& next) {
  // The slot's former target becomes the next function. When RedirectImport gives null, the
  // pointer keeps the value it had.
  if (void* previous = RedirectImport(xp, dll, name, reinterpret_cast<void*>(replacement)))
    next = reinterpret_cast<Fn>(previous);
}

// The chain (gCreateFileA and the others) outlives a Reset: the XP's slots keep pointing at the
// watch for as long as it stays loaded.
void Install(const Session& s) {
  // Without a folder the XP's slots are left alone, so a run without the option pays nothing for
  // the watches.
  HMODULE xp = XpModule(s);
  if (gInside.empty() || !xp) return;
  // To watch another function, add a line here, a Watched function and a next pointer of its own.
  // With a shared pointer, the later Watch would send one function's calls to another.
  const char* k = "KERNEL32.dll";
  Watch(xp, k, "CreateFileA", &WatchedCreateFileA, gCreateFileA);
  Watch(xp, k, "CreateFileW", &WatchedCreateFileW, gCreateFileW);
  Watch(xp, k, "CopyFileA", &WatchedCopyFileA, gCopyFileA);
  Watch(xp, k, "CopyFileW", &WatchedCopyFileW, gCopyFileW);
  Watch(xp, k, "CopyFileExA", &WatchedCopyFileExA, gCopyFileExA);
  Watch(xp, k, "CopyFileExW", &WatchedCopyFileExW, gCopyFileExW);
  Watch(xp, k, "MoveFileA", &WatchedMoveFileA, gMoveFileA);
  Watch(xp, k, "MoveFileW", &WatchedMoveFileW, gMoveFileW);
  Watch(xp, k, "MoveFileExA", &WatchedMoveFileExA, gMoveFileExA);
  Watch(xp, k, "MoveFileExW", &WatchedMoveFileExW, gMoveFileExW);
  Watch(xp, k, "DeleteFileA", &WatchedDeleteFileA, gDeleteFileA);
  Watch(xp, k, "DeleteFileW", &WatchedDeleteFileW, gDeleteFileW);
  Watch(xp, k, "CreateDirectoryA", &WatchedCreateDirectoryA, gCreateDirectoryA);
  Watch(xp, k, "CreateDirectoryW", &WatchedCreateDirectoryW, gCreateDirectoryW);
  Watch(xp, k, "RemoveDirectoryA", &WatchedRemoveDirectoryA, gRemoveDirectoryA);
  Watch(xp, k, "RemoveDirectoryW", &WatchedRemoveDirectoryW, gRemoveDirectoryW);
  Watch(xp, k, "SetFileAttributesA", &WatchedSetFileAttributesA, gSetFileAttributesA);
  Watch(xp, k, "SetFileAttributesW", &WatchedSetFileAttributesW, gSetFileAttributesW);
  // The runtime's functions are redirected in their own right, because the watches on KERNEL32 sit
  // in the XP's slots and do not see the calls msvcrt.dll makes itself.
  const char* c = "msvcrt.dll";
  Watch(xp, c, "fopen", &WatchedFopen, gFopen);
  Watch(xp, c, "_wfopen", &WatchedWfopen, gWfopen);
  Watch(xp, c, "freopen", &WatchedFreopen, gFreopen);
  Watch(xp, c, "_open", &WatchedOpen, gOpen);
  Watch(xp, c, "_wopen", &WatchedWopen, gWopen);
  Watch(xp, c, "_creat", &WatchedCreat, gCreat);
  Watch(xp, c, "rename", &WatchedRename, gRename);
  Watch(xp, c, "_wrename", &WatchedWrename, gWrename);
  Watch(xp, c, "remove", &WatchedRemove, gRemove);
  Watch(xp, c, "_unlink", &WatchedUnlink, gUnlink);
  Watch(xp, c, "_mkdir", &WatchedMkdir, gMkdir);
  Watch(xp, c, "_rmdir", &WatchedRmdir, gRmdir);
  Watch(xp, c, "_wremove", &WatchedWremove, gWremove);
  Watch(xp, c, "_wunlink", &WatchedWunlink, gWunlink);
  Watch(xp, c, "_wmkdir", &WatchedWmkdir, gWmkdir);
  Watch(xp, c, "_wrmdir", &WatchedWrmdir, gWrmdir);
}

// --writes-inside DIR, and its watch installed once the XP is loaded.
class WriteChecksPart final : public Part {
 public:
  explicit WriteChecksPart(Host& host) : host_(host) {}
  // The handler captures nothing and writes gInside directly, so the value is shared by the whole
  // process and not kept in the part.
  std::vector<HostOption> Options() override {
    return {HostOption{"--writes-inside", "DIR",
                       "report every file the XP writes, creates, renames or removes outside DIR",
                       [](const std::string& v) {
                         char full[MAX_PATH * 4];
                         // DIR is made absolute while the option is read, so a later change of the
                         // current directory does not move the folder.
                         const DWORD n = GetFullPathNameA(v.c_str(), sizeof full, full, nullptr);
                         // On success the result is the length without the null. It is 0 on
                         // failure and the size needed when the buffer is too small, so n must be
                         // above 0 and below the buffer's size; otherwise DIR is kept as it was
                         // given.
                         gInside = n && n < sizeof full ? std::string(full, n) : v;
                       }}};
  }
  // The option has to be read before this runs, since Install does nothing while gInside is empty.
  void Start() override { Install(host_.session); }
  // Only the folder is cleared. The next pointers must stay, because the XP's slots still lead to
  // the watches and each call has to be passed on.
  void Reset() override { gInside.clear(); }

 private:
  // The part keeps a reference, so the host must outlive it.
  Host& host_;
};

}  // namespace

std::unique_ptr<Part> NewWriteChecksPart(Host& host) { return std::make_unique<WriteChecksPart>(host); }

}  // namespace standin
