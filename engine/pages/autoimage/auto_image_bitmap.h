// The autoimage renderer: buttons, tabs, boxes and labels with one line of
// TrueType text, or a background put together from a template's three
// images, drawn with libgd and written as PNG.
//
// Create runs under the process-wide image lock (W002 after its wait), which
// the image functions share because libgd's font cache is one per process.
// Every canvas side is kept within 1..kMaxImageSide whatever the pads, sizes
// and text ask for, and a canvas with more pixels than kMaxGdPixels shrinks
// on both sides by one factor, so no request makes more than 2 megapixels.
// Raised (GFatalExc*): W002, C001 (no font table), W019 (no font of the list),
// W018 (libgd). A template with none of its images is reported as S008 to the
// request's error handling and drawn as a blank label, not cacheable.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/pagelayer/page_layer.h"
#include "engine/extfuncs/images/gd_image.h"
#include "engine/pages/autoimage/text_box.h"

class AutoImageBitMap : public GBitMap {
 public:
  // Where an error the image survives goes.
  using ErrorReport = std::function<void(const refptr<GErrMsg>&)>;
  // To the current request's error handling.
  static void ReportToRequest(const refptr<GErrMsg>& error);

  explicit AutoImageBitMap(ErrorReport report = ReportToRequest) : report_(std::move(report)) {}

  void Create() override;
  GStr GetLastModified() override;

 private:
  // The fields' normal forms: lower case, the active style, true/false.
  void Normalise();
  void MeasureText();
  // A palette canvas of the size (each side within 1..kMaxImageSide, the
  // pixels within kMaxGdPixels) with the background (transparent),
  // foreground and text colours.
  void CreateImage(int64_t width, int64_t height);
  // The canvas the text and its pads need, or the width and height fields.
  void CreateTextImage();
  void CreateImageFromTemplate();
  void DrawShape();
  // The label's face colour unless fgcolor names one.
  void UseLabelForeground();
  void DrawBlank();
  void DrawBox();
  void DrawButton();
  void DrawTab();
  void DrawText();
  void DrawUnderline(int64_t x, int64_t y);
  void AssemblePNGFile();

  int Allocate(uint32_t rgb);
  void Fill(int colour);
  void Line(int x1, int y1, int x2, int y2, int colour);
  int Width() const { return gdImageSX(image_.get()); }
  int Height() const { return gdImageSY(image_.get()); }
  // The template images' widths that the text's alignment leaves out.
  int AlignLeft() const;
  int AlignRight() const;

  ErrorReport report_;
  GdImage image_;
  GdImage left_;
  GdImage middle_;
  GdImage right_;
  int background_ = 0;
  int foreground_ = 0;
  int text_colour_ = 0;
  TextBox box_;
  std::string font_file_;
  std::string utf8_text_;
};

// A static file of the application decoded as PNG; null when it is missing,
// failed to load or is no PNG. Reads only the static-file cache's bytes.
GdImage LoadImageFromCache(const GStr& path);
