// host/checks: what every command and every folder batch is held to, and the changed bytes.
//
// Checks for commands that load drawings of their own (the folder batches): no loaded list may
// outlive the command, the open drawing must come through a batch unchanged and unsaved, a
// batch may read and write only where the folder the user chose really lies, and it loads and
// saves each file once.
#pragma once

#include <windows.h>

#include <string>

#include "plugin/host_api.h"

namespace standin {

class Host;

// Called by DLSave before it writes: reports a save of the open drawing during a batch, a save
// outside the folder chosen in the command's folder browser, and a second save of one file.
void CheckSaveTarget(Host& host, host::ListHandle list, const std::string& path);

// Called before DLLoad reads: reports a load during a batch from outside the chosen folder, or
// when no folder was chosen at all, and a second load of one file.
void CheckLoadSource(Host& host, const std::string& path);

// Points the XP's DLLoad and DLSave import slots at the two checks, which then pass the call on,
// and its FindFirstFileA, FindFirstFileW and FindClose slots at a count of the searches it leaves open.
void InstallBatchChecks(HMODULE xp);

// A path as the file system compares it: case, forward slashes and repeated backslashes do
// not count.
std::string ComparablePath(const std::string& path);

// True when `path` lies inside `folder` (or is it). Case and repeated backslashes do not count,
// as they do not on the Windows file system.
bool PathIsBelow(const std::string& path, const std::string& folder);

// Where `path` really lies: the file system's final path of its longest part that exists, links
// resolved (a link that leaves a folder leads outside it), with the rest of the path after it
// as written; ".." and "." are taken out first. Without the "\\?\" prefix, and in UTF-8, so
// that names outside the code page stay apart; the path itself when no part of it exists.
std::string RealLocation(const std::string& path);

// True when `path` really lies inside `folder`: PathIsBelow on their real locations.
bool RealPathIsBelow(const std::string& path, const std::string& folder);

}  // namespace standin
