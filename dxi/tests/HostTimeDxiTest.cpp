// The real library as a DirectX instrument on the host's clock: a loop's start plays its
// downbeat one reported latency after the loop's end wherever the end falls in the host's
// buffers, a drum note the host sequences sounds one reported latency after its frame,
// playing or stopped, in real time and offline, at every buffer size, the style plays on the
// host's grid in its meters, tempo changes and tick rates as the Kzo form does, and stays on it
// over a long song at a tempo finer than the host's hundredths and every pass of a loop.
#include "dxi/tests/RhyvexDxiKit.h"
#include "tools/kzohost/KzoHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace host_time_dxi_test {

constexpr int kRate = 44100;
constexpr int kTicksPerQuarter = 22050;  // at 120 beats a minute a tick is a frame
constexpr int kLatency = 128;            // what the plug-in reports
constexpr float kDownbeat = 0.3f;        // kick and hat on beat 1 peak about 0.4
constexpr float kFirstSound = 1e-6f;     // above the engine's denormal guard, below any attack
constexpr int kRise = 16;                // a hit's attack passes 0.003 a frame within this

// What a render plays: the host's rate, buffers, time base (ticks a quarter, meter,
// converter), offline indicator, program, transport, the loops it makes and the notes it
// sequences.
struct Take {
  int rate = kRate;
  int block = 512;
  int ticksPerQuarter = kTicksPerQuarter;
  int numerator = 4;
  int denominatorPower = 2;
  bool converter = true;
  int program = 1;  // its style armed to the transport
  int32_t startTicks = 0;
  // Tempo (beats a minute) and meter (numerator, denominator as a power of two) changes.
  std::vector<std::pair<int32_t, double>> tempi;
  std::vector<std::tuple<int32_t, int, int>> meters;
  bool offline = true;
  bool playing = true;
  int64_t loopEnd = 0;  // back to loopStart from this frame, `loops` times
  int64_t loopStart = 0;
  int32_t loopEndTicks = 0, loopStartTicks = 0;  // the same in the host's ticks
  int loops = 0;
  std::vector<DxHostSequencedEvent> notes;
  bool lateLoops = false;  // each loop announced only once the position has reached its end
  int64_t liveAt = -1;     // a live drum note as the stream reaches this frame (a buffer's first)
};

Take takeOf(int block, bool offline, bool playing) {
  Take take;
  take.block = block;
  take.offline = offline;
  take.playing = playing;
  return take;
}

// What the sinks received: each sink's left and right channels, frame by frame.
using Output = std::vector<std::vector<float>>;

Output received(DxiHost& host) {
  Output out;
  for (size_t sink = 0; sink < host.sinkCount(); ++sink) {
    std::vector<float> left, right;
    for (const ReceivedSample& sample : host.sink(sink)->samples())
      for (size_t i = 0; i + 1 < sample.data.size(); i += 2) {
        left.push_back(sample.data[i]);
        right.push_back(sample.data[i + 1]);
      }
    out.push_back(std::move(left));
    out.push_back(std::move(right));
  }
  return out;
}

size_t lengthOf(const Output& a) { return a.empty() ? 0 : a[0].size(); }

// The largest magnitude of a - b (b empty: of a) over the channels at frame i.
float apartAt(const Output& a, const Output& b, size_t i) {
  float p = 0.0f;
  for (size_t c = 0; c < a.size(); ++c) {
    const float other = c < b.size() && i < b[c].size() ? b[c][i] : 0.0f;
    if (i < a[c].size()) p = std::max(p, std::fabs(a[c][i] - other));
  }
  return p;
}

// The first frame where a differs from b (b empty: sounds) by more than kFirstSound in any
// channel, over the frames both have, or -1.
int64_t firstDifference(const Output& a, const Output& b) {
  const size_t n = b.empty() ? lengthOf(a) : std::min(lengthOf(a), lengthOf(b));
  for (size_t i = 0; i < n; ++i)
    if (apartAt(a, b, i) > kFirstSound) return static_cast<int64_t>(i);
  return -1;
}

// The largest difference of a and b (b empty: magnitude of a) over [from, to).
float peakApart(const Output& a, const Output& b, int64_t from, int64_t to) {
  float p = 0.0f;
  for (int64_t i = std::max<int64_t>(from, 0); i < to && i < static_cast<int64_t>(lengthOf(a)); ++i)
    p = std::max(p, apartAt(a, b, static_cast<size_t>(i)));
  return p;
}

const Output kSilence;

