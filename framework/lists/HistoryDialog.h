// The edit history dialog: the undo processor's redo and undo lists as one list with a line
// between them for the present. Moving the line, by mouse or keys, undoes or redoes as many
// actions as it passes.
// GActionStackDef: the rows and the line. UStackView: the list, moved by keys and drags.
// GActionStackView: the list under its column header. GActionStackDialog: the modal dialog.
#pragma once

#include <cstdint>

#include "framework/controls/ModalDialog.h"
#include "framework/lists/MatrixDef.h"
#include "framework/lists/MatrixView.h"

class CmStack;
class CmString;
class GAction;
class GActionProcessor;

class GActionStackDef : public UMatrixDef {
  CM_CLASS_NAME(GActionStackDef, UMatrixDef)
 public:
  // Holds a reference to each of the three (other windows take input while the dialog runs,
  // and may let go of the processor) and follows the processor's changes as its dependant.
  GActionStackDef(GActionProcessor& processor, CmStack& undoList, CmStack& redoList);
  GActionStackDef(const GActionStackDef& other);
  GActionStackDef& operator=(const GActionStackDef&) = delete;
  ~GActionStackDef() override;
  CmObject* clone() const override { return new GActionStackDef(*this); }

  // A change of the processor from elsewhere (an add, a clear, an undo by key command): the
  // line goes back above the next redo and the view takes the new row count.
  void update(CmObject* sender, int32_t hint) override;

  bool drawCell(UDrawPort& port, const URect& cellRect, int column, int row) override;
  // Offers the key to the stack view.
  bool keyDown(const UKeyCode& key) override;

  // Redo entries first, the next to redo last; then the undo entries, the newest first.
  int getRowCount() const;
  // The action of a row (lent), or null.
  GAction* actionAt(int row) const;
  // Column 0 the action's name, column 1 its description (its target's and its sub-actions'
  // texts); false without an action in the row.
  bool getCellText(int column, int row, CmString& text) const;
  // The row above the line; -1: the line is above the first row.
  int getPosition() const { return position_; }
  // Clamped to -1 .. rows - 1; each row passed downwards undoes one action, upwards redoes
  // one; the rows between are drawn again.
  void setPosition(int position);

 private:
  void hold();

  int position_;
  bool stepping_ = false;          // setPosition moves the processor itself
  GActionProcessor* processor_;    // one reference
  CmStack* undoList_;              // one reference
  CmStack* redoList_;              // one reference
};

class UStackView : public UMatrixView {
  CM_CLASS_NAME(UStackView, UMatrixView)
 public:
  static constexpr uint32_t kStyle = 27;

  // The definition's creation reference passes to the view; the columns are shared.
  UStackView(const URect& frame, GActionStackDef* definition, UColumnList* columns);

  // End, Home, the arrows and the page keys move the line (while the view is shown).
  bool onKeyDown(const UKeyCode& key) override;
  // Drags the line to the row edge nearest to the pointer while the button is held.
  bool onMouseDown(const UPoint& point) override;

  GActionStackDef* getStackDef() const;
};

class GActionStackView : public UView {
  CM_CLASS_NAME(GActionStackView, UView)
 public:
  static constexpr int32_t kWidth = 350;
  static constexpr int32_t kHeight = 320;

  GActionStackView(GActionProcessor& processor, CmStack& undoList, CmStack& redoList);

  UStackView* getStackView() const { return stack_; }

 private:
  UStackView* stack_;  // a sub-view
};

class GActionStackDialog : public UStandardDialog {
  CM_CLASS_NAME(GActionStackDialog, UStandardDialog)
 public:
  // Other windows take the mouse while it exists (the modal exception flag).
  GActionStackDialog(GActionProcessor& processor, CmStack& undoList, CmStack& redoList);
  // Puts the modal exception flag back as it found it.
  ~GActionStackDialog() override;

  // "Interpret" of "Edit" / "History" closes it.
  int notify(FMessage& message) override;

  GActionStackView* getContent() const { return content_; }

 private:
  GActionStackView* content_;  // a sub-view
  bool exceptionBefore_;       // the modal exception flag before the dialog
};

// Runs the history dialog modally (the undo settings' history dialog).
void runEditHistoryDialog(GActionProcessor& processor, CmStack& undoList, CmStack& redoList);
