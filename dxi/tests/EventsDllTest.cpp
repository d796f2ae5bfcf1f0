// Events, time information and audio buses through the test host and the recording
// test plug-in: host events to plug-in events, their frames, the channel settings, the
// reset burst, late events and loops, time flags, MIDI back to the host, pins, media
// types, buffer sizes, clearing and the tail render.
#include "dxi/tests/TestPluginFixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace dxi_events_test {

struct Delivered {
  int64_t frame;  // on the event clock
  int delta;
  std::string bytes;  // "90 60 100"
};

class EventsTest : public dxi_test::TestPluginFixture {
 protected:
  // A filter with a stereo source and sinks, connected to the host, transport started.
  void startPlaying(int blockFrames = 512, LONG startTicks = 0, int rate = 44100) {
    api_.configure("logEvents", 1);
    api_.configure("logRender", 1);
    ASSERT_EQ(host_.createFilter(CLSID_DxInstrumentFilter), S_OK);
    ASSERT_EQ(host_.connectSource(2, rate, blockFrames, false), S_OK);
    ASSERT_EQ(host_.connectSinks(), S_OK);
    ASSERT_EQ(host_.connectHost(), S_OK);
    ASSERT_EQ(host_.startTransport(startTicks), S_OK);
    ASSERT_EQ(host_.pause(), S_OK);
    ASSERT_EQ(host_.run(), S_OK);
    newLog();
    block_ = blockFrames;
  }
  // Pushes blocks until at least frames went through; the events the plug-in got.
  std::vector<Delivered> play(int frames) {
    for (int done = 0; done < frames; done += block_) EXPECT_EQ(host_.pushSilence(block_, true), S_OK);
    std::vector<Delivered> out;
    std::istringstream lines(newLog());
    std::string line;
    while (std::getline(lines, line)) {
      int n = 0, delta = 0;
      unsigned status = 0, d1 = 0, d2 = 0;
      if (std::sscanf(line.c_str(), "render %d", &n) == 1) {
        clock_ += n;
        calls_.push_back(n);
      } else if (std::sscanf(line.c_str(), "ev %d %x %u %u", &delta, &status, &d1, &d2) == 4) {
        char bytes[32];
        std::snprintf(bytes, sizeof(bytes), "%02x %u %u", status, d1, d2);
        out.push_back({clock_ + delta, delta, bytes});
      }
    }
    return out;
  }
  static std::vector<std::string> bytesOf(const std::vector<Delivered>& events) {
    std::vector<std::string> out;
    for (const Delivered& e : events) out.push_back(e.bytes);
    return out;
  }
  HRESULT setChannel(int32_t field, int32_t source, uint8_t value, uint8_t mask = 0xFF) {
    IDxChannelSettings* settings = nullptr;
    HRESULT result = host_.query(IID_IDxChannelSettings, &settings);
    if (FAILED(result)) return result;
    DxChannelSettingChange change = {field, source, value, mask};
    result = settings->set(&change);
    settings->Release();
    return result;
  }

  // Stop's resets: all-notes-off on every channel, then four resets a channel.
  static std::vector<std::string> resetBurst() {
    std::vector<std::string> burst;
    char text[16];
    for (int c = 0; c < 16; ++c) {
      std::snprintf(text, sizeof(text), "b%x 123 0", c);
      burst.push_back(text);
    }
    for (int c = 0; c < 16; ++c)
      for (const char* form : {"b%x 121 0", "b%x 64 0", "d%x 0 127", "e%x 0 64"}) {
        std::snprintf(text, sizeof(text), form, c);
        burst.push_back(text);
      }
    return burst;
  }
  // The last frame that the first sink received.
  float lastOutput() {
    const std::vector<ReceivedSample> samples = host_.sink(0)->samples();
    return samples.empty() || samples.back().data.empty() ? -1.0f : samples.back().data.back();
  }

  int block_ = 512;
  int64_t clock_ = 0;
  std::vector<int> calls_;  // the frames of each of the plug-in's calls, in order
};

