// Timing figures: a resource archive of 5,000 entries built and opened, 50 MB decompressed,
// and pathological wildcard patterns ("*a*a*...b") against 1 KB names (target: each case
// below 10 ms). Prints figures; not a test.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "framework/base/tests/TimingClock.h"
#include "framework/io/Compression.h"
#include "framework/io/FileStream.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/Registration.h"
#include "framework/io/ResourceArchive.h"
#include "framework/io/Wildcard.h"
#include "framework/io/tests/ArchiveFixtures.h"
#include "framework/io/tests/TempSettingsFolders.h"

namespace {

// Seconds to milliseconds, the unit of the figures printed below.
double now() { return timingSeconds() * 1e3; }

}  // namespace

int main() {
  registerFrameworkIo();
  test_files::TempSettingsFolders folders("fwio_qrf_timing");
  std::string source = folders.root + "tree\\";
  CreateDirectoryA(source.c_str(), nullptr);
  // 50 folders of 100 files make the 5,000 entries. Sizes run from 200 to 299 bytes in each
  // folder, about 1.25 MB in all, so the cost per entry outweighs the cost per byte.
  for (int f = 0; f < 50; ++f) {
    std::string folder = source + "f" + std::to_string(f) + "\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    for (int i = 0; i < 100; ++i)
      archive_fixtures::writeFile(folder + "entry" + std::to_string(i) + ".txt",
                                  archive_fixtures::textBytes(200 + size_t(i), 'a'));
  }
  FNPath tree(source.c_str(), FPath::kFolder);
  std::string path = folders.root + "timing.qrf";
  FNPath file(path.c_str(), FPath::kFile);
  auto* archive = new FResourceArchive(&file);
  double t0 = now();
  bool built = archive->build(&tree, FResourceArchive::kRecurse | FResourceArchive::kCompress,
                              nullptr, &FZlibEngine::kClassId);
  double t1 = now();
  bool opened = archive->open();
  double t2 = now();
  // The root is asked for only after a successful open; a failed one reports 0 entries.
  int32_t entries = opened ? archive->getRoot()->countEntries(false, true, nullptr) : 0;
  std::printf("qrf of %d entries: build %.1f ms%s, open %.1f ms%s\n", entries, t1 - t0,
              built ? "" : " (failed)", t2 - t1, opened ? "" : " (failed)");
  archive->release();

  FCompressionEngine* engine = FCompressionStream::findDefaultEngine();
  // 52,428,800 bytes, which still fits the int32_t sizes passed to the memory streams below.
  std::vector<uint8_t> big = archive_fixtures::textBytes(50u << 20, 'a');
  // Every seventh byte breaks the plain 13-byte period. i >> 9 changes once per 512 positions, so
  // the data still compresses, but less trivially.
  for (size_t i = 0; i < big.size(); i += 7) big[i] = uint8_t(i >> 9);
  auto* in = new FMemoryStream(big.data(), int32_t(big.size()));
  auto* packed = new FMemoryStream;
  double c0 = now();
  compressStream(*in, *packed, engine, 0.5f, nullptr);
  // Read at once, so neither the rewind nor the allocation of the output counts as compression.
  double compressMs = now() - c0;
  // Compression leaves the stream at its end; decompression has to start at the first byte.
  packed->rewind();
  // Into a window of borrowed bytes: a growing memory stream would time its own copies.
  std::vector<uint8_t> unpacked(big.size());
  auto* out = new FMemoryStream(unpacked.data(), int32_t(unpacked.size()));
  double c1 = now();
  decompressStream(*packed, *out, engine, nullptr, 0);
  double c2 = now();
  // 50.0 * 1000.0 / ms gives MB per second: 250 ms would print 200. The bytes are compared here,
  // after c2 was taken, so the check does not count in the figure.
  std::printf("50 MB: compress %.1f ms (%lld bytes), decompress %.1f ms (%.0f MB/s)%s\n", compressMs,
              (long long)packed->getSize(), c2 - c1, 50.0 * 1000.0 / (c2 - c1),
              out->tell() == int64_t(big.size()) && unpacked == big ? "" : " (bytes differ)");
  in->release();
  packed->release();
  out->release();
  engine->release();

  std::string name(1024, 'a');
  std::string mixed;
  // The comparison picks the index: 'b' where i is divisible by 3, else 'a', giving "baabaa...".
  // Index 1023 is divisible by 3, so the text ends in 'b'.
  for (int i = 0; i < 1024; ++i) mixed += "ab"[i % 3 == 0];
  double worst = 0;
  // Six patterns, from "*a*a*b" up to twelve "*a" groups before the "*b". Against the text of only
  // 'a' the closing 'b' is missing, and a matcher that backtracks through every star would
  // multiply its work with each group.
  for (int stars = 2; stars <= 12; stars += 2) {
    std::string pattern;
    for (int s = 0; s < stars; ++s) pattern += "*a";
    pattern += "*b";
    for (const std::string* text : {&name, &mixed}) {
      CmRegularExpression expression(pattern.c_str(), false);
      double w0 = now();
      bool matched = expression.matches(text->c_str());
      double ms = now() - w0;
      worst = ms > worst ? ms : worst;
      std::printf("%-30s against 1 KB %s: %s in %.3f ms\n", pattern.c_str(),
                  text == &name ? "of a" : "mixed", matched ? "match" : "no match", ms);
    }
  }
  std::printf("slowest wildcard case: %.3f ms (target 10 ms)\n", worst);
  return 0;
}
