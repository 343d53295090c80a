/*
 * Turns the request's fields into PNG bytes, holding the image lock from start to end. Create
 * normalises the fields, finds the font and measures the text before any canvas exists, because
 * the measured box decides the canvas size. CreateImage then makes the canvas and its three
 * colours, which the shape and text steps use, so nothing may be drawn or allocated before it. The
 * types "bitmap" and "template" take the template path instead, and both paths end in
 * AssemblePNGFile.
 */
#include "engine/pages/autoimage/auto_image_bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/autoimage/auto_image_parameters.h"
#include "engine/extfuncs/images/image_lock.h"
#include "engine/foundation/errors/glog.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/pages/autoimage/color_names.h"
#include "engine/pages/autoimage/font_lookup.h"
#include "platform/text/codepage.h"

namespace {

constexpr double kRadiansPerDegree = 0.017453292519444445;

// "true" or "false" as given; anything else is logged and reads "false".
void RequireTrueOrFalse(GStr& value, const char* complaint) {
  if (value == "true" || value == "false") return;
  GLog::AppendError(complaint);
  value = "false";
}

int64_t SideWithin(int64_t side) { return std::clamp<int64_t>(side, 1, kMaxImageSide); }

// Both sides shrunk by one factor until the canvas has no more pixels than
// libgd's images may: the text is then cut, as by any side's limit.
void FitPixels(int64_t& width, int64_t& height) {
  // Callers limit each side first, which keeps this product positive and small enough for 64 bits.
  if (width * height <= kMaxGdPixels) return;
  // The square root is needed because the factor applies to both sides. Were the limit 2,000,000
  // pixels, 4000 by 2000 would get the factor 0.5 and become 2000 by 1000.
  const double factor = std::sqrt(static_cast<double>(kMaxGdPixels) / static_cast<double>(width * height));
  width = std::max<int64_t>(1, static_cast<int64_t>(static_cast<double>(width) * factor));
  // Dividing the limit by the final width keeps the product within bounds even when a very narrow
  // width was raised to 1.
  height = std::max<int64_t>(1, std::min(static_cast<int64_t>(static_cast<double>(height) * factor), kMaxGdPixels / width));
}

using Shape = void (AutoImageBitMap::*)();

}  // namespace

void AutoImageBitMap::Create() {
  const TraceScope trace("GBitMap::Create");
  const ImageLock lock("bitmap", __LINE__);
  Normalise();
  font_file_ = FindFontFile(fields.font, fields.font_style);
  fields.font = GStr(font_file_.c_str());
  // The field itself is overwritten, so measuring and every later step read radians: 90 becomes
  // about 1.5708.
  fields.angle *= kRadiansPerDegree;
  utf8_text_ = platform::Cp1252ToUtf8(fields.text.view());
  MeasureText();
  if (fields.type == "bitmap" || fields.type == "template") {
    CreateImageFromTemplate();
  } else {
    CreateTextImage();
    DrawShape();
    DrawText();
  }
  AssemblePNGFile();
}

void AutoImageBitMap::Normalise() {
  for (GStr* field : {&fields.state, &fields.type, &fields.align, &fields.valign, &fields.font_style,
                      &fields.antialias}) {
    field->MakeLower();
  }
  // The order of these two tests matters: an active image without a style turns bold, while one
  // that asks for "normal" is not empty here and ends up plain.
  if (fields.state == "active" && fields.font_style.IsEmpty()) fields.font_style = "bold";
  if (fields.font_style == "normal") fields.font_style = GStr();
  RequireTrueOrFalse(fields.align_within_middle,
                     "Invalid parameter for autoimage: align_within_middle must be true or false!");
  RequireTrueOrFalse(fields.antialias, "Invalid parameter for autoimage: antialias must be true or false!");
}

void AutoImageBitMap::MeasureText() {
  const GStr copy = MeasuringCopy(fields.text);
  // No canvas exists yet, so the null image makes this a measuring call. It needs the font file
  // and the angle in radians, both set earlier in Create.
  box_ = DrawFtText(nullptr, 0, font_file_, fields.font_size, fields.angle, 0, 0, platform::Cp1252ToUtf8(copy.view()));
}

void AutoImageBitMap::CreateImage(int64_t width, int64_t height) {
  const TraceScope trace("GBitMap::CreateImage");
  width = SideWithin(width);
  height = SideWithin(height);
  FitPixels(width, height);
  image_ = CreatePaletteImage(width, height, "bitmap", __LINE__);
  // The first colour is the whole new canvas.
  const uint32_t background = LookupColor(fields.bg_color, "#FFFFFF");
  // Fully transparent, so whatever is later drawn with background_ becomes a see-through part of
  // the image.
  background_ = gdImageColorAllocateAlpha(image_.get(), (background >> 16) & 0xFF, (background >> 8) & 0xFF,
                                          background & 0xFF, gdAlphaTransparent);
  foreground_ = Allocate(LookupColor(fields.fg_color, "#FFFFFF"));
  text_colour_ = Allocate(LookupColor(fields.text_color, "#000000"));
}

void AutoImageBitMap::CreateTextImage() {
  // A box 80 wide with xpad 10 needs 100: a width field of 60 gives 100, one of 200 gives 200. The
  // 64-bit arithmetic keeps large pads from overflowing before CreateImage limits the sides.
  CreateImage(std::max<int64_t>(fields.width, int64_t{box_.Width()} + 2 * int64_t{fields.xpad}),
              std::max<int64_t>(fields.height, int64_t{box_.Height()} + 2 * int64_t{fields.ypad}));
}

void AutoImageBitMap::DrawShape() {
  static constexpr struct {
    const char* type;
    Shape draw;
  } kShapes[] = {
      {"tab", &AutoImageBitMap::DrawTab},
      {"button", &AutoImageBitMap::DrawButton},
      {"box", &AutoImageBitMap::DrawBox},
  };
  for (const auto& shape : kShapes) {
    // Matches exactly, relying on Normalise having lowered the type. The return skips the blank
    // label, which serves every type not in the table.
    if (fields.type == shape.type) return (this->*shape.draw)();
  }
  DrawBlank();
}

void AutoImageBitMap::AssemblePNGFile() {
  const TraceScope trace("GBitMap::AssemblePNGFile");
  content_type = "image/png";
  image = GdImageToPng(image_.get());
}

int AutoImageBitMap::Allocate(uint32_t rgb) {
  // Splits 0xRRGGBB into its bytes: 0x90DFDF gives 0x90, 0xDF and 0xDF.
  return gdImageColorAllocate(image_.get(), (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// libgd includes both corners, hence the last column and row are the size minus 1.
void AutoImageBitMap::Fill(int colour) { gdImageFilledRectangle(image_.get(), 0, 0, Width() - 1, Height() - 1, colour); }

void AutoImageBitMap::Line(int x1, int y1, int x2, int y2, int colour) {
  gdImageLine(image_.get(), x1, y1, x2, y2, colour);
}

int AutoImageBitMap::AlignLeft() const {
  // Without a left template image there is nothing to leave out, so the text may use the full
  // width from 0.
  return fields.align_within_middle == "true" && left_ ? gdImageSX(left_.get()) : 0;
}

int AutoImageBitMap::AlignRight() const {
  return fields.align_within_middle == "true" && right_ ? gdImageSX(right_.get()) : 0;
}
