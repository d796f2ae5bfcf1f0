/*
 * Runs a solo manager against items that accept requests and count them, and checks who ends up
 * soloed, muted or neither. The shared path is to shape the items with links, groups or a preset
 * mute, call the manager, then compare the text from states() and the solo count. Later tests
 * reach the same commands through notify(), through the two state values and through the command
 * manager. The preference for muting group sources is static, so the fixture resets it around each
 * test. The start-up test also writes to process-wide stores and cleans up after itself.
 */
#include <gtest/gtest.h>

#include <string>

#include "framework/app/Action.h"
#include "framework/app/CommandManager.h"
#include "framework/base/Dependencies.h"
#include "framework/base/HostClassRegistry.h"
#include "framework/base/Lists.h"
#include "framework/devices/SoloManager.h"
#include "framework/io/Defaults.h"
#include "framework/io/Message.h"
#include "framework/lists/Preferences.h"
#include "framework/views/values/Value.h"

namespace solo_manager_test {

// A channel-like item that does what it is told and counts it.
class Item : public PSoloableItem {
 public:
  // The name serves only the text built by states(); the manager finds items by pointer, so two
  // items may share a name.
  explicit Item(const char* name) : name(name) {}
  // Answers the requested state, which means the request is accepted. The counter goes up even
  // when the state does not change, so a test can prove that no call was made at all.
  bool applyMute(bool on) override {
    ++mutes;
    return on;
  }
  // The answer decides the outcome: the Stubborn item further down answers false here and stays
  // unsoloed.
  bool applySolo(bool on) override {
    ++solos;
    return on;
  }
  std::string name;
  int mutes = 0, solos = 0;
};

// "s" soloed, "m" muted, "-" neither, "sm" both, one letter group per item.
std::string states(std::initializer_list<const Item*> items) {
  std::string out;
  for (const Item* item : items) {
    // The space goes in front of each entry but the first, so expected strings have no trailing
    // blank, as in "A:s B:m".
    if (!out.empty()) out += ' ';
    std::string one;
    if (item->isSoloed()) one += 's';
    if (item->isMuted()) one += 'm';
    out += item->name + ":" + (one.empty() ? "-" : one);
  }
  return out;
}

// Gives each test a fresh manager with A to D already in its list and nothing soloed or muted.
// Items a test adds itself, or keeps out of the list, are its own locals.
class SoloTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FDependencies::instance();
    // The setting belongs to the class, not to the manager object, so a value left by another test
    // would still be in force here. TearDown resets it for the same reason.
    PSoloManager::setMuteGroupSources(false);
    for (Item* item : {&a, &b, &c, &d}) manager.addItem(item);
  }
  void TearDown() override { PSoloManager::setMuteGroupSources(false); }

  PSoloManager manager;
  Item a{"A"}, b{"B"}, c{"C"}, d{"D"};
};

TEST_F(SoloTest, AdditiveModeKeepsEarlierSolosAndExclusiveModeUnsolosThem) {
  // One row per mode: the mode, the states after a second solo, and the number of solos then
  // counted.
  struct Case {
    int32_t mode;
    const char* afterSecond;
    int32_t count;
  };
  const Case cases[] = {
      {PSoloManager::kAdditive, "A:s B:s C:m D:m", 2},
      {PSoloManager::kExclusive, "A:m B:s C:m D:m", 1},
  };
  for (const Case& c0 : cases) {
    SCOPED_TRACE(c0.mode);
    // Each row gets its own manager and items, so nothing soloed in the additive row reaches the
    // exclusive one. The fixture's manager is not used here.
    PSoloManager local;
    Item w{"A"}, x{"B"}, y{"C"}, z{"D"};
    for (Item* item : {&w, &x, &y, &z}) local.addItem(item);
    EXPECT_EQ(local.setSolo(&w, true, c0.mode), 1);
    // The first solo looks the same in both modes: the item is soloed and the other three are
    // muted. Only the second solo tells the modes apart.
    EXPECT_EQ(states({&w, &x, &y, &z}), "A:s B:m C:m D:m");
    EXPECT_EQ(local.setSolo(&x, true, c0.mode), 1);
    EXPECT_EQ(states({&w, &x, &y, &z}), c0.afterSecond);
    EXPECT_EQ(local.getSoloCount(), c0.count);
    // Clears the mutes the solo caused as well as the solos. With A and B soloed, the count goes
    // from 2 to 0 and C and D lose their "m".
    local.deactivateAllSolo();
    EXPECT_EQ(states({&w, &x, &y, &z}), "A:- B:- C:- D:-");
    EXPECT_EQ(local.getSoloCount(), 0);
  }
}

