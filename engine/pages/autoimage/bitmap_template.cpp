/*
 * Builds an autoimage canvas from up to three PNG pieces: a left end, a right end and a middle
 * that is repeated between them. The pieces are loaded first because their sizes help set the
 * canvas size; colours are then flooded over the copied pixels and the text is drawn last. If none
 * of the pieces loads, the error goes to the current request and a plain text image is made
 * instead.
 */
#include <algorithm>

#include "engine/core/global/gglobal.h"
#include "engine/core/request/ghttp_request.h"
#include "engine/core/thread/gthread.h"
#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/pages/autoimage/auto_image_bitmap.h"
#include "engine/pages/rawfiles/graw_file.h"

namespace {

// The flood-fill points of the bgfill bits, in the order they are filled.
struct FillPoint {
  int bit;
  int x_halves;  // 0: left edge, 1: middle, 2: right edge
  int y_halves;
};

constexpr FillPoint kFillPoints[] = {
    {0x100, 1, 1}, {0x80, 1, 0}, {0x40, 2, 1}, {0x20, 1, 2}, {0x10, 0, 1},
    {0x08, 0, 0},  {0x04, 2, 0}, {0x02, 2, 2}, {0x01, 0, 2},
};

// For a side of 101 pixels the halves 0, 1 and 2 give 0, 50 and 100; side - 1 is the last pixel
// still on the canvas.
int PointOf(int halves, int side) { return halves == 0 ? 0 : halves == 1 ? side / 2 : side - 1; }

// A missing piece counts as zero wide and zero high, so the size sums and the tiling bounds work
// without testing for it.
int WidthOf(const GdImage& image) { return image ? gdImageSX(image.get()) : 0; }
int HeightOf(const GdImage& image) { return image ? gdImageSY(image.get()) : 0; }

}  // namespace

void AutoImageBitMap::ReportToRequest(const refptr<GErrMsg>& error) {
  GGlobal* application = GGlobal::Current();
  GThread* thread = application ? application->GetThread(false) : nullptr;
  // Without an application, a thread or an HTTP request the chain ends in null and the error is
  // dropped.
  if (auto* request = thread ? dynamic_cast<GHttpRequest*>(thread->GetRequest()) : nullptr) request->HandleError(error);
}

GdImage LoadImageFromCache(const GStr& path) {
  const TraceScope trace("GBitMap::LoadImageFromCache", [&] { return GStr::Format("path=%.128s", path.c_str()); });
  const refptr<GRawFile> file = GRawFile::Find(path, nullptr);
  if (!file || file->HasException()) return nullptr;
  const refptr<GRawData> data = file->GetRawData();
  // The upper bound keeps the cast to libgd's int size from overflowing.
  if (!data || data->GetLength() <= 0 || data->GetLength() > INT32_MAX) return nullptr;
  return GdImage(gdImageCreateFromPngPtr(static_cast<int>(data->GetLength()), const_cast<char*>(data->GetBytes())));
}

void AutoImageBitMap::CreateImageFromTemplate() {
  const TraceScope trace("GBitMap::CreateImageFromTemplate",
                         [&] { return GStr::Format("template='%.128s'", fields.template_path.c_str()); });
  // Set back to true by the last statement alone, so the fallback image and an exception on the
  // way both leave the result uncacheable.
  cacheable = false;
  TraceLine("Loading images");
  left_ = LoadImageFromCache(fields.template_path + "_left.png");
  middle_ = LoadImageFromCache(fields.template_path + "_middle.png");
  right_ = LoadImageFromCache(fields.template_path + "_right.png");
  // One loaded piece is enough to go on; the fallback needs all three to be missing.
  if (!left_ && !middle_ && !right_) {
    refptr<GErrMsg> error = new GErrMsg('S', 8);
    error->SetAttr("template", fields.template_path.c_str());
    report_(error);
    CreateTextImage();
    DrawBlank();
    DrawText();
    return;
  }
  TraceLine("Calculate sizes");
  // Summed in 64 bits so that large pads cannot overflow an int before CreateImage gets the size.
  const int64_t height = std::max({int64_t{box_.Height()} + 2 * int64_t{fields.ypad}, int64_t{HeightOf(left_)},
                                   int64_t{HeightOf(middle_)}, int64_t{HeightOf(right_)}});
  const int64_t lw = WidthOf(left_), rw = WidthOf(right_);
  int64_t needed = int64_t{box_.Width()} + 2 * int64_t{fields.xpad};
  // The text must then fit between the ends: a text of 100 with xpad 5 and ends of 10 and 12 needs
  // 132 instead of 110.
  if (fields.align_within_middle == "true") needed += lw + rw;
  CreateImage(std::max<int64_t>(fields.width, needed), height);
  const int w = Width(), h = Height();

  if (left_) gdImageCopy(image_.get(), left_.get(), 0, 0, 0, 0, WidthOf(left_), HeightOf(left_));
  if (right_) gdImageCopy(image_.get(), right_.get(), w - WidthOf(right_), 0, 0, 0, WidthOf(right_), HeightOf(right_));
  const int middle_width = WidthOf(middle_);
  // A zero width would keep x from advancing and the loop from ending.
  if (middle_width > 0) {
    // The last copy is cut to what is left.
    for (int x = WidthOf(left_); x < w - WidthOf(right_); x += middle_width) {
      // With w 100, both ends 10 wide and a middle of 30, the copies start at 10, 40 and 70 and
      // are 30, 30 and 20 wide.
      const int piece = std::min(middle_width, w - WidthOf(right_) - x);
      gdImageCopy(image_.get(), middle_.get(), x, 0, 0, 0, piece, HeightOf(middle_));
    }
  }
  if (!fields.bg_color.IsEmpty()) {
    TraceLine("Paint background %s", fields.bg_color.c_str());
    for (const FillPoint& point : kFillPoints) {
      if (fields.bgfill & point.bit) {
        // A flood fill spreads over the connected pixels that share the start point's colour, so
        // it depends on the pieces copied above and on the fills before it.
        gdImageFill(image_.get(), PointOf(point.x_halves, w), PointOf(point.y_halves, h), background_);
      }
    }
  }
  if (!fields.fg_color.IsEmpty()) {
    TraceLine("Paint foreground %s", fields.fg_color.c_str());
    // Comes after the background fills, so the area around the centre ends in the foreground
    // colour even when bit 0x100 has just filled it.
    gdImageFill(image_.get(), w / 2, h / 2, foreground_);
  }
  DrawText();
  cacheable = true;
}
