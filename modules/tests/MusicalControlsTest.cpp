/*
 * Checks that the tempo, frequency and note controls send their settings as sample values. Each
 * case builds a fresh engine root, connects a capture to a mono output, sets the parameters and
 * then calls tick(128), which pushes one block holding the result. Parameters have to be set
 * before the tick for the captured block to show them.
 */
#include "modules/MusicalControls.h"

#include "engine/kernel/ParamKinds.h"
#include "modules/tests/UtilityTestKit.h"

#include <gtest/gtest.h>

namespace musical_controls_test {

struct TempoCase {
  double hostTempo;  // 0: no host tempo
  int unit;
  int length;
  float expectedMs;
  float expectedTempoParam;
};

TEST(TempoControlTest, NoteLengthsFromHostOrOwnTempo) {
  // A beat lasts 60000 / tempo ms. At 100 that is 600, and unit 1 counts eighths of a beat, so
  // length 3 gives 3 * 75 = 225. At 300, unit 3 is a quarter of 200, giving 50; the clamped 250
  // would give 60.
  const TempoCase cases[] = {
      {100.0, 1, 3, 225.0f, 100.0f},
      {300.0, 3, 1, 50.0f, 250.0f},  // computed from 300, shown clamped
      {0.0, 0, 1, 31.25f, 120.0f},
      {0.0, 3, 1, 125.0f, 120.0f},
  };
  for (const TempoCase& c : cases) {
    ut::Root root;
    root.engine().getHostTimeInfo().setTempo(c.hostTempo);
    TempoControl m(94, "Tempo Control", 44100.0, &root);
    ut::Capture cap(&root);
    m.getMonoOutputs()[0]->connect(cap.in);
    static_cast<EnumParam*>(m.findParam("Unit"))->setSelectedIndex(c.unit);
    m.findParam("Length")->setValue(static_cast<float>(c.length), 1);
    m.tick(128);
    ASSERT_EQ(cap.blocks.size(), 1u);
    EXPECT_EQ(cap.blocks[0].frames, 128);
    EXPECT_FLOAT_EQ(cap.blocks[0].left[127], c.expectedMs) << c.hostTempo;
    EXPECT_FLOAT_EQ(m.findParam("Tempo")->getValue(), c.expectedTempoParam);
    m.tick(128);  // unchanged settings still send the held value
    EXPECT_EQ(cap.blocks.size(), 2u);
    EXPECT_FLOAT_EQ(cap.blocks[1].left[0], c.expectedMs);
  }
}

TEST(FreqControlTest, SendsThePeriodInMilliseconds) {
  const float cases[][2] = {{10.0f, 100.0f}, {0.01f, 100000.0f}, {1000.0f, 1.0f}};
  for (const auto& c : cases) {
    ut::Root root;
    FreqControl m(95, "Freq Control", 44100.0, &root);
    ut::Capture cap(&root);
    m.getMonoOutputs()[0]->connect(cap.in);
    m.findParam("Freq")->setValue(c[0], 1);
    m.tick(128);
    EXPECT_NEAR(cap.blocks[0].left[0], c[1], c[1] * 1e-6);
  }
}

TEST(NoteControlTest, FrequencyAndPeriodOfNotes) {
  // The frequency is 440 * 2^((12 * octave + note - 69) / 12): note 9 in octave 4 is 57, twelve
  // below 69, so 220.
  struct Case {
    int note, octave;
    float hz;
  } cases[] = {{9, 4, 220.0f}, {9, 5, 440.0f}, {9, 0, 13.75f}, {0, 0, 8.1758f}, {0, 3, 65.406f}};
  for (const Case& c : cases) {
    ut::Root root;
    NoteControl m(96, "Note Control", 44100.0, &root);
    ut::Capture msec(&root), hz(&root);
    // Output 0 carries the period in milliseconds and output 1 the frequency.
    m.getMonoOutputs()[0]->connect(msec.in);
    m.getMonoOutputs()[1]->connect(hz.in);
    static_cast<EnumParam*>(m.findParam("Note"))->setSelectedIndex(c.note);
    m.findParam("Octave")->setValue(static_cast<float>(c.octave), 1);
    m.tick(128);
    EXPECT_NEAR(hz.blocks[0].left[0], c.hz, c.hz * 1e-4);
    EXPECT_NEAR(msec.blocks[0].left[0], 1000.0f / c.hz, 1e-3 * 1000.0f / c.hz);
  }
}

}  // namespace musical_controls_test