// The host's frame for a tick: its converter's, the frame of its own song at its exact tempo
// (whether or not it offers the converter to the instrument).
int64_t hostFrameOf(HostContext& time, int32_t ticks) {
  DxSampleTime at = {dxhost::Ticks, 0, ticks};
  EXPECT_EQ(time.convert(&at, dxhost::Frames), S_OK);
  return at.value;
}

// How much each frame moves from the one before, by the largest of the channels (a drum's
// attack stands out of the tails before it that way).
std::vector<float> stepsOf(const Output& out) {
  std::vector<float> steps(lengthOf(out), 0.0f);
  for (const std::vector<float>& channel : out)
    for (size_t i = 1; i < steps.size() && i < channel.size(); ++i)
      steps[i] = std::max(steps[i], std::fabs(channel[i] - channel[i - 1]));
  return steps;
}

// The first attack in frames [from, to) at the rate: a step above 0.003 (at 44.1 kHz; less
// at higher rates, where a frame is shorter) and above three times every step of the 256
// frames before it; -1 when none.
int64_t attackIn(const std::vector<float>& steps, int64_t from, int64_t to, int rate) {
  const float least = 0.003f * 44100.0f / static_cast<float>(rate);
  for (int64_t i = std::max<int64_t>(from, 1); i < to && i < static_cast<int64_t>(steps.size()); ++i) {
    float before = 0.0f;
    for (int64_t k = std::max<int64_t>(0, i - 256); k < i; ++k) before = std::max(before, steps[static_cast<size_t>(k)]);
    if (steps[static_cast<size_t>(i)] > least && steps[static_cast<size_t>(i)] > 3.0f * before) return i;
  }
  return -1;
}

// How much each frame moves from the one before, gathered as the sinks receive it (a long
// render's output is not kept): by the largest of the channels, as stepsOf.
class StepGatherer {
 public:
  // Takes what the sinks received since the last call and clears them.
  void gather(DxiHost& host) {
    if (last_.size() < 2 * host.sinkCount()) last_.resize(2 * host.sinkCount(), 0.0f);
    size_t base = steps.size(), longest = 0;
    for (size_t sink = 0; sink < host.sinkCount(); ++sink) {
      size_t at = base;
      for (const ReceivedSample& sample : host.sink(sink)->samples())
        for (size_t i = 0; i + 1 < sample.data.size(); i += 2, ++at) {
          if (at >= steps.size()) steps.resize(at + 1, 0.0f);
          for (size_t c = 0; c < 2; ++c) {
            float& before = last_[2 * sink + c];
            if (at > 0) steps[at] = std::max(steps[at], std::fabs(sample.data[i + c] - before));
            before = sample.data[i + c];
          }
        }
      longest = std::max(longest, at);
      host.sink(sink)->clear();
    }
    steps.resize(std::max(longest, base));
  }
  std::vector<float> steps;

 private:
  std::vector<float> last_;  // each channel's last frame
};

// A Kzo host's tempo and meter from a song frame on.
struct KzoTimeChange {
  double frame, bpm;
  int numerator, denominator;
};

// The Kzo form of a play: a fresh instance on program 0 at the rate, the host's calls of
// `block` frames, at the tempo in the meter and then the changes, offline, playing from the
// song frame `start`: every output channel.
Output renderKzo(int rate, int block, double bpm, int numerator, int denominator,
                 const std::vector<KzoTimeChange>& changes, double start, int64_t frames) {
  std::ostringstream log;
  KzoHost host(log);
  std::string error;
  EXPECT_EQ(host.load(windowsPath(RX_RHYVEX_DLL), error), KzoHost::LoadResult::Loaded) << error;
  if (!host.record()) return {};
  host.dispatch(kzo::op::Open);
  host.setSampleRate(static_cast<float>(rate));
  host.setBlockSize(block);
  host.setTempo(bpm);
  host.setMeter(numerator, denominator);
  for (const KzoTimeChange& c : changes) host.addTimeChange(c.frame, c.bpm, c.numerator, c.denominator);
  host.setProcessLevel(kzo::kProcessLevelOffline);
  host.dispatch(kzo::op::Switch, 0, 1);
  host.setPosition(start);
  host.setPlaying(true);
  host.setCapture(true);
  std::vector<ChannelStats> stats;
  host.process(static_cast<int32_t>(frames), stats);
  Output out = host.captured();
  host.unload();
  return out;
}

