// GSelectionList: membership, refused duplicates, the viewer's update (selection, 1) once per
// delivery of deferred changes, and one update for a batch made with notices off.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "framework/base/Dependencies.h"
#include "framework/base/MetaClass.h"
#include "framework/base/String.h"
#include "framework/editing/Registration.h"
#include "framework/editing/Selection.h"
#include "framework/views/View.h"

namespace selection_list_tests {

// Checks a selection list against a view that records each update() it receives, with its sender
// and hint. Changes to the list are queued in the shared FDependencies object and reach the view
// when deliver() flushes it, so the tests change the list, deliver, and count what was heard. With
// notices off nothing is queued, and switching them on again tells the view directly. The fixture
// owns the four items, because the list does not reference them.
class ListeningView : public UView {
 public:
  void update(CmObject* sender, int32_t hint) override { heard.push_back({sender, hint}); }
  struct Heard {
    CmObject* sender;
    int32_t hint;
  };
  std::vector<Heard> heard;
};

class SelectionList : public ::testing::Test {
 protected:
  void SetUp() override {
    // The queue is shared by the whole process; emptying it keeps changes from an earlier test out
    // of this one's counts.
    FDependencies::instance()->flushDeferred(nullptr);
    for (auto& item : items_) item = new CmString("item");
  }
  void TearDown() override {
    // Anything still queued is delivered while the view and the items exist; the items are
    // released after that.
    FDependencies::instance()->flushDeferred(nullptr);
    for (CmObject* item : items_) item->release();
  }
  void deliver() { FDependencies::instance()->flushDeferred(nullptr); }

