// Audio buses through the test host and the recording test plug-in: pins per bus, the
// media types the pins take, buffer sizes, cleared buffers, stretch offsets and the
// tail render after the input's end of stream.
#include "dxi/tests/TestPluginFixture.h"

#include <cstdint>
#include <vector>

namespace dxi_buses_test {

// The plug-in is configured through api_ before createFilter, since the pins follow from the
// settings found then. A test that needs another layout calls releaseFilter first and creates the
// filter again; settings it does not change carry over.
class BusesTest : public dxi_test::TestPluginFixture {
 protected:
  // Bit n of the mask flags output n as stereo. Three outputs with mask 0x3 give a stereo pair and
  // then a mono bus.
  void configureOutputs(int outputs, int stereoMask) {
    api_.configure("outputs", outputs);
    api_.configure("stereoMask", stereoMask);
  }
  std::vector<std::wstring> outputNames() {
    std::vector<std::wstring> names;
    for (IPin* pin : host_.pins(PINDIR_OUTPUT)) {
      PIN_INFO info{};
      if (SUCCEEDED(pin->QueryPinInfo(&info))) {
        names.push_back(info.achName);
        // QueryPinInfo returns the owning filter with a reference. Keeping it would hold the
        // filter alive past releaseFilter.
        if (info.pFilter) info.pFilter->Release();
      }
      pin->Release();
    }
    return names;
  }
  // Only the first pin of the direction is asked. With no pins the result is E_FAIL, which cannot
  // be mistaken for an acceptance or for the S_FALSE of a refusal.
  HRESULT accepts(PIN_DIRECTION direction, const AM_MEDIA_TYPE& type) {
    std::vector<IPin*> pins = host_.pins(direction);
    HRESULT result = pins.empty() ? E_FAIL : pins[0]->QueryAccept(&type);
    for (IPin* pin : pins) pin->Release();
    return result;
  }
  // Starts the graph with a stereo source of 512-frame blocks and a sink per pin.
  void connectAndRun(int sourceChannels = 2) {
    ASSERT_EQ(host_.createFilter(CLSID_DxInstrumentFilter), S_OK);
    ASSERT_EQ(host_.connectSource(sourceChannels, 44100, 512, false), S_OK);
    // The sinks come after the source because the output pins refuse types until the input is
    // connected.
    ASSERT_EQ(host_.connectSinks(), S_OK);
    ASSERT_EQ(host_.pause(), S_OK);
    ASSERT_EQ(host_.run(), S_OK);
  }
  // Joins the blocks in order of arrival. The channels stay interleaved, so a stereo sink gives
  // two values per frame.
  std::vector<float> received(size_t sink) {
    std::vector<float> all;
    for (const ReceivedSample& s : host_.sink(sink)->samples()) all.insert(all.end(), s.data.begin(), s.data.end());
    return all;
  }
};

TEST_F(BusesTest, PinsFollowTheBusesAndTakeTheirChannelCounts) {
  struct Case {
    int outputs;
    int stereoMask;
    std::vector<std::wstring> names;
    std::vector<int> channels;
  };
  // A pin is named after the first channel of its bus, counted from 1. Mask 0xF makes pairs of
  // channels 1-2 and 3-4, hence Out 1 and Out 3. With three outputs and 0x3, Out 3 is a mono bus
  // instead.
  const Case cases[] = {{4, 0xF, {L"Out 1", L"Out 3"}, {2, 2}}, {3, 0x3, {L"Out 1", L"Out 3"}, {2, 1}}};
  for (const Case& c : cases) {
    configureOutputs(c.outputs, c.stereoMask);
    ASSERT_EQ(host_.createFilter(CLSID_DxInstrumentFilter), S_OK);
    EXPECT_EQ(outputNames(), c.names);
    ASSERT_EQ(host_.connectSource(2, 44100, 512, false), S_OK);
    int connected = 0;
    ASSERT_EQ(host_.connectSinks(&connected), S_OK);
    ASSERT_EQ(connected, static_cast<int>(c.channels.size()));
    for (size_t i = 0; i < c.channels.size(); ++i) EXPECT_EQ(host_.sink(i)->channels(), c.channels[i]);
    host_.releaseFilter();
  }
}

// Channels past the 64 the filter renders get no bus and no pin.
TEST_F(BusesTest, OutputChannelsPastSixtyFourGetNoPin) {
  struct Case {
    uint64_t stereoMask;  // bit n: output n is flagged stereo
    size_t pins;
    const wchar_t* last;
  };
  std::vector<Case> cases = {{0x0, 64, L"Out 64"},   // 64 mono
                             {0x3, 63, L"Out 64"}};  // a pair, then 62 mono
  // Bits 62 and 63 make the last two channels within the limit a pair, named after channel 63: 62
  // mono pins and one pair give 63. The mask needs 64 bits, so the case is left out where intptr_t
  // is narrower.
  if (sizeof(intptr_t) == 8) cases.push_back({0xC000000000000000ull, 63, L"Out 63"});  // 62 mono, a pair
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pins);
    // Six channels more than the limit, so a filter that did not stop at 64 would show extra pins.
    api_.configure("outputs", 70);
    api_.configure("stereoMask", static_cast<intptr_t>(c.stereoMask));
    ASSERT_EQ(host_.createFilter(CLSID_DxInstrumentFilter), S_OK);
    const std::vector<std::wstring> names = outputNames();
    ASSERT_EQ(names.size(), c.pins);
    EXPECT_EQ(names.back(), c.last);
    host_.releaseFilter();
  }
}

