// MODULEMANAGER / MM end to end: the stand-in host runs the real XPTools.dll under Xvfb, opens
// the dialog and drives it from the script as a user would.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/checks.h"
#include "e2e/session.h"
#include "display_use.h"
#include "expected_texts.h"
#include "temp_folder.h"

namespace {

using expected::kModuleLoadError;

// Builds the text of one module file. The arguments go in as they are, without XML escaping, so a
// caller writes "&amp;" for an ampersand and can pass markup such as CDATA as a version. Both
// address elements are written even when empty. Mind the order: the check address is the parameter
// before the update address, but its element comes after.
std::string Module(const std::string& name, const std::string& description, const std::string& version,
                   const std::string& updatecheckurl = "", const std::string& updateurl = "") {
  return "<module>\n  <name>" + name + "</name>\n  <description>" + description + "</description>\n  <version>" +
         version + "</version>\n  <updateurl>" + updateurl + "</updateurl>\n  <updatecheckurl>" + updatecheckurl +
         "</updatecheckurl>\n</module>\n";
}

// Finds a control by its id. The result refers into the dialog passed in, so that object has to
// outlive it. An unknown id records a failure and yields a null value, which is static so that the
// reference stays valid after the return.
const nlohmann::json& Control(const nlohmann::json& dialog, int id) {
  for (const auto& c : dialog["controls"])
    if (c["id"] == id) return c;
  static const nlohmann::json none;
  ADD_FAILURE() << "no control " << id << " in " << dialog.dump();
  return none;
}

// The "?" stands in for a control that has no "text" entry. For a control that does not exist at
// all, value() throws, because the null from Control is not an object; the failure recorded there
// names the id.
std::string Text(const nlohmann::json& dialog, int id) { return Control(dialog, id).value("text", "?"); }
bool Enabled(const nlohmann::json& dialog, int id) { return Control(dialog, id).value("enabled", false); }
std::vector<std::string> Items(const nlohmann::json& dialog) {
  return Control(dialog, 1003)["items"].get<std::vector<std::string>>();
}

// What the three fields and "Check for Update" show.
struct Shown {
  std::string name, version, description;
  bool checkForUpdate;
  // Compares all four members, so one EXPECT_EQ covers everything the dialog shows for a
  // selection.
  bool operator==(const Shown&) const = default;
};
// googletest prints values through this operator, so a mismatch shows readable fields and not raw
// bytes.
std::ostream& operator<<(std::ostream& o, const Shown& s) {
  return o << "{" << s.name << ", " << s.version << ", " << s.description << ", " << s.checkForUpdate << "}";
}
// The ids do not follow the order of the members: 1007 is the name, 1006 the version, 1008 the
// description and 1009 the "Check for Update" button.
Shown ShownIn(const nlohmann::json& dialog) {
  return {Text(dialog, 1007), Text(dialog, 1006), Text(dialog, 1008), Enabled(dialog, 1009)};
}

// Gives the place of the first event equal to this one, which lets tests compare what happened
// earlier or later. Events are compared by content, so two identical ones both give the place of
// the first. An event that is not found gives -1, which is lower than any real place.
int IndexOf(const e2e::Session& s, const nlohmann::json& event) {
  for (std::size_t i = 0; i < s.events.size(); ++i)
    if (s.events[i] == event) return static_cast<int>(i);
  return -1;
}

class ModuleManagerDialog : public testing::Test {
 protected:
  void SetUp() override {
    XPTOOLS_NEEDS_DISPLAY("the module manager dialog");
    // Creates the folder even for tests that add no module, so an empty list there comes from an
    // empty folder and not from one that does not exist. Its path below the data root is where the
    // dialog looks for modules.
    installed_ = data_.Folder("System\\ModuleManager\\Installed");
  }

  void Add(const std::string& file, const std::string& bytes) { e2e::WriteFile(installed_ + "\\" + file, bytes); }