  ListeningView view_;
  CmObject* items_[4] = {};
};

TEST_F(SelectionList, ADuplicateAddIsRefused) {
  GSelectionList selection(&view_);
  EXPECT_TRUE(selection.add(items_[0]));
  EXPECT_TRUE(selection.add(items_[1]));
  EXPECT_FALSE(selection.add(items_[0]));
  EXPECT_FALSE(selection.add(nullptr));
  EXPECT_EQ(selection.getCount(), 2);
  EXPECT_EQ(selection.getList().getCount(), 2);
  EXPECT_EQ(items_[0]->getRefCount(), 1) << "the list holds no references";
  EXPECT_TRUE(selection.contains(items_[1]));
  EXPECT_FALSE(selection.contains(items_[2]));
  EXPECT_EQ(selection.at(1), items_[1]);
}

TEST_F(SelectionList, ChangesReachTheViewerOncePerDelivery) {
  GSelectionList selection(&view_);
  selection.add(items_[0]);
  selection.add(items_[1]);
  // Two adds and one removal are pending by now, and they must merge into a single update.
  selection.remove(items_[0]);
  EXPECT_TRUE(view_.heard.empty()) << "deferred";
  deliver();
  ASSERT_EQ(view_.heard.size(), 1u);
  EXPECT_EQ(view_.heard[0].sender, &selection);
  EXPECT_EQ(view_.heard[0].hint, 1);
  deliver();
  EXPECT_EQ(view_.heard.size(), 1u);
}

TEST_F(SelectionList, ANoticesOffBatchGivesOneUpdate) {
  GSelectionList selection(&view_);
  selection.setNotifying(false);
  EXPECT_FALSE(selection.isNotifying());
  // Four adds, a removal, a removeAll and a last add leave one object, items_[3]. The seven
  // changes must produce a single update once notices are on.
  for (CmObject* item : items_) selection.add(item);
  selection.remove(items_[2]);
  selection.removeAll();
  selection.add(items_[3]);
  deliver();
  EXPECT_TRUE(view_.heard.empty()) << "nothing queued while off";
  selection.setNotifying(true);
  ASSERT_EQ(view_.heard.size(), 1u) << "switching on announces at once";
  EXPECT_EQ(view_.heard[0].hint, 1);
  deliver();
  EXPECT_EQ(view_.heard.size(), 1u);
  selection.setNotifying(true);
  EXPECT_EQ(view_.heard.size(), 1u) << "no change, no notice";
  EXPECT_EQ(selection.getCount(), 1);
}

TEST_F(SelectionList, RemovalsCountDownOnlyWhenSomethingWentAndRemoveAllAlwaysTells) {
  GSelectionList selection(&view_);
  for (CmObject* item : items_) selection.add(item);
  deliver();
  // Drops the update caused by the four adds, so that the counts below start from zero.
  view_.heard.clear();
  CmString stranger("stranger");
  EXPECT_FALSE(selection.remove(&stranger));
  EXPECT_EQ(selection.getCount(), 4);
  deliver();
  EXPECT_TRUE(view_.heard.empty()) << "nothing removed, nothing told";
  EXPECT_TRUE(selection.removeAt(0));
  EXPECT_FALSE(selection.contains(items_[0]));
  EXPECT_FALSE(selection.removeAt(7));
  std::unique_ptr<CmIterator> it(selection.newIterator());
  // items_[0] is gone, so the iterator starts on items_[1] and one step brings it to items_[2].
  it->next();  // on items_[2]
  EXPECT_TRUE(selection.removeAtIterator(*it));
  EXPECT_FALSE(selection.contains(items_[2]));
  EXPECT_TRUE(selection.contains(items_[1]));
  // Four objects less the one removed by index and the one removed by iterator; the refused calls
  // must not have lowered the count.
  EXPECT_EQ(selection.getCount(), 2);
  EXPECT_TRUE(selection.add(items_[2])) << "it can come back";
  selection.removeAll();
  EXPECT_EQ(selection.getCount(), 0);
  EXPECT_TRUE(selection.isEmpty());
  deliver();
  // Two removals, an add and a removeAll since the last delivery still arrive as one update.
  EXPECT_EQ(view_.heard.size(), 1u);
  selection.removeAll();
  deliver();
  EXPECT_EQ(view_.heard.size(), 2u) << "emptying an empty list still tells";
}

TEST_F(SelectionList, ACloneHasTheSameViewerFlagsAndObjects) {
  GSelectionList selection(&view_);
  selection.add(items_[1]);
  selection.add(items_[0]);
  selection.setNotifying(false);
  CmObject* clone = selection.clone();
  auto* copy = static_cast<GSelectionList*>(clone);
  EXPECT_EQ(copy->getViewer(), &view_);
  EXPECT_FALSE(copy->isNotifying());
  ASSERT_EQ(copy->getCount(), 2);
  EXPECT_EQ(copy->at(0), items_[1]);
  EXPECT_EQ(copy->at(1), items_[0]);
  // The copy knows its members as the original does, so it refuses a duplicate at once.
  EXPECT_FALSE(copy->add(items_[0]));
  EXPECT_TRUE(copy->add(items_[2]));
  // The object added to the copy must not show up here: the two lists are separate.
  EXPECT_EQ(selection.getCount(), 2);
  clone->release();
}

TEST_F(SelectionList, KindsAndClassIdentity) {
  registerFrameworkEditing();
  GSelectionList list;
  EXPECT_EQ(list.getKind(), 1);
  EXPECT_EQ(list.isTreeSelection(), 0);
  // A list without a viewer has nobody to tell, yet it must accept objects.
  list.add(items_[0]);
  list.reset();
  EXPECT_EQ(list.getCount(), 1) << "reset does nothing here";
  EXPECT_EQ(list.getViewer(), nullptr);
  for (const char* name : {"GSelectionList", "GSelection", "CmContainer", "CmObject"})
    EXPECT_TRUE(list.isKindOf(name)) << name;
  // Made by class name, so no viewer can be passed in and getViewer() must give null. The caller
  // owns the object and releases it.
  CmObject* made = CmClassRegistry::createObject("GSelectionList");
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->isKindOf("GSelectionList"));
  EXPECT_EQ(static_cast<GSelectionList*>(made)->getViewer(), nullptr);
  made->release();
}

}  // namespace selection_list_tests
