// The shapes of the autoimage renderer against references drawn from their
// coordinates, on canvases without text, and the canvas size around a text.
#include "tests/engine/pages/autoimage/bitmap_fixture.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

// Draws a shape through the renderer on a small fixed canvas and compares it with a reference
// built line by line from the expected coordinates. The tests depend on drawing order, as later
// lines cover the ends of earlier ones. A difference is reported as text, and an empty text means
// the images are equal.
class BitMapShapes : public BitMapTest {
 protected:
  // An empty text on a canvas of 40 x 16.
  Drawn DrawShape(const char* type, const char* state) {
    return Draw([&](AutoImageFields& f) {
      f.type = type;
      f.state = state;
      f.width = 40;
      f.height = 16;
    });
  }
  void ExpectSame(const Drawn& drawn, const Reference& reference) {
    ASSERT_TRUE(drawn.image);
    EXPECT_EQ(FirstDifference(drawn.image.get(), reference.Decoded().get()), "");
  }
};

TEST_F(BitMapShapes, ButtonEdgesSwapWhenActiveAndItsCornersShowTheBackground) {
  // The upper-case spelling also shows that the state is matched in any case.
  for (const char* state : {"normal", "ACTIVE"}) {
    SCOPED_TRACE(state);
    Reference r(40, 16, kWhite, kWhite, 0);
    const int face = r.Allocate(0xC0C0C0);
    r.Fill(face);
    int light = r.Allocate(0xD9D9D9), dark = r.Allocate(0x404040);
    // Light edges at the left and top with dark ones at the right and bottom make the button look
    // raised; swapping the two colours makes it look pressed.
    if (std::string(state) == "ACTIVE") std::swap(light, dark);
    const int w = r.W(), h = r.H();
    // On 40 x 16 the light line climbs from (0,15) to (0,2), cuts the corner through (1,1) to
    // (2,0) and runs on to (39,0).
    r.Line(0, h - 1, 0, 2, light);
    r.Line(0, 2, 2, 0, light);
    r.Line(2, 0, w - 1, 0, light);
    r.Line(w - 1, 1, w - 1, h - 2, dark);
    r.Line(w - 1, h - 2, w - 2, h - 1, dark);
    r.Line(w - 2, h - 1, 2, h - 1, dark);
    // These pixels come after the edges and cover their ends. The slanted dark line at the lower
    // right, (39,14) to (38,15), disappears under them, while at the upper left (1,1) stays light
    // and rounds the corner.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {0, 1}, {w - 2, 0}, {w - 1, 0},
                                                               {w - 1, 1}, {0, h - 2}, {0, h - 1}, {1, h - 1},
                                                               {w - 2, h - 1}, {w - 1, h - 1}, {w - 1, h - 2}}) {
      gdImageSetPixel(r.image.get(), x, y, r.background);
    }
    const Drawn drawn = DrawShape("button", state);
    ExpectSame(drawn, r);
    // The top byte is libgd's alpha, which runs from 0 for opaque to 127 for fully transparent.
    EXPECT_EQ(PixelAt(drawn.image.get(), 0, 0) >> 24, 127u) << "the background is transparent";
    EXPECT_TRUE(drawn.cacheable);
    EXPECT_EQ(drawn.content_type, "image/png");
  }
}