TEST_F(BusesTest, PinsRefuseTypesThatBreakTheirRules) {
  configureOutputs(1, 0);  // one mono bus
  ASSERT_EQ(host_.createFilter(CLSID_DxInstrumentFilter), S_OK);
  const CMediaType stereo = floatAudioType(2, 44100);
  EXPECT_EQ(accepts(PINDIR_OUTPUT, floatAudioType(1, 44100)), S_FALSE);  // before the input connects

  // Each variant below changes a single field of the accepted stereo type, so a refusal can be put
  // down to that one rule.
  CMediaType pcm = stereo;
  reinterpret_cast<WAVEFORMATEX*>(pcm.pbFormat)->wFormatTag = WAVE_FORMAT_PCM;
  CMediaType bits16 = stereo;
  reinterpret_cast<WAVEFORMATEX*>(bits16.pbFormat)->wBitsPerSample = 16;
  CMediaType video = stereo;
  video.majortype = MEDIATYPE_Video;
  CMediaType compressed = stereo;
  compressed.bTemporalCompression = TRUE;
  CMediaType shortFormat = stereo;
  // Only the stated length changes. A WAVEFORMATEX takes 18 bytes, so 16 is too short to hold one.
  shortFormat.cbFormat = 16;
  struct Case {
    const char* what;
    const AM_MEDIA_TYPE* type;
    HRESULT answer;
  };
  const CMediaType mono = floatAudioType(1, 44100);
  const Case inputCases[] = {{"stereo float", &stereo, S_OK},   {"mono", &mono, S_FALSE},
                             {"pcm", &pcm, S_FALSE},             {"16 bits", &bits16, S_FALSE},
                             {"video", &video, S_FALSE},         {"compressed", &compressed, S_FALSE},
                             {"short format", &shortFormat, S_FALSE}};
  for (const Case& c : inputCases) EXPECT_EQ(accepts(PINDIR_INPUT, *c.type), c.answer) << c.what;

  // From here on the output pins have the input's rate to compare with, so the mono type refused
  // above is now accepted and 48000 Hz is not.
  ASSERT_EQ(host_.connectSource(2, 44100, 512, false), S_OK);
  const CMediaType otherRate = floatAudioType(1, 48000);
  const Case outputCases[] = {{"mono", &mono, S_OK}, {"stereo on a mono bus", &stereo, S_FALSE},
                              {"another rate", &otherRate, S_FALSE}, {"pcm", &pcm, S_FALSE}};
  for (const Case& c : outputCases) EXPECT_EQ(accepts(PINDIR_OUTPUT, *c.type), c.answer) << c.what;
}

TEST_F(BusesTest, AOneChannelInputWithAStereoBusDoublesTheOutputBuffers) {
  api_.configure("inputs", 1);
  configureOutputs(2, 0x3);
  ASSERT_EQ(host_.createFilter(CLSID_DxInstrumentFilter), S_OK);
  EXPECT_EQ(accepts(PINDIR_INPUT, floatAudioType(2, 44100)), S_FALSE);
  ASSERT_EQ(host_.connectSource(1, 44100, 512, false), S_OK);
  ASSERT_EQ(host_.connectSinks(), S_OK);
  ALLOCATOR_PROPERTIES in{}, out{};
  ASSERT_EQ(host_.source()->pin().allocator()->GetProperties(&in), S_OK);
  ASSERT_EQ(host_.sink(0)->pin().allocator()->GetProperties(&out), S_OK);
  // The same frames need twice the room on a stereo pin: 512 frames of float are 2048 bytes in one
  // channel and 4096 in two.
  EXPECT_EQ(out.cbBuffer, 2 * in.cbBuffer);
}

