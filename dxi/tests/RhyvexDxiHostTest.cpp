// The real library as a DirectX instrument, as a host records, reads and stores it: the
// captures an edit begins, the values the style player moves, and damaged states.
#include "dxi/tests/RhyvexDxiKit.h"
#include "plugin/tests/HostIconSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace rhyvex_dxi_host_test {

using rhyvex_dxi_kit::EditRecorder;
using rhyvex_dxi_kit::FilterTimers;
using rhyvex_dxi_kit::paramIndex;
using rhyvex_dxi_kit::runPluginTimer;
using Bytes = std::vector<char>;

// The host's user-interface callback set to `captures`, and the filter's timers found.
::testing::AssertionResult recordEdits(DxiHost& host, EditRecorder& captures, FilterTimers& timers) {
  IMediaParamsSetUICallback* set = nullptr;
  if (host.query(IID_IMediaParamsSetUICallback, &set) != S_OK) return ::testing::AssertionFailure() << "no callback set";
  const HRESULT answer = set->SetUICallback(&captures);
  set->Release();
  if (answer != S_OK) return ::testing::AssertionFailure() << "the callback was refused";
  return timers.find(host);
}

// The plug-in's value at a host index.
float pluginValue(DxiHost& host, int index) {
  IDxFilterAccess* access = nullptr;
  if (host.query(IID_IDxFilterAccess, &access) != S_OK) return NAN;
  const float value = access->getHost()->plugin()->getParameterValue(index);
  access->Release();
  return value;
}

float peak(const std::vector<float>& samples) {
  float p = 0.0f;
  for (float s : samples) p = std::max(p, std::fabs(s));
  return p;
}

class RhyvexDxiHost : public rhyvex_dxi_kit::RhyvexDxiState {
 protected:
  // A kick and a snare at frame 22050.
  const std::vector<DxHostSequencedEvent> kickAndSnare_ = {hostNote(960, 9, 36, 127, 240),
                                                           hostNote(960, 9, 38, 127, 240)};

  // Plays the kick and the snare for a second after `prepare`: every sink's samples in
  // turn, and the plug-in's values and program at the end.
  struct Played {
    std::vector<float> render;
    std::vector<float> values;
    intptr_t program = -1;
  };
  // Each eighth note's peak (11,025 frames at 120 beats a minute) over every sink, into peaks.
  static void addEighthPeaks(DxiHost& host, std::vector<float>& peaks) {
    constexpr size_t kEighth = 11025;
    for (size_t sink = 0; sink < host.sinkCount(); ++sink) {
      size_t frame = 0;
      for (const ReceivedSample& sample : host.sink(sink)->samples())
        for (size_t i = 0; i + 1 < sample.data.size(); i += 2, ++frame)
          if (frame / kEighth < peaks.size())
            peaks[frame / kEighth] =
                std::max({peaks[frame / kEighth], std::fabs(sample.data[i]), std::fabs(sample.data[i + 1])});
    }
  }
  // The first two bars of a filter that `prepare` made, played from the transport's start:
  // the peak of each eighth note (11,025 frames at 120 beats a minute) over every sink.
  std::vector<float> eighthPeaks(const std::function<void(DxiHost&)>& prepare) {
    constexpr size_t kEighth = 11025, kEighths = 16;
    std::vector<float> peaks(kEighths, 0.0f);
    play(prepare, {}, static_cast<int>(kEighth * kEighths), [&](DxiHost& host) {
      addEighthPeaks(host, peaks);
    });
    return peaks;
  }
  // How renderTwoBars plays: a turn of the plug-in's timer after each of the first 16 blocks;
  // the blocks on a thread of their own while the filter's thread waits; the host context's
  // offline indicator.
  struct How {
    bool ticks = false;
    bool ownThread = false;
    bool offline = false;
  };
  // The first two bars of a filter that `prepare` made, played from the transport's start with
  // `atStart` run just before the first block, on the blocks' thread: the peak of each eighth
  // note over every sink.
  std::vector<float> renderTwoBars(const std::function<void(DxiHost&)>& prepare,
                                   const std::function<void(DxiHost&)>& atStart, How how) {
    constexpr int kBlock = 512, kEighth = 11025, kEighths = 16;
    std::vector<float> peaks(kEighths, 0.0f);
    DxiHost host;
    std::string error;
    EXPECT_TRUE(host.load(windowsPath(RX_RHYVEX_DLL), error)) << error;
    EXPECT_EQ(host.createFilter(CLSID_DxInstrumentFilter), S_OK);
    prepare(host);
    host.context().options.offline = how.offline;
    EXPECT_EQ(host.connectSource(2, 44100, kBlock, false), S_OK);
    EXPECT_EQ(host.connectSinks(), S_OK);
    EXPECT_EQ(host.connectHost(), S_OK);
    EXPECT_EQ(host.startTransport(0), S_OK);
    EXPECT_EQ(host.pause(), S_OK);
    EXPECT_EQ(host.run(), S_OK);
    InstanceTimer timer;
    if (how.ticks) {
      EXPECT_TRUE(timer.hold(FilterTimers::pluginTimerId(host)));
    }
    HRESULT pushed = S_OK;
    bool ticked = true;
    auto blocks = [&] {
      atStart(host);
      for (int done = 0; done < kEighth * kEighths; done += kBlock) {
        const HRESULT result = host.pushSilence(kBlock, true);
        if (FAILED(result)) pushed = result;
        if (how.ticks && done < 16 * kBlock) ticked = timer.run(1) && ticked;
      }
    };
    if (how.ownThread) {
      std::thread exporter(blocks);
      exporter.join();
    } else {
      blocks();
    }
    EXPECT_EQ(pushed, S_OK);
    EXPECT_TRUE(ticked) << "the plug-in's timer did not tick";
    addEighthPeaks(host, peaks);
    EXPECT_EQ(host.stop(), S_OK);
    host.releaseFilter();
    return peaks;
  }
  Played playKit(const std::function<void(DxiHost&)>& prepare) {
    Played played;
    play(prepare, kickAndSnare_, 44100, [&](DxiHost& host) {
      for (size_t sink = 0; sink < host.sinkCount(); ++sink)
        for (const ReceivedSample& sample : host.sink(sink)->samples())
          played.render.insert(played.render.end(), sample.data.begin(), sample.data.end());
      played.values = dumpValues(host);
      played.program = dispatch(host, kzo::op::GetProgram, 0);
    });
    return played;
  }
};

