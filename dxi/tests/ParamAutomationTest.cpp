// Parameter automation in process: curves, flushes, captures, labels, split points and
// the calls that the plug-in and the host's callback see.
#include "dxi/DxParamAutomation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace param_automation_test {

struct Call {
  std::string what;
  DWORD index;
  float value;
  bool operator==(const Call& o) const { return what == o.what && index == o.index && value == o.value; }
};

// Holds its two values in the test's array, which stands for the engine moving them.
class FakePlugin : public DxParamPlugin {
 public:
  FakePlugin(std::vector<Call>* calls, float* values) : calls_(calls), values_(values) {}
  int32_t parameterCount() override { return 2; }
  float value(int32_t index) override { return values_[index]; }
  void setValue(int32_t index, float value) override {
    calls_->push_back({"set", static_cast<DWORD>(index), value});
    values_[index] = value;
  }
  std::string name(int32_t index) override { return index == 0 ? "Level" : std::string(40, 'x'); }
  std::string label(int32_t) override { return "dB"; }

 private:
  std::vector<Call>* calls_;
  float* values_;
};

// An owner that counts references, and a host callback that records.
class Owner : public IUnknown {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  ULONG refs = 1;
};

class HostCallback : public IMediaParamsUICallback {
 public:
  explicit HostCallback(std::vector<Call>* calls) : calls_(calls) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE ParamsBeginCapture(DWORD* indexes, DWORD) override {
    calls_->push_back({"begin", indexes[0], 0.0f});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ParamsChanged(DWORD* indexes, DWORD, MP_DATA* values) override {
    calls_->push_back({"changed", indexes[0], values[0]});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ParamsEndCapture(DWORD* indexes, DWORD) override {
    calls_->push_back({"end", indexes[0], 0.0f});
    return S_OK;
  }
  ULONG refs = 1;

 private:
  std::vector<Call>* calls_;
};

constexpr REFERENCE_TIME kSecond = 10000000;

MP_ENVELOPE_SEGMENT segment(REFERENCE_TIME start, REFERENCE_TIME end, float from, float to,
                            MP_CURVE_TYPE curve) {
  MP_ENVELOPE_SEGMENT s{};
  s.rtStart = start;
  s.rtEnd = end;
  s.valStart = from;
  s.valEnd = to;
  s.iCurve = curve;
  return s;
}

class ParamAutomationTest : public ::testing::Test {
 protected:
  ParamAutomationTest()
      : automation_(&owner_, std::unique_ptr<DxParamPlugin>(new FakePlugin(&calls_, held_))) {
    EXPECT_TRUE(automation_.setBlockCapacity(kCapacity));
  }
  static constexpr int32_t kCapacity = 4096;
  float valueAt(int64_t frame, DWORD index = 0) {
    EXPECT_EQ(automation_.applyAt(frame), S_OK);
    MP_DATA value = -1.0f;
    EXPECT_EQ(automation_.GetParam(index, &value), S_OK);
    return value;
  }
  std::vector<Call> calls_;
  float held_[2] = {0.25f, 0.5f};  // what the plug-in holds
  Owner owner_;
  DxParamAutomation automation_;
};

TEST_F(ParamAutomationTest, CurvesHalfWayOverOneSecond) {
  const struct {
    MP_CURVE_TYPE curve;
    float half;
  } cases[] = {
      {MP_CURVE_LINEAR, 0.5f}, {MP_CURVE_SQUARE, 0.25f}, {MP_CURVE_INVSQUARE, 0.75f}, {MP_CURVE_SINE, 0.5f}};
  for (const auto& c : cases) {
    MP_ENVELOPE_SEGMENT s = segment(0, kSecond, 0.0f, 1.0f, c.curve);
    EXPECT_NEAR(dxCurveValue(s, 0.5), c.half, 1e-6) << c.curve;
    EXPECT_NEAR(dxCurveValue(s, 0.0), 0.0f, 1e-6) << c.curve;
    EXPECT_NEAR(dxCurveValue(s, 1.0), 1.0f, 1e-6) << c.curve;
  }
  // Through the envelope: half a second at 44100 Hz, and the plug-in gets the value.
  MP_ENVELOPE_SEGMENT s = segment(0, kSecond, 0.0f, 1.0f, MP_CURVE_SQUARE);
  ASSERT_EQ(automation_.AddEnvelope(1, 1, &s), S_OK);
  EXPECT_NEAR(valueAt(22050, 1), 0.25f, 1e-6);
  ASSERT_FALSE(calls_.empty());
  EXPECT_EQ(calls_.back().what, "set");
  EXPECT_EQ(calls_.back().index, 1u);
  EXPECT_NEAR(calls_.back().value, 0.25f, 1e-6);
}

TEST_F(ParamAutomationTest, AJumpHoldsItsStartValueToItsEnd) {
  MP_ENVELOPE_SEGMENT s = segment(0, kSecond, 0.2f, 0.9f, MP_CURVE_JUMP);
  ASSERT_EQ(automation_.AddEnvelope(0, 1, &s), S_OK);
  EXPECT_FLOAT_EQ(valueAt(0), 0.2f);
  EXPECT_FLOAT_EQ(valueAt(44099), 0.2f);
  EXPECT_FLOAT_EQ(valueAt(44100), 0.2f);  // the end itself still lies inside
  EXPECT_FLOAT_EQ(valueAt(44101), 0.9f);
}

TEST_F(ParamAutomationTest, ACaptureHoldsPlaybackBackAndAFlushKeepsTheLastValue) {
  MP_ENVELOPE_SEGMENT s = segment(0, kSecond, 0.0f, 1.0f, MP_CURVE_LINEAR);
  ASSERT_EQ(automation_.AddEnvelope(0, 1, &s), S_OK);
  EXPECT_NEAR(valueAt(11025), 0.25f, 1e-6);
  automation_.beginCapture(0);
  ASSERT_EQ(automation_.SetParam(0, 0.8f), S_OK);
  const size_t before = calls_.size();
  EXPECT_FLOAT_EQ(valueAt(22050), 0.8f);
  EXPECT_EQ(calls_.size(), before);  // playback did not reach the plug-in
  automation_.endCapture(0);
  EXPECT_NEAR(valueAt(33075), 0.75f, 1e-6);
  ASSERT_EQ(automation_.FlushEnvelope(0, 0, 2 * kSecond), S_OK);
  EXPECT_NEAR(valueAt(40000), 0.75f, 1e-6);
  EXPECT_EQ(automation_.FlushEnvelope(0, 5, 4), E_INVALIDARG);
}

TEST_F(ParamAutomationTest, AnswersItsDescriptionsAndRefusesBadArguments) {
  MP_PARAMINFO info{};
  ASSERT_EQ(automation_.GetParamInfo(0, &info), S_OK);
  EXPECT_EQ(std::wstring(info.szLabel), L"(001)Level");
  EXPECT_EQ(std::wstring(info.szUnitText), L"dB");
  EXPECT_EQ(info.mopCaps, 31u);
  EXPECT_FLOAT_EQ(info.mpdNeutralValue, 0.25f);
  ASSERT_EQ(automation_.GetParamInfo(1, &info), S_OK);
  EXPECT_EQ(std::wstring(info.szLabel), L"(002)" + std::wstring(26, L'x'));
  WCHAR* text = nullptr;
  ASSERT_EQ(automation_.GetParamText(0, &text), S_OK);
  EXPECT_EQ(std::wstring(text, 10), std::wstring(L"Level\0dB\0\0", 10));
  CoTaskMemFree(text);

  MP_DATA value = 0.0f;
  EXPECT_EQ(automation_.GetParam(2, &value), E_INVALIDARG);
  EXPECT_EQ(automation_.GetParam(0, nullptr), E_POINTER);
  EXPECT_EQ(automation_.SetParam(2, 0.0f), E_INVALIDARG);
  MP_ENVELOPE_SEGMENT s = segment(0, 1, 0.0f, 1.0f, MP_CURVE_LINEAR);
  EXPECT_EQ(automation_.AddEnvelope(2, 1, &s), E_INVALIDARG);
  EXPECT_EQ(automation_.AddEnvelope(0, 0, nullptr), S_OK);
  EXPECT_EQ(automation_.AddEnvelope(0, 1, nullptr), E_POINTER);
  // A count whose byte size overflows is refused before anything is read.
  EXPECT_EQ(automation_.AddEnvelope(0, 0x08000000, &s), E_INVALIDARG);
  EXPECT_EQ(automation_.AddEnvelope(0xFFFFFFFF, 0xFFFFFFFF, &s), E_INVALIDARG);
  GUID format{};
  EXPECT_EQ(automation_.GetSupportedTimeFormat(1, &format), E_INVALIDARG);
  EXPECT_EQ(automation_.SetTimeFormat(GUID_NULL, 0), E_INVALIDARG);
}

TEST_F(ParamAutomationTest, SplitPointsAtControlRateAndSegmentEnds) {
  EXPECT_TRUE(automation_.splitPoints(0, 1000).empty());
  // Segment ends at frames 100 and 500 (as 100-ns times at 44100 Hz).
  MP_ENVELOPE_SEGMENT s =
      segment(100 * kSecond / 44100, 500 * kSecond / 44100 + 1, 0.0f, 1.0f, MP_CURVE_LINEAR);
  ASSERT_EQ(automation_.AddEnvelope(0xFFFFFFFF, 1, &s), S_OK);
  // One segment on each of the two envelopes: each boundary once.
  EXPECT_EQ(automation_.splitPoints(0, 1000), (std::vector<int64_t>{0, 100, 500, 882}));
  EXPECT_EQ(automation_.splitPoints(1000, 2000), (std::vector<int64_t>{1764}));
}

// Segments of 3 frames over a whole block on both envelopes, offset by one frame: far
// more points than the old fixed room of 64, on the room reserved for the block.
TEST_F(ParamAutomationTest, ABlockSplitAtEveryFewFramesKeepsToTheRoomReservedForIt) {
  // The room as the block capacity left it, before any point.
  const int64_t* room = automation_.splitPoints(0, kCapacity).data();
  const size_t capacity = automation_.splitPoints(0, kCapacity).capacity();
  EXPECT_GE(capacity, static_cast<size_t>(kCapacity));
  std::vector<MP_ENVELOPE_SEGMENT> segments;
  for (int64_t frame = 0; frame + 3 <= kCapacity; frame += 3)
    segments.push_back(segment(frame * kSecond / 44100 + 1, (frame + 3) * kSecond / 44100 + 1, 0.0f, 1.0f,
                               MP_CURVE_LINEAR));
  ASSERT_EQ(automation_.AddEnvelope(0, static_cast<DWORD>(segments.size()), segments.data()), S_OK);
  for (MP_ENVELOPE_SEGMENT& s : segments) s.rtStart += kSecond / 44100, s.rtEnd += kSecond / 44100;
  ASSERT_EQ(automation_.AddEnvelope(1, static_cast<DWORD>(segments.size()), segments.data()), S_OK);

  for (int64_t from : {int64_t{0}, int64_t{kCapacity}, int64_t{100}}) {
    const std::vector<int64_t>& again = automation_.splitPoints(from, from + kCapacity);
    EXPECT_EQ(again.data(), room);
    EXPECT_EQ(again.capacity(), capacity);
  }
  const std::vector<int64_t>& first = automation_.splitPoints(0, kCapacity);
  // Starts at 0, 3, 6 … and 1, 4, 7 …, and every 882nd frame (the control rate).
  std::vector<int64_t> expected;
  for (int64_t frame = 0; frame < kCapacity; ++frame)
    if (frame % 3 != 2 || frame % 882 == 0) expected.push_back(frame);
  EXPECT_EQ(first, expected);
  // A stretch longer than the reserved room is cut to it.
  EXPECT_EQ(automation_.splitPoints(0, 2 * kCapacity).size(), expected.size());
}

TEST_F(ParamAutomationTest, AnEditInThePluginReachesTheHostWithoutApplyingAgain) {
  HostCallback host(&calls_);
  ASSERT_EQ(automation_.SetUICallback(&host), S_OK);
  EXPECT_EQ(host.refs, 2u);
  automation_.beginCapture(0);
  held_[0] = 0.6f;
  automation_.changedByPlugin(0, 0.6f);
  automation_.endCapture(0);
  const std::vector<Call> expected = {{"begin", 0, 0.0f}, {"changed", 0, 0.6f}, {"end", 0, 0.0f}};
  EXPECT_EQ(calls_, expected);  // no "set": the plug-in already has the value
  MP_DATA value = 0.0f;
  ASSERT_EQ(automation_.GetParam(0, &value), S_OK);
  EXPECT_FLOAT_EQ(value, 0.6f);
  ASSERT_EQ(automation_.SetUICallback(nullptr), S_OK);
  EXPECT_EQ(host.refs, 1u);
}

// Values the engine moves by itself (a style player's variation), with no report: the
// host reads them as the plug-in holds them, with and without an envelope on another
// value, and a later envelope still reaches the plug-in.
TEST_F(ParamAutomationTest, TheHostReadsWhatThePluginHoldsAfterTheEngineMovedIt) {
  held_[0] = 0.14f;
  held_[1] = 1.0f;
  MP_DATA value = -1.0f;
  ASSERT_EQ(automation_.GetParam(0, &value), S_OK);
  EXPECT_FLOAT_EQ(value, 0.14f);
  MP_ENVELOPE_SEGMENT s = segment(0, kSecond, 0.0f, 1.0f, MP_CURVE_LINEAR);
  ASSERT_EQ(automation_.AddEnvelope(0, 1, &s), S_OK);
  EXPECT_FLOAT_EQ(valueAt(0, 1), 1.0f);
  EXPECT_NEAR(valueAt(22050, 0), 0.5f, 1e-6);
  EXPECT_NEAR(held_[0], 0.5f, 1e-6);
}

// A report at the value a segment then starts with (an icon reported at its first
// target's value): the segment's first value still reaches the plug-in, once, and the
// same value again does not.
TEST_F(ParamAutomationTest, ASegmentsFirstValueReachesThePluginEvenWhenTheReportHadIt) {
  automation_.beginCapture(0);
  held_[0] = 0.7f;
  automation_.changedByPlugin(0, 0.7f);
  automation_.endCapture(0);
  MP_ENVELOPE_SEGMENT s = segment(0, kSecond, 0.7f, 0.7f, MP_CURVE_JUMP);
  ASSERT_EQ(automation_.AddEnvelope(0, 1, &s), S_OK);
  calls_.clear();
  EXPECT_FLOAT_EQ(valueAt(0), 0.7f);
  EXPECT_FLOAT_EQ(valueAt(882), 0.7f);
  EXPECT_EQ(calls_, (std::vector<Call>{{"set", 0, 0.7f}}));
}

}  // namespace param_automation_test
