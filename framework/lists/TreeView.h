// Scroll views around tree viewers: GTreeViewBase keeps its viewer at least as large as the
// visible area and may show a column header; GTreeView shows a whole tree; GExplorerView puts
// a folder tree and a right-hand pane side by side with a movable separator.
#pragma once

#include <cstdint>

#include "framework/views/ScrollView.h"

class GFolderTitleView;
class GFolderView;
class GTreeEntry;
class GTreeInformer;
class GTreeViewer;
class UColumnList;
class USeparatorView;

class GTreeViewBase : public UScrollView {
  CM_CLASS(GTreeViewBase, UScrollView)
 public:
  // Style words: "transparent", "hideLeaves", "hideRoot", "multiSelect" and "rubberSelect",
  // each found anywhere in the text; null changes nothing.
  static int32_t parseStyle(const char* text, int32_t flags);

  GTreeViewBase() : GTreeViewBase(URect(), 0) {}
  // The scroll view's style gets kNoBackground; no content yet.
  GTreeViewBase(const URect& frame, uint32_t scrollFlags);

  // The content as a tree viewer (lent), or null.
  GTreeViewer* getViewer() const;
  void showColumnHeader(bool on);
  // Hands the list to the header (when there is one) and the viewer.
  void setColumnList(UColumnList* columns);
  void resizeSubViews(const URect& oldBounds) override;
  // Points in this view's coordinates; false when the point is not over the content.
  bool rowAtPoint(const UPoint& point, GTreeEntry*& entry, int32_t& index);
  bool pressExpanderAt(const UPoint& point);
  GTreeEntry* getCurrentFolder() const;

 protected:
  bool toContent(UPoint& point) const;
};

class GTreeView : public GTreeViewBase {
  CM_CLASS(GTreeView, GTreeViewBase)
 public:
  GTreeView() : GTreeView(URect(), nullptr, 0, 0) {}
  // A GTreeViewer with the creation flags as content; flag 0x4 shows a column header and 0x4000
  // makes the scroll view invalidate instead of drawing.
  GTreeView(const URect& frame, GTreeInformer* informer, int32_t creationFlags, uint32_t scrollFlags);
  // A viewer of its own over the same informer.
  GTreeView(const GTreeView& other);
  CmObject* clone() const override { return new GTreeView(*this); }

 private:
  uint32_t scrollFlags_ = 0;
};

class GExplorerView : public UView {
  CM_CLASS(GExplorerView, UView)
 public:
  // Widths of the two sides: split when above 0, else half each.
  static void splitWidths(int32_t width, float split, int32_t& left, int32_t& right);

  GExplorerView() : GExplorerView(URect(), nullptr, nullptr, 0.f) {}
  // A tree view of the folders at the left (with a header titled by the text when given) and a
  // container at the right holding a folder view of the tree's current folder (under a folder
  // title when titleBar is set), with a separator between them.
  GExplorerView(const URect& frame, GTreeInformer* informer, const char* title, float split,
                bool titleBar = false);
  GExplorerView(const GExplorerView& other);
  CmObject* clone() const override { return new GExplorerView(*this); }

  GTreeView* getTreeView() const { return treeView_; }
  GFolderView* getFolderView() const { return folderView_; }
  GFolderTitleView* getTitleView() const { return titleView_; }
  // The right-hand container (lent).
  UView* getPane() const { return pane_; }
  USeparatorView* getSeparator() const { return separator_; }

 private:
  void build(GTreeInformer* informer, const char* title, float split);

  GTreeView* treeView_ = nullptr;  // sub-views, owned through the view tree
  GFolderView* folderView_ = nullptr;
  GFolderTitleView* titleView_ = nullptr;
  UView* pane_ = nullptr;
  USeparatorView* separator_ = nullptr;
  CmText title_;
  float split_ = 0.f;
  bool titleBar_ = false;
};
