// The real library with the default content as a DirectX instrument.
#include "dxi/tests/RhyvexDxiKit.h"
#include "tools/kzohost/KzoHost.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace rhyvex_dxi_test {

using rhyvex_dxi_kit::EditRecorder;
using rhyvex_dxi_kit::FilterTimers;
using rhyvex_dxi_kit::paramIndex;
using rhyvex_dxi_kit::RhyvexDxiState;
using rhyvex_dxi_kit::runPluginTimer;

TEST(RhyvexDxi, TheFilterPausesRunsStopsAndLetsTheLibraryGo) {
  ASSERT_TRUE(dxi_test::useDefaultContent());
  {
    DxiHost host;
    std::string error;
    ASSERT_TRUE(host.load(windowsPath(RX_RHYVEX_DLL), error)) << error;
    ASSERT_EQ(host.createFilter(CLSID_DxInstrumentFilter), S_OK);
    EXPECT_EQ(host.canUnloadNow(), S_FALSE);
    ASSERT_EQ(host.pause(), S_OK);
    ASSERT_EQ(host.run(), S_OK);
    EXPECT_EQ(host.state(), State_Running);
    FilterTimers timers;
    ASSERT_TRUE(timers.find(host));
    ASSERT_TRUE(timers.runWrapper(2));  // the wrapper's timer runs meanwhile
    ASSERT_EQ(host.stop(), S_OK);
    host.releaseFilter();
    EXPECT_EQ(host.canUnloadNow(), S_OK);
  }
  platform::deleteRegistryKey(kRhyvexSettingsKey);
}

// The real library's instrument filter in host, a stereo source of 512-frame blocks at
// 44.1 kHz before it, sinks on its outputs, connected to the host's context.
::testing::AssertionResult openStereoFilter(DxiHost& host) {
  std::string error;
  if (!host.load(windowsPath(RX_RHYVEX_DLL), error)) return ::testing::AssertionFailure() << error;
  int connected = 0;
  if (host.createFilter(CLSID_DxInstrumentFilter) != S_OK || host.connectSource(2, 44100, 512, false) != S_OK ||
      host.connectSinks(&connected) != S_OK || connected < 1 || host.connectHost() != S_OK)
    return ::testing::AssertionFailure() << "the filter could not be set up";
  return ::testing::AssertionSuccess();
}

// What the sinks received, every sink's channels taken together by the largest magnitude,
// frame by frame.
std::vector<float> heardFrames(DxiHost& host) {
  std::vector<float> heard;
  for (size_t sink = 0; sink < host.sinkCount(); ++sink) {
    size_t at = 0;
    for (const ReceivedSample& sample : host.sink(sink)->samples())
      for (size_t i = 0; i < sample.data.size(); ++i, ++at) {
        if (heard.size() <= at / 2) heard.resize(at / 2 + 1, 0.0f);
        heard[at / 2] = std::max(heard[at / 2], std::fabs(sample.data[i]));
      }
  }
  return heard;
}

// Host notes on channel 10 through the filter: drums on the output pins.
TEST(RhyvexDxi, HostNotesPlayDrumsOnTheOutputPins) {
  ASSERT_TRUE(dxi_test::useDefaultContent());
  {
    DxiHost host;
    ASSERT_TRUE(openStereoFilter(host));
    ASSERT_TRUE(dxi_test::disarmStyle(host));  // the notes alone
    ASSERT_EQ(host.startTransport(0), S_OK);
    // Tick 960 is frame 22050 at 120 beats per minute.
    ASSERT_EQ(host.sendSequenced({hostNote(960, 9, 36, 127, 240), hostNote(960, 9, 38, 127, 240)}, 0), S_OK);
    ASSERT_EQ(host.pause(), S_OK);
    ASSERT_EQ(host.run(), S_OK);
    for (int frames = 0; frames < 44100; frames += 512) ASSERT_EQ(host.pushSilence(512, true), S_OK);
    float peak = 0.0f;
    size_t firstSound = SIZE_MAX;
    const std::vector<float> heard = heardFrames(host);
    for (size_t i = 0; i < heard.size(); ++i) {
      if (heard[i] > 1e-4f && firstSound == SIZE_MAX) firstSound = i;
      peak = std::max(peak, heard[i]);
    }
    EXPECT_GT(peak, 0.01f);
    EXPECT_GE(firstSound, 22050u);
    std::printf("first sound at frame %zu (note at 22050), peak %g\n", firstSound, static_cast<double>(peak));
    ASSERT_EQ(host.stop(), S_OK);
    host.releaseFilter();
  }
  platform::deleteRegistryKey(kRhyvexSettingsKey);
}

