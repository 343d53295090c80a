// The autoimage renderer on the real DejaVu fonts (fonts-dejavu-core) through
// the registry's font table, with template images as static files of a
// source directory in the object cache. Results are decoded with libgd;
// references are drawn by the test with libgd from the same coordinates.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/pages/autoimage/auto_image_bitmap.h"
#include "tests/engine/objects/cache/cache_test_fixture.h"
#include "tests/fakes/capture_stderr.h"
#include "tests/fakes/gd_pixels.h"
#include "tests/fakes/raised_error.h"
#include "tests/fakes/scoped_registry.h"

constexpr char kSansFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr char kSansBoldFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr double kDegree = 0.017453292519444445;

struct Drawn {
  GdTestImage image;
  bool cacheable = false;
  std::string content_type;
  std::string font;  // the font field after drawing: the file
  std::vector<refptr<GErrMsg>> reported;
};

class BitMapTest : public ObjectCacheTestBase {
 protected:
  BitMapTest() { environment_.application_cache = &cache_; }

  Drawn Draw(const std::function<void(AutoImageFields&)>& set) {
    Drawn drawn;
    AutoImageBitMap bitmap([&](const refptr<GErrMsg>& error) { drawn.reported.push_back(error); });
    set(bitmap.fields);
    bitmap.Create();
    drawn.image = DecodePng(bitmap.image);
    drawn.cacheable = bitmap.cacheable;
    drawn.content_type = bitmap.content_type.str();
    drawn.font = bitmap.fields.font.str();
    EXPECT_TRUE(drawn.image) << "no PNG";
    return drawn;
  }

  // A reference canvas as the renderer starts one: background (transparent),
  // foreground and text colours allocated in that order.
  struct Reference {
    Reference(int width, int height, uint32_t background, uint32_t foreground, uint32_t text)
        : image(gdImageCreate(width, height)) {
      this->background = gdImageColorAllocateAlpha(image.get(), background >> 16, (background >> 8) & 0xFF,
                                                   background & 0xFF, 127);
      this->foreground = Allocate(foreground);
      this->text = Allocate(text);
    }
    int Allocate(uint32_t rgb) { return gdImageColorAllocate(image.get(), rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF); }
    void Fill(int colour) { gdImageFilledRectangle(image.get(), 0, 0, W() - 1, H() - 1, colour); }
    void Line(int x1, int y1, int x2, int y2, int colour) { gdImageLine(image.get(), x1, y1, x2, y2, colour); }
    int W() const { return gdImageSX(image.get()); }
    int H() const { return gdImageSY(image.get()); }
    // The reference as the code's output is read: through PNG.
    GdTestImage Decoded() const { return DecodePng(EncodePng(image.get())); }

    GdTestImage image;
    int background, foreground, text;
  };

  // libgd's corner points of `utf8` (measured only).
  static std::vector<int> Measure(const char* font, double size, double angle, const std::string& utf8) {
    std::vector<int> box(8);
    EXPECT_EQ(gdImageStringFT(nullptr, box.data(), 0, font, size, angle, 0, 0, utf8.c_str()), nullptr);
    return box;
  }

  ScopedRegistry registry_{""};
};
