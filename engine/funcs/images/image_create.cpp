#include "engine/funcs/images/image_create.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/extfuncs/images/gd_image.h"
#include "engine/extfuncs/images/image_lock.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/funcs/images/pixel_rows.h"

namespace images {
namespace {

constexpr char kSource[] = "images";

// A size truncated toward zero; what is no finite number counts as 0,
// which no image has.
int64_t Side(double number) { return std::isfinite(number) && std::fabs(number) < 1e12 ? static_cast<int64_t>(number) : 0; }

struct GdBytes {
  void* bytes = nullptr;
  int size = 0;
  ~GdBytes() { gdFree(bytes); }
};

// The image in `format`; false for a format none of these names.
bool Encode(gdImagePtr image, const char* format, ZenItem& result) {
  if (strcasecmp(format, "png") == 0) {
    const std::string png = GdImageToPng(image);
    result.SetBinary(png.data(), static_cast<int>(png.size()));
    return true;
  }
  GdBytes encoded;
  if (strcasecmp(format, "jpg") == 0 || strcasecmp(format, "jpeg") == 0) {
    encoded.bytes = gdImageJpegPtr(image, &encoded.size, -1);
  } else if (strcasecmp(format, "gif") == 0) {
    encoded.bytes = gdImageGifPtr(image, &encoded.size);
  } else {
    return false;
  }
  if (!encoded.bytes) return false;
  result.SetBinary(encoded.bytes, encoded.size);
  return true;
}

}  // namespace

bool Create(ZenItem& result, const PositionalArguments& arguments) {
  const TraceScope trace("img::create");
  result.SetUndef();
  const GStr format(arguments[0].GetString());
  const int64_t width = Side(arguments[1].GetNumber());
  const int64_t height = Side(arguments[2].GetNumber());
  const ZenItem& rows = arguments[3];
  const int32_t background = arguments.Count() > 4 ? PixelColour(arguments[4].GetString()) : 0;

  RequireDrawableSize(width, height, "gdImageCreateTrueColor", kSource, __LINE__);
  // The rows are painted before the lock is taken: however long their texts,
  // the lock is held only for the bounded pixels.
  const int64_t painted_rows = std::clamp<int64_t>(rows.GetListCount(), 0, height);
  std::vector<int32_t> pixels(static_cast<size_t>(painted_rows * width), background);
  for (int64_t y = 0; y < painted_rows; ++y) {
    const refptr<ZenItem> row = rows.GetListItem(static_cast<int>(y));
    const std::string text = row ? row->GetString() : "";
    PaintPixelRow(pixels.data() + y * width, width, text, background);
  }

  const ImageLock lock(kSource, __LINE__);
  const GdImage image = CreateTrueColorImage(width, height, kSource, __LINE__);
  // Pixels are written as given, alpha included, and kept in the file.
  gdImageAlphaBlending(image.get(), 0);
  gdImageSaveAlpha(image.get(), 1);
  gdImageFilledRectangle(image.get(), 0, 0, static_cast<int>(width) - 1, static_cast<int>(height) - 1, background);
  for (int64_t y = 0; y < painted_rows; ++y) {
    const int32_t* row = pixels.data() + y * width;
    for (int64_t x = 0; x < width; ++x) {
      if (row[x] != background) gdImageSetPixel(image.get(), static_cast<int>(x), static_cast<int>(y), row[x]);
    }
  }
  Encode(image.get(), format.c_str(), result);
  return true;
}

bool CreatePng(ZenItem& result, const PositionalArguments& arguments) {
  ZenItem format;
  format.SetString("png");
  PositionalArguments with_format(arguments.Count() + 1, arguments.GetSourceStart(), arguments.GetSourceEnd());
  with_format.Set(0, format);
  for (int i = 0; i < arguments.Count(); ++i) with_format.Set(i + 1, const_cast<ZenItem&>(arguments[i]));
  return Create(result, with_format);
}

}  // namespace images
