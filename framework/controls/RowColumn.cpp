/*
 * Arranges a view's sub-views in rows, columns, wrapped lines or tables, and builds a rack of
 * expandable views and a growing column of slots on top of that. URowColumnLayout holds the
 * settings and does the arithmetic, while URowColumn calls it whenever a sub-view is added, taken
 * or resized, or the container itself changes. Moving sub-views can lead back into the container,
 * so the layout's suspended flag blocks nested runs. URackView also keeps a list of its expandable
 * sub-views and opens or closes them through IExpandState. USlotColumn asks a provider which slots
 * are in use and keeps one empty slot view after the last used one.
 */
#include "framework/controls/RowColumn.h"

#include <algorithm>
#include <cstring>

#include "framework/base/BitSet.h"
#include "framework/base/MetaClass.h"
#include "framework/base/Persistence.h"
#include "framework/io/Message.h"
#include "framework/views/values/Value.h"

const FUID IExpandState::kIid(0x3B7E01C4, 0x52D94A8E, 0x9F16C2B7, 0x4DA08E35);

namespace {

// Visits in index order and reads the count afresh at each step. The layout passes that depend on
// position, such as stack and flow, rely on this order.
template <typename Visit>
void forEachSubView(UView* container, Visit visit) {
  for (int i = 0; i < container->getSubViewCount(); ++i) visit(i, container->getSubView(i));
}

void moveTo(UView* view, int32_t x, int32_t y) {
  URect r(view->getFrameRect());
  r.offset(x - r.left, y - r.top);
  view->setFrameRect(r, true);
}
}  // namespace

// ---- URowColumnLayout ----

void URowColumnLayout::setContainerSize(UView* container, int32_t right, int32_t bottom, bool freeze) {
  URect r(container->getFrameRect());
  r.right = right;
  r.bottom = bottom;
  // An unchanged frame ends here, which spares the parent a pointless new layout.
  if (r.equals(container->getFrameRect())) return;
  const bool wasFrozen = (container->getFlags() & UView::kNoSubViewResize) != 0;
  // While frozen, the container's sub-views are not resized along with it, so positions just
  // computed survive. The earlier state of the flag is restored afterwards, as the caller may have
  // set it.
  if (freeze) container->setNoSubViewResize(true);
  // Going through the parent lets a parent that is itself a URowColumn lay out again around the
  // new size.
  if (UView* parent = container->getParent())
    parent->setSubViewFrame(container, r, true);
  else
    container->setFrameRect(r, true);
  if (freeze) container->setNoSubViewResize(wasFrozen);
}

// The modes are tested in a fixed order: word wrap beats spread, spread beats table, and plain
// stacking is what remains. The early return for an empty container also protects spread from
// dividing by zero and flow from asking for a first sub-view that is not there.
void URowColumnLayout::layout(UView* container) {
  if (suspended || container->getSubViewCount() == 0) return;
  suspended = true;
  if (has(kWordWrap)) {
    flow(container);
    if (has(kClip)) clipOverflow(container);
  } else if (has(kSpread)) {
    spread(container);
  } else if (has(kTable)) {
    alignTable(container);
  } else {
    stack(container);
  }
  suspended = false;
}

void URowColumnLayout::spread(UView* container) {
  const bool row = has(kHorizontal);
  URect inner(0, 0, container->getWidth(), container->getHeight());
  inner.set(inner.left + marginX, inner.top + marginY, inner.right - marginX, inner.bottom - marginY);
  const int count = container->getSubViewCount();
  const double step = double(row ? inner.getWidth() : inner.getHeight()) / count;
  const int32_t margin = row ? marginX : marginY;
  forEachSubView(container, [&](int i, UView* view) {
    URect r(inner);
    // Each edge is computed from the index instead of adding up rounded sizes, so neighbours meet
    // exactly and no rounding error builds up. With margin 0, an inner extent of 10 and 4 views,
    // step is 2.5 and the edges are 0, 2, 5, 7, 10.
    const int32_t start = margin + int32_t(i * step), end = margin + int32_t((i + 1) * step);
    if (row)
      r.left = start, r.right = end;
    else
      r.top = start, r.bottom = end;
    view->setFrameRect(r, true);
  });
}