  // Leaves out "--no-window", since these tests need the real dialog. The display check is
  // non-fatal, so the session still reaches the caller and its own checks add to the report.
  e2e::Session Run(const std::string& script) {
    e2e::Session s = e2e::RunHost(script, {"--data", data_.root()});
    EXPECT_EQ(s.output.find("no display"), std::string::npos)
        << "the host found no display although DISPLAY is set:\n" << s.output;
    return s;
  }

  // The checks every clean run passes: nothing the host objects to, one CmdEnd per opening, and
  // the safety net that takes down a forgotten dialog never needed.
  static void ExpectClean(const e2e::Session& s, int openings = 1) {
    e2e::ExpectCleanRun(s);
    EXPECT_EQ(s.Count("cmdend"), openings) << s.output;
    // This and the next check look for the host's own wording, so a change to those messages has
    // to be made here too. A test in which the host is meant to close the dialog cannot use this
    // helper.
    EXPECT_EQ(s.output.find("the host presses"), std::string::npos) << s.output;
    EXPECT_EQ(s.output.find("close box"), std::string::npos) << s.output;
  }

  TempFolder data_;
  std::string installed_;
};

TEST_F(ModuleManagerDialog, OpensWithTheModulesSortedNothingSelectedAndTheOwnerDisabled) {
  // The files are numbered so that their order, Zeta, Alpha, Mid, differs from the sorted one; a
  // list left in file order would fail.
  Add("1.module", Module("Zeta", "last", "1", "https://z.example/check"));
  Add("2.module", Module("Alpha", "first", "2", "https://a.example/check"));
  Add("3.module", Module("Mid", "middle", "3"));
  const e2e::Session s = Run("MM\nDIALOG LIST\nDIALOG PRESS Close\n");
  ExpectClean(s);
  ASSERT_EQ(s.Count("dialog"), 1) << s.output;
  const nlohmann::json d = s.Named("dialog")[0];
  EXPECT_EQ(d["title"], "CC3+ Module Manager");
  EXPECT_EQ(d["owner"], "main");
  EXPECT_EQ(d["ownerEnabled"], false);
  // Tests that show windows hold the display's lock, and the stand-in's main window does not take
  // the activation, so the dialog is the active window here and its focus is known.
  EXPECT_EQ(d["focus"], 8) << "the focus starts on the first tab stop, Close";
  EXPECT_EQ(Items(d), (std::vector<std::string>{"Alpha", "Mid", "Zeta"}));
  // Here -1 means that no entry is selected. The -1 passed to Text further down is a control id,
  // that of the label above the list.
  EXPECT_EQ(Control(d, 1003)["selected"], -1);
  EXPECT_EQ(ShownIn(d), (Shown{"", "", "", false}));
  EXPECT_FALSE(Enabled(d, 1005));
  EXPECT_TRUE(Enabled(d, 8));
  EXPECT_EQ(Text(d, -1), "Installed Modules:");
}

TEST_F(ModuleManagerDialog, EachEntryShowsItsOwnRecordWhateverItsPlaceInTheSortedList) {
  // No module has the same place in both orders: Zeta is file 0 but entry 2, Alpha file 1 but
  // entry 0, Mid file 2 but entry 1. A dialog that took the place in the list for the number of
  // the record would show the wrong module each time.
  Add("1.module", Module("Zeta", "last of the alphabet", "1", "https://z.example/check"));
  Add("2.module", Module("Alpha", "first of the alphabet", "2"));
  Add("3.module", Module("Mid", "in between", "3", "https://m.example/check"));
  const e2e::Session s = Run(
      "MODULEMANAGER\n"
      "DIALOG SELECT Alpha\nDIALOG LIST\n"
      "DIALOG SELECT Zeta\nDIALOG LIST\n"
      "DIALOG SELECT #1\nDIALOG LIST\n"
      "DIALOG PRESS Close\n");
  ExpectClean(s);
  const auto dialogs = s.Named("dialog");
  ASSERT_EQ(dialogs.size(), 3u) << s.output;
  EXPECT_EQ(ShownIn(dialogs[0]), (Shown{"Alpha", "2", "first of the alphabet", false}));
  EXPECT_EQ(ShownIn(dialogs[1]), (Shown{"Zeta", "1", "last of the alphabet", true}));
  EXPECT_EQ(ShownIn(dialogs[2]), (Shown{"Mid", "3", "in between", true}));
  EXPECT_EQ(Control(dialogs[2], 1003)["selected"], 1);
}

TEST_F(ModuleManagerDialog, CheckForUpdateIsEnabledExactlyForAModuleWithAnUpdateCheckAddress) {
  Add("a.module", Module("With", "", "1", "https://w.example/check", "https://w.example/get"));
  Add("b.module", Module("Without", "", "1"));
  // Has no address elements at all, whereas Module writes them empty; both must leave the button
  // disabled.
  Add("c.module", "<module><name>Missing</name><version>1</version></module>");
  Add("d.module", Module("Update only", "", "1", "", "https://u.example/get"));
  // With is selected a second time after Without, to show that the button is enabled again and not
  // merely disabled once for good.
  const e2e::Session s = Run(
      "MM\n"
      "DIALOG SELECT With\nDIALOG LIST\n"
      "DIALOG SELECT Without\nDIALOG LIST\n"
      "DIALOG SELECT With\nDIALOG LIST\n"
      "DIALOG SELECT Missing\nDIALOG LIST\n"
      "DIALOG SELECT Update only\nDIALOG LIST\n"
      "DIALOG PRESS Close\n");
  ExpectClean(s);
  const auto dialogs = s.Named("dialog");
  ASSERT_EQ(dialogs.size(), 5u) << s.output;
  const bool expected[] = {true, false, true, false, false};
  for (std::size_t i = 0; i < dialogs.size(); ++i) {
    EXPECT_EQ(Enabled(dialogs[i], 1009), expected[i]) << "selection " << i << ": " << Text(dialogs[i], 1007);
    EXPECT_FALSE(Enabled(dialogs[i], 1005)) << "Uninstall is never enabled";
  }
}

TEST_F(ModuleManagerDialog, CheckForUpdateAndUninstallChangeNothing) {
  const std::string file = Module("With", "a description", "4", "https://w.example/check", "https://w.example/get");
  Add("a.module", file);
  const e2e::Session s = Run(
      "MM\nDIALOG SELECT With\nDIALOG LIST\n"
      "DIALOG PRESS Check for Update\nDIALOG LIST\n"
      "DIALOG PRESS Uninstall\nDIALOG LIST\n"
      "DIALOG PRESS Close\n");
  ExpectClean(s);
  const auto dialogs = s.Named("dialog");
  ASSERT_EQ(dialogs.size(), 3u) << s.output;
  // The click moves the focus to the button it pressed; nothing else may differ.
  EXPECT_EQ(dialogs[1]["controls"], dialogs[0]["controls"]);
  EXPECT_EQ(dialogs[2]["controls"], dialogs[0]["controls"]);
  const auto actions = s.Named("dialog-action");
  // The selection and the three presses are the four actions; DIALOG LIST gives "dialog" events
  // instead. That makes actions[1] the press on Check for Update and actions[2] the one on
  // Uninstall.
  ASSERT_EQ(actions.size(), 4u) << s.output;
  EXPECT_EQ(actions[1]["done"], true) << "Check for Update is enabled and gets clicked";
  EXPECT_EQ(actions[2]["done"], false) << "Uninstall is disabled: the click does nothing";
  EXPECT_EQ(s.Count("message"), 0) << s.output;
  EXPECT_LT(IndexOf(s, dialogs[2]), IndexOf(s, s.Named("cmdend")[0])) << "the command ended before Close";
  EXPECT_EQ(e2e::ReadFile(installed_ + "\\a.module"), file);
}

TEST_F(ModuleManagerDialog, EscapeAndTheCloseBoxLeaveItOpenAndCloseEndsTheCommandOnce) {
  Add("a.module", Module("Alpha", "", "1"));
  const e2e::Session s = Run(
      "MM\nDIALOG SELECT Alpha\n"
      "DIALOG ESCAPE\nDIALOG LIST\n"
      "DIALOG CLOSEBOX\nDIALOG LIST\n"
      "DIALOG PRESS Close\n"
      "COMMANDS\n");
  ExpectClean(s);
  const auto dialogs = s.Named("dialog");
  ASSERT_EQ(dialogs.size(), 2u) << "the dialog is still up after Escape and after the close box:\n" << s.output;
  EXPECT_EQ(Text(dialogs[1], 1007), "Alpha");
  const auto ends = s.Named("cmdend");
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0]["command"], "MM");
  // The command's end comes after the second listing, so neither Escape nor the close box ended it
  // early.
  EXPECT_GT(IndexOf(s, ends[0]), IndexOf(s, dialogs[1]));
  EXPECT_EQ(s.Count("commands"), 1) << "the script goes on after the dialog";
}

