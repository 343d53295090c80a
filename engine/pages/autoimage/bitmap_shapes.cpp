// The shapes behind the text: W and H are the canvas's width and height;
// lines include both ends.
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/pages/autoimage/auto_image_bitmap.h"
#include "engine/pages/autoimage/color_names.h"

namespace {

constexpr uint32_t kButtonFace = 0xC0C0C0;
constexpr uint32_t kButtonLight = 0xD9D9D9;
constexpr uint32_t kButtonDark = 0x404040;
constexpr uint32_t kTabLight = 0xA9A9A9;
constexpr uint32_t kBlack = 0x000000;

}  // namespace

// CreateImage has already allocated a foreground. Without fgcolor it is replaced here by the
// state's own colour, so this must run before anything is filled with foreground_.
void AutoImageBitMap::UseLabelForeground() {
  if (fields.fg_color.IsEmpty()) {
    foreground_ = Allocate(LookupColor(GStr(fields.state == "active" ? "#D0FFFF" : "#90DFDF"), "white"));
  }
}

void AutoImageBitMap::DrawBlank() {
  const TraceScope trace("GBitMap::DrawBlank");
  UseLabelForeground();
  if (!fields.bg_color.IsEmpty()) {
    TraceLine("Paint background %s", fields.bg_color.c_str());
    // This index was allocated as transparent, so naming a bgcolor gives a see-through label
    // instead of one with the foreground face.
    Fill(background_);
  } else {
    Fill(foreground_);
  }
}

void AutoImageBitMap::DrawBox() {
  const TraceScope trace("GBitMap::DrawBox");
  UseLabelForeground();
  Fill(foreground_);
  const int black = Allocate(kBlack);
  const int w = Width(), h = Height();
  gdImageRectangle(image_.get(), 0, 0, w - 1, h - 1, black);
  // The second frame lies one pixel inside the first, making a border two pixels thick: at a width
  // of 100 it covers columns 0, 1, 98 and 99.
  gdImageRectangle(image_.get(), 1, 1, w - 2, h - 2, black);
}

void AutoImageBitMap::DrawButton() {
  const TraceScope trace("GBitMap::DrawButton");
  if (fields.fg_color.IsEmpty()) foreground_ = Allocate(kButtonFace);
  Fill(foreground_);
  int light = Allocate(kButtonLight);
  int dark = Allocate(kButtonDark);
  // Swapping the two colours puts the dark edge at the top and left, so an active button looks
  // pressed in.
  if (fields.state == "active") std::swap(light, dark);
  const int w = Width(), h = Height();
  // The edges are drawn before the corners, because the background lines further down must
  // overwrite their ends. At a height of 20 this one runs from row 19 up to row 2, where the
  // diagonal takes over.
  Line(0, h - 1, 0, 2, light);
  Line(0, 2, 2, 0, light);
  Line(2, 0, w - 1, 0, light);
  Line(w - 1, 1, w - 1, h - 2, dark);
  Line(w - 1, h - 2, w - 2, h - 1, dark);
  Line(w - 2, h - 1, 2, h - 1, dark);
  // Rounded corners: the background shows through.
  Line(0, 1, 0, 0, background_);
  Line(0, 0, 1, 0, background_);
  Line(w - 2, 0, w - 1, 0, background_);
  Line(w - 1, 0, w - 1, 1, background_);
  Line(0, h - 2, 0, h - 1, background_);
  Line(0, h - 1, 1, h - 1, background_);
  Line(w - 2, h - 1, w - 1, h - 1, background_);
  Line(w - 1, h - 1, w - 1, h - 2, background_);
}

void AutoImageBitMap::DrawTab() {
  const TraceScope trace("GBitMap::DrawTab");
  if (fields.fg_color.IsEmpty()) {
    foreground_ = Allocate(LookupColor(GStr(fields.state == "active" ? "lightgray" : "darkgray"), "#C0C0C0"));
  }
  // The face covers the whole canvas, so it has to come before the edges.
  Fill(foreground_);
  const int light = Allocate(kTabLight);
  const int black = Allocate(kBlack);
  const int w = Width(), h = Height();
  Line(0, h - 1, 0, 2, light);
  Line(0, 2, 2, 0, light);
  Line(2, 0, w - 1, 0, light);
  Line(w - 1, 1, w - 1, h - 1, black);
  // A second black column beside the first makes the right edge two pixels wide.
  Line(w - 2, 1, w - 2, h - 1, black);
  // Only the two top corners are cut, each by four pixels: on the left these are (0,0), (1,0),
  // (0,1) and (0,2). The bottom corners stay square.
  Line(1, 0, 0, 0, background_);
  Line(0, 0, 0, 2, background_);
  Line(w - 2, 0, w - 1, 0, background_);
  Line(w - 1, 0, w - 1, 2, background_);
  // The active tab is open towards the page below it.
  if (fields.state != "active") Line(0, h - 1, w - 1, h - 1, light);
}
