// GAction: execution, undo and redo order through the tree, removal, search and attributes.
#include <gtest/gtest.h>

#include "UndoFixtures.h"
#include "framework/base/String.h"

namespace action_tests {

using undo_fixtures::Recorder;
using undo_fixtures::UndoTest;
using Log = std::vector<std::string>;

// Builds small GAction trees over targets that write to one shared log, then compares the whole
// log, so a wrong order of calls fails as well as a missing one. The top actions live on the
// stack, while children come from new and pass their reference to the tree through CmRef adopt, so
// the tests never release a child themselves.
class ActionTest : public UndoTest {};

TEST_F(ActionTest, ExecuteKeepsOnlyChildrenThatTookEffect) {
  // Only the second recorder reports an effect: the three are executed, but one child remains in
  // the tree afterwards.
  Recorder first(log, "1", false), second(log, "2", true), third(log, "3", false);
  GAction top("Edit", "Macro");
  for (Recorder* r : {&first, &second, &third}) {
    auto* child = new GAction("Edit", "Step");
    child->setTarget(r);
    top.addAction(CmRef<GAction>::adopt(child));
  }
  EXPECT_TRUE(top.execute());
  EXPECT_EQ(log, (Log{"Execute:1", "Execute:2", "Execute:3"}));
  ASSERT_EQ(top.countActions(false), 1);
  EXPECT_EQ(static_cast<GAction*>(top.getSubActions().at(0))->getTarget(), &second);
  EXPECT_TRUE(top.isUndoable());

  // With no target and no children nothing can take effect, so executing leaves nothing to undo.
  GAction empty("Edit", "Nothing");
  empty.execute();
  EXPECT_FALSE(empty.isUndoable());
}

TEST_F(ActionTest, UndoRunsChildrenBackwardsAndRedoForwardsBeforeTheOwnTarget) {
  Recorder own(log, "own"), a(log, "a"), b(log, "b"), c(log, "c");
  GAction top("Edit", "Macro");
  top.setTarget(&own);
  for (Recorder* r : {&a, &b, &c}) top.addAction(CmRef<GAction>::adopt(doneAction(r)));
  top.undo();
  // The action's own target comes last in both directions; only the order of the children is
  // reversed.
  EXPECT_EQ(log, (Log{"Undo:c", "Undo:b", "Undo:a", "Undo:own"}));
  log.clear();
  top.redo();
  EXPECT_EQ(log, (Log{"Redo:a", "Redo:b", "Redo:c", "Redo:own"}));
}

TEST_F(ActionTest, RemovingAGrandchildTakesAParentLeftWithoutTargets) {
  Recorder r(log, "r");
  GAction top("Edit", "Top");
  auto* parent = new GAction("Edit", "Parent");
  auto* grandchild = doneAction(&r);
  parent->addAction(CmRef<GAction>::adopt(grandchild));
  auto* sibling = doneAction(&r);
  top.addAction(CmRef<GAction>::adopt(parent));
  top.addAction(CmRef<GAction>::adopt(sibling));
  // The deep count takes in parent, grandchild and sibling, but not the top itself.
  EXPECT_EQ(top.countActions(true), 3);
  // Without its grandchild the parent has neither target nor children, so it goes too and the
  // count drops from 3 to 1.
  EXPECT_TRUE(top.removeAction(grandchild));
  EXPECT_EQ(top.countActions(true), 1);
  EXPECT_EQ(top.getSubActions().at(0), sibling);
  EXPECT_TRUE(top.removeAction(sibling));
  EXPECT_EQ(top.countActions(true), 0);
  EXPECT_FALSE(top.removeAction(sibling));
}

struct NamedPredicate : GActionPredicate {
  explicit NamedPredicate(const char* n) : name(n) {}
  bool test(GAction* action) override { return action->getName().equalsText(name); }
  // Borrowed, not copied: the text must outlive the predicate, as a literal does.
  const char* name;
};

TEST_F(ActionTest, FindActionSearchesDescendantsOnlyAndRefersToLooksDeep) {
  Recorder r(log, "r");
  GAction top("Edit", "Wanted");
  auto* child = new GAction("Edit", "Child");
  auto* wanted = doneAction(&r, "Wanted");
  child->addAction(CmRef<GAction>::adopt(wanted));
  top.addAction(CmRef<GAction>::adopt(child));
  NamedPredicate predicate("Wanted");
  // The top has the wanted name too, yet the grandchild is the answer, because the search starts
  // below the action it is called on.
  EXPECT_EQ(top.findAction(predicate), wanted);
  GAction leaf("Edit", "Wanted");
  EXPECT_EQ(leaf.findAction(predicate), nullptr);
  EXPECT_TRUE(top.refersTo(&r));
  // The top was given no target of its own; the one two levels down counts.
  EXPECT_TRUE(top.hasTarget());
  EXPECT_FALSE(leaf.hasTarget());
}

TEST_F(ActionTest, AttributesAndAdoptedObjects) {
  GAction action("Edit", "Size");
  auto* object = new CmString("kept");
  EXPECT_TRUE(action.setObject("Object", object, true));
  EXPECT_EQ(object->getRefCount(), 1);  // the table's reference replaced the caller's
  EXPECT_EQ(action.getObject("Object"), object);
  action.setInt64("NewSize", 42);
  action.setString("Text", "17");
  action.setDouble("Ratio", 0.5);
  EXPECT_EQ(action.getInt64("NewSize"), 42);
  // A text attribute is converted when read as a number; a missing one reads as 0 or null.
  EXPECT_EQ(action.getInt64("Text"), 17);
  EXPECT_EQ(action.getDouble("Ratio"), 0.5);
  EXPECT_EQ(action.getInt64("Missing"), 0);
  EXPECT_EQ(action.getString("Missing"), nullptr);

  GAction* copy = action.copyAction();
  EXPECT_EQ(copy->getInt64("NewSize"), 42);
  EXPECT_EQ(copy->getTarget(), nullptr);
  // The copy comes with a reference that the caller must release.
  copy->release();
  EXPECT_TRUE(action.removeAttribute("NewSize"));
  EXPECT_FALSE(action.removeAttribute("NewSize"));
  action.clearAttributes();
  EXPECT_EQ(action.getString("Text"), nullptr);
}

TEST_F(ActionTest, DescribeAsksTargetAndChildren) {
  class Describer : public CmObject {
   public:
    explicit Describer(const char* t) : text(t) {}
    int notify(FMessage& message) override {
      if (!message.isName("Get Action Description")) return 0;
      static_cast<CmString*>(message.getObject("String"))->getText().append(text);
      return 1;
    }
    const char* text;
  };
  Describer own("A"), child("B");
  GAction top("Edit", "Top");
  top.setTarget(&own);
  top.addAction(CmRef<GAction>::adopt(doneAction(&child)));
  CmString text;
  EXPECT_TRUE(top.describe(text));
  // The target adds its text before the children do, into the same string.
  EXPECT_STREQ(text.text(), "AB");
  GAction bare("Edit", "Bare");
  EXPECT_FALSE(bare.describe(text));
}

}  // namespace action_tests
