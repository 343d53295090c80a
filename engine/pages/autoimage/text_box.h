// Text through libgd's TrueType call (FreeType), measured or drawn.
#pragma once

#include <gd.h>

#include <string>

#include "engine/foundation/text/gstr.h"

// The corner points of a drawn text as libgd gives them: x, y of the lower
// left, lower right, upper right and upper left corner.
struct TextBox {
  int corners[8] = {};

  int MinX() const;
  int MaxX() const;
  int MinY() const;
  int MaxY() const;
  int Width() const { return MaxX() - MinX(); }
  int Height() const { return MaxY() - MinY(); }
  // Lower right minus lower left x: the advance of an unrotated text.
  int BaselineWidth() const { return corners[2] - corners[0]; }
};

// Draws `utf8` at (x, y) on `image`, or only measures it when `image` is
// null. A failure raises W018 "gdImageStringFT" at "bitmap" (GFatalExc*).
TextBox DrawFtText(gdImagePtr image, int colour, const std::string& font_file, double size, double angle, int x, int y,
                   const std::string& utf8);

// The code-page copy of `text` that measures as high as any text of its
// font: a capital with diacritic dots (Ä) and a descender (y) are put in
// where the text has none, replacing letters of about their width.
GStr MeasuringCopy(const GStr& text);
