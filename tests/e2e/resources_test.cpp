// The resources of the built XPTools.dll read back from the file: the module manager template,
// the manifest and the version.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "e2e/session.h"

namespace {

// A DLGTEMPLATEEX read field by field; "sz_Or_Ord" fields become "#n" for an ordinal.
class TemplateReader {
 public:
  // Copies nothing, so the caller's buffer must outlive the reader. Only p_ moves; begin_ stays as
  // the origin for alignment and end_ is one past the last byte.
  TemplateReader(const unsigned char* bytes, std::size_t size) : p_(bytes), begin_(bytes), end_(bytes + size) {}
  template <typename T>
  T Get() {
    // memcpy because a field may lie at an address not aligned for T. A short template throws
    // before the read and so fails the test instead of returning stray bytes.
    T value{};
    if (p_ + sizeof value > end_) throw std::runtime_error("template ends early");
    std::memcpy(&value, p_, sizeof value);
    p_ += sizeof value;
    return value;
  }
  // Consumes the terminating zero too, which leaves p_ on the next field. UTF-16 units from 0x80
  // up become '?', enough for the ASCII texts expected here.
  std::string Text() {
    std::string out;
    for (char16_t c; (c = Get<char16_t>()) != 0;) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
  }
  // A first word of 0xFFFF announces an ordinal in the next word: 0xFFFF, 0x0080 gives "#128". Any
  // other word is already the first character, so the reader steps back two bytes and reads it
  // again as text; a lone zero word gives "".
  std::string TextOrOrdinal() {
    const auto first = Get<std::uint16_t>();
    if (first == 0xFFFF) return std::string("#").append(std::to_string(Get<std::uint16_t>()));
    p_ -= 2;
    return Text();
  }
  // Counts from the template's start, not from the memory address: offset 70 moves to 72, and 72
  // stays.
  void AlignTo4() {
    while ((p_ - begin_) % 4) ++p_;
  }
  void Skip(std::size_t n) { p_ += n; }
  bool AtEnd() const { return p_ >= end_; }

 private:
  const unsigned char* p_;
  const unsigned char* begin_;
  const unsigned char* end_;
};

// The expected table fills this by position, so the member order must stay as it is. Classes are
// kept as TextOrOrdinal gives them, for example "#128" for a button.
struct Item {
  std::int32_t id;
  std::string cls, text;
  std::int16_t x, y, cx, cy;
  std::uint32_t style, exStyle;
  bool operator==(const Item&) const = default;
};
// Lets a failed comparison print readable controls. The stream is set back to decimal at the end,
// or the next item's id and position would come out in hex.
std::ostream& operator<<(std::ostream& o, const Item& i) {
  return o << "{" << i.id << ", " << i.cls << ", \"" << i.text << "\", " << i.x << "," << i.y << "," << i.cx << ","
           << i.cy << ", style 0x" << std::hex << i.style << ", ex 0x" << i.exStyle << std::dec << "}";
}

class Resources : public testing::Test {
 protected:
  void SetUp() override {
    // Loaded as data only: no DllMain runs and no imports are resolved, so the resources can be
    // read without the host.
    module_ = LoadLibraryExA(e2e::BuildPath("XPTools.dll").c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module_, nullptr) << "cannot read XPTools.dll, error " << GetLastError();
  }
  void TearDown() override {
    // TearDown runs even when the assertion in SetUp failed, and the handle is null then.
    if (module_) FreeLibrary(module_);
  }
  // Returns a copy of the bytes, or an empty vector when the resource does not exist; the manifest
  // test relies on that to show that an id is absent.
  std::vector<unsigned char> Resource(LPCSTR type, int id) {
    HRSRC found = FindResourceA(module_, MAKEINTRESOURCEA(id), type);
    if (!found) return {};
    const auto* bytes = static_cast<const unsigned char*>(LockResource(LoadResource(module_, found)));
    return {bytes, bytes + SizeofResource(module_, found)};
  }
  HMODULE module_ = nullptr;
};

constexpr std::uint32_t kChild = WS_CHILD | WS_VISIBLE;

TEST_F(Resources, DialogTemplate103IsTheModuleManager) {
  const std::vector<unsigned char> bytes = Resource(RT_DIALOG, 103);
  ASSERT_FALSE(bytes.empty()) << "no dialog resource 103";
  TemplateReader r(bytes.data(), bytes.size());
  EXPECT_EQ(r.Get<std::uint16_t>(), 1) << "dlgVer";
  // An assertion, because a plain DLGTEMPLATE has another layout and every later read would land
  // on the wrong field. From here on the reads must follow the order of the format, including
  // those whose value is dropped.
  ASSERT_EQ(r.Get<std::uint16_t>(), 0xFFFF) << "an extended template";
  r.Get<std::uint32_t>();  // help id
  EXPECT_EQ(r.Get<std::uint32_t>(), 0u) << "extended style";
  const auto style = r.Get<std::uint32_t>();
  EXPECT_EQ(style, static_cast<std::uint32_t>(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT |
                                              DS_FIXEDSYS))
      << std::hex << style;
  const auto count = r.Get<std::uint16_t>();
  EXPECT_EQ(r.Get<std::int16_t>(), 0);
  EXPECT_EQ(r.Get<std::int16_t>(), 0);
  EXPECT_EQ(r.Get<std::int16_t>(), 633);
  EXPECT_EQ(r.Get<std::int16_t>(), 422);
  EXPECT_EQ(r.TextOrOrdinal(), "") << "no menu";
  EXPECT_EQ(r.TextOrOrdinal(), "") << "the standard dialog class";
  EXPECT_EQ(r.Text(), "CC3+ Module Manager");
  // The font fields from here to the typeface are present only because the style checked above
  // contains DS_SETFONT.
  EXPECT_EQ(r.Get<std::uint16_t>(), 8) << "point size";
  EXPECT_EQ(r.Get<std::uint16_t>(), 400) << "weight";
  EXPECT_EQ(r.Get<std::uint8_t>(), 0) << "italic";
  EXPECT_EQ(r.Get<std::uint8_t>(), 1) << "character set";
  EXPECT_EQ(r.Text(), "MS Shell Dlg");

  std::vector<Item> items;
  for (int i = 0; i < count; ++i) {
    // Each control starts on a 4-byte boundary, while the strings and creation data before it can
    // end off one. Without this step the padding would be read as the help id.
    r.AlignTo4();
    Item item{};
    r.Get<std::uint32_t>();  // help id
    // The extended format puts the extended style before the style, the reverse of a plain
    // DLGITEMTEMPLATE.
    item.exStyle = r.Get<std::uint32_t>();
    item.style = r.Get<std::uint32_t>();
    item.x = r.Get<std::int16_t>();
    item.y = r.Get<std::int16_t>();
    item.cx = r.Get<std::int16_t>();
    item.cy = r.Get<std::int16_t>();
    // Ids are 32 bits wide in an extended template, so the label's -1 arrives as -1 and not as
    // 65535.
    item.id = r.Get<std::int32_t>();
    item.cls = r.TextOrOrdinal();
    item.text = r.TextOrOrdinal();
    // The inner Get runs first and moves past the size word, then Skip passes over that many
    // bytes.
    r.Skip(r.Get<std::uint16_t>());  // creation data
    items.push_back(item);
  }
  // Listed in template order, which is also the dialog's tab order, so two swapped controls fail
  // the comparison too.
  const std::vector<Item> expected = {
      {8, "#128", "Close", 576, 401, 50, 14, kChild | BS_PUSHBUTTON | WS_TABSTOP, 0},
      {1003, "#131", "", 14, 30, 153, 367,
       kChild | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_SORT | LBS_HASSTRINGS, WS_EX_STATICEDGE},
      {1005, "#128", "Uninstall", 171, 383, 50, 14, kChild | BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED, 0},
      {1007, "#130", "", 173, 17, 136, 13, kChild | SS_LEFT | SS_SUNKEN | SS_NOPREFIX | WS_GROUP, 0},
      {1008, "#130", "", 174, 42, 199, 224, kChild | SS_LEFT | SS_SUNKEN | SS_NOPREFIX | WS_GROUP, 0},
      {1006, "#130", "", 317, 17, 51, 13, kChild | SS_RIGHT | SS_SUNKEN | WS_GROUP, 0},
      {1009, "#128", "Check for Update", 226, 383, 76, 14, kChild | BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED, 0},
      {-1, "#130", "Installed Modules:", 17, 19, 59, 8, kChild | SS_LEFT | WS_GROUP, 0},
  };
  EXPECT_EQ(items, expected);
}

TEST_F(Resources, ManifestAsksForTheInvokersLevelWithoutUiAccess) {
  const std::vector<unsigned char> bytes = Resource(MAKEINTRESOURCEA(24), 2);
  ASSERT_FALSE(bytes.empty()) << "no RT_MANIFEST resource 2";
  // Built from both ends of the buffer because resource data need not end in a zero.
  const std::string manifest(bytes.begin(), bytes.end());
  EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos) << manifest;
  EXPECT_NE(manifest.find("uiAccess=\"false\""), std::string::npos) << manifest;
  EXPECT_EQ(Resource(MAKEINTRESOURCEA(24), 1).size(), 0u) << "a DLL's manifest is resource 2, not 1";
}

