// The host's own notes on the host's grid, through the real library in the test host: a drum
// note sounds the reported latency after its frame, playing or stopped, in real time and
// offline, at every call size, as the style's hit of that frame does; and after a stop of any
// length the host plays on from, the style's hits sound there too.
#include "engine/Platform.h"
#include "plugin/KzoContract.h"
#include "plugin/RegistrySettings.h"
#include "plugin/tests/DllTestSupport.h"
#include "plugin/tests/KzoInstanceSupport.h"
#include "tools/kzohost/KzoHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace host_notes_dll_test {

constexpr int kRate = 44100;
constexpr int kLatency = 128;     // what the plug-in reports
constexpr int kEighth = 11025;    // at 120 beats a minute
constexpr int kRise = 8;          // frames a drum's attack takes to pass kAttack
constexpr float kAttack = 0.01f;  // above any tail the attacks are measured in
constexpr float kSounds = 0.05f;  // a render that plays a drum peaks above it

using Audio = KzoInstanceRig::Audio;

// Every channel taken together by the largest magnitude.
std::vector<float> mixed(const Audio& audio) {
  std::vector<float> m(audio.empty() ? 0 : audio[0].size(), 0.0f);
  for (const auto& c : audio)
    for (size_t i = 0; i < m.size() && i < c.size(); ++i) m[i] = std::max(m[i], std::fabs(c[i]));
  return m;
}

// The first frame at which two renders differ by more than a denormal guard's offset (a
// module woken adds one), or -1.
long departsAt(const Audio& a, const Audio& b) {
  long first = -1;
  for (size_t c = 0; c < a.size() && c < b.size(); ++c)
    for (size_t i = 0; i < a[c].size() && i < b[c].size(); ++i)
      if (std::fabs(a[c][i] - b[c][i]) > 1e-9f) {
        if (first < 0 || static_cast<long>(i) < first) first = static_cast<long>(i);
        break;
      }
  return first;
}

float peakOf(const std::vector<float>& m, size_t from, size_t to) {
  float p = 0.0f;
  for (size_t i = from; i < to && i < m.size(); ++i) p = std::max(p, m[i]);
  return p;
}

// The first attack in frames [from, to): a frame above kAttack and above twice every frame of
// the 256 that end 64 frames before it (the level before the stroke's own rise), so that the
// tails of what rang before do not count; -1 when none.
long attackIn(const std::vector<float>& m, size_t from, size_t to) {
  for (size_t i = from; i < to && i < m.size(); ++i) {
    if (m[i] <= kAttack) continue;
    const size_t end = i >= 64 ? i - 64 : 0;
    const size_t back = end >= 256 ? end - 256 : 0;
    if (m[i] > 2.0f * peakOf(m, back, end)) return static_cast<long>(i);
  }
  return -1;
}

// The plug-in form a row plays through. The DirectX-instrument form renders through its own
// host; its rows join the table with a renderer of that form.
enum class Form { Kzo };

const char* formName(Form form) {
  switch (form) {
    case Form::Kzo: return "Kzo";
  }
  return "?";
}

// One render of the table: the host's calls, its transport and process level, and the drum
// note's frame (from the start of the render, the host's start when it plays), if any.
struct NoteRender {
  Form form;
  int block;
  bool playing;
  bool offline;
  int frames;
  int noteAt = -1;
};

std::string text(const NoteRender& r) {
  std::string t = std::string(formName(r.form)) + ", " + std::to_string(r.block) + "-frame calls, " +
                  (r.playing ? "playing" : "stopped") + ", " + (r.offline ? "offline" : "real time");
  if (r.noteAt >= 0) t += ", the note at frame " + std::to_string(r.noteAt);
  return t;
}

constexpr int kProgram = 1;             // "Studio Rock": the upper Classic style on the transport
constexpr unsigned char kDrum = 0x99;   // a note-on on channel 10
constexpr unsigned char kNote = 49;
constexpr int kNoteFrames[] = {0, 5, 128, 512, 44100, 44400};
constexpr int kCallSizes[] = {64, 512, 1024};

class HostNotesDllTest : public KzoDefaultContentTest {
 protected:
  HostNotesDllTest() : KzoDefaultContentTest(kRate, 512, 16 * 128) {}

  // A fresh instance on kProgram, settled, the transport stopped at 0; false when it does
  // not open.
  bool openSettled(int block) {
    if (!open(RX_RHYVEX_DLL, block) || !switchOn()) return false;
    host_.dispatch(kzo::op::SetProgram, 0, kProgram);
    return static_cast<bool>(settleRounds());
  }

  // Every channel of a Kzo render.
  Audio renderKzo(const NoteRender& r) {
    if (!openSettled(r.block)) return {};
    if (r.offline) host_.setProcessLevel(kzo::kProcessLevelOffline);
    host_.setPosition(0.0);
    host_.setPlaying(r.playing);
    if (r.noteAt >= 0) {
      host_.queueMidi(r.noteAt, kDrum, kNote, 127);
      host_.queueMidi(r.noteAt + 4410, kDrum & 0x8F, kNote, 0);
    }
    return capture(r.frames);
  }

  Audio render(const NoteRender& r) {
    switch (r.form) {
      case Form::Kzo: return renderKzo(r);
    }
    return {};
  }
};

