// The text of an autoimage against libgd's own rendering of the same UTF-8
// text, font file, size and origin on the same canvas, so that FreeType's
// version does not matter: the origins of each alignment, the underline,
// the turned text, the code page and the bold face of the active state.
#include <cmath>

#include "tests/engine/pages/autoimage/bitmap_fixture.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

struct Box {
  std::vector<int> c;
  int MinX() const { return std::min({c[0], c[2], c[4], c[6]}); }
  int MaxX() const { return std::max({c[0], c[2], c[4], c[6]}); }
  int MinY() const { return std::min({c[1], c[3], c[5], c[7]}); }
  int MaxY() const { return std::max({c[1], c[3], c[5], c[7]}); }
};

class BitMapText : public BitMapTest {
 protected:
  // A label of the text on an opaque white face, 120 x 40 unless the text
  // needs more.
  Drawn DrawLabel(const std::function<void(AutoImageFields&)>& set) {
    return Draw([&](AutoImageFields& f) {
      f.fg_color = "#FFFFFF";
      f.width = 120;
      f.height = 40;
      set(f);
    });
  }
  // The reference label with `utf8` drawn at (x, y).
  static Reference LabelWithText(int w, int h, const char* font, double angle, int x, int y, const std::string& utf8,
                                 bool antialias = true) {
    Reference r(w, h, kWhite, kWhite, 0);
    r.Fill(r.foreground);
    std::vector<int> box(8);
    EXPECT_EQ(gdImageStringFT(r.image.get(), box.data(), antialias ? r.text : -r.text, font, 12, angle, x, y,
                              utf8.c_str()),
              nullptr);
    return r;
  }
  // The underline of "rd" in "Order": from the prefix's width to the text's
  // width less the suffix's, two pixels below the baseline when unturned.
  static void DrawUnderline(Reference& r, double angle, int x, int y, double whole) {
    const std::vector<int> prefix = Measure(kSansFile, 12, 0, "O");
    const double s = prefix[2] - prefix[0];
    const std::vector<int> suffix = Measure(kSansFile, 12, 0, "er");
    const double e = whole - (suffix[2] - suffix[0]);
    const double c = std::cos(angle), n = std::sin(angle);
    r.Line(x + static_cast<int>(std::floor(s * c + 3 * n + 0.5)), y + static_cast<int>(std::floor(3 * c - s * n + 0.5)) - 1,
           x + static_cast<int>(std::floor(e * c + 3 * n + 0.5)), y + static_cast<int>(std::floor(3 * c - e * n + 0.5)) - 1,
           r.text);
  }
};

TEST_F(BitMapText, EachAlignmentPlacesTheTextAtItsOrigin) {
  // "Order" is measured as "Äyder".
  const Box m{Measure(kSansFile, 12, 0, "\xC3\x84yder")};
  const int w = 120, h = 40, xpad = 10, ypad = 3;
  struct Case {
    const char* align;
    const char* valign;
    int x, y;
  } cases[] = {
      {"left", "top", xpad - m.MinX(), ypad - m.MinY()},
      {"right", "bottom", w - xpad - m.MaxX(), h - 1 - ypad - m.MaxY()},
      {"center", "middle", (w - (m.c[4] - m.c[0])) / 2 - m.c[0], (h - 2 + m.c[1] - m.c[5]) / 2 - m.c[1]},
      {"LEFT", "nonsense", xpad - m.MinX(), (h - 2 + m.c[1] - m.c[5]) / 2 - m.c[1]},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.align) + "/" + c.valign);
    const Drawn drawn = DrawLabel([&](AutoImageFields& f) {
      f.text = "Order";
      f.align = c.align;
      f.valign = c.valign;
    });
    const Reference r = LabelWithText(w, h, kSansFile, 0, c.x, c.y, "Order");
    EXPECT_EQ(FirstDifference(drawn.image.get(), r.Decoded().get()), "");
  }
}

TEST_F(BitMapText, OffsetsMoveTheTextAndAntialiasFalseDrawsItPlain) {
  const Box m{Measure(kSansFile, 12, 0, "\xC3\x84yder")};
  const Drawn drawn = DrawLabel([](AutoImageFields& f) {
    f.text = "Order";
    f.align = "left";
    f.valign = "top";
    f.xoffset = 7;
    f.yoffset = -2;
    f.antialias = "false";
  });
  const Reference r = LabelWithText(120, 40, kSansFile, 0, 10 - m.MinX() + 7, 3 - m.MinY() - 2, "Order", false);
  EXPECT_EQ(FirstDifference(drawn.image.get(), r.Decoded().get()), "");
}

TEST_F(BitMapText, CodePageTextIsDrawnAsUtf8InTheActiveBoldFace) {
  // "Grüße" in Windows-1252: already holds a descender, so only Ä goes in.
  const Box m{Measure(kSansBoldFile, 12, 0, "\xC3\x84r\xC3\xBC\xC3\x9F" "e")};
  const Drawn drawn = DrawLabel([](AutoImageFields& f) {
    f.text = "Gr\xFC\xDF" "e";
    f.state = "active";
    f.align = "left";
    f.valign = "top";
  });
  EXPECT_EQ(drawn.font, kSansBoldFile);
  const Reference r = LabelWithText(120, 40, kSansBoldFile, 0, 10 - m.MinX(), 3 - m.MinY(), "Gr\xC3\xBC\xC3\x9F" "e");
  EXPECT_EQ(FirstDifference(drawn.image.get(), r.Decoded().get()), "");
}

TEST_F(BitMapText, TheUnderlineRunsBelowTheBaselineAndTurnsWithTheText) {
  for (const double degrees : {0.0, 90.0}) {
    SCOPED_TRACE(degrees);
    const double angle = degrees * kDegree;
    const Box m{Measure(kSansFile, 12, angle, "\xC3\x84yder")};
    const int x = 10 - m.MinX(), y = 3 - m.MinY();
    const Drawn drawn = DrawLabel([&](AutoImageFields& f) {
      f.text = "Order";
      f.underline = "rd";
      f.angle = degrees;
      f.align = "left";
      f.valign = "top";
      f.height = 80;
    });
    Reference r = LabelWithText(120, 80, kSansFile, angle, x, y, "Order");
    // Unturned, the whole width is the measured one; turned, "Order" unturned.
    const std::vector<int> order = Measure(kSansFile, 12, 0, "Order");
    DrawUnderline(r, angle, x, y, degrees == 0 ? m.MaxX() - m.MinX() : order[2] - order[0]);
    EXPECT_EQ(FirstDifference(drawn.image.get(), r.Decoded().get()), "");
  }
}

TEST_F(BitMapText, AnUnderlineOutsideTheTextIsLoggedAndLeftOut) {
  const Box m{Measure(kSansFile, 12, 0, "\xC3\x84yder")};
  CaptureStderr log;
  const Drawn drawn = DrawLabel([](AutoImageFields& f) {
    f.text = "Order";
    f.underline = "xyz\n";
    f.align = "left";
    f.valign = "top";
  });
  const Reference r = LabelWithText(120, 40, kSansFile, 0, 10 - m.MinX(), 3 - m.MinY(), "Order");
  EXPECT_EQ(FirstDifference(drawn.image.get(), r.Decoded().get()), "");
  EXPECT_NE(log.Text().find("Error in autoimage parameter: underline='xyz\\n' does not specify a substring of "
                            "text='Order'"),
            std::string::npos)
      << log.Text();
}

}  // namespace
