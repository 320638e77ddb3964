// The registration record and the command table: the name list and the handler table, both
// built from kCommands, and slot 0, which shows the help text. The entry point is in dllmain.cpp.
#include <array>
#include <cstring>
#include <string_view>

#include "plugin/commands.h"
#include "plugin/message_texts.h"
#include "plugin/messages.h"

namespace xp {
namespace {

// A handler is a CommandFn, which only the barrier makes: no command can be written without it.
struct CommandEntry {
  std::string_view name;
  CommandFn handler;
};

// Slot i of the handler table serves the i-th name; slot 0 has no name.
constexpr CommandEntry kCommands[] = {
    {"IR", ImageReportHandler},
    {"IRD", ImageReportDetailHandler},
    {"IRM", ImageReportAssociateHandler},
    {"IRDM", ImageReportDetailAssociateHandler},
    {"AN", AtlasNotes},
    {"ATLASEXPORTFILENAME", AtlasExportFileName},
    {"CN", CastleNotes},
    {"MCN", CastleFolderNotes},
    {"TN", TempleNotes},
    {"MTN", TempleFolderNotes},
    {"CITN", CitNotes},
    {"MCITN", CitFolderNotes},
    {"WM", Ww2Notes},
    {"MWM", Ww2FolderNotes},
    {"SCALEDRAWING", ScaleDrawing},
    {"MODULEMANAGER", ModuleManager},
    {"MM", ModuleManager},
    {"SYMCOUNT", SymbolCount},
};
static_assert(std::size(kCommands) + 1 == host::kHandlerSlots);

constexpr std::size_t PackedNamesSize() {
  std::size_t n = 1;  // the empty name that ends the list
  for (const CommandEntry& c : kCommands) n += c.name.size() + 1;
  return n;
}

constexpr std::array<char, PackedNamesSize()> PackNames() {
  std::array<char, PackedNamesSize()> packed{};
  std::size_t at = 0;
  for (const CommandEntry& c : kCommands) {
    for (char ch : c.name) packed[at++] = ch;
    packed[at++] = '\0';
  }
  packed[at] = '\0';
  return packed;
}

constexpr std::array<host::CommandHandler, host::kHandlerSlots> HandlerTable() {
  std::array<host::CommandHandler, host::kHandlerSlots> table{};
  table[0] = ShowInfoHandler.get();
  for (std::size_t i = 0; i < std::size(kCommands); ++i) table[i + 1] = kCommands[i].handler.get();
  return table;
}

constexpr std::array<char, PackedNamesSize()> kCommandNames = PackNames();
constexpr std::array<host::CommandHandler, host::kHandlerSlots> kHandlers = HandlerTable();

host::PluginRegistration MakeRegistration() {
  host::PluginRegistration r;
  std::memset(&r, 0, sizeof r);
  r.commandNames.set(kCommandNames.data());
  r.handlers.set(kHandlers.data());
  r.magic1.set(host::kRegistrationMagic1);
  r.magic2.set(host::kRegistrationMagic2);
  return r;
}

host::PluginRegistration gRegistration = MakeRegistration();

}  // namespace

host::PluginRegistration& Registration() { return gRegistration; }

const char* CommandName(host::CommandHandler handler) {
  for (const CommandEntry& c : kCommands)
    if (c.handler.get() == handler) return c.name.data();  // each name is a whole literal
  return nullptr;
}

void ShowHelp() { ShowInfo(text::kHelpText); }

}  // namespace xp

