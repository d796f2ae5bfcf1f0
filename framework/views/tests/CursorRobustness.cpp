// Reads mutated ".cur" data: seeded, a fixed number of rounds. The reader must neither crash
// nor read outside the data; every result is a cursor object.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "framework/io/MemoryStream.h"
#include "framework/views/Cursor.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: fw_views_cursor_robustness FIXTURE.cur ROUNDS [SEED]\n", stderr);
    return 2;
  }
  std::FILE* f = std::fopen(argv[1], "rb");
  if (!f) return 2;
  std::vector<uint8_t> original;
  int c;
  while ((c = std::fgetc(f)) != EOF) original.push_back(uint8_t(c));
  std::fclose(f);
  const long rounds = std::atol(argv[2]);
  // Without a SEED argument the generator starts from a fixed value, so the same fixture and round
  // count give the same mutations and a failing round can be repeated.
  std::mt19937 random(argc > 3 ? uint32_t(std::atol(argv[3])) : 1234u);
  long made = 0;
  for (long round = 0; round < rounds; ++round) {
    std::vector<uint8_t> bytes(original);
    const int edits = 1 + int(random() % 8);
    for (int i = 0; i < edits; ++i) {
      switch (random() % 3) {
        case 0: bytes[random() % bytes.size()] = uint8_t(random()); break;
        // The new length is 0 to the current size; the + 1 lets a cut keep everything.
        case 1: bytes.resize(random() % (bytes.size() + 1)); break;
        default: bytes.insert(bytes.begin() + long(random() % (bytes.size() + 1)), uint8_t(random()));
      }
      // A cut to length 0 would make the next edit compute random() % 0, so one zero byte goes
      // back in before the loop continues.
      if (bytes.empty()) bytes.push_back(0);
    }
    FMemoryStream stream(bytes.data(), int32_t(bytes.size()));
    UCursor* cursor = createCursorFromStream(stream);
    if (!cursor) return 1;
    // A cursor without a handle is an accepted result for damaged data; only a null object ends
    // the run with 1.
    made += cursor->getHandle() ? 1 : 0;
    cursor->release();
  }
  releaseCursorCache();
  std::printf("%ld rounds, %ld cursors made\n", rounds, made);
  return 0;
}