TEST_F(EventsTest, ANoteAtTick960Of480TicksArrivesAtFrame22050AndEndsAt33075) {
  startPlaying();
  ASSERT_EQ(host_.sendSequenced({hostNote(960, 2, 60, 100, 480)}, 0), S_OK);
  const std::vector<Delivered> events = play(34000);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].frame, 22050);
  EXPECT_EQ(events[0].bytes, "92 60 100");
  EXPECT_EQ(events[1].frame, 33075);
  EXPECT_EQ(events[1].bytes, "82 60 0");
}

TEST_F(EventsTest, HostRecordsBecomePluginEvents) {
  startPlaying();
  DxHostSequencedEvent shortMessage = hostEvent(0, 5, dxhost::Short, 0, 0);
  shortMessage.data[0] = 0xB0, shortMessage.data[1] = 7, shortMessage.data[2] = 99;
  DxHostSequencedEvent runningStatus = hostEvent(0, 5, dxhost::Short, 0, 0);
  runningStatus.data[0] = 0x40, runningStatus.data[1] = 1;
  ASSERT_EQ(host_.sendSequenced({hostNote(100, 0, 40, 90, 0), hostPitchBend(200, 1, -8192), hostPitchBend(200, 1, 0),
                                 hostPitchBend(200, 1, 8191), hostEvent(300, 3, dxhost::ChannelPressure, 11, 77),
                                 hostEvent(300, 3, dxhost::Program, 12, 0), hostEvent(300, 3, dxhost::KeyPressure, 50, 60),
                                 shortMessage, runningStatus},
                                0),
            S_OK);
  const std::vector<Delivered> events = play(8000);
  // Duration 0: note-on then note-off at the same frame; equal times keep the host's order.
  const std::vector<std::string> expected = {"b5 7 99",  "90 40 90",  "80 40 0",  "e1 0 0",  "e1 0 64",
                                             "e1 127 127", "d3 77 0", "c3 12 0", "a3 50 60"};
  EXPECT_EQ(bytesOf(events), expected);
  ASSERT_EQ(events.size(), expected.size());
  EXPECT_EQ(events[1].frame, events[2].frame);
}

TEST_F(EventsTest, ALiveNoteOnWithVelocityZeroArrivesAsANoteOffNow) {
  startPlaying();
  play(1024);
  ASSERT_EQ(host_.sendLive({hostLive(5000, 0x93, 64, 100), hostLive(5480, 0x93, 64, 0)}, this), S_OK);
  const std::vector<Delivered> events = play(12000);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].frame, 1024);  // a live batch starts at the clock
  EXPECT_EQ(events[0].bytes, "93 64 100");
  EXPECT_EQ(events[1].frame, 1024 + 11025);
  EXPECT_EQ(events[1].bytes, "83 64 0");
}

TEST_F(EventsTest, MuteFlagsAndOffsetsFollowTheSettingsOfEachSource) {
  struct Case {
    uint8_t mute;
    bool sequencedPasses;
    bool livePasses;
  };
  const Case cases[] = {{0, true, true}, {8, false, true}, {4, false, false}};
  startPlaying();
  for (const Case& c : cases) {
    // Source 0 for sequenced events, the default record (-1) for live ones.
    ASSERT_EQ(setChannel(1, 0, c.mute), S_OK);
    ASSERT_EQ(setChannel(1, -1, c.mute), S_OK);
    const LONG now = static_cast<LONG>(clock_ * 960 * 2 / 44100) + 48;
    ASSERT_EQ(host_.sendSequenced({hostEvent(now, 0, dxhost::Controller, 20, 1)}, 0), S_OK);
    ASSERT_EQ(host_.sendLive({hostLive(0, 0xB0, 21, 1)}, this), S_OK);
    const std::vector<std::string> got = bytesOf(play(4096));
    std::vector<std::string> expected;
    if (c.livePasses) expected.push_back("b0 21 1");
    if (c.sequencedPasses) expected.push_back("b0 20 1");
    EXPECT_EQ(got, expected) << "mute flags " << int(c.mute);
  }
  ASSERT_EQ(setChannel(1, 0, 0), S_OK);
  ASSERT_EQ(setChannel(4, 0, 100), S_OK);
  ASSERT_EQ(setChannel(5, 0, 100), S_OK);
  ASSERT_EQ(setChannel(2, 0, static_cast<uint8_t>(-50)), S_OK);
  ASSERT_EQ(setChannel(0, 0, 9), S_OK);
  const LONG now = static_cast<LONG>(clock_ * 960 * 2 / 44100) + 48;
  ASSERT_EQ(host_.sendSequenced({hostNote(now, 0, 60, 40, 0)}, 0), S_OK);
  EXPECT_EQ(bytesOf(play(4096)), (std::vector<std::string>{"99 127 0", "89 127 0"}));
}

