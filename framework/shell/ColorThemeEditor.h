// UColorThemePanel: the panel editing the current colour theme (an editor view and a Close
// button). UColorThemeEditorView: the theme's item list and its preset selector.
// UColorThemeItemList: the list's rows (swatch and name per item, a last row adding one).
#pragma once

#include <cstdint>

#include "framework/lists/MatrixDef.h"
#include "framework/shell/ColorTheme.h"
#include "framework/skin/Wizard.h"
#include "framework/views/View.h"
#include "framework/views/WindowKinds.h"

class UColorSelector;
class UMatrixView;
class UPresetListValue;
class UPresetView;

class UColorThemeItemList : public UMatrixDef {
  CM_CLASS(UColorThemeItemList, UMatrixDef)
 public:
  static constexpr int kSwatchColumn = 0;
  static constexpr int kNameColumn = 1;

  UColorThemeItemList() = default;
  // theme: lent; themes live as long as the manager.
  explicit UColorThemeItemList(UColorTheme* theme) : theme_(theme) {}
  UColorThemeItemList(const UColorThemeItemList& other)
      : UMatrixDef(other), theme_(other.theme_) {}
  CmObject* clone() const override { return new UColorThemeItemList(*this); }

  bool drawCell(UDrawPort& port, const URect& cellRect, int column, int row) override;
  bool cellClicked(const URect& cellRect, int column, int row, int byKeyboard) override;
  // A change of the running selector's colour: the edited item takes it, the theme applies it.
  void update(CmObject* sender, int32_t hint) override;

  // The swatch of an item row: the colour selector dialog on the item, each change applied.
  void editColor(int row);
  // The name of an item row: renamed, or removed when the new name is empty.
  void renameItem(int row);
  // The last row: a name asked for, the item found or made.
  void addItem();

  // Rows: one per item and the last one.
  int rowCount() const;
  UColorTheme* getTheme() const { return theme_; }
  // Lent; null unless the selector dialog runs.
  UColorThemeItem* getEditedItem() const { return edited_; }
  UColorSelector* getSelector() const { return selector_; }

 private:
  // Row count from the theme, redrawn.
  void followItemCount();

  UColorTheme* theme_ = nullptr;
  UColorThemeItem* edited_ = nullptr;  // while the selector runs
  int editedRow_ = -1;
  UColorSelector* selector_ = nullptr;  // while it runs
};

class UColorThemeEditorView : public UView, public UColorThemeListener {
  CM_CLASS_NAME(UColorThemeEditorView, UView)
 public:
  // The list over the theme (lent) and its preset selector; joins the manager's listeners.
  UColorThemeEditorView(const URect& frame, UColorTheme* theme);
  // Leaves the manager's listeners.
  ~UColorThemeEditorView() override;
  UColorThemeEditorView(const UColorThemeEditorView&) = delete;
  UColorThemeEditorView& operator=(const UColorThemeEditorView&) = delete;
  CmObject* clone() const override { return nullptr; }

  // The row count follows the theme; unless the item is the one in the selector, the list is
  // redrawn at once.
  void colorThemeChanged(UColorTheme* theme, UColorThemeItem* item) override;

  // Lent sub-views and data.
  UMatrixView* getList() const { return list_; }
  UColorThemeItemList* getItemList() const { return items_; }
  UPresetView* getPresetView() const { return presetView_; }
  UColorTheme* getTheme() const { return theme_; }

 private:
  UColorTheme* theme_;
  UMatrixView* list_ = nullptr;
  UColorThemeItemList* items_ = nullptr;  // the list's definition
  UPresetView* presetView_ = nullptr;
};

class UColorThemePanel : public UPanel, public UIWizardClient {
  CM_CLASS(UColorThemePanel, UPanel)
 public:
  static constexpr uint32_t kPanelStyle = 0x30D3;
  static constexpr int32_t kCloseTag = 0;

  // The editor on the manager's current theme and the Close button.
  UColorThemePanel();
  ~UColorThemePanel() override;
  UColorThemePanel(const UColorThemePanel&) = delete;
  UColorThemePanel& operator=(const UColorThemePanel&) = delete;
  // Not cloneable: a window and its native handle cannot be shared.
  CmObject* clone() const override { return nullptr; }

  // The Close button pressed (tag 0, non-zero): "closeWindow" posted.
  void update(CmObject* sender, int32_t hint) override;
  // A reloaded skin closes the panel.
  void descriptionReloaded() override;

  // Lent sub-views.
  UColorThemeEditorView* getEditor() const { return editor_; }
  UView* getCloseButton() const { return closeButton_; }

 private:
  UColorThemeEditorView* editor_ = nullptr;
  UView* closeButton_ = nullptr;
};

// Makes the panel, opens it and brings it to the front.
void openColorThemePanel();
// Gives the theme manager the panel as its editor. Repeating it changes nothing.
void installColorThemeEditor();
