// GExecutor: an edit that carries itself out, undoes and redoes itself as the target of a
// GAction. GMacroExecutor: executors run as one step, rolled back when one of them fails.
#pragma once

#include <cstdint>

#include "framework/base/Lists.h"
#include "framework/base/Object.h"
#include "framework/base/Ref.h"

class CmTextBase;
class GAction;
class GActionProcessorBase;

class GExecutor : public CmObject {
  CM_CLASS(GExecutor, CmObject)
 public:
  enum State : int16_t { kNew = 0, kExecuted = 1, kUndone = 2 };
  enum Flags : uint16_t { kHasUndo = 2, kFailed = 4 };

  GExecutor() = default;
  GExecutor(const GExecutor& other) : CmObject(), state_(other.state_), flags_(other.flags_) {}
  CmObject* clone() const override = 0;

  // Appends a description of the edit; false when there is none.
  virtual bool describe(CmTextBase& /*text*/) { return false; }
  virtual bool isOrContains(const char* className) const { return isKindOf(className); }
  virtual void execute() = 0;
  virtual void undo() = 0;
  virtual void redo() { execute(); }
  // Absorbs a later executor of the same class; true when merged.
  virtual bool unite(GExecutor* /*other*/) { return false; }
  virtual void setState(int16_t state) { state_ = state; }

  // The executor as an action's target: "Execute", "Undo", "Redo", "UniteActions" and
  // "Get Action Description".
  int notify(FMessage& message) override;

  int16_t getState() const { return state_; }
  uint16_t getFlags() const { return flags_; }
  bool hasUndo() const { return (flags_ & kHasUndo) != 0; }
  bool hasFailed() const { return (flags_ & kFailed) != 0; }
  void setHasUndo(bool on) { setFlag(kHasUndo, on); }
  void setFailed(bool on) { setFlag(kFailed, on); }

  // The executor becomes the action's "Executor" (a reference taken) and target.
  void attachTo(GAction& action, const char* description);
  // attachTo, then the processor executes and records the action.
  void performWith(GAction& action, const char* description, GActionProcessorBase& processor);
  // The same on a new "Edit"/"Command" action.
  void perform(const char* description, GActionProcessorBase& processor);
  // For an edit already applied: attached, undoable, executed, added to the processor.
  void recordApplied(GAction& action, const char* description, GActionProcessorBase& processor);
  void record(const char* description, GActionProcessorBase& processor);
  void executeFresh();
  bool undoIfExecuted();

 private:
  void setFlag(uint16_t flag, bool on) { flags_ = on ? (flags_ | flag) : (flags_ & ~flag); }

  int16_t state_ = kNew;
  uint16_t flags_ = kHasUndo | 1;
};

class GMacroExecutor : public GExecutor {
  CM_CLASS(GMacroExecutor, GExecutor)
 public:
  static constexpr int kDescribedMembers = 10;

  GMacroExecutor();
  // Takes over the action's executed "Executor" as its first member and replaces it there.
  explicit GMacroExecutor(GAction& action);
  GMacroExecutor(const GMacroExecutor& other);  // members cloned
  CmObject* clone() const override { return new GMacroExecutor(*this); }

  bool describe(CmTextBase& text) override;
  bool isOrContains(const char* className) const override;
  // Members in order; the first that fails rolls back the ones before it.
  void execute() override;
  void undo() override;
  void redo() override;
  bool unite(GExecutor* other) override;
  void setState(int16_t state) override;

  void appendExecutor(CmRef<GExecutor> executor);
  // Only while the macro is executed: runs the executor and keeps it when it can be undone.
  void addAndExecute(CmRef<GExecutor> executor);
  bool removeExecutor(GExecutor* executor);
  bool containsExecutor(GExecutor* executor) const;
  const CmDLinkedList& getExecutors() const { return executors_; }

 private:
  static GExecutor* at(CmDLinkedListNode* node) { return static_cast<GExecutor*>(node->element); }

  CmDLinkedList executors_;
};
