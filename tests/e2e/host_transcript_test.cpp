// What the stand-in's readable transcript says of a command's changes agrees with its JSON
// `changes` event and with the docs: byte ranges half-open, as the event and --allowed-changes
// give them, and kinds in hex, as the docs write kinds, tags and sub-kinds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/session.h"
#include "temp_folder.h"

namespace {

std::string Host() { return std::string("\"").append(e2e::BuildPath("fcw32.exe")).append("\""); }

std::string Lines(const std::string& output, const std::string& start) {
  std::string found;
  for (std::size_t at = output.find(start); at != std::string::npos; at = output.find(start, at + 1))
    found += output.substr(at, output.find_first_of("\r\n", at) - at) + "\n";
  return found;
}

TEST(HostTranscript, ChangesAreWrittenAsTheEventGivesThemWithKindsInHex) {
  const TempFolder folder("changes-readable");
  // A symbol's marker first (kind 4, tag 0xA00B, sub-kind 0x61), whose byte +5 SCRIBBLE flips;
  // APPENDWALK appends one note.
  const std::string drawing = folder.File("map.fcw", R"({"fcw32Drawing": 1, "entities": [
      {"type": "symbolFlags", "flags": 0}, {"type": "note", "name": "A", "text": "x"}]})");
  const std::string script = folder.File("script.txt", "SCRIBBLE\nAPPENDWALK\n");
  // Appended piece by piece: GCC 12 takes `"..." + a string` for an overlapping copy (-Wrestrict).
  std::string arguments = " --open \"";
  arguments.append(drawing).append("\" \"").append(e2e::BuildPath("tests\\bad_xp\\PlantedXP.dll"));
  arguments.append("\" \"").append(script).append("\"");

  // Status 1: APPENDWALK's append inside its walk is a violation.
  const e2e::ProcessResult readable = e2e::RunProcess(Host() + arguments, false);
  ASSERT_EQ(readable.exitCode, 1) << readable.output;
  EXPECT_EQ(Lines(readable.output, "changes by "),
            "changes by SCRIBBLE: [kind 0x4 tag 0xA00B sub 0x61: [+5,+6)]\n"
            "changes by APPENDWALK: appended 1 kind 0x81;\n");

  // The JSON is as it was: decimal kinds, the names --allowed-changes takes.
  const e2e::Session json = e2e::RunHostOn(e2e::BuildPath("tests\\bad_xp\\PlantedXP.dll"), "SCRIBBLE\nAPPENDWALK\n",
                                           {"--open", drawing});
  ASSERT_EQ(json.exitCode, 1) << json.output;
  const std::vector<nlohmann::json> changes = json.Named("changes");
  ASSERT_EQ(changes.size(), 2u) << json.output;
  EXPECT_EQ(changes[0].at("records"), nlohmann::json::parse(R"({"kind 4 tag a00b sub 97": [[5, 6]]})"));
  EXPECT_EQ(changes[1].at("appended"), nlohmann::json::parse(R"({"kind 129": 1})"));
}

}  // namespace
