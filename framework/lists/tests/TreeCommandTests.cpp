// Tree commands run through an action processor: execute, undo, redo, and what is recorded.
#include <gtest/gtest.h>

#include <string>

#include "framework/app/Action.h"
#include "framework/app/ActionProcessor.h"
#include "framework/io/Message.h"
#include "framework/lists/TreeCommands.h"
#include "framework/lists/tests/TreeFixtures.h"

namespace tree_command_tests {

using namespace tree_fixtures;

// Runs tree commands through a real action processor and compares the tree, written as an outline
// such as "A(x) B", after execution, undo and redo. The fixture grows that small tree and keeps
// pointers to its entries; perform hands a command to the processor, and undoCount tells whether
// it was recorded. The loaded folder tests add an informer that supplies children, because changes
// there are carried out but by default not recorded. The last test skips the processor and sends
// messages to the commands directly.
class TreeCommands : public TreeTest {
 protected:
  TreeCommands() : tree("R", nullptr, 0), processor(new GActionProcessor) {
    grow(tree, tree.getRoot(), "A(x) B");
    a = tree.getRoot()->firstChild();
    x = a->firstChild();
    b = a->nextSibling();
    tree.setExpanded(a, true);
  }
  // This body runs before the tree member is destroyed, so commands released with the processor go
  // while the tree they point to still exists.
  ~TreeCommands() override { processor->release(); }

  // Performs and lets go of the caller's reference: the action owns the command now.
  void perform(GTreeCommand* command, const char* what = "Change") {
    command->perform(what, processor);
    command->release();
  }
  int undoCount() { return processor->getUndoList().getCount(); }
  std::string shape() { return outline(tree, tree.getRoot()); }

