// GActionProcessorBase: the undo-history interface. GActionProcessor: an undo and a redo list
// with merging within 800 ms, the depth limit and compound recording.
// GFilteredActionProcessor: the part of another processor's history a filter accepts.
// GCombinedActionProcessor: several processors undone as one, in the order they received
// their actions. GUndoSettings: the process-wide undo state and the clock.
#pragma once

#include <cstdint>

#include "framework/app/Action.h"
#include "framework/base/Lists.h"
#include "framework/base/Object.h"

class FMessage;
class GActionProcessor;
class GActionProcessorBase;

// Milliseconds of a monotonic counter that wraps at 2^32 (the controller's tick count).
using GTickSource = uint32_t (*)();
// Shows the undo history modally (installed with the history dialog).
using GHistoryDialog = void (*)(GActionProcessor& processor, CmStack& undoList,
                                CmStack& redoList);

struct GUndoSettings {
  static constexpr uint32_t kUniteWindow = 800;  // ms between two adds that may merge

  int32_t maximumUndoDepth = -1;  // -1 unlimited, 0 no history
  GActionProcessor* defaultActionProcessor = nullptr;
  GAction* openCompoundAction = nullptr;  // owned
  GActionProcessorBase* compoundActionProcessor = nullptr;
  // Receives "UpdateEditMenus" (the application); nothing is posted without one.
  CmObject* menuTarget = nullptr;
  GTickSource tickSource = nullptr;  // null: the system tick count
  GHistoryDialog historyDialog = nullptr;

  static GUndoSettings& get();
  static uint32_t now();
  // Opens a compound action; the reference is taken over either way (a refused action is
  // released). False when one is open already.
  static bool openCompound(GAction* action);
  // The compound action (the caller's reference now) and the processor that received its
  // first action; both null when none was open.
  static GAction* closeCompound(GActionProcessorBase** receiver = nullptr);
};

class GActionProcessorBase : public CmObject {
  CM_CLASS(GActionProcessorBase, CmObject)
 public:
  static constexpr uint32_t kUpdatesMenus = 1;
  // Change hints.
  static constexpr int32_t kRemoved = 1;
  static constexpr int32_t kAdded = 1000;
  static constexpr int32_t kUndone = 1001;
  static constexpr int32_t kRedone = 1002;
  static constexpr int32_t kCleared = 1003;

  GActionProcessorBase() = default;
  GActionProcessorBase(const GActionProcessorBase& other)
      : CmObject(), flags_(other.flags_), lockCount_(other.lockCount_) {}
  ~GActionProcessorBase() override;
  CmObject* clone() const override { return new GActionProcessorBase(*this); }

  // Executes the action, then adds it.
  virtual void perform(GAction* action);
  // Records the action; a processor that keeps it retains a reference of its own.
  virtual void add(GAction* /*action*/) {}
  virtual void undo() {}
  virtual void redo() {}
  virtual void clear() {}
  virtual bool removeActionsOf(CmObject* /*target*/) { return false; }
  virtual bool removeAction(GAction* /*action*/) { return false; }
  virtual GAction* findAction(GActionPredicate& /*predicate*/) { return nullptr; }
  virtual GAction* findTopAction(GActionPredicate& /*predicate*/) { return nullptr; }
  virtual GAction* getUndoAction() { return nullptr; }
  virtual GAction* getRedoAction() { return nullptr; }
  virtual void lock(bool on);
  virtual bool isLocked() { return lockCount_ > 0; }
  virtual void setUpdatesMenus(bool on, bool postNow);

  bool updatesMenus() const { return (flags_ & kUpdatesMenus) != 0; }
  // Posts "UpdateEditMenus" to the menu target, dropping duplicates.
  static void postUpdateEditMenus();

 protected:
  uint32_t flags_ = kUpdatesMenus;
  int32_t lockCount_ = 0;
};

class GActionProcessor : public GActionProcessorBase {
  CM_CLASS(GActionProcessor, GActionProcessorBase)
 public:
  GActionProcessor();
  GActionProcessor(const GActionProcessor& other);  // the lists are shared, not cloned
  ~GActionProcessor() override;
  CmObject* clone() const override { return new GActionProcessor(*this); }