class HostTimeDxi : public rhyvex_dxi_kit::RhyvexDxiState {
 protected:
  // A fresh filter on the take's program plays `take` for `frames` frames from the stream's
  // start: what it played, and the delay its first pin reports.
  // With `steps`, the sinks' output is gathered there after each buffer (and not returned).
  Output render(const Take& take, int64_t frames, int* latency = nullptr, StepGatherer* steps = nullptr) {
    DxiHost host;
    host.context().ticksPerQuarterNote = take.ticksPerQuarter;
    host.context().setMeter(0, take.numerator, take.denominatorPower);
    for (const auto& t : take.tempi) host.context().setTempo(t.first, t.second);
    for (const auto& m : take.meters) host.context().setMeter(std::get<0>(m), std::get<1>(m), std::get<2>(m));
    host.context().options.converter = take.converter;
    host.context().options.offline = take.offline;
    std::string error;
    EXPECT_TRUE(host.load(windowsPath(RX_RHYVEX_DLL), error)) << error;
    EXPECT_EQ(host.createFilter(CLSID_DxInstrumentFilter), S_OK);
    if (take.program != 0) {
      EXPECT_NE(dispatch(host, kzo::op::SetProgram, take.program), -1);
      EXPECT_TRUE(rhyvex_dxi_kit::runPluginTimer(host));
    }
    EXPECT_EQ(host.connectSource(2, take.rate, take.block, false), S_OK);
    EXPECT_EQ(host.connectSinks(), S_OK);
    EXPECT_EQ(host.connectHost(), S_OK);
    REFERENCE_TIME latencyTime = -1;
    EXPECT_EQ(host.outputLatency(0, latencyTime), S_OK);
    if (latency) *latency = static_cast<int>(DxiHost::framesOf(latencyTime, take.rate));
    if (take.playing) {
      EXPECT_EQ(host.startTransport(take.startTicks), S_OK);
    }
    if (take.loops > 0 && !take.lateLoops) {
      EXPECT_EQ(host.loopTransport(take.loopStartTicks, take.loopEndTicks), S_OK);
    }
    if (!take.notes.empty()) {
      EXPECT_EQ(host.sendSequenced(take.notes, 0), S_OK);
    }
    EXPECT_EQ(host.pause(), S_OK);
    EXPECT_EQ(host.run(), S_OK);
    // The host's own position; it announces the next loop once the last has wrapped, or
    // (late) each as the position reaches its end.
    int64_t position = 0;
    int wraps = 0;
    for (int64_t done = 0; done < frames; done += take.block) {
      if (done == take.liveAt) {
        EXPECT_EQ(host.sendLive({hostLive(0, 0x99, 49, 127)}, nullptr), S_OK);
      }
      if (take.liveAt >= 0 && done == take.liveAt + 4096) {
        EXPECT_EQ(host.sendLive({hostLive(0, 0x89, 49, 0)}, nullptr), S_OK);
      }
      EXPECT_EQ(host.pushSilence(take.block, true), S_OK);
      if (steps) steps->gather(host);
      position += take.block;
      if (wraps < take.loops && position >= take.loopEnd) {
        position += take.loopStart - take.loopEnd;
        ++wraps;
        if (take.lateLoops || wraps < take.loops) {
          EXPECT_EQ(host.loopTransport(take.loopStartTicks, take.loopEndTicks), S_OK);
        }
      }
    }
    Output heard = received(host);
    EXPECT_EQ(host.stop(), S_OK);
    host.releaseFilter();
    return heard;
  }
};