TEST_F(EventsTest, StopResetsEveryChannelAtTheStartOfTheNextBlock) {
  startPlaying();
  play(1024);
  ASSERT_EQ(host_.stopTransport(0), S_OK);
  const std::vector<Delivered> events = play(512);
  EXPECT_EQ(bytesOf(events), resetBurst());
  for (const Delivered& e : events) EXPECT_EQ(e.delta, 0);
}

// The plug-in's gate stays open on a note until its note-off: a start straight after
// the stop still ends the note that sounds, and not the one that never began.
TEST_F(EventsTest, AStartRightAfterAStopStillEndsTheNoteThatSounds) {
  startPlaying();
  ASSERT_EQ(host_.sendSequenced({hostNote(0, 0, 60, 127, 7680), hostNote(960, 0, 62, 127, 10)}, 0), S_OK);
  ASSERT_EQ(bytesOf(play(1024)), std::vector<std::string>{"90 60 127"});
  EXPECT_GT(lastOutput(), 0.0f);
  ASSERT_EQ(host_.stopTransport(0), S_OK);
  ASSERT_EQ(host_.startTransport(0), S_OK);
  const std::vector<Delivered> events = play(512);
  std::vector<std::string> expected = {"80 60 0"};
  for (const std::string& reset : resetBurst()) expected.push_back(reset);
  EXPECT_EQ(bytesOf(events), expected);
  for (const Delivered& e : events) EXPECT_EQ(e.delta, 0);
  EXPECT_EQ(lastOutput(), 0.0f);
  // What stop queued went once.
  EXPECT_TRUE(play(512).empty());
}

// Each track's events come in their own call; the plug-in gets them in time order, and
// events of equal time in the order they came.
TEST_F(EventsTest, EventsOfSeveralTracksReachThePluginInTimeOrder) {
  startPlaying();
  ASSERT_EQ(host_.sendSequenced({hostEvent(12, 0, dxhost::Controller, 20, 1)}, 0), S_OK);
  ASSERT_EQ(host_.sendSequenced({hostEvent(2, 0, dxhost::Controller, 21, 1), hostEvent(15, 0, dxhost::Controller, 24, 1)},
                                1),
            S_OK);
  ASSERT_EQ(host_.sendSequenced({hostEvent(1, 0, dxhost::Controller, 22, 1)}, 2), S_OK);
  ASSERT_EQ(host_.sendSequenced({hostEvent(2, 0, dxhost::Controller, 23, 1)}, 3), S_OK);
  const std::vector<Delivered> events = play(512);
  EXPECT_EQ(bytesOf(events), (std::vector<std::string>{"b0 22 1", "b0 21 1", "b0 23 1", "b0 20 1", "b0 24 1"}));
  for (size_t i = 1; i < events.size(); ++i) EXPECT_LE(events[i - 1].delta, events[i].delta) << i;
}

