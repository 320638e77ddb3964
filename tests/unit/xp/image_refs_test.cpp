// The image references collected from the open drawing, and their existence test.
#include "image_report/image_refs.h"
#include "unit/data_folder_fixture.h"

namespace {

std::vector<std::string> Paths(const xp::ImageList& list) {
  std::vector<std::string> out;
  for (const xp::ImageRef& r : list) out.push_back(r.path);
  return out;
}

std::vector<std::int32_t> Styles(const xp::ImageList& list) {
  std::vector<std::int32_t> out;
  for (const xp::ImageRef& r : list) out.push_back(r.style);
  return out;
}

standin::Bytes Filled(std::int16_t style) {
  standin::Bytes g = standin::MakeGeometry(2, {{0, 0}, {1, 1}});
  standin::SetFillStyle(g, style);
  return g;
}

xp::ImageList EntityImages() {
  xp::ImageList images;
  xp::CollectDrawingImages(images);
  return images;
}

using ImageCollection = HostTest;

TEST_F(ImageCollection, OnlyFillStylesUsedAtTheTopLevelCount) {
  SetFillTable(standin::FillTableBuilder()
                   .Bitmap(12, 1, 1, "@Fills\\b.png")
                   .Bitmap(6, 1, 1, "@Fills\\nested.png")
                   .Other(1, 7)
                   .Bitmap(9, 1, 1, "@Fills\\unused.png")
                   .Bitmap(5, 1, 1, "@Fills\\a.png")
                   .Bitmap(2048, 1, 1, "@Fills\\beyond.png")
                   .Bitmap(0xFFFF, 1, 1, "@Fills\\negative.png")
                   .Build());
  Add(Filled(5));
  Add(Filled(5));  // a second user gives no second reference
  Add(Filled(12));
  Add(Filled(7));
  Add(Filled(2048));
  Add(Filled(-1));
  standin::Record* symbol = Add(standin::MakeSymbol());
  Add(Filled(6), SubListOf(symbol));  // inside a symbol: not counted

  const xp::ImageList used = xp::CollectUsedFillStyles();
  EXPECT_EQ(Styles(used), (std::vector<std::int32_t>{0, 5, 7, 12}));  // the symbol's header says 0
  for (const xp::ImageRef& r : used) {
    EXPECT_FALSE(r.found);
    EXPECT_EQ(r.path[0], '\0');
  }
  const xp::ImageList fills = xp::CollectBitmapFillImages(used);
  EXPECT_EQ(Paths(fills), (std::vector<std::string>{"@Fills\\b.png", "@Fills\\a.png"}));  // table order
  EXPECT_EQ(Styles(fills), (std::vector<std::int32_t>{12, 5}));
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
}

TEST_F(ImageCollection, EmptyFillTableGivesNoFillReferences) {
  Add(Filled(3));
  EXPECT_TRUE(xp::CollectBitmapFillImages(xp::CollectUsedFillStyles()).empty());
}

TEST_F(ImageCollection, EntityReferencesComeDepthFirstFromEverySubList) {
  Add(standin::MakeImage("1"));
  standin::Record* outer = Add(standin::MakeSymbol());
  const host::ListHandle outerList = SubListOf(outer);
  Add(standin::MakeImage("2"), outerList);
  standin::Record* inner = Add(standin::MakeSymbol(), outerList);
  Add(standin::MakeEffect("Displace", {1, 2}, "3"), SubListOf(inner));
  Add(standin::MakeImage("4"), outerList);
  standin::Record* owner = Add(standin::MakeImage("5"));  // its own reference before its sub-list's
  Add(standin::MakeImage("6"), SubListOf(owner));
  Add(standin::MakeImage("7"));

  EXPECT_EQ(Paths(EntityImages()), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7"}));
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
}

TEST_F(ImageCollection, TextureFilesComeOnlyFromTheFourTextureEffects) {
  struct Case {
    const char* effect;
    bool texture;
  };
  const Case cases[] = {{"Displace", true},       {"Edge Striping", true}, {"Texturize", true},
                        {"Texture Overblend", true}, {"displace", false},  {"Displace ", false},
                        {"Edge striping", false},  {"Bevel, Lighted", false}, {"", false}};
  for (const Case& c : cases) {
    SetUp();
    Add(standin::MakeEffect(c.effect, {}, std::string("tex.png")));
    EXPECT_EQ(Paths(EntityImages()), c.texture ? std::vector<std::string>{"tex.png"} : std::vector<std::string>{})
        << c.effect;
  }
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
}

TEST_F(ImageCollection, OnlyCustomImagesAndEffectsAreRead) {
  standin::Bytes wrongTag = standin::MakeSpecial(0xA00B, host::image::kSubKind, 300);
  std::memcpy(wrongTag.data() + host::image::kPathOffset, "tag.png", 8);
  standin::Bytes wrongSubKind = standin::MakeSpecial(host::entity::kCustomTag, 2, 300);
  std::memcpy(wrongSubKind.data() + host::image::kPathOffset, "sub.png", 8);
  Add(wrongTag);
  Add(wrongSubKind);
  Add(standin::MakeNote("Image", "note.png"));
  Add(standin::MakeImage("image.png"));
  EXPECT_EQ(Paths(EntityImages()), std::vector<std::string>{"image.png"});
}

// Decided here: a stored name of 260 characters or more is no path the host can open, so it is
// never expanded nor tested on disk; it is kept whole, marked unreachable, and the report lists
// it as missing, cut (image_report_test.cpp). A name whose record ends before its terminator is
// the bytes up to the record's end, marked the same way.
TEST_F(ImageCollection, StoredNamesAreKeptWholeAndThoseNoPathCanHoldAreMarked) {
  for (std::size_t length : {std::size_t{1}, std::size_t{259}, std::size_t{260}, std::size_t{261}, std::size_t{600}}) {
    SCOPED_TRACE(length);
    SetUp();
    const std::string name(length, 'n');
    SetFillTable(standin::FillTableBuilder().Bitmap(4, 1, 1, name).Build());
    Add(Filled(4));
    Add(standin::MakeImage(name));
    Add(standin::MakeEffect("Texturize", {}, name));
    xp::ImageList images = xp::CollectBitmapFillImages(xp::CollectUsedFillStyles());
    xp::CollectDrawingImages(images);
    EXPECT_EQ(Paths(images), std::vector<std::string>(3, name));
    for (const xp::ImageRef& r : images) {
      EXPECT_EQ(r.length, length);
      EXPECT_EQ(r.unreachable, length >= 260);
    }
    EXPECT_EQ(images.Names(), 1u);  // one name, kept once for its three references
    EXPECT_EQ(Violations(), 0) << ViolationTexts();  // nothing read past the host's records
  }
}

TEST_F(ImageCollection, ANameWithoutItsEndInsideTheRecordIsWhatTheRecordHolds) {
  standin::Bytes image = standin::MakeImage("");
  image.resize(host::image::kPathOffset + 10);
  std::memset(image.data() + host::image::kPathOffset, 'u', 10);
  host::entity::Length::write(image.data(), static_cast<std::uint32_t>(image.size()));
  Add(image);
  Add(standin::MakeImage("whole.png"));
  const xp::ImageList images = EntityImages();
  EXPECT_EQ(Paths(images), (std::vector<std::string>{std::string(10, 'u'), "whole.png"}));
  ASSERT_EQ(images.size(), 2u);
  EXPECT_TRUE(images[0].unreachable);
  EXPECT_FALSE(images[1].unreachable);
  EXPECT_EQ(Violations(), 0) << ViolationTexts();
}

TEST(ImageListRecords, StayInPlaceAndInOrderAcrossChunksWithEachNameKeptOnce) {
  xp::ImageList list;
  std::vector<const xp::ImageRef*> places;
  const std::size_t n = 3 * xp::ImageList::kChunk + 5;
  for (std::size_t i = 0; i < n; ++i) places.push_back(&list.Append("name " + std::to_string(i % 1000), static_cast<std::int32_t>(i)));
  ASSERT_EQ(list.size(), n);
  EXPECT_EQ(list.Names(), 1000u);
  std::size_t i = 0;
  for (const xp::ImageRef& r : list) {
    ASSERT_EQ(&r, places[i]) << i;  // no record moved as the list grew
    EXPECT_EQ(r.style, static_cast<std::int32_t>(i));
    EXPECT_EQ(r.Path(), "name " + std::to_string(i % 1000));
    EXPECT_EQ(r.path[r.length], '\0');
    if (i >= 1000) {
      EXPECT_EQ(r.path, list[i - 1000].path);  // the same bytes, kept once
    }
    ++i;
  }
  EXPECT_EQ(i, n);
  // A name longer than a block of names, between short ones.
  const std::string longName(100000, 'L');
  EXPECT_EQ(list.Append(longName).Path(), longName);
  EXPECT_EQ(list.Append("name 7").path, list[7].path);
}

// A name that begins another one is a name of its own, whichever comes first and however the
// two meet in the name table.
TEST(ImageListRecords, ANameThatBeginsAnotherIsKeptApart) {
  xp::ImageList list;
  const std::size_t n = 3000;
  for (std::size_t i = 0; i < n; ++i) list.Append("Tiles\\" + std::to_string(i) + ".png.bak");
  for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(list.Append("Tiles\\" + std::to_string(i) + ".png").Path(), "Tiles\\" + std::to_string(i) + ".png");
  EXPECT_EQ(list.Names(), 2 * n);
}

using ImageExistence = DataFolderTest;

TEST_F(ImageExistence, TestsTheExpandedNameAndKeepsTheStoredOne) {
  WriteData("Textures\\a.png");
  WriteData("elsewhere.png");
  struct Case {
    std::string path;
    bool found;
  };
  const Case cases[] = {{"@Textures\\a.png", true},  {"@\\Textures\\a.png", true}, {"@TEXTURES\\A.PNG", true},
                        {"@Textures", true},  // a folder counts as found
                        {FullPath("elsewhere.png"), true}, {"@Textures\\b.png", false},
                        {"Textures\\a.png", false},  // not a host name: relative to the working folder
                        {"", false}};
  xp::ImageList images;
  for (const Case& c : cases) images.Append(c.path);
  xp::CheckImagesExist(images);
  for (std::size_t i = 0; i < images.size(); ++i) {
    EXPECT_EQ(images[i].found, cases[i].found) << cases[i].path;
    EXPECT_EQ(images[i].path, cases[i].path);
  }
}

}  // namespace
