// The stand-in's dialog driver on dialogs of the test's own: that each script action reaches the
// dialog as the user's click or key would, and that a dialog the script leaves open cannot hang
// the run.
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "display_use.h"
#include "host/session/host_root.h"
#include "unit/host_fixture.h"

namespace {

// An in-memory DLGTEMPLATE with its items.
struct ItemSpec {
  WORD classAtom;  // 0x80 button, 0x83 list box
  DWORD style;
  WORD id;
  std::u16string text;
};

// Lays the template out as one run of WORDs in the order Windows reads it: header, title, font,
// then a record for each item. The pointer from get() leads into words_, so it holds only while
// this object lives.
class DialogTemplate {
 public:
  DialogTemplate(const std::u16string& title, const std::vector<ItemSpec>& items) {
    Dword(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT);
    Dword(0);
    Word(static_cast<WORD>(items.size()));
    for (short v : {0, 0, 200, 120}) Word(static_cast<WORD>(v));
    Word(0);  // no menu
    Word(0);  // the dialog class
    Text(title);
    // DS_SETFONT in the style above obliges the template to carry a point size and a typeface name
    // right after the title; without them Windows would read the first item's words as the font.
    Word(8);
    Text(u"MS Shell Dlg");
    short y = 5;
    for (const ItemSpec& item : items) {
      while (words_.size() % 2) Word(0);
      Dword(WS_CHILD | WS_VISIBLE | item.style);
      Dword(0);
      // Items are stacked 45 dialog units apart, so a list box 40 high still ends before the next
      // item begins: the first one spans 5 to 45 and the second starts at 50.
      for (short v : {short(5), y, short(80), short(item.classAtom == 0x83 ? 40 : 14)}) Word(static_cast<WORD>(v));
      y = static_cast<short>(y + 45);
      Word(item.id);
      // 0xFFFF announces that the class is given as an atom in the next word and not as a string.
      Word(0xFFFF);
      Word(item.classAtom);
      Text(item.text);
      Word(0);
    }
  }
  const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  void Word(WORD w) { words_.push_back(w); }
  // The low word goes first, as a DWORD lies in little-endian memory.
  void Dword(DWORD d) {
    Word(LOWORD(d));
    Word(HIWORD(d));
  }
  void Text(const std::u16string& t) {
    for (char16_t c : t) Word(c);
    Word(0);
  }
  std::vector<WORD> words_;  // WORD-aligned; DWORD alignment is kept by hand
};

constexpr WORD kListId = 50;
constexpr WORD kDoneId = 60;
constexpr WORD kDisabledId = 70;

// What the dialog procedure saw, and how it ends: `endOn` lists the commands it ends on.
std::vector<std::string> gSeen;
std::vector<int> gEndOn;
// Set once TestProc has reported the command's end, so that ShowDialog does not call CmdEnd a
// second time.
bool gEnded = false;
// ShowDialog takes no arguments, so Show hands it the template here, and only for the length of
// one run.
const DialogTemplate* gTemplate = nullptr;

INT_PTR CALLBACK TestProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    // Some tests build a dialog without the list; the handle is then null and the three sends add
    // nothing.
    const HWND list = GetDlgItem(dialog, kListId);
    for (const char* t : {"One", "Two", "Three"}) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  const int id = LOWORD(wParam);
  // The list's focus notifications come with every change of focus; they are not the driver's.
  if (id == kListId && HIWORD(wParam) != LBN_SELCHANGE) return FALSE;
  std::string seen = "command " + std::to_string(id) + " " + std::to_string(HIWORD(wParam));
  if (id == kListId)
    seen += " selected " + std::to_string(SendMessageA(GetDlgItem(dialog, kListId), LB_GETCURSEL, 0, 0));
  gSeen.push_back(seen);
  for (int end : gEndOn)
    if (end == id) {
      // EndDialog only marks the dialog as finished; it closes once this procedure has returned. A
      // command whose id is not in gEndOn is recorded but leaves the dialog open.
      EndDialog(dialog, id);
      gEnded = true;
      CmdEnd();
      return TRUE;
    }
  return FALSE;
}

