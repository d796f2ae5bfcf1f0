/*
 * Checks CmRef, a holder that owns one reference to a CmObject, against the object's own count and
 * a counter of deletions. Holders are made by adopt, which takes over a reference the caller has,
 * or by retain, which adds one; the tests then move, assign, detach or reset them. After such
 * steps getRefCount shows how many references are left, and gDeleted shows whether the object died
 * at the right moment.
 */
#include <gtest/gtest.h>

#include <utility>

#include "framework/base/Object.h"
#include "framework/base/Ref.h"

namespace ref_test {

// Counts deleted Counted objects; RefTest::SetUp clears it, so tests that read it must use that
// fixture.
int gDeleted = 0;

class Counted : public CmObject {
 public:
  ~Counted() override { ++gDeleted; }
};

class CountedChild : public Counted {};

class RefTest : public ::testing::Test {
 protected:
  void SetUp() override { gDeleted = 0; }
};

TEST_F(RefTest, AdoptTakesOverTheReferenceAndRetainAddsOne) {
  auto* object = new Counted;  // count 1, ours
  {
    CmRef<Counted> retained = CmRef<Counted>::retain(object);
    EXPECT_EQ(object->getRefCount(), 2);
    EXPECT_EQ(retained.get(), object);
    {
      CmRef<Counted> adopted = CmRef<Counted>::adopt(object);  // ours goes to the holder
      // Still 2: adopt moved our reference into the holder. Leaving the inner scope drops the
      // count to 1, leaving the outer one to 0.
      EXPECT_EQ(object->getRefCount(), 2);
      EXPECT_EQ(adopted.get(), object);
    }
    EXPECT_EQ(object->getRefCount(), 1);
    EXPECT_EQ(gDeleted, 0);
  }
  EXPECT_EQ(gDeleted, 1);
}

TEST_F(RefTest, NullHoldersReleaseNothing) {
  CmRef<Counted> empty;
  CmRef<Counted> fromNull = nullptr;
  CmRef<Counted> adoptedNull = CmRef<Counted>::adopt(nullptr);
  CmRef<Counted> retainedNull = CmRef<Counted>::retain(nullptr);
  // For a null holder detach answers null and reset does nothing, so the loop ends without a
  // deletion.
  for (CmRef<Counted>* ref : {&empty, &fromNull, &adoptedNull, &retainedNull}) {
    EXPECT_FALSE(*ref);
    EXPECT_EQ(ref->get(), nullptr);
    EXPECT_EQ(ref->detach(), nullptr);
    ref->reset();
  }
  CmRef<Counted> moved = std::move(empty);
  EXPECT_FALSE(moved);
  EXPECT_EQ(gDeleted, 0);
}

TEST_F(RefTest, MovesCarryTheOneReference) {
  auto* object = new Counted;
  CmRef<Counted> first = CmRef<Counted>::adopt(object);
  CmRef<Counted> second = std::move(first);  // move construction
  EXPECT_FALSE(first);
  EXPECT_EQ(second.get(), object);
  EXPECT_EQ(object->getRefCount(), 1);

  CmRef<Counted> third;
  third = std::move(second);  // move assignment into a null holder
  EXPECT_FALSE(second);
  EXPECT_EQ(object->getRefCount(), 1);

  CmRef<CmObject> base = std::move(third);  // to a holder of the base class
  EXPECT_FALSE(third);
  EXPECT_EQ(base.get(), object);
  EXPECT_EQ(object->getRefCount(), 1);
  EXPECT_EQ(gDeleted, 0);
  base.reset();
  EXPECT_FALSE(base);
  EXPECT_EQ(gDeleted, 1);
}

TEST_F(RefTest, AssignmentReleasesWhatTheHolderHadAndKeepsWhatItGets) {
  auto* kept = new Counted;
  auto* replaced = new Counted;
  replaced->addRef();  // a second reference, so we can read its count afterwards
  CmRef<Counted> holder = CmRef<Counted>::adopt(replaced);
  holder = CmRef<Counted>::retain(kept);
  EXPECT_EQ(replaced->getRefCount(), 1);
  EXPECT_EQ(kept->getRefCount(), 2);
  EXPECT_EQ(holder.get(), kept);

  CmRef<CmObject> base = CmRef<CmObject>::retain(replaced);
  // The assignment drops the reference base held on replaced, from 2 back to 1. The CountedChild
  // then has base as its only owner and dies at the reset below.
  base = CmRef<CountedChild>::adopt(new CountedChild);  // from a holder of a derived class
  EXPECT_EQ(replaced->getRefCount(), 1);
  EXPECT_TRUE(base->isKindOf("CmObject"));

  holder = nullptr;
  EXPECT_FALSE(holder);
  EXPECT_EQ(kept->getRefCount(), 1);
  EXPECT_EQ(gDeleted, 0);
  base.reset();
  EXPECT_EQ(gDeleted, 1);
  kept->release();
  replaced->release();
  // One CountedChild, then kept and replaced: three deletions.
  EXPECT_EQ(gDeleted, 3);
}

TEST_F(RefTest, SelfMoveKeepsTheReference) {
  auto* object = new Counted;
  // The extra reference keeps the object alive and readable even if the self-move dropped the
  // holder's one.
  object->addRef();
  CmRef<Counted> holder = CmRef<Counted>::adopt(object);
  CmRef<Counted>& same = holder;  // through a reference, as a container shuffle would
  holder = std::move(same);
  EXPECT_EQ(holder.get(), object);
  EXPECT_EQ(object->getRefCount(), 2);

  CmRef<Counted> empty;
  CmRef<Counted>& sameEmpty = empty;
  empty = std::move(sameEmpty);
  EXPECT_FALSE(empty);

  holder.reset();
  EXPECT_EQ(object->getRefCount(), 1);
  object->release();
  EXPECT_EQ(gDeleted, 1);
}

TEST_F(RefTest, DetachHandsTheReferenceToTheCaller) {
  auto* object = new Counted;
  CmRef<Counted> holder = CmRef<Counted>::adopt(object);
  Counted* taken = holder.detach();
  EXPECT_EQ(taken, object);
  EXPECT_FALSE(holder);
  EXPECT_EQ(object->getRefCount(), 1);
  // After detach the holder owns nothing, so this reset must leave the object alone.
  holder.reset();
  EXPECT_EQ(gDeleted, 0);
  taken->release();
  EXPECT_EQ(gDeleted, 1);
}

TEST_F(RefTest, ArrowAndStarReachTheHeldObject) {
  CmRef<Counted> holder = CmRef<Counted>::adopt(new Counted);
  EXPECT_EQ(holder->getRefCount(), 1);
  EXPECT_EQ((*holder).getRefCount(), 1);
  EXPECT_EQ(&*holder, holder.get());
}

// A holder handed back from a function and stored keeps exactly one reference throughout.
CmRef<Counted> makeCounted() { return CmRef<Counted>::adopt(new Counted); }

TEST_F(RefTest, AHolderReturnedAndStoredKeepsOneReference) {
  struct Keeper {
    CmRef<Counted> kept;
  } keeper{makeCounted()};
  EXPECT_EQ(keeper.kept->getRefCount(), 1);
  // Moving the member out leaves keeper null, so when both leave scope only other releases the
  // object.
  Keeper other{std::move(keeper.kept)};
  EXPECT_EQ(other.kept->getRefCount(), 1);
  EXPECT_FALSE(keeper.kept);
  EXPECT_EQ(gDeleted, 0);
}

}  // namespace ref_test
