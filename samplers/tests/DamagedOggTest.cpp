// Damaged Ogg files on every path that reads Ogg: the kit's samples (on demand, rewound
// between voices, or decoded whole), the sample data itself, and a user's file from disk
// read whole and looping. Each plays the same frames after every rewind or is refused;
// none crashes, and in a sanitized build no open loses memory.
#include "samplers/AudioFileHandle.h"
#include "samplers/Sample.h"
#include "samplers/SampleData.h"
#include "samplers/VorbisStream.h"
#include "samplers/tests/SampleTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace damaged_ogg_test {

using sample_fixtures::path;
using namespace sample_signals;

struct DamagedOgg {
  const char* name;
  bool plays;     // opens and decodes; refused otherwise
  int minFrames;  // frames it plays at least
};

// The codebook file's headers read but make no decoder (asked again after that failure,
// libvorbis divided by zero). The stray page chain plays both its links (a decoder that
// searched the file for its links failed there, losing 30 KB each time). The spliced
// file plays the stereo stream's first audio page.
const DamagedOgg kDamaged[] = {
    {"crafted_codebook.ogg", false, 0},
    {"crafted_chain_stray_page.ogg", true, kOggFrames + kOggFrames / 4},
    {"crafted_chain_bad_link.ogg", false, 0},
    {"crafted_spliced.ogg", true, kOggFrames / 4},
    {"crafted_granule_2g.ogg", true, kOggFrames},
    {"tone_st.ogg", true, kOggFrames},
};

using Frames = std::vector<float>;

// Left and right frames of one voice from its first frame to the sample's end.
Frames playOnce(OnDemandSample& sample) {
  Frames out;
  sample.addUser();
  SampleFrames f;
  for (int position = 0, n; (n = sample.getFrames(position, f, 512)) > 0; position += n)
    for (int i = 0; i < n; ++i) {
      out.push_back(f.leftAt(i));
      out.push_back(f.rightAt(i));
    }
  sample.releaseUser();
  return out;
}

Frames decodeData(SampleData& data) {
  Frames out;
  float left[SampleData::kOggChunkFrames], right[SampleData::kOggChunkFrames];
  for (int n; (n = data.decodeOggChunk(left, right, SampleData::kOggChunkFrames)) > 0;)
    for (int i = 0; i < n; ++i) {
      out.push_back(left[i]);
      out.push_back(right[i]);
    }
  return out;
}

TEST(DamagedOgg, AKitSamplePlaysTheSameAfterEveryRewindOrIsRefused) {
  for (const DamagedOgg& c : kDamaged) {
    SCOPED_TRACE(c.name);
    OggSample onDemand(true, path(c.name), 0, 0, 127, false);
    OggSample whole(true, path(c.name), 0, 0, 127, true);
    ASSERT_EQ(onDemand.hasData(), c.plays);
    ASSERT_EQ(whole.hasData(), c.plays);
    if (!c.plays) continue;
    EXPECT_GE(onDemand.getFrameCount(), c.minFrames);
    DecodeBufferPool pool;
    pool.reserve(1, onDemand.onDemandFrames());
    onDemand.setBufferPool(&pool);
    const Frames first = playOnce(onDemand);
    EXPECT_EQ(first.size(), 2u * static_cast<std::size_t>(onDemand.getFrameCount()));
    for (int round = 0; round < 2; ++round) {
      onDemand.reclaimParked();  // the idle call rewinds
      EXPECT_EQ(playOnce(onDemand), first) << "round " << round;
    }
    onDemand.reclaimParked();
    onDemand.setBufferPool(nullptr);
    EXPECT_EQ(playOnce(whole), first);
  }
}

TEST(DamagedOgg, SampleDataDecodesTheSameAfterARewindOrIsRefused) {
  for (const DamagedOgg& c : kDamaged) {
    SCOPED_TRACE(c.name);
    SampleData data(path(c.name), true);
    ASSERT_TRUE(data.isLoaded());
    ASSERT_EQ(data.openOgg(), c.plays);
    if (!c.plays) continue;
    const Frames first = decodeData(data);
    EXPECT_EQ(first.size(), 2u * static_cast<std::size_t>(data.getFrames()));
    EXPECT_GE(data.getFrames(), c.minFrames);
    ASSERT_TRUE(data.rewindOgg());
    EXPECT_EQ(decodeData(data), first);
  }
}

