// The block loops that also run in 256-bit vectors (mixers, volumes, panners, the data
// guard): runs of every length from one frame to a block, at starts off the vector
// alignment, give the same bits with the wide kernels on and off.
#include "engine/kernel/WideKernels.h"
#include "modules/Mixers.h"
#include "modules/OutputRouters.h"
#include "modules/Panners.h"
#include "modules/Volume.h"
#include "modules/tests/GraphTestKit.h"
#include "modules/tests/KernelSetTest.h"
#include "modules/tests/RoutingTestKit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace wide_block_loops_test {

// Shorter and longer than a vector, its multiples and one either side, up to a block.
const int kLengths[] = {1, 2, 3, 5, 7, 8, 9, 12, 15, 16, 17, 24, 31, 32, 33, 47, 63, 64, 65, 100, 127, 128};
constexpr int kStarts = 4;  // the first frame of a run at 0..3 floats past the buffer's start

// Four channels of values of mixed sizes and signs (some -0), a different set in each.
struct Inputs {
  Inputs() {
    unsigned s = 12345u;
    for (std::vector<float>* x : {&a, &b, &c, &d}) {
      x->resize(kFrames);
      for (float& v : *x) {
        s = s * 1664525u + 1013904223u;
        const float unit =
            static_cast<float>(static_cast<int>(s >> 8) - (1 << 23)) / static_cast<float>(1 << 23);
        v = (s & 0x7u) == 0u ? -0.0f : unit * static_cast<float>(1u << (s & 0x3u)) * 0.37f;
      }
    }
  }
  static constexpr int kFrames = 256;
  std::vector<float> a, b, c, d;
};

// Calls f(start, n) for every length at every start.
template <class F>
void forEachRun(F f) {
  for (const int n : kLengths)
    for (int start = 0; start < kStarts; ++start) f(start, n);
}

void append(std::vector<float>& to, const float* x, int n) { to.insert(to.end(), x, x + n); }

void appendBlocks(std::vector<float>& to, const mtk::Capture& cap) {
  for (const mtk::Block& b : cap.blocks) {
    to.insert(to.end(), b.left.begin(), b.left.end());
    to.insert(to.end(), b.right.begin(), b.right.end());
  }
}

std::vector<float> gainRampMono(const Inputs& in) {
  std::vector<float> out;
  GainRamp ramp;
  ramp.change(0.7f);
  forEachRun([&](int start, int n) {
    std::vector<float> y(kStarts + 128, 1.0f);
    ramp.apply(in.a.data() + start, y.data() + (kStarts - 1 - start), n);
    append(out, y.data(), kStarts + n);
  });
  return out;
}

std::vector<float> gainRampStereo(const Inputs& in) {
  std::vector<float> out;
  GainRamp ramp;
  ramp.change(1.3f);
  forEachRun([&](int start, int n) {
    std::vector<float> l(kStarts + 128, 1.0f), r(l);
    ramp.apply(in.a.data() + start, in.b.data() + start + 1, l.data() + start,
               r.data() + (kStarts - 1 - start), n);
    append(out, l.data(), kStarts + n);
    append(out, r.data(), kStarts + n);
  });
  return out;
}

// The scaled pair written over its input.
std::vector<float> gainRampInPlace(const Inputs& in) {
  std::vector<float> out;
  GainRamp ramp;
  ramp.change(0.45f);
  forEachRun([&](int start, int n) {
    std::vector<float> l(in.c.begin(), in.c.begin() + kStarts + 128), r(in.d.begin() + 1, in.d.begin() + 1 + kStarts + 128);
    ramp.apply(l.data() + start, r.data() + start, l.data() + start, r.data() + start, n);
    append(out, l.data(), kStarts + n);
    append(out, r.data(), kStarts + n);
  });
  return out;
}

// Sums that start empty, part filled and full.
std::vector<float> dataGuard(const Inputs& in) {
  std::vector<float> out;
  DataGuard guard(128);
  int runs = 0;
  forEachRun([&](int start, int n) {
    if (++runs % 3 == 0) guard.clear();
    guard.accumulate(in.a.data() + start, in.b.data() + start + 2, n);
    guard.accumulate(in.c.data() + 128 - n, in.d.data() + start, (n * 5 + 3) % 129);
    guard.prepare(128);
    append(out, guard.left(), 128);
    append(out, guard.right(), 128);
  });
  return out;
}

// Two stereo inputs a run, into a counting mixer or one with volumes (the delay scheme).
template <class Mixer>
std::vector<float> stereoMixer(const Inputs& in, bool volumes) {
  Mixer mixer(76, "Mixer 2x", 44100.0, nullptr);
  gt::Driver driver(nullptr, 2);
  gt::Recorder rec;
  driver.stereo[0]->connect(mixer.getStereoInputs()[0]);
  driver.stereo[1]->connect(mixer.getStereoInputs()[1]);
  mixer.getStereoOutputs()[0]->connect(rec.inS);
  mixer.onEffectLoaded();
  if (volumes) {
    mixer.findParam("Vol 1")->setValue(-6.0f, 1);
    mixer.findParam("Vol 2")->setValue(-1.5f, 1);
    mixer.tick(128);
  }
  int tag = 0;
  forEachRun([&](int start, int n) {
    driver.stereo[0]->send(in.a.data() + start, in.b.data() + start + 1, n, tag, false);
    driver.stereo[1]->send(in.c.data() + start + 3, in.d.data() + start, n, tag, false);
    ++tag;
  });
  std::vector<float> out;
  appendBlocks(out, rec);
  return out;
}