// The host loops 0..93,200 (a bar and 5,000 frames) three times, offline and in real time, with
// the loop's end on a buffer's edge (400) and inside one (512, 1,000), and announcing each loop
// only as its end is reached (on a buffer's edge); and at 960 ticks a quarter from the second
// bar line for 4,032 ticks (92,610 frames at 120 beats a minute, where 490-frame buffers end on
// its end; and at 97, the bar line between two frames), with the host's converter and through
// its milliseconds: each pass plays what the
// loop's start played. A render of one loop more is the render of one loop fewer, sample for
// sample, up to one reported latency after that loop's end, and from there the loop's start
// sounds, its downbeat in full, as the first pass's did. Offline, the loops play the same
// samples at every buffer size.
TEST_F(HostTimeDxi, EveryPassOfALoopPlaysTheLoopStartsDownbeatOneReportedLatencyAfterTheLoopsEnd) {
  constexpr int kLoops = 3;
  const struct {
    bool offline;
    int block;
    bool lateLoops;
    int ticks = kTicksPerQuarter;
    bool converter = true;
    double bpm = 120.0;
  } cases[] = {{true, 400, false},
               {true, 512, false},
               {true, 1000, false},
               {true, 400, true},
               {false, 400, false},
               {false, 512, false},
               {false, 1000, false},
               {true, 512, false, 960},
               {true, 1000, false, 960, false},
               {true, 490, true, 960, false},
               {false, 512, false, 960},
               {false, 1000, false, 960, false},
               {true, 512, false, 960, true, 97.0},
               {true, 1000, false, 960, false, 97.0}};
  std::map<std::pair<int64_t, int64_t>, Output> exports;  // the first offline case's, by the loop's frames
  for (const auto& c : cases) {
    std::ostringstream name;
    name << (c.offline ? "offline" : "real time") << ", " << c.block << "-frame buffers"
         << (c.lateLoops ? ", loops announced at their ends" : "") << ", " << c.ticks << " ticks a quarter"
         << (c.converter ? "" : " without the converter") << ", " << c.bpm << " beats a minute";
    const std::string what = name.str();
    SCOPED_TRACE(what);
    // At 960 ticks a quarter the loop starts on the second bar line; the host's frames of its
    // ticks are its own (its converter's), whether or not it offers the converter: without it
    // the instrument walks the tempo map, its whole milliseconds being coarser than a frame.
    HostContext time;
    time.ticksPerQuarterNote = c.ticks;
    time.setTempo(0, c.bpm);
    auto hostFrame = [&](int32_t ticks) { return hostFrameOf(time, ticks); };
    const int32_t loopStartTicks = c.ticks == kTicksPerQuarter ? 0 : 3840;
    const int32_t loopEndTicks = loopStartTicks + (c.ticks == kTicksPerQuarter ? 93200 : 4032);
    const int64_t loopStart = hostFrame(loopStartTicks);
    const int64_t loopEnd = hostFrame(loopEndTicks);
    const int64_t frames = loopStart + (kLoops + 1) * (loopEnd - loopStart);
    int latency = -1;
    std::vector<Output> renders;  // renders[m]: the host loops m times
    for (int loops = 0; loops <= kLoops; ++loops) {
      Take take = takeOf(c.block, c.offline, true);
      take.ticksPerQuarter = c.ticks;
      take.converter = c.converter;
      take.tempi = {{0, c.bpm}};
      take.loopEnd = loopEnd;
      take.loopStart = loopStart;
      take.loopEndTicks = loopEndTicks;
      take.loopStartTicks = loopStartTicks;
      take.loops = loops;
      take.lateLoops = c.lateLoops;
      renders.push_back(render(take, frames, &latency));
    }
    if (c.offline) {
      Output& first = exports[{loopStart, loopEnd}];
      if (first.empty())
        first = renders[kLoops];
      else
        EXPECT_EQ(firstDifference(renders[kLoops], first), -1) << "the loops play otherwise than at another buffer size";
    }
    EXPECT_EQ(latency, kLatency);
    const Output& once = renders[0];
    const int64_t first = firstDifference(once, kSilence);
    const float firstDownbeat = peakApart(once, kSilence, latency, latency + 2205);
    EXPECT_GE(first, latency) << "the style sounds before the host's start";
    EXPECT_LT(first, latency + 8) << "the first downbeat is late";
    EXPECT_GT(firstDownbeat, kDownbeat) << "the first downbeat was lost";
    for (int m = 1; m <= kLoops; ++m) {
      SCOPED_TRACE("loop " + std::to_string(m));
      const Output& looped = renders[static_cast<size_t>(m)];
      const Output& fewer = renders[static_cast<size_t>(m - 1)];
      const int64_t end = loopEnd + (m - 1) * (loopEnd - loopStart);  // the stream's frame of the loop's end
      const int64_t apart = firstDifference(looped, fewer);
      // What the loop adds over the tail of the pass before it.
      const float downbeat = peakApart(looped, fewer, end + latency, end + latency + 2205);
      std::printf(
          "%s, loop %d: its end at %lld, the loop's start from %lld (end + %lld), downbeat %.3f (first "
          "%.3f)\n",
          what.c_str(), m, static_cast<long long>(end), static_cast<long long>(apart),
          static_cast<long long>(apart - end), static_cast<double>(downbeat),
          static_cast<double>(firstDownbeat));
      EXPECT_EQ(apart - end, first)
          << "the loop's start sounds elsewhere than one reported latency after its end";
      EXPECT_GT(downbeat, kDownbeat) << "the downbeat after the loop was lost";
      EXPECT_GT(downbeat, 0.7f * firstDownbeat) << "the downbeat after the loop is not the first one";
    }
  }
}

