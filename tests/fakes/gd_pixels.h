// Images read back with libgd, so tests compare pixels, never encoder bytes.
#pragma once

#include <gd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

struct GdTestImageDeleter {
  void operator()(gdImagePtr image) const {
    if (image) gdImageDestroy(image);
  }
};
using GdTestImage = std::unique_ptr<gdImage, GdTestImageDeleter>;

inline GdTestImage DecodePng(const std::string& bytes) {
  return GdTestImage(gdImageCreateFromPngPtr(static_cast<int>(bytes.size()), const_cast<char*>(bytes.data())));
}
inline GdTestImage DecodeJpeg(const std::string& bytes) {
  return GdTestImage(gdImageCreateFromJpegPtr(static_cast<int>(bytes.size()), const_cast<char*>(bytes.data())));
}
inline GdTestImage DecodeGif(const std::string& bytes) {
  return GdTestImage(gdImageCreateFromGifPtr(static_cast<int>(bytes.size()), const_cast<char*>(bytes.data())));
}

// libgd's true-colour form of a pixel (alpha 0..127 in bits 24..30), for
// palette and true-colour images alike.
inline uint32_t PixelAt(gdImagePtr image, int x, int y) {
  return static_cast<uint32_t>(gdImageGetTrueColorPixel(image, x, y));
}

// The PNG bytes of an image the test drew (its reference), for decoding on
// the same footing as the code's output.
inline std::string EncodePng(gdImagePtr image) {
  int size = 0;
  void* bytes = gdImagePngPtr(image, &size);
  std::string png(static_cast<const char*>(bytes), static_cast<size_t>(size));
  gdFree(bytes);
  return png;
}

// The first pixel where two images differ, "" when they are equal (sizes too).
inline std::string FirstDifference(gdImagePtr actual, gdImagePtr expected) {
  if (gdImageSX(actual) != gdImageSX(expected) || gdImageSY(actual) != gdImageSY(expected)) {
    return "size " + std::to_string(gdImageSX(actual)) + "x" + std::to_string(gdImageSY(actual)) + " instead of " +
           std::to_string(gdImageSX(expected)) + "x" + std::to_string(gdImageSY(expected));
  }
  for (int y = 0; y < gdImageSY(actual); ++y) {
    for (int x = 0; x < gdImageSX(actual); ++x) {
      const uint32_t a = PixelAt(actual, x, y), e = PixelAt(expected, x, y);
      if (a != e) {
        char text[96];
        snprintf(text, sizeof text, "pixel (%d,%d): %08X instead of %08X", x, y, a, e);
        return text;
      }
    }
  }
  return "";
}