// The mode is set through the interface and then used by calls on the manager itself, which shows
// that both work on one stored default. It starts as additive. Once it is exclusive, soloing B
// turns A from soloed to muted.
TEST_F(SoloTest, ModeZeroTakesTheDefaultModeSetThroughTheInterface) {
  void* asked = nullptr;
  ASSERT_EQ(manager.queryInterface(ISoloManager::kIid, &asked), kResultOk);
  auto* face = static_cast<ISoloManager*>(asked);
  EXPECT_EQ(face->getDefaultSoloMode(), PSoloManager::kAdditive);
  face->setDefaultSoloMode(PSoloManager::kExclusive);
  manager.setSolo(&a, true, PSoloManager::kDefault);
  manager.setSolo(&b, true, PSoloManager::kDefault);
  EXPECT_EQ(states({&a, &b}), "A:m B:s");
  // Both answers are 1 because references taken through this interface are not counted up or down.
  // The manager is a plain member of the fixture, so a release must not destroy it.
  EXPECT_EQ(face->addRefThunk(), 1u);
  EXPECT_EQ(face->releaseThunk(), 1u);
}

// One solo spreads over links and groups: A brings B by link and C by group, so the count is 3.
// Unsoloing A alone takes it back to 0, so the manager must know which solos came from A.
TEST_F(SoloTest, UnsoloingTheStarterUnsolosEverythingThatSoloSwitchedOn) {
  // A feeds B along the signal path; A and C are one group.
  a.links[0] = {&b};
  b.links[1] = {&a};
  a.group = {&a, &c};
  c.group = {&a, &c};
  // Sets the bit on the item directly, past the manager, so this is a mute that existed before the
  // solo and has to survive it.
  d.setSoloStateBit(PSoloableItem::kMuted, true);  // muted before the solo
  manager.setSolo(&a, true, PSoloManager::kAdditive);
  EXPECT_EQ(states({&a, &b, &c, &d}), "A:s B:s C:s D:m");
  EXPECT_EQ(manager.getSoloCount(), 3);
  manager.setSolo(&a, false, PSoloManager::kAdditive);
  EXPECT_EQ(states({&a, &b, &c, &d}), "A:- B:- C:- D:m") << "D keeps its own mute";
  EXPECT_EQ(manager.getSoloCount(), 0);
}

// B and C are both linked to A, but only B is soloed with it, because C was muted beforehand.
// Afterwards C gets its mute back while D, muted only by the solo, is freed.
TEST_F(SoloTest, AnItemMutedBeforeTheSoloStaysOutOfALinkedSolo) {
  a.links[0] = {&b, &c};
  c.setSoloStateBit(PSoloableItem::kMuted, true);
  manager.setSolo(&a, true, PSoloManager::kAdditive);
  EXPECT_EQ(states({&a, &b, &c, &d}), "A:s B:s C:m D:m");
  manager.deactivateAllSolo();
  EXPECT_EQ(states({&a, &b, &c, &d}), "A:- B:- C:m D:-");
}

TEST_F(SoloTest, ALoopOfLinksEnds) {
  // B refuses to solo and the links run in a circle: the walk must still end.
  class Stubborn : public Item {
   public:
    using Item::Item;
    // Refusing matters for the loop: the item never becomes soloed, so a walk that stopped only at
    // soloed items would visit it again and again.
    bool applySolo(bool) override { return false; }
  } stubborn{"S"};
  manager.addItem(&stubborn);
  a.links[0] = {&stubborn};
  // The links lead back to A and to the item itself, and both groups hold the same pair, so each
  // route offers a way round in a circle.
  stubborn.links[0] = {&a, &stubborn};
  stubborn.group = {&a, &stubborn};
  a.group = {&a, &stubborn};
  // Still answers 1, since A itself was soloed; the refusal of a linked item does not fail the
  // call.
  EXPECT_EQ(manager.setSolo(&a, true, PSoloManager::kAdditive), 1);
  EXPECT_TRUE(a.isSoloed());
  EXPECT_FALSE(stubborn.isSoloed());
}

