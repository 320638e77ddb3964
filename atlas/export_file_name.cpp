// ATLASEXPORTFILENAME: asks for a variable name and a drawing's file name, and sets the variable
// to the drawing's export image name under the atlas web site folder.
#include "atlas/export_file_name.h"

#include <cstring>

#include "plugin/commands.h"
#include "plugin/host_texts.h"
#include "plugin/message_texts.h"
#include "plugin/messages.h"
#include "plugin/requests.h"

namespace xp {

std::vector<std::string> SplitString(const char* text, char separator) {
  std::vector<std::string> pieces(1);
  for (const char* p = text; *p; ++p) {
    if (*p == separator)
      pieces.emplace_back();
    else
      pieces.back() += *p;
  }
  return pieces;
}

std::optional<std::string> ComposeExportFileName(const char* drawingFileName) {
  std::vector<std::string> path = SplitString(drawingFileName, '\\');
  std::vector<std::string> name = SplitString(path.back().c_str(), '.');
  path.pop_back();
  // A bare file name has no folder piece: it is treated like an empty folder piece, the same
  // value a doubled backslash before the name gives.
  const std::string folder = path.empty() ? std::string() : path.back();

  std::string value = "$..\\..\\website\\" + folder + "\\Hi\\";
  // Without a full stop the whole name stays and gains the extension, rather than giving a
  // value with no name at all.
  if (name.size() > 1) name.pop_back();
  for (const std::string& piece : name) value += piece + ".";
  value += "png";
  if (value.size() >= host::kPathBuffer) return std::nullopt;
  return value;
}

namespace {

char gVariableName[host::kNameBuffer];
char gDrawingFileName[host::kPathBuffer];

Step VariableNameDone();
Step FileNameDone();

const char* const kVariablePrompt[] = {text::kVariablePrompt};
const char* const kFileNamePrompt[] = {text::kFileNamePrompt};

Request gVariableRequest(host::kRequestText, host::kRequestFlagName, gVariableName, kVariablePrompt,
                         RequestDone<VariableNameDone, AtlasExportFileName>);
Request gFileNameRequest(host::kRequestText, host::kRequestFlagFileName, gDrawingFileName, kFileNamePrompt,
                         RequestDone<FileNameDone, AtlasExportFileName>);

Step VariableNameDone() { return gFileNameRequest.Ask(); }

Step FileNameDone() {
  const std::optional<std::string> value = ComposeExportFileName(TerminatedHostText(gDrawingFileName));
  if (!value) {
    // A cut-short path would look right and be wrong, so the variable is left alone.
    ShowError(text::kExportNameTooLong);
    return Step::End;
  }
  std::memcpy(gDrawingFileName, value->c_str(), value->size() + 1);
  char formatted[host::kPathBuffer];
  FormSt(BufferTarget(formatted), text::kFormatValue, TextValue(gDrawingFileName));
  _SetVar(TerminatedHostText(gVariableName), TerminatedHostText(formatted));
  return Step::End;
}

}  // namespace

Step AtlasExportFileNameStep() { return gVariableRequest.Ask(); }

}  // namespace xp
