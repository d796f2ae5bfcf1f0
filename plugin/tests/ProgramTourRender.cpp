// The real library's render over a tour of program changes, written whole to a file, so that
// two libraries (before and after a change that should change nothing a user hears) can be
// compared byte for byte with cmp. Not a test; run by hand under Wine:
//   program_tour_render RHYVEX3.DLL CONTENT-FOLDER OUT-FILE
// 44.1 kHz, blocks of 512 frames, 120 BPM. For each program of the tour: the transport
// stops, the program is chosen and the plug-in's timer ticks twice, then the transport
// starts from 0 and 400 blocks play with the program's style and a drum note on MIDI
// channel 10 every third block (notes 35 to 64, velocities across the range). Every output's
// frames of each program's blocks are written in turn as floats. Exits non-zero when anything
// is missing or nothing sounds.
#include "plugin/tests/DllTestSupport.h"
#include "tools/kzohost/KzoHost.h"

#include <windows.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int kBlock = 512;
constexpr int kBlocks = 400;
// Kits and styles of every kind, each after another that holds other kits or styles, and
// back: the Studio, Electro and Vintage kits, both together, the phrase styles, the
// percussion phrases, the ambience.
constexpr int kTour[] = {0, 8, 9, 10, 11, 12, 13, 14, 15, 18, 10, 1, 0};

int fail(const std::string& why) {
  std::fprintf(stderr, "program_tour_render: %s\n", why.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs("usage: program_tour_render RHYVEX3.DLL CONTENT-FOLDER OUT-FILE\n", stderr);
    return 2;
  }
  if (!storeInstallDir(argv[2])) return fail("cannot store the content folder");
  std::ostream quiet(nullptr);
  KzoHost host(quiet);
  std::string error;
  if (host.load(argv[1], error) != KzoHost::LoadResult::Loaded) return fail(error);
  const KzoEffectRecord* record = host.record();
  for (const int program : kTour)
    if (!record || record->programCount <= program) return fail("the content has too few programs");
  host.dispatch(kzo::op::Open);
  host.setSampleRate(44100.0f);
  host.setBlockSize(kBlock);
  host.setTempo(120.0);
  host.dispatch(kzo::op::Switch, 0, 1);
  std::vector<ChannelStats> stats;
  host.process(4 * kBlock, stats);
  if (!runTimerTicks(2)) return fail("the plug-in's timer did not tick");

  std::FILE* out = std::fopen(argv[3], "wb");
  if (!out) return fail(std::string("cannot write ") + argv[3]);
  bool written = true;
  double energy = 0.0;
  for (const int program : kTour) {
    host.setPlaying(false);
    host.process(4 * kBlock, stats);
    host.dispatch(kzo::op::SetProgram, 0, program);
    if (!runTimerTicks(2)) return fail("the plug-in's timer did not tick");
    host.setPosition(0);
    host.setPlaying(true);
    host.setCapture(true);
    for (int b = 0; b < kBlocks; ++b) {
      if (b % 3 == 0)
        host.queueMidi(100, 0x99, static_cast<unsigned char>(35 + (b / 3) % 30),
                       static_cast<unsigned char>(20 + (b * 7) % 107));
      host.process(kBlock, stats);
    }
    host.setCapture(false);
    double programEnergy = 0.0;
    for (const std::vector<float>& channel : host.captured()) {
      written = written && std::fwrite(channel.data(), sizeof(float), channel.size(), out) == channel.size();
      for (const float v : channel) programEnergy += static_cast<double>(v) * v;
    }
    host.clearCapture();
    std::printf("program %2d: energy %.6f\n", program, programEnergy);
    energy += programEnergy;
  }
  written = std::fclose(out) == 0 && written;
  host.unload();
  if (!written) return fail(std::string("cannot write ") + argv[3]);
  if (!(energy > 0.0)) return fail("the render is silent");
  return 0;
}
