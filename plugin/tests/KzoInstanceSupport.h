// Helpers of the tests that play the plug-in library in the Kzo test host.
#pragma once

#include "engine/content/ContentFolder.h"
#include "engine/Platform.h"
#include "plugin/KzoContract.h"
#include "plugin/RegistrySettings.h"
#include "plugin/tests/DllTestSupport.h"
#include "tools/kzohost/KzoHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

// Loads the library into host and opens a fresh instance at rate and block, 120 beats a
// minute in 4/4 with the transport stopped, not switched on yet; false, with the load's error
// as a test failure, when the library does not load.
inline bool openInstance(KzoHost& host, const std::string& library, int rate, int block) {
  std::string error;
  if (host.load(windowsPath(library), error) != KzoHost::LoadResult::Loaded) {
    ADD_FAILURE() << error;
    return false;
  }
  host.dispatch(kzo::op::Open);
  host.setSampleRate(static_cast<float>(rate));
  host.setBlockSize(block);
  host.setTempo(120.0);
  host.setMeter(4, 4);
  host.setPlaying(false);
  return true;
}

#ifdef RX_CONTENT_DIR
// Points the library's entry at the generated default content of the build; false when the
// setting cannot be stored.
inline bool useDefaultContent() { return storeInstallDir(windowsPath(RX_CONTENT_DIR)); }
#endif

// The index of the host parameter titled name; -1, with a test failure, when there is none.
inline int findParameter(KzoHost& host, const std::string& name) {
  for (int i = 0; i < host.record()->parameterCount; ++i) {
    char text[kzo::kParamTextSize] = {};
    host.dispatch(kzo::op::GetParamTitle, i, 0, text);
    if (name == text) return i;
  }
  ADD_FAILURE() << "no parameter " << name;
  return -1;
}

// One plug-in instance in the Kzo test host, with the host's log and the instance's timer:
// opened at rate and block, switched on, settled by rounds of blocks and timer ticks.
class KzoInstanceRig {
 public:
  using Audio = std::vector<std::vector<float>>;
  using Bytes = std::vector<unsigned char>;

  // settleFrames: the frames of each of settle's rounds.
  KzoInstanceRig(int rate, int block, int settleFrames) : rate_(rate), block_(block), settleFrames_(settleFrames) {}
  KzoInstanceRig(const KzoInstanceRig&) = delete;
  KzoInstanceRig& operator=(const KzoInstanceRig&) = delete;
  ~KzoInstanceRig() { close(); }

  // Forgets the timer and unloads the library, if any.
  void close() {
    timer_.forget();
    host_.unload();
  }
  // A fresh instance of library, not switched on yet (see openInstance).
  bool open(const std::string& library) {
    close();
    return openInstance(host_, library, rate_, block_);
  }
  // The same in blocks of `block` from now on.
  bool open(const std::string& library, int block) {
    block_ = block;
    return open(library);
  }
  // Dispatches until the instance's timer ticks; false, with a test failure, when it does not.
  bool findTimer() {
    if (timer_.find()) return true;
    ADD_FAILURE() << "the plug-in's timer did not tick within 30 s";
    return false;
  }
  // Switches the instance on and finds its timer.
  bool switchOn() {
    host_.dispatch(kzo::op::Switch, 0, 1);
    return findTimer();
  }
  // open, then switchOn.
  bool start(const std::string& library) { return open(library) && switchOn(); }
#ifdef RX_RHYVEX_DLL
  // start on the build's library, opened and switched on on the calling thread.
  bool begin() { return start(RX_RHYVEX_DLL); }
#endif
  bool loaded() const { return host_.record() != nullptr; }
  KzoHost& host() { return host_; }
  // One block of the instance's block size.
  void block() {
    std::vector<ChannelStats> stats;
    host_.process(block_, stats);
  }
  int program() { return static_cast<int>(host_.dispatch(kzo::op::GetProgram)); }
  // Runs the timer until it ticks `ticks` times; false when it does not within 30 s.
  bool tick(int ticks) { return timer_.run(ticks); }

  // Three rounds of blocks and two timer ticks: what a block or a program asks the idle call
  // for is done by the next tick, and what a tick applies may ask for more at the one after.
  ::testing::AssertionResult settleRounds() {
    std::vector<ChannelStats> stats;
    for (int round = 0; round < 3; ++round) {
      host_.process(settleFrames_, stats);
      if (!timer_.run(2)) return ::testing::AssertionFailure() << "the plug-in's timer did not tick twice within 30 s";
    }
    return ::testing::AssertionSuccess();
  }

  // A value a program stores: the parameter titled `name` written while `program` is current,
  // `value` or, with `from` set, what program `from` holds for the upper twin's `name` (the
  // name without " RX L").
  struct StoredValue {
    int program;
    const char* name;
    float value;
    int from = -1;
  };
  // Writes each value into its program, settled; false, with a test failure, when a name is
  // not found.
  bool storeValues(const std::vector<StoredValue>& values) {
    for (const StoredValue& s : values) {
      float value = s.value;
      if (s.from >= 0) {
        host_.dispatch(kzo::op::SetProgram, 0, s.from);
        EXPECT_TRUE(settleRounds());
        std::string upper = s.name;
        if (const size_t at = upper.rfind(" RX L"); at != std::string::npos) upper.erase(at);
        const int index = find(upper);
        if (index < 0) return false;
        value = host_.getParameter(index);
      }
      host_.dispatch(kzo::op::SetProgram, 0, s.program);
      const int index = find(s.name);
      if (index < 0) return false;
      host_.setParameter(index, value);
      EXPECT_TRUE(settleRounds());
    }
    return true;
  }

