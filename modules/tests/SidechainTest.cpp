/*
 * Exercises side-chain modules that pass audio from a sender to a receiver through process-wide
 * slots, one per channel. Each Engine has its own root and wires a feeder and three captures to
 * every module it adds. Modules take or change their role in a slot at tick(), so the tests set
 * parameters, tick, and then push blocks. What a receiver puts on its chain output depends on the
 * order of the pushes, since a block has to be in the slot's ring before it can be read. The last
 * test drives a slot directly from two threads.
 */
#include "modules/Sidechain.h"

#include "engine/kernel/ParamKinds.h"
#include "modules/tests/UtilityTestKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <thread>

namespace sidechain_test {

// One engine: a root, a feeder per side-chain module and captures on its three outputs.
struct Engine {
  // The captures are listed in the order of the module's outputs 0, 1 and 2. module may become
  // null when a test destroys it early.
  struct Node {
    std::unique_ptr<Sidechain> module;
    std::unique_ptr<ut::Feeder> feeder;
    std::unique_ptr<ut::Capture> chain, signal, bypass;
  };

  // The parameters set here claim no slot yet; call tick() before expecting a role. The returned
  // reference points into nodes, not to the local n, which has been moved from.
  Node& add(bool receive, int channel, bool stereo = false) {
    Node n;
    n.module = std::make_unique<Sidechain>(stereo ? 148 : 147, "Sidechain", 44100.0, stereo, &root);
    n.feeder = std::make_unique<ut::Feeder>(&root);
    n.chain = std::make_unique<ut::Capture>(&root);
    n.signal = std::make_unique<ut::Capture>(&root);
    n.bypass = std::make_unique<ut::Capture>(&root);
    if (stereo) {
      n.feeder->outS->connect(n.module->getStereoInputs()[0]);
      n.module->getStereoOutputs()[0]->connect(n.chain->inS);
      n.module->getStereoOutputs()[1]->connect(n.signal->inS);
      n.module->getStereoOutputs()[2]->connect(n.bypass->inS);
    } else {
      n.feeder->out->connect(n.module->getMonoInputs()[0]);
      n.module->getMonoOutputs()[0]->connect(n.chain->in);
      n.module->getMonoOutputs()[1]->connect(n.signal->in);
      n.module->getMonoOutputs()[2]->connect(n.bypass->in);
    }
    static_cast<EnumParam*>(n.module->findParam("Mode"))->setSelectedIndex(receive ? 1 : 0);
    static_cast<EnumParam*>(n.module->findParam("Channel"))->setSelectedIndex(channel);
    nodes.push_back(std::move(n));
    return nodes.back();
  }
  void tick() {
    // Nodes whose module was destroyed by the test are skipped.
    for (Node& n : nodes)
      if (n.module) n.module->tick(128);
  }

