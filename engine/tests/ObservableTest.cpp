#include "KernelFixtures.h"

#include "engine/kernel/Connectable.h"
#include "engine/kernel/Observable.h"

#include <gtest/gtest.h>

#include <vector>

namespace observable_test {

using kt::Recorder;

struct HoldCase {
  const char* what;
  std::vector<int> heldCodes;  // sent while holding
  std::vector<int> expected;   // received once the hold ends
};

class ObservableHold : public ::testing::TestWithParam<HoldCase> {};

TEST_P(ObservableHold, EndingTheHoldSendsOnlyTheLastHeldCodeOnce) {
  Observable subject;
  Recorder recorder;
  subject.addObserver(&recorder);
  subject.setHolding(true);
  for (int code : GetParam().heldCodes) subject.notify(code);
  EXPECT_TRUE(recorder.codes.empty());
  subject.setHolding(false);
  EXPECT_EQ(recorder.codes, GetParam().expected);
  EXPECT_FALSE(subject.isPending());
}

INSTANTIATE_TEST_SUITE_P(Cases, ObservableHold,
                         ::testing::Values(HoldCase{"three codes", {1, 8, 1}, {1}},
                                           HoldCase{"last one wins", {1, 8}, {8}},
                                           HoldCase{"nothing held", {}, {}}));

TEST(Observable, NotifiesInRegistrationOrderAndRemovesOnlyTheFirstOccurrence) {
  Observable subject;
  Recorder a, b;
  subject.addObserver(&a);
  subject.addObserver(&b);
  subject.addObserver(&a);
  subject.notify(4);
  EXPECT_EQ(a.codes, (std::vector<int>{4, 4}));
  EXPECT_EQ(b.codes, (std::vector<int>{4}));

  subject.removeObserver(&a);
  subject.notify(5);
  EXPECT_EQ(a.codes.size(), 3u);  // still listed once
  ASSERT_EQ(subject.getObservers().size(), 2u);
  EXPECT_EQ(subject.getObservers()[0], &b);
}

TEST(Observable, ObserverAddedDuringTheWalkIsCalledInTheSameWalk) {
  Observable subject;
  Recorder late;
  struct Adder : Observer {
    Observable* subject;
    Observer* late;
    void update(Observable*, int) override {
      if (late) subject->addObserver(late);
      late = nullptr;
    }
  } adder;
  adder.subject = &subject;
  adder.late = &late;
  subject.addObserver(&adder);
  subject.notify(1);
  EXPECT_EQ(late.codes, (std::vector<int>{1}));
}

TEST(Observable, NotifyWithoutObserversClearsPending) {
  Observable subject;
  subject.setHolding(true);
  subject.notify(8);
  EXPECT_TRUE(subject.isPending());
  EXPECT_EQ(subject.getPendingCode(), 8);
  subject.setHolding(false);
  EXPECT_FALSE(subject.isPending());
}

TEST(Connectable, SetNameCountsAndNotifiesEvenWhenUnchanged) {
  ADspConnectable pin(nullptr, "Mono In", true);
  Recorder recorder;
  pin.addObserver(&recorder);
  pin.setName("Mono In");
  pin.setName("Left");
  EXPECT_EQ(pin.getName(), "Left");
  EXPECT_EQ(pin.getChangeCount(), 2);
  EXPECT_EQ(recorder.codes, (std::vector<int>{NotifyCode::NameChanged, NotifyCode::NameChanged}));
}

}  // namespace observable_test