// A value held over the whole render, from its first frame.
MP_ENVELOPE_SEGMENT holdAt(float value) {
  MP_ENVELOPE_SEGMENT hold{};
  hold.rtStart = 0;
  hold.rtEnd = 60 * 10000000LL;
  hold.valStart = hold.valEnd = value;
  hold.iCurve = MP_CURVE_JUMP;
  return hold;
}

// One host edit of a kick control with icons over it: every capture the edit begins ends,
// and an envelope on the icon then sets the values and plays as on a fresh filter (the
// icon sets every target, the kick control too), and is heard.
TEST_F(RhyvexDxiHost, AKickEditLeavesNoCaptureOpenAndAnEnvelopeOnItsIconThenPlays) {
  const struct {
    const wchar_t* control;
    float edit;
    const wchar_t* icon;
    float envelope;
  } cases[] = {{L"Kick Pitch", 0.05f, L"All Pitch", 0.8f}, {L"Kick Mute", 1.0f, L"All Mute", 1.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.control, c.control + std::wcslen(c.control)));
    auto addEnvelope = [&](DxiHost& host) {
      const int icon = paramIndex(host, c.icon);
      ASSERT_GE(icon, 0);
      ASSERT_EQ(host.addEnvelope(static_cast<DWORD>(icon), {holdAt(c.envelope)}), S_OK);
    };
    const Played fresh = playKit([&](DxiHost& host) {
      ASSERT_TRUE(runPluginTimer(host));
      addEnvelope(host);
    });
    EditRecorder captures;
    auto edit = [&](DxiHost& host) {
      FilterTimers timers;
      ASSERT_TRUE(recordEdits(host, captures, timers));
      const int control = paramIndex(host, c.control);
      ASSERT_GE(control, 0);
      ASSERT_EQ(host.setParam(static_cast<DWORD>(control), c.edit), S_OK);
      ASSERT_TRUE(runPluginTimer(host));
      ASSERT_TRUE(timers.runWrapper(2));  // the idles after the edit, with no mouse button down
      EXPECT_EQ(captures.unbalanced(), "none");
    };
    const Played edited = playKit([&](DxiHost& host) {
      edit(host);
      addEnvelope(host);
    });
    // Reports while the envelope played end with the filter at the latest.
    EXPECT_EQ(captures.unbalanced(), "none");
    const Played editedAlone = playKit(edit);
    EXPECT_EQ(captures.unbalanced(), "none");
    ASSERT_GT(peak(editedAlone.render), 0.01f);
    ASSERT_NE(fresh.render, editedAlone.render) << "the envelope changes what the edit alone plays";
    EXPECT_EQ(edited.values, fresh.values);
    EXPECT_TRUE(edited.render == fresh.render) << "peaks " << peak(edited.render) << " and " << peak(fresh.render);
  }
}

