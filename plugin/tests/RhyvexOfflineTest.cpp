// An offline render, in process on the generated default content: a block the host renders
// on its own thread while the plug-in's thread is inside the engine's idle work (a program's
// kits loading) waits for that work and plays what was asked.
#include "engine/content/ContentFolder.h"
#include "engine/graph/CompoundModule.h"
#include "engine/kernel/Module.h"
#include "engine/kernel/Observable.h"
#include "engine/Platform.h"
#include "plugin/KzoContract.h"
#include "plugin/RegistrySettings.h"
#include "plugin/Rhyvex.h"
#include "plugin/tests/DllTestSupport.h"
#include "plugin/tests/KzoInstanceSupport.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace rhyvex_offline_test {

constexpr int kBlock = 512;
constexpr int kBlocks = 16;
constexpr int kProgram = 9;  // another kit than program 0's

// The thread that made the instances, and whether a process call on another thread has
// asked for the process level (its first request, before anything of the block).
std::atomic<DWORD> gPluginThread{0};
std::atomic<bool> gRenderAsked{false};
// A thread the host renders in real time on (0: none): every other renders offline.
std::atomic<DWORD> gRealTimeThread{0};

intptr_t KZO_CALL offlineHost(KzoEffectRecord*, int32_t opcode, int32_t, intptr_t, void*, float) {
  switch (opcode) {
    case kzo::host::Version: return kzo::kStandardVersion;
    case kzo::host::ProcessLevel:
      if (GetCurrentThreadId() == gRealTimeThread.load()) return 0;
      if (GetCurrentThreadId() != gPluginThread.load()) gRenderAsked.store(true);
      return kzo::kProcessLevelOffline;
    default: return 0;  // no time record: the transport stands
  }
}

// A kick, a snare and a hi-hat at the first frame on MIDI channels 1 and 2 (the upper and
// the lower kit), then kBlocks blocks, every output's samples one after the other.
std::vector<float> renderHits(RhyvexEdit& plugin) {
  constexpr int kHits = 6;
  KzoMidiEvent hits[kHits] = {};
  const unsigned char notes[3] = {36, 38, 42};
  std::vector<intptr_t> storage(2 + kHits);
  auto* list = reinterpret_cast<KzoEventList*>(storage.data());
  list->eventCount = kHits;
  for (int i = 0; i < kHits; ++i) {
    hits[i].eventKind = kzo::kMidiEventKind;
    hits[i].eventSize = kzo::kMidiEventSize;
    hits[i].midiBytes[0] = static_cast<unsigned char>(0x90 + i / 3);
    hits[i].midiBytes[1] = notes[i % 3];
    hits[i].midiBytes[2] = 110;
    list->events[i] = &hits[i];
  }
  plugin.dispatch(kzo::op::ProcessEvents, 0, 0, list, 0.0f);
  const size_t outputs = static_cast<size_t>(std::max(2, plugin.getPluginOutputCount()));
  std::vector<std::vector<float>> channels(outputs, std::vector<float>(kBlock));
  std::vector<float*> pointers;
  for (std::vector<float>& channel : channels) pointers.push_back(channel.data());
  std::vector<float> played;
  for (int b = 0; b < kBlocks; ++b) {
    plugin.renderBlock(nullptr, pointers.data(), kBlock);
    for (const std::vector<float>& channel : channels) played.insert(played.end(), channel.begin(), channel.end());
  }
  return played;
}

// On the first change of a kit sampler's status text on the plug-in's thread (the first
// kit's first line loading, inside the idle work), starts the host's offline render on a
// thread of its own and lets the load go on once that render has begun its first call. The
// other kits (the lower kit's among them, which the hits on channel 2 play) are still to
// load then: a render that does not wait plays without them.
class RenderDuringLoad : public Observer {
 public:
  explicit RenderDuringLoad(RhyvexEdit& plugin) : plugin_(plugin) {}
  ~RenderDuringLoad() override { join(); }
  void update(Observable*, int code) override {
    if (code != NotifyCode::ValueChanged || GetCurrentThreadId() != gPluginThread.load() || render_.joinable()) return;
    gRenderAsked.store(false);
    render_ = std::thread([this] { played_ = renderHits(plugin_); });
    while (!gRenderAsked.load()) std::this_thread::yield();
  }
  bool started() const { return render_.joinable(); }
  const std::vector<float>& join() {
    if (render_.joinable()) render_.join();
    return played_;
  }

 private:
  RhyvexEdit& plugin_;
  std::thread render_;
  std::vector<float> played_;
};

class RhyvexOfflineTest : public InProcessContentTest {
 protected:
  void SetUp() override {
    InProcessContentTest::SetUp();
    gPluginThread.store(GetCurrentThreadId());
  }

  static std::unique_ptr<RhyvexEdit> start() {
    auto plugin = std::make_unique<RhyvexEdit>(offlineHost);
    if (!plugin->getEngine()) return nullptr;
    plugin->dispatch(kzo::op::SetSampleRate, 0, 0, nullptr, 44100.0f);
    plugin->dispatch(kzo::op::SetBlockSize, 0, kBlock, nullptr, 0.0f);
    plugin->dispatch(kzo::op::Switch, 0, 1, nullptr, 0.0f);
    return plugin;
  }
  // The status texts of the samplers that load (kits, phrases).
  static std::vector<ADspParam*> statusTexts(RhyvexEdit& plugin) {
    std::vector<ADspParam*> found;
    for (ADspModule* module : plugin.getEngine()->collectAllModules())
      if (ADspParam* status = module->findParam("Status")) found.push_back(status);
    return found;
  }
};