TEST_F(Resources, VersionIsTheProjectVersion) {
  const std::string path = e2e::BuildPath("XPTools.dll");
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, info.data()));
  // Looks in the string table for US English (0409) and code page 1252 (04E4). A missing entry
  // gives "(none)", so the comparison fails with a readable value.
  auto value = [&](const char* name) {
    char* text = nullptr;
    UINT length = 0;
    const std::string key = std::string("\\StringFileInfo\\040904E4\\") + name;
    return VerQueryValueA(info.data(), key.c_str(), reinterpret_cast<void**>(&text), &length) && text
               ? std::string(text)
               : std::string("(none)");
  };
  EXPECT_EQ(value("ProductName"), "XPTools");
  EXPECT_EQ(value("ProductVersion"), XPTOOLS_VERSION);
  EXPECT_EQ(value("FileVersion"), XPTOOLS_VERSION);
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  // Each DWORD packs two parts, the higher one in its upper half: 1.2.3 is stored as MS 0x00010002
  // and LS 0x00030000. The fourth part is not compared.
  const std::string numbers = std::to_string(HIWORD(fixed->dwProductVersionMS)) + "." +
                              std::to_string(LOWORD(fixed->dwProductVersionMS)) + "." +
                              std::to_string(HIWORD(fixed->dwProductVersionLS));
  EXPECT_EQ(numbers, XPTOOLS_VERSION);
  // Who made it and under whose copyright, as the licence says: the copyright is LICENSE's own
  // line, so the two cannot drift apart.
  EXPECT_EQ(value("CompanyName"), "The XPTools developers");
  const std::string licence = e2e::ReadFile(e2e::SourcePath("LICENSE"));
  const std::size_t line = licence.find("\nCopyright");
  ASSERT_NE(line, std::string::npos);
  // The match starts at the line break, so the text begins at line + 1. With breaks at 10 and 40
  // this takes 29 characters from 11, without either break.
  EXPECT_EQ(value("LegalCopyright"), licence.substr(line + 1, licence.find('\n', line + 1) - line - 1));
}

}  // namespace
