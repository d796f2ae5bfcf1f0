// The voice renders layer by layer over a block; its output, return values, gain and state
// match a frame-by-frame model of the voice bit for bit, over steps of one and between
// frames, start and wet delays, layers of different lengths, releases that end inside a
// block and pitch changes that leave a position between frames.
#include "engine/kernel/WideKernels.h"
#include "samplers/PlayingNote.h"
#include "samplers/Sample.h"
#include "samplers/SampleLibrary.h"
#include "samplers/tests/SampleFixtures.h"
#include "samplers/tests/SamplerTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace playing_note_block_test {

// The voice frame by frame, from the state a started PlayingNote shows.
struct ModelVoice {
  // Build the model after start() and before the first render: it copies gain, envelope and layers
  // once and assumes every position is still 0. The delays come in separately, as the values given
  // to start().
  explicit ModelVoice(const PlayingNote& v, int startDelay, int wetDelay)
      : layers(v.getLayerCount()),
        gain(v.getGain()),
        lastGain(v.getLastGain()),
        speed(v.getSpeed()),
        framesPerMs(v.getFramesPerMs()),
        coefficient(v.getEnvelopeCoefficient()),
        target(v.getEnvelopeTarget()),
        fadeFrames(v.getFadeFrames()),
        fadeStep(1.0f / static_cast<float>(v.getFadeFrames())),
        startDelay(startDelay),
        wetDelay(wetDelay) {
    for (int i = 0; i < layers; ++i) {
      sample[i] = v.getLayer(i);
      weight[i] = v.getLayerWeight(i);
      ambience[i] = v.isAmbienceLayer(i);
    }
  }

  // Spreads the current gain evenly over ms * framesPerMs frames. releaseDelay also takes ms but
  // counts down in frames, so release(3) holds the gain for two frames and takes the first fade
  // step at the end of the third. With framesPerMs 44 the fade has 132 steps and ends on frame
  // 134, the sixth frame of the second 128-frame block. With ms 0 the step is the whole gain and
  // one frame ends the voice.
  void release(int ms) {
    fadeFrames = ms * framesPerMs;
    fadeStep = fadeFrames > 0 ? gain / static_cast<float>(fadeFrames) : gain;
    releaseDelay = ms;
    state = PlayingNote::kReleasing;
  }