TEST_F(BitMapShapes, TheActiveTabIsOpenAtTheBottom) {
  for (const char* state : {"normal", "active"}) {
    SCOPED_TRACE(state);
    const bool active = std::string(state) == "active";
    Reference r(40, 16, kWhite, kWhite, 0);
    const int face = r.Allocate(active ? 0xD3D3D3 : 0xA9A9A9);  // lightgray, darkgray
    r.Fill(face);
    const int light = r.Allocate(0xA9A9A9), black = r.Allocate(0);
    const int w = r.W(), h = r.H();
    r.Line(0, h - 1, 0, 2, light);
    r.Line(0, 2, 2, 0, light);
    r.Line(2, 0, w - 1, 0, light);
    r.Line(w - 1, 1, w - 1, h - 1, black);
    // A second black line beside the first makes the right edge two pixels wide.
    r.Line(w - 2, 1, w - 2, h - 1, black);
    // Both upper corners are cleared after the edges are drawn; done earlier, the edge lines would
    // cover them again.
    r.Line(1, 0, 0, 0, r.background);
    r.Line(0, 0, 0, 2, r.background);
    r.Line(w - 2, 0, w - 1, 0, r.background);
    r.Line(w - 1, 0, w - 1, 2, r.background);
    // Only the inactive tab is closed by a line at the bottom. It comes last and so covers the
    // lower ends of the black edges. The face of the active tab runs down to the last row.
    if (!active) r.Line(0, h - 1, w - 1, h - 1, light);
    ExpectSame(DrawShape("tab", state), r);
  }
}

TEST_F(BitMapShapes, BoxAndBlankLabelFaces) {
  for (const char* state : {"normal", "active"}) {
    SCOPED_TRACE(state);
    const uint32_t face = std::string(state) == "active" ? 0xD0FFFF : 0x90DFDF;
    Reference box(40, 16, kWhite, kWhite, 0);
    box.Fill(box.Allocate(face));
    const int black = box.Allocate(0);
    // Both corners of a libgd rectangle belong to it, so 39 and 15 are the last column and row.
    // The second rectangle, one pixel further in, makes the frame two pixels thick.
    gdImageRectangle(box.image.get(), 0, 0, 39, 15, black);
    gdImageRectangle(box.image.get(), 1, 1, 38, 14, black);
    ExpectSame(DrawShape("box", state), box);

    Reference blank(40, 16, kWhite, kWhite, 0);
    blank.Fill(blank.Allocate(face));
    // A type the renderer has no shape for gives the bare face without a frame.
    ExpectSame(DrawShape("anything", state), blank);
  }
}

TEST_F(BitMapShapes, ABackgroundColourFillsTheBlankLabelTransparently) {
  const Drawn drawn = Draw([](AutoImageFields& f) {
    f.bg_color = "cornflower";
    f.width = 30;
  });
  // The top byte 0x7F is 127, fully transparent, and the rest is the value of cornflower, so the
  // colour is kept even though it does not show.
  EXPECT_EQ(PixelAt(drawn.image.get(), 15, 3), 0x7F6495EDu);
}

TEST_F(BitMapShapes, WithoutParametersALabelIsTwentyBySixAtLeast) {
  const Drawn drawn = Draw([](AutoImageFields&) {});
  EXPECT_GE(gdImageSX(drawn.image.get()), 20);
  EXPECT_GE(gdImageSY(drawn.image.get()), 6);
  // A top byte of 0 means opaque, and the colour is the face of a blank label in the normal state.
  EXPECT_EQ(PixelAt(drawn.image.get(), 0, 0), 0x90DFDFu);
}

TEST_F(BitMapShapes, TheCanvasHoldsTheTextAndTwoPads) {
  const Drawn drawn = Draw([](AutoImageFields& f) {
    f.type = "button";
    f.text = "OK";
  });
  // "OK" is measured as "Äy": as high as any text of the font.
  const std::vector<int> box = Measure(kSansFile, 12, 0, "\xC3\x84y");
  // The box holds four corners as x and y in turn, so even places are x and odd ones y. The span
  // from smallest to largest also holds for values above the baseline, which are negative.
  const int width = std::max({box[0], box[2], box[4], box[6]}) - std::min({box[0], box[2], box[4], box[6]});
  const int height = std::max({box[1], box[3], box[5], box[7]}) - std::min({box[1], box[3], box[5], box[7]});
  // The canvas adds a pad of 10 on the left and right and one of 3 above and below.
  EXPECT_EQ(gdImageSX(drawn.image.get()), width + 20);
  EXPECT_EQ(gdImageSY(drawn.image.get()), height + 6);
}

}  // namespace
