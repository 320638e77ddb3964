// Checks for commands that load drawings of their own (the folder batches): no loaded list may
// outlive the command, the open drawing must come through a batch unchanged and unsaved, and a
// batch may write only below the folder the user chose.
#pragma once

#include <windows.h>

#include <string>

#include "plugin/host_api.h"

namespace standin {

// Called by DLSave before it writes: reports a save of the open drawing during a batch, and a
// save outside the folder chosen in the command's folder browser.
void CheckSaveTarget(host::ListHandle list, const std::string& path);

// Called before DLLoad reads: reports a load during a batch from outside the chosen folder, or
// when no folder was chosen at all.
void CheckLoadSource(const std::string& path);

// Points the XP's DLLoad and DLSave import slots at the two checks, which then pass the call on.
void InstallBatchChecks(HMODULE xp);

// A path as the file system compares it: case, forward slashes and repeated backslashes do
// not count.
std::string ComparablePath(const std::string& path);

// True when `path` lies inside `folder` (or is it). Case and repeated backslashes do not count,
// as they do not on the Windows file system.
bool PathIsBelow(const std::string& path, const std::string& folder);

}  // namespace standin