  GTree tree;
  GActionProcessor* processor;
  GTreeEntry* a;
  GTreeEntry* x;
  GTreeEntry* b;
};

TEST_F(TreeCommands, InsertRemoveMoveAndMacroThroughUndoAndRedo) {
  auto* insert = new GTreeInsertCommand(&tree, b, nullptr, "new");
  // perform gives up the caller's reference, so a second one is taken to read the command's state
  // afterwards.
  insert->addRef();
  perform(insert, "Insert");
  EXPECT_EQ(shape(), "A(x) B(new)");
  EXPECT_TRUE(b->isExpanded());
  EXPECT_EQ(insert->getState(), GTreeCommand::kDone);
  EXPECT_EQ(processor->getUndoAction()->getDescription().compare("Insert"), 0);
  processor->undo();
  EXPECT_EQ(shape(), "A(x) B");
  EXPECT_EQ(insert->getState(), GTreeCommand::kUndone);
  processor->redo();
  EXPECT_EQ(shape(), "A(x) B(new)");
  EXPECT_EQ(insert->getState(), GTreeCommand::kDone);
  insert->release();

  perform(new GTreeRemoveCommand(&tree, x), "Remove");
  EXPECT_EQ(shape(), "A B(new)");
  processor->undo();
  EXPECT_EQ(shape(), "A(x) B(new)");
  processor->redo();
  EXPECT_EQ(shape(), "A B(new)");
  // Puts x back under A, where the move below expects to find it.
  processor->undo();

  perform(new GTreeMoveCommand(&tree, x, b), "Move");
  EXPECT_EQ(shape(), "A B(new x)");
  processor->undo();
  EXPECT_EQ(shape(), "A(x) B(new)");
  processor->redo();
  EXPECT_EQ(shape(), "A B(new x)");
  processor->undo();

  // The macro undoes its last step first: the move of the inserted entry before its insertion.
  auto* macro = new GTreeMacroCommand(&tree);
  auto* second = new GTreeInsertCommand(&tree, a, nullptr, "second");
  macro->add(CmRef<GTreeCommand>::adopt(second));
  // The entry "new" is looked up here, while the macro is being built, and not when the step runs.
  macro->add(CmRef<GTreeCommand>::adopt(new GTreeRemoveCommand(&tree, b->firstChild())));
  perform(macro, "Macro");
  EXPECT_EQ(shape(), "A(x second) B");
  EXPECT_EQ(undoCount(), 2);  // the insert and the macro; undone steps were dropped
  // The inserted entry can be asked for only now that the macro has run. The macro on the undo
  // list keeps the second command alive, so the plain pointer is still good.
  perform(new GTreeMoveCommand(&tree, second->getInsertedEntry(), b), "Move");
  EXPECT_EQ(shape(), "A(x) B(second)");
  processor->undo();
  processor->undo();
  EXPECT_EQ(shape(), "A(x) B(new)");
  processor->redo();
  EXPECT_EQ(shape(), "A(x second) B");
  EXPECT_EQ(second->getState(), GTreeCommand::kDone);
  // Dropping the recorded steps leaves the tree as it stands.
  processor->clear();
  EXPECT_EQ(shape(), "A(x second) B");
}

// Sets up a folder whose children come from the informer. The child list is registered before
// loadChildren, so the folder starts out loaded with m1 as its one child.
struct LoadedFolder {
  LoadedFolder(GTree& tree, Models& models) : informer(&tree) {
    GModel* model = models("folder");
    informer.folders.insert(model);
    informer.children[model] = {models("m1")};
    folder = tree.addEntry(tree.getRoot(), model, nullptr, -1);
    tree.loadChildren(folder);
  }
  FakeInformer informer;
  GTreeEntry* folder;
};

TEST_F(TreeCommands, ChangesInLoadedFoldersAreCarriedOutButNotRecordedUnlessAsked) {
  LoadedFolder f(tree, models);
  ASSERT_TRUE(f.folder->isLoaded());
  perform(new GTreeInsertCommand(&tree, f.folder, models("m2"), nullptr));
  EXPECT_EQ(f.folder->childCount(), 2);
  EXPECT_EQ(undoCount(), 0);
  perform(new GTreeRemoveCommand(&tree, f.folder->firstChild()));
  // From 1 loaded child, the insertion makes 2 and the removal 1 again, both without an undo step.
  EXPECT_EQ(f.folder->childCount(), 1);
  EXPECT_EQ(undoCount(), 0);

  // The last argument asks for the step to be recorded in spite of the loaded folder.
  perform(new GTreeInsertCommand(&tree, f.folder, models("m3"), nullptr, true));
  EXPECT_EQ(f.folder->childCount(), 2);
  EXPECT_EQ(undoCount(), 1);
  processor->undo();
  EXPECT_EQ(f.folder->childCount(), 1);

  // Outside informer folders everything is recorded.
  perform(new GTreeInsertCommand(&tree, a, models("m4"), nullptr));
  // Still 1 and not 2, because the undone insertion of m3 was dropped when this new step was
  // recorded.
  EXPECT_EQ(undoCount(), 1);
}

TEST_F(TreeCommands, AMacroEmptiedByTheLoadedFolderRuleIsNotRecorded) {
  LoadedFolder f(tree, models);
  auto* macro = new GTreeMacroCommand(&tree);
  // The extra reference keeps the macro readable after perform, since no undo step holds on to it.
  macro->addRef();
  macro->add(CmRef<GTreeCommand>::adopt(new GTreeInsertCommand(&tree, f.folder, models("m2"), nullptr)));
  macro->add(CmRef<GTreeCommand>::adopt(new GTreeInsertCommand(&tree, f.folder, models("m3"), nullptr)));
  perform(macro);
  EXPECT_EQ(f.folder->childCount(), 3);
  EXPECT_EQ(undoCount(), 0);
  // Both steps were carried out, giving m1, m2 and m3, and then taken out of the macro, which
  // leaves it nothing to undo.
  EXPECT_TRUE(macro->getCommands().isEmpty());
  EXPECT_FALSE(macro->isUndoable());
  macro->release();

  // A mixed macro keeps only the step it can undo.
  auto* mixed = new GTreeMacroCommand(&tree);
  mixed->addRef();
  mixed->add(CmRef<GTreeCommand>::adopt(new GTreeInsertCommand(&tree, f.folder, models("m5"), nullptr)));
  mixed->add(CmRef<GTreeCommand>::adopt(new GTreeInsertCommand(&tree, b, nullptr, "kept")));
  perform(mixed);
  EXPECT_EQ(mixed->getCommands().getCount(), 1);
  EXPECT_EQ(undoCount(), 1);
  processor->undo();
  // The undo removes only "kept"; m5 stays, because its step was no longer in the macro.
  EXPECT_EQ(shape(), "A(x) B folder(m1 m2 m3 m5)");
  mixed->release();
}

TEST_F(TreeCommands, AMoveThatEmptiesItsParentCollapsesItAndUndoPutsTheEntryBack) {
  // Set by hand so that the check below can see the flag being cleared when A loses its last
  // child.
  a->setFlag(GTreeEntry::kViewRoot, true);
  ASSERT_TRUE(a->isExpanded());
  perform(new GTreeMoveCommand(&tree, x, b));
  EXPECT_FALSE(a->hasChildren());
  EXPECT_FALSE(a->isExpanded());
  EXPECT_FALSE(a->hasFlag(GTreeEntry::kViewRoot));
  EXPECT_EQ(shape(), "A B(x)");
  processor->undo();
  EXPECT_EQ(x->getParentEntry(), a);
  EXPECT_EQ(shape(), "A(x) B");
  EXPECT_FALSE(b->isExpanded());  // emptied again by the undo

  // A move the tree refuses records a step that changes nothing either way.
  perform(new GTreeMoveCommand(&tree, a, x));
  // A cannot be moved below x, its own child, so the outline is unchanged.
  EXPECT_EQ(shape(), "A(x) B");
  processor->undo();
  processor->redo();
  EXPECT_EQ(shape(), "A(x) B");
}

// Asks each command whether a given object is affected by it. An entry and its data object count
// alike, and a macro answers for its steps.
TEST_F(TreeCommands, TestAffectedTable) {
  GModel* parentModel = models("parent");
  GModel* childModel = models("child");
  GModel* other = models("other");
  GTreeEntry* parent = tree.addEntry(tree.getRoot(), parentModel, nullptr, -1);
  GTreeEntry* child = tree.addEntry(parent, childModel, nullptr, -1);
  GTreeInsertCommand insert(&tree, parent, other, nullptr);
  GTreeRemoveCommand remove(&tree, child);
  GTreeMoveCommand move(&tree, child, b);
  GTreeMacroCommand macro(&tree);
  // The move command is a local that this function still owns, so the macro retains it instead of
  // adopting it. Being declared later, the macro is destroyed first and gives its reference back
  // while the command still exists.
  macro.add(CmRef<GTreeCommand>::retain(&move));

  struct Case {
    GTreeCommand* command;
    CmObject* object;
    int answer;
  };
  // An insertion is affected by its parent and the new data, a removal only by the removed entry,
  // and a move by the entry and the parent on the other side, which before execution is the new
  // parent b.
  const Case cases[] = {
      {&insert, parentModel, 1}, {&insert, parent, 1},     {&insert, other, 1},
      {&insert, childModel, 0},  {&remove, parentModel, 0}, {&remove, child, 1},
      {&remove, childModel, 1},  {&remove, other, 0},       {&move, b, 1},
      {&move, childModel, 1},    {&move, parentModel, 0},   {&macro, b, 1},
      {&macro, other, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.command->getClassName() << " / " << c.object->getClassName());
    FMessage message("TestAffected");
    message.setObject("Object", c.object, false);
    EXPECT_EQ(c.command->notify(message), c.answer);
  }
  FMessage other_message("Paste");
  EXPECT_EQ(insert.notify(other_message), 0);
  // The moved entry's other parent after the move is its former one.
  FMessage execute("Execute");
  EXPECT_EQ(move.notify(execute), 1);
  FMessage formerParent("TestAffected");
  formerParent.setObject("Object", parentModel, false);
  // The same question got 0 in the table; once the move is done, the other parent is the one the
  // entry left, so the answer becomes 1.
  EXPECT_EQ(move.notify(formerParent), 1);
  EXPECT_EQ(move.getOtherParent(), parent);
}

}  // namespace tree_command_tests