// Places views one after another and then fits the container around them. For a row with margin 4,
// spacing 2, no cell size and widths 10 and 20, the views start at 4 and 16, maxRight is 36 and
// the container becomes 40 wide.
void URowColumnLayout::stack(UView* container) {
  const bool row = has(kHorizontal);
  int32_t pos = row ? marginX : marginY;
  int32_t maxRight = 0, maxBottom = 0;
  forEachSubView(container, [&](int, UView* view) {
    // A view with an empty frame takes no room and no spacing, so a collapsed view leaves no gap.
    if (view->getFrameRect().isEmpty()) return;
    if (row)
      moveTo(view, pos, marginY);
    else
      moveTo(view, marginX, pos);
    // Read after the move, since the next position depends on where the view now ends. With a cell
    // size of 0 or more, the pitch is fixed and the view's own size does not count.
    const URect& f = view->getFrameRect();
    if (row)
      pos = (cellSize >= 0 ? f.left + cellSize : f.right) + spacingX;
    else
      pos = (cellSize >= 0 ? f.top + cellSize : f.bottom) + spacingY;
    maxRight = std::max(maxRight, f.right);
    maxBottom = std::max(maxBottom, f.bottom);
  });
  // Needs a second pass because the largest extent is known only after all views are placed. A row
  // evens out the bottoms, a column the right edges.
  if (has(kEqualSize)) {
    forEachSubView(container, [&](int, UView* view) {
      URect r(view->getFrameRect());
      if (row)
        r.bottom = maxBottom;
      else
        r.right = maxRight;
      view->setFrameRect(r, true);
    });
  }
  // A clipping container keeps its size and hides what does not fit, so it must not be resized to
  // its content.
  if (has(kClip)) {
    clipOverflow(container);
    return;
  }
  const URect& frame = container->getFrameRect();
  setContainerSize(container, frame.left + maxRight + marginX, frame.top + maxBottom + marginY,
                   has(kNoAutoSize));
}

// With kHorizontal the views run down a column and then start another to the right; otherwise they
// run along a line and start another below. For inner width 100, spacing 5, margin 0 and three
// views 40 wide, the first two go to 0 and 45, and the third would end at 130, so it opens a new
// line.
void URowColumnLayout::flow(UView* container) {
  const int32_t innerWidth = container->getWidth() - 2 * marginX;
  const int32_t innerHeight = container->getHeight() - 2 * marginY;
  int32_t x = marginX, y = marginY;
  int32_t lineSize = cellSize;
  // All lines share one thickness, taken from the first view when no cell size is set. A thicker
  // view further on does not push the next line away.
  if (lineSize == -1) {
    const URect& first = container->getSubView(0)->getFrameRect();
    lineSize = has(kHorizontal) ? first.getWidth() : first.getHeight();
  }
  forEachSubView(container, [&](int, UView* view) {
    const int32_t w = view->getFrameRect().getWidth(), h = view->getFrameRect().getHeight();
    if (has(kHorizontal)) {
      // The first view of a line is placed even when it is too large; wrapping it would only leave
      // an empty line behind.
      if (y == marginY || y + h <= innerHeight) {
        moveTo(view, x, y);
        y += h + spacingY;
      } else {
        x += lineSize + spacingX;
        moveTo(view, x, marginY);
        y = marginY + h + spacingY;
      }
    } else {
      if (x == marginX || x + w <= innerWidth) {
        moveTo(view, x, y);
        x += w + spacingX;
      } else {
        y += lineSize + spacingY;
        moveTo(view, marginX, y);
        x = marginX + w + spacingX;
      }
    }
  });
}