TEST_F(ModuleManagerDialog, BothNamesOpenTheSameDialogAndEachOpeningEndsItsOwnCommand) {
  Add("a.module", Module("Alpha", "", "1"));
  // Closes the first dialog by the button's id and the second by its caption, so both ways of
  // naming a button are used.
  const e2e::Session s = Run("MODULEMANAGER\nDIALOG LIST\nDIALOG PRESS 8\nMM\nDIALOG LIST\nDIALOG PRESS Close\n");
  ExpectClean(s, 2);
  const auto dialogs = s.Named("dialog");
  ASSERT_EQ(dialogs.size(), 2u) << s.output;
  EXPECT_EQ(dialogs[0]["controls"], dialogs[1]["controls"]);
  const auto ends = s.Named("cmdend");
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_EQ(ends[0]["command"], "MODULEMANAGER");
  EXPECT_EQ(ends[1]["command"], "MM");
}

TEST_F(ModuleManagerDialog, VersionTextsShowAsTheNumberTheyBeginWith) {
  struct Case {
    const char* text;
    const char* shown;
  };
  // Reading stops at the first character that does not fit: "1.5" gives 1 and "0x1A" gives 0.
  // Leading zeros do not mean octal, so "010" is 10 and not 8. A blank after the sign leaves no
  // number, a CDATA section counts as text, and text behind a comment is not reached. 99999999999
  // is held at 2147483647, the largest 32-bit signed value.
  const Case cases[] = {
      {"3", "3"},         {"-2", "-2"},          {"1.5", "1"},         {"abc", "0"},
      {"", "0"},          {"  42 ", "42"},       {"+7", "7"},          {"12abc", "12"},
      {"- 5", "0"},       {"<![CDATA[8]]>", "8"}, {"<!-- c -->5", "0"}, {"99999999999", "2147483647"},
      {"-2147483648", "-2147483648"},
      {"010", "10"},      {"-0090", "-90"},      {"0x1A", "0"},        {"\t\n 9", "9"},
  };
  std::string script = "MM\n";
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Counting from 100 gives all 17 names three digits, "Module 100" to "Module 116", so none is
    // the beginning of another and sorting them as text keeps the order of the cases.
    const std::string name = "Module " + std::to_string(100 + i);
    Add(std::to_string(i) + ".module", Module(name, "", cases[i].text));
    script += "DIALOG SELECT " + name + "\nDIALOG LIST\n";
  }
  const e2e::Session s = Run(script + "DIALOG PRESS Close\n");
  ExpectClean(s);
  const auto dialogs = s.Named("dialog");
  // One listing per case, in the same order, is what allows dialogs[i] to be matched with cases[i]
  // below.
  ASSERT_EQ(dialogs.size(), std::size(cases)) << s.output;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(Text(dialogs[i], 1007), "Module " + std::to_string(100 + i));
    EXPECT_EQ(Text(dialogs[i], 1006), cases[i].shown) << "version text \"" << cases[i].text << "\"";
  }
}

