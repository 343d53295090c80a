// What the renderer reads from its fields: colour texts and names, the font
// list in the font table, the true/false fields, the bounds on the canvas
// whatever the pads and text ask for, and the image lock.
#include <sys/stat.h>

#include <ctime>
#include <sstream>

#include "engine/pages/autoimage/color_names.h"
#include "tests/engine/pages/autoimage/bitmap_fixture.h"
#include "tests/fakes/held_image_lock.h"

namespace {

// The extended colour keywords of CSS with their values as a style sheet
// writes them (the grey spellings left out, cornflowerblue named cornflower).
constexpr char kCssColors[] =
    "aliceblue: #f0f8ff; antiquewhite: #faebd7; aqua: #00ffff; aquamarine: #7fffd4; azure: #f0ffff; "
    "beige: #f5f5dc; bisque: #ffe4c4; black: #000000; blanchedalmond: #ffebcd; blue: #0000ff; "
    "blueviolet: #8a2be2; brown: #a52a2a; burlywood: #deb887; cadetblue: #5f9ea0; chartreuse: #7fff00; "
    "chocolate: #d2691e; coral: #ff7f50; cornflower: #6495ed; cornsilk: #fff8dc; crimson: #dc143c; "
    "cyan: #00ffff; darkblue: #00008b; darkcyan: #008b8b; darkgoldenrod: #b8860b; darkgray: #a9a9a9; "
    "darkgreen: #006400; darkkhaki: #bdb76b; darkmagenta: #8b008b; darkolivegreen: #556b2f; "
    "darkorange: #ff8c00; darkorchid: #9932cc; darkred: #8b0000; darksalmon: #e9967a; "
    "darkseagreen: #8fbc8f; darkslateblue: #483d8b; darkslategray: #2f4f4f; darkturquoise: #00ced1; "
    "darkviolet: #9400d3; deeppink: #ff1493; deepskyblue: #00bfff; dimgray: #696969; "
    "dodgerblue: #1e90ff; firebrick: #b22222; floralwhite: #fffaf0; forestgreen: #228b22; "
    "fuchsia: #ff00ff; gainsboro: #dcdcdc; ghostwhite: #f8f8ff; gold: #ffd700; goldenrod: #daa520; "
    "gray: #808080; green: #008000; greenyellow: #adff2f; honeydew: #f0fff0; hotpink: #ff69b4; "
    "indianred: #cd5c5c; indigo: #4b0082; ivory: #fffff0; khaki: #f0e68c; lavender: #e6e6fa; "
    "lavenderblush: #fff0f5; lawngreen: #7cfc00; lemonchiffon: #fffacd; lightblue: #add8e6; "
    "lightcoral: #f08080; lightcyan: #e0ffff; lightgoldenrodyellow: #fafad2; lightgray: #d3d3d3; "
    "lightgreen: #90ee90; lightpink: #ffb6c1; lightsalmon: #ffa07a; lightseagreen: #20b2aa; "
    "lightskyblue: #87cefa; lightslategray: #778899; lightsteelblue: #b0c4de; lightyellow: #ffffe0; "
    "lime: #00ff00; limegreen: #32cd32; linen: #faf0e6; magenta: #ff00ff; maroon: #800000; "
    "mediumaquamarine: #66cdaa; mediumblue: #0000cd; mediumorchid: #ba55d3; mediumpurple: #9370db; "
    "mediumseagreen: #3cb371; mediumslateblue: #7b68ee; mediumspringgreen: #00fa9a; "
    "mediumturquoise: #48d1cc; mediumvioletred: #c71585; midnightblue: #191970; mintcream: #f5fffa; "
    "mistyrose: #ffe4e1; moccasin: #ffe4b5; navajowhite: #ffdead; navy: #000080; oldlace: #fdf5e6; "
    "olive: #808000; olivedrab: #6b8e23; orange: #ffa500; orangered: #ff4500; orchid: #da70d6; "
    "palegoldenrod: #eee8aa; palegreen: #98fb98; paleturquoise: #afeeee; palevioletred: #db7093; "
    "papayawhip: #ffefd5; peachpuff: #ffdab9; peru: #cd853f; pink: #ffc0cb; plum: #dda0dd; "
    "powderblue: #b0e0e6; purple: #800080; red: #ff0000; rosybrown: #bc8f8f; royalblue: #4169e1; "
    "saddlebrown: #8b4513; salmon: #fa8072; sandybrown: #f4a460; seagreen: #2e8b57; seashell: #fff5ee; "
    "sienna: #a0522d; silver: #c0c0c0; skyblue: #87ceeb; slateblue: #6a5acd; slategray: #708090; "
    "snow: #fffafa; springgreen: #00ff7f; steelblue: #4682b4; tan: #d2b48c; teal: #008080; "
    "thistle: #d8bfd8; tomato: #ff6347; turquoise: #40e0d0; violet: #ee82ee; wheat: #f5deb3; "
    "white: #ffffff; whitesmoke: #f5f5f5; yellow: #ffff00; yellowgreen: #9acd32; ";

TEST(AutoImageColors, TheNamesHaveTheirCssValuesInAnyCase) {
  std::istringstream css(kCssColors);
  std::string name, value;
  int count = 0;
  // Skipping white space before each part drops the blanks between entries. After the last
  // semicolon only a blank is left, so the next read of a name fails and ends the loop.
  while (std::getline(css >> std::ws, name, ':') && std::getline(css >> std::ws, value, ';')) {
    ++count;
    // The leading # is cut off and the rest read as a hexadecimal number, so "#f0f8ff" becomes
    // 0xF0F8FF.
    EXPECT_EQ(LookupColor(GStr(name.c_str()), "#FFFFFF"), std::stoul(value.substr(1), nullptr, 16)) << name;
  }
  // A slip in the list would end the loop early and leave the remaining names unchecked; the count
  // catches that.
  EXPECT_EQ(count, 140);
  // The null default does no harm here, as the name is found and the default is not needed.
  EXPECT_EQ(LookupColor(GStr("CornFlower"), nullptr), 0x6495EDu);
}

TEST(AutoImageColors, NumbersAndWhatIsNoColour) {
  // Digits are read as one plain number, so "#FFF" is 0x000FFF and not the short form of white
  // known from CSS. The default 0x102030 serves only the empty text. Anything that is neither a
  // number of at most six digits nor a known name gives white and a log line, even though a
  // default was passed.
  struct Case {
    const char* text;
    uint32_t rgb;
    bool logged;
  } cases[] = {
      {"#ff0000", 0xFF0000, false}, {"FF0000", 0xFF0000, false}, {"#FFF", 0x000FFF, false},
      {"12", 0x000012, false},      {"", 0x102030, false},       {"#FFFFFFF", 0xFFFFFF, true},
      {"#ff0000x", 0xFFFFFF, true}, {"grey", 0xFFFFFF, true},    {"cornflowerblue", 0xFFFFFF, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Created anew for each case, so a line logged by an earlier text cannot be taken for this
    // one's.
    CaptureStderr log;
    EXPECT_EQ(LookupColor(GStr(c.text), "#102030"), c.rgb);
    const std::string line = std::string("Unknown color '") + c.text + "' requested in autoimage";
    // The comparison works in both directions: a valid text that logs the line fails just like an
    // invalid one that does not.
    EXPECT_EQ(log.Text().find(line) != std::string::npos, c.logged) << log.Text();
  }
}

TEST(AutoImageColors, AColourNameCannotForgeALogLine) {
  CaptureStderr log;
  EXPECT_EQ(LookupColor(GStr("red\nFATAL forged"), nullptr), 0xFFFFFFu);
  // The line break must arrive in the log as a backslash and an n. Written as it is, the rest of
  // the name would stand on a line of its own and look like a separate entry.
  EXPECT_NE(log.Text().find("Unknown color 'red\\nFATAL forged' requested in autoimage"), std::string::npos)
      << log.Text();
}

class AutoImageFonts : public BitMapTest {};

// Names that the table does not know are skipped: "Nope,Times New Roman" ends at the serif file.
// With "Courier New,Arial" the first name is found and Arial plays no part. The style is matched
// in any case, as "BOLD" shows, and "normal" gives the same file as no style. The expected paths
// require the DejaVu fonts to be installed below the directory named in the check.
TEST_F(AutoImageFonts, TheFirstNameOfTheListInTheTableWins) {
  struct Case {
    const char* font;
    const char* style;
    const char* file;
  } cases[] = {
      {"Tahoma", "", "dejavu/DejaVuSans.ttf"},
      {"Nope,Times New Roman", "", "dejavu/DejaVuSerif.ttf"},
      {"Courier New,Arial", "BOLD", "dejavu/DejaVuSansMono-Bold.ttf"},
      {"Verdana", "normal", "dejavu/DejaVuSans.ttf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font);
    const Drawn drawn = Draw([&](AutoImageFields& f) {
      f.font = c.font;
      f.font_style = c.style;
      f.text = "Aa";
    });
    EXPECT_EQ(drawn.font, std::string("/usr/share/fonts/truetype/") + c.file);
  }
}

TEST_F(AutoImageFonts, NoNameFoundIsW019WithTheWholeList) {
  AutoImageBitMap bitmap;
  // The blank after the comma is part of the second name.
  bitmap.fields.font = "Nope, Tahoma";
  const auto raised = CatchRaised([&] { bitmap.Create(); });
  ASSERT_TRUE(raised);
  EXPECT_EQ(raised->GetError()->GetCode().str(), "W019");
  // The error carries the list as it was given and not just the last name tried, so the caller
  // sees the stray blank too.
  EXPECT_EQ(RaisedAttr(*raised, "font"), "Nope, Tahoma");
}

TEST(AutoImageFontTable, ValuesOfTheStoreWinAndAMissingTableIsC001) {
  {
    // The eight characters of "Sans.ttf" are replaced, which gives the path of the serif face in
    // the same directory. The table otherwise maps Tahoma to the sans face, so a serif result can
    // only come from the store.
    const std::string serif = std::string(kSansFile).replace(std::string(kSansFile).find("Sans.ttf"), 8, "Serif.ttf");
    ScopedRegistry registry(
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts]\n"
        "\"Tahoma (TrueType)\"=\"" + serif + "\"\n");
    AutoImageBitMap bitmap;
    bitmap.Create();
    // The font field is left at its default before Create, which resolves it and writes the path
    // of the chosen file back into the field.
    EXPECT_EQ(bitmap.fields.font.str(), serif);
  }
  {
    // With this font directory no table can be built, so Create stops before any name is looked
    // up, and the error names the key that was wanted.
    ScopedRegistry registry("", "/nonexistent/fonts");
    AutoImageBitMap bitmap;
    const auto raised = CatchRaised([&] { bitmap.Create(); });
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->GetError()->GetCode().str(), "C001");
    EXPECT_EQ(RaisedAttr(*raised, "name"), "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts");
    EXPECT_NE(RaisedAttr(*raised, "reason"), "(none)");
  }
}

TEST(AutoImageFontTable, AFontFileLibgdCannotReadIsW018) {
  // The name is in the table, so the lookup succeeds, and the failure comes only when libgd opens
  // the file.
  ScopedRegistry registry(
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts]\n"
      "\"Tahoma (TrueType)\"=\"missing/NoSuchFont.ttf\"\n");
  AutoImageBitMap bitmap;
  // A text to draw makes the renderer call libgd's text function with that font.
  bitmap.fields.text = "x";
  const auto raised = CatchRaised([&] { bitmap.Create(); });
  ASSERT_TRUE(raised);
  EXPECT_EQ(raised->GetError()->GetCode().str(), "W018");
  EXPECT_EQ(RaisedAttr(*raised, "gdfunc"), "gdImageStringFT");
  // gdImageStringFT reports a failure as a text, and that text must reach the error.
  EXPECT_NE(RaisedAttr(*raised, "error"), "");
  // A search from the end limited to position 0 tests for a prefix: the location has to begin with
  // "bitmap:".
  EXPECT_EQ(RaisedAttr(*raised, "location").rfind("bitmap:", 0), 0u);
}

