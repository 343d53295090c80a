// libgd images owned by the code that made them, and the sizes the engine
// lets libgd make.
#pragma once

#include <gd.h>

#include <cstdint>
#include <memory>
#include <string>

struct GdImageDeleter {
  void operator()(gdImagePtr image) const { gdImageDestroy(image); }
};
using GdImage = std::unique_ptr<gdImage, GdImageDeleter>;

// Sides of 1..16384 pixels and at most 64 megapixels: beyond them libgd
// refuses or a client could make the process allocate gigabytes.
constexpr int64_t kMaxGdSide = 16384;
constexpr int64_t kMaxGdPixels = int64_t{64} * 1024 * 1024;
bool IsDrawableSize(int64_t width, int64_t height);

// A true-colour image; W018 "gdImageCreateTrueColor" at file:line for a size
// outside the limits or one libgd cannot make.
GdImage CreateTrueColorImage(int64_t width, int64_t height, const char* file, int line);
// A palette image, with the same limits and error ("gdImageCreate").
GdImage CreatePaletteImage(int64_t width, int64_t height, const char* file, int line);

// The PNG encoding of `image` (gdImagePngToSink into a buffer of 4096-byte
// blocks).
std::string GdImageToPng(gdImagePtr image);

// libgd's FreeType font cache: set up before the first text is drawn by any
// thread, shut down when the process exits.
void StartGdFontCache();
