// The readable transcript at a terminal and from a script: what a person typed and the prompt the
// line source showed appear once, whichever the input. Standard output is captured as a whole,
// since the line source and the transcript both write to it.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

#include "host/session/host_root.h"
#include "host/session/script.h"
#include "plugin/commands.h"
#include "temp_folder.h"
#include "unit/host_fixture.h"

namespace {

class TerminalEcho : public HostTest {
 protected:
  // Runs `input` as the main loop does: commands, with the prompted SCALEDRAWING run by its
  // handler (no XP is registered in this process) and its answers read from the same lines.
  std::string Run(const std::string& input, bool terminal, std::FILE* prompts = stdout) {
    standin::Session& s = standin::Host::Get().session;
    s.transcript.sink = nullptr;
    s.transcript.terminal = terminal;
    // Files of the test's own: std::tmpfile() under Wine names its file from the clock in the
    // prefix's shared Temp folder and opens it without exclusivity, so tests running side by
    // side can get one file, or none.
    const TempFolder folder;
    std::FILE* in = std::fopen(folder.File("input", input).c_str(), "rb");
    std::FILE* out = std::fopen(folder.Path("output").c_str(), "w+b");
    if (!in || !out) {
      ADD_FAILURE() << "cannot open the test's files in " << folder.root();
      if (in) std::fclose(in);
      if (out) std::fclose(out);
      return {};
    }
    std::fflush(stdout);
    const int saved = _dup(_fileno(stdout));
    _dup2(_fileno(out), _fileno(stdout));
    {
      standin::LineSource lines(in, terminal);
      lines.PromptTo(prompts);
      s.answers = [&lines](const std::string& prompt) { return lines.NextAnswer(prompt); };
      while (std::optional<std::string> line = lines.NextCommand()) {
        if (*line == "SCALEDRAWING") {
          s.transcript.Echo("command", {{"text", *line}}, "Command: " + *line);
          s.RunHandler("SCALEDRAWING", xp::ScaleDrawing);
        } else {
          standin::RunLine(standin::Host::Get().session, *line);
        }
      }
    }
    std::fflush(stdout);
    _dup2(saved, _fileno(stdout));
    _close(saved);
    s.transcript.terminal = false;
    s.answers = nullptr;
    std::string text;
    std::rewind(out);
    for (int c; (c = std::fgetc(out)) != EOF;) text += static_cast<char>(c);
    std::fclose(out);
    std::fclose(in);
    return text;
  }

  static int Occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
  }
};

TEST_F(TerminalEcho, EachCommandPromptAndAnswerShowsOnce) {
  const std::string input = "FROB\nSCALEDRAWING\n2\n";
  for (bool terminal : {false, true}) {
    const std::string text = Run(input, terminal);
    SCOPED_TRACE(terminal ? "at a terminal" : "from a script");
    SCOPED_TRACE(text);
    // At a terminal the host prompts "Command: " and the terminal shows what is typed after
    // it; from a script the transcript says which line ran.
    EXPECT_EQ(Occurrences(text, "Command: "), 2 + (terminal ? 1 : 0));
    EXPECT_EQ(Occurrences(text, "Command: FROB"), terminal ? 0 : 1);
    EXPECT_EQ(Occurrences(text, "Scale factor [1]:"), 1);
    EXPECT_EQ(Occurrences(text, "  > 2"), terminal ? 0 : 1);
    EXPECT_EQ(Occurrences(text, "-- unknown command: FROB\n"), 1);
    EXPECT_EQ(Occurrences(text, "(end of SCALEDRAWING)"), 1);
  }
}

TEST_F(TerminalEcho, AnEmptyAnswerStillShowsTheValueItKept) {
  const std::string text = Run("SCALEDRAWING\n\n", true);
  // Nothing typed is on the terminal, so the factor the empty answer kept is shown.
  EXPECT_EQ(Occurrences(text, "Scale factor [1]:"), 1) << text;
  EXPECT_EQ(Occurrences(text, "  > "), 1) << text;
}

TEST_F(TerminalEcho, JsonEventsAreAllThereAtATerminalAndThePromptsStayOutOfThem) {
  standin::Host::Get().session.transcript.json = true;
  const std::string text = Run("SCALEDRAWING\n2\n", true, stderr);
  standin::Host::Get().session.transcript.json = false;
  EXPECT_EQ(Occurrences(text, "\"event\":\"prompt\""), 1) << text;
  EXPECT_EQ(Occurrences(text, "\"event\":\"answer\""), 1) << text;
  EXPECT_EQ(Occurrences(text, "\"event\":\"command\""), 1) << text;
  // Standard output is JSON alone, one object a line, for the tool that reads it.
  std::size_t from = 0;
  for (std::size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
    EXPECT_TRUE(nlohmann::json::accept(text.substr(from, end - from))) << text.substr(from, end - from);
  EXPECT_EQ(from, text.size()) << text;
}

}  // namespace
