/*
 * Builds utility modules by numeric id through the shared factory and checks that each id yields
 * the right class, name, pin layout and number of ways or steps. The fixture registers the modules
 * before each test and owns the root that they are created under. The last test follows the MIDI
 * modules into the root's receiver list and out of it again.
 */
#include "engine/graph/CompoundModule.h"
#include "engine/graph/DspModuleFactory.h"
#include "engine/kernel/Pins.h"
#include "modules/Analysis.h"
#include "modules/Chaos.h"
#include "modules/Comparator.h"
#include "modules/MathModules.h"
#include "modules/MidiModules.h"
#include "modules/ModuleRegistry.h"
#include "modules/MusicalControls.h"
#include "modules/RateConversion.h"
#include "modules/Recorder.h"
#include "modules/Sidechain.h"
#include "modules/Solo.h"
#include "modules/StepSeq.h"
#include "modules/Switches.h"
#include "modules/Transport.h"

#include <gtest/gtest.h>

#include <memory>

namespace utility_modules_test {

// The stereo field states whether the module is expected to have stereo pins at all.
struct IdCase {
  int id;
  const char* name;
  bool stereo;
};

class UtilityFactory : public ::testing::Test {
 protected:
  // Runs before each test on the same factory instance, so the registration is repeated within one
  // process.
  void SetUp() override { registerUtilityModules(DspModuleFactory::instance()); }
  // The caller owns the result. Modules held by a test body are destroyed before the fixture's
  // root, whose address they were given.
  std::unique_ptr<ADspModule> make(int id) {
    return std::unique_ptr<ADspModule>(DspModuleFactory::instance().createModule(&root, id, 44100));
  }
  CompoundModule root{20002, "root", 44100, nullptr};
};

template <class M>
bool is(const std::unique_ptr<ADspModule>& m) {
  // A class derived from M also matches, and an empty pointer gives false.
  return dynamic_cast<M*>(m.get()) != nullptr;
}

bool stereoPins(const std::unique_ptr<ADspModule>& m) {
  // Stereo pins on one side are enough, so a module with only inputs or only outputs of that kind
  // still counts.
  return !m->getStereoInputs().empty() || !m->getStereoOutputs().empty();
}

TEST_F(UtilityFactory, EveryIdBuildsItsClassWithTheTableName) {
  // Several ids share a name, such as 90 and 91, so the name alone does not identify the variant;
  // the type id and pin layout are compared too.
  const IdCase cases[] = {
      {90, "2-Way Switch", false}, {91, "2-Way Switch", true}, {70, "1-Op Math", false},
      {81, "2-Op Math", false},    {94, "Tempo Control", false}, {95, "Freq Control", false},
      {96, "Note Control", false}, {158, "FFT module", false},  {159, "FFT module", true},
      {160, "Scope module", false}, {161, "Scope module", true}, {184, "Recorder", false},
      {185, "Transport", false},   {136, "8 Step Sequencer", false}, {186, "Solo", false},
      {187, "Solo", true},         {144, "Chaos", false},       {155, "Comparator", false},
      {145, "Rectify", false},     {146, "Rectify", true},      {66, "Interpolate", false},
      {67, "Interpolate", true},   {68, "Decimate", false},     {69, "Decimate", true},
      {151, "MIDI Controller", false}, {152, "MIDI Notes", false}, {147, "Sidechain", false},
      {148, "Sidechain", true},
  };
  for (const IdCase& c : cases) {
    std::unique_ptr<ADspModule> m = make(c.id);
    ASSERT_TRUE(m) << c.id;
    EXPECT_EQ(m->getName(), c.name) << c.id;
    EXPECT_EQ(m->getTypeId(), c.id);
    EXPECT_EQ(stereoPins(m), c.stereo) << c.id;
  }
  // Each temporary module lives until the end of its statement, long enough for the cast inside
  // is().
  EXPECT_TRUE(is<Switch2>(make(91)));
  EXPECT_TRUE(is<MathModule1>(make(70)));
  EXPECT_TRUE(is<MathModule2>(make(81)));
  EXPECT_TRUE(is<NoteControl>(make(96)));
  EXPECT_TRUE(is<FFTModule>(make(158)));
  EXPECT_TRUE(is<OscilloscopeModule>(make(161)));
  EXPECT_TRUE(is<Recorder>(make(184)));
  EXPECT_TRUE(is<Transport>(make(185)));
  EXPECT_TRUE(is<Chaos>(make(144)));
  EXPECT_TRUE(is<Comparator>(make(155)));
  EXPECT_TRUE(is<Rectify>(make(146)));
  EXPECT_TRUE(is<InterpolateModule>(make(67)));
  EXPECT_TRUE(is<DecimateModule>(make(68)));
  EXPECT_TRUE(is<MidiNote>(make(152)));
  EXPECT_TRUE(is<Sidechain>(make(148)));
}

TEST_F(UtilityFactory, WaysAndStepsFollowTheId) {
  // Each row is id, ways and stereo, taken from the ends of each id range: in mono, 102 has 2 ways
  // and 108 has 8, and in stereo 109 and 115 have the same.
  const int switches[][3] = {{102, 2, 0}, {108, 8, 0}, {109, 2, 1}, {115, 8, 1}};
  for (const auto& c : switches) {
    auto m = make(c[0]);
    auto* sw = dynamic_cast<Switch1N*>(m.get());
    ASSERT_TRUE(sw) << c[0];
    EXPECT_EQ(sw->getWays(), c[1]);
    EXPECT_EQ(stereoPins(m), c[2] == 1);
    EXPECT_EQ(m->getName(), "Switch");
  }
  // The same layout for the many-to-one switches, with mono from 120 to 126 and stereo from 127 to
  // 133.
  const int selectors[][3] = {{120, 2, 0}, {126, 8, 0}, {127, 2, 1}, {133, 8, 1}};
  for (const auto& c : selectors) {
    auto m = make(c[0]);
    auto* sw = dynamic_cast<SwitchN1*>(m.get());
    ASSERT_TRUE(sw) << c[0];
    EXPECT_EQ(sw->getWays(), c[1]);
    EXPECT_EQ(stereoPins(m), c[2] == 1);
  }
  const int sequencers[][2] = {{136, 8}, {137, 16}, {138, 32}};
  for (const auto& c : sequencers) {
    auto m = make(c[0]);
    // The class is asserted first because the static_cast on the next line does not check it.
    ASSERT_TRUE(is<StepSeq>(m));
    EXPECT_EQ(static_cast<StepSeq*>(m.get())->getStepCount(), c[1]);
  }
}

TEST_F(UtilityFactory, MidiModulesJoinTheRootsReceiversWhileTheyLive) {
  {
    // The inner scope destroys both modules before the final check. A receiver left in the root's
    // list after that would point to a dead module.
    auto ctl = make(151);
    auto note = make(152);
    EXPECT_EQ(root.getMidiReceivers().size(), 2u);
  }
  EXPECT_TRUE(root.getMidiReceivers().empty());
}

}  // namespace utility_modules_test