// The image time is the engine's own file's: here the test program.
TEST(AutoImageTime, TheLastModifiedTimeIsTheEngineFilesAsAnHttpDate) {
  struct stat st;
  // The path is a link to the running program and stat follows it, so the time is that of the
  // program file and not of the link.
  ASSERT_EQ(stat("/proc/self/exe", &st), 0);
  // A date in this form, such as "Sun, 06 Nov 1994 08:49:37 GMT", takes 29 characters and the
  // closing zero, so 64 is ample.
  char expected[64];
  tm utc;
  // The format ends in a literal GMT, so the time has to be broken down in UTC; local time would
  // be wrong wherever the zone differs.
  gmtime_r(&st.st_mtime, &utc);
  strftime(expected, sizeof expected, "%a, %d %b %Y %H:%M:%S GMT", &utc);
  AutoImageBitMap bitmap;
  EXPECT_EQ(bitmap.GetLastModified().str(), expected);
}

class AutoImageInputs : public BitMapTest {};

TEST_F(AutoImageInputs, TrueOrFalseFieldsAreCheckedAfterLowerCasing) {
  CaptureStderr log;
  AutoImageBitMap bitmap;
  bitmap.fields.antialias = "TRUE";
  bitmap.fields.align_within_middle = "TRUE";
  bitmap.Create();
  // Create writes the checked values back into the fields, which is why they are read only after
  // the call.
  EXPECT_EQ(bitmap.fields.antialias.str(), "true");
  EXPECT_EQ(bitmap.fields.align_within_middle.str(), "false");
  EXPECT_NE(log.Text().find("Invalid parameter for autoimage: align_within_middle must be true or false!"),
            std::string::npos);
  EXPECT_EQ(log.Text().find("antialias must be"), std::string::npos);
  EXPECT_DOUBLE_EQ(bitmap.fields.angle, 0);
}