TEST_F(EventsTest, LateNoteOffsComeAtOnceLateNoteOnsNeverAndALoopShiftsLaterEvents) {
  startPlaying();
  play(2048);
  // Tick 10 is frame 229, behind the clock: only its end comes, at the next block's start.
  ASSERT_EQ(host_.sendSequenced({hostNote(0, 0, 50, 80, 10)}, 0), S_OK);
  std::vector<Delivered> events = play(512);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].bytes, "80 50 0");
  EXPECT_EQ(events[0].delta, 0);
  // A loop of 96 ticks (2205 frames) back to 0: what the host sends next is one loop later.
  ASSERT_EQ(host_.loopTransport(0, 96), S_OK);
  ASSERT_EQ(host_.sendSequenced({hostEvent(96, 0, dxhost::Controller, 1, 2)}, 0), S_OK);
  events = play(2048);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].frame, 2205 + 2205);
}

// A loop whose end falls inside a buffer ends the plug-in's call there: the next call starts
// at the loop's start (the position the plug-in reads), and the buffer's events come in the
// call of their part, at their frames. A loop's end on a buffer's edge splits nothing.
TEST_F(EventsTest, ALoopsEndInsideABufferEndsThePluginsCallThereWithEachEventInItsPart) {
  const struct {
    int32_t loopEnd;  // ticks, frames too
    std::vector<int> calls;
  } cases[] = {
      {1000, {512, 488, 24, 512, 512}},
      {1025, {512, 512, 1, 511, 512}},
      {1024, {512, 512, 512, 512}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("a loop's end at " + std::to_string(c.loopEnd));
    host_.releaseFilter();
    calls_.clear();
    clock_ = 0;
    // At 120 beats a minute a tick is a frame.
    host_.context().ticksPerQuarterNote = 22050;
    startPlaying(512);
    // One event before the end, sent before the loop; two of the next pass, from its start.
    ASSERT_EQ(host_.sendSequenced({hostEvent(c.loopEnd - 10, 0, dxhost::Controller, 1, 1)}, 0), S_OK);
    ASSERT_EQ(host_.loopTransport(0, c.loopEnd), S_OK);
    ASSERT_EQ(host_.sendSequenced(
                  {hostEvent(0, 0, dxhost::Controller, 1, 2), hostEvent(10, 0, dxhost::Controller, 1, 3)}, 0),
              S_OK);
    const std::vector<Delivered> events = play(2048);
    EXPECT_EQ(calls_, c.calls);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].frame, c.loopEnd - 10);
    EXPECT_EQ(events[1].frame, c.loopEnd);
    EXPECT_EQ(events[2].frame, c.loopEnd + 10);
    EXPECT_EQ(bytesOf(events), (std::vector<std::string>{"b0 1 1", "b0 1 2", "b0 1 3"}));
    // The next pass's events in the call that starts at the loop's end.
    if (c.loopEnd % 512 != 0) {
      EXPECT_EQ(events[1].delta, 0);
      EXPECT_EQ(events[2].delta, 10);
    }
    const auto* time =
        reinterpret_cast<const KzoTimeInfo*>(api_.callHost(kzo::host::GetTime, 0, 0, nullptr, 0.0f));
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->framePosition, 2048 - c.loopEnd);
  }
  host_.context().ticksPerQuarterNote = 960;
}

