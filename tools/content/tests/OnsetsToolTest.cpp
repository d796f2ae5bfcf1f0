// rxonsets on made-up renders: a kick and a hi-hat a beat, on chosen channels of a 4-channel
// WAV, early, on time or late, with and without the one-block tolerance and the channel
// selection and silence checks; recordings that do not cover their schedule; and the
// kick and hi-hat spectra of the default Studio kit against tone and noise bursts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "samplers/SampleData.h"

namespace onsets_tool_test {

constexpr int kRate = 48000;
constexpr int kChannels = 4;
constexpr int kStart = 4800;  // frame of beat 0
constexpr double kBpm = 120.0;
constexpr int kBeats = 6;
constexpr double kTwoPi = 6.28318530717958647692;

std::string workFolder() {
  static const std::string folder = [] {
    const std::string f = "onsets_tool_test_" + std::to_string(getpid());
    std::system(("rm -rf " + f + " && mkdir -p " + f).c_str());
    return f;
  }();
  return folder;
}

void put16(std::ofstream& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.put(char((v >> (8 * i)) & 0xFF));
}

// A 16-bit WAV of the signal at kRate on kChannels channels, the signal on the channels in
// `loud` (bit c: channel c + 1), silence on the others.
std::string writeWav(const std::string& name, const std::vector<float>& signal, unsigned loud) {
  const int frames = int(signal.size());
  const std::string path = workFolder() + "/" + name + ".wav";
  std::ofstream out(path, std::ios::binary);
  const uint32_t dataBytes = uint32_t(frames) * kChannels * 2;
  out.write("RIFF", 4);
  put16(out, 36 + dataBytes, 4);
  out.write("WAVEfmt ", 8);
  put16(out, 16, 4);
  put16(out, 1, 2);
  put16(out, kChannels, 2);
  put16(out, kRate, 4);
  put16(out, kRate * kChannels * 2, 4);
  put16(out, kChannels * 2, 2);
  put16(out, 16, 2);
  out.write("data", 4);
  put16(out, dataBytes, 4);
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < kChannels; ++c)
      put16(out, uint16_t(int16_t((loud >> c) & 1 ? std::lround(signal[size_t(i)] * 32767.0) : 0)), 2);
  return path;
}

int beatFrame(double beat) { return kStart + int(beat * 60.0 / kBpm * kRate); }
std::vector<float> silence() { return std::vector<float>(size_t(beatFrame(kBeats + 1)), 0.0f); }

// Adds the sound at `at` (cut at the end of the signal).
void mixIn(std::vector<float>& signal, const std::vector<float>& sound, int at) {
  for (size_t i = 0; i < sound.size() && size_t(at) + i < signal.size(); ++i) signal[size_t(at) + i] += sound[i];
}

// Test drums: a decaying 55 Hz kick, a burst of decaying white noise, a decaying 1 kHz tone.
std::vector<float> lowKick() {
  std::vector<float> sound(size_t(kRate / 5));
  for (size_t i = 0; i < sound.size(); ++i)
    sound[i] = float(0.5 * std::exp(-double(i) / (0.05 * kRate)) * std::cos(kTwoPi * 55.0 * double(i) / kRate));
  return sound;
}
std::vector<float> noiseBurst(double level) {
  std::vector<float> sound(size_t(kRate / 10));
  uint32_t noise = 12345;
  for (size_t i = 0; i < sound.size(); ++i) {
    noise = noise * 1664525u + 1013904223u;
    const double white = (double(noise >> 8) / double(1u << 24)) * 2.0 - 1.0;
    sound[i] = float(level * std::exp(-double(i) / (0.02 * kRate)) * white);
  }
  return sound;
}
std::vector<float> toneBurst(double level) {
  std::vector<float> sound(size_t(kRate / 10));
  for (size_t i = 0; i < sound.size(); ++i)
    sound[i] = float(level * std::exp(-double(i) / (0.03 * kRate)) * std::sin(kTwoPi * 1000.0 * double(i) / kRate));
  return sound;
}

