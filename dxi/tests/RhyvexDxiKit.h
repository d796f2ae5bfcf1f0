// What the tests of the real library as a DirectX instrument share: the filter's timers,
// parameter indices by name, and a fixture that makes, plays and reads filters.
#pragma once

#include "dxi/tests/DefaultContent.h"
#include "dxi/DxInterfaces.h"
#include "dxi/DxParamAutomation.h"
#include "dxi/DxPluginHost.h"
#include "engine/Platform.h"
#include "plugin/KzoEffectBase.h"
#include "plugin/RegistrySettings.h"
#include "plugin/Rhyvex.h"
#include "plugin/OwnTurns.h"
#include "plugin/tests/DllTestSupport.h"
#include "tools/dxihost/DxiHost.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace rhyvex_dxi_kit {

// The window-less timers of the host's filter: the plug-in's own, its id read from the
// plug-in, and the wrapper's idle timer, the other one that ticks.
class FilterTimers {
 public:
  // Once the filter is made. Fails when the plug-in has no running timer or the wrapper's did
  // not tick within 30 s.
  ::testing::AssertionResult find(DxiHost& host) {
    if (!plugin_.hold(pluginTimerId(host))) return ::testing::AssertionFailure() << "the plug-in's timer does not run";
    if (!wrapper_.find()) return ::testing::AssertionFailure() << "the wrapper's timer did not tick within 30 s";
    return ::testing::AssertionSuccess();
  }
  // Dispatches until the wrapper's timer has ticked `ticks` times.
  ::testing::AssertionResult runWrapper(int ticks) const {
    if (wrapper_.run(ticks)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the wrapper's timer did not tick " << ticks << " times within 30 s";
  }
  // The running timer of the filter's plug-in; 0 without one.
  static UINT_PTR pluginTimerId(DxiHost& host) {
    IDxFilterAccess* access = nullptr;
    if (host.query(IID_IDxFilterAccess, &access) != S_OK) return 0;
    auto* plugin = static_cast<Rhyvex*>(access->getHost()->plugin());
    access->Release();
    const TimerCallback* timer = plugin ? plugin->getTimer() : nullptr;
    return timer ? timer->getTimerId() : 0;
  }

 private:
  InstanceTimer plugin_, wrapper_;
};

// Dispatches until the plug-in's timer of the host's filter has ticked twice (a program
// chosen or loaded applies on it).
inline ::testing::AssertionResult runPluginTimer(DxiHost& host) {
  InstanceTimer timer;
  if (!timer.hold(FilterTimers::pluginTimerId(host)))
    return ::testing::AssertionFailure() << "the plug-in's timer does not run";
  if (!timer.run(2)) return ::testing::AssertionFailure() << "the plug-in's timer did not tick twice within 30 s";
  return ::testing::AssertionSuccess();
}

using dxi_test::paramIndex;

// The host's user-interface callback: the values the plug-in's edits report, and the
// captures begun and ended, by index.
class EditRecorder : public IMediaParamsUICallback {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE ParamsBeginCapture(DWORD* indexes, DWORD count) override {
    for (DWORD i = 0; i < count; ++i) ++begun[indexes[i]];
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ParamsChanged(DWORD* indexes, DWORD count, MP_DATA* values) override {
    for (DWORD i = 0; i < count; ++i) changes.emplace_back(indexes[i], values[i]);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ParamsEndCapture(DWORD* indexes, DWORD count) override {
    for (DWORD i = 0; i < count; ++i) ++ended[indexes[i]];
    return S_OK;
  }
  // "none", or the first index whose begins and ends differ.
  std::string unbalanced() const {
    std::map<DWORD, int> all = begun;
    for (const auto& entry : ended) all.emplace(entry.first, 0);
    for (const auto& entry : all) {
      const auto b = begun.find(entry.first), e = ended.find(entry.first);
      const int begins = b == begun.end() ? 0 : b->second, ends = e == ended.end() ? 0 : e->second;
      if (begins != ends)
        return std::to_string(entry.first) + ": " + std::to_string(begins) + " begun, " + std::to_string(ends) + " ended";
    }
    return "none";
  }

  std::vector<std::pair<DWORD, float>> changes;
  std::map<DWORD, int> begun, ended;
};

// A filter of the real library with the default content, made, played and read by its
// tests: renders of notes, the plug-in's values, its dispatcher, and state files.
class RhyvexDxiState : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dxi_test::useDefaultContent()); }
  void TearDown() override { platform::deleteRegistryKey(kRhyvexSettingsKey); }