  int render(int frames, float engineRate, float* dryLeft, float* dryRight, float* ambLeft, float* ambRight) {
    // Returns the whole block as unplayed while the delay covers it. A delay of 300 with blocks of
    // 128 drops to 172, then 44; the third block skips 44 frames and plays 84. The wet delay,
    // release and envelope counters stand still meanwhile.
    if (startDelay > 0) {
      if (startDelay >= frames) {
        startDelay -= frames;
        return frames;
      }
      dryLeft += startDelay;
      dryRight += startDelay;
      if (ambLeft) {
        ambLeft += startDelay;
        ambRight += startDelay;
      }
      frames -= startDelay;
      startDelay = 0;
    }
    int first[PlayingNote::kMaxLayers], handed[PlayingNote::kMaxLayers], length[PlayingNote::kMaxLayers];
    SampleFrames handedFrames[PlayingNote::kMaxLayers];
    // Taken once per block: fade and envelope steps inside the block change gain but are not heard
    // until the next one. Using gain directly in the loop would break the match.
    float blockGain[PlayingNote::kMaxLayers];
    for (int i = 0; i < layers; ++i) {
      // Source frames per output frame: a 44100 Hz sample at engine rate 48000 and speed 1 steps
      // 0.91875. It is recomputed each block, so a speed change takes effect here while the
      // position carries over.
      step[i] = static_cast<double>(sample[i]->getSampleRate()) / engineRate * speed;
      first[i] = static_cast<int>(position[i]);
      // Covers the frames passed over plus the right neighbour that interpolation reads. From
      // position 10.5 with step 1.25 over 128 frames the last read is at 169.25, touching frames
      // 169 and 170; wanted is 162, so the request reaches frame 171.
      const int wanted =
          static_cast<int>(std::floor(position[i] + step[i] * frames) - std::floor(position[i])) + 2;
      SampleFrames f;
      const int n = sample[i]->getFrames(first[i], f, wanted);
      handedFrames[i] = f;
      // With neither a float nor a 16-bit right channel the layer counts as having no frames: it
      // adds nothing, but its position still advances and its length still decides when it ends.
      handed[i] = n > 0 && (f.right || f.right16) ? n : 0;
      blockGain[i] = weight[i] * gain;
      length[i] = sample[i]->getFrameCount();
    }
    // Leaves the outputs untouched, so blocks rendered after the end still have to compare equal.
    if (state == PlayingNote::kFinished) return 0;
    int left = frames;
    while (left > 0 && state != PlayingNote::kFinished) {
      // Counted down before the frame is rendered, so a return from inside the loop reports only
      // the frames after the current one.
      --left;
      bool finished = true;
      for (int i = 0; i < layers; ++i) {
        // A waiting ambience layer keeps its position and counts as unfinished, which keeps the
        // voice alive even when the dry layers have run out. With start delay 20 and wet delay 77
        // it first sounds at output frame 97, counting from 0.
        if (wetDelay > 0 && ambience[i]) {
          finished = false;
          continue;
        }
        // Without a separate ambience pair the ambience layers are mixed into the dry outputs.
        float* outL = ambience[i] && ambLeft ? ambLeft : dryLeft;
        float* outR = ambience[i] && ambLeft ? ambRight : dryRight;
        const double pos = position[i];
        const int k = static_cast<int>(pos);
        const int at = k - first[i];
        // Truncation matters at step one after a pitch change: position 10.4 plays frame 10
        // unblended, then 11.4 plays frame 11, and the fraction stays in the position.
        if (step[i] == 1.0) {
          if (k < length[i]) {
            finished = false;
            if (at >= 0 && at < handed[i]) {
              *outL += handedFrames[i].leftAt(at) * blockGain[i];
              *outR += handedFrames[i].rightAt(at) * blockGain[i];
            }
          }
          // Moves on even past the layer's end, since the test compares the positions of ended
          // layers too.
          position[i] = pos + 1.0;
        } else {
          // Interpolation needs a right neighbour, so the last frame cannot be a starting point: a
          // 333-frame layer blends up to frames 331 and 332 and ends at position 332, while at
          // step one frame 332 still plays.
          if (k < length[i] - 1) {
            finished = false;
            if (at >= 0 && at + 1 < handed[i]) {
              // Position 10.25 gives 0.75 of frame 10 plus 0.25 of frame 11. The order of the
              // float operations below is part of the bit-for-bit match.
              const float frac = static_cast<float>(pos - std::floor(pos));
              const SampleFrames& f = handedFrames[i];
              *outL += (f.leftAt(at) * (1.0f - frac) + f.leftAt(at + 1) * frac) * blockGain[i];
              *outR += (f.rightAt(at) * (1.0f - frac) + f.rightAt(at + 1) * frac) * blockGain[i];
            }
          }
          position[i] = pos + step[i];
        }
      }
      ++dryLeft;
      ++dryRight;
      if (ambLeft) {
        ++ambLeft;
        ++ambRight;
      }
      if (wetDelay > 0) --wetDelay;
      if (releaseDelay > 0) --releaseDelay;
      // The fade step comes after the frame has been mixed. The last one returns at once, skipping
      // the envelope, so an immediate release at the start of a 128-frame block returns 127.
      if (state == PlayingNote::kReleasing && releaseDelay <= 0) {
        gain -= fadeStep;
        if (--fadeFrames <= 0) {
          state = PlayingNote::kFinished;
          return left;
        }
      } else {
        // Held back once the fade is running, so lastGain keeps the level from before it.
        lastGain = gain;
      }
      // Every framesPerMs rendered frames the gain covers a fixed share of its distance to the
      // target: from 1 towards 0.5 with coefficient 0.1 it becomes 0.95. The fade step is then
      // recomputed so that the remaining fade frames still bring the new gain down to zero.
      if (++envelopeCounter >= framesPerMs) {
        envelopeCounter = 0;
        gain += (target - gain) * coefficient;
        if (fadeFrames > 0) fadeStep = gain / static_cast<float>(fadeFrames);
      }
      // The end shows one frame late, on the first frame where no layer has anything left. Unlike
      // a finished release, this path returns 0 even if the block had frames to go.
      if (finished) state = PlayingNote::kFinished;
    }
    return 0;
  }