// A kick on each beat and a hi-hat half a beat later, each `shift` frames off its scheduled
// frame, on the channels in `loud`.
std::string writeRender(const std::string& name, int shift, unsigned loud) {
  std::vector<float> signal = silence();
  for (int beat = 0; beat < kBeats; ++beat) {
    mixIn(signal, lowKick(), beatFrame(beat) + shift);
    mixIn(signal, noiseBurst(0.3), beatFrame(beat + 0.5) + shift);
  }
  return writeWav(name, signal, loud);
}

std::string writeSchedule() {
  const std::string path = workFolder() + "/schedule.txt";
  std::ofstream out(path);
  for (int beat = 0; beat < kBeats; ++beat) out << beat << " 36 100\n" << beat + 0.5 << " 42 90\n";
  return path;
}

int runOnsets(const std::string& wav, const std::string& options, int start = kStart) {
  const std::string command = std::string(RX_ONSETS) + " " + wav + " " + writeSchedule() + " " +
                              std::to_string(int(kBpm)) + " " + std::to_string(start) + " " + options +
                              " > " + workFolder() + "/out.txt 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Case {
  const char* name;
  int shift;       // frames the drums are off their schedule
  unsigned loud;   // channels carrying them
  const char* options;
  int expected;    // rxonsets' exit code
};

TEST(OnsetsTool, BlockLatencyToleranceChannelsAndSilence) {
  const Case cases[] = {
      {"on_time", 0, 0xF, "", 0},
      {"late_no_block", 400, 0xF, "", 3},
      {"late_in_block", 400, 0xF, "--block 512", 0},
      {"late_past_block", 900, 0xF, "--block 512", 3},
      {"early_block", -400, 0xF, "--block 512", 3},
      {"late_past_block_in_latency", 900, 0xF, "--block 512 --latency 256", 0},
      {"late_past_block_and_latency", 1300, 0xF, "--block 512 --latency 256", 3},
      {"on_time_before_latency", 0, 0xF, "--block 512 --latency 512", 3},
      {"on_3_4", 0, 0xC, "--channels 3,4 --silent 1,2", 0},
      {"late_on_3_4", 300, 0xC, "--block 512 --channels 3,4 --silent 1,2", 0},
      {"loud_1", 0, 0xD, "--channels 3,4 --silent 1,2", 3},
      {"silent_checked", 0, 0xC, "--channels 1,2", 3},
      {"bad_channel", 0, 0xC, "--channels 5", 2},
      {"empty_channel", 0, 0xC, "--silent 1,,2", 2},
      {"dangling_option", 0, 0xF, "--block", 2},
  };
  for (const Case& c : cases) {
    const std::string wav = writeRender(c.name, c.shift, c.loud);
    EXPECT_EQ(runOnsets(wav, c.options), c.expected) << c.name << " " << c.options;
  }
}

std::string readOutput();

// The schedule's twelve notes against recordings that end early or begin after its first
// notes: a note whose onset span (here 20 ms after its frame) lies outside the recording is
// not checked, and the recording fails, saying how many there were.
TEST(OnsetsTool, ARecordingThatDoesNotCoverItsScheduleFails) {
  constexpr int kSpan = kRate / 50;
  struct Cut {
    const char* name;
    int frames;    // of the recording; 0: the whole render
    int sounding;  // the first notes that sound; -1: all
    int start;     // frame of beat 0
    int expected;
    const char* says;
  };
  const Cut cuts[] = {
      {"whole", 0, -1, kStart, 0, "12 of 12 notes found"},
      {"whole_two_sounding", 0, 2, kStart, 3, "2 of 12 notes found"},
      {"cut_after_two", beatFrame(1.0), -1, kStart, 3, "not covered: 10 of 12 scheduled notes"},
      {"cut_after_two_sounding", beatFrame(1.0), 2, kStart, 3, "not covered: 10 of 12 scheduled notes"},
      {"last_span_cut", beatFrame(kBeats - 0.5) + kSpan, -1, kStart, 3,
       "not covered: 1 of 12 scheduled notes"},
      {"last_span_inside", beatFrame(kBeats - 0.5) + kSpan + 1, -1, kStart, 0, "12 of 12 notes found"},
      {"first_beat_before_start", 0, -1, kStart - kRate / 2, 3, "not covered: 2 of 12 scheduled notes"},
  };
  for (const Cut& c : cuts) {
    std::vector<float> signal = silence();
    for (int note = 0; note < 2 * kBeats && (c.sounding < 0 || note < c.sounding); ++note)
      mixIn(signal, note % 2 ? noiseBurst(0.3) : lowKick(), beatFrame(note * 0.5));
    if (c.frames > 0) signal.resize(size_t(c.frames));
    const std::string wav = writeWav(c.name, signal, 0xF);
    EXPECT_EQ(runOnsets(wav, "", c.start), c.expected) << c.name << "\n" << readOutput();
    EXPECT_NE(readOutput().find(c.says), std::string::npos) << c.name << "\n" << readOutput();
  }
}