  // Declared before nodes so that it outlives the modules, feeders and captures that hold its
  // address.
  ut::Root root;
  std::deque<Node> nodes;  // references stay valid as nodes are added
};

// Each base gives a distinct ramp, so a captured block can be matched to the push it came from.
std::vector<float> block(float base) { return ut::ramp(128, base, 0.001f); }

class SidechainFixture : public ::testing::Test {
 protected:
  // The slots are process-wide: start every test from empty rings.
  void SetUp() override { SidechainSlot::resetAllSlots(); }
};

TEST_F(SidechainFixture, ReceiverAfterSenderGetsTheBlockAtOnceBeforeItOneBlockLate) {
  Engine e;
  Engine::Node& send = e.add(false, 0);
  Engine::Node& recv = e.add(true, 0);
  e.tick();
  ASSERT_TRUE(SidechainSlot::at(0)->isComplete());

  const std::vector<float> a = block(0.1f), own = block(-0.5f);
  EXPECT_EQ(send.feeder->out->send(a.data(), 128, 9, false), 0);
  EXPECT_EQ(send.bypass->blocks[0].left, a);
  EXPECT_EQ(send.bypass->blocks[0].tag, 0);  // the argument is replaced by 0
  recv.feeder->out->send(own.data(), 128, 0, false);
  ASSERT_EQ(recv.chain->blocks.size(), 1u);
  EXPECT_EQ(recv.chain->blocks[0].left, a);
  EXPECT_EQ(recv.signal->blocks[0].left, own);
  // Bypass carries the receiver's input only while the channel lacks a partner; here the input
  // went to the signal output instead.
  EXPECT_TRUE(recv.bypass->blocks.empty());

  // Receiver first: nothing on "Chain" the first time, then the previous block.
  recv.feeder->out->send(own.data(), 128, 0, false);
  // The first read emptied the ring, so this push finds nothing and the chain output sends no
  // block, not even zeros.
  EXPECT_EQ(recv.chain->blocks.size(), 1u);
  const std::vector<float> b = block(0.2f), c = block(0.3f);
  send.feeder->out->send(b.data(), 128, 0, false);
  recv.feeder->out->send(own.data(), 128, 0, false);
  send.feeder->out->send(c.data(), 128, 0, false);
  ASSERT_EQ(recv.chain->blocks.size(), 2u);
  // The receiver has now been pushed three times but sent two chain blocks, a and b. Block c was
  // written after the last read and remains in the ring.
  EXPECT_EQ(recv.chain->blocks[1].left, b);
}

TEST_F(SidechainFixture, IncompleteChannelsBypassAndASecondSenderWaits) {
  Engine e;
  Engine::Node& recv = e.add(true, 1);
  e.tick();
  const std::vector<float> x = block(0.4f);
  recv.feeder->out->send(x.data(), 128, 0, false);
  EXPECT_EQ(recv.bypass->blocks.size(), 1u);
  EXPECT_TRUE(recv.chain->blocks.empty());
  EXPECT_TRUE(recv.signal->blocks.empty());

  Engine::Node& first = e.add(false, 1);
  Engine::Node& second = e.add(false, 1);
  e.tick();
  EXPECT_TRUE(first.module->holdsRole());
  // The first module to tick holds the sender role; the second waits, and its input still reaches
  // its own bypass output.
  EXPECT_TRUE(second.module->isPending());
  second.feeder->out->send(x.data(), 128, 0, false);
  EXPECT_EQ(SidechainSlot::at(1)->fill(), 0);  // the waiting sender writes nothing
  EXPECT_EQ(second.bypass->blocks.size(), 1u);

  first.feeder->out->send(x.data(), 128, 0, false);
  EXPECT_EQ(SidechainSlot::at(1)->fill(), 128);
  // This is the unique_ptr's reset(), which destroys the module and so gives up its role. The
  // waiting sender takes over at the next tick.
  first.module.reset();  // leaving clears the channel
  EXPECT_EQ(SidechainSlot::at(1)->fill(), 0);
  e.tick();
  EXPECT_TRUE(second.module->holdsRole());
  EXPECT_FALSE(second.module->isPending());
}

// The two engines share nothing but the slot, which shows that a channel reaches across separate
// roots.
TEST_F(SidechainFixture, SendAndReceiveAcrossTwoEnginesWithOverflow) {
  Engine one, two;
  Engine::Node& send = one.add(false, 2);
  Engine::Node& recv = two.add(true, 2);
  one.tick();
  two.tick();
  // 200 blocks (25600 samples) without a read: the ring keeps the newest 20000.
  for (int b = 0; b < 200; ++b) {
    const std::vector<float> x = block(static_cast<float>(b));
    send.feeder->out->send(x.data(), 128, 0, false);
  }
  EXPECT_EQ(SidechainSlot::at(2)->fill(), 20000);
  const std::vector<float> own = block(0.0f);
  recv.feeder->out->send(own.data(), 128, 0, false);
  ASSERT_EQ(recv.chain->blocks.size(), 1u);
  // The oldest sample kept is sample 5600 of 25600: block 43, frame 96.
  EXPECT_FLOAT_EQ(recv.chain->blocks[0].left[0], 43.0f + 0.001f * 96);
  // A read takes its samples out of the ring, leaving 19872.
  EXPECT_EQ(SidechainSlot::at(2)->fill(), 20000 - 128);

  // A reset anywhere clears every channel, registrations stay.
  send.module->reset();
  // The call above was the module's own reset(), not the pointer's: the module lives on and keeps
  // its role, so only the buffered audio is gone.
  EXPECT_EQ(SidechainSlot::at(2)->fill(), 0);
  EXPECT_TRUE(SidechainSlot::at(2)->isComplete());
}

TEST_F(SidechainFixture, MonoSenderStereoReceiverAndSilentBlocks) {
  Engine e;
  Engine::Node& send = e.add(false, 3);
  Engine::Node& recv = e.add(true, 3, true);
  e.tick();
  const std::vector<float> x = block(0.7f);
  send.feeder->out->send(x.data(), 128, 0, false);
  recv.feeder->outS->send(nullptr, nullptr, 128, 0, true);
  ASSERT_EQ(recv.chain->blocks.size(), 1u);
  EXPECT_EQ(recv.chain->blocks[0].left, x);
  // A mono sender fills just the left side; the right comes out as zeros, not as a copy.
  EXPECT_EQ(recv.chain->blocks[0].right, std::vector<float>(128, 0.0f));
  EXPECT_FALSE(recv.chain->blocks[0].silent);  // the chain carries real data
  ASSERT_EQ(recv.signal->blocks.size(), 1u);
  EXPECT_TRUE(recv.signal->blocks[0].silent);

  send.feeder->out->send(nullptr, 128, 0, true);  // silence is written as zeros
  EXPECT_TRUE(send.bypass->blocks.back().silent);
  recv.feeder->outS->send(x.data(), x.data(), 128, 0, false);
  // The silent block still took up 128 samples in the ring, so this read finds a full block of
  // zeros rather than nothing.
  EXPECT_EQ(recv.chain->blocks[1].left, std::vector<float>(128, 0.0f));
}

TEST_F(SidechainFixture, ModeAndChannelChangesMoveTheRole) {
  Engine e;
  Engine::Node& n = e.add(false, 4);
  e.tick();
  EXPECT_EQ(SidechainSlot::at(4)->sender(), n.module.get());
  // Both parameters change before a single tick, which must release the sender role on channel 4
  // and take the receiver role on channel 5.
  static_cast<EnumParam*>(n.module->findParam("Mode"))->setSelectedIndex(1);
  static_cast<EnumParam*>(n.module->findParam("Channel"))->setSelectedIndex(5);
  e.tick();
  EXPECT_EQ(SidechainSlot::at(4)->sender(), nullptr);
  EXPECT_EQ(SidechainSlot::at(5)->receiver(), n.module.get());
  n.module.reset();
  EXPECT_EQ(SidechainSlot::at(5)->receiver(), nullptr);
}

TEST_F(SidechainFixture, SlotsStaySafeWhenTwoThreadsUseThem) {
  // No modules are involved: the slot is written and read without any role being registered.
  SidechainSlot* slot = SidechainSlot::at(0);
  std::atomic<bool> done{false};
  std::atomic<int> written{0}, read{0};
  std::thread writer([&] {
    // Every written sample is 1, so any other value in a block that was read means torn or stale
    // data.
    const std::vector<float> x(128, 1.0f);
    while (!done.load())
      if (slot->write(x.data(), 128)) ++written;
  });
  std::thread reader([&] {
    std::vector<float> y(128);
    while (!done.load()) {
      if (slot->read(y.data(), 128)) {
        ++read;
        // A failed ASSERT leaves just this lambda. The reader then stops counting, and the loop
        // below ends at its deadline at the latest.
        for (float v : y) ASSERT_EQ(v, 1.0f);
      }
    }
  });
  // Run until both sides got through a few hundred times, clearing now and then.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Either call may return false and then isn't counted, so progress is measured by successes, not
  // by passes. The deadline keeps the test from hanging if one side never gets through.
  for (int i = 0; (written.load() < 300 || read.load() < 300) &&
                  std::chrono::steady_clock::now() < deadline;
       ++i) {
    if (i % 100 == 0) SidechainSlot::resetAllSlots();  // never waits
    std::this_thread::yield();
  }
  // Must come before the joins, since both threads loop until they see it.
  done.store(true);
  writer.join();
  reader.join();
  EXPECT_GE(written.load(), 300);
  EXPECT_GE(read.load(), 300);
  EXPECT_LE(slot->fill(), static_cast<int32_t>(SidechainSlot::kCapacity));
}

}  // namespace sidechain_test