// A fresh filter whose host starts its transport with the first block, 512-frame blocks with
// a turn of the plug-in's timer after each: the style the program arms plays its downbeat
// (kick and hat on beat 1 peak about 0.4) in the first block after the output's latency.
TEST(RhyvexDxi, TheFirstPlayOfAFreshFilterPlaysItsDownbeat) {
  ASSERT_TRUE(dxi_test::useDefaultContent());
  {
    DxiHost host;
    ASSERT_TRUE(openStereoFilter(host));
    REFERENCE_TIME latencyTime = 0;
    host.outputLatency(0, latencyTime);
    const size_t latency = static_cast<size_t>(DxiHost::framesOf(latencyTime, 44100));
    InstanceTimer timer;
    ASSERT_TRUE(timer.hold(FilterTimers::pluginTimerId(host))) << "the plug-in's timer does not run";
    ASSERT_EQ(host.startTransport(0), S_OK);
    ASSERT_EQ(host.pause(), S_OK);
    ASSERT_EQ(host.run(), S_OK);
    for (int frames = 0; frames < 22050; frames += 512) {
      ASSERT_EQ(host.pushSilence(512, true), S_OK);
      ASSERT_TRUE(timer.run(1)) << "the plug-in's timer did not tick within 30 s";
    }
    const std::vector<float> heard = heardFrames(host);
    size_t first = SIZE_MAX;
    float downbeat = 0.0f;
    for (size_t i = 0; i < heard.size(); ++i) {
      if (heard[i] > 0.01f && first == SIZE_MAX) first = i;
      if (i >= latency && i < latency + 2205) downbeat = std::max(downbeat, heard[i]);
    }
    EXPECT_LT(first, latency + 512) << "the style started after the first block (latency " << latency << " frames)";
    EXPECT_GT(downbeat, 0.3f) << "the downbeat was lost; the first onset at frame " << first;
    ASSERT_EQ(host.stop(), S_OK);
    host.releaseFilter();
  }
  platform::deleteRegistryKey(kRhyvexSettingsKey);
}

