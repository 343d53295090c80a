// The image functions: images from run-length rows read back by libgd and
// compared by pixels, the formats, the size limits, the image lock, and the
// EXIF data of JPEG photographs whose EXIF block the test builds with libexif.
#include <gtest/gtest.h>
#include <libexif/exif-data.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/funcs/images/exif_functions.h"
#include "engine/funcs/library/function_library.h"
#include "tests/engine/funcs/function_cases.h"
#include "tests/fakes/gd_pixels.h"
#include "tests/fakes/held_image_lock.h"
#include "tests/fakes/raised_error.h"

namespace {

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kBlack = 0x000000, kWhite = 0xFFFFFF;

class ImageFunctions : public ::testing::Test {
 protected:
  // The bytes of a binary result; fails the test for anything else.
  std::string BytesOf(const std::string& expression) {
    const stage::Outcome outcome = stage_.Eval(expression);
    if (outcome.error) {
      ADD_FAILURE() << expression << ": " << outcome.error->GetCode().str();
      return "";
    }
    EXPECT_EQ(outcome.result->GetType(), ZEN_BINARY) << expression;
    return std::string(reinterpret_cast<const char*>(outcome.result->GetBinaryData()),
                       static_cast<size_t>(outcome.result->GetBinaryLength()));
  }
  // A row of a decoded image as colours.
  static std::vector<uint32_t> Row(gdImagePtr image, int y) {
    std::vector<uint32_t> row;
    for (int x = 0; x < gdImageSX(image); ++x) row.push_back(PixelAt(image, x, y));
    return row;
  }

  stage::FunctionStage stage_{FunctionFamilies()};
};

TEST_F(ImageFunctions, TheRowsPaintRunsOfColourAndBackground) {
  const GdTestImage image = DecodePng(BytesOf("gd::createimage(3, 2, [\"FF0000,-1,0000FF\", \"00FF00:3\"])"));
  ASSERT_TRUE(image);
  EXPECT_EQ(gdImageSX(image.get()), 3);
  EXPECT_EQ(gdImageSY(image.get()), 2);
  EXPECT_EQ(Row(image.get(), 0), (std::vector<uint32_t>{kRed, kBlack, kBlue}));
  EXPECT_EQ(Row(image.get(), 1), (std::vector<uint32_t>{kGreen, kGreen, kGreen}));
}

TEST_F(ImageFunctions, RunRules) {
  struct Case {
    const char* row;
    const char* background;
    std::vector<uint32_t> pixels;  // of an image 4 wide
  } cases[] = {
      {"FF0000:10", "0", {kRed, kRed, kRed, kRed}},                     // stops at the right edge
      {"FFFFFF:2,FF0000", "FFFFFF", {kWhite, kWhite, kRed, kWhite}},    // the background only moves
      {"FF0000:3,--2,00FF00", "0", {kRed, kGreen, kRed, kBlack}},       // a negative move
      {",FF0000,-2,0000FF", "0", {kBlack, kRed, kBlack, kBlack}},       // empty run; blue beyond the edge
      {"FF0000:0,00FF00:-4,0000FF", "0", {kBlue, kBlack, kBlack, kBlack}},  // counts of 0 or less paint nothing
      {"-99999999999999999999,FF0000", "0", {kBlack, kBlack, kBlack, kBlack}},  // a huge move
      {"--99999999999999999999,FF0000", "0", {kBlack, kBlack, kBlack, kBlack}},  // and a huge move back
      {"ff0000x2,0000ffz", "0", {kRed, kRed, kBlue, kBlack}},           // any separator; nothing after it
      {"G,FF0000", "0", {kBlack, kRed, kBlack, kBlack}},                // a marker without count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    const GdTestImage image = DecodePng(
        BytesOf(std::string("gd::createimage(4, 1, [\"") + c.row + "\"], \"" + c.background + "\")"));
    ASSERT_TRUE(image);
    EXPECT_EQ(Row(image.get(), 0), c.pixels);
  }
}

TEST_F(ImageFunctions, RowsBeyondTheListStayBackgroundAndTheTopBitIsDropped) {
  const GdTestImage image = DecodePng(BytesOf("img::create(\"png\", 2, 3, [\"FFFF0000:2\"], \"7F000000\")"));
  ASSERT_TRUE(image);
  EXPECT_EQ(Row(image.get(), 0), (std::vector<uint32_t>{0x7FFF0000, 0x7FFF0000}));
  // 7F000000: fully transparent black.
  EXPECT_EQ(Row(image.get(), 2), (std::vector<uint32_t>{0x7F000000, 0x7F000000}));
}