// Without the host's converter, a loop the host repeats 20 times, calling its loop on each pass
// and then sending the next pass's events: 2 bars at 123.45 beats a minute, 960 ticks a quarter,
// whose 3,888 whole milliseconds are 171,460 frames and the host's own 171,470. The loop's ends
// and its events come from the walk through the tempo map: every pass's events, at its first
// beat and on its second bar line, reach the plug-in at the host's frames for them in that pass.
TEST_F(EventsTest, WithoutTheConverterEveryPassOfALoopHasItsEventsOnTheHostsFrames) {
  host_.context().options.converter = false;
  host_.context().ticksPerQuarterNote = 960;
  host_.context().setTempo(0, 123.45);
  HostContext time;
  time.ticksPerQuarterNote = 960;
  time.setTempo(0, 123.45);
  auto hostFrame = [&](int32_t ticks) {
    DxSampleTime at = {dxhost::Ticks, 0, ticks};
    EXPECT_EQ(time.convert(&at, dxhost::Frames), S_OK);
    return at.value;
  };
  const int64_t length = hostFrame(7680);
  ASSERT_EQ(length, 171470);
  startPlaying(512);
  std::vector<int64_t> want, have;
  int64_t pushed = 0;
  for (int pass = 1; pass <= 20; ++pass) {
    ASSERT_EQ(host_.loopTransport(0, 7680), S_OK);
    ASSERT_EQ(host_.sendSequenced({hostEvent(0, 0, dxhost::Controller, 1, static_cast<uint8_t>(pass)),
                                   hostEvent(3840, 0, dxhost::Controller, 2, static_cast<uint8_t>(pass))},
                                  0),
              S_OK);
    want.push_back(pass * length + hostFrame(0));
    want.push_back(pass * length + hostFrame(3840));
    // Into the pass, past its wrap.
    const int64_t to = pass * length + 512;
    for (const Delivered& e : play(static_cast<int>(to - pushed))) have.push_back(e.frame);
    pushed += (to - pushed + 511) / 512 * 512;
  }
  for (const Delivered& e : play(static_cast<int>(length))) have.push_back(e.frame);
  EXPECT_EQ(have, want);
}

TEST_F(EventsTest, TimeInformationSetsTheFlagsItCanFill) {
  struct Case {
    int32_t request;
    bool meter;
    int32_t flags;
  };
  // A position from the tempo map is the host's to the frame, and says so.
  constexpr int32_t exact = kzo::time::PositionExact;
  const Case cases[] = {{0x200, true, 0x200 | exact}, {0x400, true, 0x400},  {0x2000, true, 0x2000},
                        {0x800, true, 0x2800},        {0x800, false, 0},     {0x2A00, true, 0x2A00 | exact}};
  for (const Case& c : cases) {
    host_.releaseFilter();
    host_.context().options.meter = c.meter;
    ASSERT_EQ(host_.createFilter(CLSID_DxInstrumentFilter), S_OK);
    ASSERT_EQ(host_.connectHost(), S_OK);
    auto* info = reinterpret_cast<KzoTimeInfo*>(api_.callHost(kzo::host::GetTime, 0, c.request, nullptr, 0.0f));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->validFlags, c.flags) << std::hex << c.request;
    if (c.flags & 0x2000) {
      EXPECT_EQ(info->meterNumerator, 4);
      EXPECT_EQ(info->meterDenominator, 4);
    }
    if (c.flags & 0x400) {
      EXPECT_DOUBLE_EQ(info->tempoBpm, 120.0);
    }
    host_.disconnectHost();
  }
  host_.context().options.meter = true;
}

TEST_F(EventsTest, PluginMidiReachesTheHostInTicksWhileAQueueIsHeld) {
  startPlaying();
  EXPECT_EQ(canDo("receiveKzoMidiEvent"), 1);
  ASSERT_EQ(host_.sendSequenced({hostNote(960, 0, 60, 100, 10)}, 0), S_OK);
  play(23000);
  ASSERT_EQ(host_.context().sent.size(), 1u);
  const DxHostOutputEvent& sent = host_.context().sent[0].event;
  EXPECT_EQ(sent.ticks, 960);
  EXPECT_EQ(sent.kind, dxhost::Short);
  EXPECT_EQ(sent.message[0], 0x91);
  EXPECT_EQ(sent.message[1], 72);
  ASSERT_EQ(host_.disconnectHost(), S_OK);
  EXPECT_EQ(canDo("receiveKzoMidiEvent"), 0);
  IDxOutputQueueHolder* holder = nullptr;
  ASSERT_EQ(host_.query(IID_IDxOutputQueueHolder, &holder), S_OK);
  ASSERT_EQ(holder->set(&host_.context()), S_OK);
  holder->Release();
  EXPECT_EQ(canDo("receiveKzoMidiEvent"), 1);
}

