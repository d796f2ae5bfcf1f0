// UPresetOptionMenu: an option menu whose pop-up is the preset tree and which renames on a
// double click. UPresetView: a framed group with such a menu and "Store" and "Remove" buttons.
// UOrganizePresetsDialog: a modal dialog that renames and deletes the presets of a list.
#pragma once

#include <cstdint>

#include "framework/app/OptionMenu.h"
#include "framework/controls/ModalDialog.h"
#include "framework/views/View.h"

class CmObject;
class FPresetList;
class UPresetListValue;
class UStringList;

class UPresetOptionMenu : public UOptionMenu {
  CM_CLASS(UPresetOptionMenu, UOptionMenu)
 public:
  UPresetOptionMenu() = default;
  // The option menu with style | 0x10000 (opens below).
  UPresetOptionMenu(const URect& frame, uint32_t style, UValue* value);
  UPresetOptionMenu(const UPresetOptionMenu& other) : UOptionMenu(other) {}
  CmObject* clone() const override { return new UPresetOptionMenu(*this); }

  // A double click on a renamable preset renames; a tree opens its menu; else the option menu.
  bool onMouseDown(const UPoint& point) override;
  // Lent; null when the value is of another class.
  UPresetListValue* getPresetValue() const;
};

class UPresetView : public UView {
  CM_CLASS(UPresetView, UView)
 public:
  static constexpr int32_t kStoreTag = 1000;
  static constexpr int32_t kRemoveTag = 1001;

  UPresetView() = default;
  // The pool's plain list of that name on a new value over the target.
  UPresetView(const UPoint& position, CmObject* target, const char* listName, bool horizontal);
  // Takes its own reference to the value.
  UPresetView(const UPoint& position, UPresetListValue* listValue, bool horizontal);
  UPresetView(const UPresetView& other)
      : UView(other), reserved_(other.reserved_), optionMenu_(other.optionMenu_) {}
  CmObject* clone() const override { return new UPresetView(*this); }

  void update(CmObject* object, int32_t hint) override;

  static int32_t preferredWidth(bool horizontal);
  static int32_t preferredHeight(bool horizontal);
  UPresetOptionMenu* getOptionMenu() const { return optionMenu_; }  // lent

 private:
  void build(CmObject* target, const char* listName, UPresetListValue* listValue, bool horizontal);

  void* reserved_ = nullptr;
  UPresetOptionMenu* optionMenu_ = nullptr;  // a sub-view of the group
};

class UOrganizePresetsDialog : public UModalDialog {
  CM_CLASS(UOrganizePresetsDialog, UModalDialog)
 public:
  enum Tag : int32_t { kOkTag = 96547, kCancelTag = 96548, kRenameTag = 96549, kDeleteTag = 96550 };

  // title null: "Organize Presets". The list is not referenced.
  explicit UOrganizePresetsDialog(FPresetList* list = nullptr, const char* title = nullptr);
  ~UOrganizePresetsDialog() override;

  void update(CmObject* object, int32_t hint) override;

  FPresetList* getWorkingCopy() const { return workingCopy_; }  // lent
  UStringList* getListBox() const { return listBox_; }          // lent
  void renameSelected();
  void deleteSelected();
  // OK: the list takes the working copy's presets; a folder list deletes and renames its files.
  void apply();

 private:
  FPresetList* list_ = nullptr;
  FPresetList* workingCopy_ = nullptr;  // owned
  UStringList* listBox_ = nullptr;      // a sub-view
};

// Creates "UOrganizePresetsDialog", "UPresetView" and "UPresetOptionMenu" records.
void registerPresetViewClasses();
