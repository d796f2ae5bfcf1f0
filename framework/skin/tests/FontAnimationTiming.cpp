// Timing figures of bitmap-font text and film-strip animation steps: measuring and drawing a
// 1,000-character string (every glyph drawn, and clipped to a 640-pixel line), wrapped drawing,
// and a film-strip step with its frame drawn. Not a test: it prints figures (run it from the
// folder holding bmps/). Target under Wine: the 1,000-character string under 1 ms.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/io/MemoryStream.h"
#include "framework/skin/Animations.h"
#include "framework/skin/BitmapFont.h"
#include "framework/skin/DIBitmap.h"
#include "framework/skin/FilmStrip.h"
#include "framework/skin/tests/BmpFixtures.h"
#include "framework/views/DrawDevice.h"

namespace font_animation_timing {

// Returns the mean wall time of one call of body, repeated so that the clock's resolution matters
// less. The steady clock is used because it cannot be set back during a run. runs must be above
// zero, since the total is divided by it: 50 ms over 2000 runs gives 0.025.
template <typename Body>
double millisecondsPerRun(int runs, Body body) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) body();
  const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
  return spent.count() / runs;
}

// Returns null when the fixture yields no bytes; otherwise the caller owns the bitmap and releases
// it. The bytes and the stream over them end with this call, so the bitmap must not read from the
// stream later.
UDIBitmap* loadPicture(const char* name) {
  std::vector<uint8_t> bytes = readFixture(name);
  if (bytes.empty()) return nullptr;
  FMemoryStream stream(bytes.data(), int32_t(bytes.size()));
  return new UDIBitmap(stream, 0);
}

// A memory context over a 32-bit DIB section of that size.
struct Canvas {
  Canvas(int32_t width, int32_t height)
      : bitmap(UBitmap::createDibSection(width, height)), dc(CreateCompatibleDC(nullptr)) {
    old = SelectObject(dc, bitmap->getHandle());
  }
  // The old bitmap goes back into the context first, because GDI does not delete a bitmap that is
  // still selected into one.
  ~Canvas() {
    SelectObject(dc, old);
    DeleteDC(dc);
    bitmap->release();
  }
  UBitmap* bitmap;
  HDC dc;
  HGDIOBJ old;
};

}  // namespace font_animation_timing

int main() {
  using namespace font_animation_timing;
  UDIBitmap* glyphs = loadPicture("glyphs-extended.bmp");
  UDIBitmap* frames = loadPicture("frames-4.bmp");
  if (!glyphs || !frames) {
    std::fputs("bmps/glyphs-extended.bmp or bmps/frames-4.bmp is missing\n", stderr);
    return 1;
  }
  UBitmapFont* font = createBitmapFont(glyphs, "extended", 20, 0);
  std::string text;
  const char* set = UBitmapFont::characterSet("extended");
  // One character in seven is a space, which gives the wrapped drawing its break points. 37 and
  // 216 share no factor, so the index runs through all 216 positions before it repeats: 0, 37, 74,
  // and after the first space 7 * 37 = 259, giving 43. The set has to hold at least 216
  // characters.
  for (int i = 0; i < 1000; ++i) text += i % 7 == 6 ? ' ' : set[(i * 37) % 216];

  {
    Canvas canvas(8200, 16);
    // Declared after the canvas, so it is destroyed before the context it draws on.
    UPhysicalDrawDevice device(canvas.dc);
    const double measure = millisecondsPerRun(2000, [&] { (void)font->getStringWidth(text.c_str()); });
    const double all =
        millisecondsPerRun(50, [&] { font->drawString(text.c_str(), device, UPoint(0, 0), 0); });
    device.setClipRect(URect(0, 0, 640, 16));
    const double clipped = millisecondsPerRun(
        200, [&] { font->drawText(text.c_str(), device, URect(0, 0, 640, 16), UBitmapFont::kLeft, 0, 0); });
    std::printf(
        "1,000-character string: measured %8.4f ms   drawn whole (8,000 px) %8.3f ms   "
        "on a 640-px line %8.3f ms\n",
        measure, all, clipped);
  }
  {
    Canvas canvas(640, 480);
    UPhysicalDrawDevice device(canvas.dc);
    const double wrapped = millisecondsPerRun(20, [&] {
      font->drawText(text.c_str(), device, URect(0, 0, 640, 480),
                     UBitmapFont::kWordWrap | UBitmapFont::kLeft | UBitmapFont::kTop, 0, 0);
    });
    std::printf("1,000-character string wrapped into 640 x 480: %8.3f ms\n", wrapped);
  }
  {
    Canvas canvas(64, 64);
    UPhysicalDrawDevice device(canvas.dc);
    UFilmStrip* strip = new UFilmStrip(frames, 4, 1, 40, 0);
    UFilmStripAnimation animation(nullptr, strip);
    animation.setFlags(0x31);  // ping-pong, repeat
    animation.prepare();
    const URect area(0, 0, 64, 64);
    // A lone step is short, hence the many more runs; the difference between the two figures is
    // the cost of drawing.
    const double stepOnly = millisecondsPerRun(100000, [&] { animation.step(); });
    const double stepAndDraw = millisecondsPerRun(5000, [&] {
      animation.step();
      animation.draw(&device, area, area);
    });
    std::printf("film-strip step %8.5f ms   step with its frame drawn %8.4f ms\n", stepOnly, stepAndDraw);
    strip->release();
  }
  font->release();
  glyphs->release();
  frames->release();
  return 0;
}