TEST_F(ModuleManagerDialog, OnlyTheFolderItselfIsSearchedAndDotFilesAreSkipped) {
  Add("good.module", Module("Good", "", "1"));
  Add(".x.module", Module("Hidden", "", "1"));
  Add("notes.txt", Module("Text file", "", "1"));
  Add("good.module.bak", Module("Backup", "", "1"));
  // The folder itself carries the module extension and has a valid module inside, so the test
  // covers both mistaking it for a file and searching below it.
  CreateDirectoryA((installed_ + "\\y.module").c_str(), nullptr);
  Add("y.module\\inner.module", Module("Inner", "", "1"));
  const e2e::Session s = Run("MM\nDIALOG LIST\nDIALOG PRESS Close\n");
  ExpectClean(s);
  ASSERT_EQ(s.Count("dialog"), 1) << s.output;
  EXPECT_EQ(Items(s.Named("dialog")[0]), std::vector<std::string>{"Good"});
  EXPECT_EQ(s.Count("message"), 0) << "a folder named like a module file is no failing file:\n" << s.output;
}

TEST_F(ModuleManagerDialog, AFileThatDoesNotLoadShowsTheMessageOnceAndTheOthersAreListed) {
  Add("a.module", Module("Apple", "the first good one", "1"));
  // Lacks the closing </module> tag; the next file is empty. They stand between two good files so
  // that loading has to go on after a failure, and Damson, the fourth file, becomes the second
  // record.
  Add("b.module", "<module><name>Broken</name><version>2</version>");
  Add("c.module", "");
  Add("d.module", Module("Damson", "the second good one", "4"));
  const e2e::Session s = Run("MM\nDIALOG SELECT Damson\nDIALOG LIST\nDIALOG SELECT Apple\nDIALOG LIST\nDIALOG PRESS Close\n");
  ExpectClean(s);
  const auto messages = s.Named("message");
  ASSERT_EQ(messages.size(), 2u) << "one message per failing file:\n" << s.output;
  for (const auto& m : messages) {
    EXPECT_EQ(m["mode"], "error");
    EXPECT_EQ(m["text"], kModuleLoadError);
    // Both messages come before the first listing, so the files are read before the script gets to
    // look at the dialog.
    EXPECT_LT(IndexOf(s, m), IndexOf(s, s.Named("dialog")[0]));
  }
  const auto dialogs = s.Named("dialog");
  ASSERT_EQ(dialogs.size(), 2u) << s.output;
  EXPECT_EQ(Items(dialogs[0]), (std::vector<std::string>{"Apple", "Damson"}));
  // The records after a failing file keep their own places in the list of records.
  EXPECT_EQ(ShownIn(dialogs[0]), (Shown{"Damson", "4", "the second good one", false}));
  EXPECT_EQ(ShownIn(dialogs[1]), (Shown{"Apple", "1", "the first good one", false}));
}

