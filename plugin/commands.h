// The handlers of the command table, one declaration per subsystem entry point.
#pragma once

#include <cstdint>

#include "plugin/host_api.h"

namespace xp {

std::uint32_t XP_HOSTCALL ShowInfoHandler();
std::uint32_t XP_HOSTCALL ImageReportHandler();
std::uint32_t XP_HOSTCALL ImageReportDetailHandler();
std::uint32_t XP_HOSTCALL ImageReportAssociateHandler();
std::uint32_t XP_HOSTCALL ImageReportDetailAssociateHandler();
std::uint32_t XP_HOSTCALL AtlasNotes();
std::uint32_t XP_HOSTCALL AtlasExportFileName();
std::uint32_t XP_HOSTCALL CastleNotes();
std::uint32_t XP_HOSTCALL CastleFolderNotes();
std::uint32_t XP_HOSTCALL TempleNotes();
std::uint32_t XP_HOSTCALL TempleFolderNotes();
std::uint32_t XP_HOSTCALL CitNotes();
std::uint32_t XP_HOSTCALL CitFolderNotes();
std::uint32_t XP_HOSTCALL Ww2Notes();
std::uint32_t XP_HOSTCALL Ww2FolderNotes();
std::uint32_t XP_HOSTCALL ScaleDrawing();
std::uint32_t XP_HOSTCALL ModuleManager();
std::uint32_t XP_HOSTCALL SymbolCount();

// The first name the command table gives `handler`, or null for a handler it does not hold.
const char* CommandName(host::CommandHandler handler);

// The registration record the library hands the host; static for the library's life.
host::PluginRegistration& Registration();

}  // namespace xp
