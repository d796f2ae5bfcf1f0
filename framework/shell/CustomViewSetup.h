// UCustomViewSetup: the controller of the custom view setup dialog (skin template
// "CustomViewSetup"). The user moves items between a list of shown and a list of hidden items,
// reorders the shown ones and stores or recalls presets; every change reaches the view at once.
// UCustomViewSetupList: the data of one of the two lists.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/controls/DialogController.h"
#include "framework/lists/MatrixDef.h"
#include "framework/shell/PresetValue.h"
#include "framework/views/values/ValueList.h"

class UCustomSettingsItem;
class UCustomViewSettings;
class UMatrixView;

// Rows: the settings' regular items that are not fixed and whose hidden flag equals the list's,
// in item order. Holds only a pointer to the settings.
class UCustomViewSetupList : public UMatrixDef {
 public:
  UCustomViewSetupList(UCustomViewSettings* settings, bool hidden)
      : settings_(settings), hidden_(hidden) {}
  UCustomViewSetupList(const UCustomViewSetupList& other) = default;
  CmObject* clone() const override { return new UCustomViewSetupList(*this); }

  int countRows() const;
  // The n-th matching item (lent), or null.
  UCustomSettingsItem* itemAt(int row) const;
  // The row of the item, -1 when it is not in this list.
  int rowOf(const UCustomSettingsItem* item) const;
  // The view's row count follows the items; when it already did, redraws the rows if asked.
  void refresh(bool redraw);

  bool refreshRows() override;
  bool drawCell(UDrawPort& port, const URect& cellRect, int column, int row) override;
  const char* getRowText(int row) override;

  bool isHiddenList() const { return hidden_; }

 private:
  UCustomViewSettings* settings_;
  bool hidden_;
};

// Derives UDialogController without a class record of its own: its class name reads
// "UDialogController".
class UCustomViewSetup : public UDialogController {
 public:
  static constexpr const char* kTemplateName = "CustomViewSetup";
  // Command value tags; a value with tag 1 closes the dialog.
  enum Tag : int32_t { kShowItems = 100, kHideItems = 101, kMoveUp = 102, kMoveDown = 103 };
  // The run option of the dialog.
  static constexpr int32_t kDialogStyle = 8192;

  // settings: lent, must outlive the controller; the controller becomes its dependent.
  UCustomViewSetup(const char* templateName, UCustomViewSettings* settings);
  ~UCustomViewSetup() override;
  UCustomViewSetup(const UCustomViewSetup&) = delete;
  UCustomViewSetup& operator=(const UCustomViewSetup&) = delete;
  // Not cloneable: it is bound to its settings and lists.
  CmObject* clone() const override { return nullptr; }

  UValue* findValueNamed(const char* name, int flags) override;
  // "visibleItems" and "hiddenItems": the two lists (views for the skin builder).
  CmObject* createView(UIDescriptionElement* element, CmObject* description) override;
  // "Preset": the preset controller of the settings' preset list (lent), made on first request.
  UHandlerBase* getSubController(const char* name) override;
  // A command value: its action. The settings: both lists follow them.
  void update(CmObject* sender, int32_t hint) override;

  // Runs the skin's template through the global wizard as a modal dialog titled "Setup...";
  // false when the template cannot be built.
  bool run();
  // Makes the controller for the settings, runs it and releases it.
  static bool runFor(UCustomViewSettings* settings);

  // Lent; null until the skin made them.
  UMatrixView* getShownList() const { return shownList_; }
  UMatrixView* getHiddenList() const { return hiddenList_; }
  UValueList& getValues() { return values_; }
  UCustomViewSettings* getSettings() const { return settings_; }
  // The command of that tag as a press would run it (tests and the value's change).
  void runCommand(int32_t tag);
  // View rebuilds the dialog caused.
  int countRebuilds() const { return rebuilds_; }

 private:
  UMatrixView* makeList(bool hidden, const URect& rect);
  static UCustomViewSetupList* listOf(UMatrixView* view);
  bool flipSelected(bool fromHidden);
  bool moveSelected(bool up);
  void applied();
  void refreshLists(bool redraw);

  // Presets hold the settings' state (getState / setState).
  struct StateSource : UPresetSource {
    UCustomViewSettings* settings = nullptr;
    CmObject* createSnapshot(void* argument) override;
    void applySnapshot(void* argument, CmObject* object) override;
  };

  UValueList values_;
  StateSource source_;
  UCustomViewSettings* settings_ = nullptr;  // lent; this is its dependent
  UMatrixView* shownList_ = nullptr;         // sub-views of the template view
  UMatrixView* hiddenList_ = nullptr;
  UPresetController* presets_ = nullptr;  // one reference
  int rebuilds_ = 0;
};

namespace custom_view_setup {
// The item order after moving the selected items (in their order) before (up) or after the
// neighbour among the movable items. Fixed items keep their slots of the list: only the slots
// of the other items take the new order. Null entries are not allowed.
std::vector<UCustomSettingsItem*> reorderedItems(const std::vector<UCustomSettingsItem*>& items,
                                                 const std::vector<bool>& fixed,
                                                 const std::vector<UCustomSettingsItem*>& moved,
                                                 const UCustomSettingsItem* neighbour, bool up);
}  // namespace custom_view_setup