std::uint32_t XP_HOSTCALL ShowDialog() {
  gEnded = false;
  // The call is modal and returns only when the dialog is gone, so gEnded is settled by the next
  // line. It is still false when something other than TestProc ended the dialog.
  DialogBoxIndirectParamA(GetModuleHandleA(nullptr), gTemplate->get(), nullptr, TestProc, 0);
  if (!gEnded) CmdEnd();
  return 0;
}

class DialogDriver : public HostTest {
 protected:
  void SetUp() override {
    XPTOOLS_NEEDS_DISPLAY("dialogs");
    HostTest::SetUp();
    gSeen.clear();
    gEndOn = {kDoneId, IDCANCEL};
  }

  // The template lives in this stack frame, so the dialog has to be over by the time Run returns;
  // the pointer is cleared right after.
  void Show(const std::vector<ItemSpec>& items, std::vector<std::optional<std::string>> lines) {
    const DialogTemplate t(u"Driver test", items);
    gTemplate = &t;
    Run(ShowDialog, std::move(lines), "DLG");
    gTemplate = nullptr;
  }

  std::vector<std::string> Notices() const {
    std::vector<std::string> out;
    for (const auto& n : Named("notice")) out.push_back(n["text"]);
    return out;
  }

  static std::vector<ItemSpec> Standard() {
    return {{0x83, LBS_NOTIFY | WS_BORDER | WS_TABSTOP, kListId, u""},
            {0x80, BS_PUSHBUTTON | WS_TABSTOP, kDoneId, u"&Done"},
            {0x80, BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED, kDisabledId, u"Disabled"}};
  }
};

TEST_F(DialogDriver, EscapeAndTheCloseBoxSendTheCancelCommand) {
  for (const char* action : {"DIALOG ESCAPE", "DIALOG CLOSEBOX"}) {
    gSeen.clear();
    events.clear();
    Show(Standard(), {action});
    // Command 2 is IDCANCEL, and the 0 is the notification code.
    EXPECT_EQ(gSeen, std::vector<std::string>{"command 2 0"}) << action;
    EXPECT_EQ(Violations(), 0) << ViolationTexts();
    EXPECT_TRUE(Notices().empty()) << action << " ended the dialog itself; the safety net had nothing to do";
  }
}

TEST_F(DialogDriver, SelectNotifiesTheDialogAsAClickWouldAndMatchesTextExactly) {
  // Positions count from 0: "Two" is entry 1 and #2 is "Three", which gives the two selections
  // expected below. The second and fourth lines match nothing, so they appear among the logged
  // actions but never reach the dialog.
  Show(Standard(), {"DIALOG SELECT Two", "DIALOG SELECT two", "DIALOG SELECT #2", "DIALOG SELECT #3",
                    "DIALOG PRESS Done"});
  const int selChange = LBN_SELCHANGE;
  EXPECT_EQ(gSeen, (std::vector<std::string>{
                       "command 50 " + std::to_string(selChange) + " selected 1",
                       "command 50 " + std::to_string(selChange) + " selected 2",
                       "command 60 0",
                   }));
  const auto actions = Named("dialog-action");
  ASSERT_EQ(actions.size(), 5u);
  EXPECT_EQ(actions[1]["done"], false) << "entries are matched case included";
  EXPECT_EQ(actions[3]["done"], false) << "#3 is past the last entry";
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
}

