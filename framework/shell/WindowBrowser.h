// The window browser: GWindowsInformer (the desktop's windows as a tree, each under its parent
// window), GWindowsBrowserView (the tree and the command column), GWindowsBrowserWindow (a
// document window that keeps its place in the defaults group "GWindowsBrowser") and
// GWindowsBrowserDialog (modal; OK activates the selected window).
#pragma once

#include <cstdint>
#include <vector>

#include "framework/controls/ModalDialog.h"
#include "framework/editing/DocWindow.h"
#include "framework/lists/TreeInformer.h"
#include "framework/views/View.h"

class GTreeView;
class GTreeViewer;
class UStringListValue;
class UWindow;

class GWindowsInformer : public GTreeInformer {
  CM_CLASS(GWindowsInformer, GTreeInformer)
 public:
  // A tree whose root holds the desktop, expanded completely; a dependent of the desktop.
  GWindowsInformer();
  // A tree of its own over the desktop.
  GWindowsInformer(const GWindowsInformer& other);
  GWindowsInformer& operator=(const GWindowsInformer&) = delete;
  ~GWindowsInformer() override;
  CmObject* clone() const override { return new GWindowsInformer(*this); }

  // The desktop's notice: selections cleared, the root's children reloaded and expanded, every
  // viewer fitted and redrawn.
  void update(CmObject* sender, int32_t hint) override;
  const char* getTitle(CmObject* object) override;
  int getObjectIcon(CmObject* object, bool open, int32_t& icon) override;
  // A double click (mode 0x1 without 0x2) activates the entry's window; the focus goes back to
  // the viewer.
  bool beginEdit(GTreeEntry* entry, const URect& cell, int column, GTreeViewerBase* viewer,
                 int mode) override;
  bool canHaveChildren(CmObject* object, GTreeEntry* parent) override;
  // A window's child windows; the desktop's are its windows without a parent window.
  bool getObjectChildren(CmObject* object, CmContainer& out, int& flags) override;

  // Stops following the desktop (before the window that shows the informer goes).
  void stopFollowing();
  // The selected windows, in selection order.
  void selectedWindows(std::vector<UWindow*>& out);
  // Every window entry of the tree, depth first, the desktop excluded.
  void treeWindows(std::vector<UWindow*>& out) const;

 private:
  bool following_ = false;
};

class GWindowsBrowserView : public UView {
  CM_CLASS(GWindowsBrowserView, UView)
 public:
  // Command tags of the column's controls.
  enum Tag : int32_t {
    kOkTag = 1,
    kCancelTag = -1,
    kMinimizeTag = 1000,
    kRestoreTag = 1001,
    kCloseTag = 1002,
    kCascadeTag = 1003,
    kActivateTag = 1004,
  };
  // The "Mode" choice.
  enum Mode : int32_t { kSelected = 0, kCascaded = 1, kAll = 2 };

  GWindowsBrowserView() : GWindowsBrowserView(URect(0, 0, 350, 350)) {}
  explicit GWindowsBrowserView(const URect& frame);
  // A view of its own, built on the other's frame.
  GWindowsBrowserView(const GWindowsBrowserView& other);
  GWindowsBrowserView& operator=(const GWindowsBrowserView&) = delete;
  ~GWindowsBrowserView() override;
  CmObject* clone() const override { return new GWindowsBrowserView(*this); }

  using UView::update;
  // The column's values (hint 1): 1 and -1 go to the window; 1003 sets the cascade flag;
  // 1000, 1001, 1002 and 1004 run their command.
  void update(CmObject* sender, int32_t hint) override;
  // Runs a command on the windows the mode names.
  void runCommand(int32_t tag);

  GWindowsInformer* getInformer() const { return informer_; }
  GTreeView* getTreeView() const { return treeView_; }
  GTreeViewer* getViewer() const;
  UStringListValue* getModeValue() const { return modeValue_; }
  int32_t getMode() const;

 private:
  void build();
  UView* addButton(const URect& rect, int32_t tag, const char* title);

  GWindowsInformer* informer_ = nullptr;   // one reference
  UStringListValue* modeValue_ = nullptr;  // one reference
  GTreeView* treeView_ = nullptr;          // a sub-view
};

class GWindowsBrowserWindow : public UDocWindow {
  CM_CLASS(GWindowsBrowserWindow, UDocWindow)
 public:
  static constexpr const char* kGroup = "GWindowsBrowser";
  static constexpr uint32_t kStyle = 0x420f3;

  // Builds, places (centred while "XPos" is -1, else the stored place and size) and opens.
  GWindowsBrowserWindow();
  // A new browser window built and opened as the first.
  GWindowsBrowserWindow(const GWindowsBrowserWindow& other);
  GWindowsBrowserWindow& operator=(const GWindowsBrowserWindow&) = delete;
  // Stores the client size and the position in the group.
  ~GWindowsBrowserWindow() override;
  CmObject* clone() const override { return new GWindowsBrowserWindow(*this); }

  using UView::update;
  // A value of tag 1 or -1 with hint 1 requests close.
  void update(CmObject* sender, int32_t hint) override;
  GWindowsBrowserView* getBrowserView() const { return view_; }

  // The start-up hook: the group with "Width" 350, "Height" 350, "XPos" -1 and "YPos" -1 for
  // keys it lacks. Answers true.
  static bool createDefaults();

 private:
  GWindowsBrowserView* view_ = nullptr;  // a sub-view
};

class GWindowsBrowserDialog : public UModalDialog {
  CM_CLASS(GWindowsBrowserDialog, UModalDialog)
 public:
  GWindowsBrowserDialog();
  // A new dialog built as the first.
  GWindowsBrowserDialog(const GWindowsBrowserDialog& other);
  GWindowsBrowserDialog& operator=(const GWindowsBrowserDialog&) = delete;
  ~GWindowsBrowserDialog() override;
  CmObject* clone() const override { return new GWindowsBrowserDialog(*this); }

  using UView::update;
  // Tag 1 (hint 1) posts "Activate" to the first selected window; 1 and -1 then request close.
  void update(CmObject* sender, int32_t hint) override;
  GWindowsBrowserView* getBrowserView() const { return view_; }

 private:
  GWindowsBrowserView* view_ = nullptr;  // a sub-view
};

// Registers the browser's classes and its start-up hook "GWindowsBrowser". Repeating the call
// changes nothing.
void installWindowBrowser();
