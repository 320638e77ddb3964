// Every text the library shows, in one place: messages, the help text, the prompts, the report
// window's title and headings, the folder browser's title. What the library shows that is not
// here: the module manager dialog's captions and button labels, in its template
// (resources/module_manager.rc); what the drawing and the files hold, shown as they are (module
// descriptions, file names, effect names written to the debugger output). The notes and macros
// the commands write into drawings are no messages: they are in atlas/atlas_notes.h and
// startup_macros/startup_notes.cpp.
#pragma once

namespace xp::text {

// Slot 0's text: eight lines, the second one empty, no line feed after the last.
inline constexpr char kHelpText[] =
    "CC3+ XP\n"
    "\n"
    "IR - Creates a report containing required addons for this map, and list unknown and missing images.\n"
    "IRD - As IR, but shows all filenames\n"
    "IRM - As IR, but also associates missing files with addons\n"
    "IRDM - Combines IRD and IRM\n"
    "AN - Generates appropriate map notes for atlas maps, and delete unneccessary template notes.\n"
    "SCALEDRAWING - Scales the entire drawing, including fills and effects";
static_assert(sizeof(kHelpText) - 1 == 395);

// The prompts: the first two end in one blank after the colon, the third does not.
inline constexpr char kVariablePrompt[] = "Variable: ";
inline constexpr char kFileNamePrompt[] = "Filename: ";
inline constexpr char kScaleFactorPrompt[] = "Scale factor [1]:";

inline constexpr char kSymbolCount[] = "Symbol Count: !01\nVaricolor Count: !02";
inline constexpr char kImageReportConfigError[] =
    "Image Report Error\nCould not load XML configuration file (@ImageReport.xml)\n";
inline constexpr char kModuleLoadError[] =
    "Image Report Error\nCould not load Addon configuration file \n";
inline constexpr char kReportLine[] = "!01\r\n";
inline constexpr char kWindowRefresh[] = "\n";
inline constexpr char kFormatValue[] = "!01";

// The image report window: its title and the headings of its two file sections.
inline constexpr char kImageReportTitle[] = "Image Report";
inline constexpr char kUnknownHeading[] = "\r\nUnknown:";
inline constexpr char kMissingHeading[] = "\r\nMissing:";
// After a file name the report shows cut (a printf format: the stored name's length), and after
// one that runs to the end of its record. '<' is in no Windows file name, so a mark is never
// taken for a part of one.
inline constexpr char kCutNameMark[] = "<cut: %lu characters>";
inline constexpr char kCutNameNoEnd[] = "<cut: no end in the drawing>";

// Refusals the library adds where going on would set a wrong value or damage the drawing.
inline constexpr char kExportNameTooLong[] =
    "ATLASEXPORTFILENAME\nThe export file name would be longer than 259 characters; no variable was set.";
inline constexpr char kScaleFactorRefused[] =
    "SCALEDRAWING\nThe scale factor must be a finite number other than 0; the drawing was not changed.";
inline constexpr char kScaleFactorTooLarge[] =
    "SCALEDRAWING\nThis scale factor would make values of the drawing too large to store; the drawing was not "
    "changed.";
inline constexpr char kModuleManagerNoDialog[] =
    "MODULEMANAGER\nThe module manager dialog could not be opened.";

// What the exception barrier (plugin/barrier.h) shows when it stops a command; !01 is the
// command's name, or the library's.
inline constexpr char kLibraryName[] = "XPTools";
inline constexpr char kStoppedOutOfMemory[] = "!01\nThe command was stopped: there was not enough memory to finish it.";
inline constexpr char kStoppedAtError[] = "!01\nThe command was stopped by an unexpected error.";
// The note commands (AN, CN, TN, CITN, WM) make every allocation before their first change, so
// when one stops the drawing is as it was.
inline constexpr char kNotesStopped[] =
    "!01\nThe notes could not be written (not enough memory, or an unexpected error); the drawing was not changed.";
// AN's products list is made after its first change, so a report that stops there still leaves
// all four notes, the last one empty, and says so.
inline constexpr char kProductsNotListed[] =
    "!01\nThe products list could not be made (not enough memory, or an unexpected error); the note "
    "\"Products Required\" was written empty.";

// The folder browser of the batch commands, and the stop of a batch at an error (!01 is the
// command's name, as in every stop).
inline constexpr char kChooseFolderTitle[] = "Please select a folder";
inline constexpr char kFolderBatchStopped[] =
    "!01\nThe batch stopped at an error; the remaining files were not processed.";
// What a batch could not do, said at its end: !01 is the command's name, !02 the lists. Files
// that could not be read (held open by another program, gone, a name the host cannot reach)
// come first, then drawings that could not be written back (read-only, locked, changed by
// another program since the batch read them, their folder gone). Each list names the first few
// by their path inside the chosen folder, one a line, then how many more (a printf format).
inline constexpr char kFolderBatchWentOn[] = "!01\nThe batch went on, but !02";
inline constexpr char kFolderBatchNotReadList[] = "these files could not be read:\n";
inline constexpr char kFolderBatchNotWrittenList[] = "these files could not be written:\n";
inline constexpr char kFolderBatchAlsoNotWrittenList[] = "\nThese files could not be written:\n";
inline constexpr char kFolderBatchMore[] = "\nand %ld more.";

}  // namespace xp::text