// A drum note from the host at frames 0, 5, 128 and 512 of the render and at two frames of a
// later call, at 64, 512 and 1,024-frame calls, playing and stopped, in real time and
// offline: its sound begins exactly the reported latency after its frame (and the drum's own
// silent frame), the same in every row, and on the host's first frame with the style's
// downbeat there. The note's sound is where the render with it departs from the same render
// without it.
TEST_F(HostNotesDllTest, AHostsDrumNoteSoundsTheReportedLatencyAfterItsFramePlayingOrStopped) {
  constexpr int kTail = 8192;
  const int frames = *std::max_element(std::begin(kNoteFrames), std::end(kNoteFrames)) + kTail;
  long lead = -1;  // the drum's silent frames, from the first row
  for (Form form : {Form::Kzo}) {
    for (int block : kCallSizes) {
      for (bool playing : {false, true}) {
        for (bool offline : {false, true}) {
          const NoteRender bare{form, block, playing, offline, frames};
          const Audio without = render(bare);
          ASSERT_FALSE(without.empty());
          const std::vector<float> style = mixed(without);
          if (playing) {
            SCOPED_TRACE(text(bare));
            // The style's downbeat, at the host's start.
            const long hit = attackIn(style, kLatency - 32, kLatency + kEighth / 2);
            EXPECT_GE(hit, kLatency) << "the style's downbeat sounds before its frame + the latency, or not";
            EXPECT_LT(hit, kLatency + kRise) << "the style's downbeat sounds late";
          } else {
            EXPECT_EQ(peakOf(style, 0, style.size()), 0.0f) << text(bare) << ": the stopped instance sounds";
          }
          for (int at : kNoteFrames) {
            NoteRender r = bare;
            r.noteAt = at;
            SCOPED_TRACE(text(r));
            const Audio with = render(r);
            ASSERT_FALSE(with.empty());
            const long sounds = departsAt(without, with);
            ASSERT_GE(sounds, 0) << "the note plays nothing";
            const std::vector<float> m = mixed(with);
            EXPECT_GT(peakOf(m, static_cast<size_t>(sounds), static_cast<size_t>(sounds) + 2205), kSounds)
                << "the note's render does not sound";
            if (lead < 0) {
              lead = sounds - at - kLatency;
              EXPECT_GE(lead, 0) << "the note sounds before its frame + the latency";
              EXPECT_LT(lead, kRise) << "the note sounds after its frame + the latency";
            }
            EXPECT_EQ(sounds - at, kLatency + lead) << "the note's sound begins at frame " << sounds;
            if (playing && at == 0) {
              // The note and the style's downbeat at its frame begin together.
              const long downbeat = departsAt(Audio(without.size(), std::vector<float>(style.size(), 0.0f)), without);
              EXPECT_GE(downbeat, 0) << "the style plays nothing";
              EXPECT_LE(std::labs(sounds - downbeat), kRise)
                  << "the note begins at " << sounds << ", the style's downbeat at its frame at " << downbeat;
            }
          }
        }
      }
    }
  }
}

// The host plays 176,400 frames from 0 (an engine block and 16 frames past the last block's
// edge), stops, processes K stopped frames and plays on from where it stopped, at 64 and
// 512-frame calls: for K of 0, 1, 64, 100 and 128 (no engine block runs in the stop, or one
// does) the strokes of beats 1 and 2 of the next two bars sound the reported latency after
// their frames (within the attack's rise), to the frame where a render that never stopped
// plays them.
TEST_F(HostNotesDllTest, AStopOfAnyLengthThatTheHostPlaysOnFromKeepsEveryHitOnTheGrid) {
  constexpr int kStopAt = 176400;  // 1,378 engine blocks and 16 frames
  constexpr int kEighths = 16;     // two bars
  constexpr int kAfter = kEighths * kEighth;
  // Eighths 1 and 3 of each bar, the kick and hat of beat 1 and the snare of beat 2 ("Rock
  // 8ths"): clear attacks over what rang before, whatever the kit's draws.
  constexpr int kStrokes[] = {0, 2, 8, 10};
  // The first attack of each eighth after the stop, from the start of the play on.
  auto attacks = [](const Audio& audio) {
    const std::vector<float> m = mixed(audio);
    std::vector<long> at;
    for (int e = 0; e < kEighths; ++e) {
      const size_t from = static_cast<size_t>(e * kEighth + kLatency - 32);
      const long a = attackIn(m, from, from + kEighth / 2);
      at.push_back(a < 0 ? -1 : a - e * kEighth);
    }
    return at;
  };
  for (int block : {64, 512}) {
    ASSERT_TRUE(openSettled(block));
    host_.setPosition(0.0);
    host_.setPlaying(true);
    capture(kStopAt);
    const Audio straight = capture(kAfter);
    ASSERT_GT(peak(straight), kSounds) << "the style does not play";
    const std::vector<long> reference = attacks(straight);
    for (int stop : {0, 1, 64, 100, 128}) {
      SCOPED_TRACE(::testing::Message() << block << "-frame calls, a stop of " << stop << " frames");
      ASSERT_TRUE(openSettled(block));
      host_.setPosition(0.0);
      host_.setPlaying(true);
      capture(kStopAt);
      host_.setPlaying(false);
      if (stop > 0) capture(stop);
      ASSERT_EQ(host_.position(), static_cast<double>(kStopAt));
      host_.setPlaying(true);
      const Audio render = capture(kAfter);
      ASSERT_GT(peak(render), kSounds) << "the style does not play on";
      const std::vector<long> played = attacks(render);
      for (int e : kStrokes) {
        const long a = played[static_cast<size_t>(e)];
        EXPECT_EQ(a, reference[static_cast<size_t>(e)])
            << "eighth " << e + 1 << " sounds " << a << " frames after its frame, " << reference[static_cast<size_t>(e)]
            << " without the stop";
        EXPECT_GE(a, kLatency) << "eighth " << e + 1 << " sounds early, or not";
        EXPECT_LT(a, kLatency + kRise) << "eighth " << e + 1 << " sounds late";
      }
    }
  }
}

}  // namespace host_notes_dll_test