// Variation D asked for by its note while the transport plays: the host reads "Style Run",
// "Variation" and "FillVar" as the plug-in holds them, as its Kzo hosts do.
TEST_F(RhyvexDxiHost, TheHostReadsTheValuesTheStylePlayerHolds) {
  const std::vector<DxHostSequencedEvent> variationD = {hostNote(480, 0, 75, 64, 240)};
  int checked = 0;
  play([](DxiHost&) {}, variationD, 44100, [&](DxiHost& host) {
    ASSERT_TRUE(runPluginTimer(host));  // what the engine holds reaches the plug-in's values
    for (const wchar_t* name : {L"Style Run", L"Variation", L"FillVar"}) {
      SCOPED_TRACE(std::string(name, name + std::wcslen(name)));
      const int index = paramIndex(host, name);
      ASSERT_GE(index, 0);
      float read = -1.0f;
      ASSERT_EQ(host.getParam(static_cast<DWORD>(index), read), S_OK);
      const float held = pluginValue(host, index);
      EXPECT_GT(held, 0.0f) << "the player moved it";
      EXPECT_EQ(read, held);
      ++checked;
    }
    // The fourth of 25 entries.
    EXPECT_FLOAT_EQ(pluginValue(host, paramIndex(host, L"Variation")), 3.5f / 25.0f);
  });
  EXPECT_EQ(checked, 3);
}

// The plug-in object of the host's filter.
KZOPlugin* pluginOf(DxiHost& host) {
  IDxFilterAccess* access = nullptr;
  if (host.query(IID_IDxFilterAccess, &access) != S_OK) return nullptr;
  KZOPlugin* plugin = static_cast<Rhyvex*>(access->getHost()->plugin());
  access->Release();
  return plugin;
}