  int layers;
  // Borrowed from the voice's layers; the model does not own or free them.
  Sample* sample[PlayingNote::kMaxLayers] = {};
  float weight[PlayingNote::kMaxLayers] = {};
  bool ambience[PlayingNote::kMaxLayers] = {};
  double position[PlayingNote::kMaxLayers] = {};
  double step[PlayingNote::kMaxLayers] = {};
  float gain, lastGain, speed;
  int framesPerMs;
  float coefficient, target;
  int fadeFrames;
  float fadeStep;
  int startDelay, wetDelay;
  int releaseDelay = 0;
  int envelopeCounter = 0;
  int state = PlayingNote::kPlaying;
};

// Block numbers count from 0, and a release or repitch is applied just before that block is
// rendered.
struct Case {
  const char* label;
  float engineRate;
  float speed;
  int startDelay;
  int wetDelay;
  bool split;          // ambience to its own pair
  int block;           // frames a render
  int releaseAtBlock;  // -1: never
  int releaseMs;
  int repitchAtBlock;  // -1: never; then the speed becomes 1
  float envelope;
};

const Case kCases[] = {
    {"step one", 44100, 1, 0, 0, true, 128, -1, 0, -1, 0.5f},
    {"step one, joined", 44100, 1, 0, 0, false, 128, -1, 0, -1, 0.5f},
    {"48 kHz", 48000, 1, 0, 0, true, 128, -1, 0, -1, 0.5f},
    {"96 kHz, odd blocks", 96000, 1, 13, 0, true, 37, -1, 0, -1, 0.3f},
    {"pitched up", 44100, 1.37f, 0, 0, true, 128, -1, 0, -1, 0.5f},
    {"octave down, 22.05 kHz", 22050, 0.5f, 0, 0, true, 100, -1, 0, -1, 0.8f},
    {"start delay over blocks", 44100, 1, 300, 0, true, 128, -1, 0, -1, 0.5f},
    {"wet delay", 44100, 1, 20, 77, true, 128, -1, 0, -1, 0.5f},
    {"wet delay past a layer's end", 48000, 1, 0, 450, false, 128, -1, 0, -1, 0.5f},
    {"step one, joined, wet delay", 44100, 1, 7, 300, false, 128, 5, 4, -1, 0.5f},
    {"release mid-block", 44100, 1, 0, 0, true, 128, 2, 3, -1, 0.5f},
    {"release ends at once", 48000, 1, 0, 0, true, 128, 1, 0, -1, 0.5f},
    {"long release past the samples", 44100, 1, 0, 30, true, 100, 3, 40, -1, 0.2f},
    {"pitched, then at step one between frames", 44100, 1.25f, 0, 0, true, 128, -1, 0, 2, 0.5f},
    {"pitched, released, repitched", 48000, 0.9f, 5, 10, false, 64, 4, 2, 3, 0.7f},
    {"between frames, blocks longer than the voice's runs", 96000, 2.3f, 0, 0, true, 300, -1, 0, -1, 0.5f},
    {"six frames a step, the sample ending inside a block", 22050, 3.1f, 3, 0, false, 200, -1, 0, -1, 0.5f},
};