// Hides views that end beyond the margin and shows again those that fit, so it can be repeated
// after every resize. In a column 100 high with marginY 5 the limit is 95: a view ending at 100 is
// hidden, one ending at 90 is shown.
void URowColumnLayout::clipOverflow(UView* container) {
  const bool row = has(kHorizontal);
  const int32_t limit = row ? container->getWidth() - marginX : container->getHeight() - marginY;
  int32_t firstStart = 0;
  forEachSubView(container, [&](int i, UView* view) {
    const URect& f = view->getFrameRect();
    const int32_t start = row ? f.left : f.top;
    const int32_t end = cellSize >= 0 ? start + cellSize : (row ? f.right : f.bottom);
    if (i == 0) firstStart = start;
    // Unless kClipFirst is set, the first view, and any that starts no further along than it,
    // stays visible even in a container too small for it.
    const bool kept = !has(kClipFirst) && (i == 0 || start <= firstStart);
    if (!kept && end > limit && has(kClip))
      view->hide();
    else if (!(view->getFlags() & UView::kVisible))
      view->show();
  });
}

void URowColumnLayout::fitToContent(UView* container) {
  int32_t right = 0, bottom = 0;
  forEachSubView(container, [&](int, UView* view) {
    // Hidden views are shown first, because the new size is meant to have room for all of them.
    if (!(view->getFlags() & UView::kVisible)) view->show();
    right = std::max(right, view->getFrameRect().right);
    bottom = std::max(bottom, view->getFrameRect().bottom);
  });
  const URect& frame = container->getFrameRect();
  if (has(kHorizontal))
    setContainerSize(container, frame.left + right + marginX, frame.bottom, true);
  else
    setContainerSize(container, frame.right, frame.top + bottom + marginY, true);
}

// Lines up cells across sub-views that are themselves URowColumns; other sub-views are ignored.
// The first pass finds the largest size at each cell index, the second applies it. Rows with cell
// widths 30, 50 and 45, 20 both end up with 45, 50. Rows may differ in cell count, as sizes grows
// on demand.
void URowColumnLayout::alignTable(UView* container) {
  std::vector<int32_t> sizes;
  sizes.reserve(10);
  auto tables = [&](auto visit) {
    forEachSubView(container, [&](int, UView* view) {
      if (!view->isKindOf("URowColumn")) return;
      const bool horizontal = (static_cast<URowColumn*>(view)->getLayout().style & kHorizontal) != 0;
      forEachSubView(view, [&](int i, UView* cell) { visit(size_t(i), cell, horizontal); });
    });
  };
  tables([&](size_t i, UView* cell, bool horizontal) {
    if (sizes.size() <= i) sizes.resize(i + 1, 0);
    const URect& f = cell->getFrameRect();
    sizes[i] = std::max(sizes[i], horizontal ? f.getWidth() : f.getHeight());
  });
  tables([&](size_t i, UView* cell, bool horizontal) {
    URect r(cell->getFrameRect());
    if (horizontal)
      r.right = r.left + sizes[i];
    else
      r.bottom = r.top + sizes[i];
    cell->setFrameRect(r, true);
  });
}

void URowColumnLayout::resized(UView* container, const URect& oldFrame) {
  // Resizes caused by the layout itself end here.
  if (suspended) return;
  const bool widthChanged = container->getFrameRect().getWidth() != oldFrame.getWidth();
  const bool heightChanged = container->getFrameRect().getHeight() != oldFrame.getHeight();
  if (has(kSpread)) {
    layout(container);
    return;
  }
  // The wrapping direction is the opposite of what kHorizontal suggests: a horizontal flow breaks
  // at the container's height, so only a height change can move its breaks. Clipping is measured
  // along the width of a row and the height of a column.
  const bool along = has(kHorizontal) ? heightChanged : widthChanged;
  const bool across = has(kHorizontal) ? widthChanged : heightChanged;
  if (along && has(kWordWrap))
    layout(container);
  else if (across && has(kClip))
    clipOverflow(container);
}

