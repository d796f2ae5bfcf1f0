/*
 * Tests values that stand in for other values, and a key search that jumps through rows by typed
 * prefix. The value tests attach a recorder, change or swap the source behind a value, and compare
 * the recorded hints before and after deliverDeferred() runs the pending announcements. Several
 * tests call it first so that nothing left from earlier work is counted. Reference counts at the
 * end show who still holds a source. The key search test supplies its own rows, clock and idle
 * receivers, so time passes only when the test adds to it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "framework/base/Dependencies.h"
#include "framework/base/Text.h"
#include "framework/controls/ValueProxy.h"
#include "framework/io/Message.h"
#include "framework/views/tests/ValueFixtures.h"
#include "framework/views/values/ValueKinds.h"

namespace value_proxy_tests {

using value_fixtures::deliverDeferred;
using value_fixtures::textOf;
using Recorder = value_fixtures::DependantLog;

TEST(UValueProxy, WithoutSourceAnswersTheDefaults) {
  UValueProxy proxy;
  EXPECT_EQ(proxy.getTag(), -1);
  EXPECT_EQ(proxy.getMin(), 0);
  EXPECT_EQ(proxy.getMax(), 1);
  EXPECT_TRUE(proxy.isStepExact());
  // With no source the answer is 0 even though getMax() says 1, so 5 is not cut to the maximum
  // here.
  EXPECT_EQ(proxy.clamp(5), 0);
  proxy.setValue(1);
  EXPECT_EQ(proxy.getValue(), 0);
  EXPECT_FALSE(proxy.isEnabled());
  EXPECT_FALSE(proxy.resetToDefault());
  EXPECT_EQ(proxy.getNormalized(), 0.f);
  void* other = nullptr;
  EXPECT_EQ(proxy.queryInterface(IValueDecimals::kIid, &other), kNoInterface);
}

TEST(UValueProxy, ForwardsAndFollowsItsSource) {
  Recorder target;
  auto* source = new UIntDefValue(0, 10, 4);
  source->setTarget(&target, 9, false);
  UValueProxy proxy(source);
  EXPECT_EQ(proxy.getTargetObject(), &target);
  EXPECT_EQ(proxy.getTag(), 9);
  proxy.setValue(7);
  EXPECT_EQ(source->getValue(), 7);
  EXPECT_EQ(textOf(proxy), "7");
  EXPECT_TRUE(proxy.resetToDefault());
  EXPECT_EQ(proxy.getValue(), 4);
  proxy.setTag(3);
  EXPECT_EQ(source->getTag(), 3);
  void* decimals = nullptr;
  auto* floating = new UFloatValue(0, 1);
  proxy.setSource(floating);
  EXPECT_EQ(proxy.getTargetObject(), nullptr) << "the new source's target";
  ASSERT_EQ(proxy.queryInterface(IValueDecimals::kIid, &decimals), kResultOk)
      << "queries it does not answer go to the source";
  // Gives back the reference that came with the successful query. The proxy's own hold on the
  // floating source is separate from it.
  static_cast<IValueDecimals*>(decimals)->releaseThunk();
  floating->release();
  source->release();

  // A source without target writes through to the proxy's own target.
  proxy.setTarget(&target, 2, false);
  // The same recorder already took hints from the first source, so it is emptied before the single
  // write is counted.
  target.hints.clear();
  proxy.writeValue(1);
  ASSERT_EQ(target.hints.size(), 1u);
  EXPECT_EQ(target.lastSender, &proxy);
  deliverDeferred();
}

TEST(UValueProxy, ExchangingAnnouncesOnlyRealChanges) {
  deliverDeferred();
  Recorder target, dependant;
  auto* source = new UIntValue(0, 3);
  UValueProxy proxy(source);
  proxy.addDependent(&dependant);
  proxy.setSource(source);
  EXPECT_TRUE(dependant.hints.empty()) << "nothing differed";
  // Changes the source behind the proxy's back. Setting the same source again must then announce
  // once, since the tag is now 5.
  source->setTarget(&target, 5, false);
  proxy.setSource(source);
  EXPECT_EQ(dependant.hints.size(), 1u) << "the tag changed";
  EXPECT_EQ(proxy.getTag(), 5);

  // A change of the source reaches the proxy's dependants through the deferred queue, so the count
  // stays at 1 until the delivery below.
  source->setValue(2);
  EXPECT_EQ(dependant.hints.size(), 1u);
  deliverDeferred();
  EXPECT_EQ(dependant.hints.size(), 2u) << "the source's change passed on";

  // Sends the destruction notice by hand while the source is still alive. That way its reference
  // count can be read afterwards: 1 is the test's own.
  proxy.update(source, UValue::kHintDestroyed);
  EXPECT_EQ(proxy.getSource(), nullptr);
  EXPECT_EQ(source->getRefCount(), 1) << "the proxy's reference went with it";
  source->release();
  proxy.removeDependent(&dependant);
}

TEST(UValueProxy, FinalSourceFollowsTheChain) {
  auto* real = new UIntValue(0, 1);
  auto* inner = new UValueProxy(real);
  UValueProxy outer(inner);
  EXPECT_EQ(outer.getFinalSource(), real);
  // Both local references go while outer still exists, so the chain is now held by the proxies
  // alone.
  inner->release();
  real->release();
}

// Readers on the UI thread never see a half-exchanged source while another thread swaps it.
TEST(UValueProxy, SourceSwapsFromASecondThreadAreWhole) {
  deliverDeferred();
  auto* three = new UIntValue(0, 10);
  three->setValue(3);
  auto* seven = new UIntValue(0, 10);
  seven->setValue(7);
  // Runs what the two setValue calls left pending, before the dependant is attached and starts
  // counting.
  deliverDeferred();
  auto* proxy = new UValueProxy(three);
  Recorder dependant;
  proxy->addDependent(&dependant);

  constexpr int kSwaps = 20000;
  std::atomic<bool> started{false}, done{false};
  std::thread swapper([&] {
    started = true;
    // Even rounds set seven and odd rounds set three. The last round is 19999, so three is the
    // source the checks after the join expect.
    for (int i = 0; i < kSwaps; ++i) proxy->setSource(i % 2 ? three : seven);
    done = true;
  });
  while (!started) std::this_thread::yield();
  int reads = 0, wrong = 0;
  // Reads at least once even if the swapper finishes before this loop starts.
  while (!done || reads == 0) {
    int32_t v = proxy->getValue();
    std::string text = textOf(*proxy);
    // The number and the text are each checked against both sources but not against each other,
    // because a swap may fall between the two calls.
    if ((v != 3 && v != 7) || (text != "3" && text != "7")) ++wrong;
    ++reads;
  }
  swapper.join();
  EXPECT_EQ(wrong, 0) << "of " << reads << " reads";
  EXPECT_TRUE(dependant.hints.empty()) << "the other thread's announcements wait for the loop";
  deliverDeferred();
  // All 20000 swaps end up as one announcement.
  EXPECT_EQ(dependant.hints.size(), 1u);
  EXPECT_EQ(proxy->getSource(), three);
  // One reference is the test's and one the proxy's. The swapped-out source below is back to the
  // test's alone.
  EXPECT_EQ(three->getRefCount(), 2);
  EXPECT_EQ(seven->getRefCount(), 1);
  proxy->removeDependent(&dependant);
  proxy->release();
  EXPECT_EQ(three->release(), 0);
  EXPECT_EQ(seven->release(), 0);
}

TEST(UAliasValue, KeepsItsOwnTargetAndTag) {
  deliverDeferred();
  Recorder sourceTarget, aliasTarget, dependant;
  auto* source = new UIntValue(0, 5);
  source->setTarget(&sourceTarget, 1, false);
  UAliasValue alias(nullptr);
  alias.setTarget(&aliasTarget, 2, false);
  alias.addDependent(&dependant);
  alias.setSource(source);
  EXPECT_EQ(dependant.hints.size(), 1u) << "a new source is announced";
  alias.setSource(source);
  EXPECT_EQ(dependant.hints.size(), 1u) << "the same one is not";
  EXPECT_EQ(alias.getTargetObject(), &aliasTarget);
  EXPECT_EQ(alias.getTag(), 2);
  alias.setTag(6);
  EXPECT_EQ(source->getTag(), 1);
  // Changes the target of the source through the alias. The alias keeps its own tag 6 and is not
  // given the 8.
  alias.setSourceTarget(&aliasTarget, 8);
  EXPECT_EQ(source->getTargetObject(), &aliasTarget);
  EXPECT_EQ(alias.getTag(), 6);
  alias.setValue(4);
  EXPECT_EQ(source->getValue(), 4);
  deliverDeferred();
  EXPECT_EQ(dependant.hints.size(), 2u);
  alias.update(source, UValue::kHintDestroyed);
  EXPECT_EQ(alias.getSource(), nullptr);
  EXPECT_EQ(source->release(), 0);
  alias.removeDependent(&dependant);
  deliverDeferred();
}

TEST(UValueSelector, PicksItsSourceByIndex) {
  deliverDeferred();
  auto* a = new UIntValue(0, 10);
  a->setValue(1);
  auto* b = new UIntValue(0, 10);
  b->setValue(2);
  auto* selector = new UValueSelector;
  selector->addValue(a);
  selector->addValue(b);
  // The index range follows the number of values: two values give 0 to 1.
  EXPECT_EQ(selector->getIndex()->getMax(), 1);
  selector->getIndex()->setValue(1);
  deliverDeferred();
  EXPECT_EQ(selector->getSource(), b);
  EXPECT_EQ(selector->getValue(), 2);
  auto* copy = static_cast<UValueSelector*>(selector->clone());
  EXPECT_EQ(copy->getIndex(), selector->getIndex()) << "copies share the index";
  EXPECT_EQ(copy->getSource(), b);
  // Moves both selectors, since the clone uses the same index object. The switch shows after the
  // deferred delivery.
  selector->getIndex()->setValue(0);
  deliverDeferred();
  EXPECT_EQ(selector->getSource(), a);
  EXPECT_EQ(copy->getSource(), a);
  copy->release();
  selector->release();
  // A result of 0 shows that neither selector nor clone kept a reference.
  EXPECT_EQ(a->release(), 0);
  EXPECT_EQ(b->release(), 0);
  deliverDeferred();
}

// Rows of a list view with a current row.
class Rows : public UTypeAheadSource {
 public:
  // At least one row is needed, because the first text reads the current row and the next one
  // divides by the row count.
  explicit Rows(std::vector<std::string> rows) : rows_(std::move(rows)) {}
  const char* firstTypeAheadText(int32_t& position, void*& context) override {
    position = current;
    context = this;
    return rows_[size_t(current)].c_str();
  }
  // Steps on with wrap-around: with three rows, position 2 is followed by (2 + 1) % 3 = 0.
  const char* nextTypeAheadText(int32_t& position, void*) override {
    position = (position + 1) % int32_t(rows_.size());
    return rows_[size_t(position)].c_str();
  }
  // A negative position ends the search without moving the current row.
  void selectTypeAheadRow(int32_t position, void*) override {
    if (position >= 0) current = position;
    ++ended;
  }
  int32_t current = 0;
  int ended = 0;

 private:
  std::vector<std::string> rows_;
};

// Counts joins and leaves without keeping the receivers, so the test has to send the idle messages
// itself.
class IdleList : public UIdleReceivers {
 public:
  void addIdleReceiver(CmObject*) override { ++joined; }
  void removeIdleReceiver(CmObject*) override { ++left; }
  int joined = 0;
  int left = 0;
};

TEST(UKeySelector, TypeAheadWithAnInjectedClock) {
  Rows rows({"Apple", "Avocado", "Banana"});
  IdleList idle;
  UIdleReceivers::install(&idle);
  uint32_t now = 5000;
  // The clock reads now by reference, so adding to now moves the selector's time.
  UKeySelector selector(&rows, [&now] { return now; });
  FMessage tick("Idle");

  EXPECT_TRUE(selector.onKeyDown('a', 0));
  EXPECT_EQ(rows.current, 1) << "an empty prefix searches from the next row";
  EXPECT_EQ(idle.joined, 1);
  now += 400;
  EXPECT_TRUE(selector.onKeyDown('V', 0));
  EXPECT_EQ(rows.current, 1) << "a prefix searches from the current row";
  EXPECT_EQ(selector.getPrefix(), "av");
  EXPECT_EQ(idle.joined, 1);
  EXPECT_FALSE(selector.onKeyDown('z', 0));
  EXPECT_EQ(rows.current, 1);
  EXPECT_EQ(selector.getPrefix(), "av") << "no match leaves the prefix";

  // The last matching key came at 5400. The tick at 6400 keeps the prefix and the one at 6401
  // drops it.
  now += 1000;
  EXPECT_EQ(selector.notify(tick), 1);
  EXPECT_EQ(selector.getPrefix(), "av") << "exactly one second still counts";
  now += 1;
  EXPECT_EQ(selector.notify(tick), 1);
  EXPECT_TRUE(selector.getPrefix().empty());
  EXPECT_FALSE(selector.isSearching());
  EXPECT_EQ(idle.left, 1);

  EXPECT_TRUE(selector.onKeyDown('a', 0));
  EXPECT_EQ(rows.current, 0) << "a fresh search wraps round to Apple";
  EXPECT_FALSE(selector.onKeyDown('b', 4));
  EXPECT_TRUE(selector.getPrefix().empty()) << "a key with modifiers ends the search";
  EXPECT_EQ(idle.left, 2);
  EXPECT_FALSE(selector.onKeyDown('\r', 0));
  FMessage other("Timer");
  EXPECT_EQ(selector.notify(other), 0);

  Rows single({"Apple"});
  UKeySelector alone(&single, [&now] { return now; });
  EXPECT_FALSE(alone.onKeyDown('a', 0)) << "the current row alone is no match";
  // The list lives on this stack frame and must be uninstalled before it goes.
  UIdleReceivers::install(nullptr);
}

}  // namespace value_proxy_tests