// A stream opened as one of the same bytes takes its length without decoding through and
// plays the same frames; data of other bytes opens on its own.
TEST(DamagedOgg, DataOpenedAsAnotherOfTheSameBytesPlaysTheSame) {
  SampleData other(path("tone_mo.ogg"), true);
  ASSERT_TRUE(other.openOgg());
  for (const DamagedOgg& c : kDamaged) {
    SCOPED_TRACE(c.name);
    if (!c.plays) continue;
    SampleData opened(path(c.name), true);
    ASSERT_TRUE(opened.openOgg());
    const Frames expected = decodeData(opened);
    SampleData same(path(c.name), true);
    const std::int64_t before = VorbisStream::getFramesDecodedInProcess();
    ASSERT_TRUE(same.openOggAs(opened));
    EXPECT_LT(VorbisStream::getFramesDecodedInProcess() - before, opened.getFrames());
    EXPECT_EQ(same.getFrames(), opened.getFrames());
    EXPECT_EQ(decodeData(same), expected);
    SampleData differs(path(c.name), true);
    ASSERT_TRUE(differs.openOggAs(other));
    EXPECT_EQ(differs.getFrames(), opened.getFrames());
    EXPECT_EQ(decodeData(differs), expected);
  }
}

TEST(DamagedOgg, AUsersFileReadsWholeAndLoopsOrIsRefused) {
  for (const DamagedOgg& c : kDamaged) {
    SCOPED_TRACE(c.name);
    AudioFileHandle h;
    const bool opened = h.open(path(c.name), true) && h.checkFormat();
    ASSERT_EQ(opened, c.plays);
    if (!opened) continue;
    std::unique_ptr<float[]> left, right;
    const int frames = h.readAll(left, right);
    EXPECT_GE(frames, c.minFrames);
    EXPECT_EQ(h.getFrameCount(), frames);
    // Looping: the stream starts again after its last frame.
    h.setLoop(true);
    std::vector<float> l(static_cast<std::size_t>(frames) + 500), r(l.size());
    ASSERT_EQ(h.readFrames(l.data(), r.data(), static_cast<int>(l.size())), static_cast<int>(l.size()));
    for (int i = 0; i < frames; ++i) ASSERT_EQ(l[static_cast<std::size_t>(i)], left[static_cast<std::size_t>(i)]) << i;
    for (int i = 0; i < 500; ++i) {
      ASSERT_EQ(l[static_cast<std::size_t>(frames + i)], left[static_cast<std::size_t>(i)]) << i;
      ASSERT_EQ(r[static_cast<std::size_t>(frames + i)], right[static_cast<std::size_t>(i)]) << i;
    }
  }
}

#if defined(__SANITIZE_ADDRESS__)
}  // namespace damaged_ogg_test

// AddressSanitizer's count of the bytes the process holds, the C libraries' included.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();

namespace damaged_ogg_test {

TEST(DamagedOgg, OpeningAndClosingLosesNoMemory) {
  for (const DamagedOgg& c : kDamaged) {
    SCOPED_TRACE(c.name);
    const std::string bytes = sample_test_kit::readBytes(path(c.name));
    ASSERT_FALSE(bytes.empty());
    auto round = [&] {
      { OggSample sample(true, path(c.name), 0, 0, 127, false); }
      {
        AudioFileHandle h;
        h.open(path(c.name), true);
      }
      {
        VorbisStream stream;
        stream.openMemory(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        stream.rewind();
      }
    };
    round();
    const std::size_t before = __sanitizer_get_current_allocated_bytes();
    for (int i = 0; i < 8; ++i) round();
    const std::size_t after = __sanitizer_get_current_allocated_bytes();
    EXPECT_LE(after, before + 1024) << (after - before) << " bytes more after 8 rounds";
  }
}
#endif

}  // namespace damaged_ogg_test
