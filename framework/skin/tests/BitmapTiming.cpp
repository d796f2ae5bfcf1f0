// Timing figures of the bitmap code: the software blend and the disabled look from 32 x 32 to
// 512 x 512, decoding a 1024 x 768 32-bit BMP, and copyRotated per frame. Not a test: it prints
// figures (run it from the folder holding bmps/). Targets under Wine: a 512 x 512 blend under
// 5 ms, the BMP under 10 ms.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "framework/io/MemoryStream.h"
#include "framework/skin/DIBitmap.h"
#include "framework/skin/tests/BmpFixtures.h"
#include "framework/views/DrawDevice.h"

namespace bitmap_timing {

template <typename Body>
double millisecondsPerRun(int runs, Body body) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) body();
  const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
  return spent.count() / runs;
}

}  // namespace bitmap_timing

int main() {
  using namespace bitmap_timing;
  UBitmap::forceImageLibraryMissing(true);
  for (int size : {32, 64, 128, 256, 512}) {
    UBitmap* canvas = UBitmap::createDibSection(size, size);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, canvas->getHandle());
    UPhysicalDrawDevice device(dc);
    UDIBitmap picture(UPoint(size, size), 32, nullptr);
    picture.fill(UColor(0x4000, 0x8000, 0xC000));
    picture.setAllAlpha(128);
    picture.premultiplyAlpha();
    const URect area(0, 0, size, size);
    const double blend = millisecondsPerRun(20, [&] { picture.drawAlpha(device, area, area, 200); });
    const double disabled = millisecondsPerRun(20, [&] { picture.draw(device, area, area, 5); });
    std::printf("%4d x %-4d software blend %8.3f ms   disabled look %8.3f ms\n", size, size, blend,
                disabled);
    SelectObject(dc, old);
    DeleteDC(dc);
    canvas->release();
  }
  std::vector<uint8_t> bytes = readFixture("large32.bmp");
  if (bytes.empty()) {
    std::fputs("bmps/large32.bmp is missing\n", stderr);
    return 1;
  }
  auto decodeOnce = [&] {
    FMemoryStream stream(bytes.data(), int32_t(bytes.size()));
    UDIBitmap loaded(stream, 0);
  };
  // Fresh pixel memory each time: the first touch of its pages, then the decoder's own work.
  double fresh = 0, section = 0;
  for (int i = 0; i < 10; ++i) {
    UDIBitmap::releaseRecycledPixels();
    fresh += millisecondsPerRun(1, decodeOnce);
    UDIBitmap::releaseRecycledPixels();
    section += millisecondsPerRun(1, [] {
      UDIBitmap empty(UPoint(1024, 768), 32, nullptr);
      std::memset(empty.getBits(), 1, size_t(empty.getRowBytes()) * 768);
    });
  }
  const double decode = millisecondsPerRun(10, decodeOnce);
  UDIBitmap large(UPoint(1024, 768), 32, nullptr);
  const double premultiply = millisecondsPerRun(10, [&] { large.premultiplyAlpha(); });
  std::printf("1024 x 768 32-bit BMP decoded in %.3f ms (pixels of the last one kept)\n", decode);
  std::printf("  into fresh pixel memory %.3f ms, of which a fresh section written once %.3f ms; "
              "premultiply %.3f ms\n",
              fresh / 10, section / 10, premultiply);
  UDIBitmap source(UPoint(128, 128), 32, nullptr);
  UDIBitmap frame(UPoint(128, 128), 32, nullptr);
  double angle = 0;
  const double rotate = millisecondsPerRun(50, [&] {
    UDIBitmap::copyRotated(frame, source, angle);
    angle += 0.05;
  });
  std::printf("copyRotated 128 x 128: %.3f ms a frame\n", rotate);
  UBitmap::releaseBlendBuffers();
  UDIBitmap::releaseRecycledPixels();
  return 0;
}
