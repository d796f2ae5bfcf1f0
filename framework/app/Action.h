// GAction: an undoable action named by category and name, with a description, a target that
// carries it out, named attributes and owned sub-actions. GActionPredicate: the test that
// searches over action trees use.
#pragma once

#include <cstdint>

#include "framework/base/Lists.h"
#include "framework/base/Object.h"
#include "framework/base/Ref.h"
#include "framework/base/Text.h"

class CmString;
class FAttributeTable;
class GAction;

class GActionPredicate {
 public:
  virtual ~GActionPredicate() = default;
  virtual bool test(GAction* action) = 0;
  // A copy for a copied filtered processor; null when the predicate cannot be copied.
  virtual GActionPredicate* clone() const { return nullptr; }
};

class GAction : public CmObject {
  CM_CLASS(GAction, CmObject)
 public:
  GAction();
  GAction(const char* category, const char* name);
  // Flag, target, texts, cloned attributes and cloned sub-actions.
  GAction(const GAction& other);
  GAction& operator=(const GAction&) = delete;
  ~GAction() override;  // releases the attributes and the sub-actions
  CmObject* clone() const override { return new GAction(*this); }

  const CmText& getCategory() const { return category_; }
  void setCategory(const char* text) { category_.assign(text); }
  const CmText& getName() const { return name_; }
  void setName(const char* text) { name_.assign(text); }
  const CmText& getDescription() const { return description_; }
  void setDescription(const char* text) { description_.assign(text); }
  bool isUndoable() const { return undoable_; }
  void setUndoable(bool undoable) { undoable_ = undoable; }
  // Not retained: the target must outlive the action or be removed from the history first.
  CmObject* getTarget() const { return target_; }
  void setTarget(CmObject* target) { target_ = target; }

  void addAction(CmRef<GAction> subAction);
  const CmLinkedList& getSubActions() const { return subActions_; }
  // Category, name, description and copied attributes; no target, not undoable, no children.
  GAction* copyAction() const;

  // Attributes; the table is made on the first write.
  int64_t getInt64(const char* name) const;  // 0 when absent; a text reads as base 10
  bool setInt64(const char* name, int64_t value);
  double getDouble(const char* name) const;
  bool setDouble(const char* name, double value);
  const char* getString(const char* name) const;  // null when absent
  bool setString(const char* name, const char* text);
  // The object, or the CmObject behind an interface; null when absent. No reference added.
  CmObject* getObject(const char* name) const;
  // adopt: the table keeps the caller's reference; else a borrowed pointer.
  bool setObject(const char* name, CmObject* object, bool adopt);
  void* getPointer(const char* name) const;
  bool setPointer(const char* name, void* pointer);
  bool removeAttribute(const char* name);
  void clearAttributes();
  FAttributeTable* getAttributes() const { return attributes_; }

  // Tree operations, depth-first in list order.
  bool hasTarget() const;
  bool refersTo(const CmObject* object) const;
  int countActions(bool recursive) const;
  // The first descendant (never this action) the predicate accepts, a child before its own
  // descendants.
  GAction* findAction(GActionPredicate& predicate) const;
  // Every descendant, each before its children; the container takes what its mode says.
  void collectActions(CmContainer& container) const;
  // Removes the action from the tree; a child left without any target below it goes too.
  bool removeAction(GAction* action);
  // Asks the target, then every child, to append to text; true when any of them did.
  bool describe(CmString& text);

  // Children first (those left not undoable are dropped), then "Execute" to the target.
  bool execute();
  // Children in reverse order, then "Undo" to the target.
  bool undo();
  // Children in order, then "Redo" to the target.
  bool redo();

  // Sends a message named name with "Action" = this (and the extra object when given) to
  // the target; 0 without target.
  int sendToTarget(const char* name, const char* extraName = nullptr,
                   CmObject* extra = nullptr);

 private:
  FAttributeTable& table();
  GAction* childAt(CmLinkedListNode* node) const { return static_cast<GAction*>(node->element); }

  bool undoable_ = false;
  CmObject* target_ = nullptr;
  CmText description_;
  CmText category_;
  CmText name_;
  FAttributeTable* attributes_ = nullptr;
  CmLinkedList subActions_;
};