TEST_F(SoloTest, UnmuteAllWhileSoloedChangesNothingButTheStateValues) {
  a.setSoloStateBit(PSoloableItem::kMuted, true);
  manager.setSolo(&b, true, PSoloManager::kAdditive);
  EXPECT_EQ(states({&a, &b, &c, &d}), "A:m B:s C:m D:m");
  // B is left out of the sum because it is the soloed item. The comparison shows that applyMute is
  // not even called on the others, which equal states alone would not prove.
  const int mutesBefore = a.mutes + c.mutes + d.mutes;
  // Both values are switched off by hand, against the real state, so finding them on again can
  // only come from the refresh in unmuteAll().
  manager.getMuteStateValue()->setEnabled(false);
  manager.getSoloStateValue()->setEnabled(false);
  manager.unmuteAll();
  EXPECT_EQ(states({&a, &b, &c, &d}), "A:m B:s C:m D:m");
  EXPECT_EQ(a.mutes + c.mutes + d.mutes, mutesBefore);
  EXPECT_TRUE(manager.getMuteStateValue()->isEnabled()) << "the state values are refreshed";
  EXPECT_TRUE(manager.getSoloStateValue()->isEnabled());

  // With the solo gone, A falls back to its own earlier mute, so the mute value stays on while the
  // solo value goes off. Only now does unmuteAll() clear A.
  manager.deactivateAllSolo();
  EXPECT_EQ(states({&a, &b, &c, &d}), "A:m B:- C:- D:-") << "the mute before the solo returns";
  EXPECT_FALSE(manager.getSoloStateValue()->isEnabled());
  EXPECT_TRUE(manager.getMuteStateValue()->isEnabled());
  manager.unmuteAll();
  EXPECT_EQ(states({&a, &b, &c, &d}), "A:- B:- C:- D:-");
  EXPECT_FALSE(manager.getMuteStateValue()->isEnabled());
}

// Such an item can be muted, shows in the mute state and is freed by unmuteAll(), but setSolo()
// answers 0 for it just as for an item that was never added.
TEST_F(SoloTest, MuteOnlyItemsTakePartInUnmuteAllAndTheMuteState) {
  Item extra{"X"};
  manager.addMuteOnlyItem(&extra);
  manager.setMute(&extra, true);
  EXPECT_TRUE(extra.isMuted());
  EXPECT_TRUE(manager.getMuteStateValue()->isEnabled());
  EXPECT_EQ(manager.setSolo(&extra, true, PSoloManager::kAdditive), 0)
      << "a mute-only item is not soloable";
  manager.unmuteAll();
  EXPECT_FALSE(extra.isMuted());
  EXPECT_FALSE(manager.getMuteStateValue()->isEnabled());
}

TEST_F(SoloTest, SoloingAnItemOutsideTheListAnswersZeroAndChangesNothing) {
  Item stranger{"X"};
  EXPECT_EQ(manager.setSolo(&stranger, true, PSoloManager::kAdditive), 0);
  EXPECT_EQ(states({&stranger, &a, &b}), "X:- A:- B:-");
  // The sum covers the calls as well as the states: the stranger was not asked to solo, and A and
  // B were not asked to mute.
  EXPECT_EQ(stranger.solos + a.mutes + b.mutes, 0);
  EXPECT_EQ(manager.getSoloCount(), 0);
}

