/*
 * Wraps tree viewers in scroll views and builds a two-sided explorer from them. The base class
 * finds its viewer by casting the content view, so row and folder queries answer false or null
 * while no tree viewer is installed, and points are converted to content coordinates before the
 * viewer sees them. GTreeView installs its viewer first and its header second. The explorer ties a
 * folder view to the tree's viewer. Copies build new views over the same informer.
 */
#include "framework/lists/TreeView.h"

#include <cstring>

#include "framework/base/MetaClass.h"
#include "framework/controls/SeparatorView.h"
#include "framework/lists/ColumnList.h"
#include "framework/lists/ColumnView.h"
#include "framework/lists/FolderViewer.h"
#include "framework/lists/TreeViewer.h"

CM_REGISTER_CLASS(GTreeViewBase, UScrollView, 0);
CM_REGISTER_CLASS(GTreeView, GTreeViewBase, 0);
CM_REGISTER_CLASS(GExplorerView, UView, 0);

// ---------------------------------------------------------------- GTreeViewBase

int32_t GTreeViewBase::parseStyle(const char* text, int32_t flags) {
  if (!text) return flags;
  static const struct {
    const char* word;
    int32_t bit;
  } kWords[] = {{"transparent", GTreeViewer::kTransparent}, {"hideLeaves", GTreeViewer::kHideLeaves},
                {"hideRoot", GTreeViewer::kHideRoot},       {"multiSelect", GTreeViewer::kMultiSelect},
                {"rubberSelect", GTreeViewer::kRubberSelect}};
  // A case-sensitive substring search, so any separator will do. Words only add bits:
  // "hideRoot,multiSelect" sets two and leaves those already in flags.
  for (const auto& w : kWords)
    if (std::strstr(text, w.word)) flags |= w.bit;
  return flags;
}

GTreeViewBase::GTreeViewBase(const URect& frame, uint32_t scrollFlags)
    : UScrollView(frame, scrollFlags | kNoBackground, 0, nullptr) {}

GTreeViewer* GTreeViewBase::getViewer() const { return dynamic_cast<GTreeViewer*>(getContentView()); }

void GTreeViewBase::showColumnHeader(bool on) {
  resetBounds();
  GTreeViewer* viewer = getViewer();
  if (!on || !viewer) return;
  // The header built below takes its list from the viewer, so the viewer must have one by then and
  // both share it. The creating reference is released once the viewer has been given the list.
  if (!viewer->getColumnList()) {
    auto* columns = new UColumnList(3);
    viewer->setColumnList(columns);
    columns->release();
  }
  showBars(kHeaderScrolls, 0);
  setHeaderView(CmRef<UView>::adopt(
      new UColumnView(URect(0, 0, getWidth(), getHeaderHeight()), viewer->getColumnList(), viewer)));
}

void GTreeViewBase::setColumnList(UColumnList* columns) {
  if (auto* header = dynamic_cast<UColumnView*>(getHeaderView())) header->setColumnList(columns);
  if (GTreeViewer* viewer = getViewer()) viewer->setColumnList(columns);
}

void GTreeViewBase::resizeSubViews(const URect& oldBounds) {
  UScrollView::resizeSubViews(oldBounds);
  GTreeViewer* viewer = getViewer();
  // Runs after the base class has done its own resizing. The second argument is true only when the
  // height changed, not for a change of width alone.
  if (viewer && isInShownWindow()) viewer->fitSize(false, oldBounds.getHeight() != getHeight());
}

bool GTreeViewBase::toContent(UPoint& point) const {
  UView* content = getContentView();
  if (!content || !hitTestContent(point)) return false;
  // Converts by way of window coordinates and overwrites the point, which is why callers pass a
  // copy of their const argument.
  localToWindow(point);
  content->windowToLocal(point);
  return true;
}

bool GTreeViewBase::rowAtPoint(const UPoint& point, GTreeEntry*& entry, int32_t& index) {
  UPoint at = point;
  GTreeViewer* viewer = getViewer();
  return viewer && toContent(at) && viewer->rowAtPoint(at, entry, index);
}

bool GTreeViewBase::pressExpanderAt(const UPoint& point) {
  UPoint at = point;
  GTreeViewer* viewer = getViewer();
  return viewer && toContent(at) && viewer->pressExpanderAt(at);
}

GTreeEntry* GTreeViewBase::getCurrentFolder() const {
  GTreeViewer* viewer = getViewer();
  return viewer ? viewer->getCurrentFolder() : nullptr;
}

// ---------------------------------------------------------------- GTreeView

