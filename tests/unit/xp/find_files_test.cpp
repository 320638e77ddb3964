// FindFiles on folder trees built on disk, searched through Wine's file system.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "startup_macros/find_files.h"
#include "temp_folder.h"

namespace {

std::vector<std::string> Find(const std::string& pattern, bool recurse) {
  std::vector<std::string> paths;
  xp::FindFiles(paths, recurse, pattern);
  return paths;
}

class FindFilesTest : public testing::Test {
 protected:
  TempFolder tree;
};

TEST_F(FindFilesTest, ListsFilesDepthFirstAndLeavesOutDotNamesAndFolders) {
  tree.File("a.fct");
  tree.File(".hidden");
  tree.File("s\\b.fsc");
  const std::string root = tree.root();
  EXPECT_EQ(Find(root + "\\*.*", true), (std::vector<std::string>{root + "\\a.fct", root + "\\s\\b.fsc"}));
  EXPECT_EQ(Find(root + "\\*.*", false), (std::vector<std::string>{root + "\\a.fct"}));
}

// Attributes other than the folder bit are not looked at.
TEST_F(FindFilesTest, HiddenSystemAndReadOnlyFilesAreListedLikeAnyOther) {
  struct Case {
    const char* name;
    DWORD attributes;
  };
  const Case cases[] = {{"hidden.fcw", FILE_ATTRIBUTE_HIDDEN},
                        {"plain.fcw", FILE_ATTRIBUTE_NORMAL},
                        {"readonly.fcw", FILE_ATTRIBUTE_READONLY},
                        {"system.fcw", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN}};
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    tree.File(std::string("s\\") + c.name);
    ASSERT_TRUE(SetFileAttributesA(tree.Path(std::string("s\\") + c.name).c_str(), c.attributes)) << c.name;
    expected.push_back(tree.Path(std::string("s\\") + c.name));
  }
  // Only what the file system keeps can be tested: read-only always, hidden where Wine can store it.
  const DWORD kept = GetFileAttributesA(tree.Path("s\\readonly.fcw").c_str());
  ASSERT_NE(kept, INVALID_FILE_ATTRIBUTES);
  ASSERT_TRUE(kept & FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(Find(tree.root() + "\\*.*", true), expected);
  for (const Case& c : cases) SetFileAttributesA(tree.Path(std::string("s\\") + c.name).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(FindFilesTest, AFolderOfManyFilesIsListedWhole) {
  std::vector<std::string> expected;
  for (int i = 0; i < 300; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "m%03d.fcw", i);
    tree.File(std::string("big\\") + name);
    expected.push_back(tree.Path(std::string("big\\") + name));
  }
  EXPECT_EQ(Find(tree.root() + "\\*.*", true), expected);
}

TEST_F(FindFilesTest, EverythingBelowADotFolderIsLeftOut) {
  tree.File(".git\\config");
  tree.File("maps\\.cache\\old.fcw");
  tree.File("maps\\new.fcw");
  EXPECT_EQ(Find(tree.root() + "\\*.*", true), (std::vector<std::string>{tree.Path("maps\\new.fcw")}));
}

TEST_F(FindFilesTest, SubFolderResultsComeWhereTheFolderWasMet) {
  tree.File("a.fcw");
  tree.File("m\\x.fcw");
  tree.File("m\\n\\y.fcw");
  tree.File("z.fcw");
  EXPECT_EQ(Find(tree.root() + "\\*.*", true),
            (std::vector<std::string>{tree.Path("a.fcw"), tree.Path("m\\n\\y.fcw"), tree.Path("m\\x.fcw"),
                                      tree.Path("z.fcw")}));
}

// The mask picks the sub-folders too: only where it matches nothing at all is every sub-folder
// searched.
TEST_F(FindFilesTest, TheMaskDecidesWhichSubFoldersAreSearched) {
  struct Case {
    const char* name;
    std::vector<const char*> files;
    std::vector<const char*> folders;
    const char* mask;
    bool recurse;
    std::vector<const char*> expected;
  };
  const Case cases[] = {
      {"module files, a folder named like one skipped",
       {"one.module", "two.module", "x.module\\inner.module", "notes.txt"}, {}, "*.module", false,
       {"one.module", "two.module"}},
      {"recursing, the folder named like a module file is searched",
       {"one.module", "x.module\\inner.module", "other\\deep.module"}, {}, "*.module", true,
       {"one.module", "x.module\\inner.module"}},
      {"a mask matching a file but no sub-folder keeps out of the sub-folders",
       {"a.fct", "sub\\b.fct"}, {}, "*.fct", true, {"a.fct"}},
      {"a mask matching nothing here searches every sub-folder",
       {"sub\\b.fct", "sub\\c.txt", "two\\three\\d.fct"}, {}, "*.fct", true, {"sub\\b.fct", "two\\three\\d.fct"}},
      {"matching nothing anywhere", {"a.txt"}, {"empty"}, "*.fct", true, {}},
      {"an empty folder", {}, {}, "*.*", true, {}},
      {"an empty sub-folder adds nothing", {"a.fcw"}, {"empty"}, "*.*", true, {"a.fcw"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder cell;
    for (const char* f : c.files) cell.File(f);
    for (const char* f : c.folders) cell.Folder(f);
    std::vector<std::string> expected;
    for (const char* e : c.expected) expected.push_back(cell.Path(e));
    EXPECT_EQ(Find(cell.root() + "\\" + c.mask, c.recurse), expected);
  }
}

TEST_F(FindFilesTest, AFolderThatDoesNotExistAddsNothingAndKeepsTheList) {
  for (bool recurse : {false, true}) {
    SCOPED_TRACE(recurse);
    std::vector<std::string> paths{"kept"};
    xp::FindFiles(paths, recurse, tree.Path("missing\\*.*"));
    xp::FindFiles(paths, recurse, tree.Path("missing\\deeper\\*.fct"));
    EXPECT_EQ(paths, std::vector<std::string>{"kept"});
  }
}

TEST_F(FindFilesTest, AppendsToTheListItIsGiven) {
  tree.File("a.fcw");
  std::vector<std::string> paths{"first"};
  xp::FindFiles(paths, true, tree.root() + "\\*.*");
  EXPECT_EQ(paths, (std::vector<std::string>{"first", tree.Path("a.fcw")}));
}

// The folder part is kept as given: its case, and a doubled backslash (a drive's root followed
// by "\*.*").
TEST_F(FindFilesTest, ThePatternsFolderPartIsKeptAsWritten) {
  tree.File("Maps\\Town.FCW");
  std::string upper = tree.root();
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  EXPECT_EQ(Find(upper + "\\*.*", true), (std::vector<std::string>{upper + "\\Maps\\Town.FCW"}));
  EXPECT_EQ(Find(tree.root() + "\\\\*.*", true), (std::vector<std::string>{tree.root() + "\\\\Maps\\Town.FCW"}));
}

// Without a folder part there is nothing to descend from; "\*.*" would be the current drive's
// root, which nobody asked for.
TEST_F(FindFilesTest, APatternWithoutAFolderPartDoesNotSearchTheDrive) {
  char saved[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, saved);
  tree.File("here.txt");
  ASSERT_TRUE(SetCurrentDirectoryA(tree.root().c_str()));
  const std::vector<std::string> found = Find("*.nothing", true);
  SetCurrentDirectoryA(saved);
  EXPECT_TRUE(found.empty()) << found.size() << " paths, the first " << found.front();
}

// Links to folders look like folders in a listing; each folder is still searched once, where
// it is first met, and nothing outside the top's real location is searched at all.
TEST_F(FindFilesTest, EachFolderIsSearchedOnceAndLinksOutOfTheTreeAreNotFollowed) {
  struct LinkTo {
    const char* at;
    const char* target;  // relative to the case's folder; "" is the top itself
  };
  struct Case {
    const char* name;
    std::vector<LinkTo> links;
    std::vector<const char*> expected;
  };
  const Case cases[] = {
      {"a link from deep in the tree back to its top", {{"tree\\sub\\back", "tree"}},
       {"tree\\sub\\inner.fcw", "tree\\top.fcw"}},
      {"two links back to the same folder", {{"tree\\a", "tree"}, {"tree\\b", "tree"}},
       {"tree\\sub\\inner.fcw", "tree\\top.fcw"}},
      {"links back to a parent from every depth",
       {{"tree\\sub\\a", "tree\\sub"}, {"tree\\sub\\b", "tree"}, {"tree\\c", "tree\\sub"}},
       // "c" comes before "sub": the folder is searched where it is first met, through the link.
       {"tree\\c\\inner.fcw", "tree\\top.fcw"}},
      {"a link out of the tree, to a folder beside it", {{"tree\\out_link", "outside"}},
       {"tree\\sub\\inner.fcw", "tree\\top.fcw"}},
      {"a link out of the tree, to the folder above it", {{"tree\\sub\\up", ""}},
       {"tree\\sub\\inner.fcw", "tree\\top.fcw"}},
      {"a link to a folder inside the tree that has no other way in", {{"tree\\in_link", "tree\\hidden_by_dot\\.x"}},
       {"tree\\in_link\\only.fcw", "tree\\sub\\inner.fcw", "tree\\top.fcw"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder cell;
    cell.File("tree\\top.fcw");
    cell.File("tree\\sub\\inner.fcw");
    cell.File("tree\\hidden_by_dot\\.x\\only.fcw");
    cell.File("outside\\sentinel.fcw");
    for (const LinkTo& l : c.links) {
      const std::string target = *l.target ? cell.Path(l.target) : cell.root();
      ASSERT_TRUE(cell.Link(l.at, target)) << "no Linux symbolic link could be made at " << l.at;
    }
    std::vector<std::string> expected;
    for (const char* e : c.expected) expected.push_back(cell.Path(e));
    EXPECT_EQ(Find(cell.Path("tree") + "\\*.*", true), expected);
  }
}

// The chosen folder may itself be reached through a link: what lies inside its real location
// is inside, and a link from there back to the link is a loop like any other.
TEST_F(FindFilesTest, AFolderReachedThroughALinkIsSearchedWhereItReallyLies) {
  tree.File("real\\a.fcw");
  tree.File("real\\sub\\b.fcw");
  ASSERT_TRUE(tree.Link("alias", tree.Path("real")));
  ASSERT_TRUE(tree.Link("real\\sub\\again", tree.Path("alias")));
  EXPECT_EQ(Find(tree.Path("alias") + "\\*.*", true),
            (std::vector<std::string>{tree.Path("alias\\a.fcw"), tree.Path("alias\\sub\\b.fcw")}));
}

// Hidden and read-only entries are listed like any others, and no count stops the search.
TEST_F(FindFilesTest, HiddenReadOnlyAndManyEntriesAreAllListed) {
  tree.File("hidden.fcw");
  tree.File("ro\\readonly.fcw");
  ASSERT_TRUE(SetFileAttributesA(tree.Path("hidden.fcw").c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(SetFileAttributesA(tree.Path("ro\\readonly.fcw").c_str(), FILE_ATTRIBUTE_READONLY));
  constexpr int kFolders = 40, kFiles = 30;
  for (int f = 0; f < kFolders; ++f)
    for (int i = 0; i < kFiles; ++i) tree.File("many\\f" + std::to_string(f) + "\\m" + std::to_string(i) + ".fcw");
  const std::vector<std::string> found = Find(tree.root() + "\\*.*", true);
  EXPECT_EQ(found.size(), 2u + kFolders * kFiles);
  EXPECT_NE(std::find(found.begin(), found.end(), tree.Path("hidden.fcw")), found.end());
  EXPECT_NE(std::find(found.begin(), found.end(), tree.Path("ro\\readonly.fcw")), found.end());
  SetFileAttributesA(tree.Path("ro\\readonly.fcw").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Two paths to one place give one real location; a file's is its target's.
TEST_F(FindFilesTest, RealLocationsResolveLinksAndTellInsideFromBeside) {
  tree.File("maps\\a.fcw");
  tree.File("maps2\\b.fcw");
  ASSERT_TRUE(tree.Link("via", tree.Path("maps")));
  ASSERT_TRUE(tree.Link("maps\\file_link.fcw", tree.Path("maps2\\b.fcw")));
  const std::string maps = xp::RealLocation(tree.Path("maps"));
  ASSERT_FALSE(maps.empty());
  EXPECT_EQ(xp::RealLocation(tree.Path("via")), maps);
  EXPECT_EQ(xp::RealLocation(tree.Path("via\\a.fcw")), xp::RealLocation(tree.Path("maps\\a.fcw")));
  EXPECT_EQ(xp::RealLocation(tree.Path("maps\\file_link.fcw")), xp::RealLocation(tree.Path("maps2\\b.fcw")));
  EXPECT_TRUE(xp::RealLocationIsBelow(xp::RealLocation(tree.Path("via\\a.fcw")), maps));
  EXPECT_TRUE(xp::RealLocationIsBelow(maps, maps));
  EXPECT_FALSE(xp::RealLocationIsBelow(xp::RealLocation(tree.Path("maps2")), maps)) << "beside, with the same start";
  EXPECT_FALSE(xp::RealLocationIsBelow(xp::RealLocation(tree.Path("maps\\file_link.fcw")), maps));
  EXPECT_EQ(xp::RealLocation(tree.Path("missing")), "");
  EXPECT_FALSE(xp::RealLocationIsBelow(maps, ""));
}

}  // namespace