// Uses setMute() both without and with a running solo. Without one it mutes A and its group
// partner B. With C soloed, unmuting D solos it and muting D unsolos it, so the count ends at 1
// for C alone.
TEST_F(SoloTest, MuteWhileSoloedSolosOrUnsolosAndGroupsFollow) {
  a.group = {&a, &b};
  b.group = {&a, &b};
  manager.setMute(&a, true);
  EXPECT_EQ(states({&a, &b, &c}), "A:m B:m C:-") << "the group follows";
  manager.setMute(&a, false);
  EXPECT_EQ(states({&a, &b, &c}), "A:- B:- C:-");

  manager.setSolo(&c, true, PSoloManager::kAdditive);
  EXPECT_EQ(states({&c, &d}), "C:s D:m");
  manager.setMute(&d, false);
  EXPECT_EQ(states({&c, &d}), "C:s D:s") << "unmuting during a solo solos";
  manager.setMute(&d, true);
  EXPECT_EQ(states({&c, &d}), "C:s D:m") << "muting during a solo unsolos";
  EXPECT_EQ(manager.getSoloCount(), 1);
}

TEST_F(SoloTest, GroupSourcesAreMutedOnlyWithThePreference) {
  Item source{"S"};
  manager.addItem(&source);
  a.groupSources = {&source};
  manager.setMute(&a, true);
  EXPECT_FALSE(source.isMuted());
  // A is unmuted first, so the second setMute() starts from the same state as the first and only
  // the preference differs.
  manager.setMute(&a, false);
  PSoloManager::setMuteGroupSources(true);
  manager.setMute(&a, true);
  EXPECT_TRUE(source.isMuted());
}

TEST_F(SoloTest, ListeningIsSoloSafeAndLeavingItMutesTheItemWhileTheSoloGoesOn) {
  manager.setSolo(&a, true, PSoloManager::kAdditive);
  EXPECT_EQ(states({&a, &b}), "A:s B:m");
  // B is neither soloed nor muted while solo safe, so it stays audible beside A. When it leaves
  // that state the running solo takes hold of it again and it is muted like C.
  EXPECT_EQ(manager.setSolo(&b, true, PSoloManager::kSoloSafe), 1);
  EXPECT_TRUE(b.isSoloSafe());
  EXPECT_EQ(states({&a, &b}), "A:s B:-");
  manager.setSolo(&b, false, PSoloManager::kSoloSafe);
  EXPECT_FALSE(b.isSoloSafe());
  EXPECT_EQ(states({&a, &b, &c}), "A:s B:m C:m");
  EXPECT_EQ(manager.getSoloCount(), 1) << "A's solo is still counted";
  manager.setSolo(&a, false, PSoloManager::kAdditive);
  EXPECT_EQ(states({&a, &b, &c}), "A:- B:- C:-");
}

// Covers the answers of notify(): 1 for a known command in "Edit", 0 for another command, category
// or message, and -1 when a command message carries no "Action" object.
TEST_F(SoloTest, CommandsAnswerWhateverTheStateAndInterpretRunsThem) {
  struct Case {
    const char* message;
    const char* category;
    const char* name;
    int answer;
  };
  const Case cases[] = {
      {"CanInterpret", "Edit", "Deactivate All Solo", 1},
      {"CanInterpret", "Edit", "Unmute All", 1},
      {"CanInterpret", "Edit", "Undo", 0},
      {"CanInterpret", "File", "Unmute All", 0},
      {"Interpret", "View", "Deactivate All Solo", 0},
  };
  // A solo has to be running while the table is asked, otherwise a question that wrongly ran the
  // command would go unnoticed.
  manager.setSolo(&a, true, PSoloManager::kAdditive);
  for (const Case& c0 : cases) {
    SCOPED_TRACE(std::string(c0.message) + " " + c0.name);
    GAction action(c0.category, c0.name);
    FMessage message(c0.message);
    message.setObject("Action", &action, false);
    EXPECT_EQ(manager.notify(message), c0.answer);
  }
  EXPECT_TRUE(a.isSoloed()) << "asking runs nothing";
  for (const char* name : {"Interpret", "CanInterpret"}) {
    FMessage bare(name);
    EXPECT_EQ(manager.notify(bare), -1);
  }
  FMessage other("Something");
  EXPECT_EQ(manager.notify(other), 0);

  // The same action that was only asked about above is now sent with "Interpret", which runs it
  // and clears the solo.
  GAction deactivate("Edit", "Deactivate All Solo");
  FMessage interpret("Interpret");
  interpret.setObject("Action", &deactivate, false);
  EXPECT_EQ(manager.notify(interpret), 1);
  EXPECT_EQ(states({&a, &b}), "A:- B:-");
}