// The plug-in's thread changes to a program with other kits; the host's offline render on
// another thread starts its first block while those kits load (inside the idle work). The
// render plays the hits on the new kits as an instance does whose program change was done
// before the render: sample for sample. (The program's kits sound other than program 0's.)
TEST_F(RhyvexOfflineTest, ABlockRenderedWhileTheIdleWorkLoadsWaitsForIt) {
  std::vector<float> renders[3];  // program 0; the program, settled; the program, loading
  for (int k = 0; k < 3; ++k) {
    std::unique_ptr<RhyvexEdit> plugin = start();
    ASSERT_TRUE(plugin);
    if (k == 0) {
      std::thread render([&] { renders[0] = renderHits(*plugin); });
      render.join();
      continue;
    }
    if (k == 1) {
      plugin->dispatch(kzo::op::SetProgram, 0, kProgram, nullptr, 0.0f);
      std::thread render([&] { renders[1] = renderHits(*plugin); });
      render.join();
      continue;
    }
    RenderDuringLoad during(*plugin);
    const std::vector<ADspParam*> texts = statusTexts(*plugin);
    ASSERT_FALSE(texts.empty());
    for (ADspParam* text : texts) text->addObserver(&during);
    plugin->dispatch(kzo::op::SetProgram, 0, kProgram, nullptr, 0.0f);
    for (ADspParam* text : texts) text->removeObserver(&during);
    ASSERT_TRUE(during.started()) << "no kit loaded in the program change";
    renders[2] = during.join();
  }
  ASSERT_EQ(renders[1].size(), renders[2].size());
  const float peak = std::fabs(*std::max_element(renders[1].begin(), renders[1].end(),
                                                 [](float a, float b) { return std::fabs(a) < std::fabs(b); }));
  ASSERT_GT(peak, 0.05f) << "the hits are silent";
  ASSERT_NE(renders[0], renders[1]) << "the program's kits sound as program 0's";
  size_t differ = 0;
  for (size_t i = 0; i < renders[1].size(); ++i)
    if (renders[1][i] != renders[2][i]) ++differ;
  EXPECT_EQ(differ, 0u) << "of " << renders[1].size() << " samples";
}

// Which thread changed a kit sampler's status text, in order. When the rendering thread
// first does (loading the kits of a program the audio thread asked for), it lets the plug-in's
// thread go on to a call of its own and loads on.
class LoadsByThread : public Observer {
 public:
  void update(Observable*, int code) override {
    if (code != NotifyCode::ValueChanged) return;
    const DWORD me = GetCurrentThreadId();
    {
      std::lock_guard<std::mutex> hold(lock_);
      threads_.push_back(me);
    }
    if (me != gPluginThread.load() && !renderLoads_.exchange(true))
      while (!ownCallComing_.load()) std::this_thread::yield();
  }
  void awaitRenderLoads() const {
    while (!renderLoads_.load()) std::this_thread::yield();
  }
  void ownCallComes() { ownCallComing_.store(true); }
  // Whether the plug-in's thread changed any while the rendering thread was still to change one.
  bool interleaved() {
    std::lock_guard<std::mutex> hold(lock_);
    bool ownSeen = false;
    for (const DWORD thread : threads_) {
      if (thread == gPluginThread.load()) ownSeen = true;
      else if (ownSeen) return true;
    }
    return false;
  }
  size_t changes(bool own) {
    std::lock_guard<std::mutex> hold(lock_);
    return static_cast<size_t>(std::count_if(threads_.begin(), threads_.end(), [own](DWORD thread) {
      return (thread == gPluginThread.load()) == own;
    }));
  }

 private:
  std::mutex lock_;
  std::vector<DWORD> threads_;
  std::atomic<bool> renderLoads_{false}, ownCallComing_{false};
};

// The host's audio thread asks for a program with other kits (kept for a worker); the host's
// offline render on another thread makes it and loads them. Meanwhile the plug-in's thread
// changes back to program 0 by a call of its own: that call waits for the render's turn, so
// no kit of it loads while the render's still do, and its program is the one that stands.
TEST_F(RhyvexOfflineTest, ThePluginsThreadsCallWaitsWhileAnOfflineRenderMakesTheAudioThreadsCall) {
  std::unique_ptr<RhyvexEdit> plugin = start();
  ASSERT_TRUE(plugin);
  LoadsByThread loads;
  const std::vector<ADspParam*> texts = statusTexts(*plugin);
  ASSERT_FALSE(texts.empty());
  for (ADspParam* text : texts) text->addObserver(&loads);
  std::thread([&] {
    gRealTimeThread.store(GetCurrentThreadId());
    const size_t count = static_cast<size_t>(std::max(2, plugin->getPluginOutputCount()));
    std::vector<std::vector<float>> channels(count, std::vector<float>(kBlock));
    std::vector<float*> outputs;
    for (std::vector<float>& channel : channels) outputs.push_back(channel.data());
    plugin->renderBlock(nullptr, outputs.data(), kBlock);  // an audio thread from here on
    plugin->dispatch(kzo::op::SetProgram, 0, kProgram, nullptr, 0.0f);
    gRealTimeThread.store(0);
  }).join();
  std::thread render([&] { renderHits(*plugin); });
  loads.awaitRenderLoads();
  loads.ownCallComes();
  plugin->dispatch(kzo::op::SetProgram, 0, 0, nullptr, 0.0f);
  render.join();
  for (ADspParam* text : texts) text->removeObserver(&loads);
  EXPECT_GT(loads.changes(true), 0u) << "the plug-in's thread's program change loaded nothing in its call";
  EXPECT_FALSE(loads.interleaved()) << "the plug-in's thread loaded while the render stood in for it";
  EXPECT_EQ(plugin->dispatch(kzo::op::GetProgram, 0, 0, nullptr, 0.0f), 0);
}

}  // namespace rhyvex_offline_test