TEST_F(ModuleManagerDialog, EveryOpeningReadsTheFolderAfresh) {
  Add("a.module", Module("Alpha", "", "1"));
  Add("b.module", Module("Beta", "", "1"));
  // Lies outside the data folder, so the new module is not there for the first opening; the script
  // copies it in once that dialog is closed.
  const TempFolder staging("module-manager-staging");
  staging.File("new.module", Module("Newcomer", "installed in between", "9"));
  const e2e::Session s = Run(
      "MM\nDIALOG LIST\nDIALOG PRESS Close\n"
      "SHELL copy \"" + staging.root() + "\\new.module\" \"" + installed_ + "\"\n"
      "SHELL del \"" + installed_ + "\\b.module\"\n"
      "MM\nDIALOG SELECT Newcomer\nDIALOG LIST\nDIALOG PRESS Close\n");
  ExpectClean(s, 2);
  // Without this check a failed copy or delete would look like a dialog that shows an outdated
  // list.
  for (const auto& shell : s.Named("shell")) EXPECT_EQ(shell["exit"], 0) << shell.dump();
  const auto dialogs = s.Named("dialog");
  ASSERT_EQ(dialogs.size(), 2u) << s.output;
  EXPECT_EQ(Items(dialogs[0]), (std::vector<std::string>{"Alpha", "Beta"}));
  EXPECT_EQ(Items(dialogs[1]), (std::vector<std::string>{"Alpha", "Newcomer"}));
  EXPECT_EQ(ShownIn(dialogs[1]), (Shown{"Newcomer", "9", "installed in between", false}));
}

