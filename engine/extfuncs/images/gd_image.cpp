/*
 * Creates libgd images behind a size check and encodes them as PNG in memory. Both public creators
 * go through one helper, which turns a bad size or a null result into an engine error, so a
 * returned GdImage is never empty. Encoding collects libgd's output in a GDataBuffer and then
 * flattens it into a string.
 */
#include "engine/extfuncs/images/gd_image.h"

#include <cstdlib>
#include <mutex>

#include "engine/extfuncs/images/gd_errors.h"
#include "engine/foundation/buffers/gdatabuffer.h"
#include "engine/foundation/text/gstr.h"

namespace {

using Creator = gdImagePtr (*)(int, int);

GdImage Create(Creator create, const char* gdfunc, int64_t width, int64_t height, const char* file, int line) {
  // Must precede the casts to int below, which could otherwise cut a huge size down to a plausible
  // one.
  RequireDrawableSize(width, height, gdfunc, file, line);
  GdImage image(create(static_cast<int>(width), static_cast<int>(height)));
  if (!image) ThrowGdError(gdfunc, "out of memory", file, line);
  return image;
}

int AppendToBuffer(void* context, const char* data, int length) {
  static_cast<GDataBuffer*>(context)->Write(data, length);
  // Reporting the full length tells libgd that everything was taken.
  return length;
}

}  // namespace

bool IsDrawableSize(int64_t width, int64_t height) {
  // The sides are tested before the product, which therefore cannot overflow. 16384 x 128 is
  // exactly 2097152 pixels and passes; 16384 x 129 does not.
  return width >= 1 && height >= 1 && width <= kMaxGdSide && height <= kMaxGdSide && width * height <= kMaxGdPixels;
}

void RequireDrawableSize(int64_t width, int64_t height, const char* gdfunc, const char* file, int line) {
  if (IsDrawableSize(width, height)) return;
  ThrowGdError(gdfunc, GStr::Format("cannot make an image of %lld x %lld pixels", static_cast<long long>(width),
                                    static_cast<long long>(height)).c_str(), file, line);
}

GdImage CreateTrueColorImage(int64_t width, int64_t height, const char* file, int line) {
  return Create(gdImageCreateTrueColor, "gdImageCreateTrueColor", width, height, file, line);
}

GdImage CreatePaletteImage(int64_t width, int64_t height, const char* file, int line) {
  return Create(gdImageCreate, "gdImageCreate", width, height, file, line);
}

std::string GdImageToPng(gdImagePtr image) {
  refptr<GDataBuffer> buffer = new GDataBuffer(0, 4096);
  gdSink sink{AppendToBuffer, buffer.get()};
  gdImagePngToSink(image, &sink);
  std::string bytes(static_cast<size_t>(buffer->GetLength()), '\0');
  // Repeats because CopyOut may deliver less than asked; a result of zero ends the loop.
  for (int copied = 0; copied < buffer->GetLength();) {
    const int count = buffer->CopyOut(copied, bytes.data() + copied, buffer->GetLength() - copied);
    if (count <= 0) break;
    copied += count;
  }
  return bytes;
}

void StartGdFontCache() {
  static std::once_flag started;
  std::call_once(started, [] {
    gdFontCacheSetup();
    std::atexit(gdFontCacheShutdown);
  });
}