void URowColumnLayout::fit(UView* container, int32_t dx, int32_t dy) {
  if (has(kWordWrap))
    fitToContent(container);
  else
    container->UView::fitToSubViews(dx + marginX, dy + marginY);
}

// ---- URowColumn ----

CM_REGISTER_CLASS(URowColumn, UView, 0);

URowColumn::URowColumn(const URect& frame, uint32_t layoutFlags)
    : UView(frame, ""), layout_(layoutFlags), lastFrame_(frame) {}

void URowColumn::relayout() { layout_.layout(this); }

bool URowColumn::addSubView(UView* view) {
  if (!UView::addSubView(view)) return false;
  relayout();
  return true;
}

CmRef<UView> URowColumn::takeSubView(UView* view) {
  CmRef<UView> taken = UView::takeSubView(view);
  if (taken) relayout();
  return taken;
}

bool URowColumn::setSubViewFrame(UView* view, const URect& rect, bool redraw) {
  UView::setSubViewFrame(view, rect, redraw);
  // The base sets the requested frame first, and the layout then works from the new size. When the
  // layout itself is the cause, suspended makes this relayout do nothing.
  relayout();
  return true;
}

void URowColumn::resizeSubViews(const URect& oldBounds) {
  UView::resizeSubViews(oldBounds);
  layout_.resized(this, oldBounds);
}

void URowColumn::fitToSubViews(int32_t right, int32_t bottom) { layout_.fit(this, right, bottom); }

bool URowColumn::attachedToWindow(UView* parent) {
  relayout();
  return UView::attachedToWindow(parent);
}

bool URowColumn::insertSubViewAfter(UView* view, UView* after) {
  // The view is added at the end and then moved, using the UView versions throughout so that the
  // layout runs once, at the end. If after is null or not a sub-view, the new view stays last.
  if (!UView::addSubView(view)) return false;
  if (after) {
    const int at = indexOfSubView(after);
    if (at >= 0) {
      UView::insertSubView(at + 1, UView::takeSubView(view).detach());
    }
  }
  relayout();
  return true;
}

bool URowColumn::insertSubViewAt(UView* view, int index) {
  if (!UView::addSubView(view)) return false;
  // The count already includes the new view. With three views before, index 1 moves it, while
  // index 3 is the place it already has; a negative or larger index also leaves it last.
  if (index >= 0 && index + 1 < getSubViewCount()) {
    UView::insertSubView(index, UView::takeSubView(view).detach());
  }
  relayout();
  return true;
}

void URowColumn::setSpacing(int32_t x, int32_t y) {
  layout_.setSpacing(x, y);
  relayout();
}

void URowColumn::setMargins(int32_t marginX, int32_t marginY, int32_t spacingX, int32_t spacingY) {
  layout_.setAll(marginX, marginY, spacingX, spacingY);
  relayout();
}

void URowColumn::fitParentToContent() {
  UView* parent = getParent();
  if (!parent) return;
  const URect& pf = parent->getFrameRect();
  // Stopping at equal sizes avoids needless layout of the views above.
  if (pf.getWidth() == getFrameRect().getWidth() && pf.getHeight() == getFrameRect().getHeight())
    return;
  const URect r(pf.left, pf.top, pf.left + getFrameRect().getWidth(),
                pf.top + getFrameRect().getHeight());
  if (UView* grand = parent->getParent())
    grand->setSubViewFrame(parent, r, true);
  else
    parent->setFrameRect(r, true);
}

// ---- URackView ----

CM_REGISTER_CLASS(URackView, URowColumn, 0);

URackView::URackView(const URect& frame, UValue* value)
    : URowColumn(frame, URowColumnLayout::kVertical), value_(value) {
  if (value_) value_->addRef();
  setSaveState(true);
}