// The host's drum notes against their frames: a note (channel 10, note 49, velocity 127)
// at frame F of the stream sounds, against the same render without it, from F + the reported
// latency + its sample's own silent first frames, in every row of the table: sequenced at F of
// 0, 5, 128, 512, 44,100 and 44,400, and live (the host's MIDI input, which plays at the next
// buffer's first frame) at F of 0, 1,024 and 44,032, at 64, 512 and 1,024-frame buffers, the
// transport stopped or playing (program 1's style with it, its first hit on the host's frame
// 0), offline and in real time. The first row (stopped, offline, 64-frame buffers, sequenced at
// 0) tells the sample's silent frames; the style's first sound is printed beside the playing rows.
TEST_F(HostTimeDxi, EveryHostDrumNoteSoundsOneReportedLatencyAfterItsFrame) {
  const bool transports[] = {false, true};  // playing
  const bool modes[] = {true, false};       // offline
  const int blocks[] = {64, 512, 1024};
  const int64_t sequencedAt[] = {0, 5, 128, 512, 44100, 44400};
  const int64_t liveAt[] = {0, 1024, 44032};  // first frames of a buffer at every size
  const int64_t frames = 44400 + 8192;
  struct Row {
    bool playing, offline;
    int block;
    bool live;
    int64_t at;
    int64_t onset = -1;
    int64_t style = -1;  // the style's first sound
    float peak = 0.0f;   // the note's, over the render without it
  };
  std::vector<Row> rows;
  for (bool playing : transports)
    for (bool offline : modes)
      for (int block : blocks) {
        int latency = -1;
        const Output without = render(takeOf(block, offline, playing), frames, &latency);
        EXPECT_EQ(latency, kLatency);
        const int64_t style = firstDifference(without, kSilence);
        EXPECT_EQ(style >= 0, playing) << "the style plays only with the transport";
        auto add = [&](bool live, int64_t at) {
          Take take = takeOf(block, offline, playing);
          if (live)
            take.liveAt = at;
          else
            take.notes = {hostNote(static_cast<int32_t>(at), 9, 49, 127, 4410)};
          const Output with = render(take, frames);
          Row row{playing, offline, block, live, at};
          row.onset = firstDifference(with, without);
          row.style = style;
          row.peak = peakApart(with, without, row.onset, row.onset + 4410);
          rows.push_back(row);
        };
        for (int64_t at : sequencedAt) add(false, at);
        for (int64_t at : liveAt) add(true, at);
      }
  ASSERT_EQ(rows.size(), std::size(transports) * std::size(modes) * std::size(blocks) *
                             (std::size(sequencedAt) + std::size(liveAt)));
  const int64_t silent = rows[0].onset - rows[0].at - kLatency;
  EXPECT_GE(silent, 0) << "the note sounds before its frame and the reported latency";
  EXPECT_LT(silent, 8) << "the note's sample starts later than a drum's attack does";
  std::printf("each note due at F + %d (the reported latency) + %lld (its sample's silent frames)\n",
              kLatency, static_cast<long long>(silent));
  std::printf("%-9s %-9s %6s %-9s %6s %7s %8s %6s %6s\n", "transport", "mode", "buffer", "note", "F", "onset",
              "onset-F", "peak", "style");
  for (const Row& r : rows) {
    const std::string what = std::string(r.playing ? "playing" : "stopped") + ", " +
                             (r.offline ? "offline" : "real time") + ", " + std::to_string(r.block) +
                             "-frame buffers, the " + (r.live ? "live" : "sequenced") + " note at " +
                             std::to_string(r.at);
    std::printf("%-9s %-9s %6d %-9s %6lld %7lld %8lld %6.3f %6s%s\n", r.playing ? "playing" : "stopped",
                r.offline ? "offline" : "real time", r.block, r.live ? "live" : "sequenced",
                static_cast<long long>(r.at), static_cast<long long>(r.onset),
                static_cast<long long>(r.onset - r.at), static_cast<double>(r.peak),
                r.style < 0 ? "-" : std::to_string(r.style).c_str(),
                r.onset - r.at == kLatency + silent ? "" : "  off");
    EXPECT_EQ(r.onset - r.at, kLatency + silent) << what;
    EXPECT_GT(r.peak, 0.05f) << what << ": the note does not sound";
  }
}

