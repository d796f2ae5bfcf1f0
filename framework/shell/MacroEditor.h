// GMacroEditorLink: what the macro panel needs of the key command editor's view.
// GMacroCommandView: the macro panel (macro list, step list, four buttons).
// GMacroCommandListDef / GMacroStepListDef: the two lists' definitions.
// GMacroCommandInformer: the macro tree of the skin-based editor with its three commands.
#pragma once

#include <cstdint>

#include "framework/lists/MatrixDef.h"
#include "framework/lists/TreeInformer.h"
#include "framework/views/View.h"

class GCommand;
class GCommandCategory;
class GCommandManager;
class GMacroCommand;
class GTreeEntry;
class GTreeViewer;
class UColumnList;
class UMatrixView;
class UValue;

// Implemented by the key command editor's view (GCommandEditorView); not counted.
class GMacroEditorLink {
 public:
  // The editor's current command (lent), what "Add Command" adds; null when none.
  virtual GCommand* getMacroSourceCommand() = 0;
  // The commands of the category changed (the editor re-fills its list when it shows it).
  virtual void macroCategoryChanged(const char* category) = 0;
  // The manager gained the category "Macro": reset the selection and re-fill the lists.
  virtual void macroManagerChanged() = 0;

 protected:
  ~GMacroEditorLink() = default;
};

// Shared rules of both forms.
namespace macro_rules {
// The category "Macro" exists and one of its macros has no steps.
bool hasEmptyMacro(GCommandManager& manager);
// A new macro "New Command" with no title; null when refused (locked, macros off) or when an
// empty macro exists already. Lent (the category owns it).
GMacroCommand* newMacro(GCommandManager& manager);
// "Edit"/"Undo" and "Edit"/"Redo" are refused with the alert; true when allowed.
bool checkStepAllowed(GCommand* command);
// Title and name both become the text; the macro menus are rebuilt.
void renameMacro(GCommandManager& manager, GMacroCommand* macro, const char* text);
}  // namespace macro_rules

class GMacroCommandListDef : public UMatrixDef {
  CM_CLASS_NAME(GMacroCommandListDef, UMatrixDef)
 public:
  static constexpr int32_t kEditTag = 1000;

  GMacroCommandListDef() : GMacroCommandListDef(nullptr) {}
  // Registers with the manager; editor lent (may be null).
  explicit GMacroCommandListDef(GMacroEditorLink* editor);
  GMacroCommandListDef(const GMacroCommandListDef&) = delete;
  ~GMacroCommandListDef() override;
  CmObject* clone() const override { return nullptr; }

  bool refreshRows() override;
  bool drawCell(UDrawPort& port, const URect& cellRect, int column, int row) override;
  bool cellClicked(const URect& cellRect, int column, int row, int byKeyboard) override;
  const char* getRowText(int row) override;
  // The manager's change report re-counts; the edit's value renames the macro.
  void update(CmObject* sender, int32_t hint) override;

  // Starts the in-place rename of a macro (column 0 of an existing row; byProgram skips the
  // double-click rule); true when the edit control is in place.
  bool beginRename(int column, int row, bool byProgram);
  // The macro at the row (lent), null outside.
  GMacroCommand* getMacro(int row) const;
  // The macro at the first selected row of the view; null when none.
  GMacroCommand* getSelectedMacro() const;
  // The manager's category "Macro" (lent), null while it has none.
  GCommandCategory* getCategory() const;
  int countMacros() const;
  GMacroEditorLink* getEditor() const { return editor_; }
  void recount();

 private:
  GMacroEditorLink* editor_ = nullptr;
};

class GMacroStepListDef : public UMatrixDef {
  CM_CLASS_NAME(GMacroStepListDef, UMatrixDef)
 public:
  GMacroStepListDef() : GMacroStepListDef(nullptr) {}
  // Registers with the macro list's view (holds a reference on it).
  explicit GMacroStepListDef(GMacroCommandListDef* macros);
  GMacroStepListDef(const GMacroStepListDef&) = delete;
  ~GMacroStepListDef() override;
  CmObject* clone() const override { return nullptr; }

  bool drawCell(UDrawPort& port, const URect& cellRect, int column, int row) override;
  const char* getRowText(int row) override;
  // The macro list's selection change: re-count, select the first row.
  void update(CmObject* sender, int32_t hint) override;
  void recount();
  // The step of the selected macro at the row (lent), null outside.
  GCommand* getStep(int row) const;

 private:
  GMacroCommandListDef* macros_ = nullptr;
  UMatrixView* macroView_ = nullptr;  // one reference
  CmText rowText_;
};

class GMacroCommandView : public UView {
  CM_CLASS_NAME(GMacroCommandView, UView)
 public:
  enum Tags : int32_t { kNewMacro = 5000, kDeleteMacro = 5001, kAddCommand = 5002,
                        kRemoveCommand = 5003 };

  // editor lent; registers with the manager.
  GMacroCommandView(const URect& frame, GMacroEditorLink* editor);
  GMacroCommandView(const GMacroCommandView&) = delete;
  ~GMacroCommandView() override;
  CmObject* clone() const override { return nullptr; }

  // Button values by tag; the manager's change report.
  void update(CmObject* sender, int32_t hint) override;
  using UView::update;

  void newMacro();
  void deleteMacro();
  void addCommand();
  void removeCommand();

  UMatrixView* getMacroList() const { return macroList_; }
  UMatrixView* getStepList() const { return stepList_; }
  GMacroCommandListDef* getMacroDef() const { return macroDef_; }
  GMacroStepListDef* getStepDef() const { return stepDef_; }

 private:
  GMacroEditorLink* editor_ = nullptr;
  UMatrixView* macroList_ = nullptr;  // sub-views
  UMatrixView* stepList_ = nullptr;
  GMacroCommandListDef* macroDef_ = nullptr;  // owned by macroList_
  GMacroStepListDef* stepDef_ = nullptr;      // owned by stepList_
};

class GMacroCommandInformer : public GTreeInformer {
  CM_CLASS_NAME(GMacroCommandInformer, GTreeInformer)
 public:
  GMacroCommandInformer() : GMacroCommandInformer(nullptr, nullptr) {}
  // tree: the macro tree (root object the manager); controller lent, told about renames
  // through its update with kRenamedHint.
  GMacroCommandInformer(GTree* tree, CmObject* controller);
  GMacroCommandInformer(const GMacroCommandInformer&) = delete;
  ~GMacroCommandInformer() override;
  CmObject* clone() const override { return nullptr; }

  static constexpr int32_t kRenamedHint = 0x4D52;  // "MR"

  const char* getTitle(CmObject* object) override;
  bool renameObject(GTreeEntry* entry, const char* text) override;
  int getObjectIcon(CmObject* object, bool open, int32_t& icon) override;
  bool setupColumns(CmObject* object, UColumnList* columns, bool flag) override;
  bool canHaveChildren(CmObject* object, GTreeEntry* parent) override;
  bool getObjectChildren(CmObject* object, CmContainer& out, int& flags) override;
  bool canRename(CmObject* object) override;

  // The skin editor's commands; macroViewer/commandViewer lent. True when something changed
  // (the caller sets its changed flag).
  bool newMacro(GTreeViewer* macroViewer);
  bool deleteMacro(GTreeViewer* macroViewer);
  // command: the command tree's selected command (null: nothing happens).
  bool addToMacro(GTreeViewer* macroViewer, GCommand* command);
  // Reloads the macro tree and tells its viewers.
  void refresh();

 private:
  CmObject* controller_ = nullptr;
  CmText title_;
};
