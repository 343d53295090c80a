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

// Sides of 1..16384 pixels and at most 2 megapixels (1920 x 1080 fits):
// beyond the sides libgd refuses, and the pixels bound the time one image
// holds the image lock. Writing 2 megapixels of noise as PNG, the dearest
// case, took about 0.4 s on a busy machine, well below the lock's 5 s wait.
constexpr int64_t kMaxGdSide = 16384;
constexpr int64_t kMaxGdPixels = int64_t{2} * 1024 * 1024;
bool IsDrawableSize(int64_t width, int64_t height);
// W018 `gdfunc` at file:line for a size outside the limits.
void RequireDrawableSize(int64_t width, int64_t height, const char* gdfunc, const char* file, int line);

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