// The plug-in's MIDI reaches the host at the host's tick for the event's frame on the host's
// timeline: the test plug-in echoes each note-on at its frame, and every echo of every pass
// carries the tick of the host's note (within a tick), across loops the host repeats, from a
// start elsewhere than tick 0, and at a tempo the host's milliseconds round, without its
// converter too. Key: the note's index; velocity: its pass.
TEST_F(EventsTest, PluginMidiCarriesTheHostsTickForItsFrameInEveryPassOfALoopAndFromAnyStart) {
  struct Tempo {
    int32_t tick;
    double bpm;
  };
  const struct {
    const char* what;
    bool converter;
    int rate;
    int block;
    std::vector<Tempo> tempi;
    int32_t start;
    int32_t loopStart, loopEnd;  // loopEnd 0: none
    int passes;
    std::vector<int32_t> ticks;
  } cases[] = {
      {"a 2-bar loop from bar 2, 6 passes", true, 44100, 512, {{0, 120.0}}, 0, 3840, 11520, 6,
       {3840, 4321, 7680, 11000, 11519}},
      {"a start at bar 5 at 123.45 beats a minute", true, 44100, 512, {{0, 123.45}}, 15360, 0, 0, 0,
       {15360, 16001, 19200, 23456, 30000}},
      {"a 2-bar loop at 123.45 without the converter, 6 passes", false, 44100, 512, {{0, 123.45}}, 0, 0, 7680, 6,
       {0, 37, 1001, 3840, 5555, 7679}},
      {"a start at bar 3 of a loop of bars 2 to 4 with tempo steps inside, without the converter", false, 48000,
       1000, {{0, 120.0}, {5000, 97.3}, {9000, 123.45}}, 7680, 3840, 15360, 4,
       {3840, 4999, 5000, 7680, 8999, 9000, 12345, 15359}},
      {"a start at tick 7777 at 97.3 without the converter", false, 44100, 64, {{0, 97.3}}, 7777, 0, 0, 0,
       {7777, 7800, 9001, 12000, 15359}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host_.releaseFilter();
    host_.context().clearMaps();
    host_.context().sent.clear();
    host_.context().options.converter = c.converter;
    HostContext time;  // the host's own frames for its ticks
    for (const Tempo& t : c.tempi) {
      host_.context().setTempo(t.tick, t.bpm);
      time.setTempo(t.tick, t.bpm);
    }
    time.sampleRate = c.rate;
    auto hostFrame = [&](int32_t ticks) {
      DxSampleTime at = {dxhost::Ticks, 0, ticks};
      EXPECT_EQ(time.convert(&at, dxhost::Frames), S_OK);
      return at.value;
    };
    startPlaying(c.block, c.start, c.rate);
    int64_t pushed = 0;
    auto playTo = [&](int64_t frames) {
      if (frames > pushed) play(static_cast<int>(frames - pushed));
      pushed = std::max(pushed, (frames + c.block - 1) / c.block * c.block);
    };
    auto send = [&](int pass) {
      std::vector<DxHostSequencedEvent> notes;
      for (size_t i = 0; i < c.ticks.size(); ++i)
        if ((pass > 0 || c.ticks[i] >= c.start) && (c.loopEnd == 0 || c.ticks[i] < c.loopEnd))
          notes.push_back(hostNote(c.ticks[i], 0, static_cast<uint8_t>(i), static_cast<uint8_t>(pass + 1), 5));
      EXPECT_EQ(host_.sendSequenced(notes, 0), S_OK);
      return notes.size();
    };
    size_t sent = send(0);
    const int64_t first = hostFrame(c.loopEnd ? c.loopEnd : c.ticks.back() + 1) - hostFrame(c.start);
    const int64_t length = hostFrame(c.loopEnd) - hostFrame(c.loopStart);
    for (int pass = 1; pass <= c.passes; ++pass) {
      ASSERT_EQ(host_.loopTransport(c.loopStart, c.loopEnd), S_OK);
      sent += send(pass);
      playTo(first + (pass - 1) * length + c.block);  // into the pass, past its wrap
    }
    playTo(first + c.passes * length + c.block);
    std::ostringstream off;
    size_t echoes = 0;
    for (const HostContext::Sent& e : host_.context().sent) {
      const size_t index = e.event.message[1] - 12u;
      ASSERT_EQ(e.event.message[0], 0x91);
      ASSERT_LT(index, c.ticks.size());
      const int32_t want = c.ticks[index];
      ++echoes;
      if (std::abs(e.event.ticks - want) > 1)
        off << "  pass " << e.event.message[2] - 1 << ": tick " << e.event.ticks << " for " << want << "\n";
    }
    EXPECT_EQ(echoes, sent);
    EXPECT_EQ(off.str(), "") << "echoes off the host's tick for their frame";
  }
}

// Without the host's converter, frames to ticks is the inverse of the walk that gives ticks
// to frames, over a tempo map with steps: every tick comes back from its frame, and every
// frame's tick is the host's nearest and comes back within half a tick. With the converter,
// the host's own answers hold the same.
TEST_F(EventsTest, FramesAndTicksComeBackThroughEachOtherOverATempoMapWithSteps) {
  const double tempi[][2] = {{0, 120.0}, {3000, 97.3}, {7777, 123.45}, {20000, 61.7}, {40000, 180.0}};
  for (bool converter : {false, true}) {
    SCOPED_TRACE(converter ? "with the converter" : "without the converter");
    host_.releaseFilter();
    host_.context().clearMaps();
    host_.context().options.converter = converter;
    for (const auto& t : tempi) host_.context().setTempo(static_cast<int32_t>(t[0]), t[1]);
    startPlaying(512);
    const HostContext& time = host_.context();
    auto convert = [&](int toTicks, int64_t value) {
      int64_t out = 0;
      EXPECT_EQ(api_.convertTime(host_.filter(), toTicks, value, &out), 1);
      return out;
    };
    std::ostringstream off;
    int wrong = 0;
    for (int32_t t = 0; t <= 60000 && wrong < 10; t += 7) {
      const int64_t frames = convert(0, t);
      const int64_t back = convert(1, frames);
      if (back != t || std::llabs(frames - std::llround(time.ticksToMilliseconds(t) * 44.1)) > 1) {
        off << "  tick " << t << ": frame " << frames << ", back " << back << "\n";
        ++wrong;
      }
    }
    const int64_t end = convert(0, 60000);
    for (int64_t f = 0; f <= end && wrong < 20; f += 101) {
      const int64_t ticks = convert(1, f);
      const double exact = time.millisecondsToTicks(f / 44.1);
      const int64_t back = convert(0, static_cast<int32_t>(ticks));
      double bpm = tempi[0][1];
      for (const auto& t : tempi)
        if (t[0] <= ticks) bpm = t[1];
      const double halfTick = 60.0 * 44100.0 / (bpm * 960.0) / 2.0;
      if (std::fabs(ticks - exact) > 0.5 + 1e-6 || std::llabs(back - f) > halfTick + 1.0) {
        off << "  frame " << f << ": tick " << ticks << " (the host's " << exact << "), back " << back << "\n";
        ++wrong;
      }
    }
    EXPECT_EQ(off.str(), "");
  }
}

TEST_F(EventsTest, EventsBeforeConnectionAreRefused) {
  ASSERT_EQ(host_.createFilter(CLSID_DxInstrumentFilter), S_OK);
  EXPECT_EQ(host_.sendSequenced({hostNote(0, 0, 60, 100, 10)}, 0), E_UNEXPECTED);
  EXPECT_EQ(host_.sendLive({hostLive(0, 0x90, 60, 100)}, this), E_UNEXPECTED);
  ASSERT_EQ(host_.connectHost(), S_OK);
  EXPECT_EQ(host_.connectHost(), E_UNEXPECTED);
}

}  // namespace dxi_events_test
