// The handlers of the command table: each command's body, one per subsystem entry point, made
// into the handler the host calls by the barrier (plugin/barrier.h), with the text the command
// is stopped with when that says more than the library's own.
#pragma once

#include <cstdint>

#include "plugin/barrier.h"
#include "plugin/host_api.h"
#include "plugin/message_texts.h"

namespace xp {

void ShowHelp();
Step ImageReportStep();
Step ImageReportDetailStep();
Step ImageReportAssociateStep();
Step ImageReportDetailAssociateStep();
Step AtlasNotesStep();
Step AtlasExportFileNameStep();
Step CastleNotesStep();
Step CastleFolderNotesStep();
Step TempleNotesStep();
Step TempleFolderNotesStep();
Step CitNotesStep();
Step CitFolderNotesStep();
Step Ww2NotesStep();
Step Ww2FolderNotesStep();
Step ScaleDrawingStep();
Step ModuleManagerStep();
Step SymbolCountStep();

inline constexpr CommandFn ShowInfoHandler = NotACommand<ShowHelp>;
inline constexpr CommandFn ImageReportHandler = Command<ImageReportStep>;
inline constexpr CommandFn ImageReportDetailHandler = Command<ImageReportDetailStep>;
inline constexpr CommandFn ImageReportAssociateHandler = Command<ImageReportAssociateStep>;
inline constexpr CommandFn ImageReportDetailAssociateHandler = Command<ImageReportDetailAssociateStep>;
inline constexpr CommandFn AtlasNotes = Command<AtlasNotesStep, text::kNotesStopped>;
inline constexpr CommandFn AtlasExportFileName = Command<AtlasExportFileNameStep>;
inline constexpr CommandFn CastleNotes = Command<CastleNotesStep, text::kNotesStopped>;
inline constexpr CommandFn CastleFolderNotes = Command<CastleFolderNotesStep, text::kFolderBatchStopped>;
inline constexpr CommandFn TempleNotes = Command<TempleNotesStep, text::kNotesStopped>;
inline constexpr CommandFn TempleFolderNotes = Command<TempleFolderNotesStep, text::kFolderBatchStopped>;
inline constexpr CommandFn CitNotes = Command<CitNotesStep, text::kNotesStopped>;
inline constexpr CommandFn CitFolderNotes = Command<CitFolderNotesStep, text::kFolderBatchStopped>;
inline constexpr CommandFn Ww2Notes = Command<Ww2NotesStep, text::kNotesStopped>;
inline constexpr CommandFn Ww2FolderNotes = Command<Ww2FolderNotesStep, text::kFolderBatchStopped>;
inline constexpr CommandFn ScaleDrawing = Command<ScaleDrawingStep>;
inline constexpr CommandFn ModuleManager = Command<ModuleManagerStep>;
inline constexpr CommandFn SymbolCount = Command<SymbolCountStep>;

// The first name the command table gives `handler`, or null for a handler it does not hold.
const char* CommandName(host::CommandHandler handler);

// The registration record the library hands the host; static for the library's life.
host::PluginRegistration& Registration();

}  // namespace xp
