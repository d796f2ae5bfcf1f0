/*
 * Checks the drawing context by its visible results: the tests draw into small offscreen contexts,
 * read the pixels back and compare them with fixed colours or with plain GDI output. Others count
 * the pens made, look at which font object is in use, or draw into a buffer of no size. Contexts
 * are reference counted and released by hand, so pixels have to be read before the release.
 */
#include "editor/toolkit/tests/ToolkitTestKit.h"

#include <cstring>

namespace drawcontexttest {
using namespace kgtest;

constexpr ViewColor kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255};

class DrawContextTest : public ToolkitTest {};

struct RectCase {
  int32_t style;
  ViewPoint probe;
  uint32_t expected;
};

// Style 0 draws only the outline, 1 only the fill, 2 both. A rectangle from 0 to 10 covers pixels
// 0 to 9, so probes at 10 must stay black; the buffer is 12 wide to leave room for them.
TEST_F(DrawContextTest, DrawRectStylesAsPixels) {
  const uint32_t red = rgbOf(kRed), green = rgbOf(kGreen), black = 0;
  const RectCase cases[] = {
      {0, {0, 0}, red},   {0, {9, 0}, red},     {0, {9, 9}, red},     {0, {0, 9}, red},
      {0, {5, 5}, black}, {0, {10, 5}, black},  {0, {5, 10}, black},  {1, {0, 0}, green},
      {1, {9, 9}, green}, {1, {10, 9}, black},  {1, {9, 10}, black},  {2, {0, 0}, red},
      {2, {9, 9}, red},   {2, {5, 5}, green},   {2, {10, 10}, black},
  };
  for (const RectCase& c : cases) {
    auto* context = new KgOffscreenContext(nullptr, 12, 12, kgcolor::black);
    context->setFrameColor(kRed);
    context->setFillColor(kGreen);
    context->drawRect(ViewRect(0, 0, 10, 10), c.style);
    EXPECT_EQ(readPixels(context).at(c.probe.x, c.probe.y), c.expected)
        << "style " << c.style << " at " << c.probe.x << "," << c.probe.y;
    context->release();
  }
}

