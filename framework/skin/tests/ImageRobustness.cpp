// Drops random files named as images on custom images: seeded, a fixed number of rounds, or
// one round replayed from a file's bytes. Each round writes mutated BMP fixtures (or random
// bytes) under a random picture name, drops the path on a custom image that scales or does not
// and draws it. No crash; a picture that loads must have the pixels its size needs, and a file
// that does not load must leave the shown picture and path as they were.
//   fw_skin_image_robustness ROUNDS [SEED]    fw_skin_image_robustness --replay FILE
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "framework/controls/tests/RobustnessRun.h"
#include "framework/io/Path.h"
#include "framework/skin/DIBitmap.h"
#include "framework/skin/GraphicFiles.h"
#include "framework/skin/ImageViews.h"
#include "framework/skin/Registration.h"
#include "framework/skin/tests/BmpFixtures.h"
#include "framework/views/DrawDevice.h"
#include "framework/views/Window.h"

namespace image_robustness {

using robustness_support::robustnessFailure;

int gLoaded = 0, gKept = 0, gRefused = 0;

const char* const kSeeds[] = {"depth1.bmp",  "depth8.bmp",   "depth16.bmp", "depth24.bmp",
                              "depth32.bmp", "resource24.bmp", "used16.bmp", "nine30.bmp"};
const char* const kNames[] = {"drop.bmp", "drop.BMP", "x.dib", "picture.bmp", "a.b.bmp",
                              "noextension", "drop.png"};

std::vector<uint8_t> mutated(std::mt19937& random) {
  std::vector<uint8_t> bytes;
  if (random() % 8 == 0) {
    bytes.resize(random() % 200);
    for (uint8_t& b : bytes) b = uint8_t(random());
    if (bytes.size() >= 2 && random() % 2) bytes[0] = 'B', bytes[1] = 'M';
    return bytes;
  }
  bytes = readFixture(kSeeds[random() % (sizeof kSeeds / sizeof kSeeds[0])]);
  if (bytes.empty()) {
    robustnessFailure("a BMP fixture is missing beside the program (bmps/)");
    return bytes;
  }
  // Header edits in a third of the rounds; else pixel or length edits that often still load.
  const bool header = random() % 3 == 0;
  const int edits = int(random() % 6);
  for (int i = 0; i < edits && !bytes.empty(); ++i) {
    const size_t at = header ? random() % std::min<size_t>(bytes.size(), 64) : random() % bytes.size();
    const unsigned kind = random() % 10;
    if (kind < 5)
      bytes[at] = uint8_t(random());
    else if (kind < 8)
      bytes[at] ^= uint8_t(1u << (random() % 8));
    else if (kind == 8)
      bytes.resize(at);  // cut short
    else
      bytes[at] = random() % 2 ? 0xFF : 0x00;
  }
  return bytes;
}

std::string tempPath(const char* name) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  return std::string(temp) + "rx-image-robustness-" + std::to_string(GetCurrentProcessId()) + "-" + name;
}

// Reads every row of a loaded picture, checking its pixels cover its size.
bool picturePlausible(UBitmap* picture) {
  if (!picture->isKindOf("UDIBitmap")) return true;
  auto* dib = static_cast<UDIBitmap*>(picture);
  if (!dib->getBits()) return false;
  const int32_t width = dib->getWidth(), height = dib->getHeight();
  if (width < 1 || height < 1 || width > 32767 || height > 32767) return false;
  const int64_t rowBytes = UDIBitmap::rowBytesFor(dib->getBitsPerPixel(), width);
  if (dib->getRowBytes() < rowBytes || rowBytes * height > kMaxBitmapBytes) return false;
  volatile uint32_t sum = 0;
  for (int32_t y = 0; y < height; ++y) sum = sum + dib->rowAt(y)[rowBytes - 1];
  return true;
}

void dropRandomFile(std::mt19937& random, int iteration) {
  static const bool registered = (registerFrameworkSkin(), true);
  (void)registered;
  const std::vector<uint8_t> bytes = mutated(random);
  const std::string file = tempPath(kNames[random() % (sizeof kNames / sizeof kNames[0])]);
  if (FILE* f = std::fopen(file.c_str(), "wb")) {
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  } else {
    robustnessFailure("iteration %d: cannot write %s", iteration, file.c_str());
    return;
  }
  UDIBitmap* skin = new UDIBitmap(UPoint(8, 8), 32, nullptr);
  const int32_t style = random() % 2 ? 0x11 : 0x10;
  auto* image = new UCustomImage(URect(0, 0, 1 + int32_t(random() % 64), 1 + int32_t(random() % 64)),
                                 skin, style, "UCustomImage\\Robustness");
  auto* path = new FNPath(file.c_str(), FNPath::kFile);
  const int answer = image->drop(UPoint(0, 0), path);
  ++(answer == 0 ? gRefused : image->getLoadedPath() ? gLoaded : gKept);
  if (answer != 0 && answer != 2) robustnessFailure("iteration %d: drop answered %d", iteration, answer);
  UBitmap* picture = image->getPicture();
  if (image->getLoadedPath()) {
    if (!picturePlausible(picture))
      robustnessFailure("iteration %d: %s loaded a picture without its pixels", iteration, file.c_str());
  } else if (picture != skin) {
    robustnessFailure("iteration %d: an unread file changed the picture", iteration);
  }
  // Drawn onto a canvas through a window.
  UBitmap* canvas = UBitmap::createDibSection(64, 64);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, canvas->getHandle());
  {
    auto* device = new UPhysicalDrawDevice(dc);
    auto* window = new UWindow(URect(0, 0, 64, 64), nullptr);
    window->setDrawDevice(device);
    window->addSubView(image);
    URect all;
    image->getSizeRect(all);
    image->draw(all);
    window->release();
    device->release();
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  canvas->release();
  path->release();
  skin->release();
  DeleteFileA(file.c_str());
}

robustness_support::RobustnessCase dropCase("dropped image files", &dropRandomFile);

}  // namespace image_robustness

int main(int argc, char** argv) {
  const int result = robustness_support::runRobustnessCases(argc, argv, 300, 61213);
  std::printf("%d loaded, %d unreadable kept, %d refused as no picture\n", image_robustness::gLoaded,
              image_robustness::gKept, image_robustness::gRefused);
  return result;
}
