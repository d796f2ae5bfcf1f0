// The test host's side of the instrument: the time base over a tempo map, the meter,
// the sample-time converter, the optional interfaces and the event collections.
#include "tools/dxihost/HostContext.h"

#include <gtest/gtest.h>

namespace host_context_test {

// Works the test host's own clock, maps and event records directly, with no plug-in or filter
// loaded. Each test builds a fresh object, changes its maps or options and reads the results back
// through pointers, with the HRESULT telling whether they were answered. The expected numbers rest
// on the defaults: 120 beats a minute, 4/4 and 960 ticks a quarter.
TEST(HostContext, ConvertsTicksAndMillisecondsAcrossTempoChanges) {
  HostContext context;
  context.setTempo(1920, 60.0);  // two beats at 120, then 60 BPM
  struct Case {
    LONG ticks, ms;
  };
  // At 120 a quarter of 960 ticks lasts 500 ms, so the change at tick 1920 falls at 1000 ms. From
  // there a quarter lasts 1000 ms: 2880 is 1000 + 1000. Ticks before zero go on at the first
  // tempo.
  const Case cases[] = {{0, 0}, {960, 500}, {1920, 1000}, {2880, 2000}, {-960, -500}};
  for (const Case& c : cases) {
    LONG ms = 0, ticks = 0;
    ASSERT_EQ(context.ticksToMs(c.ticks, &ms), S_OK);
    EXPECT_EQ(ms, c.ms) << c.ticks;
    ASSERT_EQ(context.msToTicks(c.ms, &ticks), S_OK);
    EXPECT_EQ(ticks, c.ticks) << c.ms;
  }
  LONG index = -1, start = 0, tempo = 0, ppq = 0;
  context.tempoIndexAt(1919, &index);
  EXPECT_EQ(index, 0);
  context.tempoIndexAt(2000, &index);
  EXPECT_EQ(index, 1);
  ASSERT_EQ(context.tempoEntry(1, &start, &tempo), S_OK);
  EXPECT_EQ(start, 1920);
  EXPECT_EQ(tempo, 6000);  // hundredths of beats per minute
  // The map holds two entries, the one at the start and the added one, so index 2 is past its end.
  EXPECT_EQ(context.tempoEntry(2, &start, &tempo), E_INVALIDARG);
  context.ticksPerQuarter(&ppq);
  EXPECT_EQ(ppq, 960);
}

TEST(HostContext, ConvertsSampleTimesBothWays) {
  HostContext context;
  context.sampleRate = 48000.0;
  DxSampleTime time{dxhost::Ticks, 0, 960};
  ASSERT_EQ(context.convert(&time, dxhost::Frames), S_OK);
  EXPECT_EQ(time.format, dxhost::Frames);
  // 960 ticks are half a second at 120, which is 24,000 frames at 48 kHz.
  EXPECT_EQ(time.value, 24000);
  ASSERT_EQ(context.convert(&time, dxhost::Ticks), S_OK);
  EXPECT_EQ(time.value, 960);
  EXPECT_EQ(context.convert(&time, 7), E_INVALIDARG);
}

TEST(HostContext, KeepsAMeterMap) {
  HostContext context;
  // The last argument is the denominator as a power of two: 3 stands for eighths.
  context.setMeter(3840, 3, 3);  // 3/8 after one bar of 4/4
  LONG index = 0, start = 0, numerator = 0, power = 0, perBar = 0, bar = 0;
  context.meterIndexAt(3839, &index);
  EXPECT_EQ(index, 0);
  context.meterIndexAt(3840, &index);
  ASSERT_EQ(context.meterEntry(index, &start, &numerator, &power), S_OK);
  EXPECT_EQ(start, 3840);
  EXPECT_EQ(numerator, 3);
  EXPECT_EQ(power, 3);
  context.ticksPerBar(1, &perBar);
  // Three eighths of 480 ticks each.
  EXPECT_EQ(perBar, 1440);
  context.barAt(3840 + 2 * 1440, &bar);
  // Bars count from 0: bar 0 is the 4/4 one, bar 1 starts at 3840, and two bars of 1440 later
  // comes bar 3.
  EXPECT_EQ(bar, 3);
}

TEST(HostContext, AnswersOnlyTheInterfacesItOffers) {
  HostContext context;
  // Switching the converter off and the offline indicator on turns their two rows below to refusal
  // and success.
  context.options.converter = false;
  context.options.offline = true;
  struct Row {
    const IID* iid;
    HRESULT answer;
  };
  const Row rows[] = {{&IID_IDxTimeBase, S_OK},           {&IID_IDxMeter, S_OK},
                      {&IID_IDxSampleTimeConverter, E_NOINTERFACE}, {&IID_IDxOutputEventQueue, S_OK},
                      {&IID_IDxPinChangeSink, S_OK},      {&IID_IDxOfflineIndicator, S_OK},
                      {&IID_IDxHostFurther, E_NOINTERFACE}};
  for (const Row& row : rows) {
    IUnknown* p = nullptr;
    EXPECT_EQ(context.QueryInterface(*row.iid, reinterpret_cast<void**>(&p)), row.answer);
    if (p) p->Release();
  }
  // Each reference a successful query gave has been released, so the count is back at 0.
  EXPECT_EQ(context.references(), 0);
  DxHostOutputEvent event{480, 0, 0, 16, {0x90, 60, 100}};
  ASSERT_EQ(context.addEvent(nullptr, &event), S_OK);
  context.outputQueueAnswer = E_FAIL;
  EXPECT_EQ(context.addEvent(nullptr, &event), E_FAIL);
  // The event refused with E_FAIL was not recorded; the first one alone is kept.
  ASSERT_EQ(context.sent.size(), 1u);
  EXPECT_EQ(context.sent[0].event.message[1], 60);
}

TEST(HostEventCollection, HandsOutItsRecordsUntilItIsToldToFail) {
  HostEventCollection events;
  events.addSequenced(hostNote(0, 9, 36, 100, 240));
  events.addSequenced(hostPitchBend(10, 0, -8192));
  events.addLive(hostLive(20, 0x90, 38, 0));
  LONG count = 0;
  events.getCount(&count);
  EXPECT_EQ(count, 3);
  const void* record = nullptr;
  ASSERT_EQ(events.getEvent(1, &record), S_OK);
  const auto* bend = static_cast<const DxHostSequencedEvent*>(record);
  EXPECT_EQ(bend->kind, dxhost::PitchBend);
  EXPECT_EQ(bend->data[0], 0x00);
  EXPECT_EQ(bend->data[1], 0xE0);  // -8192 little-endian
  // One index runs over sequenced and live records in the order they were added, so the caller
  // must know which kind to cast to.
  ASSERT_EQ(events.getEvent(2, &record), S_OK);
  EXPECT_EQ(static_cast<const DxHostLiveEvent*>(record)->message[1], 38);
  // Records from this index on are refused, so record 1, read successfully above, now fails.
  events.failFrom = 1;
  EXPECT_EQ(events.getEvent(1, &record), E_FAIL);
  EXPECT_EQ(events.getEvent(3, &record), E_FAIL);
}

}  // namespace host_context_test