// The host says 3/4 or 7/8 from its start, at 120 beats a minute, offline, program 0 (its 4/4
// style restarts its bar at each of the host's bar lines, most of them inside a buffer): at
// 44.1, 48 and 96 kHz, 512 and 1,000-frame buffers, 960 and 96 ticks a quarter, with the host's
// sample-time converter and through its milliseconds without one, across the host's tempo
// changes (inside the buffer of the next eighth, on a frame and between two) and meter
// changes, and from a bar line between two frames at 97 beats a minute, every eighth's attack
// lies at the host's frame for it plus the reported latency plus the hit's own silent first
// frames, as in the Kzo form; and the render is the Kzo form's, sample for sample.
TEST_F(HostTimeDxi, EveryEighthInEveryMeterLandsOnTheHostsFrameAsInTheKzoForm) {
  struct Case {
    int rate, block, ticks, numerator, power;
    bool converter;
    // From this quarter on (0: none), 150 beats a minute; from that one, this meter.
    double tempoFrom = 0.0;
    int meterFrom = 0, nextNumerator = 0, nextPower = 0;
    // The tempo before, and the quarter the host starts playing from.
    double bpm = 120.0;
    double startAt = 0.0;
  };
  std::vector<Case> cases;
  for (bool converter : {true, false})
    for (int rate : {44100, 48000, 96000})
      for (int block : {512, 1000})
        for (int ticks : {960, 96})
          for (const auto& meter : {std::pair<int, int>{3, 2}, std::pair<int, int>{7, 3}})
            if (converter || (block == 1000) == (ticks == 96))  // half the rows without one
              cases.push_back({rate, block, ticks, meter.first, meter.second, converter});
  for (bool converter : {true, false})
    for (int block : {512, 1000}) {
      // 100 frames before quarter 8, in the buffer of its eighth; between two frames.
      cases.push_back({48000, block, 960, 3, 2, converter, 7676 / 960.0});
      cases.push_back({44100, block, 960, 3, 2, converter, 7681 / 960.0});
      cases.push_back({44100, block, 96, 7, 3, converter, 771 / 96.0});
      cases.push_back({48000, block, 96, 3, 2, converter, 0.0, 9, 7, 3});
      cases.push_back({44100, block, 960, 7, 3, converter, 10.0, 7, 3, 2});
      // From the third bar line, between two frames and two of the host's milliseconds.
      cases.push_back({44100, block, 960, 3, 2, converter, 0.0, 0, 0, 0, 97.0, 6.0});
    }
  constexpr double kQuarters = 18.0;
  std::map<std::string, Output> kzoRenders;  // by all but the host's ticks and converter
  for (const Case& c : cases) {
    std::ostringstream name;
    name << c.numerator << "/" << (1 << c.power) << " at " << c.rate << " Hz, " << c.block << "-frame buffers";
    if (c.bpm != 120.0) name << ", " << c.bpm << " beats a minute";
    if (c.startAt > 0.0) name << ", from quarter " << c.startAt;
    if (c.tempoFrom > 0.0) name << ", 150 beats a minute from tick " << std::lround(c.tempoFrom * c.ticks);
    if (c.meterFrom) name << ", " << c.nextNumerator << "/" << (1 << c.nextPower) << " from quarter " << c.meterFrom;
    const std::string form = name.str();
    name << ", " << c.ticks << " ticks a quarter, " << (c.converter ? "with" : "without") << " the converter";
    const std::string what = name.str();
    SCOPED_TRACE(what);
    // The song's frame of a quarter, and the stream's, to the nearest frame.
    const double perQuarter = c.rate * 60.0 / c.bpm, after = c.rate * 60.0 / 150.0;
    auto songFrame = [&](double q) {
      return c.tempoFrom > 0.0 && q > c.tempoFrom ? c.tempoFrom * perQuarter + (q - c.tempoFrom) * after
                                                  : q * perQuarter;
    };
    auto frameOf = [&](double q) { return static_cast<int64_t>(std::llround(songFrame(q) - songFrame(c.startAt))); };
    auto barLineAt = [&](double q) {
      const bool later = c.meterFrom && q >= c.meterFrom;
      const double bar = later ? 4.0 * c.nextNumerator / (1 << c.nextPower) : 4.0 * c.numerator / (1 << c.power);
      return std::fmod(later ? q - c.meterFrom : q, bar) == 0.0;
    };
    const double last = c.startAt + kQuarters;
    const int64_t frames = frameOf(last) + 2048;
    Output& kzo = kzoRenders[form];
    if (kzo.empty()) {
      // Each change says the tempo and the meter from its frame on.
      std::vector<KzoTimeChange> changes;
      const bool meterFirst = c.meterFrom && (c.tempoFrom <= 0.0 || c.meterFrom <= c.tempoFrom);
      if (c.tempoFrom > 0.0)
        changes.push_back({songFrame(c.tempoFrom), 150.0, meterFirst ? c.nextNumerator : c.numerator,
                           1 << (meterFirst ? c.nextPower : c.power)});
      if (c.meterFrom)
        changes.push_back({songFrame(c.meterFrom), meterFirst ? c.bpm : 150.0, c.nextNumerator,
                           1 << c.nextPower});
      kzo = renderKzo(c.rate, c.block, c.bpm, c.numerator, 1 << c.power, changes, songFrame(c.startAt), frames);
    }
    Take take = takeOf(c.block, true, true);
    take.rate = c.rate;
    take.ticksPerQuarter = c.ticks;
    take.numerator = c.numerator;
    take.denominatorPower = c.power;
    take.converter = c.converter;
    take.program = 0;
    take.tempi = {{0, c.bpm}};
    if (c.tempoFrom > 0.0) take.tempi.push_back({static_cast<int32_t>(std::lround(c.tempoFrom * c.ticks)), 150.0});
    take.startTicks = static_cast<int32_t>(std::lround(c.startAt * c.ticks));
    if (c.meterFrom) take.meters = {{c.meterFrom * c.ticks, c.nextNumerator, c.nextPower}};
    const Output dxi = render(take, frames);
    ASSERT_FALSE(kzo.empty());
    ASSERT_EQ(dxi.size(), kzo.size()) << "the forms have other outputs";
    EXPECT_GT(peakApart(kzo, kSilence, 0, frames), 0.2f) << "the Kzo form plays nothing";
    EXPECT_GT(peakApart(dxi, kSilence, 0, frames), 0.2f) << "the DirectX instrument plays nothing";
    // Each eighth's attack against the host's frame for it + the reported latency: in the Kzo
    // form, the hit's own silent first frames (a few; more for a hi-hat alone); here, the same.
    const std::vector<float> kzoSteps = stepsOf(kzo), steps = stepsOf(dxi);
    std::ostringstream off, reference;
    int found = 0;
    for (double q = c.startAt; q < last; q += 0.5) {
      const int64_t expected = frameOf(q) + kLatency;
      const int64_t window = c.rate / 40;
      const int64_t kzoOnset = attackIn(kzoSteps, expected - window, expected + window, c.rate);
      const int64_t onset = attackIn(steps, expected - window, expected + window, c.rate);
      if (kzoOnset >= 0 && (kzoOnset < expected || kzoOnset >= expected + kRise))
        reference << " quarter " << q << ": " << kzoOnset - expected << ";";
      if (onset != kzoOnset) {
        off << " quarter " << q << (barLineAt(q) ? " (bar line)" : "") << ": ";
        if (onset < 0)
          off << "none;";
        else
          off << onset - expected << ";";
      }
      if (onset >= 0) ++found;
    }
    EXPECT_EQ(reference.str(), "") << "the Kzo form's attacks off the host's frame + " << kLatency;
    EXPECT_EQ(off.str(), "") << "attacks off the host's frame + " << kLatency << " + the hit's own lead";
    EXPECT_GE(found, static_cast<int>(kQuarters)) << "fewer attacks than beats";
    int64_t apart = -1;
    const size_t n = std::min<size_t>(static_cast<size_t>(frames), std::min(lengthOf(dxi), lengthOf(kzo)));
    for (size_t i = 0; i < n && apart < 0; ++i)
      for (size_t ch = 0; ch < dxi.size() && apart < 0; ++ch)
        if (dxi[ch][i] != kzo[ch][i]) apart = static_cast<int64_t>(i);
    EXPECT_EQ(apart, -1) << "the render is not the Kzo form's from frame " << apart;
    std::printf("%s: %d attacks, apart from the Kzo form from %lld\n", what.c_str(), found,
                static_cast<long long>(apart));
  }
}

