// The folder tree of one validator run and the file walks that check what a run did to it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "host/drawings/generator.h"

namespace standin {
namespace validation {

// Child processes are created one at a time (see StartChild in validator/child_runs.cpp).
extern std::mutex gCreateMutex;
// The validator's own walks, links and removals of the runs' trees, one at a time and never while
// a thread starts a child: the files a walk opens through the C runtime are inheritable, and a
// child started meanwhile (which inherits handles, for its pipe) would hold them open for its
// whole run, so that the tree could not be removed. Taken before gCreateMutex where both are held.
extern std::mutex gTreeMutex;

bool ReadWhole(const std::string& path, std::string& out);
bool WriteWhole(const std::string& path, const std::string& bytes);

// Every file that really lies below `folder`, by its real location -> contents ("\x01unreadable"
// for one that cannot be read). Links are listed as plain folders under Wine, so each folder is
// entered once, by its real location, and never one that lies outside `folder`: a file reached
// through a link is known by where it really is.
// A name the code page cannot spell is reached by its short name; `reachedAs` (when given) maps
// each file's real location to the path that reached it.
void Snapshot(const std::string& folder, std::map<std::string, std::string>& out,
              std::map<std::string, std::string>* reachedAs = nullptr);

// `links`: the tree holds links, which are removed without following them.
void RemoveTree(const std::string& folder, bool links);

// The folder tree of one run: the folder a batch is given, with drawings at three depths (a
// template, a catalogue, plain maps), an image, a drawing cut short, an empty file, a dot file,
// a file that another process holds open so that it cannot be read, a read-only drawing that
// cannot be replaced, names the code page cannot spell (and best-fit look-alikes of another
// drawing's name and of a way out of the folder), a drawing whose full path is 257 characters
// long, and, where the system lets them be made, links: one from deep down back to the folder,
// two in one folder back to that folder itself, one out of the folder to the folder beside it,
// a file link to a drawing of the folder and one to a drawing beside it; and beside it that
// folder, which the batch must not touch.
struct Tree {
  std::string root, batch, outside;
  std::map<std::string, std::string> before;
  HANDLE locked = INVALID_HANDLE_VALUE;
  bool loop = false;

  // The drawings are generated in `store`, and destroyed there once written.
  void Make(DrawingStore& store, const std::string& folder, std::uint32_t seed, GeneratorMix mix, bool withLoop);
  void Release();
};

}  // namespace validation
}  // namespace standin