// A host that reads every value and sets it again (a snapshot written back, a lane in write
// mode) moves nothing: after an edit of every kind of drum control an icon groups, by the host
// or in the editor, every value read and set again in index order leaves all of them as they
// were and begins no capture, whether or not the icons were set before in the filter. A value
// other than an icon's reading goes to every drum under it.
TEST_F(RhyvexDxiHost, EveryValueReadAndSetAgainMovesNothingAndAnIconsOtherValueMovesEveryDrum) {
  DxiHost host;
  std::string error;
  ASSERT_TRUE(host.load(windowsPath(RX_RHYVEX_DLL), error)) << error;
  ASSERT_EQ(host.createFilter(CLSID_DxInstrumentFilter), S_OK);
  EditRecorder captures;
  FilterTimers timers;
  ASSERT_TRUE(recordEdits(host, captures, timers));
  ASSERT_TRUE(runPluginTimer(host));
  KZOPlugin* plugin = pluginOf(host);
  ASSERT_NE(plugin, nullptr);
  const std::vector<HostIcon> icons = hostIconsOf(*plugin);
  ASSERT_FALSE(icons.empty());
  auto read = [&](int index) {
    float value = NAN;
    EXPECT_EQ(host.getParam(static_cast<DWORD>(index), value), S_OK);
    return value;
  };
  auto write = [&](int index, float value) { EXPECT_EQ(host.setParam(static_cast<DWORD>(index), value), S_OK); };
  auto settle = [&] {
    ASSERT_TRUE(runPluginTimer(host));
    ASSERT_TRUE(timers.runWrapper(2));  // the idles end the captures an edit began
  };
  for (const bool editor : {false, true}) {
    SCOPED_TRACE(editor ? "icons set before, drums edited in the editor" : "fresh, drums edited by the host");
    for (int index : firstTargetsOf(icons)) {
      ASSERT_GE(index, 0);
      const float value = awayFrom(read(index));
      if (!editor) {
        write(index, value);
        continue;
      }
      ADspParam* param = static_cast<VtlParam*>(plugin->getParamMap().at(index))->getEngineParam();
      plugin->announceEditStart(index);
      param->setNormalized(value);
      plugin->notifyParamEdited(param);
      plugin->announceEditEnd(index);
    }
    settle();
    const std::vector<float> before = dumpValues(host);
    ASSERT_GT(before.size(), static_cast<size_t>(icons.back().index));
    for (const HostIcon& icon : icons) {
      const float first = before[static_cast<size_t>(icon.targets.front())];
      EXPECT_TRUE(std::any_of(icon.targets.begin(), icon.targets.end(),
                              [&](int t) { return before[static_cast<size_t>(t)] != first; }))
          << icon.index << ": its drums agree";
    }
    captures.changes.clear();
    captures.begun.clear();
    captures.ended.clear();
    for (int index = 0; index < static_cast<int>(before.size()); ++index) write(index, read(index));
    settle();
    EXPECT_TRUE(captures.changes.empty() && captures.begun.empty()) << captures.changes.size() << " changes reported";
    const std::vector<float> after = dumpValues(host);
    std::string moved;
    for (size_t i = 0; i < before.size(); ++i)
      if (after[i] != before[i]) moved += std::to_string(i) + " ";
    EXPECT_EQ(moved, "") << "indices whose values moved";

    for (const HostIcon& icon : icons) {
      SCOPED_TRACE(icon.index);
      const float was = read(icon.index);
      write(icon.index, awayFrom(was));
      const float now = read(icon.index);
      EXPECT_NE(now, was);
      for (int t : icon.targets) EXPECT_FLOAT_EQ(read(t), now) << "at " << t;
    }
    settle();
  }
  host.releaseFilter();
}

// Where the plug-in's chunk begins in a stored state: after the format's version text
// (24 bytes) and the bank's header (156), and the chunk's size before it.
constexpr size_t kChunkSizeAt = 24 + 156;
constexpr size_t kChunkAt = kChunkSizeAt + 4;

size_t chunkSize(const Bytes& state) {
  size_t size = 0;
  for (size_t i = 0; i < 4; ++i) size = size << 8 | static_cast<unsigned char>(state[kChunkSizeAt + i]);
  return size;
}

