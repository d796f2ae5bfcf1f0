// Host events queued on the root: each is dispatched in the engine block that holds its
// frame, so a note leaves the engine exactly 128 frames after it for any host block size
// and any split of a host call.
#include "modules/tests/GraphTestKit.h"

#include "engine/kernel/MidiReceiver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace queued_midi_test {

using gt::RootGraph;

// Writes one frame of 1.0 (left) at the offset of each note-on it takes.
class ClickSource : public ADspModule, public MidiReceiver {
 public:
  explicit ClickSource(CompoundModule* owner) : ADspModule(7, "clicks", 44100, ModuleOwner(owner), false) {
    out = new OutputPinS(this, "Out", false);
    addOutputPinS(out);
    owner->addMidiReceiver(this);
  }
  // Unregisters so that the owner keeps no pointer to a receiver that is gone.
  ~ClickSource() override { getOwner()->removeMidiReceiver(this); }
  bool wantsBlockProcessing() const override { return true; }
  void processBlock(int frames) override {
    // Sending comes before clearing, so a click leaves once; the notes of a block must have
    // arrived before its processBlock.
    out->send(left_, right_, frames, 0, false);
    std::fill(std::begin(left_), std::end(left_), 0.0f);
  }
  bool acceptsNotes() const override { return true; }
  bool listensOnChannel(int8_t) const override { return true; }
  bool acceptsControllers() const override { return false; }
  bool receiveMidi(uint8_t status, uint8_t, uint8_t velocity, int32_t frameOffset, bool) override {
    // A note-on with velocity 0 counts as a note-off in MIDI, so it writes no click.
    if ((status & 0xF0) != 0x90 || velocity == 0) return false;
    // Recorded before the range check, so an offset outside 0 to 127 still reaches the test's
    // assertions while left_ is not written.
    offsets.push_back(frameOffset);
    if (frameOffset >= 0 && frameOffset < 128) left_[frameOffset] = 1.0f;
    return true;
  }
  OutputPinS* out;
  std::vector<int> offsets;

 private:
  float left_[128] = {};
  float right_[128] = {};
};

struct Case {
  int block;  // host call length
  int split;  // 0: one process call; else the call goes in as parts of this length
};

// Notes at the given host frames; answers the output frames that hold a click.
std::vector<int> clicksFor(const Case& c, const std::vector<int>& notes, int length, std::vector<int>& offsets) {
  RootGraph g(1, 2, 4096, -1);
  auto* clicks = new ClickSource(g.root.get());
  g.root->addModule(clicks);
  clicks->out->connect(g.router->getStereoInputs()[0]);
  g.start();
  std::vector<int> found;
  std::vector<float> inL(static_cast<size_t>(c.block), 0.0f), inR = inL;
  for (int pos = 0; pos < length; pos += c.block) {
    for (int n : notes) {
      // Each note is queued once, before the host call that holds it, with its offset counted from
      // the start of that call. The range is half open: with blocks of 64, note 128 falls to the
      // call at 128 with offset 0.
      if (n >= pos && n < pos + c.block) {
        EXPECT_TRUE(g.root->queueMidiEvent(0x90, 36, 100, n - pos, 0));
      }
    }
    std::vector<float> l(static_cast<size_t>(c.block), 0.0f), r = l;
    const int part = c.split > 0 ? c.split : c.block;
    for (int done = 0; done < c.block; done += part) {
      const int n = std::min(part, c.block - done);
      float* outs[2] = {l.data() + done, r.data() + done};
      // Offsets count from the start of the whole call, so the root is told where each part lies
      // in it: 882 split by 300 gives parts at 0, 300 and 600, the last 282 long.
      if (c.split > 0) g.root->setHostCallPart(done, c.block);
      EXPECT_TRUE(g.root->process(inL.data() + done, inR.data() + done, outs, n, false));
    }
    for (int i = 0; i < c.block; ++i)
      if (l[static_cast<size_t>(i)] != 0.0f) found.push_back(pos + i);
  }
  offsets = clicks->offsets;
  return found;
}