// Each state value has the manager as its target and a tag of its own. Setting it with updates on
// comes back to the manager, which picks the command by the tag: unmute for one, end the solos for
// the other.
TEST_F(SoloTest, PressingAStateValueRunsItsCommand) {
  manager.setMute(&c, true);
  UValue* mute = manager.getMuteStateValue();
  EXPECT_EQ(mute->getTargetObject(), &manager);
  EXPECT_EQ(mute->getTag(), PSoloManager::kMuteStateTag);
  mute->setValueUpdating(1, true);
  EXPECT_FALSE(c.isMuted());

  manager.setSolo(&a, true, PSoloManager::kAdditive);
  UValue* solo = manager.getSoloStateValue();
  EXPECT_EQ(solo->getTag(), PSoloManager::kSoloStateTag);
  solo->setValueUpdating(1, true);
  EXPECT_FALSE(a.isSoloed());
  EXPECT_EQ(manager.getSoloCount(), 0);
}

TEST(SoloManager, WithoutItemsTheCommandsOnlyRefreshTheStateValues) {
  FDependencies::instance();
  PSoloManager manager;
  manager.getMuteStateValue()->setEnabled(true);
  manager.getSoloStateValue()->setEnabled(true);
  manager.unmuteAll();
  EXPECT_FALSE(manager.getMuteStateValue()->isEnabled());
  // Switched on a second time because unmuteAll() refreshes both values, as an earlier test shows.
  // Without this the last check would not depend on deactivateAllSolo().
  manager.getSoloStateValue()->setEnabled(true);
  manager.deactivateAllSolo();
  EXPECT_FALSE(manager.getSoloStateValue()->isEnabled());
  EXPECT_EQ(manager.getSoloCount(), 0);
}

// The order counts: the preference manager exists and the value 1 is stored before startUp(),
// which reads the one and registers with the other. After shutDown() the command manager finds
// nobody to run "Unmute All".
TEST(SoloManager, StartUpReadsThePreferenceRegistersTheCommandsAndTheHandler) {
  FDependencies::instance();
  GPreferenceManager preferences;
  FDefaultPool::global().getGroup(PSoloManager::kPreferenceGroup, 0, true)->setInt(
      PSoloManager::kPreferenceKey, 1);
  ASSERT_TRUE(PSoloManager::startUp());
  EXPECT_TRUE(PSoloManager::isMuteGroupSources()) << "the stored value is taken";
  const char* path[] = {PSoloManager::kPreferenceGroup, nullptr};
  CmLinkedList found;
  EXPECT_TRUE(preferences.collect(path, found));
  EXPECT_EQ(found.getCount(), 1);

  GCommandManager& commands = GCommandManager::get();
  EXPECT_NE(commands.findCommand("Edit", "Deactivate All Solo"), nullptr);
  EXPECT_NE(commands.findCommand("Edit", "Unmute All"), nullptr);
  GAction unmute("Edit", "Unmute All");
  EXPECT_TRUE(commands.canInterpret(&unmute));
  PSoloManager::shutDown();
  EXPECT_FALSE(commands.canInterpret(&unmute)) << "the handler left at exit";

  PSoloManager::registerHostClasses();
  FUnknown* made = createHostObject(ISoloManager::kIid);
  // The host class hands out the interface of the one shared manager instead of making a new
  // object. The cast is needed to compare the same base pointer.
  EXPECT_EQ(made, static_cast<ISoloManager*>(&PSoloManager::instance()));
  // The stored group and the static flag outlive this test, so both are put back.
  FDefaultPool::global().removeGroup(PSoloManager::kPreferenceGroup, 0);
  PSoloManager::setMuteGroupSources(false);
}

}  // namespace solo_manager_test
