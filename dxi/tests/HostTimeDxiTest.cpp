// The real library as a DirectX instrument on the host's clock: a loop's start plays its
// downbeat one reported latency after the loop's end wherever the end falls in the host's
// buffers, and a drum note the host sequences sounds one reported latency after its frame,
// playing or stopped, in real time and offline, at every buffer size.
#include "dxi/tests/RhyvexDxiKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace host_time_dxi_test {

constexpr int kRate = 44100;
constexpr int kTicksPerQuarter = 22050;  // at 120 beats a minute a tick is a frame
constexpr int kLatency = 128;            // what the plug-in reports
constexpr float kDownbeat = 0.3f;        // kick and hat on beat 1 peak about 0.4
constexpr float kFirstSound = 1e-6f;     // above the engine's denormal guard, below any attack

// What a render plays: the host's buffers, its offline indicator, its transport, the loops it
// makes and the notes it sequences.
struct Take {
  int block = 512;
  bool offline = true;
  bool playing = true;
  int64_t loopEnd = 0;  // back to 0 from here, `loops` times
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

class HostTimeDxi : public rhyvex_dxi_kit::RhyvexDxiState {
 protected:
  // A fresh filter on program 1 (its style armed to the transport) plays `take` for `frames`
  // frames from the stream's start: what it played, and the delay its first pin reports.
  Output render(const Take& take, int64_t frames, int* latency = nullptr) {
    DxiHost host;
    host.context().ticksPerQuarterNote = kTicksPerQuarter;
    host.context().options.offline = take.offline;
    std::string error;
    EXPECT_TRUE(host.load(windowsPath(RX_RHYVEX_DLL), error)) << error;
    EXPECT_EQ(host.createFilter(CLSID_DxInstrumentFilter), S_OK);
    EXPECT_NE(dispatch(host, kzo::op::SetProgram, 1), -1);
    EXPECT_TRUE(rhyvex_dxi_kit::runPluginTimer(host));
    EXPECT_EQ(host.connectSource(2, kRate, take.block, false), S_OK);
    EXPECT_EQ(host.connectSinks(), S_OK);
    EXPECT_EQ(host.connectHost(), S_OK);
    REFERENCE_TIME latencyTime = -1;
    EXPECT_EQ(host.outputLatency(0, latencyTime), S_OK);
    if (latency) *latency = static_cast<int>(DxiHost::framesOf(latencyTime, kRate));
    if (take.playing) {
      EXPECT_EQ(host.startTransport(0), S_OK);
    }
    if (take.loops > 0 && !take.lateLoops) {
      EXPECT_EQ(host.loopTransport(0, static_cast<LONG>(take.loopEnd)), S_OK);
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
      position += take.block;
      if (wraps < take.loops && position >= take.loopEnd) {
        position -= take.loopEnd;
        ++wraps;
        if (take.lateLoops || wraps < take.loops) {
          EXPECT_EQ(host.loopTransport(0, static_cast<LONG>(take.loopEnd)), S_OK);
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
// only as its end is reached: each pass plays what the loop's start played. A render of one
// loop more is the render of one loop fewer, sample for sample, up to one reported latency
// after that loop's end, and from there the loop's start sounds, its downbeat in full, as the
// first pass's did. Offline, the loops play the same samples at every buffer size.
TEST_F(HostTimeDxi, EveryPassOfALoopPlaysTheLoopStartsDownbeatOneReportedLatencyAfterTheLoopsEnd) {
  constexpr int64_t kLoopEnd = 93200;
  constexpr int kLoops = 3;
  const struct {
    bool offline;
    int block;
    bool lateLoops;
  } cases[] = {{true, 400, false},  {true, 512, false},  {true, 1000, false}, {true, 400, true},
               {false, 400, false}, {false, 512, false}, {false, 1000, false}};
  Output export400;  // the first case's
  for (const auto& c : cases) {
    const std::string what = std::string(c.offline ? "offline" : "real time") + ", " +
                             std::to_string(c.block) + "-frame buffers" +
                             (c.lateLoops ? ", loops announced at their ends" : "");
    SCOPED_TRACE(what);
    const int64_t frames = (kLoops + 1) * kLoopEnd;
    int latency = -1;
    std::vector<Output> renders;  // renders[m]: the host loops m times
    for (int loops = 0; loops <= kLoops; ++loops) {
      Take take = takeOf(c.block, c.offline, true);
      take.loopEnd = kLoopEnd;
      take.loops = loops;
      take.lateLoops = c.lateLoops;
      renders.push_back(render(take, frames, &latency));
    }
    if (export400.empty()) {
      export400 = renders[kLoops];
    } else if (c.offline) {
      EXPECT_EQ(firstDifference(renders[kLoops], export400), -1)
          << "the loops play otherwise than in the first case";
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
      const int64_t end = m * kLoopEnd;  // the stream's frame of the loop's end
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

}  // namespace host_time_dxi_test
