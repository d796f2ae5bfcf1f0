// Parameter automation in the filter, through the test host and the recording test
// plug-in: a block split by envelopes, and the plug-in's edits reaching the host, each
// capture they begin with its end.
#include "dxi/DxParamAutomation.h"
#include "dxi/tests/TestPluginFixture.h"

#include <string>
#include <vector>

namespace dxi_automation_test {

// The host's user-interface callback, recording what it is told.
class UiRecorder : public IMediaParamsUICallback {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE ParamsBeginCapture(DWORD* indexes, DWORD) override {
    log += "begin " + std::to_string(indexes[0]) + "\n";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ParamsChanged(DWORD* indexes, DWORD, MP_DATA* values) override {
    log += "changed " + std::to_string(indexes[0]) + " " +
           std::to_string(static_cast<int>(values[0] * 100.0f)) + "\n";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ParamsEndCapture(DWORD* indexes, DWORD) override {
    log += "end " + std::to_string(indexes[0]) + "\n";
    return S_OK;
  }
  ULONG refs = 1;
  std::string log;
};

class AutomationTest : public dxi_test::TestPluginFixture {
 protected:
  // Makes the filter, finds the wrapper's timer and gives the filter `ui` as the host's
  // callback, until stopListening.
  void createListening(UiRecorder& ui) {
    ASSERT_EQ(host_.createFilter(CLSID_DxInstrumentFilter), S_OK);
    ASSERT_TRUE(findTimer());
    ASSERT_EQ(host_.filter()->QueryInterface(IID_IMediaParamsSetUICallback, reinterpret_cast<void**>(&set_)),
              S_OK);
    ASSERT_EQ(set_->SetUICallback(&ui), S_OK);
  }
  void stopListening() {
    ASSERT_EQ(set_->SetUICallback(nullptr), S_OK);
    set_->Release();
    set_ = nullptr;
  }

