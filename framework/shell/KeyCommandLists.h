// The key command list and search dialogs of the key command editor.
// GKeyCommandListDef: rows of key command records (key, category, command) in a linked list.
// UMatrixKeyView: the list's matrix view, in which a pressed key jumps to its row.
// UListKeyDialog: every assigned key. UCommandSearchDialog: commands found by a wildcard text.
// The column setup both share is kept in the defaults group "ListKeyDialog" as "Columns".
#pragma once

#include <cstdint>

#include "framework/base/Lists.h"
#include "framework/base/Text.h"
#include "framework/controls/ModalDialog.h"
#include "framework/lists/MatrixDef.h"
#include "framework/lists/MatrixView.h"

class GCommandManager;
class GKeyCommand;
class UColumnList;
class UStringValue;

namespace key_command_lists {
constexpr const char* kDefaultsGroup = "ListKeyDialog";
constexpr const char* kColumnsKey = "Columns";

// The three default columns "Keys", "Categories", "Commands"; the caller releases the list.
UColumnList* createDefaultColumns();
// The stored column setup, else the default columns (also when the group holds something that
// is no column list); never null, the caller releases it.
UColumnList* createStoredColumns();
// A copy of the columns goes into the defaults group (the group is made when missing).
void storeColumns(const UColumnList& columns);

// One owning record per assigned key: translated category name, command title, key code.
void collectKeyCommands(GCommandManager& manager, CmLinkedList& records);
// The wildcard pattern of a search text: "*" added in front and at the end unless there.
void makeSearchPattern(const char* text, CmTextBase& pattern);
// One owning record per command whose translated category name or title matches the text
// (case ignored), with the command's first key; an empty text finds nothing. The count found.
int searchCommands(GCommandManager& manager, const char* text, CmLinkedList& records);

// Runs the list of all key commands modally (490 x 430, "List of key commands"); the records
// are emptied afterwards.
void runListKeyDialog(CmLinkedList& records);
}  // namespace key_command_lists

class GKeyCommandListDef : public UMatrixDef {
  CM_CLASS_NAME(GKeyCommandListDef, UMatrixDef)
 public:
  enum Column : int { kKeyColumn = 0, kCategoryColumn = 1, kCommandColumn = 2 };

  GKeyCommandListDef() : GKeyCommandListDef(nullptr) {}
  // records: GKeyCommand records, lent; they outlive the definition.
  explicit GKeyCommandListDef(CmLinkedList* records) : records_(records) {}
  GKeyCommandListDef(const GKeyCommandListDef&) = delete;
  CmObject* clone() const override { return nullptr; }

  bool drawCell(UDrawPort& port, const URect& cellRect, int column, int row) override;
  // The command text of the row.
  const char* getRowText(int row) override;
  // While the view paints, rows are reached through the running node, not by index.
  void beginDraw() override;
  void endRow() override;
  void endDraw() override;

  // The record of a row (lent), null outside; the running node while a paint iterates.
  GKeyCommand* recordAt(int row) const;
  // The text of a cell: the translated key text, the category or the command.
  static void cellText(const GKeyCommand& record, int column, CmTextBase& out);
  CmLinkedList* getRecords() const { return records_; }
  // Records reached by index during the last paint (0 when the iteration served every row).
  int getIndexedLookups() const { return indexedLookups_; }

 private:
  CmLinkedList* records_ = nullptr;
  CmLinkedListNode* node_ = nullptr;
  int nodeRow_ = -1;
  bool iterating_ = false;
  mutable int indexedLookups_ = 0;
};

class UMatrixKeyView : public UMatrixView {
  CM_CLASS_NAME(UMatrixKeyView, UMatrixView)
 public:
  // definition: its creation reference passes to the view; records lent.
  UMatrixKeyView(const URect& frame, GKeyCommandListDef* definition, UColumnList* columns,
                 CmLinkedList* records);

  // A key some record uses selects that row alone and scrolls to it; else the view's keys.
  bool onKeyDown(const UKeyCode& key) override;
  // The row of the first record with the key's packed value, -1 when none.
  int findKeyRow(const UKeyCode& key) const;

 private:
  CmLinkedList* records_;
};

class UListKeyDialog : public UModalDialog {
  CM_CLASS_NAME(UListKeyDialog, UModalDialog)
 public:
  static constexpr int kStyle = 0x3001;
  // records lent: they outlive the dialog.
  UListKeyDialog(const URect& frame, int style, const char* title, CmLinkedList* records);
  // Stores the view's column setup for the next list or search dialog.
  ~UListKeyDialog() override;

  // The OK button's value (tag 0) closes the dialog.
  void update(CmObject* sender, int32_t hint) override;
  using UModalDialog::update;

  UMatrixKeyView* getKeyView() const { return keyView_; }

 private:
  UMatrixKeyView* keyView_ = nullptr;  // a sub-view
};

class UCommandSearchDialog : public UModalDialog {
  CM_CLASS_NAME(UCommandSearchDialog, UModalDialog)
 public:
  static constexpr int32_t kSearchTag = 2;
  explicit UCommandSearchDialog(GCommandManager& manager);
  ~UCommandSearchDialog() override;

  // A change of the search text searches; the OK button's value (tag 1) closes the dialog.
  void update(CmObject* sender, int32_t hint) override;
  using UModalDialog::update;

  void search(const char* text);
  // The selected result's category and command texts; false when no result row is selected.
  bool getSelection(CmTextBase& category, CmTextBase& command) const;

  UStringValue* getSearchValue() const { return searchValue_; }
  UMatrixView* getResultView() const { return resultView_; }
  const CmLinkedList& getResults() const { return results_; }

 private:
  GCommandManager& manager_;
  UStringValue* searchValue_ = nullptr;  // owned
  UMatrixView* resultView_ = nullptr;    // a sub-view
  CmLinkedList results_;                 // owning
};