  // The first level or volume control of the instrument, with its neutral value.
  static bool findLevel(DxiHost& host, DWORD& index, float& neutral) {
    IMediaParamInfo* info = nullptr;
    if (host.query(IID_IMediaParamInfo, &info) != S_OK) return false;
    DWORD count = 0;
    info->GetParamCount(&count);
    bool found = false;
    for (DWORD i = 0; i < count && !found; ++i) {
      MP_PARAMINFO p{};
      if (info->GetParamInfo(i, &p) != S_OK) continue;
      const std::wstring label = p.szLabel;
      if (label.find(L"Level") != std::wstring::npos || label.find(L"Volume") != std::wstring::npos) {
        index = i;
        neutral = p.mpdNeutralValue;
        found = true;
      }
    }
    info->Release();
    return found;
  }
  // Creates a filter, lets `prepare` act on it, plays `notes` from the transport's start
  // over `frames` frames, and lets `collect` read the sinks before the filter stops.
  template <class Prepare, class Collect>
  static void play(Prepare prepare, const std::vector<DxHostSequencedEvent>& notes, int frames, Collect collect) {
    DxiHost host;
    std::string error;
    EXPECT_TRUE(host.load(windowsPath(RX_RHYVEX_DLL), error)) << error;
    EXPECT_EQ(host.createFilter(CLSID_DxInstrumentFilter), S_OK);
    prepare(host);
    EXPECT_EQ(host.connectSource(2, 44100, 512, false), S_OK);
    EXPECT_EQ(host.connectSinks(), S_OK);
    EXPECT_EQ(host.connectHost(), S_OK);
    EXPECT_EQ(host.startTransport(0), S_OK);
    EXPECT_EQ(host.sendSequenced(notes, 0), S_OK);
    EXPECT_EQ(host.pause(), S_OK);
    EXPECT_EQ(host.run(), S_OK);
    for (int done = 0; done < frames; done += 512) EXPECT_EQ(host.pushSilence(512, true), S_OK);
    collect(host);
    EXPECT_EQ(host.stop(), S_OK);
    host.releaseFilter();
  }
  // Creates a filter, lets `prepare` act on it, then renders a kick and a snare at
  // frame 22050 for one second: every sink's samples in turn.
  template <class Prepare>
  std::vector<float> render(Prepare prepare) {
    std::vector<float> all;
    play(prepare, {hostNote(960, 9, 36, 127, 240), hostNote(960, 9, 38, 127, 240)}, 44100, [&](DxiHost& host) {
      for (size_t sink = 0; sink < host.sinkCount(); ++sink)
        for (const ReceivedSample& sample : host.sink(sink)->samples())
          all.insert(all.end(), sample.data.begin(), sample.data.end());
    });
    return all;
  }
  static std::vector<char> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // A call of the plug-in's dispatcher, or -1 without a filter.
  static intptr_t dispatch(DxiHost& host, int32_t opcode, intptr_t value) {
    IDxFilterAccess* access = nullptr;
    if (host.query(IID_IDxFilterAccess, &access) != S_OK) return -1;
    KzoEffectRecord* record = access->getHost()->plugin()->getEffectRecord();
    access->Release();
    return record->dispatchEntry(record, opcode, 0, value, nullptr, 0.0f);
  }
  static void writeFile(const std::string& path, const std::vector<char>& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // Every host value of the filter's plug-in, by index.
  static std::vector<float> dumpValues(DxiHost& host) {
    std::vector<float> values;
    IDxFilterAccess* access = nullptr;
    if (host.query(IID_IDxFilterAccess, &access) != S_OK) return values;
    KzoEffectBaseX* plugin = access->getHost()->plugin();
    access->Release();
    for (int32_t i = 0; i < plugin->getEffectRecord()->parameterCount; ++i) values.push_back(plugin->getParameterValue(i));
    return values;
  }
  // Creates a filter, lets `prepare` act on it, then renders notes on MIDI channels 1, 2,
  // 3 and 10 (from 0: 0, 1, 2, 9), half a second apart: each sink's left samples in turn,
  // by channel.
  template <class Prepare>
  std::vector<std::vector<float>> renderChannels(Prepare prepare) {
    // Tick 960 is frame 22050 at 120 beats per minute.
    const int channels[] = {0, 1, 2, 9};
    std::vector<DxHostSequencedEvent> notes;
    for (int k = 0; k < 4; ++k) {
      const auto channel = static_cast<uint8_t>(channels[k]);
      for (uint8_t key : channel == 2 ? std::vector<uint8_t>{72} : std::vector<uint8_t>{36, 38})
        notes.push_back(hostNote(960 * (k + 1), channel, key, 120, 480));
    }
    std::vector<std::vector<float>> byChannel(4);
    play(prepare, notes, 5 * 22050, [&](DxiHost& host) {
      for (size_t sink = 0; sink < host.sinkCount(); ++sink) {
        size_t frame = 0;
        for (const ReceivedSample& sample : host.sink(sink)->samples())
          for (size_t i = 0; i < sample.data.size(); i += 2, ++frame) {
            const size_t k = frame / 22050;
            if (k >= 1 && k <= 4) byChannel[k - 1].push_back(sample.data[i]);
          }
      }
    });
    return byChannel;
  }
};

}  // namespace rhyvex_dxi_kit