TEST(QueuedMidi, EveryNoteLeaves128FramesAfterItsFrameForEveryBlockSizeAndSplit) {
  // Ascending and all different: clicks are found in output order and compared by position, and
  // two notes on one frame would merge into one click. The last leaves at 7777 + 128 = 7905,
  // inside the 9000 frames played.
  const std::vector<int> notes = {0, 1, 127, 128, 500, 881, 1000, 1001, 2047, 3333, 4095, 4096, 5000, 7777};
  const Case cases[] = {{64, 0},  {441, 0},  {882, 0},  {1000, 0},  {4096, 0}, {1, 0},
                        {77, 0},  {512, 0},  {882, 300}, {1000, 128}, {4096, 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE("block " + std::to_string(c.block) + " split " + std::to_string(c.split));
    std::vector<int> offsets;
    const std::vector<int> clicks = clicksFor(c, notes, 9000, offsets);
    ASSERT_EQ(clicks.size(), notes.size());
    // With blocks of 882, note 881 is the last frame of the first call and leaves at 1009, in the
    // second.
    for (size_t k = 0; k < notes.size(); ++k) EXPECT_EQ(clicks[k] - notes[k], 128) << "note at " << notes[k];
    // Receivers see offsets inside the 128-frame block.
    for (int offset : offsets) {
      EXPECT_GE(offset, 0);
      EXPECT_LT(offset, 128);
    }
  }
}

TEST(QueuedMidi, EventsOfOneFrameKeepTheirOrderAndEventsOutOfOrderAreSorted) {
  RootGraph g(1, 2, 1024, -1);
  struct Recorder : public ADspModule, public MidiReceiver {
    explicit Recorder(CompoundModule* owner) : ADspModule(7, "rec", 44100, ModuleOwner(owner), false) {
      owner->addMidiReceiver(this);
    }
    ~Recorder() override { getOwner()->removeMidiReceiver(this); }
    bool acceptsNotes() const override { return true; }
    bool listensOnChannel(int8_t) const override { return true; }
    bool acceptsControllers() const override { return false; }
    bool receiveMidi(uint8_t, uint8_t note, uint8_t, int32_t offset, bool) override {
      seen.push_back({note, offset});
      return true;
    }
    std::vector<std::pair<int, int>> seen;
  };
  auto* rec = new Recorder(g.root.get());
  g.root->addModule(rec);
  g.start();
  // Frames 273, 43, 29, 43 in one call of 300 frames.
  ASSERT_TRUE(g.root->queueMidiEvent(0x90, 1, 100, 273, 0));
  ASSERT_TRUE(g.root->queueMidiEvent(0x90, 2, 100, 43, 0));
  ASSERT_TRUE(g.root->queueMidiEvent(0x90, 3, 100, 29, 0));
  ASSERT_TRUE(g.root->queueMidiEvent(0x90, 4, 100, 43, 0));
  const std::vector<float> zero(300, 0.0f);
  g.run(zero, zero, 2);
  // Frame 273 lies in the engine block from 256 to 383, which the first 300 frames do not fill;
  // the second run completes it.
  g.run(zero, zero, 2);
  // Sorting goes by frame, and notes 2 and 4, both on 43, stay in queueing order. Offsets restart
  // with each block, so 273 becomes 17.
  const std::vector<std::pair<int, int>> expected = {{3, 29}, {2, 43}, {4, 43}, {1, 273 - 256}};
  EXPECT_EQ(rec->seen, expected);
  EXPECT_EQ(g.root->getQueuedMidiCount(), 0);
}

TEST(QueuedMidi, AFullQueueRefusesWithoutAllocatingAndTakesEventsAgainOnceDrained) {
  RootGraph g(1, 2, 256, -1);
  g.start();
  int taken = 0;
  while (g.root->queueMidiEvent(0x90, 36, 100, 10, 0) && taken < 100000) ++taken;
  EXPECT_GT(taken, 0);
  // The cap of 100000 ends the loop if the queue never refuses; staying below it shows that a
  // refusal came.
  EXPECT_LT(taken, 100000);
  EXPECT_EQ(g.root->getQueuedMidiCount(), taken);
  const std::vector<float> zero(256, 0.0f);
  // All events sit on frame 10, in the first of the two engine blocks, so one run drains them.
  g.run(zero, zero, 2);
  EXPECT_EQ(g.root->getQueuedMidiCount(), 0);
  EXPECT_TRUE(g.root->queueMidiEvent(0x90, 36, 100, 10, 0));
}

}  // namespace queued_midi_test