TEST_F(DialogDriver, ADisabledButtonIsNotPressed) {
  // A button can be named by its text or by its id. The disabled one is refused either way, and
  // the last line has to succeed to close the dialog.
  Show(Standard(), {"DIALOG PRESS Disabled", "DIALOG PRESS 70", "DIALOG PRESS Nonexistent", "DIALOG PRESS 60"});
  EXPECT_EQ(gSeen, std::vector<std::string>{"command 60 0"});
  const auto actions = Named("dialog-action");
  ASSERT_EQ(actions.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(actions[i]["done"], false) << actions[i].dump();
}

TEST_F(DialogDriver, ListShowsTheControlsWithTheirState) {
  Show(Standard(), {"DIALOG SELECT One", "DIALOG LIST", "DIALOG PRESS Done"});
  const auto dialogs = Named("dialog");
  ASSERT_EQ(dialogs.size(), 1u);
  const auto& d = dialogs[0];
  EXPECT_EQ(d["title"], "Driver test");
  EXPECT_EQ(d["owner"], "none");
  ASSERT_EQ(d["controls"].size(), 3u);
  EXPECT_EQ(d["controls"][0]["id"], kListId);
  EXPECT_EQ(d["controls"][0]["class"], "ListBox");
  EXPECT_EQ(d["controls"][0]["items"], (nlohmann::json{"One", "Two", "Three"}));
  EXPECT_EQ(d["controls"][0]["selected"], 0);
  // The text is listed with its ampersand, although the script's PRESS Done names the button
  // without it.
  EXPECT_EQ(d["controls"][1]["text"], "&Done");
  EXPECT_EQ(d["controls"][1]["enabled"], true);
  EXPECT_EQ(d["controls"][2]["enabled"], false);
}

TEST_F(DialogDriver, TheScriptEndingWithTheDialogOpenPressesItsWayOut) {
  // With IDCANCEL left out, only a press of the button can end this dialog, so the close box would
  // not be enough.
  gEndOn = {kDoneId};
  Show({{0x80, BS_PUSHBUTTON, kDoneId, u"Close"}}, {"DIALOG LIST"});
  EXPECT_EQ(gSeen, std::vector<std::string>{"command 60 0"});
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
  ASSERT_EQ(Notices().size(), 1u);
  EXPECT_NE(Notices()[0].find("the script ended while dialog \"Driver test\" was open: the host presses \"Close\""),
            std::string::npos)
      << Notices()[0];
}

TEST_F(DialogDriver, ALineThatIsNoDialogActionIsGivenBackAndTheDialogLeft) {
  std::vector<std::string> givenBack;
  standin::Host::Get().session.unreadLine = [&givenBack](const std::string& line) { givenBack.push_back(line); };
  Show(Standard(), {"DIALOG SELECT One", "COMMANDS"});
  // The handler holds a reference to givenBack, so it has to go before that local does.
  standin::Host::Get().session.unreadLine = nullptr;
  EXPECT_EQ(givenBack, std::vector<std::string>{"COMMANDS"});
  ASSERT_EQ(gSeen.size(), 2u);
  EXPECT_EQ(gSeen[1], "command 2 0") << "no Close, Cancel or OK button: left through the close box";
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
  ASSERT_EQ(Notices().size(), 1u);
  EXPECT_NE(Notices()[0].find("the script went on to \"COMMANDS\""), std::string::npos) << Notices()[0];
}

TEST_F(DialogDriver, ADialogWithNoWayOutIsEndedByTheHostAsAViolation) {
  ExpectViolations();
  // No command ends the dialog and its only button is disabled, so neither a press nor the close
  // box helps. TestProc does not call CmdEnd here; the single cmdend comes from ShowDialog.
  gEndOn = {};
  Show({{0x80, BS_PUSHBUTTON | WS_DISABLED, kDoneId, u"Close"}}, {});
  EXPECT_EQ(ViolationRules(), std::vector<std::string>{"dialog-stuck"}) << ViolationTexts();
  EXPECT_EQ(gSeen, std::vector<std::string>{"command 2 0"}) << "the close box sent the cancel command first";
  EXPECT_EQ(Named("cmdend").size(), 1u);
}

}  // namespace