// Each line's attack (kick and hat on its downbeat) against the line's frame + the reported
// latency, in `steps` at the rate: the first line's offset is the hit's own silent first frames,
// and every other line's lies within two frames of it, to the last line. A line the style's
// phrase plays into (the hits before it stand as high) shows no attack of its own: at most a
// third of them. The offsets are printed: the first, the farthest from it and the last.
void expectAttacksOnLines(const std::vector<float>& steps, const std::vector<int64_t>& lines, int rate,
                          const std::string& what) {
  const int64_t window = rate / 40;
  std::vector<int64_t> offsets;
  std::ostringstream off;
  int64_t first = -1, worst = 0;
  size_t worstLine = 0, missing = 0, last = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const int64_t expected = lines[i] + kLatency;
    ASSERT_LE(expected + window, static_cast<int64_t>(steps.size())) << what << ": line " << i << " not played";
    const int64_t onset = attackIn(steps, expected - window, expected + window, rate);
    if (onset < 0) {
      ++missing;
      continue;
    }
    last = i;
    const int64_t offset = onset - expected;
    if (first < 0 && i == 0) first = offset;
    if (first >= 0 && std::abs(offset - first) > std::abs(worst - first)) {
      worst = offset;
      worstLine = i;
    }
    if (first >= 0 && std::abs(offset - first) > 2) off << " line " << i << ": " << offset << ";";
    offsets.push_back(offset);
  }
  ASSERT_GE(first, 0) << what << ": the first line has no attack";
  EXPECT_LT(first, kRise) << what << ": the first line's attack is late";
  EXPECT_LE(3 * missing, lines.size()) << what << ": lines without an attack";
  EXPECT_EQ(last + 1, lines.size()) << what << ": the last line has no attack";
  EXPECT_EQ(off.str(), "") << what << ": attacks off the host's frame + " << kLatency << " + " << first;
  std::printf("%s: %zu lines (%zu without an attack), the first at the host's frame + %d + %lld, the farthest off line %zu at + %lld, the last "
              "at + %lld\n",
              what.c_str(), lines.size(), missing, kLatency, static_cast<long long>(first), worstLine,
              static_cast<long long>(worst), static_cast<long long>(offsets.empty() ? 0 : offsets.back()));
}