URackView::URackView(const URackView& other)
    : URowColumn(other), expandViews_(other.expandViews_), value_(other.value_) {
  if (value_) value_->addRef();
}

URackView::~URackView() {
  if (value_) value_->release();
}

bool URackView::addSubView(UView* view) {
  if (!URowColumn::addSubView(view)) return false;
  // The list takes views of exactly this class, not derived ones, and the search keeps a view
  // added twice from being listed twice.
  if (view->isEqualClass("UExpandView") &&
      std::find(expandViews_.begin(), expandViews_.end(), view) == expandViews_.end())
    expandViews_.push_back(view);
  return true;
}

CmRef<UView> URackView::takeSubView(UView* view) {
  auto it = std::find(expandViews_.begin(), expandViews_.end(), view);
  // Removed from the list before the view is handed over, so the list does not keep a pointer to a
  // view the rack no longer holds.
  if (it != expandViews_.end()) expandViews_.erase(it);
  return URowColumn::takeSubView(view);
}

bool URackView::isOpen(UView* view) {
  void* object = nullptr;
  // A view that does not offer the interface counts as closed. An interface obtained here must be
  // given back with releaseThunk on every path, as below and in setOpen.
  if (view->queryInterface(IExpandState::kIid, &object) != kResultOk || !object) return false;
  auto* state = static_cast<IExpandState*>(object);
  const bool open = state->isExpanded();
  state->releaseThunk();
  return open;
}

void URackView::setOpen(UView* view, bool open) {
  void* object = nullptr;
  if (view->queryInterface(IExpandState::kIid, &object) != kResultOk || !object) return;
  auto* state = static_cast<IExpandState*>(object);
  state->setExpanded(open);
  state->releaseThunk();
}

int URackView::indexOfExpanded() {
  for (size_t i = 0; i < expandViews_.size(); ++i)
    if (isOpen(expandViews_[i])) return int(i);
  return -1;
}

// An index outside the list, such as -1, closes every view.
void URackView::openOnly(int index) {
  for (size_t i = 0; i < expandViews_.size(); ++i) setOpen(expandViews_[i], int(i) == index);
}

// With exclusive true the view is opened and the others close; with false only this view is closed
// and the others keep their state. A view not in the list makes the exclusive form close all.
void URackView::setExpanded(UView* view, bool exclusive) {
  if (!view) return;
  if (exclusive) {
    auto it = std::find(expandViews_.begin(), expandViews_.end(), view);
    openOnly(it == expandViews_.end() ? -1 : int(it - expandViews_.begin()));
  } else {
    setOpen(view, false);
  }
}

void URackView::setAllExpanded(bool open) {
  for (UView* view : expandViews_) setOpen(view, open);
}

void URackView::expandNext() {
  if (expandViews_.empty()) return;
  const int open = indexOfExpanded();
  // Wraps round: with three views, 2 is followed by 0, and 0 is also chosen when none is open.
  openOnly(open < 0 || open + 1 >= int(expandViews_.size()) ? 0 : open + 1);
}

void URackView::expandPrevious() {
  if (expandViews_.empty()) return;
  const int open = indexOfExpanded();
  // With the first view open, or none, the last one is next.
  openOnly(open <= 0 ? int(expandViews_.size()) - 1 : open - 1);
}

void URackView::expandFirst() {
  if (!expandViews_.empty()) openOnly(0);
}

UView* URackView::findByName(const char* name) const {
  for (UView* view : expandViews_)
    if (name && std::strcmp(view->getName().text(), name) == 0) return view;
  return nullptr;
}

bool URackView::setExpandedByName(const char* name, bool open, bool exclusive) {
  UView* view = findByName(name);
  if (!view) return false;
  if (exclusive)
    setExpanded(view, open);
  else
    setOpen(view, open);
  return true;
}

