// GPreferenceEditor: the modal dialog "Preferences". A tree view of the category folders of the
// preference tree at the left; at the right the page of the selected folder, one control per
// preference made on its page copy. Nothing reaches the application before "Apply" or OK;
// "Defaults" reverts the focused folder's page; the focused folder is kept in the defaults
// store ("PreferenceEditor" / "FocusEntry") for the next time.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "framework/controls/ModalDialog.h"
#include "framework/lists/TreeInformer.h"

class GPreference;
class GTree;
class GTreeEntry;
class GTreeView;
class GTreeViewer;
class UFrame;
class UTextDisplay;

// The informer of the editor's tree view: no renames, moves or opening.
class GPreferenceTreeInformer : public GTreeInformer {
  CM_CLASS(GPreferenceTreeInformer, GTreeInformer)
 public:
  static constexpr int32_t kFilterFlags = kNoRename | kNoMoves | kNoOpen;

  GPreferenceTreeInformer() : GPreferenceTreeInformer(nullptr) {}
  explicit GPreferenceTreeInformer(GTree* tree) : GTreeInformer(tree, kFilterFlags) {}
  GPreferenceTreeInformer(const GPreferenceTreeInformer& other) : GTreeInformer(other) {}
  CmObject* clone() const override { return new GPreferenceTreeInformer(*this); }

  bool canRename(CmObject*) override { return false; }
};

class GPreferenceEditor : public UModalDialog {
  CM_CLASS(GPreferenceEditor, UModalDialog)
 public:
  static constexpr int32_t kWidth = 550, kHeight = 350;
  static constexpr int32_t kMinWidth = 500, kMinHeight = 300;
  static constexpr int32_t kTreeWidth = 180;
  static constexpr int kApplyTag = 1000, kDefaultsTag = 1001;
  static constexpr const char* kGroup = "PreferenceEditor";
  static constexpr const char* kFocusKey = "FocusEntry";

  // An empty dialog; it is built by the setup message.
  GPreferenceEditor();
  // tree: lent, outlives the editor. focusIndex: the folder to show first (-1: the stored one).
  GPreferenceEditor(GTree* tree, int32_t focusIndex);
  GPreferenceEditor(const GPreferenceEditor&) = delete;
  GPreferenceEditor& operator=(const GPreferenceEditor&) = delete;
  // Releases the pages and the page copies; stores the focused folder's position.
  ~GPreferenceEditor() override;
  CmObject* clone() const override { return nullptr; }

  // The tree viewer's focus changes and the buttons' presses.
  void update(CmObject* sender, int32_t hint) override;
  // "Interpret" of "File" / "Preferences" closes the dialog unapplied. The manager's setup
  // message (object "Tree", lent and outliving the editor; integer "FocusIndex", -1: the
  // stored one) builds an editor made by name, once.
  int notify(FMessage& message) override;

  // The entry's path: the names below the root joined by "-". False for null.
  static bool getEntryPath(const GTreeEntry* entry, CmTextBase& out);
  // The folder entries (with children or the folder bit), depth first, root excluded.
  static void forEachFolder(const GTree* tree, const std::function<bool(GTreeEntry*)>& visit);
  // The position among the folder entries, -1 when not one of them.
  static int32_t folderIndexOf(const GTree* tree, const GTreeEntry* entry);

  GTree* getTree() const { return tree_; }
  GTreeView* getTreeView() const { return treeView_; }
  GTreeViewer* getViewer() const;
  UFrame* getPageFrame() const { return pageFrame_; }
  UView* getCurrentPage() const { return currentPage_; }
  UTextDisplay* getTitleDisplay() const { return title_; }
  // The focused entry, or null.
  GTreeEntry* getFocusEntry() const;
  // Makes the entry the focus of the tree view (its page shown).
  void selectFolder(GTreeEntry* entry);
  // Whether OK closed the dialog.
  bool isAccepted() const { return accepted_; }

 private:
  void build(GTree* tree, int32_t focusIndex);
  void layout();
  void forEachPreference(const std::function<void(GPreference*)>& visit) const;
  void showSelection();
  // A new page for the entry (one reference) or null.
  UView* makePage(GTreeEntry* entry);
  void takeOutPage();
  void pressed(int tag);
  void revertFocused();

  GTree* tree_ = nullptr;             // not owned
  GTreeView* treeView_ = nullptr;     // a sub-view
  UFrame* pageFrame_ = nullptr;       // a sub-view
  UView* currentPage_ = nullptr;      // one reference while shown
  UTextDisplay* title_ = nullptr;     // a sub-view
  std::map<GTreeEntry*, UView*> pages_;  // one reference each; null: nothing could be made
  GTreeEntry* shown_ = nullptr;       // the entry whose page is shown
  int32_t extraTitleWidth_ = 0;
  bool accepted_ = false;
  bool showing_ = false;
};