std::vector<float> countingMixer(const Inputs& in) { return stereoMixer<Mixer2S>(in, false); }
std::vector<float> delayMixer(const Inputs& in) { return stereoMixer<Mixer2SV>(in, true); }

std::vector<float> monoMixer(const Inputs& in) {
  Mixer2V mixer(4, "Mixer 2x", 44100.0, nullptr);
  gt::Driver driver(nullptr, 2);
  gt::Recorder rec;
  driver.mono[0]->connect(mixer.getMonoInputs()[0]);
  driver.mono[1]->connect(mixer.getMonoInputs()[1]);
  mixer.getMonoOutputs()[0]->connect(rec.in);
  mixer.findParam("Vol 2")->setValue(-3.0f, 1);
  mixer.tick(128);
  int tag = 0;
  forEachRun([&](int start, int n) {
    driver.mono[0]->send(in.a.data() + start, n, tag, false);
    driver.mono[1]->send(in.b.data() + start + 2, n, tag, false);
    ++tag;
  });
  std::vector<float> out;
  appendBlocks(out, rec);
  return out;
}

std::vector<float> stereoPanner(const Inputs& in) {
  PannerS panner(139, "Panner", 44100.0, nullptr);
  rtk::Capture cap;
  rtk::capture(panner, cap);
  rtk::setParam(panner, "Position", 0.3f);
  panner.tick(128);
  rtk::pushStereo(panner, 0, in.a.data(), in.b.data(), 128);  // carries the ramp
  forEachRun(
      [&](int start, int n) { rtk::pushStereo(panner, 0, in.a.data() + start, in.b.data() + start + 1, n); });
  std::vector<float> out;
  appendBlocks(out, cap);
  return out;
}

struct Case {
  const char* name;
  std::vector<float> (*run)(const Inputs&);
};

const Case kCases[] = {
    {"gain ramp, mono", gainRampMono}, {"gain ramp, stereo", gainRampStereo}, {"gain ramp, in place", gainRampInPlace},
    {"data guard", dataGuard},
    {"counting mixer", countingMixer}, {"delay mixer", delayMixer},           {"mono mixer", monoMixer},
    {"stereo panner", stereoPanner},
};

TEST(WideBlockLoops, EveryRunGivesTheSameBitsWithTheWideKernelsOnAndOff) {
  if (!wide_kernels::supported()) GTEST_SKIP() << "no wide kernels on this processor";
  const Inputs in;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<float> plain, wide;
    {
      const wide_kernels::ScopedSetting off(false);
      plain = c.run(in);
    }
    {
      const wide_kernels::ScopedSetting on(true);
      ASSERT_TRUE(wide_kernels::enabled());
      wide = c.run(in);
    }
    ASSERT_FALSE(plain.empty());
    ASSERT_EQ(plain.size(), wide.size());
    size_t first = 0;
    while (first < plain.size() && std::memcmp(&plain[first], &wide[first], sizeof(float)) == 0) ++first;
    EXPECT_EQ(first, plain.size()) << "first different value at " << first;
  }
}

// Each kernel set against products taken one frame at a time here: every frame in the run
// is its input times the gain, bit for bit, and no frame beside the run is written.
class GainRampKernels : public KernelSetTest {};
INSTANTIATE_TEST_SUITE_P(KernelSets, GainRampKernels, ::testing::Bool(), kernelSetName);

TEST_P(GainRampKernels, EveryFrameOfARunIsItsInputTimesTheGain) {
  const Inputs in;
  constexpr float kGain = 0.8125f;
  constexpr float kUntouched = 7.0f;
  GainRamp ramp;
  ramp.change(kGain);
  forEachRun([&](int start, int n) {
    SCOPED_TRACE(testing::Message() << "run of " << n << " from " << start);
    std::vector<float> mono(kStarts + 128 + kStarts, kUntouched), l(mono), r(mono);
    ramp.apply(in.a.data() + start, mono.data() + kStarts, n);
    ramp.apply(in.b.data() + start, in.c.data() + start + 1, l.data() + kStarts - start, r.data() + kStarts, n);
    for (int i = 0; i < static_cast<int>(mono.size()); ++i) {
      const bool inRun = i >= kStarts && i < kStarts + n;
      const float want = inRun ? in.a[static_cast<size_t>(start + i - kStarts)] * kGain : kUntouched;
      const float wantR = inRun ? in.c[static_cast<size_t>(start + 1 + i - kStarts)] * kGain : kUntouched;
      ASSERT_EQ(std::memcmp(&mono[static_cast<size_t>(i)], &want, sizeof(float)), 0) << "mono frame " << i;
      ASSERT_EQ(std::memcmp(&r[static_cast<size_t>(i)], &wantR, sizeof(float)), 0) << "right frame " << i;
    }
    for (int i = 0; i < static_cast<int>(l.size()); ++i) {
      const int at = i - (kStarts - start);
      const float want = at >= 0 && at < n ? in.b[static_cast<size_t>(start + at)] * kGain : kUntouched;
      ASSERT_EQ(std::memcmp(&l[static_cast<size_t>(i)], &want, sizeof(float)), 0) << "left frame " << i;
    }
  });
}

}  // namespace wide_block_loops_test