class VoiceBlocks : public ::testing::Test {
 protected:
  // Lengths of 1000, 333, 701 and 555 frames make the layers run out at different times. The tests
  // play velocity 90, inside the second layer's 40 to 127, so all four take part.
  void SetUp() override {
    dir = stk::scratch("voice_blocks");
    // Three dry layers of different lengths (crossfading by velocity) and an ambience layer.
    const std::string ramp = dir + "/ramp.wav";
    stk::writeWav(ramp, stk::rampChannel(1000, 0), stk::rampChannel(1000, 1));
    const std::string shortRamp = dir + "/short.wav";
    stk::writeWav(shortRamp, stk::rampChannel(333, 1), stk::rampChannel(333, 0));
    const std::string slow = dir + "/slow.wav";
    stk::writeWav(slow, stk::rampChannel(701, 0), stk::rampChannel(701, 1));
    // Unequal left and right values make swapped channels show up.
    const std::string wet = stk::constantWav(dir, "wet.wav", 0.25f, -0.125f, 555);
    ASSERT_TRUE(library.addSample(true, false, -1, 0, 0, 36, ramp, false, 0, 0, 0, 127, false, 0, true));
    ASSERT_TRUE(library.addSample(true, false, -1, 0, 0, 36, shortRamp, false, 0, -3, 40, 127, false, 0, true));
    ASSERT_TRUE(library.addSample(true, false, -1, 0, 0, 36, slow, false, 0, -6, 0, 127, false, 0, true));
    ASSERT_TRUE(library.addSample(true, true, -1, 0, 0, 36, wet, false, 0, -9, 0, 127, false, 0, true));
  }

  std::string dir;
  SampleLibrary library{"blocks"};
};

// Compares bytes, so 0.0 and -0.0 differ and there is no rounding tolerance.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Every case through blocks covering `frames` frames, by which the voice has ended, with
// the kernels now in effect.
void expectBlocksMatchModelNow(SampleLibrary& library, int frames, int layers) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    // Must precede the model's construction, which copies the coefficient once.
    library.setEnvelopeShape(c.envelope);
    PlayingNote voice;
    voice.start(&library, 1, 36, 90, c.startDelay, c.speed, 0.0f, 0.0f, c.wetDelay);
    ASSERT_EQ(voice.getLayerCount(), layers);
    ModelVoice model(voice, c.startDelay, c.wetDelay);
    // Rounds up and adds spare frames: 2400 frames in blocks of 128 give 20 blocks, or 2560
    // frames.
    const int blocks = frames / c.block + 2;
    // Four channels lie end to end: dry left, dry right, ambience left, ambience right. When
    // joined, the second half must keep its fill, so stray writes there are caught.
    std::vector<float> got(4 * static_cast<size_t>(c.block)), want(got.size());
    for (int b = 0; b < blocks; ++b) {
      SCOPED_TRACE(b);
      if (b == c.releaseAtBlock) {
        voice.release(c.releaseMs);
        model.release(c.releaseMs);
      }
      if (b == c.repitchAtBlock) {
        voice.setSpeedFactor(1.0f);
        // Takes the resulting speed from the voice, so the speed calculation itself is not checked
        // here.
        model.speed = voice.getSpeed();
      }
      // Refilled with small nonzero values before each block because render adds to its outputs;
      // overwriting them would show as a mismatch.
      for (size_t i = 0; i < got.size(); ++i) got[i] = want[i] = 0.001f * static_cast<float>(i % 7);
      const size_t n = static_cast<size_t>(c.block);
      float* g = got.data();
      float* w = want.data();
      const int gotResult = voice.render(c.block, c.engineRate, g, g + n, c.split ? g + 2 * n : nullptr,
                                         c.split ? g + 3 * n : nullptr);
      const int wantResult = model.render(c.block, c.engineRate, w, w + n, c.split ? w + 2 * n : nullptr,
                                          c.split ? w + 3 * n : nullptr);
      ASSERT_EQ(gotResult, wantResult);
      ASSERT_TRUE(sameBits(got, want));
      ASSERT_EQ(voice.getState(), model.state);
      ASSERT_EQ(voice.getGain(), model.gain);
      ASSERT_EQ(voice.getLastGain(), model.lastGain);
      for (int i = 0; i < model.layers; ++i) ASSERT_EQ(voice.getPosition(i), model.position[i]) << i;
    }
    // Fails if the caller's frame count was too small for the voice to end.
    EXPECT_EQ(voice.getState(), PlayingNote::kFinished);
  }
}

// Every case through blocks covering `frames` frames, by which the voice has ended; with
// the wide kernels off, and on where the processor has them.
void expectBlocksMatchModel(SampleLibrary& library, int frames, int layers = 4) {
  for (const bool wide : {false, true}) {
    if (wide && !wide_kernels::supported()) continue;
    // Needs its name: an unnamed temporary would be destroyed before the blocks run.
    const wide_kernels::ScopedSetting setting(wide);
    SCOPED_TRACE(wide ? "wide kernels" : "plain kernels");
    expectBlocksMatchModelNow(library, frames, layers);
  }
}