TEST_F(ImageFunctions, FormatsWithoutRegardToCase) {
  const std::string rows = "[\"FF0000:2\", \"0000FF:2\"]";
  const GdTestImage png = DecodePng(BytesOf("img::create(\"PNG\", 2, 2, " + rows + ")"));
  ASSERT_TRUE(png);
  EXPECT_EQ(PixelAt(png.get(), 1, 1), kBlue);
  // JPEG is lossy and GIF has a palette: near red.
  const auto near_red = [](uint32_t pixel) {
    return gdTrueColorGetRed(pixel) > 240 && gdTrueColorGetGreen(pixel) < 16 && gdTrueColorGetBlue(pixel) < 16;
  };
  for (const char* format : {"jpg", "JPEG"}) {
    const GdTestImage jpeg = DecodeJpeg(BytesOf(std::string("img::create(\"") + format + "\", 16, 8, [], \"FF0000\")"));
    ASSERT_TRUE(jpeg) << format;
    EXPECT_EQ(gdImageSX(jpeg.get()), 16);
    EXPECT_EQ(gdImageSY(jpeg.get()), 8);
    EXPECT_TRUE(near_red(PixelAt(jpeg.get(), 5, 5))) << std::hex << PixelAt(jpeg.get(), 5, 5);
  }
  const GdTestImage gif = DecodeGif(BytesOf("img::create(\"Gif\", 2, 2, " + rows + ")"));
  ASSERT_TRUE(gif);
  EXPECT_TRUE(near_red(PixelAt(gif.get(), 0, 0))) << std::hex << PixelAt(gif.get(), 0, 0);
  EXPECT_EQ(stage::Brief(stage_.Eval("img::create(\"bmp\", 2, 2, " + rows + ")")), "undef");
}

// Beyond 16384 pixels a side libgd refuses; beyond 2 megapixels an image
// would hold the image lock for seconds.
TEST_F(ImageFunctions, SizesLibgdRefusesOrThatAreTooLargeRaiseW018) {
  for (const char* size : {"0, 5", "5, -1", "16385, 1", "10000, 10000", "3000000000, 1", "16384, 4096", "1449, 1448"}) {
    SCOPED_TRACE(size);
    const auto raised = CatchRaised([&] { stage_.Eval(std::string("gd::createimage(") + size + ", [])"); });
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->GetError()->GetCode().str(), "W018");
    EXPECT_EQ(RaisedAttr(*raised, "gdfunc"), "gdImageCreateTrueColor");
  }
  for (const char* size : {"16384, 1", "16384, 128", "1920, 1080"}) {
    SCOPED_TRACE(size);
    EXPECT_TRUE(DecodePng(BytesOf(std::string("gd::createimage(") + size + ", [])")));
  }
}

TEST_F(ImageFunctions, AHeldImageLockGivesW002AfterTheWait) {
  std::unique_ptr<GFatalExc> raised;
  {
    const HeldImageLock held;
    raised = CatchRaised([&] { stage_.Eval("img::create(\"png\", 1, 1, [])"); });
  }
  ASSERT_TRUE(raised);
  EXPECT_EQ(raised->GetError()->GetCode().str(), "W002");
  // The lock is free again.
  EXPECT_TRUE(DecodePng(BytesOf("gd::createimage(1, 1, [])")));
}

// --- EXIF ---

void AddText(ExifData* exif, ExifIfd ifd, ExifTag tag, const char* text) {
  ExifEntry* entry = exif_entry_new();
  entry->tag = tag;
  entry->format = EXIF_FORMAT_ASCII;
  entry->components = std::strlen(text) + 1;
  entry->size = static_cast<unsigned int>(entry->components);
  entry->data = static_cast<unsigned char*>(malloc(entry->size));
  std::memcpy(entry->data, text, entry->size);
  exif_content_add_entry(exif->ifd[ifd], entry);
  exif_entry_unref(entry);
}