  // Merges, limits the depth, records compound steps; the processor takes its own reference.
  void add(GAction* action) override;
  void undo() override { step(true); }
  void redo() override { step(false); }
  void clear() override;
  bool removeActionsOf(CmObject* target) override;
  bool removeAction(GAction* action) override;
  GAction* findAction(GActionPredicate& predicate) override;
  GAction* findTopAction(GActionPredicate& predicate) override;
  GAction* getUndoAction() override { return static_cast<GAction*>(undoList_.top()); }
  GAction* getRedoAction() override { return static_cast<GAction*>(redoList_.top()); }

  // Newest on top; the lists own their actions.
  CmStack& getUndoList() { return undoList_; }
  CmStack& getRedoList() { return redoList_; }

  // Opens the history dialog when either list holds something; false when there is nothing
  // to show or no dialog is installed.
  bool showHistory();

 private:
  void notifyChange(int32_t hint);
  // Undo or redo of the top action, which moves to the other list.
  void step(bool undoing);
  // "UniteActions" to the new action's target; the answer.
  int askToUnite(GAction* action, GAction* previous);

  CmStack undoList_;
  CmStack redoList_;
  uint32_t lastAddTime_ = 0;
  bool uniteOpen_ = true;  // false after an undo or a redo until the next add
  // Reused while no receiver keeps it: each add that may merge asks, and a message of its
  // own every time costs more than the rest of the add.
  FMessage* uniteMessage_ = nullptr;
};

class GFilteredActionProcessor : public GActionProcessorBase {
  CM_CLASS(GFilteredActionProcessor, GActionProcessorBase)
 public:
  GFilteredActionProcessor() = default;
  // Takes a reference to the source and the filter's ownership.
  GFilteredActionProcessor(GActionProcessor* source, GActionPredicate* filter);
  // Shares the source (as a new dependant) with a clone of the filter; a filter that cannot
  // be cloned leaves the copy without one, and a view without filter accepts every action.
  GFilteredActionProcessor(const GFilteredActionProcessor& other);
  ~GFilteredActionProcessor() override;
  CmObject* clone() const override { return new GFilteredActionProcessor(*this); }

  void add(GAction* action) override;
  void undo() override;
  void redo() override;
  void clear() override;
  bool removeActionsOf(CmObject* target) override;
  bool removeAction(GAction* action) override;
  GAction* findAction(GActionPredicate& predicate) override;
  GAction* findTopAction(GActionPredicate& predicate) override;
  GAction* getUndoAction() override;
  GAction* getRedoAction() override;
  void lock(bool on) override;
  bool isLocked() override;
  void setUpdatesMenus(bool on, bool postNow) override;
  void update(CmObject* sender, int32_t hint) override;

  GActionProcessor* getSource() const { return source_; }

 private:
  bool accepts(GAction* action) { return !filter_ || filter_->test(action); }
  GAction* firstAccepted(CmStack& list);
  // Moves an accepted action from one of the source's lists to the other.
  void move(bool undoing);

  GActionProcessor* source_ = nullptr;
  GActionPredicate* filter_ = nullptr;  // owned
  bool ownChange_ = false;
};

class GCombinedActionProcessor : public GActionProcessorBase {
  CM_CLASS(GCombinedActionProcessor, GActionProcessorBase)
 public:
  GCombinedActionProcessor();
  GCombinedActionProcessor(const GCombinedActionProcessor& other);
  ~GCombinedActionProcessor() override;
  CmObject* clone() const override { return new GCombinedActionProcessor(*this); }

  // Registers as the member's dependant, then appends it (one reference taken).
  void addProcessor(GActionProcessorBase* processor);
  void setCurrentMember(GActionProcessorBase* processor) { currentMember_ = processor; }
  GActionProcessorBase* getCurrentMember() const { return currentMember_; }

  void add(GAction* action) override;
  void undo() override;
  void redo() override;
  void clear() override;
  bool removeActionsOf(CmObject* target) override;
  bool removeAction(GAction* action) override;
  GAction* findAction(GActionPredicate& predicate) override;
  GAction* findTopAction(GActionPredicate& predicate) override;
  GAction* getUndoAction() override;
  GAction* getRedoAction() override;
  void lock(bool on) override;
  bool isLocked() override;
  void setUpdatesMenus(bool on, bool postNow) override;
  void update(CmObject* sender, int32_t hint) override;

 private:
  GActionProcessorBase* member(CmLinkedListNode* node) const {
    return static_cast<GActionProcessorBase*>(node->element);
  }

  CmLinkedList members_;
  CmStack undoOrder_;
  CmStack redoOrder_;
  GActionProcessorBase* currentMember_ = nullptr;
};