  IMediaParamsSetUICallback* set_ = nullptr;
};

TEST_F(AutomationTest, ABlockSplitByAutomationRendersItsStretchesInPlace) {
  api_.configure("passThrough", 1);
  api_.configure("inputs", 2);
  api_.configure("logRender", 1);
  api_.configure("outputs", 2);
  api_.configure("stereoMask", 3);
  ASSERT_EQ(host_.createFilter(CLSID_DxInstrumentFilter), S_OK);
  ASSERT_EQ(host_.connectSource(2, 44100, 1000, false), S_OK);
  ASSERT_EQ(host_.connectSinks(), S_OK);
  ASSERT_EQ(host_.pause(), S_OK);
  ASSERT_EQ(host_.run(), S_OK);
  // A segment from frame 100 to frame 500 of the block.
  MP_ENVELOPE_SEGMENT s{};
  s.rtStart = 100 * 10000000LL / 44100 + 1;
  s.rtEnd = 500 * 10000000LL / 44100 + 1;
  s.valStart = 0.0f;
  s.valEnd = 1.0f;
  s.iCurve = MP_CURVE_LINEAR;
  ASSERT_EQ(host_.addEnvelope(0, {s}), S_OK);
  std::vector<float> ramp(2 * 1000);
  for (int i = 0; i < 1000; ++i) ramp[2 * i] = static_cast<float>(i), ramp[2 * i + 1] = -1.0f;
  newLog();
  ASSERT_EQ(host_.push(ramp, true), S_OK);
  // Points 0, 100, 500 and 882: the empty first stretch is not rendered.
  EXPECT_EQ(newLog(), "render 100\nrender 400\nrender 382\nrender 118\n");
  std::vector<float> out;
  for (const ReceivedSample& r : host_.sink(0)->samples())
    out.insert(out.end(), r.data.begin(), r.data.end());
  ASSERT_EQ(out.size(), 2000u);
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(out[2 * i], static_cast<float>(i)) << i;
    ASSERT_EQ(out[2 * i + 1], static_cast<float>(i)) << i;
  }
  // The last point lies past the segment's end: the plug-in has its end value.
  float value = 0.0f;
  ASSERT_EQ(host_.getParam(0, value), S_OK);
  EXPECT_FLOAT_EQ(value, 1.0f);
}

// A host stamps each block with its first frame's time, truncated to 100 ns (512 frames:
// 116099.77 becomes 116099): the filter still places the block at frame 512, so the
// control period's point at frame 882 splits the second block after 370 frames.
TEST_F(AutomationTest, TruncatedSampleTimesPlaceTheBlocksOnTheirOwnFrames) {
  api_.configure("logRender", 1);
  ASSERT_EQ(host_.createFilter(CLSID_DxInstrumentFilter), S_OK);
  ASSERT_EQ(host_.connectSource(2, 44100, 512, false), S_OK);
  ASSERT_EQ(host_.connectSinks(), S_OK);
  ASSERT_EQ(host_.pause(), S_OK);
  ASSERT_EQ(host_.run(), S_OK);
  MP_ENVELOPE_SEGMENT hold{};
  hold.rtStart = 0;
  hold.rtEnd = 10 * 10000000LL;
  hold.valStart = hold.valEnd = 0.5f;
  hold.iCurve = MP_CURVE_LINEAR;
  ASSERT_EQ(host_.addEnvelope(0, {hold}), S_OK);
  newLog();
  for (int block = 0; block < 4; ++block) ASSERT_EQ(host_.pushSilence(512, true), S_OK);
  // Frames 0, 512 (split at 882), 1024 and 1536 (split at 1764).
  EXPECT_EQ(newLog(), "render 512\nrender 370\nrender 142\nrender 512\nrender 228\nrender 284\n");
}

TEST_F(AutomationTest, AnEditInThePluginEndsItsCaptureOnlyAfterTheMouseIsReleased) {
  UiRecorder ui;
  createListening(ui);
  api_.setMouseDown(1);
  api_.callHost(kzo::host::Automate, 0, 0, nullptr, 0.5f);
  EXPECT_EQ(ui.log, "begin 0\nchanged 0 50\n");
  ASSERT_TRUE(runTimer(2));
  EXPECT_EQ(ui.log, "begin 0\nchanged 0 50\n");
  api_.setMouseDown(0);
  ASSERT_TRUE(runTimer(1));  // the first idle after the release ends the capture
  EXPECT_EQ(ui.log, "begin 0\nchanged 0 50\nend 0\n");
  float value = 0.0f;
  ASSERT_EQ(host_.getParam(0, value), S_OK);
  EXPECT_FLOAT_EQ(value, 0.5f);
  stopListening();
  EXPECT_EQ(ui.refs, 1u);
}

// Reports of two values in one gesture (a control and an icon over it), with the mouse
// up or held: each capture they begin ends once, at the first idle without a mouse button
// down, and envelopes on both values then reach the plug-in as on a fresh filter.
TEST_F(AutomationTest, EveryCaptureThePluginsReportsBeginEndsAndEnvelopesThenPlay) {
  for (bool held : {false, true}) {
    SCOPED_TRACE(held ? "mouse held" : "mouse up");
    UiRecorder ui;
    createListening(ui);
    api_.setMouseDown(held ? 1 : 0);
    api_.callHost(kzo::host::Automate, 0, 0, nullptr, 0.5f);
    api_.callHost(kzo::host::Automate, 1, 0, nullptr, 0.25f);
    api_.callHost(kzo::host::Automate, 0, 0, nullptr, 0.75f);
    const std::string reports = "begin 0\nchanged 0 50\nbegin 1\nchanged 1 25\nchanged 0 75\n";
    EXPECT_EQ(ui.log, reports);
    if (held) {
      ASSERT_TRUE(runTimer(2));
      EXPECT_EQ(ui.log, reports);
      api_.setMouseDown(0);
    }
    ASSERT_TRUE(runTimer(2));
    EXPECT_EQ(ui.log, reports + "end 0\nend 1\n");
    // An end the plug-in announces itself for a report's capture ends it once.
    api_.callHost(kzo::host::Automate, 1, 0, nullptr, 0.5f);
    api_.callHost(kzo::host::EndEdit, 1, 0, nullptr, 0.0f);
    ASSERT_TRUE(runTimer(2));
    EXPECT_EQ(ui.log, reports + "end 0\nend 1\nbegin 1\nchanged 1 50\nend 1\n");

    ASSERT_EQ(host_.connectSource(2, 44100, 512, false), S_OK);
    ASSERT_EQ(host_.connectSinks(), S_OK);
    ASSERT_EQ(host_.pause(), S_OK);
    ASSERT_EQ(host_.run(), S_OK);
    MP_ENVELOPE_SEGMENT hold{};
    hold.rtEnd = 10 * 10000000LL;
    hold.iCurve = MP_CURVE_JUMP;
    hold.valStart = hold.valEnd = 0.3f;
    ASSERT_EQ(host_.addEnvelope(0, {hold}), S_OK);
    hold.valStart = hold.valEnd = 0.6f;
    ASSERT_EQ(host_.addEnvelope(1, {hold}), S_OK);
    ASSERT_EQ(host_.pushSilence(512, true), S_OK);
    EXPECT_EQ(state("gain0"), 300);
    EXPECT_EQ(state("gain1"), 600);
    ASSERT_EQ(host_.stop(), S_OK);
    stopListening();
    api_.setMouseDown(0);
    host_.releaseFilter();
    timer_.forget();
  }
}

// The ids as published, read from their text rather than from the wrapper's header.
TEST_F(AutomationTest, TheUserInterfaceCallbacksAnswerToTheirPublishedIds) {
  ASSERT_EQ(host_.createFilter(CLSID_DxInstrumentFilter), S_OK);
  IID uiCallback{}, setUiCallback{};
  ASSERT_EQ(IIDFromString(L"{B8E0480A-E08D-4A5D-9228-248017032368}", &uiCallback), S_OK);
  ASSERT_EQ(IIDFromString(L"{F5011136-C416-48B9-8C35-E7C5F9AA6FDF}", &setUiCallback), S_OK);
  IMediaParamsUICallback* callback = nullptr;
  ASSERT_EQ(host_.filter()->QueryInterface(uiCallback, reinterpret_cast<void**>(&callback)), S_OK);
  DWORD index = 0;
  EXPECT_EQ(callback->ParamsBeginCapture(&index, 1), S_OK);
  EXPECT_EQ(callback->ParamsEndCapture(&index, 1), S_OK);
  callback->Release();
  IMediaParamsSetUICallback* set = nullptr;
  ASSERT_EQ(host_.filter()->QueryInterface(setUiCallback, reinterpret_cast<void**>(&set)), S_OK);
  UiRecorder ui;
  EXPECT_EQ(set->SetUICallback(&ui), S_OK);
  EXPECT_EQ(set->SetUICallback(nullptr), S_OK);
  set->Release();
  EXPECT_EQ(ui.refs, 1u);
}

}  // namespace dxi_automation_test