  // Programs 0 and 1 the same but for `values`, neither arming the upper Classic player
  // unless `values` say so.
  bool storeQuietPrograms(const std::vector<StoredValue>& values) {
    host_.dispatch(kzo::op::SetProgram, 0, 0);
    const int pause = find("Pause Active");
    if (pause < 0) return false;
    host_.setParameter(pause, 0.0f);
    EXPECT_TRUE(settleRounds());
    host_.dispatch(kzo::op::CopyProgram, 1);
    return storeValues(values);
  }

  int paramCount() const { return host_.record() ? host_.record()->parameterCount : 0; }
  std::string title(int index) {
    char text[kzo::kParamTextSize] = {};
    host_.dispatch(kzo::op::GetParamTitle, index, 0, text);
    return text;
  }
  // The index of the parameter titled name; -1, with a test failure, when there is none.
  int find(const std::string& name) { return findParameter(host_, name); }
  // Every host value, by index.
  std::vector<float> dump() {
    std::vector<float> values;
    for (int i = 0; i < paramCount(); ++i) values.push_back(host_.getParameter(i));
    return values;
  }
  std::string programName(int program) {
    char name[kzo::kProgramNameSize] = {};
    host_.dispatch(kzo::op::GetProgramNameAt, program, 0, name);
    return name;
  }
  Bytes chunk(bool programOnly) {
    Bytes data;
    EXPECT_TRUE(host_.readChunk(programOnly, data));
    return data;
  }
  intptr_t restore(bool programOnly, Bytes data) { return host_.restoreChunk(programOnly, data); }
  // The log lines written since the last call.
  std::string takeLog() {
    std::string text = log_.str();
    log_.str("");
    return text;
  }
  // Every output channel over `frames` frames, in one vector a channel.
  Audio capture(int frames) {
    std::vector<ChannelStats> stats;
    host_.clearCapture();
    host_.setCapture(true);
    host_.process(frames, stats);
    host_.setCapture(false);
    return host_.captured();
  }
  // The largest sample of every output over `frames` frames.
  float outputPeak(int frames) {
    std::vector<ChannelStats> stats;
    host_.process(frames, stats);
    float p = 0.0f;
    for (const ChannelStats& s : stats) p = std::max(p, s.peak);
    return p;
  }

 protected:
  const int rate_;
  int block_;
  const int settleFrames_;
  std::ostringstream log_;
  KzoHost host_{log_};
  InstanceTimer timer_;
};
#if defined(RX_CONTENT_DIR) && defined(RX_RHYVEX_DLL)
// What "Style" reads on each program of a fresh instance on the default content, by program;
// empty when it does not start.
inline std::vector<float> programStyles() {
  KzoInstanceRig plugin(44100, 512, 8192);
  std::vector<float> styles;
  if (!useDefaultContent() || !plugin.begin()) return styles;
  const int style = plugin.find("Style");
  for (int p = 0; p < 20; ++p) {
    plugin.host().dispatch(kzo::op::SetProgram, 0, p);
    styles.push_back(plugin.host().getParameter(style));
  }
  return styles;
}
#endif
#ifdef RX_CONTENT_DIR
// A test of one instance on the build's default content, with no settings another test left.
class KzoDefaultContentTest : public ::testing::Test, protected KzoInstanceRig {
 protected:
  KzoDefaultContentTest(int rate, int block, int settleFrames) : KzoInstanceRig(rate, block, settleFrames) {}
  void SetUp() override {
    platform::deleteRegistryKey(kRhyvexSettingsKey);
    ASSERT_TRUE(useDefaultContent());
  }
  void TearDown() override {
    close();
    platform::deleteRegistryKey(kRhyvexSettingsKey);
  }
};

// A test of instances made in process on the build's default content, with no settings
// another test left.
class InProcessContentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::deleteRegistryKey(kRhyvexSettingsKey);
    ASSERT_TRUE(useDefaultContent());
    forgetInstallDirectory();  // the folder is read again from the settings
  }
  void TearDown() override { platform::deleteRegistryKey(kRhyvexSettingsKey); }
};
#endif

// The largest sample of the channels in frames [from, to).
inline float peak(const std::vector<std::vector<float>>& channels, size_t from = 0, size_t to = SIZE_MAX) {
  float p = 0.0f;
  for (const auto& c : channels)
    for (size_t i = from; i < std::min(to, c.size()); ++i) p = std::max(p, std::fabs(c[i]));
  return p;
}

// The largest difference between two renders, infinite when their shapes differ.
inline float difference(const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b) {
  if (a.size() != b.size()) return INFINITY;
  float d = 0.0f;
  for (size_t c = 0; c < a.size(); ++c) {
    if (a[c].size() != b[c].size()) return INFINITY;
    for (size_t i = 0; i < a[c].size(); ++i) d = std::max(d, std::fabs(a[c][i] - b[c][i]));
  }
  return d;
}

// A chunk as text.
inline std::string text(const std::vector<unsigned char>& data) { return std::string(data.begin(), data.end()); }
