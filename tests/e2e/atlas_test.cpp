// The prompted ATLASEXPORTFILENAME command end to end, with both ways of calling prompt
// callbacks. AN runs on a whole map with its image report configuration in
// image_report_test.cpp, which builds that map and data folder.
#include <gtest/gtest.h>

#include "e2e/session.h"

namespace {

struct ExportCase {
  std::string fileName;
  std::string value;
};

class AtlasExport : public testing::TestWithParam<bool> {
 protected:
  std::vector<std::string> Options() const {
    return GetParam() ? std::vector<std::string>{"--callback-inside"} : std::vector<std::string>{};
  }
};

TEST_P(AtlasExport, WorkedExamplesSetTheVariable) {
  for (const ExportCase& c : {ExportCase{"C:\\Maps\\Coast\\Harbour.FCW", "$..\\..\\website\\Coast\\Hi\\Harbour.png"},
                              ExportCase{"D:\\Atlas\\North.old.fcw", "$..\\..\\website\\Atlas\\Hi\\North.old.png"},
                              ExportCase{"C:\\Maps\\\\x.fcw", "$..\\..\\website\\\\Hi\\x.png"},
                              // typed longer than the value made of it: nothing of its tail stays
                              ExportCase{"C:\\Users\\Cartographer\\Documents\\Maps\\Coast\\Harbour.FCW",
                                         "$..\\..\\website\\Coast\\Hi\\Harbour.png"}}) {
    const e2e::Session s = e2e::RunHost("ATLASEXPORTFILENAME\nMAPFILE\n" + c.fileName + "\n", Options());
    ASSERT_EQ(s.exitCode, 0) << s.output;
    const auto prompts = s.Named("prompt");
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_EQ(prompts[0]["text"], "Variable: ");
    EXPECT_EQ(prompts[1]["text"], "Filename: ");
    const auto vars = s.Named("variable");
    ASSERT_EQ(vars.size(), 1u);
    EXPECT_EQ(vars[0]["name"], "MAPFILE");
    EXPECT_EQ(vars[0]["value"].get<std::string>(), c.value);
    EXPECT_EQ(s.Count("cmdend"), 1);
    // The command's last host call is its CmdEnd: the host reports anything after it.
    EXPECT_EQ(s.Count("violation"), 0) << s.output;
  }
}

TEST_P(AtlasExport, CancelAtEitherPromptSetsNothingAndEndsOnce) {
  struct Case {
    std::string answers;
    int prompts;
  };
  for (const Case& c : {Case{"!cancel\n", 1}, Case{"V\n!cancel\n", 2}, Case{"", 1}}) {
    const e2e::Session s = e2e::RunHost("ATLASEXPORTFILENAME\n" + c.answers, Options());
    ASSERT_EQ(s.exitCode, 0) << s.output;
    EXPECT_EQ(s.Count("prompt"), c.prompts) << c.answers;
    EXPECT_EQ(s.Count("variable"), 0);
    EXPECT_EQ(s.Count("cmdend"), 1);
  }
}

TEST_P(AtlasExport, BuffersKeepThePreviousRunIntoTheNext) {
  const e2e::Session s = e2e::RunHost(
      "ATLASEXPORTFILENAME\nMAPFILE\nC:\\Maps\\Coast\\Harbour.FCW\nATLASEXPORTFILENAME\n!cancel\n", Options());
  ASSERT_EQ(s.exitCode, 0) << s.output;
  const auto prompts = s.Named("prompt");
  ASSERT_EQ(prompts.size(), 3u);
  EXPECT_EQ(prompts[0]["current"], "");
  // After a run the file name buffer holds the composed value, not the typed name.
  EXPECT_EQ(prompts[2]["current"], "MAPFILE");
  const e2e::Session t = e2e::RunHost(
      "ATLASEXPORTFILENAME\nMAPFILE\nC:\\Maps\\Coast\\Harbour.FCW\nATLASEXPORTFILENAME\nOTHER\n!cancel\n", Options());
  const auto again = t.Named("prompt");
  ASSERT_EQ(again.size(), 4u);
  EXPECT_EQ(again[3]["current"], "$..\\..\\website\\Coast\\Hi\\Harbour.png");
}

TEST_P(AtlasExport, TooLongAValueIsRefusedWithAnErrorAndNoVariable) {
  const std::string name = "C:\\" + std::string(120, 'f') + "\\" + std::string(130, 'n') + ".fcw";
  const e2e::Session s = e2e::RunHost("ATLASEXPORTFILENAME\nV\n" + name + "\n", Options());
  ASSERT_EQ(s.exitCode, 0) << s.output;
  EXPECT_EQ(s.Count("variable"), 0);
  const auto messages = s.Named("message");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0]["mode"], "error");
  EXPECT_EQ(s.Count("cmdend"), 1);
}

TEST_P(AtlasExport, AnswersLongerThanTheirBuffersAreCutByTheHost) {
  const e2e::Session s = e2e::RunHost("ATLASEXPORTFILENAME\n" + std::string(40, 'V') + "\nC:\\a\\b.fcw\n", Options());
  ASSERT_EQ(s.exitCode, 0) << s.output;
  const auto vars = s.Named("variable");
  ASSERT_EQ(vars.size(), 1u);
  EXPECT_EQ(vars[0]["name"], std::string(31, 'V'));
  EXPECT_EQ(s.Count("violation"), 0);
}

INSTANTIATE_TEST_SUITE_P(CallbackTiming, AtlasExport, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Inside" : "After"; });

}  // namespace
