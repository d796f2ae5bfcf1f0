// Bitmap fonts made from mutated cases: picture sizes, column counts, character sets, char widths
// (pixels and fractions), fallback fonts, languages, alignment flags, margins, rectangles and
// texts; each case is measured and drawn. Nothing may crash or hang, no glyph is taken from
// outside the picture's grid and no text draws more glyphs than its bytes allow. Seeded, a fixed
// number of rounds, or one kept case replayed.
//   fw_skin_font_robustness ROUNDS [SEED]    ... --replay FILE
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "framework/base/Language.h"
#include "framework/io/tests/Mutator.h"
#include "framework/skin/BitmapFont.h"
#include "framework/skin/DIBitmap.h"
#include "framework/views/Colors.h"
#include "framework/views/DrawDevice.h"
#include "framework/views/tests/DrawFixture.h"

namespace font_robustness {

// Reads the case's fields in order; past the end everything is 0.
struct CaseReader {
  // Only a reference is kept, so the bytes have to outlive the reader.
  const robustness::Bytes& bytes;
  size_t at = 0;
  uint8_t byte() { return at < bytes.size() ? bytes[at++] : 0; }
  int16_t word() { return int16_t(byte() | byte() << 8); }
  // The casts to uint16_t stop a negative half from spreading its sign bits into the other half.
  int32_t dword() { return int32_t(uint32_t(uint16_t(word())) | uint32_t(uint16_t(word())) << 16); }
  // Ends at a zero byte, which is consumed, or at the limit. As byte() gives 0 past the end, a
  // short case cannot make this loop forever.
  std::string text(size_t limit) {
    std::string out;
    while (out.size() < limit) {
      const uint8_t c = byte();
      if (!c) break;
      out += char(c);
    }
    return out;
  }
};

// Stands between the font and the real device: it counts each glyph and checks where its source
// starts, then draws it as usual.
class CheckingDevice : public UPhysicalDrawDevice {
 public:
  CheckingDevice(HDC dc, int32_t width, int32_t height)
      : UPhysicalDrawDevice(dc), width_(width), height_(height) {}
  void drawBitmap(UBitmap* bitmap, const URect& src, const URect& dst, int mode) override {
    ++glyphs;
    // Tests only the top left corner, because a char width may be larger than a cell and reach
    // beyond the picture.
    if (src.left < 0 || src.top < 0 || src.left >= width_ || src.top >= height_) outside = true;
    UPhysicalDrawDevice::drawBitmap(bitmap, src, dst, mode);
  }
  long glyphs = 0;
  bool outside = false;