bool URackView::isExpandedByName(const char* name) {
  UView* view = findByName(name);
  return view && isOpen(view);
}

void URackView::setExpandedByBits(const CmBitSet& bits) {
  // Views beyond the end of the bit set are closed, not left alone.
  for (size_t i = 0; i < expandViews_.size(); ++i)
    setOpen(expandViews_[i], int32_t(i) < bits.getSize() && bits.isSet(int32_t(i)));
}

bool URackView::storeState(FAttributeStore& attributes) {
  for (UView* view : expandViews_) attributes.setInt(view->getName().text(), isOpen(view) ? 1 : 0);
  return true;
}

bool URackView::restoreState(FAttributeStore& attributes) {
  for (UView* view : expandViews_) {
    int64_t open = 0;
    const bool found = attributes.getInt64(view->getName().text(), open);
    // A view without a stored entry is closed, so the result does not depend on its state before.
    setOpen(view, found && open > 0);
  }
  return true;
}

int URackView::notify(FMessage& message) {
  if (message.isName("UExpandViewAware")) return 1;
  if (message.isName("expandStateChanged")) {
    // The value is written 0 whichever view changed, so it tells listeners that something changed
    // but not which view.
    if (value_) value_->setValueUpdating(0, true);
    return 1;
  }
  return 0;
}

// ---- USlotColumn ----

USlotColumn::USlotColumn(const URect& frame, CmObject* model, USlotProvider* provider)
    : URowColumn(frame, URowColumnLayout::kVertical), model_(model), provider_(provider) {
  // The provider is used during construction, so it must not be null.
  const int n = provider_->slotCount(model_);
  bool found = false;
  // Runs from the last slot down and inserts at the front, which leaves the views in ascending
  // order. With 8 slots of which 0 and 2 are used, slots 7 to 3 are skipped, 2 is added with the
  // empty 3 behind it, then 1 and 0 go in front. If all are empty, slot 0 alone is shown.
  for (int i = n - 1; i >= 0; --i) {
    const bool used = !provider_->isSlotEmpty(i, model_);
    if (used || found || i == 0) addSlotView(i, true);
    if (used && !found) {
      if (i != n - 1) addSlotView(i + 1, false);
      found = true;
    }
  }
}

void USlotColumn::addSlotView(int index, bool atFront) {
  UView* view = provider_->createSlotView(index, model_);
  if (!view) return;
  if (atFront)
    insertSubViewAt(view, 0);
  else
    addSubView(view);
}

// Relies on a view's position being its slot index, which holds as long as the provider creates a
// view for each slot asked for. An index out of range answers false and changes nothing.
bool USlotColumn::updateSlot(int index) {
  const int n = provider_->slotCount(model_);
  if (index < 0 || index > n - 1) return false;
  if (provider_->isSlotEmpty(index, model_)) {
    // Trims from the end until just one empty slot follows the last used one. With only slot 0
    // used and views 0 to 3, views 3 and 2 go and 1 stays. View 0 is never removed.
    for (int last = getSubViewCount() - 1;
         last >= 1 && provider_->isSlotEmpty(last, model_) && provider_->isSlotEmpty(last - 1, model_);
         last = getSubViewCount() - 1) {
      removeSubView(getSubView(last));
    }
  } else if (index >= getSubViewCount() - 1) {
    // First fills the gap up to the used slot, then adds one empty view unless this is the last
    // slot. With 8 slots and views 0 to 3, using slot 3 adds view 4.
    for (int slot = getSubViewCount(); slot <= index; ++slot) addSlotView(slot, false);
    if (index != n - 1 && getSubViewCount() == index + 1) addSlotView(index + 1, false);
  }
  fitParentToContent();
  return true;
}

int USlotColumn::notify(FMessage& message) {
  if (!message.isName("Update Slot")) return 0;
  updateSlot(int(message.getInt64("Index")));
  return 1;
}
