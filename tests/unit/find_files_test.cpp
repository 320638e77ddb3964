// FindFiles on folder trees built on disk, searched through Wine's file system.
#include <algorithm>
#include <string>
#include <vector>

#include "startup_macros/find_files.h"
#include "unit/folder_tree.h"

namespace {

std::vector<std::string> Find(const std::string& pattern, bool recurse) {
  std::vector<std::string> paths;
  xp::FindFiles(paths, recurse, pattern);
  return paths;
}

class FindFilesTest : public testing::Test {
 protected:
  FolderTree tree;
};

TEST_F(FindFilesTest, ListsFilesDepthFirstAndLeavesOutDotNamesAndFolders) {
  tree.File("a.fct");
  tree.File(".hidden");
  tree.File("s\\b.fsc");
  const std::string root = tree.root();
  EXPECT_EQ(Find(root + "\\*.*", true), (std::vector<std::string>{root + "\\a.fct", root + "\\s\\b.fsc"}));
  EXPECT_EQ(Find(root + "\\*.*", false), (std::vector<std::string>{root + "\\a.fct"}));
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
    FolderTree cell;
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

// A link from deep in the tree back to its top makes the tree endless; the search still ends,
// once the paths grow past what the file functions take.
TEST_F(FindFilesTest, ASymbolicLinkLoopStillEnds) {
  tree.File("top.fcw");
  tree.File("sub\\inner.fcw");
  ASSERT_TRUE(tree.Link("sub\\back", tree.root())) << "no Linux symbolic link could be made";
  ASSERT_TRUE(GetFileAttributesA(tree.Path("sub\\back\\top.fcw").c_str()) != INVALID_FILE_ATTRIBUTES);
  const std::vector<std::string> found = Find(tree.root() + "\\*.*", true);
  // The link was followed (more than the four paths one round gives), and every path is one of
  // the two files reached through some number of rounds.
  ASSERT_GT(found.size(), 4u);
  for (const std::string& p : found) {
    const bool known = p.ends_with("\\top.fcw") || p.ends_with("\\inner.fcw");
    EXPECT_TRUE(known) << p;
  }
  EXPECT_NE(std::find(found.begin(), found.end(), tree.Path("sub\\back\\top.fcw")), found.end());
  EXPECT_EQ(found[found.size() - 2], tree.Path("sub\\inner.fcw"));
  EXPECT_EQ(found.back(), tree.Path("top.fcw"));
}

}  // namespace
