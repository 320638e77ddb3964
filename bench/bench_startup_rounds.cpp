// The start-up note rounds: CN on the open drawing, MCN over a folder of drawing files and the
// file search under it, each next to the host's bare work.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "bench/bench_rounds.h"
#include "bench/bench_runs.h"
#include "host/drawings/drawing_store.h"
#include "host/drawings/entity_builders.h"
#include "host/session/host_root.h"
#include "plugin/commands.h"
#include "startup_macros/find_files.h"

namespace bench {
namespace {

std::vector<std::string> gBatchPaths;  // the batch folder's files

// CN done the plain way: every note whose name begins with one of the four words erased, at any
// depth, then the Castle note appended at the top level.
constexpr const char* kStartupRemovalWords[] = {"Resize", "Template", "OnNewMacro", "OnOpenMacro"};
constexpr char kCastleMacro[] =
    "SYMICONMR\r\nSYMICONFLOAD Castle\r\nMENUDM @castle_nav.mnu\r\nCATALOG @Symbols\\Castles\\Castle 3D Walls.FSC\r\n";

std::uint32_t XP_HOSTCALL EraseStartupNotes(std::uint32_t, void* entity, void*, std::uint32_t) {
  if (host::entity::Kind::read(entity) == host::entity::kNote) {
    const char* name = static_cast<const char*>(entity) + host::note::Name::offset;
    for (const char* word : kStartupRemovalWords)
      if (std::strncmp(name, word, std::strlen(word)) == 0) {
        DLErase(entity);
        return 0;
      }
  }
  if (const host::ListHandle sub = DLGetSubList(entity)) DLScan(sub, EraseStartupNotes, 0, nullptr, 0);
  return 0;
}

std::uint32_t XP_HOSTCALL CastleNotesBaseline() {
  DLScan(0, EraseStartupNotes, 0, nullptr, 0);
  const standin::Bytes note = standin::MakeNote("OnOpenMacro", kCastleMacro);
  void* record = std::malloc(note.size());
  std::memcpy(record, note.data(), note.size());
  _GetCStuff(record);
  DLApnd(0, record);
  CmdEnd();
  return 0;
}

std::uint32_t XP_HOSTCALL LoadSaveBaseline() {
  for (const std::string& path : gBatchPaths)
    if (const host::ListHandle list = DLLoad(path.c_str(), host::kLoadFlags)) {
      DLSave(list, path.c_str());
      DLDestroy(list);
    }
  CmdEnd();
  return 0;
}

// The bare enumeration FindFiles is compared with: every entry of the tree, folders entered,
// names beginning with a full stop passed over.
void Enumerate(const std::string& folder, std::size_t& files, std::vector<std::string>* paths) {
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA((folder + "\\*.*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (entry.cFileName[0] == '.') continue;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      Enumerate(folder + "\\" + entry.cFileName, files, paths);
    } else {
      ++files;
      if (paths) paths->push_back(folder + "\\" + entry.cFileName);
    }
  } while (FindNextFileA(search, &entry));
  FindClose(search);
}

// CN on a drawing of `size` groups, each with its own sub-list holding one note: half of the
// notes are named to be removed (as the words, or names that begin with them), half not (names
// that only look alike). Every run works on the drawing made afresh, so each erases as many.
host::ListHandle NestedNotes(std::size_t size) {
  static const char* const kNames[] = {"OnOpenMacro", "Notes", "Template 2", "onopenmacro", "Resize 2x",
                                       "Templ", "OnNewMacroX", "Legend"};
  standin::DrawingStore& store = standin::Host::Get().store;
  const host::ListHandle top = store.NewDrawing();
  const standin::Bytes group = standin::MakeGeometry(3, {{0.0f, 0.0f}, {1.0f, 1.0f}});
  for (std::size_t i = 0; i < size; ++i) {
    standin::Record* owner = store.Append(top, group);
    store.Append(store.NewSubList(owner), standin::MakeNote(kNames[i % 8], "note " + std::to_string(i)));
  }
  return top;
}

}  // namespace

void NotesRound(const Options& o, std::size_t size) {
  if (!Wanted(o, "CN")) return;
  standin::DrawingStore& store = standin::Host::Get().store;
  auto fresh = [&] {
    const host::ListHandle previous = store.open();
    store.SetOpen(NestedNotes(size));
    if (previous) store.Destroy(previous);
  };
  Row row{"CN", size, "records", 2 * size, "plain walk + erase + append"};
  std::uint64_t byCommand = 0, byBaseline = 0;
  Pair(row, o.repeat,
       [&](int) {
         fresh();
         const Sample s = RunCommand("CN", xp::CastleNotes);
         byCommand = DrawingDigest(0);
         return s;
       },
       [&](int) {
         fresh();
         const Sample s = RunCommand("BASELINE", CastleNotesBaseline);
         byBaseline = DrawingDigest(0);
         return s;
       });
  Agree("CN " + std::to_string(size) + " drawing", Hex(byCommand), Hex(byBaseline));
  row.note = std::to_string(size) + " notes, each in a sub-list of its own, half of them erased";
  gRows.push_back(row);
  Result("CN " + std::to_string(size) + ": drawing " + Hex(byCommand));
  const host::ListHandle empty = store.NewDrawing();
  const host::ListHandle previous = store.open();
  store.SetOpen(empty);
  if (previous) store.Destroy(previous);
}

void FileRounds(const Options& o, std::size_t size) {
  if (Wanted(o, "MCN")) {
    const std::size_t files = std::max<std::size_t>(2, size / 500);
    const std::string folder = EnsureBatchFolder(standin::DataFolder(), o.seed, files);
    std::size_t found = 0;
    gBatchPaths.clear();
    Enumerate(folder, found, &gBatchPaths);
    // A first, unmeasured run gives every file its notes: from then on a run writes each file
    // as it found it, for the command and for the bare load and save alike.
    RunCommand("MCN", xp::CastleFolderNotes, {folder});
    const std::uint64_t noted = FilesDigest(gBatchPaths);
    Row row{"MCN", size, "files", files, "bare load + save"};
    Pair(row, o.repeat, [&](int) { return RunCommand("MCN", xp::CastleFolderNotes, {folder}); },
         [&](int) { return RunCommand("BASELINE", LoadSaveBaseline); });
    row.note = std::to_string(gBatchPaths.size()) + " files listed (" + std::to_string(gBatchPaths.size() - files) +
               " pictures)";
    gRows.push_back(row);
    // Once every file has its notes, MCN writes each as it found it, as the bare load and save do.
    const std::uint64_t h = FilesDigest(gBatchPaths);
    Agree("MCN " + std::to_string(files) + " files' contents after the runs", Hex(h), Hex(noted));
    Result("MCN " + std::to_string(files) + " files: contents " + Hex(h));
  }

  if (Wanted(o, "FINDFILES")) {
    const std::size_t entries = std::max<std::size_t>(50, size / 20);
    const std::string folder = EnsureSearchTree(standin::DataFolder(), entries);
    std::size_t bareFiles = 0, foundFiles = 0;
    Row row{"FindFiles", size, "entries", entries, "bare FindFirstFileA/FindNextFileA"};
    Pair(row, o.repeat,
         [&](int) {
           std::vector<std::string> paths;
           const Sample s = RunPlain([&] { xp::FindFiles(paths, true, folder + "\\*.*"); });
           foundFiles = paths.size();
           return s;
         },
         [&](int) {
           bareFiles = 0;
           return RunPlain([&] { Enumerate(folder, bareFiles, nullptr); });
         },
         true);
    if (foundFiles != bareFiles)
      throw std::runtime_error("FindFiles listed " + std::to_string(foundFiles) + " files, the tree holds " +
                               std::to_string(bareFiles));
    row.note = std::to_string(foundFiles) + " files";
    gRows.push_back(row);
  }
}

}  // namespace bench
