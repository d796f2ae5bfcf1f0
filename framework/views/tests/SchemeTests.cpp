/*
 * Checks what a scheme answers for names, metrics, fonts and colours, and which pixels its drawing
 * methods set. The drawing tests mostly build a Rig, open a UDrawPort on its view, draw with a
 * MarkedScheme and read the canvas back; as the scheme's colours differ by index, a pixel tells
 * which pen or brush was used. The application scheme, the current scheme and the control creators
 * are static state shared by the whole process, so a test that sets one puts it back to null
 * before it ends, or the next test would start with it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "framework/views/Controller.h"
#include "framework/views/DrawPort.h"
#include "framework/views/Scheme.h"
#include "framework/views/ScrollView.h"
#include "framework/views/Window.h"
#include "framework/views/tests/DrawFixture.h"

namespace scheme_test {

uint32_t rgbOf(const UColor& colour) { return colour.toRGB(); }

// A scheme whose colour i is a colour of its own, easy to tell apart on the canvas.
uint32_t markColor(int i) { return 0x100000u + uint32_t(i) * 0x010305u; }
// Colour 0 is 0x100000 and colour 7 is 0x100000 + 7 * 0x010305 = 0x171523. Red, green and blue all
// rise with the index, so two colours are not mixed up, and none that is probed equals the white
// of an empty canvas.
struct MarkedScheme : UScheme {
  MarkedScheme() {
    for (int i = 0; i < kColorCount; ++i) setColor(i, UColor::UColorFromRGB(markColor(i)));
  }
};

// A window whose device draws into a canvas, with a view over all of it.
struct Rig {
  // Members are initialised in the order they are declared, and the device takes the canvas's DC,
  // so the canvas has to stay ahead of it.
  DibCanvas canvas{64, 48};
  UWindow* window = new UWindow(URect(0, 0, 64, 48), nullptr);
  UView* view = new UView(URect(0, 0, 64, 48), "view");
  UPhysicalDrawDevice* device = new UPhysicalDrawDevice(canvas.dc());
  Rig() {
    window->setDrawDevice(device);
    window->addSubView(view);
  }
  // This body runs before the canvas member is destroyed, so the DC still exists while device and
  // window are released. The view is not released here because the window took it over in
  // addSubView.
  ~Rig() {
    device->release();
    window->release();
  }
};

TEST(UScheme, NameTablesCompareExactly) {
  // Function pointers let one loop serve the three tables. An index of -1 stands for a name that
  // must not be found; such a row skips the way back from index to name.
  struct Row {
    int (*lookup)(const char*);
    const char* (*name)(int);
    const char* text;
    int index;
  };
  const Row rows[] = {
      {&UScheme::colorIndexByName, &UScheme::colorName, "buttonface", 0},
      {&UScheme::colorIndexByName, &UScheme::colorName, "datafieldforeinactive", 14},
      {&UScheme::colorIndexByName, &UScheme::colorName, "tooltipback", 32},
      {&UScheme::colorIndexByName, &UScheme::colorName, "datafieldledback", 38},
      {&UScheme::colorIndexByName, &UScheme::colorName, "Buttonface", -1},
      {&UScheme::colorIndexByName, &UScheme::colorName, "", -1},
      {&UScheme::metricIndexByName, &UScheme::metricName, "margin", 0},
      {&UScheme::metricIndexByName, &UScheme::metricName, "scrollbarwidth", 6},
      {&UScheme::metricIndexByName, &UScheme::metricName, "columnheaderheight", 15},
      {&UScheme::metricIndexByName, &UScheme::metricName, "ScrollBarWidth", -1},
      {&UScheme::fontIndexByName, &UScheme::fontName, "message", 0},
      {&UScheme::fontIndexByName, &UScheme::fontName, "smallmonospaced", 8},
      {&UScheme::fontIndexByName, &UScheme::fontName, "smallsongpos", 13},
      {&UScheme::fontIndexByName, &UScheme::fontName, "Label", -1},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.lookup(row.text), row.index) << row.text;
    if (row.index >= 0) {
      EXPECT_STREQ(row.name(row.index), row.text);
    }
  }
  // A null name is answered like an unknown one and must not reach a string comparison.
  EXPECT_EQ(UScheme::colorIndexByName(nullptr), -1);
  // Going from index to name and back covers the whole colour table. It would also catch a name
  // used twice, since the lookup can return only one of the two indices.
  for (int i = 0; i < UScheme::kColorCount; ++i)
    EXPECT_EQ(UScheme::colorIndexByName(UScheme::colorName(i)), i);
}

TEST(UScheme, MetricsAndFontsBeforeAndAfterTheSystemIsTaken) {
  UScheme scheme;
  EXPECT_EQ(scheme.getMetric(6), 18);
  EXPECT_EQ(scheme.getMetric(15), 16);
  EXPECT_EQ(scheme.getMetric(1), 22);
  EXPECT_EQ(rgbOf(scheme.getTransparentColor()), 0xFFFFFFu);
  // 30 differs from the initial 16, so the later check notices if taking the system metrics sets
  // this entry or returns it to its starting value.
  scheme.setMetric(15, 30);
  scheme.takeSystemMetrics();
  EXPECT_EQ(scheme.getMetric(6), GetSystemMetrics(SM_CXHSCROLL));
  EXPECT_EQ(scheme.getMetric(15), 30) << "nothing else changes";
  EXPECT_STREQ(scheme.getFont(7).getFace(), "Courier New");
  EXPECT_EQ(scheme.getFont(6).getSize(), 16);
  EXPECT_EQ(scheme.getFont(6).getStyle(), int(UFont::kBold));
  EXPECT_EQ(scheme.getFont(9).getStyle(), 0);
}

// The same call fills the two scheme classes differently: the plain scheme takes its colours from
// the system, the grey one from the predefined colours. The rows are samples of each mapping.
TEST(UScheme, PensFollowTheSystemColoursAndTheGreyColumn) {
  UScheme scheme;
  scheme.takeSystemColors();
  const struct {
    int i, system;
  } rows[] = {{0, COLOR_BTNFACE}, {5, COLOR_3DDKSHADOW}, {12, COLOR_WINDOW},
              {27, COLOR_HIGHLIGHTTEXT}, {32, COLOR_INFOBK}, {34, COLOR_MENU}};
  for (const auto& row : rows) {
    // GetSysColor returns a COLORREF, which has blue in the high byte and red in the low one. The
    // comparison therefore uses toColorRef; toRGB would have red and blue exchanged.
    EXPECT_EQ(scheme.getPen(row.i).getColor().toColorRef(), GetSysColor(row.system)) << row.i;
    EXPECT_TRUE(scheme.getBrush(row.i).getColor().equals(scheme.getPen(row.i).getColor()));
  }
  // Not each entry has a system colour behind it: 35 and 38 get predefined colours in the plain
  // scheme as well.
  EXPECT_TRUE(scheme.getPen(35).getColor().equals(UColor::UColorPredefined(18)));
  EXPECT_TRUE(scheme.getPen(38).getColor().equals(UColor::UColorPredefined(0)));

  UGrayScheme gray;
  gray.takeSystemColors();
  const struct {
    int i, predefined;
  } grays[] = {{0, 7}, {4, 1}, {8, 9}, {24, 19}, {25, 12}, {31, 19}, {32, 25}, {36, 9}};
  for (const auto& row : grays)
    EXPECT_TRUE(gray.getBrushColor(row.i).equals(UColor::UColorPredefined(row.predefined)))
        << row.i;
  EXPECT_TRUE(gray.isKindOf("UScheme"));
}

TEST(UScheme, ThemeAttributesAndSkinColoursWithFallbacks) {
  UScheme scheme;
  scheme.takeSystemColors();
  const UColor red = UColor::UColorFromRGB(0xFF0000);
  const UColor green = UColor::UColorFromRGB(0x00FF00);
  // Only the first and the last entry are expected to take effect, on colours 0 and 33. The others
  // miss by letter case, by prefix, by an unknown name or by having no prefix, and colour 6
  // keeping the system's window frame colour shows that they are skipped without harm to the rest.
  const UColorThemeAttribute theme[] = {
      {"scheme.buttonface", red}, {"scheme.Frame", green}, {"schemes.frame", green},
      {"scheme.nosuch", green},   {"frame", green},        {"scheme.tooltipfore", green}};
  scheme.loadFromColorTheme(theme, 6);
  EXPECT_TRUE(scheme.areColorsFromSkin());
  EXPECT_EQ(rgbOf(scheme.getPen(0).getColor()), 0xFF0000u);
  EXPECT_EQ(rgbOf(scheme.getBrushColor(0)), 0xFF0000u);
  EXPECT_EQ(rgbOf(scheme.getBrushColor(33)), 0x00FF00u);
  EXPECT_EQ(scheme.getBrushColor(6).toColorRef(), GetSysColor(COLOR_WINDOWFRAME));
  EXPECT_EQ(scheme.skinColorCount(), 0) << "theme names are no skin colours";

  // Setting the same name again replaces its colour, so the count stays at 1 and red is what the
  // lookup finds.
  scheme.setNamedColor("rolloverButton", green);
  scheme.setNamedColor("rolloverButton", red);
  EXPECT_EQ(scheme.skinColorCount(), 1);
  UColor out;
  EXPECT_TRUE(scheme.getColorByName("rolloverButton", out));
  EXPECT_EQ(rgbOf(out), 0xFF0000u);
  EXPECT_FALSE(scheme.getColorByName("rolloverbutton", out));
  EXPECT_FALSE(scheme.getColorByName("buttonface", out)) << "table names are not searched";
  // Each of the three getters takes the named colour if there is one and otherwise its own kind of
  // fallback: a brush index, a predefined index or an RGB value. The last call uses a name that
  // exists, to show that the fallback is then ignored.
  scheme.getColorOrBrushColor("missing", 33, out);
  EXPECT_EQ(rgbOf(out), 0x00FF00u);
  scheme.getColorOrPredefined("missing", 18, out);
  EXPECT_TRUE(out.equals(UColor::UColorPredefined(18)));
  scheme.getColorOrRGB("missing", 0x123456, out);
  EXPECT_EQ(rgbOf(out), 0x123456u);
  scheme.getColorOrRGB("rolloverButton", 0x123456, out);
  EXPECT_EQ(rgbOf(out), 0xFF0000u);

  // A copy has entries of its own.
  UScheme* copy = static_cast<UScheme*>(scheme.clone());
  // Changing the copy and then asking the original tells shared entries from separate ones: with a
  // shared list the original would now answer green.
  copy->setNamedColor("rolloverButton", green);
  scheme.getColorOrRGB("rolloverButton", 0, out);
  EXPECT_EQ(rgbOf(out), 0xFF0000u);
  EXPECT_TRUE(copy->areColorsFromSkin());
  copy->release();

  // The colours hold while a skin gave them, and follow the system again after a reset.
  UScheme::setApplicationScheme(&scheme);
  UControllerHooks().systemColorsChanged();
  EXPECT_EQ(rgbOf(scheme.getBrushColor(0)), 0xFF0000u);
  scheme.resetToSystem();
  EXPECT_FALSE(scheme.areColorsFromSkin());
  EXPECT_EQ(scheme.skinColorCount(), 0);
  // Red is put in so that the following notification has something to overwrite. A colour set this
  // way does not count as coming from a skin, so the scheme goes back to the system's button face.
  scheme.setColor(0, red);
  UControllerHooks().systemColorsChanged();
  EXPECT_EQ(scheme.getBrushColor(0).toColorRef(), GetSysColor(COLOR_BTNFACE));
  // The scheme is a local variable and must be taken out before the function ends, or the static
  // pointer would outlive it.
  UScheme::setApplicationScheme(nullptr);
}

// The current scheme wins while it is set, and the application's answers once it is null. Neither
// view is in a window, so the child's question ends at its parent, the root, which has to answer
// with the scheme in force at that moment.
TEST(UScheme, TheCurrentSchemeStandsInForTheApplicationsAndRootsAnswerIt) {
  UScheme* application = new UScheme;
  UScheme* current = new UScheme;
  UScheme::setApplicationScheme(application);
  EXPECT_EQ(UScheme::getCurrent(), application);
  UScheme::setCurrent(current);
  EXPECT_EQ(UScheme::getCurrent(), current);
  UView parent(URect(0, 0, 10, 10), "parent");
  UView* child = new UView(URect(0, 0, 5, 5), "child");
  parent.addSubView(child);
  EXPECT_EQ(child->getScheme(), current);
  UScheme::setCurrent(nullptr);
  EXPECT_EQ(child->getScheme(), application);
  UScheme::setApplicationScheme(nullptr);
  // Both static pointers are null by now, so the releases leave nothing pointing at a deleted
  // scheme.
  application->release();
  current->release();
  EXPECT_EQ(UScheme::getCurrent(), nullptr);
}

// (element, x, y, colour index or -1 for the white canvas)
struct Probe {
  int x, y, color;
};

// The label and the position go into the message, because the same check runs for many elements
// and a bare colour mismatch would not tell which one failed.
void expectPixels(const DibCanvas& canvas, const char* what, std::initializer_list<Probe> probes) {
  for (const Probe& p : probes) {
    const uint32_t want = p.color < 0 ? 0xFFFFFFu : markColor(p.color);
    EXPECT_EQ(canvas.at(p.x, p.y), want) << what << " at (" << p.x << ", " << p.y << ")";
  }
}

TEST(UScheme, StrokeElementsOnADib) {
  Rig rig;
  MarkedScheme scheme;
  // Metric 6 is the scroll bar width, and drawFrame takes the size of its corner cut from it.
  // Setting 8 keeps the expected pixels independent of the default 18.
  scheme.setMetric(6, 8);
  UDrawPort port(rig.view);
  // Right and bottom are exclusive, so the outermost pixels are column 19 and row 11, and the
  // inner ring is at 1, 18 and 10.
  const URect r(0, 0, 20, 12);
  const struct {
    int type;
    std::initializer_list<Probe> probes;
  } table[] = {
      // frame: pen 8 left and top, pen 7 bottom and right, then the inner pens 6 and 8
      {0, {{0, 5, 8}, {10, 0, 8}, {10, 11, 7}, {19, 5, 7}, {1, 5, 6}, {10, 1, 6}, {10, 10, 8},
           {18, 5, 8}, {10, 5, -1}}},
      // button: 4 and 5 outside, 2 and 3 inside, brush 0 filled
      {4, {{0, 5, 4}, {10, 0, 4}, {10, 11, 5}, {19, 5, 5}, {1, 5, 2}, {10, 1, 2}, {10, 10, 3},
           {18, 5, 3}, {10, 5, 0}}},
      // pushed: the sunken look
      {5, {{0, 5, 3}, {10, 0, 3}, {10, 11, 4}, {19, 5, 4}, {1, 5, 5}, {10, 10, 2}, {10, 5, 0}}},
      {6, {{10, 5, 1}}},
      {7, {{10, 5, 12}, {0, 5, 8}}},
      {8, {{10, 5, 18}, {0, 5, 8}}},
      {10, {{10, 5, 0}, {0, 5, 5}, {19, 5, 5}, {10, 11, 5}}},
      // top tabs: selected, then with the base line
      {13, {{0, 5, 4}, {10, 0, 4}, {18, 5, 3}, {19, 6, 5}, {10, 5, 17}, {10, 10, 17}, {0, 0, 17}}},
      {14, {{10, 10, 4}, {10, 5, 17}}},
      // bottom tabs
      {15, {{0, 5, 4}, {10, 11, 5}, {19, 5, 5}, {10, 10, 3}, {18, 5, 3}, {10, 0, 17}}},
      {16, {{10, 0, 3}, {10, 1, 5}, {10, 5, 17}}},
      {18, {{10, 5, -1}, {0, 0, -1}}},
  };
  for (const auto& row : table) {
    // Without clearing, a pixel left by the previous type could satisfy a probe. It also gives
    // type 18 its meaning: the call succeeds and the probed pixels stay white.
    rig.canvas.clear();
    EXPECT_TRUE(scheme.drawStandardElement(port, r, row.type, nullptr));
    expectPixels(rig.canvas, ("type " + std::to_string(row.type)).c_str(), row.probes);
  }

  // The corner cut leaves the square where two bars meet (s = 8).
  rig.canvas.clear();
  // The cut leaves out the 8 by 8 square from (32, 22) to (39, 29). The edge goes around it, along
  // column 40 - 8 - 1 = 31 and row 30 - 8 - 1 = 21. Drawn without the cut, the outline runs
  // through the corner and column 31 stays blank.
  scheme.drawFrame(port, URect(0, 0, 40, 30), true);
  expectPixels(rig.canvas, "cut",
               {{35, 29, -1}, {31, 25, 7}, {35, 21, 7}, {39, 10, 7}, {20, 29, 7}, {39, 25, -1}});
  rig.canvas.clear();
  scheme.drawFrame(port, URect(0, 0, 40, 30), false);
  expectPixels(rig.canvas, "uncut", {{35, 29, 7}, {39, 25, 7}, {31, 25, -1}});

  rig.canvas.clear();
  // The shape of the rectangle decides the direction: 20 by 4 gives two rows, 4 by 20 gives two
  // columns, with pen 7 first and pen 8 next to it.
  scheme.drawSeparatorLine(port, URect(0, 0, 20, 4));
  scheme.drawSeparatorLine(port, URect(30, 0, 34, 20));
  expectPixels(rig.canvas, "separator lines",
               {{10, 0, 7}, {10, 1, 8}, {10, 2, -1}, {30, 10, 7}, {31, 10, 8}, {32, 10, -1}});
  rig.canvas.clear();
  scheme.drawSeparatorBar(port, URect(0, 0, 20, 6), false);
  scheme.drawSeparatorBar(port, URect(30, 0, 50, 6), true);
  expectPixels(rig.canvas, "separator bars",
               {{0, 2, 16}, {10, 0, 16}, {10, 5, 15}, {19, 3, 15}, {10, 2, 17}, {30, 3, 16},
                {49, 2, 15}, {40, 2, 17}});
}

TEST(UScheme, TickAndBar) {
  Rig rig;
  MarkedScheme scheme;
  UDrawPort port(rig.view);
  // Slanted lines leave out their last pixel, so the end points at x 8 stay blank.
  scheme.drawTick(port, URect(0, 0, 10, 10), UColor::UColorPredefined(0));
  PixelSet tick = rig.canvas.marked();
  // The same stroke three times, each one row lower: down from (1, 3) to (3, 5), then up to (7,
  // 1). The tick is 7 columns wide, and (10 - 7) / 2 = 1 puts its first column at x 1.
  const PixelSet strokes = {{1, 3}, {2, 4}, {3, 5}, {4, 4}, {5, 3}, {6, 2}, {7, 1},
                            {1, 4}, {2, 5}, {3, 6}, {4, 5}, {5, 4}, {6, 3}, {7, 2},
                            {1, 5}, {2, 6}, {3, 7}, {4, 6}, {5, 5}, {6, 4}, {7, 3}};
  EXPECT_EQ(tick, strokes);
  rig.canvas.clear();
  scheme.drawTick(port, URect(20, 10, 31, 21), UColor::UColorPredefined(0));
  tick = rig.canvas.marked();
  // The set has to hold something before its first and last elements are read. It is ordered by x,
  // so these are the leftmost and rightmost columns, 20 + 2 = 22 and 22 + 6 = 28.
  ASSERT_FALSE(tick.empty());
  EXPECT_EQ(tick.begin()->first, 22) << "x = left + (11 - 7) / 2";
  EXPECT_EQ(tick.rbegin()->first, 28);

  rig.canvas.clear();
  UBrush given(UColor::UColorFromRGB(0x0000FF));
  // A negative fraction means there is no progress to show: the whole bar gets colour 17, and
  // neither the given brush nor the text appears.
  scheme.drawBar(port, URect(0, 0, 60, 10), -1.0f, "text", given, scheme.getFont(4));
  EXPECT_EQ(rig.canvas.marked(), rectPixels(0, 0, 60, 10));
  for (int x : {0, 30, 59})
    for (int y : {0, 5, 9}) EXPECT_EQ(rig.canvas.at(x, y), markColor(17)) << "no text";
  rig.canvas.clear();
  // Half of 60 is 30, so columns 0 to 29 have the given brush and 30 to 59 have colour 12. Column
  // 60 lies outside the exclusive right edge.
  scheme.drawBar(port, URect(0, 0, 60, 10), 0.5f, nullptr, given, scheme.getFont(4));
  EXPECT_EQ(rig.canvas.at(0, 5), 0x0000FFu);
  EXPECT_EQ(rig.canvas.at(29, 9), 0x0000FFu);
  EXPECT_EQ(rig.canvas.at(30, 0), markColor(12));
  EXPECT_EQ(rig.canvas.at(59, 9), markColor(12));
  EXPECT_EQ(rig.canvas.at(60, 5), 0xFFFFFFu);
}

TEST(UScheme, ABarAwayFromTheLeftEdgeSplitsWithinItself) {
  Rig rig;
  MarkedScheme scheme;
  UDrawPort port(rig.view);
  UBrush given(UColor::UColorFromRGB(0x0000FF));
  // The bar is 40 wide and starts at 20, so the split belongs at 20 + 20 = 40. A bar starting at x
  // 0, as in the test before, cannot show whether the left edge is added.
  scheme.drawBar(port, URect(20, 0, 60, 10), 0.5f, nullptr, given, scheme.getFont(4));
  EXPECT_EQ(rig.canvas.at(19, 5), 0xFFFFFFu) << "nothing left of the bar";
  EXPECT_EQ(rig.canvas.at(20, 5), 0x0000FFu);
  EXPECT_EQ(rig.canvas.at(39, 5), 0x0000FFu);
  EXPECT_EQ(rig.canvas.at(40, 5), markColor(12));
  EXPECT_EQ(rig.canvas.at(59, 5), markColor(12));
}

TEST(UScheme, FrameControlEqualsTheSystemsWithWhiteTransparent) {
  const struct {
    unsigned type, state;
  } rows[] = {{DFC_MENU, DFCS_MENUCHECK}, {DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED},
              {DFC_SCROLL, DFCS_SCROLLUP}};
  for (const auto& row : rows) {
    Rig rig;
    // A green ground tells the two cases apart: where the system's picture is white, the green has
    // to show through, and a white pixel drawn there would be noticed.
    rig.canvas.clear(0x00FF00);
    UDrawPort port(rig.view);
    drawFrameControl(port, URect(10, 5, 26, 21), row.type, row.state);

    DibCanvas reference(16, 16);
    RECT whole{0, 0, 16, 16};
    DrawFrameControl(reference.dc(), &whole, row.type, row.state);
    // Counts the pixels that are not white, because a blank reference would otherwise let the
    // comparison pass without showing anything.
    int drawn = 0;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        const uint32_t want = reference.at(x, y);
        const uint32_t got = rig.canvas.at(10 + x, 5 + y);
        EXPECT_EQ(got, want == 0xFFFFFFu ? 0x00FF00u : want) << row.type << " (" << x << ", " << y << ")";
        if (want != 0xFFFFFFu) ++drawn;
      }
    }
    EXPECT_GT(drawn, 0);
    EXPECT_EQ(rig.canvas.at(9, 5), 0x00FF00u);
  }
}

// A scroll view's frame comes from the window's scheme: the sunken frame (its corner cut when
// both bars are there) or the plain one-pixel outline in pen 5; the client draws inside.
UView* scrollBar(int kind, const URect& rect, int, CmObject*, const char*) {
  // Answers for scroll bars only; null tells the caller that this creator has nothing for the kind
  // asked for.
  return kind == kScrollBarControl ? new UView(rect, "bar") : nullptr;
}

TEST(UScheme, ScrollViewFramesAreDrawnThroughTheScheme) {
  auto* scheme = new MarkedScheme;
  // With bars 8 wide the cut corner of the frame, which spans 4 to 59 and 4 to 43, has its edges
  // at column 60 - 8 - 1 = 51 and row 44 - 8 - 1 = 35. These are the probes of the row with both
  // bars.
  scheme->setMetric(6, 8);
  UScheme::setApplicationScheme(scheme);
  UScheme::setStandardControlCreator(kScrollBarControl, &scrollBar);
  struct Case {
    uint32_t style;
    std::initializer_list<Probe> probes;
  };
  const Case cases[] = {
      {UScrollView::kSunkenFrame,
       {{4, 20, 8}, {20, 4, 8}, {20, 43, 7}, {59, 20, 7}, {59, 43, 7}, {5, 20, 6}, {20, 42, 8}}},
      {UScrollView::kSunkenFrame | UScrollView::kHorizontalBar | UScrollView::kVerticalBar,
       {{4, 20, 8}, {20, 43, 7}, {59, 20, 7}, {59, 43, -1}, {51, 38, 7}, {55, 35, 7}}},
      {UScrollView::kPlainFrame, {{4, 20, 5}, {20, 4, 5}, {59, 20, 5}, {20, 43, 5}, {5, 20, -1}}},
      {0, {{4, 20, -1}, {20, 4, -1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    // The rig belongs to one round of the loop, so its window and views are gone before the
    // creator and the scheme are taken away below.
    Rig rig;
    // With kNoBackground the inside is left unpainted, so the probes that expect the white canvas
    // can tell the frame from a fill.
    auto* view = new UScrollView(URect(4, 4, 60, 44), c.style | UScrollView::kNoBackground, 0,
                                 new UView(URect(0, 0, 10, 10), "content"));
    rig.view->addSubView(view);
    rig.window->open();
    rig.window->draw(URect(0, 0, 64, 48));
    expectPixels(rig.canvas, "scroll view", c.probes);
  }
  UScheme::setStandardControlCreator(kScrollBarControl, nullptr);
  UScheme::setApplicationScheme(nullptr);
  scheme->release();
}

}  // namespace scheme_test