// A state saved on program 19 with host edits, loaded damaged into a new filter (as a
// project opens) and into one with a state of its own (program 3, an edit), on the filter's
// thread and on a loader thread: the load fails, and the filter's program, values and
// render stay as they were.
TEST_F(RhyvexDxiHost, ADamagedStateFailsToLoadAndLeavesTheFilterAsItWas) {
  const std::string path = "rhyvex_dxi_damaged.bin";
  Bytes saved;
  playKit([&](DxiHost& host) {
    ASSERT_NE(dispatch(host, kzo::op::SetProgram, 19), -1);
    ASSERT_TRUE(runPluginTimer(host));
    DWORD level = 0;
    float neutral = 0.0f;
    ASSERT_TRUE(findLevel(host, level, neutral));
    ASSERT_EQ(host.setParam(level, neutral * 0.5f), S_OK);
    ASSERT_EQ(host.setParam(static_cast<DWORD>(paramIndex(host, L"Kick Pitch")), 0.3f), S_OK);
    ASSERT_EQ(host.saveState(path), S_OK);
  });
  saved = readFile(path);
  ASSERT_GT(saved.size(), kChunkAt);
  const size_t size = chunkSize(saved);
  ASSERT_GT(size, 8000u);
  ASSERT_EQ(saved.size(), kChunkAt + size + 140);  // the patch flags and the program after it

  const struct {
    const char* what;
    std::function<void(Bytes&)> damage;
  } damages[] = {
      {"a byte of the bank changed",
       [](Bytes& b) {
         // The first program's entry count (its fourth line) no longer a number.
         auto at = b.begin() + static_cast<std::ptrdiff_t>(kChunkAt);
         for (int line = 0; line < 3; ++line) at = std::find(at, b.end(), '\n') + 1;
         *at = 'x';
       }},
      {"4,000 bytes zeroed", [size](Bytes& b) { std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(kChunkAt + size / 2), 4000, '\0'); }},
      {"cut short in the bank", [size](Bytes& b) { b.resize(kChunkAt + size / 2); }},
      {"the chunk size zeroed", [](Bytes& b) { std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(kChunkSizeAt), 4, '\0'); }},
      {"4,000 bytes zeroed from the bank's header", [](Bytes& b) { std::fill_n(b.begin() + 160, 4000, '\0'); }},
      {"of a newer version",
       [](Bytes& b) {
         // The first program's version trace holds a version above this one's.
         const std::string tag = "VersionTrace:1\n";
         auto at = std::search(b.begin(), b.end(), tag.begin(), tag.end());
         ASSERT_NE(at, b.end());
         for (at += static_cast<std::ptrdiff_t>(tag.size()); *at != '\n'; ++at) *at = '9';
       }},
  };
  const struct {
    const char* what;
    std::function<void(DxiHost&)> prepare;
  } filters[] = {
      {"a new filter", [](DxiHost& host) { ASSERT_TRUE(runPluginTimer(host)); }},
      {"a filter with its own state",
       [this](DxiHost& host) {
         ASSERT_NE(dispatch(host, kzo::op::SetProgram, 3), -1);
         ASSERT_TRUE(runPluginTimer(host));
         ASSERT_EQ(host.setParam(static_cast<DWORD>(paramIndex(host, L"Snare Pitch")), 0.7f), S_OK);
       }},
  };
  for (const auto& filter : filters) {
    SCOPED_TRACE(filter.what);
    const Played before = playKit(filter.prepare);
    ASSERT_GT(peak(before.render), 0.01f);
    ASSERT_NE(before.program, 19);
    for (const auto& d : damages) {
      SCOPED_TRACE(d.what);
      Bytes damaged = saved;
      d.damage(damaged);
      ASSERT_NE(damaged, saved);
      writeFile(path, damaged);
      for (bool loader : {false, true}) {
        SCOPED_TRACE(loader ? "on a loader thread" : "on the filter's thread");
        const Played after = playKit([&](DxiHost& host) {
          filter.prepare(host);
          HRESULT answer = S_OK;
          if (loader)
            std::thread([&] { answer = host.loadState(path); }).join();
          else
            answer = host.loadState(path);
          EXPECT_EQ(answer, E_FAIL);
          ASSERT_TRUE(runPluginTimer(host));  // a program the load chose would apply here
        });
        EXPECT_EQ(after.program, before.program);
        EXPECT_EQ(after.values, before.values);
        EXPECT_TRUE(after.render == before.render)
            << "peaks " << peak(after.render) << " and " << peak(before.render);
      }
    }
  }
  std::remove(path.c_str());
}

// A state saved on program 5 (another style than program 0's) loaded into a new filter, as a
// project opens, and played at once with no timer turn between: its first two bars play as a
// filter settled on program 5 plays them, eighth by eighth.
TEST_F(RhyvexDxiHost, AStateLoadedPlaysItsProgramFromTheFirstBlock) {
  const std::string path = "rhyvex_dxi_program5.bin";
  const std::vector<float> reference = eighthPeaks([&](DxiHost& host) {
    ASSERT_NE(dispatch(host, kzo::op::SetProgram, 5), -1);
    ASSERT_TRUE(runPluginTimer(host));
    ASSERT_EQ(host.saveState(path), S_OK);
  });
  ASSERT_GT(*std::min_element(reference.begin(), reference.end()), 0.05f) << "program 5 plays no style";
  const std::vector<float> loaded = eighthPeaks([&](DxiHost& host) { ASSERT_EQ(host.loadState(path), S_OK); });
  for (size_t i = 0; i < reference.size(); ++i)
    EXPECT_NEAR(loaded[i], reference[i], 0.02f * reference[i]) << "eighth " << i;
  std::remove(path.c_str());
}