TEST_F(ModuleManagerDialog, AnEmptyFolderGivesAnEmptyListAndNoMessage) {
  // Selecting entry 0 of an empty list must neither fail nor fill the fields.
  const e2e::Session s = Run("MM\nDIALOG SELECT #0\nDIALOG LIST\nDIALOG PRESS Close\n");
  ExpectClean(s);
  ASSERT_EQ(s.Count("dialog"), 1) << s.output;
  const nlohmann::json d = s.Named("dialog")[0];
  EXPECT_TRUE(Items(d).empty());
  EXPECT_EQ(ShownIn(d), (Shown{"", "", "", false}));
  EXPECT_EQ(s.Count("message"), 0);
}

TEST_F(ModuleManagerDialog, TextsLongerThanTheirFieldsAreCutAtTheFieldSize) {
  const std::string name(300, 'n');
  // The change of letter at 4000 shows where the cut falls: the 4095 characters kept are 4000
  // times "d" and 95 times "e".
  const std::string description = std::string(4000, 'd') + std::string(1000, 'e');
  Add("long.module", Module(name, description, "5"));
  Add("short.module", Module("Short", "fits", "6"));
  const e2e::Session s = Run("MM\nDIALOG SELECT #0\nDIALOG LIST\nDIALOG SELECT Short\nDIALOG LIST\nDIALOG PRESS Close\n");
  ExpectClean(s);
  const auto dialogs = s.Named("dialog");
  ASSERT_EQ(dialogs.size(), 2u) << s.output;
  // The name is cut to 254 characters in the list as well as in its field. The long name comes
  // before "Short" although a lower-case "n" has the higher character code, so the sorting ignores
  // case.
  EXPECT_EQ(Items(dialogs[0]), (std::vector<std::string>{name.substr(0, 254), "Short"}));
  EXPECT_EQ(ShownIn(dialogs[0]), (Shown{name.substr(0, 254), "5", description.substr(0, 4095), false}));
  EXPECT_EQ(ShownIn(dialogs[1]), (Shown{"Short", "6", "fits", false}));
}

TEST_F(ModuleManagerDialog, TheScriptEndingWithTheDialogOpenClosesItThroughClose) {
  Add("a.module", Module("Alpha", "", "1"));
  // The script leaves the dialog open on purpose. ExpectClean would object to the host stepping
  // in, so the checks that still apply are made one by one, among them that the command ends
  // exactly once.
  const e2e::Session s = Run("MM\nDIALOG SELECT Alpha\n");
  EXPECT_EQ(s.exitCode, 0) << s.output;
  EXPECT_EQ(s.Count("violation"), 0) << s.output;
  EXPECT_EQ(s.Count("cmdend"), 1) << s.output;
  EXPECT_NE(s.output.find("the script ended while dialog"), std::string::npos) << s.output;
}