// The command-line host against the real library: the same road as above.
TEST(RhyvexDxi, TheCommandLineHostRunsTheFilter) {
  ASSERT_TRUE(dxi_test::useDefaultContent());
  ProgramRun run = runProgram(RX_DXIHOST_EXE, "\"" + windowsPath(RX_RHYVEX_DLL) + "\" pause run pump 30 info stop release",
                              "dxihost_out.txt");
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_NE(run.output.find("state running"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("DllCanUnloadNow 0x00000000"), std::string::npos) << run.output;
  // Each output pin's latency, in frames at the source's rate too.
  run = runProgram(RX_DXIHOST_EXE, "\"" + windowsPath(RX_RHYVEX_DLL) + "\" source 2 48000 sinks latency release",
                   "dxihost_out.txt");
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_NE(run.output.find("latency pin 1: "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(" frames at 48000 Hz)"), std::string::npos) << run.output;
  // Commands that the filter refuses fail with code 4: its input takes two channels.
  run = runProgram(RX_DXIHOST_EXE, "\"" + windowsPath(RX_RHYVEX_DLL) + "\" source 3 44100", "dxihost_out.txt");
  EXPECT_EQ(run.exitCode, 4u) << run.output;
  platform::deleteRegistryKey(kRhyvexSettingsKey);
}


// The filter's property page opens the instrument's own editor in the page's window.
TEST(RhyvexDxi, ThePropertyPageOpensTheRealEditor) {
  ASSERT_TRUE(dxi_test::useDefaultContent());
  {
    DxiHost host;
    std::string error;
    ASSERT_TRUE(host.load(windowsPath(RX_RHYVEX_DLL), error)) << error;
    ASSERT_EQ(host.createFilter(CLSID_DxInstrumentFilter), S_OK);
    ASSERT_EQ(host.showPropertyPage(), S_OK);
    PROPPAGEINFO info{};
    ASSERT_EQ(host.page()->GetPageInfo(&info), S_OK);
    EXPECT_EQ(std::wstring(info.pszTitle), L"Rhyvex 3 Editor");
    CoTaskMemFree(info.pszTitle);
    EXPECT_GT(info.size.cx, 100);
    EXPECT_GT(info.size.cy, 100);
    const HWND page = host.pageChild();
    ASSERT_NE(page, nullptr);
    EXPECT_NE(GetWindow(page, GW_CHILD), nullptr);  // the editor's own window
    RECT r{};
    GetClientRect(page, &r);
    EXPECT_GE(r.right, info.size.cx);
    EXPECT_GE(r.bottom, info.size.cy);
    FilterTimers timers;
    ASSERT_TRUE(timers.find(host));
    ASSERT_TRUE(timers.runWrapper(2));  // the wrapper's timer idles the open editor
    host.closePropertyPage();
    EXPECT_EQ(GetWindow(page, GW_CHILD), nullptr);
    host.releaseFilter();
    EXPECT_EQ(host.canUnloadNow(), S_OK);
  }
  platform::deleteRegistryKey(kRhyvexSettingsKey);
}

// A frame that shows another page and comes back deactivates the page and activates it
// again: the editor closes and reopens in a new page window each time, and a hundred
// switches leave the process's windows and GDI objects as they were.
TEST(RhyvexDxi, AHundredPageSwitchesLeaveTheWindowAndGdiObjectCountsWhereTheyWere) {
  ASSERT_TRUE(dxi_test::useDefaultContent());
  {
    DxiHost host;
    std::string error;
    ASSERT_TRUE(host.load(windowsPath(RX_RHYVEX_DLL), error)) << error;
    ASSERT_EQ(host.createFilter(CLSID_DxInstrumentFilter), S_OK);
    ASSERT_EQ(host.showPropertyPage(), S_OK);
    FilterTimers timers;
    ASSERT_TRUE(timers.find(host));
    IPropertyPage* page = host.page();
    auto switchAwayAndBack = [&] {
      ASSERT_EQ(page->Show(SW_HIDE), S_OK);
      ASSERT_EQ(page->Deactivate(), S_OK);
      // The tab control's display area, as the editor's first opening left it.
      RECT display{};
      GetClientRect(host.tabControl(), &display);
      SendMessageW(host.tabControl(), TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
      ASSERT_EQ(page->Activate(host.pageWindow(), &display, FALSE), S_OK);
      ASSERT_EQ(page->Show(SW_SHOW), S_OK);
      // Painted (a tick comes after the paints) and idled by the wrapper's timer.
      ASSERT_TRUE(timers.runWrapper(1));
    };
    // What the editor keeps across openings is made by the first ones.
    for (int i = 0; i < 2; ++i) switchAwayAndBack();
    ASSERT_TRUE(timers.runWrapper(2));
    const int gdiBefore = countGdiObjects();
    const int windowsBefore = countProcessWindows();
    for (int i = 0; i < 100 && !HasFatalFailure(); ++i) switchAwayAndBack();
    ASSERT_TRUE(timers.runWrapper(2));
    const int gdiAfter = countGdiObjects();
    const int windowsAfter = countProcessWindows();
    std::printf("gdi objects %d -> %d, windows %d -> %d\n", gdiBefore, gdiAfter, windowsBefore, windowsAfter);
    // Real counts: the frame, the tab control and the editor's pictures are there.
    EXPECT_GT(gdiBefore, 0);
    EXPECT_GT(windowsBefore, 2);
    EXPECT_EQ(gdiAfter, gdiBefore);
    EXPECT_EQ(windowsAfter, windowsBefore);
    host.closePropertyPage();
    host.releaseFilter();
  }
  platform::deleteRegistryKey(kRhyvexSettingsKey);
}

// What a window shows now, read back from its device context without asking it to paint:
// 0xRRGGBB, row after row.
std::vector<uint32_t> shownPixels(HWND window, int& width, int& height) {
  RECT r{};
  GetClientRect(window, &r);
  width = r.right;
  height = r.bottom;
  std::vector<unsigned char> rgba;
  HDC dc = GetDC(window);
  const bool read = readDcPixels(dc, 0, 0, width, height, rgba);
  ReleaseDC(window, dc);
  std::vector<uint32_t> pixels;
  for (size_t i = 0; read && i + 3 < rgba.size(); i += 4)
    pixels.push_back(uint32_t{rgba[i]} << 16 | uint32_t{rgba[i + 1]} << 8 | rgba[i + 2]);
  return pixels;
}

// "Snare Pitch" on the Kit page: a 40 x 40 knob at (164, 188) of the editor's window.
constexpr int kKnobX = 164, kKnobY = 188, kKnobSize = 40;

class RhyvexDxiPage : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dxi_test::useDefaultContent());
    std::string error;
    ASSERT_TRUE(host_.load(windowsPath(RX_RHYVEX_DLL), error)) << error;
    ASSERT_EQ(host_.createFilter(CLSID_DxInstrumentFilter), S_OK);
  }
  void TearDown() override {
    host_.closePropertyPage();
    host_.releaseFilter();
    platform::deleteRegistryKey(kRhyvexSettingsKey);
  }
  HWND editorWindow() const { return host_.pageChild() ? GetWindow(host_.pageChild(), GW_CHILD) : nullptr; }

  DxiHost host_;
};