TEST_F(BusesTest, AnAccumulatingPluginFindsClearedBuffersOnEveryBus) {
  api_.configure("accumulate", 1);
  configureOutputs(3, 0x3);  // stereo (own buffers) and mono (the sample's memory)
  connectAndRun();
  // One block would not be enough: a buffer that kept its contents shows only when it is used
  // again, as values above 1 in a later block.
  for (int block = 0; block < 3; ++block) ASSERT_EQ(host_.pushSilence(512, true), S_OK);
  for (size_t sink = 0; sink < 2; ++sink) {
    const std::vector<float> got = received(sink);
    // Three blocks of 512 frames give 3072 values on the stereo sink and 1536 on the mono one.
    ASSERT_EQ(got.size(), (sink == 0 ? 2u : 1u) * 3 * 512);
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], 1.0f) << "sink " << sink << " at " << i;
  }
}

TEST_F(BusesTest, InputAndOutputFramesKeepTheirPlaces) {
  // With inputs, every output copies input 0; without, the plug-in counts its frames.
  api_.configure("passThrough", 1);
  api_.configure("inputs", 2);
  configureOutputs(3, 0x3);
  connectAndRun();
  std::vector<float> ramp(2 * 512);
  // The left channel carries the frame number and the right one a constant -1, so a swapped
  // channel or a shifted frame shows up in any output.
  for (int i = 0; i < 512; ++i) ramp[2 * i] = static_cast<float>(i), ramp[2 * i + 1] = -1.0f;
  ASSERT_EQ(host_.push(ramp, true), S_OK);
  const std::vector<float> stereoOut = received(0), monoOut = received(1);
  ASSERT_EQ(stereoOut.size(), 1024u);
  ASSERT_EQ(monoOut.size(), 512u);
  for (int i = 0; i < 512; ++i) {
    ASSERT_EQ(stereoOut[2 * i], static_cast<float>(i));
    ASSERT_EQ(stereoOut[2 * i + 1], static_cast<float>(i));
    ASSERT_EQ(monoOut[i], static_cast<float>(i));
  }
  host_.releaseFilter();

  // passThrough stays set, but without inputs there is nothing to copy and the plug-in writes its
  // running count instead.
  api_.configure("inputs", 0);
  connectAndRun();
  for (int block = 0; block < 2; ++block) ASSERT_EQ(host_.pushSilence(512, true), S_OK);
  const std::vector<float> counted = received(1);
  // The count runs on from channel to channel. Between two mono blocks the two channels of the
  // stereo pair take 1024 numbers, so the mono value steps by 1 within a block and by 1025 at
  // frame 512.
  ASSERT_EQ(counted.size(), 1024u);
  // The plug-in counted the stereo pair's three channels before the mono one.
  for (int i = 1; i < 1024; ++i) ASSERT_EQ(counted[i] - counted[i - 1], i % 512 == 0 ? 1 + 2 * 512 : 1) << i;
}

TEST_F(BusesTest, TheTailEndsWhereThePluginOrDownstreamStopsAndKeepsToTheBlockCapacity) {
  api_.configure("logRender", 1);
  api_.configure("silentInStop", 1);
  configureOutputs(1, 0);
  connectAndRun();
  // Discards what was logged up to now, so that the next read shows only the renders caused by the
  // end of stream.
  newLog();
  // A plug-in that reports silence gets no tail: nothing is rendered or delivered, yet the sink
  // still receives its end of stream.
  ASSERT_EQ(host_.endOfStream(), S_OK);
  EXPECT_EQ(host_.sink(0)->samples().size(), 0u);
  EXPECT_EQ(host_.sink(0)->endOfStreamCount(), 1);
  EXPECT_EQ(newLog(), "");
  host_.releaseFilter();

  // A mono pin's buffer holds 1024 frames of a stereo input's 512: passes stay at 512.
  api_.configure("silentInStop", 0);
  connectAndRun();
  // This plug-in does not report silence, so it is the sink's limit that ends the tail.
  host_.sink(0)->setAcceptLimit(3);
  newLog();
  // S_FALSE tells the source that downstream stopped taking data. The end of stream still reaches
  // the sink exactly once.
  ASSERT_EQ(host_.endOfStream(), S_FALSE);
  const std::vector<ReceivedSample> samples = host_.sink(0)->samples();
  ASSERT_EQ(samples.size(), 3u);
  for (const ReceivedSample& s : samples) EXPECT_EQ(s.data.size(), 512u);
  EXPECT_EQ(host_.sink(0)->endOfStreamCount(), 1);
  // Three renders for three samples: the plug-in is not asked for a block that nobody would take.
  EXPECT_EQ(newLog(), "render 512\nrender 512\nrender 512\n");
}

}  // namespace dxi_buses_test
