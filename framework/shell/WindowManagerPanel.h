// UWindowManagerPanel: the window manager's organizer, a panel with the workspace and layout
// lists, their buttons and the manager's options, its content from the skin template
// "WindowManagerPanel". UNewLayoutDialog: the modal dialog asking for a layout's or a
// workspace's name.
#pragma once

#include <cstdint>

#include "framework/controls/ModalDialog.h"
#include "framework/views/WindowKinds.h"
#include "framework/views/values/ValueList.h"

class ULabel;
class UMatrixView;
class UTextEdit;
class UWindowLayout;
class UWindowManager;

class UWindowManagerPanel : public UPanel {
  CM_CLASS(UWindowManagerPanel, UPanel)
 public:
  static constexpr const char* kTemplateName = "WindowManagerPanel";
  static constexpr const char* kDefaultsGroup = "Window Manager";
  static constexpr const char* kKeepOpenKey = "Keep Open";

  // Value tags.
  enum Tag : int32_t {
    kNewWorkspace = 0,
    kRemoveWorkspace = 1,
    kActivateWorkspace = 2,
    kNewLayout = 3,
    kRemoveLayout = 4,
    kRestoreLayout = 5,
    kUseIDs = 6,
    kKeepOpen = 7,
    kProjectLayouts = 8,
    kOk = 9,
    kLayoutToWorkspace = 10,
    kWorkspaceToLayout = 11,
    kAutoInstantiate = 12,
    kValueCount = 13,
  };
  // In-place editors of a name carry this tag plus the row.
  static constexpr int32_t kRenameTagBase = 1000;

  // Builds the template with the panel as its controller and joins the manager's dependants.
  UWindowManagerPanel();
  // Stores "keepOpen" as "Keep Open" in the defaults group, leaves the manager's dependants.
  ~UWindowManagerPanel() override;
  UWindowManagerPanel(const UWindowManagerPanel&) = delete;
  UWindowManagerPanel& operator=(const UWindowManagerPanel&) = delete;
  // Not cloneable: a window and its native handle cannot be shared.
  CmObject* clone() const override { return nullptr; }

  // From the manager: both lists refreshed and the panel repainted. From a value: its action.
  void update(CmObject* sender, int32_t hint) override;

  // Activates the row of the workspace or layout list, then closes the panel unless
  // "keepOpen" is on, else brings it back to the front.
  void activateRow(bool workspaces, int row);
  // Posts "closeWindow" to the panel.
  void postClose();
  // Each list's row count follows its data: only invalidated when it already does.
  void refreshList(bool workspaces);

  // Lent; null until the template made them.
  UMatrixView* getWorkspaceList() const { return workspaceList_; }
  UMatrixView* getLayoutList() const { return layoutList_; }
  ULabel* getLayoutsTitle() const { return layoutsTitle_; }
  UValueList& getValues() { return values_; }
  bool isKeepOpen() { return values_.getIntByTag(kKeepOpen) > 0; }

 private:
  // The skin builder's controller: the panel's values by name and its two lists and title.
  struct Controller : UValueList {
    UWindowManagerPanel* owner = nullptr;
    CmObject* getObject() override { return owner; }
    CmObject* createView(UIDescriptionElement* element, CmObject* description) override;
    CmObject* viewCreated(CmObject* view, UIDescriptionElement* element) override;
  };

  UMatrixView* makeList(bool workspaces, const URect& rect);
  void updateLayoutsTitle();
  void pressed(int32_t tag);
  // New entry: the list grows, selects it, shows it and opens its name editor.
  void showNewRow(bool workspaces, int row);
  void removeSelected(bool workspaces);
  void copySelected(bool layoutsToWorkspaces);

  UMatrixView* workspaceList_ = nullptr;  // sub-views of the template view
  UMatrixView* layoutList_ = nullptr;
  ULabel* layoutsTitle_ = nullptr;
  Controller values_;
};

class UNewLayoutDialog : public UModalDialog {
  CM_CLASS(UNewLayoutDialog, UModalDialog)
 public:
  UNewLayoutDialog();
  // layout: lent, outlives the dialog; named from the edit field on OK.
  UNewLayoutDialog(UWindowLayout* layout, const char* title);
  UNewLayoutDialog(const UNewLayoutDialog&) = delete;
  UNewLayoutDialog& operator=(const UNewLayoutDialog&) = delete;
  CmObject* clone() const override { return nullptr; }

  // Tag 1 (OK) names the layout from the edit field and sets the result; 1 and -1 close.
  void update(CmObject* sender, int32_t hint) override;

  bool getResult() const { return result_; }
  UTextEdit* getEdit() const { return edit_; }
  UWindowLayout* getLayout() const { return layout_; }

 private:
  bool result_ = false;
  UWindowLayout* layout_ = nullptr;
  UTextEdit* edit_ = nullptr;  // a sub-view
};

// Runs the new-layout dialog on the layout through the modal seam; true when OK named it.
bool runNewLayoutDialog(UWindowLayout& layout, const char* title);
// Makes the panel, opens it, adds it to the desktop and focuses it.
void createWindowManagerPanel();
// Gives the window manager the new-layout dialog and the panel. Repeating it changes nothing.
void installWindowManagerPanel();