// No more than 4096 pixels a side and 2 megapixels in all: a larger canvas
// shrinks on both sides by one factor.
TEST_F(AutoImageInputs, EveryCanvasStaysWithinTheLimits) {
  // Each case pushes the size calculation towards another limit. The pads of 2147483647 are the
  // largest 32-bit value, so adding two of them to a text width must not wrap. The long turned
  // text grows in both directions, and the negative pads would take the canvas below one pixel.
  struct Case {
    const char* what;
    std::function<void(AutoImageFields&)> set;
  } cases[] = {
      {"huge pads", [](AutoImageFields& f) { f.xpad = 2147483647; f.ypad = 2147483647; }},
      {"the largest sides", [](AutoImageFields& f) { f.width = 4096; f.height = 4096; }},
      {"long text at the largest size, turned",
       [](AutoImageFields& f) { f.text = GStr(std::string(256, 'W').c_str()); f.font_size = 256; f.angle = 45; f.type = "button"; }},
      {"negative pads", [](AutoImageFields& f) { f.xpad = -1000; f.ypad = -1000; f.type = "box"; }},
      {"huge pads on a template", [](AutoImageFields& f) { f.xpad = 2147483647; f.type = "template"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Drawn drawn = Draw(c.set);
    // Ends the test here if nothing was drawn, as the size checks below read from the image.
    ASSERT_TRUE(drawn.image);
    EXPECT_GE(gdImageSX(drawn.image.get()), 1);
    EXPECT_LE(gdImageSX(drawn.image.get()), 4096);
    EXPECT_GE(gdImageSY(drawn.image.get()), 1);
    EXPECT_LE(gdImageSY(drawn.image.get()), 4096);
    // The product is formed in 64 bits, so a canvas far beyond the limits could not wrap around
    // into the allowed range.
    EXPECT_LE(int64_t{gdImageSX(drawn.image.get())} * gdImageSY(drawn.image.get()), 2 * 1024 * 1024);
  }
  const Drawn square = Draw([](AutoImageFields& f) { f.width = 4096; f.height = 4096; });
  // 4096 x 4096 is eight times the 2097152 pixels allowed, so both sides shrink by the square root
  // of 8: 4096 / 2.828 is about 1448.2. A side of 1448 gives 2096704 pixels, while 1449 would give
  // 2099601 and be too large.
  EXPECT_EQ(gdImageSX(square.image.get()), 1448) << "sqrt(2 Mi) a side";
  EXPECT_EQ(gdImageSY(square.image.get()), 1448);
}

TEST_F(AutoImageInputs, AHeldImageLockGivesW002) {
  // Declared outside the block so that the error outlives the lock and the bitmap; the checks run
  // when the lock is free again.
  std::unique_ptr<GFatalExc> raised;
  {
    const HeldImageLock held;
    AutoImageBitMap bitmap;
    // Another holder has the lock, so Create has to give up with an error rather than render
    // without it.
    raised = CatchRaised([&] { bitmap.Create(); });
  }
  ASSERT_TRUE(raised);
  EXPECT_EQ(raised->GetError()->GetCode().str(), "W002");
  EXPECT_EQ(RaisedAttr(*raised, "location").rfind("bitmap:", 0), 0u) << RaisedAttr(*raised, "location");
}

}  // namespace
