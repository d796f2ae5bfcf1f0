/*
 * Runs a Transport next to a Follower in the same root and checks both its own state and the
 * values it broadcasts. Parameters in the Follower receive a broadcast when their names match, and
 * each change is logged through the observer callback. Tests press a button, which sets the
 * parameter and ticks, and then call processBlock() to move the position while playing.
 */
#include "modules/Transport.h"

#include "engine/graph/CompoundModule.h"
#include "engine/kernel/ParamKinds.h"
#include "modules/tests/UtilityTestKit.h"

#include <gtest/gtest.h>

namespace transport_test {

// A module carrying the parameters that follow the transport, recording every value.
class Follower : public ADspModule, public Observer {
 public:
  explicit Follower(CompoundModule* owner) : ADspModule(2, "follower", 44100, owner, false) {
    // All start at -1, a value that the on/off broadcasts do not use, so an untouched parameter
    // can be told apart. "trun" differs from "tRun" only in case and must stay at -1.
    for (const char* name : {"tRun", "tStop", "tRecord", "tPos", "tSpeed", "tDir", "trun"}) {
      auto* p = new ADspParam(this, name, -1e6f, 1e6f, -1.0f, true, false);
      addParam(p);
      p->addObserver(this);
    }
  }
  // Unregisters while the Follower is still whole, before its base parts are destroyed.
  ~Follower() override {
    for (ADspParam* p : getParamList()) p->removeObserver(this);
  }
  void update(Observable* source, int) override {
    // The casts walk down one class at a time without a check, which holds because this object
    // observes only the ADspParams made in its constructor.
    auto* p = static_cast<ADspParam*>(static_cast<InputPinM*>(static_cast<ADspConnectable*>(source)));
    // Values are cut to whole numbers in the log, so a speed of 1.4 has to be read through
    // value().
    log.push_back(p->getName() + "=" + std::to_string(static_cast<int>(p->getValue())));
  }
  float value(const char* name) const { return findParam(name)->getValue(); }
  std::vector<std::string> log;
};

class TransportFixture : public ::testing::Test {
 protected:
  TransportFixture() {
    transport = new Transport(185, "Transport", 44100.0, &root);
    root.addModule(transport);
    follower = new Follower(&root);
    root.addModule(follower);
  }
  void press(const char* button, float value) {
    transport->findParam(button)->setValue(value, 1);
    transport->tick(128);
  }
  float param(const char* name) { return transport->findParam(name)->getValue(); }

  CompoundModule root{20002, "root", 44100, nullptr};
  Transport* transport;
  Follower* follower;
};

TEST_F(TransportFixture, PlayIsLatchedAndStopClearsPlayAndRecord) {
  press("Play", 1);
  EXPECT_EQ(transport->getPlayState(), 1);
  EXPECT_EQ(follower->value("tRun"), 1.0f);
  EXPECT_EQ(follower->value("trun"), -1.0f);  // names match exactly
  // Releasing Play does not stop playback: the parameter is put back to 1.
  press("Play", 0);
  EXPECT_EQ(param("Play"), 1.0f);
  EXPECT_EQ(transport->getPlayState(), 1);

  follower->log.clear();
  press("Stop", 1);
  EXPECT_EQ(param("Play"), 0.0f);
  EXPECT_EQ(param("Record"), 0.0f);
  EXPECT_EQ(transport->getPlayState(), 0);
  // The order matters here: the stop itself is sent first, then the cleared run and record states.
  EXPECT_EQ(follower->log, (std::vector<std::string>{"tStop=1", "tRun=0", "tRecord=0"}));
  press("Stop", 0);  // releasing the button is a press too
  EXPECT_EQ(follower->value("tStop"), 0.0f);
}

TEST_F(TransportFixture, RecordFromStoppedStartsPlayingAndMovesTheGlobalClock) {
  GlobalClock* clock = transport->getGlobalClock();
  clock->setRunning(true);
  clock->advance(5000);
  transport->processBlock(128);  // stopped: no movement
  EXPECT_EQ(transport->getPosition(), 0.0);
  press("Record", 1);
  EXPECT_EQ(follower->value("tRecord"), 1.0f);
  EXPECT_EQ(follower->value("tRun"), 1.0f);
  EXPECT_EQ(param("Play"), 1.0f);
  // Starting to record takes the global clock back from 5000 to 0.
  EXPECT_EQ(clock->getSampleCount(), 0);
  transport->processBlock(128);
  transport->processBlock(128);
  EXPECT_EQ(transport->getPosition(), 256.0);
  press("Record", 0);
  EXPECT_EQ(param("Record"), 1.0f);  // latched like Play
}

TEST_F(TransportFixture, WindingUsesSlowSpeedAndStopsAtTheStart) {
  press("Play", 1);
  press("Ffwd", 1);
  EXPECT_FLOAT_EQ(follower->value("tSpeed"), 1.4f);
  transport->processBlock(128);
  // 128 frames at speed 1.4 make 179.2. The tolerance is there because 1.4 has no exact binary
  // form.
  EXPECT_NEAR(transport->getPosition(), 179.2, 1e-4);
  press("Ffwd", 0);
  EXPECT_EQ(follower->value("tSpeed"), 1.0f);
  press("Rew", 1);
  EXPECT_EQ(follower->value("tDir"), 0.0f);
  // One block of rewinding uses up the 179.2 samples and ends at exactly 0, not below it.
  transport->processBlock(128);
  EXPECT_EQ(transport->getPosition(), 0.0);
  press("Rew", 0);
  EXPECT_EQ(follower->value("tDir"), 1.0f);
  transport->processBlock(128);
  EXPECT_EQ(transport->getPosition(), 128.0);
}

TEST_F(TransportFixture, GoEndBroadcastsOnlyAndGoStartRewinds) {
  press("Play", 1);
  for (int i = 0; i < 10; ++i) transport->processBlock(128);
  press("GoEnd", 1);
  EXPECT_EQ(follower->value("tPos"), 100000.0f);
  // Ten blocks of 128 give 1280, and GoEnd leaves that unchanged although it broadcasts 100000.
  EXPECT_EQ(transport->getPosition(), 1280.0);
  press("GoStart", 1);
  EXPECT_EQ(follower->value("tPos"), 0.0f);
  EXPECT_EQ(transport->getPosition(), 0.0);
  EXPECT_EQ(param("Position"), 0.0f);
}

TEST_F(TransportFixture, PositionShowsMinutesSecondsAndTenths) {
  press("Play", 1);
  // 3,688,000 samples at 44100 Hz.
  for (int i = 0; i < 28812; ++i) transport->processBlock(128);
  // 28812 * 128 + 64 = 3688000 samples, or 83.63 seconds, shown as 1 minute, 23 seconds and 6
  // tenths.
  transport->processBlock(64);
  EXPECT_EQ(transport->getPosition(), 3688000.0);
  std::string text;
  transport->findParam("Position")->formatValue(text, false);
  EXPECT_EQ(text, "1 : 23 . 6");
  // Tenths are truncated and not rounded: 83.47 shows 4, where rounding would show 5.
  transport->findParam("Position")->format(text, 83.47f, false);
  EXPECT_EQ(text, "1 : 23 . 4");
  EXPECT_EQ(transport->findParam("Position")->getHelpText(), "TimeParam");
}

}  // namespace transport_test