// A song of 200 bars at 123.456 beats a minute, a tempo finer than the host's tempo map says in
// its hundredths, offline at 44.1 kHz, 1,000-frame buffers, 960 ticks a quarter, with the host's
// converter and through its milliseconds without one: the style's downbeat on each of the 200
// bar lines, to the last, lies at the host's frame for it + the reported latency, where the
// first one's does.
TEST_F(HostTimeDxi, EveryBarLineOfALongSongAtATempoFinerThanTheHostsHundredthsLandsOnTheHostsFrame) {
  constexpr int kBars = 200;
  constexpr double kBpm = 123.456;
  for (bool converter : {true, false}) {
    const std::string what = converter ? "with the converter" : "without the converter";
    HostContext time;
    time.ticksPerQuarterNote = 960;
    time.setTempo(0, kBpm);
    std::vector<int64_t> lines;
    for (int bar = 0; bar < kBars; ++bar) lines.push_back(hostFrameOf(time, bar * 3840));
    Take take = takeOf(1000, true, true);
    take.ticksPerQuarter = 960;
    take.converter = converter;
    take.tempi = {{0, kBpm}};
    StepGatherer steps;
    render(take, hostFrameOf(time, kBars * 3840), nullptr, &steps);
    expectAttacksOnLines(steps.steps, lines, kRate, what);
  }
}

// The host repeats a loop through its milliseconds alone (no converter), calling its loop again
// on each pass, 20 times: 2 bars from the second bar line at 123.45 beats a minute, 44.1 kHz,
// 512-frame buffers; and a bar at 97.3 beats a minute, 48 kHz, 1,000-frame buffers; 960 ticks a
// quarter, offline. The host's loop ends on its frames for the loop's ticks, a fraction of a
// frame from its whole milliseconds' frames: every pass's bar lines lie at the host's frame for
// them + the reported latency, where the song's first one does.
TEST_F(HostTimeDxi, EveryPassOfALoopTheHostRepeatsWithoutTheConverterLandsOnTheHostsFrames) {
  constexpr int kLoops = 20;
  const struct {
    int rate, block;
    double bpm;
    int bars;
  } cases[] = {{44100, 512, 123.45, 2}, {48000, 1000, 97.3, 1}};
  for (const auto& c : cases) {
    std::ostringstream name;
    name << c.bars << "-bar loop at " << c.bpm << " beats a minute, " << c.rate << " Hz, " << c.block
         << "-frame buffers";
    HostContext time;
    time.ticksPerQuarterNote = 960;
    time.sampleRate = c.rate;
    time.setTempo(0, c.bpm);
    const int32_t startTicks = 3840, endTicks = startTicks + c.bars * 3840;
    const int64_t loopStart = hostFrameOf(time, startTicks), loopEnd = hostFrameOf(time, endTicks);
    const int64_t length = loopEnd - loopStart;
    // The song's first bar, then each pass's bar lines at the host's frames.
    std::vector<int64_t> lines = {0};
    for (int pass = 0; pass <= kLoops; ++pass)
      for (int bar = 0; bar < c.bars; ++bar)
        lines.push_back(pass * length + hostFrameOf(time, startTicks + bar * 3840));
    Take take = takeOf(c.block, true, true);
    take.rate = c.rate;
    take.ticksPerQuarter = 960;
    take.converter = false;
    take.tempi = {{0, c.bpm}};
    take.loopStart = loopStart;
    take.loopEnd = loopEnd;
    take.loopStartTicks = startTicks;
    take.loopEndTicks = endTicks;
    take.loops = kLoops;
    StepGatherer steps;
    render(take, loopEnd + kLoops * length + c.rate / 10, nullptr, &steps);
    expectAttacksOnLines(steps.steps, lines, c.rate, name.str());
  }
}

}  // namespace host_time_dxi_test