// The same text drawn with plain GDI calls into a second buffer of the same size.
Pixels referenceText(const char* text, const RECT& rect, HFONT font) {
  auto* reference = new KgOffscreenContext(nullptr, 80, 20, kgcolor::black);
  HDC dc = reference->deviceContext();
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
  // DrawTextA takes a rectangle it may write to, so it gets a copy.
  RECT r = rect;
  DrawTextA(dc, text, -1, &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
  // The font belongs to the caller and must not stay selected in a context that is about to be
  // released.
  SelectObject(dc, old);
  Pixels p = readPixels(reference);
  reference->release();
  return p;
}

// The drawn text must equal the reference whose rectangle starts at 1 and differ from the one
// starting at 0.
TEST_F(DrawContextTest, LeftAlignedTextStartsOnePixelInAndKeepsAmpersands) {
  auto* context = new KgOffscreenContext(nullptr, 80, 20, kgcolor::black);
  context->setFont(fontNormal, 0, -1);
  context->setFontColor(kgcolor::white);
  context->drawString("A&B x", ViewRect(0, 0, 80, 20), false, 0);
  const Pixels drawn = readPixels(context);
  context->release();
  const Pixels shifted = referenceText("A&B x", RECT{1, 0, 80, 20}, fontNormal->gdiFont());
  const Pixels unshifted = referenceText("A&B x", RECT{0, 0, 80, 20}, fontNormal->gdiFont());
  EXPECT_EQ(drawn.data, shifted.data);
  EXPECT_NE(drawn.data, unshifted.data);
  int lit = 0;
  // Counts pixels that are not black, ignoring the top byte. Without this, two blank buffers would
  // also pass as equal.
  for (uint32_t px : drawn.data) lit += (px & 0xFFFFFF) != 0;
  EXPECT_GT(lit, 20);
}

TEST_F(DrawContextTest, PensAreMadeOnlyForRealChanges) {
  auto* context = new KgOffscreenContext(nullptr, 4, 4, kgcolor::black);
  context->setFrameColor(kRed);
  // The counter belongs to the class, not to this context, so only differences from this starting
  // value mean anything.
  const int before = KgDrawContext::pensMade();
  context->setFrameColor(kRed);
  EXPECT_EQ(KgDrawContext::pensMade(), before);
  // Only the alpha differs, and that already counts as a new colour: one more pen.
  context->setFrameColor(ViewColor{255, 0, 0, 10});
  EXPECT_EQ(KgDrawContext::pensMade(), before + 1);
  // The width is 1 from the start, so this makes no pen; the change to 2 below makes the second.
  context->setLineWidth(1);
  EXPECT_EQ(KgDrawContext::pensMade(), before + 1);
  context->setLineWidth(2);
  EXPECT_EQ(KgDrawContext::pensMade(), before + 2);
  context->release();
}

TEST_F(DrawContextTest, FontsAreSharedUnlessSizeOrStyleDiffer) {
  auto* context = new KgOffscreenContext(nullptr, 4, 4, kgcolor::black);
  // Size 0 and style -1 leave the font's own values, so the very same object is used. Asking for
  // size 14 gives another object with the same name.
  context->setFont(fontNormal, 0, -1);
  EXPECT_EQ(context->font(), fontNormal);
  context->setFont(fontNormal, 14, -1);
  ASSERT_NE(context->font(), fontNormal);
  EXPECT_STREQ(context->font()->name(), "Arial");
  EXPECT_EQ(context->font()->fontSize(), 14);
  EXPECT_EQ(context->font()->style(), 0);
  context->release();

  KgFontDesc desc("Arial", 12);
  HFONT first = desc.gdiFont();
  // Asking twice without a change returns the same handle.
  EXPECT_EQ(desc.gdiFont(), first);
  desc.setName("A face name that is much longer than thirty-one characters");
  // LOGFONTA has room for 32 characters including the end, so the long name is cut to 31. The
  // check also shows that a new name reaches the GDI font.
  LOGFONTA lf{};
  GetObjectA(desc.gdiFont(), sizeof lf, &lf);
  EXPECT_EQ(std::strlen(lf.lfFaceName), 31u);
}

// GetTextFaceA names the face GDI really picked, not the one asked for. Arial must match exactly,
// while for Symbol any name will do and the answer is only printed.
TEST_F(DrawContextTest, BuiltInFontsResolveUnderTheirNames) {
  HDC dc = CreateCompatibleDC(nullptr);
  char face[LF_FACESIZE] = "";
  HGDIOBJ old = SelectObject(dc, fontNormal->gdiFont());
  GetTextFaceA(dc, sizeof face, face);
  const std::string arial = face;
  SelectObject(dc, fontSymbol->gdiFont());
  GetTextFaceA(dc, sizeof face, face);
  const std::string symbol = face;
  SelectObject(dc, old);
  DeleteDC(dc);
  std::printf("Arial resolves to \"%s\", Symbol to \"%s\"\n", arial.c_str(), symbol.c_str());
  EXPECT_EQ(arial, "Arial");
  EXPECT_FALSE(symbol.empty());
}

// Drawing into a context of 0 by 0 has no pixels to compare; the calls only have to return, and
// the clip must be empty.
TEST_F(DrawContextTest, AnEmptyOffscreenIsValid) {
  auto* context = new KgOffscreenContext(nullptr, 0, 0, kgcolor::black);
  ViewRect clip;
  context->clipRect(clip);
  EXPECT_EQ(clip, ViewRect(0, 0, 0, 0));
  context->drawRect(ViewRect(0, 0, 10, 10), 2);
  context->drawString("x", ViewRect(0, 0, 10, 10));
  context->release();
}

TEST_F(DrawContextTest, CopiesHonourTheDrawingOffset) {
  auto* source = new KgOffscreenContext(nullptr, 20, 20, kgcolor::black);
  source->setFillColor(kGreen);
  source->drawRect(ViewRect(5, 5, 10, 10), 1);
  auto* dest = new KgOffscreenContext(nullptr, 20, 20, kgcolor::black);
  dest->setOffset(ViewPoint(2, 3));
  // Takes the green square at 5, 5 to the destination's 0, 0, which the offset moves to 2, 3. Its
  // five pixels each way end at 6, 7, so 7, 8 is still black.
  source->copyTo(dest, ViewRect(0, 0, 5, 5), 5, 5);
  Pixels p = readPixels(dest);
  EXPECT_EQ(p.at(2, 3), rgbOf(kGreen));
  EXPECT_EQ(p.at(6, 7), rgbOf(kGreen));
  EXPECT_EQ(p.at(7, 8), 0u);
  source->release();
  dest->release();
}

}  // namespace drawcontexttest