TEST_F(ModuleManagerDialog, AScreenshotOfTheDialogIsAPngOfItsSize) {
  Add("a.module", Module("Alpha", "", "1"));
  const TempFolder folder("module-manager-shot");
  const std::string shot = folder.Path("dialog.png");
  const e2e::Session s = Run("MM\nDIALOG SELECT Alpha\nDIALOG SHOT " + shot + "\nDIALOG PRESS Close\n");
  ExpectClean(s);
  const auto actions = s.Named("dialog-action");
  ASSERT_EQ(actions.size(), 3u) << s.output;
  ASSERT_EQ(actions[1]["done"], true) << s.output;
  const std::string png = e2e::ReadFile(shot);
  // A PNG begins with an 8-byte signature and a 25-byte header chunk, 33 bytes in all, so the
  // reads below stay inside the data.
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  // PNG stores its numbers with the highest byte first. The casts keep bytes from 0x80 upwards
  // from turning negative where char is signed.
  auto be32 = [&png](std::size_t at) {
    return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
           (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
  };
  // Width and height are at 16 and 20: the signature takes 8 bytes, the chunk's length and type 4
  // each. The action's note gives the size in the same "width x height" form without blanks.
  EXPECT_EQ(std::to_string(be32(16)) + "x" + std::to_string(be32(20)), actions[1]["note"]);
}

// A module file too large to be held in memory (1.9 GB, sparse so that it takes no disk space)
// is one that cannot be loaded: its message once, the other modules listed, the dialog working.
TEST_F(ModuleManagerDialog, AModuleFileTooLargeForMemoryIsOneThatCannotBeLoaded) {
  Add("a.module", Module("Apple", "red", "1"));
  {
    const std::string huge = installed_ + "\\big.module";
    HANDLE f = CreateFileA(huge.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    LARGE_INTEGER size;
    size.QuadPart = 1900000000;
    // Moving the pointer beyond the end and setting the end there gives the file its size without
    // writing any contents.
    ASSERT_TRUE(SetFilePointerEx(f, size, nullptr, FILE_BEGIN) && SetEndOfFile(f));
    // The file was opened without sharing, so the host could not open it while this handle exists.
    CloseHandle(f);
  }
  Add("c.module", Module("Cherry", "dark", "3"));
  const e2e::Session s = Run("MM\nDIALOG SELECT Cherry\nDIALOG LIST\nDIALOG PRESS Close\n");
  // Deleted before any check, so that a fatal one cannot return and leave the big file behind.
  DeleteFileA((installed_ + "\\big.module").c_str());
  ExpectClean(s);
  std::vector<std::string> errors;
  for (const auto& m : s.Named("message")) errors.push_back(m["text"]);
  EXPECT_EQ(errors, std::vector<std::string>{kModuleLoadError});
  ASSERT_EQ(s.Count("dialog"), 1) << s.output;
  const nlohmann::json d = s.Named("dialog")[0];
  EXPECT_EQ(Items(d), (std::vector<std::string>{"Apple", "Cherry"}));
  EXPECT_EQ(ShownIn(d), (Shown{"Cherry", "3", "dark", false}));
}

// The name and description fields show an "&" as it is written: "Roads & Rivers", not an access
// key mark on the blank after it.
TEST_F(ModuleManagerDialog, AnAmpersandInANameOrDescriptionShowsAsItself) {
  // The file needs "&amp;", but the script selects by the decoded name, "Roads & Rivers".
  Add("r.module", Module("Roads &amp; Rivers", "Bridges &amp; fords &amp;&amp; more", "2"));
  const e2e::Session s = Run("MM\nDIALOG SELECT Roads & Rivers\nDIALOG LIST\nDIALOG PRESS Close\n");
  ExpectClean(s);
  ASSERT_EQ(s.Count("dialog"), 1) << s.output;
  const nlohmann::json d = s.Named("dialog")[0];
  // Reads "shown" and not "text", because the difference lies in the display: a Windows label that
  // handles access keys would swallow a single "&" and draw "&&" as one.
  EXPECT_EQ(Control(d, 1007).value("shown", "?"), "Roads & Rivers");
  EXPECT_EQ(Control(d, 1008).value("shown", "?"), "Bridges & fords && more");
}

}  // namespace
