// Template backgrounds: the left, middle and right images of a template are
// static files the test writes; their widths, the tiling of the middle, the
// flood fills of bgfill and fgcolor, and a template without images.
#include "tests/engine/pages/autoimage/bitmap_fixture.h"

namespace {

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

std::string SolidPng(int width, int height, uint32_t rgb) {
  gdImagePtr image = gdImageCreateTrueColor(width, height);
  gdImageFilledRectangle(image, 0, 0, width - 1, height - 1, static_cast<int>(rgb));
  std::string png = EncodePng(image);
  gdImageDestroy(image);
  return png;
}

class BitMapTemplate : public BitMapTest {
 protected:
  BitMapTemplate() {
    std::filesystem::create_directories(dir_ / "src/tpl");
    WriteSource("tpl/t_left.png", SolidPng(4, 10, kRed), kStart);
    WriteSource("tpl/t_middle.png", SolidPng(3, 10, kGreen), kStart);
    WriteSource("tpl/t_right.png", SolidPng(5, 10, kBlue), kStart);
  }
  // An empty text on the template "/tpl/t".
  Drawn DrawTemplate(const std::function<void(AutoImageFields&)>& set) {
    return Draw([&](AutoImageFields& f) {
      f.type = "template";
      f.template_path = "/tpl/t";
      set(f);
    });
  }
  // The colour of each column of the top row.
  static std::vector<uint32_t> Columns(const Drawn& drawn) {
    std::vector<uint32_t> columns;
    for (int x = 0; x < gdImageSX(drawn.image.get()); ++x) columns.push_back(PixelAt(drawn.image.get(), x, 0));
    return columns;
  }
  static std::vector<uint32_t> Runs(std::initializer_list<std::pair<int, uint32_t>> runs) {
    std::vector<uint32_t> columns;
    for (const auto& [count, colour] : runs) columns.insert(columns.end(), static_cast<size_t>(count), colour);
    return columns;
  }
};

TEST_F(BitMapTemplate, TheMiddleIsTiledBetweenTheEndsAndItsLastCopyCut) {
  // The text's pads and both ends: 0 + 20 + 4 + 5 = 29, widened to 40.
  const Drawn drawn = DrawTemplate([](AutoImageFields& f) {
    f.width = 40;
    f.height = 50;  // no effect: the images' height rules
  });
  EXPECT_EQ(gdImageSY(drawn.image.get()), 10);
  EXPECT_EQ(Columns(drawn), Runs({{4, kRed}, {31, kGreen}, {5, kBlue}}));
  EXPECT_TRUE(drawn.cacheable);
  EXPECT_TRUE(drawn.reported.empty());
}

TEST_F(BitMapTemplate, WithoutAlignWithinMiddleTheEndsDoNotWidenTheImage) {
  const Drawn drawn = DrawTemplate([](AutoImageFields& f) { f.align_within_middle = "false"; });
  EXPECT_EQ(Columns(drawn), Runs({{4, kRed}, {11, kGreen}, {5, kBlue}}));
}

TEST_F(BitMapTemplate, BgfillPointsFillWithTheTransparentBackground) {
  const uint32_t clear_yellow = 0x7FFFFF00;
  struct Case {
    int bgfill;
    std::vector<uint32_t> columns;  // of a 29-wide image
  } cases[] = {
      {12, Runs({{4, clear_yellow}, {20, kGreen}, {5, clear_yellow}})},  // both top corners
      {0x100, Runs({{4, kRed}, {20, clear_yellow}, {5, kBlue}})},         // the middle
      {0x01, Runs({{4, clear_yellow}, {20, kGreen}, {5, kBlue}})},        // bottom left
      {0x40 | 0x10, Runs({{4, clear_yellow}, {20, kGreen}, {5, clear_yellow}})},
      {0, Runs({{4, kRed}, {20, kGreen}, {5, kBlue}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bgfill);
    const Drawn drawn = DrawTemplate([&](AutoImageFields& f) {
      f.bg_color = "yellow";
      f.bgfill = c.bgfill;
    });
    EXPECT_EQ(Columns(drawn), c.columns);
  }
}

TEST_F(BitMapTemplate, TheForegroundFillsFromTheCentre) {
  const Drawn drawn = DrawTemplate([](AutoImageFields& f) { f.fg_color = "#00FFFF"; });
  EXPECT_EQ(Columns(drawn), Runs({{4, kRed}, {20, 0x00FFFF}, {5, kBlue}}));
}

TEST_F(BitMapTemplate, OneImageIsEnoughAndTheTextHeightCanRaiseTheImages) {
  WriteSource("tpl/one_middle.png", SolidPng(3, 4, kGreen), kStart);
  const Drawn drawn = Draw([](AutoImageFields& f) {
    f.type = "bitmap";
    f.template_path = "/tpl/one";
    f.text = "Hi";
  });
  // "Hi" is measured as "yi": Ä replaced the first character, which then,
  // with no letter of the lists left, gave way to the descender.
  const std::vector<int> box = Measure(kSansFile, 12, 0, "yi");
  EXPECT_EQ(gdImageSY(drawn.image.get()), std::max({box[1], box[3], box[5], box[7]}) -
                                               std::min({box[1], box[3], box[5], box[7]}) + 6);
  EXPECT_EQ(PixelAt(drawn.image.get(), 0, 0), kGreen);
  EXPECT_TRUE(drawn.reported.empty());
}

TEST_F(BitMapTemplate, ATemplateWithoutImagesIsReportedAndDrawnAsANonCacheableLabel) {
  const Drawn drawn = Draw([](AutoImageFields& f) {
    f.type = "template";
    f.template_path = "/tpl/none";
  });
  ASSERT_EQ(drawn.reported.size(), 1u);
  EXPECT_EQ(drawn.reported[0]->GetCode().str(), "S008");
  const ErrorAttribute* attribute = drawn.reported[0]->Attributes().Find("template");
  ASSERT_TRUE(attribute);
  EXPECT_EQ(attribute->text.str(), "/tpl/none");
  EXPECT_FALSE(drawn.cacheable);
  EXPECT_EQ(PixelAt(drawn.image.get(), 0, 0), 0x90DFDFu);
  EXPECT_EQ(gdImageSX(drawn.image.get()), 20);
}

TEST_F(BitMapTemplate, AFileThatIsNoPngCountsAsMissing) {
  WriteSource("tpl/bad_left.png", "not a png", kStart);
  const Drawn drawn = Draw([](AutoImageFields& f) {
    f.type = "template";
    f.template_path = "/tpl/bad";
  });
  EXPECT_EQ(drawn.reported.size(), 1u);
  EXPECT_FALSE(drawn.cacheable);
}

}  // namespace