// What the editor's window shows once the messages that showing the page queued are
// delivered: the panel with its controls, as when the window is made to draw everything
// again.
TEST_F(RhyvexDxiPage, TheFirstPaintShowsTheControls) {
  ASSERT_EQ(host_.showPropertyPage(), S_OK);
  DxiHost::pumpMessages(0);
  const HWND editor = editorWindow();
  ASSERT_NE(editor, nullptr);
  int width = 0, height = 0;
  const std::vector<uint32_t> first = shownPixels(editor, width, height);
  ASSERT_GE(width, kKnobX + kKnobSize);
  ASSERT_GE(height, kKnobY + kKnobSize);
  ASSERT_EQ(first.size(), static_cast<size_t>(width) * static_cast<size_t>(height));
  RedrawWindow(editor, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  int redrawnWidth = 0, redrawnHeight = 0;
  const std::vector<uint32_t> redrawn = shownPixels(editor, redrawnWidth, redrawnHeight);
  ASSERT_EQ(redrawnWidth, width);
  ASSERT_EQ(redrawnHeight, height);
  size_t differing = 0;
  for (size_t i = 0; i < first.size(); ++i) differing += first[i] != redrawn[i] ? 1 : 0;
  EXPECT_EQ(differing, 0u) << "of " << first.size() << " pixels";
  // The knob is drawn there: its shading, not one plain colour.
  std::set<uint32_t> knob;
  for (int y = kKnobY; y < kKnobY + kKnobSize; ++y)
    for (int x = kKnobX; x < kKnobX + kKnobSize; ++x) knob.insert(first[static_cast<size_t>(y) * width + x]);
  EXPECT_GT(knob.size(), 20u);
}

// "Snare Pitch" at 0.5, dragged up by one pixel ten times through mouse messages posted
// to the editor's window, goes up from 0.5 by 0.005 a pixel: whether the page has painted
// before the drag or the drag comes first.
TEST_F(RhyvexDxiPage, AKnobDragStartsFromThePluginsValue) {
  const int snarePitch = paramIndex(host_, L"Snare Pitch");
  ASSERT_GE(snarePitch, 0);
  for (bool paintedFirst : {false, true}) {
    SCOPED_TRACE(paintedFirst ? "painted first" : "dragged before the first paint");
    ASSERT_EQ(host_.setParam(static_cast<DWORD>(snarePitch), 0.5f), S_OK);
    EditRecorder edits;
    IMediaParamsSetUICallback* set = nullptr;
    ASSERT_EQ(host_.query(IID_IMediaParamsSetUICallback, &set), S_OK);
    ASSERT_EQ(set->SetUICallback(&edits), S_OK);
    ASSERT_EQ(host_.showPropertyPage(), S_OK);
    if (paintedFirst) DxiHost::pumpMessages(0);
    const HWND editor = editorWindow();
    ASSERT_NE(editor, nullptr);
    const int x = kKnobX + kKnobSize / 2, y = kKnobY + kKnobSize / 2;
    PostMessageA(editor, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    for (int i = 1; i <= 10; ++i) PostMessageA(editor, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y - i));
    PostMessageA(editor, WM_LBUTTONUP, 0, MAKELPARAM(x, y - 10));
    DxiHost::pumpMessages(0);
    std::vector<float> reported;
    for (const auto& [index, value] : edits.changes)
      if (static_cast<int>(index) == snarePitch) reported.push_back(value);
    ASSERT_EQ(reported.size(), 10u);
    for (size_t i = 0; i < reported.size(); ++i)
      EXPECT_NEAR(reported[i], 0.5f + 0.005f * static_cast<float>(i + 1), 1e-4f) << "move " << i + 1;
    float end = -1.0f;
    ASSERT_EQ(host_.getParam(static_cast<DWORD>(snarePitch), end), S_OK);
    EXPECT_NEAR(end, 0.55f, 1e-4f);
    ASSERT_EQ(set->SetUICallback(nullptr), S_OK);
    set->Release();
    host_.closePropertyPage();
  }
}

// The left channel of the first sink, from its first frame.
std::vector<float> leftOfFirstSink(DxiHost& host) {
  std::vector<float> left;
  const int channels = host.sink(0)->channels();
  if (channels <= 0) return left;
  for (const ReceivedSample& sample : host.sink(0)->samples())
    for (size_t i = 0; i < sample.data.size(); i += static_cast<size_t>(channels)) left.push_back(sample.data[i]);
  return left;
}

int firstAbove(const std::vector<float>& samples, float threshold) {
  for (size_t i = 0; i < samples.size(); ++i)
    if (samples[i] > threshold || samples[i] < -threshold) return static_cast<int>(i);
  return -1;
}

// Blocks of 512 frames with an envelope, so the filter splits them at every 882nd frame
// (its control period): kicks on both sides of those points and of the engine's 128-frame
// blocks each sound the same fixed delay after their frame.
TEST(RhyvexDxi, EveryNoteSoundsTheSameFixedDelayAfterItsFrameInBlocksSplitByAutomation) {
  ASSERT_TRUE(dxi_test::useDefaultContent());
  {
    DxiHost host;
    // 22050 ticks a quarter at 120 beats per minute: a tick is a frame at 44.1 kHz.
    host.context().ticksPerQuarterNote = 22050;
    std::string error;
    ASSERT_TRUE(host.load(windowsPath(RX_RHYVEX_DLL), error)) << error;
    ASSERT_EQ(host.createFilter(CLSID_DxInstrumentFilter), S_OK);
    ASSERT_EQ(host.connectSource(2, 44100, 512, false), S_OK);
    ASSERT_EQ(host.connectSinks(), S_OK);
    ASSERT_EQ(host.connectHost(), S_OK);
    ASSERT_TRUE(dxi_test::disarmStyle(host));  // the kicks alone
    // Parameter 0 held at its own value for a minute: it changes nothing but the splits.
    float value = 0.0f;
    ASSERT_EQ(host.getParam(0, value), S_OK);
    MP_ENVELOPE_SEGMENT hold{};
    hold.rtStart = 0;
    hold.rtEnd = 60 * 10000000LL;
    hold.valStart = hold.valEnd = value;
    hold.iCurve = MP_CURVE_LINEAR;
    ASSERT_EQ(host.addEnvelope(0, {hold}), S_OK);
    const int noteFrames[] = {0, 1, 127, 128, 129, 370, 511, 512, 513, 881, 882, 883, 1000, 1763, 1764, 1765, 2645, 3001};
    int reference = -1;
    for (int noteAt : noteFrames) {
      SCOPED_TRACE("note at " + std::to_string(noteAt));
      // The graph starts afresh for each note (switching the plug-in off ends the last
      // kick); stream, splits and the event clock start at frame 0 again.
      ASSERT_EQ(host.stop(), S_OK);
      for (size_t sink = 0; sink < host.sinkCount(); ++sink) host.sink(sink)->clear();
      ASSERT_EQ(host.startTransport(0), S_OK);
      ASSERT_EQ(host.sendSequenced({hostNote(noteAt, 0, 36, 120, 2000)}, 0), S_OK);
      ASSERT_EQ(host.pause(), S_OK);
      ASSERT_EQ(host.run(), S_OK);
      for (int frames = 0; frames < noteAt + 6000; frames += 512) ASSERT_EQ(host.pushSilence(512, true), S_OK);
      const int onset = firstAbove(leftOfFirstSink(host), 1e-4f);
      ASSERT_GE(onset, 0);
      const int delay = onset - noteAt;
      std::printf("note at %d: onset %d, delay %d\n", noteAt, onset, delay);
      if (reference < 0) reference = delay;
      EXPECT_NEAR(delay, reference, 1);
    }
    // The engine's delay of 128 frames and the start of the kick's sample.
    EXPECT_GE(reference, 128);
    EXPECT_LT(reference, 256);
    ASSERT_EQ(host.stop(), S_OK);
    host.releaseFilter();
  }
  platform::deleteRegistryKey(kRhyvexSettingsKey);
}

// Every output pin tells the host through IAMLatency how long after its frame a note
// sounds: a kick at frame 1000 starts sounding that many frames later, at either rate.
TEST(RhyvexDxi, ThePinsReportTheDelayAfterWhichANoteSounds) {
  ASSERT_TRUE(dxi_test::useDefaultContent());
  for (int rate : {44100, 48000}) {
    SCOPED_TRACE(std::to_string(rate) + " Hz");
    DxiHost host;
    // A tick is a frame at 120 beats per minute.
    host.context().sampleRate = rate;
    host.context().ticksPerQuarterNote = rate / 2;
    std::string error;
    ASSERT_TRUE(host.load(windowsPath(RX_RHYVEX_DLL), error)) << error;
    ASSERT_EQ(host.createFilter(CLSID_DxInstrumentFilter), S_OK);
    ASSERT_EQ(host.connectSource(2, rate, 512, false), S_OK);
    int connected = 0;
    ASSERT_EQ(host.connectSinks(&connected), S_OK);
    ASSERT_GE(connected, 1);
    ASSERT_EQ(host.connectHost(), S_OK);
    ASSERT_TRUE(dxi_test::disarmStyle(host));  // the note alone
    ASSERT_EQ(host.startTransport(0), S_OK);
    const int noteAt = 1000;
    ASSERT_EQ(host.sendSequenced({hostNote(noteAt, 0, 36, 120, 2000)}, 0), S_OK);
    ASSERT_EQ(host.pause(), S_OK);
    ASSERT_EQ(host.run(), S_OK);
    for (int frames = 0; frames < noteAt + 4096; frames += 512) ASSERT_EQ(host.pushSilence(512, true), S_OK);
    // Above the engine's denormal guard (about 1e-20) and far below the kick's first frames.
    const int onset = firstAbove(leftOfFirstSink(host), 1e-6f);
    ASSERT_GE(onset, noteAt);
    for (size_t pin = 0; pin < static_cast<size_t>(connected); ++pin) {
      REFERENCE_TIME latency = -1;
      ASSERT_EQ(host.outputLatency(pin, latency), S_OK) << "pin " << pin;
      EXPECT_EQ(DxiHost::framesOf(latency, rate), onset - noteAt) << "pin " << pin;
    }
    std::printf("%d Hz: note at %d, onset %d\n", rate, noteAt, onset);
    ASSERT_EQ(host.stop(), S_OK);
    host.releaseFilter();
  }
  platform::deleteRegistryKey(kRhyvexSettingsKey);
}


TEST_F(RhyvexDxiState, SaveThenLoadRestoresTheSameAudioAndThePatchFlags) {
  const std::string saved = "rhyvex_dxi_state.bin";
  const std::string resaved = "rhyvex_dxi_state_again.bin";
  const std::vector<float> defaults = render([](DxiHost&) {});
  const std::vector<float> changed = render([&](DxiHost& host) {
    DWORD index = 0;
    float neutral = 0.0f;
    ASSERT_TRUE(findLevel(host, index, neutral));
    ASSERT_EQ(host.setParam(index, neutral * 0.5f), S_OK);
    ASSERT_EQ(host.saveState(saved), S_OK);
  });
  ASSERT_FALSE(changed.empty());
  ASSERT_NE(changed, defaults);  // the level is heard

  // Patch flag 5 set in the stored image: the 128 flags come before the program's 8 bytes.
  std::vector<char> image = readFile(saved);
  ASSERT_GT(image.size(), 136u);
  image[image.size() - 136 + 5] = 1;
  writeFile(saved, image);

  const std::vector<float> restored = render([&](DxiHost& host) {
    ASSERT_EQ(host.loadState(saved), S_OK);
    ASSERT_EQ(host.saveState(resaved), S_OK);
    ASSERT_TRUE(runPluginTimer(host));  // the loaded bank's first program applies on the timer
  });
  EXPECT_EQ(restored, changed);
  EXPECT_EQ(readFile(resaved), image);
  std::remove(saved.c_str());
  std::remove(resaved.c_str());
}

// A project saved on program 5, whose level was halved there, reopens on program 5 and
// sounds as it did.
TEST_F(RhyvexDxiState, AStateSavedOnAProgramReopensOnItAndSoundsTheSame) {
  const std::string saved = "rhyvex_dxi_program.bin";
  const std::string resaved = "rhyvex_dxi_program_again.bin";
  const std::vector<float> first = render([](DxiHost&) {});
  int32_t programBefore = -1, programAfter = -1;
  const std::vector<float> onFive = render([&](DxiHost& host) {
    ASSERT_NE(dispatch(host, kzo::op::SetProgram, 5), -1);
    ASSERT_TRUE(runPluginTimer(host));  // the program applies on the plug-in's timer
    programBefore = static_cast<int32_t>(dispatch(host, kzo::op::GetProgram, 0));
    DWORD index = 0;
    float neutral = 0.0f;
    ASSERT_TRUE(findLevel(host, index, neutral));
    ASSERT_EQ(host.setParam(index, neutral * 0.5f), S_OK);
    ASSERT_EQ(host.saveState(saved), S_OK);
  });
  const std::vector<float> restored = render([&](DxiHost& host) {
    ASSERT_EQ(host.loadState(saved), S_OK);
    programAfter = static_cast<int32_t>(dispatch(host, kzo::op::GetProgram, 0));
    ASSERT_EQ(host.saveState(resaved), S_OK);
    ASSERT_TRUE(runPluginTimer(host));
  });
  EXPECT_EQ(programBefore, 5);
  EXPECT_EQ(programAfter, 5);
  EXPECT_NE(onFive, first);  // the level is heard
  EXPECT_EQ(restored, onFive);
  EXPECT_EQ(readFile(resaved), readFile(saved));
  std::remove(saved.c_str());
  std::remove(resaved.c_str());
}

// A project saved right after a change to program 8 (before the plug-in's timer applied it)
// reopens on program 8 with program 8's sound, as a new filter plays it: the state holds
// every program as choosing it applies it.
TEST_F(RhyvexDxiState, AStateSavedRightAfterAProgramChangeReopensWithThatProgramsSound) {
  const std::string saved = "rhyvex_dxi_program_eight.bin";
  const std::vector<float> eight = render([](DxiHost& host) {
    ASSERT_NE(dispatch(host, kzo::op::SetProgram, 8), -1);
    ASSERT_TRUE(runPluginTimer(host));
  });
  const std::vector<float> zero = render([](DxiHost& host) {
    ASSERT_NE(dispatch(host, kzo::op::SetProgram, 0), -1);
    ASSERT_TRUE(runPluginTimer(host));
  });
  ASSERT_NE(eight, zero);  // the programs sound apart
  render([&](DxiHost& host) {
    ASSERT_NE(dispatch(host, kzo::op::SetProgram, 8), -1);
    ASSERT_EQ(host.saveState(saved), S_OK);
  });
  int32_t program = -1;
  const std::vector<float> restored = render([&](DxiHost& host) {
    ASSERT_EQ(host.loadState(saved), S_OK);
    program = static_cast<int32_t>(dispatch(host, kzo::op::GetProgram, 0));
    ASSERT_TRUE(runPluginTimer(host));
  });
  EXPECT_EQ(program, 8);
  EXPECT_EQ(restored, eight);
  std::remove(saved.c_str());
}

// A fresh filter plays the program it says it is on: its state loaded into a new filter,
// and program 1 then program 0 chosen in another, read and play the same on MIDI channels
// 1, 2, 3 and 10.
TEST_F(RhyvexDxiState, AFreshFilterReadsAndPlaysAsItsStateAndItsProgramZeroDo) {
  const std::string saved = "rhyvex_dxi_fresh.bin";
  std::vector<float> freshValues, loadedValues, reselectedValues;
  const auto fresh = renderChannels([&](DxiHost& host) {
    ASSERT_TRUE(runPluginTimer(host));
    ASSERT_EQ(host.saveState(saved), S_OK);
    freshValues = dumpValues(host);
  });
  const auto loaded = renderChannels([&](DxiHost& host) {
    ASSERT_EQ(host.loadState(saved), S_OK);
    ASSERT_TRUE(runPluginTimer(host));
    loadedValues = dumpValues(host);
  });
  const auto reselected = renderChannels([&](DxiHost& host) {
    ASSERT_NE(dispatch(host, kzo::op::SetProgram, 1), -1);
    ASSERT_TRUE(runPluginTimer(host));
    ASSERT_NE(dispatch(host, kzo::op::SetProgram, 0), -1);
    ASSERT_TRUE(runPluginTimer(host));
    reselectedValues = dumpValues(host);
  });
  ASSERT_FALSE(freshValues.empty());
  EXPECT_EQ(loadedValues, freshValues);
  EXPECT_EQ(reselectedValues, freshValues);
  auto peak = [](const std::vector<float>& samples) {
    float p = 0.0f;
    for (float s : samples) p = std::max(p, std::fabs(s));
    return p;
  };
  EXPECT_GT(peak(fresh[0]), 0.01f);
  EXPECT_GT(peak(fresh[3]), 0.01f);
  const int channels[] = {1, 2, 3, 10};
  for (size_t k = 0; k < 4; ++k) {
    SCOPED_TRACE("MIDI channel " + std::to_string(channels[k]));
    EXPECT_EQ(loaded[k], fresh[k]) << "peaks " << peak(loaded[k]) << " and " << peak(fresh[k]);
    EXPECT_EQ(reselected[k], fresh[k]) << "peaks " << peak(reselected[k]) << " and " << peak(fresh[k]);
  }
  std::remove(saved.c_str());
}

}  // namespace rhyvex_dxi_test