// A drum of the default Studio kit (its close-microphone sample) as a mono sound at kRate.
std::vector<float> studioDrum(const std::string& file) {
  SampleData data(std::string(RX_STUDIO_KIT_DIR) + "/Samples/" + file, true);
  std::vector<float> mid;
  if (!data.makeFlacReady()) return mid;
  float left[4096], right[4096];
  for (int n; (n = data.decodeFlacFrame(left, right, 4096)) > 0;)
    for (int i = 0; i < n; ++i) mid.push_back(0.5f * (left[i] + right[i]));
  const double step = double(data.getSampleRate()) / kRate;
  std::vector<float> sound;
  for (double at = 0; at + 1 < double(mid.size()); at += step) {
    const size_t i = size_t(at);
    const double f = at - double(i);
    sound.push_back(float(mid[i] * (1 - f) + mid[i + 1] * f));
  }
  return sound;
}

std::string readOutput() {
  std::ifstream in(workFolder() + "/out.txt");
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The kick and hi-hat schedule played by one kit: the default kit's drums pass the spectral
// check, bursts of a tone or of noise do not, whichever drum they stand in for.
TEST(OnsetsTool, SpectraPassTheDefaultKitAndFailTonesAndNoise) {
  const std::vector<float> kick = studioDrum("studio_kick36_v1_a1.flac"), hat = studioDrum("studio_hat42_v1_a1.flac");
  ASSERT_GT(kick.size(), size_t(kRate / 10));
  ASSERT_GT(hat.size(), size_t(kRate / 50));
  struct Kit {
    const char* name;
    std::vector<float> kick, hat;
    int expected;
    const char* wrong;  // the line rxonsets prints for it, if any
  };
  const Kit kits[] = {
      {"studio_kit", kick, hat, 0, nullptr},
      {"made_up_drums", lowKick(), noiseBurst(0.3), 0, nullptr},
      {"tones", toneBurst(0.5), toneBurst(0.3), 3, "wrong spectrum: note 36 at beat 0.000"},
      {"noise", noiseBurst(0.5), noiseBurst(0.3), 3, "wrong spectrum: note 36 at beat 0.000"},
      {"tone_hat", kick, toneBurst(0.3), 3, "wrong spectrum: note 42 at beat 0.500"},
  };
  for (const Kit& kit : kits) {
    std::vector<float> signal = silence();
    for (int beat = 0; beat < kBeats; ++beat) {
      mixIn(signal, kit.kick, beatFrame(beat));
      mixIn(signal, kit.hat, beatFrame(beat + 0.5));
    }
    EXPECT_EQ(runOnsets(writeWav(kit.name, signal, 0xF), ""), kit.expected) << kit.name << "\n" << readOutput();
    const std::string output = readOutput();
    EXPECT_EQ(output.find("missing"), std::string::npos) << kit.name << ": every onset is there\n" << output;
    if (kit.wrong) {
      EXPECT_NE(output.find(kit.wrong), std::string::npos) << kit.name << "\n" << output;
    }
  }
}

}  // namespace onsets_tool_test
