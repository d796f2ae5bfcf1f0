// rxonsets on made-up renders: a kick and a hi-hat a beat, on chosen channels of a 4-channel
// WAV, early, on time or late, with and without the one-block tolerance and the channel
// selection and silence checks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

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

// A kick (decaying 55 Hz) on each beat and a hi-hat (decaying noise) half a beat later, each
// `shift` frames off its scheduled frame, on the channels in `loud` (bit c: channel c + 1).
std::string writeRender(const std::string& name, int shift, unsigned loud) {
  const int frames = kStart + int((kBeats + 1) * 60.0 / kBpm * kRate);
  std::vector<float> signal(size_t(frames), 0.0f);
  uint32_t noise = 12345;
  for (int beat = 0; beat < kBeats; ++beat) {
    const int kick = kStart + int(beat * 60.0 / kBpm * kRate) + shift;
    const int hat = kick + int(0.5 * 60.0 / kBpm * kRate);
    for (int i = 0; i < kRate / 5 && kick + i < frames; ++i)
      signal[size_t(kick + i)] += float(0.5 * std::exp(-i / (0.05 * kRate)) * std::cos(kTwoPi * 55.0 * i / kRate));
    for (int i = 0; i < kRate / 10 && hat + i < frames; ++i) {
      noise = noise * 1664525u + 1013904223u;
      const double white = (double(noise >> 8) / double(1u << 24)) * 2.0 - 1.0;
      signal[size_t(hat + i)] += float(0.3 * std::exp(-i / (0.02 * kRate)) * white);
    }
  }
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

std::string writeSchedule() {
  const std::string path = workFolder() + "/schedule.txt";
  std::ofstream out(path);
  for (int beat = 0; beat < kBeats; ++beat) out << beat << " 36 100\n" << beat + 0.5 << " 42 90\n";
  return path;
}

int runOnsets(const std::string& wav, const std::string& options) {
  const std::string command = std::string(RX_ONSETS) + " " + wav + " " + writeSchedule() + " " +
                              std::to_string(int(kBpm)) + " " + std::to_string(kStart) + " " + options +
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

TEST(OnsetsTool, BlockToleranceChannelsAndSilence) {
  const Case cases[] = {
      {"on_time", 0, 0xF, "", 0},
      {"late_no_block", 400, 0xF, "", 3},
      {"late_in_block", 400, 0xF, "--block 512", 0},
      {"late_past_block", 900, 0xF, "--block 512", 3},
      {"early_block", -400, 0xF, "--block 512", 3},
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

}  // namespace onsets_tool_test