TEST_F(VoiceBlocks, RenderMatchesTheFrameByFrameModelBitForBit) { expectBlocksMatchModel(library, 2400); }

// Whole FLAC decodes: 16-bit ones held as 16-bit values (a stereo and a one-array mono),
// a 24-bit one as floats, side by side in one voice.
TEST(VoiceBlocksOfHeldDecodes, RenderMatchesTheFrameByFrameModelBitForBit) {
  SampleLibrary library{"held"};
  const std::string stereo16 = sample_fixtures::path("f16_st.flac");
  ASSERT_TRUE(library.addSample(true, false, -1, 0, 0, 36, stereo16, false, 0, 0, 0, 127, false, 0, true));
  ASSERT_TRUE(library.addSample(true, false, -1, 0, 0, 36, sample_fixtures::path("f16_mo.flac"), false, 0, -3,
                                40, 127, false, 0, true));
  ASSERT_TRUE(library.addSample(true, false, -1, 0, 0, 36, sample_fixtures::path("f24_st.flac"), false, 0, -6,
                                0, 127, false, 0, true));
  ASSERT_TRUE(library.addSample(true, true, -1, 0, 0, 36, stereo16, false, 0, -9, 0, 127, false, 0, true));
  std::vector<Sample*> samples;
  for (const auto& set : library.getSets()) set->collectSamples(samples);
  int shortHeld = 0;
  for (Sample* s : samples) {
    SampleFrames f;
    s->addUser();
    ASSERT_GT(s->getFrames(0, f, 4), 0) << s->getName();
    s->releaseUser();
    shortHeld += f.isShort() ? 1 : 0;
  }
  // The stereo file counts twice, as dry and as ambience layer, and the mono file once. Without
  // this check the comparison could pass without touching 16-bit data.
  EXPECT_EQ(shortHeld, 3);
  expectBlocksMatchModel(library, 3 * sample_signals::kFlacFrames);  // slowest case: step 0.8
}

// A 16-bit dry layer and a 16-bit ambience layer side by side: joined, both run in one
// pass over the dry outputs, the ambience layer from the end of the wet delay.
TEST(VoiceBlocksOfHeldDecodes, DryAndAmbienceLayersJoinedMatchTheModelBitForBit) {
  SampleLibrary library{"pair"};
  ASSERT_TRUE(library.addSample(true, false, -1, 0, 0, 36, sample_fixtures::path("f16_st.flac"), false, 0, 0, 0,
                                127, false, 0, true));
  ASSERT_TRUE(library.addSample(true, true, -1, 0, 0, 36, sample_fixtures::path("f16_mo.flac"), false, 0, -9, 0,
                                127, false, 0, true));
  expectBlocksMatchModel(library, 3 * sample_signals::kFlacFrames, 2);
}

// 16-bit layers whose gains leave kShortScale * gain a normal float or not: each still
// rounds as (value * kShortScale) * gain.
TEST(VoiceBlocksOfHeldDecodes, LayersTooQuietToCarryTheShortScaleMatchTheModelBitForBit) {
  SampleLibrary library{"quiet"};
  const std::string stereo16 = sample_fixtures::path("f16_st.flac");
  // As factors, -640 dB is 1e-32 and -680 dB is 1e-34, both above the smallest normal float of
  // about 1.18e-38. A further small scale can push a product below that limit, where bits are lost
  // and the order of multiplication shows.
  for (const float db : {0.0f, -640.0f, -680.0f})
    ASSERT_TRUE(library.addSample(true, false, -1, 0, 0, 36, stereo16, false, 0, db, 0, 127, false, 0, true));
  ASSERT_TRUE(library.addSample(true, true, -1, 0, 0, 36, stereo16, false, 0, -700.0f, 0, 127, false, 0, true));
  expectBlocksMatchModel(library, 3 * sample_signals::kFlacFrames);
}

}  // namespace playing_note_block_test
