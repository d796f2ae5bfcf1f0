// The phrases of the lite content held packed play as their whole decodes do: two
// libraries of the same phrase files, one decoded whole and one packed, play the same
// voices (pitched, overlapping, started at every place of a block) to equal renders, and a
// packed sample hands out at any position the frames the whole decode holds.
#include "engine/Platform.h"
#include "engine/content/ContentFolder.h"
#include "engine/content/DiskImage.h"
#include "engine/kernel/Denormals.h"
#include "samplers/PlayingNote.h"
#include "samplers/Sample.h"
#include "samplers/SampleLibrary.h"
#include "samplers/tests/SamplerTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace packed_phrase_check {

constexpr int kBlock = 128;

// The dry and ambience files of the lite content's first loop phrases that have both.
std::vector<std::string> phraseFiles() {
  platform::writeRegistryString(kRhyvexRegistryKey, "InstallDir", RX_CONTENT_DIR);
  DiskImageStore::setVirtualRoot("C:/RX3/");
  return stk::loopPhrasesWithAmbience(4);
}

// Note 36 + i plays the dry file 2i with the ambience file 2i + 1.
std::unique_ptr<SampleLibrary> libraryOf(const std::vector<std::string>& files) {
  auto library = std::make_unique<SampleLibrary>("phrases");
  for (size_t i = 0; i < files.size(); ++i)
    library->addSample(false, i % 2 == 1, -1, 0, 1, 36 + static_cast<int>(i / 2), files[i], false, 0.0f, 0.0f, 0,
                       127, false, 0.0f, true);
  library->prepareDecodeBuffers(PlayingNote::kMaxLayers);
  return library;
}

struct Start {
  int block;
  int delay;  // frames into the block
  int note;
  float speed;
};

// The voices of starts over blocks of kBlock frames, dry and ambience side by side.
std::vector<float> render(SampleLibrary& library, const std::vector<Start>& starts, int blocks) {
  const ScopedFlushToZero flushToZero;
  VoicePool voices(32);
  std::vector<float> out;
  std::vector<float> dryL(kBlock), dryR(kBlock), ambL(kBlock), ambR(kBlock);
  for (int b = 0; b < blocks; ++b) {
    for (const Start& s : starts)
      if (s.block == b) voices.acquire()->start(&library, 1, s.note, 100, s.delay, s.speed, 0.0f, 0.0f, 0);
    for (auto* v : {&dryL, &dryR, &ambL, &ambR}) std::fill(v->begin(), v->end(), 0.0f);
    voices.renderAll(kBlock, 44100.0f, dryL.data(), dryR.data(), ambL.data(), ambR.data());
    for (const auto* v : {&dryL, &dryR, &ambL, &ambR}) out.insert(out.end(), v->begin(), v->end());
  }
  return out;
}

struct Pair {
  Pair() {
    files = phraseFiles();
    whole = libraryOf(files);
    held = PackedSample::packAhead(files);
    packed = libraryOf(files);
  }
  Sample* sample(SampleLibrary& library, int i) { return library.lookup(1, 36 + i / 2)->getSample(0); }

  std::vector<std::string> files;
  std::unique_ptr<SampleLibrary> whole;
  std::vector<std::shared_ptr<const PackedFlac>> held;
  std::unique_ptr<SampleLibrary> packed;
};

TEST(PackedPhrases, PlayAsTheirWholeDecodesDo) {
  Pair pair;
  ASSERT_GE(pair.files.size(), 4u) << "the content holds no phrase style with ambience";
  ASSERT_EQ(pair.held.size(), pair.files.size());
  for (size_t i = 0; i < pair.files.size(); i += 2) {
    ASSERT_NE(dynamic_cast<OnDemandSample*>(pair.sample(*pair.whole, static_cast<int>(i))), nullptr) << pair.files[i];
    ASSERT_NE(dynamic_cast<PackedSample*>(pair.sample(*pair.packed, static_cast<int>(i))), nullptr) << pair.files[i];
  }
  const int notes = static_cast<int>(pair.files.size() / 2);
  std::vector<Start> starts;
  const float speeds[] = {1.0f, 0.8908987f, 1.1224620f, 1.4983071f, 0.5f};
  for (int i = 0; i < 12; ++i)
    starts.push_back({i * 23, (i * 37) % kBlock, 36 + i % notes, speeds[i % 5]});
  starts.push_back({5, 0, 36, 1.0f});  // the same phrase twice at once
  const int blocks = 12 * 23 + 600;
  const std::vector<float> expected = render(*pair.whole, starts, blocks);
  const std::vector<float> heard = render(*pair.packed, starts, blocks);
  float peak = 0.0f;
  for (float x : expected) peak = std::max(peak, std::fabs(x));
  ASSERT_GT(peak, 0.01f);
  ASSERT_EQ(heard.size(), expected.size());
  size_t first = heard.size();
  for (size_t i = 0; i < heard.size() && first == heard.size(); ++i)
    if (std::memcmp(&heard[i], &expected[i], sizeof(float)) != 0) first = i;
  EXPECT_EQ(first, heard.size()) << "block " << first / (4 * kBlock) << " differs: " << heard[first] << " where "
                                 << expected[first];
}

TEST(PackedPhrases, AWindowHandsOutTheWholeDecodesFramesAnywhere) {
  Pair pair;
  ASSERT_GE(pair.files.size(), 2u);
  for (size_t file = 0; file < pair.files.size(); ++file) {
    SCOPED_TRACE(pair.files[file]);
    auto* packed = dynamic_cast<PackedSample*>(pair.sample(*pair.packed, static_cast<int>(file)));
    Sample* whole = pair.sample(*pair.whole, static_cast<int>(file));
    if (file % 2 == 1) {  // the ambience layer of the note
      packed = dynamic_cast<PackedSample*>(pair.packed->lookup(1, 36 + static_cast<int>(file / 2))->getSample(1));
      whole = pair.whole->lookup(1, 36 + static_cast<int>(file / 2))->getSample(1);
    }
    ASSERT_NE(packed, nullptr);
    SampleFrames all;
    const int frames = whole->getFixedFrames(all);
    ASSERT_EQ(frames, packed->getFrameCount());
    ASSERT_GT(packed->getPacked().blockCount(), 2);
    const int block = packed->getPacked().blockFrames(0);
    FrameWindow* window = packed->takeWindow();
    ASSERT_NE(window, nullptr);
    // Every frame in turn, then on, back, far ahead, across a block's end, the last frame,
    // past the end.
    std::vector<std::pair<int, int>> asks;
    for (int at = 0; at < frames; at += 128) asks.emplace_back(at, 130);
    asks.insert(asks.end(), {{0, 130},
                             {100, 300},
                             {block - 1, 2},
                             {block - 3, 900},
                             {50, 10},
                             {3 * block + 7, 1030},
                             {frames - 5, 40},
                             {frames - 1, 2},
                             {frames, 4},
                             {0, 2}});
    for (const auto& [position, count] : asks) {
      SampleFrames f;
      const int n = packed->windowFrames(window, position, f, count);
      ASSERT_EQ(n, std::max(0, std::min(count, frames - position))) << position;
      for (int i = 0; i < n; ++i) {
        ASSERT_EQ(f.leftAt(i), all.leftAt(position + i)) << position << " + " << i;
        ASSERT_EQ(f.rightAt(i), all.rightAt(position + i)) << position << " + " << i;
      }
    }
    packed->giveWindow(window);
  }
}

}  // namespace packed_phrase_check