GTreeView::GTreeView(const URect& frame, GTreeInformer* informer, int32_t creationFlags,
                     uint32_t scrollFlags)
    : GTreeViewBase(frame, scrollFlags | ((creationFlags & GTreeViewer::kColumnHeader) ? uint32_t(kHasHeader) : 0u) |
                               ((creationFlags & GTreeViewer::kTransparent) ? uint32_t(kAlwaysInvalidate) : 0u)),
      scrollFlags_(scrollFlags) {
  // showColumnHeader() looks up the viewer through the content view, so the content has to be
  // installed before it is called.
  setContentView(CmRef<UView>::adopt(
      new GTreeViewer(URect(0, 0, frame.getWidth(), frame.getHeight()), informer, creationFlags)));
  showColumnHeader((creationFlags & GTreeViewer::kColumnHeader) != 0);
}

// Passes on the scroll flags as first given, since the constructor derives the header and
// invalidate bits again from the creation flags. The viewer's options serve as creation flags with
// the kShowLeaves bit flipped. Without a viewer the copy gets no informer and flags 0.
GTreeView::GTreeView(const GTreeView& other)
    : GTreeView(other.getFrameRect(), other.getViewer() ? other.getViewer()->getInformer() : nullptr,
                other.getViewer() ? other.getViewer()->getOptions() ^ GTreeViewer::kShowLeaves : 0,
                other.scrollFlags_) {}

// ---------------------------------------------------------------- GExplorerView

void GExplorerView::splitWidths(int32_t width, float split, int32_t& left, int32_t& right) {
  // split is a width, not a fraction: in a width of 400, 120.5 gives 120 and 280, while 0 gives
  // 200 and 200.
  left = split > 0 ? int32_t(split) : width / 2;
  right = split > 0 ? width - int32_t(split) : width / 2;
}

GExplorerView::GExplorerView(const URect& frame, GTreeInformer* informer, const char* title, float split,
                             bool titleBar)
    : UView(frame, nullptr), title_(title ? title : ""), split_(split), titleBar_(titleBar) {
  build(informer, title, split);
}

// split_ is set only at construction, so the copy opens with that split even if the separator has
// been moved since. A zero-length title is passed as null because build() makes a header for any
// non-null title.
GExplorerView::GExplorerView(const GExplorerView& other)
    : UView(other.getFrameRect(), nullptr), title_(other.title_), split_(other.split_), titleBar_(other.titleBar_) {
  build(other.treeView_ && other.treeView_->getViewer() ? other.treeView_->getViewer()->getInformer() : nullptr,
        other.title_.length() > 0 ? other.title_.text() : nullptr, other.split_);
}

// The order follows what each view needs: the folder view takes the tree's viewer, the title view
// takes the folder view's viewer, and the separator takes both sides. titleBar_ is read from the
// member, so it must be set before this call.
void GExplorerView::build(GTreeInformer* informer, const char* title, float split) {
  const int32_t width = getWidth(), height = getHeight();
  int32_t left = 0, right = 0;
  splitWidths(width, split, left, right);
  treeView_ = new GTreeView(URect(0, 0, left, height), informer,
                            title ? GTreeViewer::kHideLeaves | GTreeViewer::kColumnHeader : GTreeViewer::kHideLeaves,
                            19);
  if (title) {
    // Replaces, in header and viewer alike, the list that showColumnHeader() set up while the tree
    // view was constructed.
    auto* columns = new UColumnList(3);
    columns->addColumn(50, title);
    treeView_->setColumnList(columns);
    columns->release();
  }
  addSubView(treeView_);
  // With width 400 and split 120 the pane spans 120 to 400, and the views inside it use its own
  // coordinates, 0 to 280.
  pane_ = new UView(URect(left, 0, width, height), nullptr);
  pane_->setAttachment(0xF00);
  // The base is 17; a title adds 8 and a title bar adds 2, so both together give 27.
  const uint32_t folderFlags = titleBar_ ? (title ? 27u : 19u) : (title ? 25u : 17u);
  folderView_ = new GFolderView(URect(0, titleBar_ ? 20 : 0, right, height), treeView_->getViewer(), folderFlags);
  folderView_->setAttachment(0xF00);
  pane_->addSubView(folderView_);
  if (titleBar_) {
    titleView_ = new GFolderTitleView(URect(0, 0, right, 20), folderView_->getFolderViewer());
    titleView_->setAttachment(0x700);
    pane_->addSubView(titleView_);
  }
  addSubView(pane_);
  separator_ = new USeparatorView(treeView_, pane_, USeparatorView::kThin, nullptr);
  addSubView(separator_);
}
