// The rules a run is held to, each with an id and one line: the host's contract checks (each
// `violation` event names its rule) and the validator's own findings, so that every finding,
// whoever makes it, names a rule of this one table.
//
// An id is short kebab-case ASCII. Tools and tests match findings by id, never by their text, so
// an id once given is kept; the texts may be reworded. host/README.md lists the table, and a unit
// test holds the two to each other.
#pragma once

#include <span>
#include <string_view>

namespace standin {
namespace rules {

struct Rule {
  std::string_view id;
  std::string_view description;
};

// The host's checks first, in the order of host/README.md, then the validator's own.
inline constexpr Rule kRules[] = {
    // Commands and CmdEnd.
    {"cmdend-missing", "a command ended without calling CmdEnd"},
    {"cmdend-twice", "a command called CmdEnd a second time"},
    {"call-after-cmdend", "a host call other than CmdEnd after the command's CmdEnd"},
    {"cmdend-outside", "CmdEnd called outside a command"},
    {"cmdend-slot0", "the unnamed slot 0 (the XP's information text) called CmdEnd"},
    {"call-outside-command", "_ReqData or _TextWin called outside a command"},
    // Loading, registration and unloading.
    {"register-none", "the XP registered no record while it was loaded"},
    {"register-twice", "the XP registered a record while one was registered, or more than one at load"},
    {"register-on-thread-attach", "a registration or withdrawal on a thread's attach or detach"},
    {"unregister-wrong-record", "_XPUnregCmd with a record that is not the registered one"},
    {"registration-reserved", "a reserved word of the registration record is not 0"},
    {"registration-magic", "a fixed word of the registration record (0xF7B8 at +24, 0x25B at +32) is wrong"},
    {"registration-module", "the registration record's word +28 is not the XP's module handle"},
    {"registration-no-table", "the registration record has no name list or no handler table"},
    {"registration-too-many-names", "the registration record names more commands than it has handler slots"},
    {"registration-empty-slot", "a handler slot of the registration record is empty"},
    {"unload-not-withdrawn", "an unload that does not withdraw the registered record, or leaves one registered"},
    {"import-not-exported", "the XP imports a function from fcw32.exe that the host does not export"},
    // Host calls and their arguments.
    {"argument-missing", "a host call without a path, name, record, callback or format it needs"},
    {"argument-value", "a host call with a fixed argument of another value (DLLoad's 46, DLScan's last 0)"},
    {"unknown-list", "a host call naming a list that does not exist"},
    {"unknown-record", "a host call with an address that is not an entity record of the host"},
    {"erased-record", "a host call naming an erased entity record"},
    {"save-not-top-list", "DLSave of a list that is not a drawing's top list"},
    {"destroy-not-loaded", "DLDestroy of a list that DLLoad did not give, or gave and it was destroyed"},
    {"destroy-while-walked", "DLDestroy of a list that is being walked"},
    {"append-while-walked", "DLApnd to a list that is being walked"},
    {"append-not-malloc", "DLApnd of a record that is not a block of malloc"},
    {"append-short-record", "DLApnd of a record, or a length word, shorter than an entity header"},
    {"append-past-allocation", "DLApnd of a record whose length is larger than its allocation"},
    {"append-note-length", "DLApnd of a note whose length does not match its text"},
    {"append-note-name", "DLApnd of a note whose name is not terminated"},
    // Prompts.
    {"prompt-record-size", "a _ReqData record whose size is not 49"},
    {"prompt-record-word", "a _ReqData record with a wrong type, byte +12, word +21 or non-zero bytes +29 to +48"},
    {"prompt-record-missing", "a _ReqData record without a data buffer, a prompt or a callback"},
    // Messages.
    {"formst-placeholder", "a _FormSt placeholder that names an argument the record does not carry"},
    {"formst-unreadable", "a _FormSt format, pair of words or value in memory that cannot be read"},
    {"formst-type", "a _FormSt argument pair with an unknown type word"},
    {"formst-mode", "_FormSt with an unknown mode"},
    {"formst-no-window", "_FormSt mode 2 with no text window being filled"},
    {"formst-buffer-unwritable", "_FormSt into a buffer that cannot be written"},
    {"formst-overflow", "a _FormSt result longer than its buffer"},
    // Text windows.
    {"textwin-record", "a _TextWin record with a wrong size, fixed word or float, or no title or callback"},
    {"textwin-too-many", "too many text windows in one command"},
    {"textwin-outside-callback", "TWRcvInit or HelperSetCarry outside a text window callback"},
    {"textwin-receive-order", "TWRcvEnd without TWRcvInit, or a text window callback that ended without TWRcvEnd"},
    // Memory faults (the XP's access ends the run).
    {"read-past-record", "a read past the end of an entity record or of the fill style table"},
    {"write-past-record", "a write past the end of an entity record or of the fill style table"},
    {"read-before-record", "a read just before the start of an entity record or of the fill style table"},
    {"write-before-record", "a write just before the start of an entity record or of the fill style table"},
    {"access-erased-record", "a read or write of an erased entity record"},
    {"access-violation", "the XP faulted on memory that is not the host's"},
    {"exception-unhandled", "an exception other than an access violation that nothing handled"},
    {"abort-called", "abort() was called, by the XP or by the C++ runtime"},
    // What a command leaves as it was.
    {"locale-changed", "a command changed the C locale"},
    {"fpu-control-changed", "a command changed the x87 or the SSE control word"},
    {"directory-changed", "a command changed the current directory"},
    {"drawing-not-freed", "a drawing loaded with DLLoad and not destroyed by the end of the command"},
    {"find-not-closed", "a file search opened with FindFirstFile and not closed by the end of the command"},
    // Dialogs and the folder browser.
    {"dialog-stuck", "a dialog that stayed open after the host's way out"},
    {"browse-argument-missing", "SHBrowseForFolderA without a BROWSEINFOA or a display-name buffer"},
    {"browse-before-coinit", "SHBrowseForFolderA before any CoInitialize of the command"},
    {"browse-list-not-freed", "the folder browser's item list not freed by the end of the command"},
    {"coinit-unbalanced", "CoUninitialize calls that do not match the command's successful CoInitialize calls"},
    // Folder batches.
    {"batch-changed-open", "a folder batch changed the open drawing"},
    {"batch-saved-open", "a folder batch saved the open drawing"},
    {"batch-no-folder", "a DLLoad or DLSave of a folder batch when no folder was chosen"},
    {"batch-load-outside", "a folder batch loaded a file outside the chosen folder"},
    {"batch-save-outside", "a folder batch saved a file outside the chosen folder"},
    {"batch-file-twice", "a folder batch loaded or saved one file a second time"},
    // The validator's findings: the load cycles.
    {"load-failed", "the XP could not be loaded again in a load cycle"},
    {"registration-outside-xp", "the registration record does not lie in the XP's own storage"},
    {"handler-outside-xp", "a handler slot points outside the XP"},
    {"command-table-empty", "the command table names no command"},
    {"command-name-twice", "a command name registered twice"},
    {"command-name-case", "a command name not in capitals"},
    {"command-name-blank", "a command name that holds a blank"},
    {"command-table-changed", "the command table differs from the one of the first load"},
    // The validator's findings: how a run ended.
    {"run-timeout", "a run that did not end within its time limit, nor within the longer one"},
    {"run-crashed", "a run that ended with an abnormal exit status or an incomplete transcript"},
    {"exception-escaped", "a C++ exception that nothing caught ended the run"},
    {"child-start-failed", "the validator could not start the child run"},
    {"child-not-ended", "the child run was not gone soon after it was ended"},
    {"cmdend-count", "the command's run did not end with exactly one CmdEnd"},
    {"repeat-differs", "the same run gave another outcome when repeated"},
    {"failure-unnamed", "a failed DLLoad or DLSave whose file no error message names"},
    // The validator's findings: the open drawing against --allowed-changes.
    {"bytes-changed", "bytes of the open drawing's records changed that the allowed changes do not allow"},
    {"fill-table-changed", "bytes of the fill style table changed that the allowed changes do not allow"},
    {"erase-not-allowed", "records erased from the open drawing where the allowed changes do not allow it"},
    {"append-not-allowed", "records appended to the open drawing where the allowed changes do not allow it"},
    // The validator's findings: files.
    {"file-lost", "a file of the run's folder tree is gone"},
    {"file-changed", "a file of the batch folder changed without being saved as a drawing"},
    {"file-created", "a file created in the batch folder that the command did not save as a drawing"},
    {"file-outside-folder", "a file created or changed in the run's folder tree outside the folder given"},
    {"write-outside-tree", "a file written outside the run's folder tree"},
    {"saved-over-replaced", "a drawing saved over the one another program put there after it was loaded"},
    {"saved-not-loadable", "a drawing the command saved that no longer loads"},
    {"data-folder-changed", "the command changed the host data folder"},
};

constexpr bool WellFormed(std::string_view id) {
  if (id.empty() || id.size() > 32 || id.front() == '-' || id.back() == '-') return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const char c = id[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!letter && !(c == '-' && id[i - 1] != '-')) return false;
  }
  return true;
}

constexpr bool InTable(std::string_view id) {
  for (const Rule& r : kRules)
    if (r.id == id) return true;
  return false;
}

// A rule's id, checked against the table when the program is compiled: a call with an id the
// table lacks does not build.
class RuleId {
 public:
  consteval RuleId(const char* id) : id_(id) {
    if (!InTable(id_)) throw "not a rule of host/checks/rules.h";
  }
  constexpr std::string_view id() const { return id_; }

 private:
  std::string_view id_;
};

// The whole table, and one rule by id (null for an id the table lacks, as one a tool read).
std::span<const Rule> Rules();
const Rule* FindRule(std::string_view id);

}  // namespace rules
}  // namespace standin