// A JPEG of libgd's with an APP1 block of the EXIF data put in after SOI.
std::string JpegWithExif(ExifData* exif) {
  gdImagePtr image = gdImageCreateTrueColor(8, 8);
  int size = 0;
  void* bytes = gdImageJpegPtr(image, &size, 80);
  std::string jpeg(static_cast<const char*>(bytes), static_cast<size_t>(size));
  gdFree(bytes);
  gdImageDestroy(image);
  if (!exif) return jpeg;
  unsigned char* block = nullptr;
  unsigned int length = 0;
  exif_data_save_data(exif, &block, &length);
  const unsigned int segment = length + 2;
  std::string app1 = "\xFF\xE1";
  app1 += static_cast<char>(segment >> 8);
  app1 += static_cast<char>(segment & 0xFF);
  app1.append(reinterpret_cast<const char*>(block), length);
  free(block);
  return jpeg.substr(0, 2) + app1 + jpeg.substr(2);
}

class ExifFunctions : public ImageFunctions {
 protected:
  refptr<ZenItem> Call(bool (*handler)(ZenItem&, const PositionalArguments&), const std::string& data) {
    ZenItem argument;
    argument.SetBinary(data.data(), static_cast<int>(data.size()));
    PositionalArguments arguments(1, 0, 0);
    arguments.Set(0, argument);
    refptr<ZenItem> result = new ZenItem();
    EXPECT_TRUE(handler(*result, arguments));
    return result;
  }
  // A photograph's EXIF data: camera in IFD0, one EXIF tag, and with
  // `thumbnail` IFD1 holding it.
  static std::string Photograph(const std::string& thumbnail) {
    ExifData* exif = exif_data_new();
    AddText(exif, EXIF_IFD_0, EXIF_TAG_MAKE, "Kestro Optics");
    AddText(exif, EXIF_IFD_0, EXIF_TAG_MODEL, "K-1");
    AddText(exif, EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL, "2026:12:14 10:00:00");
    if (!thumbnail.empty()) {
      exif->data = static_cast<unsigned char*>(malloc(thumbnail.size()));
      std::memcpy(exif->data, thumbnail.data(), thumbnail.size());
      exif->size = static_cast<unsigned int>(thumbnail.size());
    }
    std::string jpeg = JpegWithExif(exif);
    exif_data_unref(exif);
    return jpeg;
  }
};

TEST_F(ExifFunctions, InfoListsTheIfdsByNameWithNamedValues) {
  const std::string thumbnail = JpegWithExif(nullptr);
  const refptr<ZenItem> info = Call(images::ExifInfo, Photograph(thumbnail));
  ASSERT_EQ(info->GetType(), ZEN_LIST);
  const refptr<ZenItem> ifd0 = info->FindMember("0");
  ASSERT_TRUE(ifd0);
  ASSERT_TRUE(ifd0->FindMember("Make"));
  EXPECT_STREQ(ifd0->FindMember("Make")->GetString(), "Kestro Optics");
  EXPECT_STREQ(ifd0->FindMember("Model")->GetString(), "K-1");
  const refptr<ZenItem> exif = info->FindMember("EXIF");
  ASSERT_TRUE(exif);
  EXPECT_STREQ(exif->FindMember("DateTimeOriginal")->GetString(), "2026:12:14 10:00:00");
  EXPECT_TRUE(info->FindMember("1")) << "IFD1 describes the thumbnail";
  EXPECT_FALSE(info->FindMember("GPS")) << "an empty IFD is left out";

  const refptr<ZenItem> copy = Call(images::ExifThumbnail, Photograph(thumbnail));
  ASSERT_EQ(copy->GetType(), ZEN_BINARY);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy->GetBinaryData()), copy->GetBinaryLength()), thumbnail);
}

TEST_F(ExifFunctions, DataWithoutExifGivesUndef) {
  EXPECT_EQ(Call(images::ExifInfo, JpegWithExif(nullptr))->GetType(), ZEN_UNDEF);
  EXPECT_EQ(Call(images::ExifInfo, "GIF89a not a photograph")->GetType(), ZEN_UNDEF);
  EXPECT_EQ(Call(images::ExifThumbnail, JpegWithExif(nullptr))->GetType(), ZEN_UNDEF);
  EXPECT_EQ(Call(images::ExifThumbnail, Photograph(""))->GetType(), ZEN_UNDEF);
  // Through the registry, with a binary that is no JPEG.
  EXPECT_EQ(stage::Brief(stage_.Eval("img::exif_info((binary)\"abc\")")), "undef");
}

}  // namespace