// A host that loads a project's state on a loader thread: the load is read in its call (the
// filter's "Style" reads the loaded program's when it returns), and the first block plays
// the loaded program from its start.
TEST_F(RhyvexDxiHost, AStateLoadedOnALoaderThreadIsReadInItsCallAndPlaysFromTheFirstBlock) {
  const std::string path = "rhyvex_dxi_program5_loader.bin";
  float savedStyle = NAN;
  const std::vector<float> reference = eighthPeaks([&](DxiHost& host) {
    ASSERT_NE(dispatch(host, kzo::op::SetProgram, 5), -1);
    ASSERT_TRUE(runPluginTimer(host));
    savedStyle = pluginValue(host, paramIndex(host, L"Style"));
    ASSERT_EQ(host.saveState(path), S_OK);
  });
  ASSERT_GT(*std::min_element(reference.begin(), reference.end()), 0.05f) << "program 5 plays no style";
  const std::vector<float> loaded = eighthPeaks([&](DxiHost& host) {
    const int style = paramIndex(host, L"Style");
    ASSERT_GE(style, 0);
    const float before = pluginValue(host, style);
    ASSERT_NE(before, savedStyle);
    HRESULT answer = E_FAIL;
    std::thread loader([&] { answer = host.loadState(path); });
    loader.join();
    ASSERT_EQ(answer, S_OK);
    EXPECT_EQ(pluginValue(host, style), savedStyle) << "the state was not read in the loader's call";
  });
  for (size_t i = 0; i < reference.size(); ++i)
    EXPECT_NEAR(loaded[i], reference[i], 0.02f * reference[i]) << "eighth " << i;
  std::remove(path.c_str());
}

// Eighth by eighth, within the float noise of a render through other blocks.
::testing::AssertionResult sameEighths(const std::vector<float>& reference, const std::vector<float>& played) {
  for (size_t i = 0; i < reference.size() && i < played.size(); ++i)
    if (std::fabs(reference[i] - played[i]) > 0.02f * std::max(reference[i], 0.05f))
      return ::testing::AssertionFailure() << "eighth " << i << " peaks " << played[i] << " where the settled filter's "
                                           << reference[i];
  return ::testing::AssertionSuccess();
}

// The host sets "Style" (or "Kit", which the linked style follows) as program 5 holds it on a
// new filter and plays at once: the first two bars play as a filter settled with that value
// plays them, with a timer turn after each of the first blocks and with none (an export on the
// filter's thread); on a thread of its own while the filter's thread waits, offline and in real
// time: that thread's write comes before any block of its own (no audio thread yet), so it
// loads in its call.
TEST_F(RhyvexDxiHost, AStyleOrKitSetByTheHostPlaysFromTheFirstBlock) {
  auto nothing = [](DxiHost&) {};
  const std::vector<float> programZero = renderTwoBars(nothing, nothing, How{});
  for (const wchar_t* name : {L"Style", L"Kit"}) {
    int index = -1;
    float value = NAN;
    renderTwoBars(
        [&](DxiHost& host) {
          index = paramIndex(host, name);
          ASSERT_GE(index, 0);
          ASSERT_NE(dispatch(host, kzo::op::SetProgram, 5), -1);
          ASSERT_TRUE(runPluginTimer(host));
          value = pluginValue(host, index);
        },
        nothing, How{});
    ASSERT_GE(index, 0);
    auto set = [&](DxiHost& host) { EXPECT_EQ(host.setParam(static_cast<DWORD>(index), value), S_OK); };
    const std::vector<float> reference = renderTwoBars(
        [&](DxiHost& host) {
          set(host);
          ASSERT_TRUE(runPluginTimer(host));
        },
        nothing, How{});
    ASSERT_GT(*std::min_element(reference.begin(), reference.end()), 0.05f) << "the settled filter plays no style";
    ASSERT_FALSE(sameEighths(programZero, reference)) << "program 5's style plays as program 0's";
    const struct {
      const char* what;
      bool setAtStart;  // else before the filter connects
      How how;
    } cases[] = {
        {"timer turns", false, How{true, false, false}},
        {"no timer turn", false, How{false, false, false}},
        {"an offline render on a thread of its own", true, How{false, true, true}},
        {"a real-time render on a thread of its own", true, How{false, true, false}},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << "\"" << (name[0] == L'S' ? "Style" : "Kit") << "\" " << value << ", " << c.what);
      const std::vector<float> played =
          renderTwoBars(c.setAtStart ? std::function<void(DxiHost&)>(nothing) : set,
                        c.setAtStart ? std::function<void(DxiHost&)>(set) : nothing, c.how);
      EXPECT_TRUE(sameEighths(reference, played));
    }
  }
}

}  // namespace rhyvex_dxi_host_test