 private:
  int32_t width_, height_;
};

// False when an invariant broke.
bool runCase(const robustness::Bytes& bytes) {
  CaseReader in{bytes};
  const int baseColumns = int8_t(in.byte());
  // For one value in four the count is multiplied by 300, so it goes far beyond any picture width:
  // 127 becomes 38100. Negative and zero counts are passed on as well.
  const int columns = baseColumns * (in.byte() % 4 == 0 ? 300 : 1);
  const int32_t width = in.byte() * 2, height = in.byte();
  const uint8_t kind = in.byte() % 4;
  const int language = in.byte() % 2 ? kLanguageJapanese : 0;
  const int flags = in.byte() & 0x73;
  const int margin = int8_t(in.byte());
  const bool withFallback = in.byte() & 1;
  const int32_t rectWidth = in.word(), rectHeight = in.word();
  const int32_t givenWidth = in.word();
  static const char* const kNames[] = {"standard", "capitals", "extended"};
  // These bytes exist only for kind 3. The other kinds must not read them, or all later fields
  // would shift.
  const std::string own = kind == 3 ? in.text(300) : std::string();

  setLanguageOverride(language);
  // The double-byte decision is made once and kept for the process, so it has to be dropped after
  // the language changes and before the font is made.
  UBitmapFont::resetDoubleByteDecision();
  UDIBitmap* picture = new UDIBitmap(UPoint(width, height), 24, nullptr);
  picture->setAlpha(-1);
  UBitmapFont* font = createBitmapFont(picture, kind == 3 ? own.c_str() : kNames[kind], columns, givenWidth);
  for (int n = in.byte() % 8; n > 0; --n) {
    const uint8_t character = in.byte();
    // The low bit picks the form of the width. A fraction is a signed word divided by 64, so it
    // runs from -512 to just under 512 cells.
    if (in.byte() & 1)
      font->setCharWidth(character, in.dword());
    else
      font->setCharWidthFraction(character, double(in.word()) / 64.0);
  }
  if (withFallback) {
    // This font ends with the block, before anything is drawn, so the case relies on
    // setFallbackFont() not keeping the pointer to it.
    UFont fallback(0, 10, 0, 0, 1.0f);
    font->setFallbackFont(&fallback);
  }
  const std::string text = in.text(400);

  DibCanvas canvas(64, 48);
  CheckingDevice device(canvas.dc(), picture->getWidth(), picture->getHeight());
  (void)font->getStringWidth(text.c_str());
  font->drawText(text.c_str(), device, URect(-8, -4, rectWidth, rectHeight), flags, margin, 0);
  font->drawString(text.c_str(), device, UPoint(margin, margin), 4);
  // Both draws are counted together: drawText() may turn a tab into 5 glyphs and drawString() adds
  // at most one per byte, so a text of 10 bytes may reach 60.
  const bool ok = !device.outside && device.glyphs <= long(text.size()) * 6;  // a wrapped tab is 5 spaces
  font->release();
  picture->release();
  // Restores the process-wide state, so that a case gives the same result alone under --replay as
  // in a long run.
  setLanguageOverride(0);
  UBitmapFont::resetDoubleByteDecision();
  return ok;
}

// Builds a plausible case for the mutator to damage, as purely random bytes would seldom give a
// usable grid. The fields stand in the order in which runCase() reads them.
robustness::Bytes seedCase(std::mt19937& random) {
  robustness::Bytes bytes;
  const uint8_t columns[] = {13, 20, 1, 0, 95, 200};
  bytes.push_back(columns[random() % 6]);
  // 1 % 4 is not 0, so the column count is not multiplied until the mutator changes this byte.
  bytes.push_back(1);
  bytes.push_back(uint8_t(random()));  // half the picture width
  bytes.push_back(uint8_t(random() % 128));
  for (int i = 0; i < 5; ++i) bytes.push_back(uint8_t(random()));
  // Three words for the rectangle's width and height and the given char width. Bytes below 100
  // keep them positive, at most 99 * 256 + 99 = 25443.
  for (int i = 0; i < 6; ++i) bytes.push_back(uint8_t(random() % 100));
  if (bytes[4] % 4 == 3) {
    // Writes 1 to 40 characters, none of them zero, so the zero pushed afterwards is what ends the
    // set.
    for (int i = int(random() % 40); i >= 0; --i) bytes.push_back(uint8_t(1 + random() % 255));
    bytes.push_back(0);
  }
  bytes.push_back(uint8_t(random() % 8));
  // Seven width entries take at most 6 bytes each, 42 in all, so some of these 56 are left over
  // and are read as the start of the text, before the sample added below.
  for (int i = 0; i < 7 * 8; ++i) bytes.push_back(uint8_t(random()));
  static const char* const kTexts[] = {"HELLO WORLD",       "A?", "\x82\xA0\x82\xA1", "abc def ghi jkl",
                                       "\xE9\xFF\x01 \x7F", ""};
  const std::string text = kTexts[random() % 6];
  bytes.insert(bytes.end(), text.begin(), text.end());
  return bytes;
}

}  // namespace font_robustness

// Returns 0 when all cases passed, 1 when an invariant broke and 2 for wrong usage or an
// unreadable file.
int main(int argc, char** argv) {
  using namespace font_robustness;
  if (argc == 3 && std::string(argv[1]) == "--replay") {
    FILE* file = std::fopen(argv[2], "rb");
    if (!file) return 2;
    robustness::Bytes bytes;
    // The variable is an int, so that a data byte 0xFF is not taken for EOF.
    for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(uint8_t(c));
    std::fclose(file);
    return runCase(bytes) ? 0 : 1;
  }
  if (argc < 2) {
    std::fputs("usage: fw_skin_font_robustness ROUNDS [SEED] | --replay FILE\n", stderr);
    return 2;
  }
  const long rounds = std::atol(argv[1]);
  // Without a seed the fixed default makes each run repeat the same cases. A crash leaves no file
  // behind, so it is found again by running with the same seed.
  std::mt19937 random(argc > 2 ? uint32_t(std::atol(argv[2])) : 4949u);
  for (long round = 0; round < rounds; ++round) {
    const robustness::Bytes bytes = robustness::mutate(seedCase(random), random);
    // The bytes are saved after mutation, so a replay needs neither the seed nor the mutator.
    if (!runCase(bytes)) {
      char name[64];
      std::snprintf(name, sizeof name, "font-failure-%ld.bin", round);
      if (FILE* file = std::fopen(name, "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
      }
      std::fprintf(stderr, "round %ld broke an invariant; kept as %s\n", round, name);
      return 1;
    }
  }
  std::printf("%ld rounds\n", rounds);
  return 0;
}
