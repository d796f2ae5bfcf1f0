// Undoable changes of a GTree: a command describes one change (insert, remove, move, or a
// sequence of them) and reaches the undo history as the target of a GAction, whose
// "TreeCommand" attribute owns it. The processor's execute, undo and redo arrive as the
// messages "Execute", "Undo" and "Redo"; "TestAffected" asks whether the command refers to
// the message's "Object".
#pragma once

#include <cstdint>

#include "framework/base/Lists.h"
#include "framework/base/Object.h"
#include "framework/base/Ref.h"
#include "framework/base/Text.h"

class GAction;
class GActionProcessorBase;
class GTree;
class GTreeEntry;

class GTreeCommand : public CmObject {
  CM_CLASS(GTreeCommand, CmObject)
 public:
  enum State : int16_t { kNotExecuted = 0, kDone = 1, kUndone = 2 };
  enum Options : uint16_t { kUndoable = 0x1, kUndoableInLoadedFolders = 0x2 };

  // Runs on the tree through the application's current processor unless perform names one.
  GTreeCommand(GTree* tree = nullptr, bool undoableInLoadedFolders = false);
  GTreeCommand(const GTreeCommand& other);
  GTreeCommand& operator=(const GTreeCommand&) = delete;

  int notify(FMessage& message) override;
  virtual void execute() = 0;
  virtual void undo() = 0;
  virtual bool testAffected(CmObject* object) = 0;
  virtual void redo() { execute(); }

  // An "Edit"/"Command" action when none is given; the action owns a reference to the command.
  GAction* createAction(const char* description, GAction* action = nullptr);
  // Executes through the processor (given or the command's own) and records when undoable.
  bool perform(const char* description, GActionProcessorBase* processor = nullptr);
  // The same with the caller's action, which keeps its reference.
  bool performWith(GAction* action, const char* description, GActionProcessorBase* processor = nullptr);

  GTree* getTree() const { return tree_; }
  int16_t getState() const { return state_; }
  void setState(int16_t state) { state_ = state; }
  uint16_t getOptions() const { return options_; }
  bool isUndoable() const { return (options_ & kUndoable) != 0; }
  GActionProcessorBase* getProcessor() const { return processor_; }

 protected:
  // Changes inside folders the informer filled are carried out but not recorded, unless asked.
  void applyLoadedFolderRule(const GTreeEntry* parent);
  void treeChanged();

  GTree* tree_ = nullptr;  // not owned
  int16_t state_ = kNotExecuted;
  uint16_t options_ = kUndoable;
  GActionProcessorBase* processor_ = nullptr;
};

class GTreeInsertCommand : public GTreeCommand {
  CM_CLASS(GTreeInsertCommand, GTreeCommand)
 public:
  GTreeInsertCommand() = default;
  // object: a data object for a new entry, or an existing GTreeEntry to insert.
  GTreeInsertCommand(GTree* tree, GTreeEntry* parent, CmObject* object, const char* name,
                     bool undoableInLoadedFolders = false);
  GTreeInsertCommand(const GTreeInsertCommand& other);
  ~GTreeInsertCommand() override;
  CmObject* clone() const override { return new GTreeInsertCommand(*this); }

  void execute() override;
  void undo() override;
  void redo() override;
  bool testAffected(CmObject* object) override;
  GTreeEntry* getInsertedEntry() const { return inserted_; }

 private:
  GTreeEntry* parent_ = nullptr;
  GTreeEntry* inserted_ = nullptr;
  CmObject* object_ = nullptr;
  CmText name_;
  bool holdsInserted_ = false;  // out of the tree after an undo
};

class GTreeRemoveCommand : public GTreeCommand {
  CM_CLASS(GTreeRemoveCommand, GTreeCommand)
 public:
  GTreeRemoveCommand() = default;
  GTreeRemoveCommand(GTree* tree, GTreeEntry* entry, bool undoableInLoadedFolders = false);
  GTreeRemoveCommand(const GTreeRemoveCommand& other);
  ~GTreeRemoveCommand() override;
  CmObject* clone() const override { return new GTreeRemoveCommand(*this); }

  void execute() override;
  void undo() override;
  bool testAffected(CmObject* object) override;

 private:
  GTreeEntry* entry_ = nullptr;
  GTreeEntry* parent_ = nullptr;
  bool removed_ = false;  // the command holds the entry while it is out of the tree
};

class GTreeMoveCommand : public GTreeCommand {
  CM_CLASS(GTreeMoveCommand, GTreeCommand)
 public:
  GTreeMoveCommand() = default;
  GTreeMoveCommand(GTree* tree, GTreeEntry* entry, GTreeEntry* newParent,
                   bool undoableInLoadedFolders = false);
  CmObject* clone() const override { return new GTreeMoveCommand(*this); }

  // Moves the entry to the other parent, which then becomes the previous one.
  void execute() override;
  void undo() override;
  bool testAffected(CmObject* object) override;
  GTreeEntry* getOtherParent() const { return other_; }

 private:
  GTreeEntry* entry_ = nullptr;
  GTreeEntry* other_ = nullptr;
  bool moved_ = false;  // the last execution moved the entry
};

class GTreeMacroCommand : public GTreeCommand {
  CM_CLASS(GTreeMacroCommand, GTreeCommand)
 public:
  explicit GTreeMacroCommand(GTree* tree = nullptr);
  GTreeMacroCommand(const GTreeMacroCommand& other);
  CmObject* clone() const override { return new GTreeMacroCommand(*this); }

  // False (the command released) when refused.
  bool add(CmRef<GTreeCommand> command);
  const CmLinkedList& getCommands() const { return commands_; }

  void execute() override;
  void undo() override;
  void redo() override;
  bool testAffected(CmObject* object) override;

 private:
  CmLinkedList commands_;  // owning
};
