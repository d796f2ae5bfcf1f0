/*
 * Draws the feedback for a package dragged over a viewer: a dotted outline, an optional text box
 * and, when flagged, the viewer's cross-hair. The constructor works out where the pointer holds
 * the block; show and move turn the pointer into a snapped position with computePosition, draw
 * from it and record in drawn_ the visible area they covered. hide and the next move rely on that
 * rectangle to restore what lay beneath, so it has to cover both outline and text. The position
 * must be computed first, since outline, text and cross-hair depend on it.
 */
#include "framework/editing/ViewerDrag.h"

#include <algorithm>
#include <memory>

#include "framework/editing/Viewer.h"
#include "framework/views/Brushes.h"
#include "framework/views/Controller.h"
#include "framework/views/DrawPort.h"
#include "framework/views/Offscreen.h"
#include "framework/views/Scheme.h"

namespace viewer_drag_detail {

// An empty rectangle adds nothing and an empty target is replaced rather than united, so the
// coordinates of an empty rectangle cannot stretch the result.
void uniteInto(URect& into, const URect& rect) {
  if (rect.isEmpty()) return;
  if (into.isEmpty())
    into = rect;
  else
    into.unite(rect);
}

bool buttonHeld() {
  UController* controller = UController::get();
  return controller && controller->getMouseButtons() != 0;
}

}  // namespace viewer_drag_detail

using viewer_drag_detail::uniteInto;

// block_ holds two different things: for a package from this viewer the offset from the
// selection's corner to the position, for another package the width and height of its block.
GViewerDragFeedback::GViewerDragFeedback(GViewer* viewer, UDragPack* pack) : viewer_(viewer) {
  overlay_.setType(UOverlayDrawing::kUpdateAtOnce);
  if (!viewer_ || !pack) return;
  if (fromViewer(pack)) {
    URect rect;
    if (GSelection* selection = viewer_->getSelection()) viewer_->getSelectionRect(selection, rect);
    pack->setDragRect(rect);
    viewer_->getDragOffset(rect, pack, block_);
    const UPoint& press = pack->getStartPoint();
    current_.x = block_.x + rect.left;
    // Keeps the pointer on the same spot of the block: with rect.left 40, no offset and a press at
    // 55, grab_.x is 15, so a pointer at 80 puts the block at 65 before snapping.
    grab_.x = press.x - block_.x - rect.left;
    if (movesVertically()) {
      grab_.y = press.y - block_.y - rect.top;
      current_.y = block_.y + rect.top;
    } else {
      UPoint snapped(press);
      viewer_->snapPoint(snapped, pack);
      // drawOutline subtracts this offset again, which keeps the first outline on the selection:
      // with rect.top 40 and a press at 55 snapped to 50, block_.y is 10, current_.y is 50 and the
      // outline's top is 40.
      block_.y = snapped.y - rect.top;
      grab_.y = press.y - snapped.y;
      current_.y = snapped.y;
    }
  } else {
    URect rect;
    if (viewer_->getObjectRect(pack, rect)) block_ = UPoint(rect.getWidth(), rect.getHeight());
  }
}

GViewerDragFeedback::~GViewerDragFeedback() = default;

bool GViewerDragFeedback::fromViewer(UDragPack* pack) const { return pack && pack->isSourceView(viewer_); }

bool GViewerDragFeedback::movesVertically() const {
  return viewer_ && (viewer_->getViewerFlags() & GViewer::kDragVertically) != 0;
}

void GViewerDragFeedback::computePosition(UDragPack* pack, const UPoint& pointer, UPoint& position) {
  position = pointer;
  if (!viewer_) return;
  viewer_->screenToLocal(position);
  position.x -= grab_.x;
  if (movesVertically()) position.y -= grab_.y;
  viewer_->snapPoint(position, pack);
  if (!pack) return;
  const UPoint& press = pack->getStartPoint();
  // The locks come after snapping so that it cannot shift a locked axis. For a package from this
  // viewer, press minus grab is the position the constructor started from.
  if (pack->getFlags() & UDragPack::kLockHorizontal) position.x = press.x - grab_.x;
  if (pack->getFlags() & UDragPack::kLockVertical) position.y = press.y - grab_.y;
}

void GViewerDragFeedback::drawOutline(UDragPack* pack, URect& rect, bool draw) {
  UPoint corner(current_);
  int32_t width = block_.x, height = block_.y;
  if (fromViewer(pack)) {
    corner.x -= block_.x;
    corner.y = std::max<int32_t>(0, corner.y - block_.y);
    width = pack->getDragRect().getWidth();
    height = pack->getDragRect().getHeight();
  }
  rect.setOriginSize(corner, width, height);
  // rect is filled in even when nothing is drawn; move needs it to size its region beforehand.
  if (!draw || rect.isEmpty()) return;
  std::unique_ptr<UDrawPort> port(getDrawPort(viewer_));
  if (!port) return;
  UPen pen(0);
  pen.dotted = 10;
  port->setPen(pen);
  port->moveTo(UPoint(rect.left, rect.top));
  port->lineTo(UPoint(rect.right - 1, rect.top));
  port->lineTo(UPoint(rect.right - 1, rect.bottom - 1));
  port->lineTo(UPoint(rect.left, rect.bottom - 1));
  port->lineTo(UPoint(rect.left, rect.top));
}

bool GViewerDragFeedback::getTextRect(URect& rect) {
  if (text_.isEmpty() || !viewer_) return false;
  std::unique_ptr<UDrawPort> port(getDrawPort(viewer_));
  if (!port) return false;
  if (UScheme* scheme = viewer_->getScheme()) port->setFont(scheme->getFont(5));
  URect box;
  port->getStringBox(text_.text(), box);
  const int32_t width = box.getWidth() + 10;
  const int32_t height = box.getHeight();
  // The box ends 3 above the anchor: for an anchor at (100, 80) and text of 40 by 12 it starts at
  // (105, 65) and measures 50 by 12.
  rect.setOriginSize(UPoint(anchor_.x + 5, anchor_.y - 3 - height), width, height);
  return true;
}

void GViewerDragFeedback::drawText(UDragPack*, UView* view, bool draw) {
  URect box;
  if (!getTextRect(box)) return;
  if (!view) view = viewer_;
  if (!draw) {
    view->update(box);
    return;
  }
  std::unique_ptr<UDrawPort> port(getDrawPort(view));
  if (!port) return;
  if (UScheme* scheme = view->getScheme()) {
    UFont font(scheme->getFont(5));
    font.setStyle(0);
    font.setColor(UColor::UColorPredefined(0));
    port->setFont(font);
  }
  port->setBrushColor(1);
  port->setPenColor(0);
  port->fillRect(box);
  port->frameRect(box);
  port->drawStringInRect(text_.text(), box, 0, 0);
}

UDrawPort* GViewerDragFeedback::getDrawPort(UView* view) { return overlay_.getDrawPort(view ? view : viewer_); }

void GViewerDragFeedback::erase(const URect& rect, UView* view, bool immediate) {
  overlay_.erase(rect, view ? view : viewer_, immediate);
}

bool GViewerDragFeedback::takeFeedbackText(UDragPack* pack) {
  // Emptied first, so a position without text does not keep the previous one.
  text_.assign("");
  CmText text;
  if (viewer_ && viewer_->getDragFeedbackText(current_, pack, text)) text_.assign(text);
  return !text_.isEmpty();
}

void GViewerDragFeedback::clipToVisible(URect& rect) const {
  URect visible;
  if (!viewer_ || !viewer_->getVisibleRect(visible)) {
    rect.setEmpty();
    return;
  }
  URectCoords overlap;
  if (!rect.getIntersection(visible, overlap) || overlap.isEmpty())
    rect.setEmpty();
  else
    rect = URect(overlap.left, overlap.top, overlap.right, overlap.bottom);
}

void GViewerDragFeedback::show(UDragPack* pack, UView*) {
  if (!viewer_ || !pack) return;
  computePosition(pack, pack->getCurrentPoint(), current_);
  drawn_.setEmpty();
  drawOutline(pack, drawn_, true);
  anchor_ = pack->getCurrentPoint();
  viewer_->screenToLocal(anchor_);
  if (takeFeedbackText(pack)) drawText(pack, viewer_, true);
  if (flags_ & kCrossHair) viewer_->showCrossHair(current_, pack, false, false);
  URect box;
  if (getTextRect(box)) uniteInto(drawn_, box);
  clipToVisible(drawn_);
}

void GViewerDragFeedback::hide(UDragPack*, UView* view) {
  if (!drawn_.isEmpty()) erase(drawn_, view, viewer_drag_detail::buttonHeld());
  drawn_.setEmpty();
  if ((flags_ & kCrossHair) && viewer_) viewer_->hideCrossHair(false);
}

void GViewerDragFeedback::move(UDragPack* pack, UView* view, const UPoint& point) {
  if (!viewer_ || !pack) return;
  if (!view) view = viewer_;
  computePosition(pack, point, current_);
  // Starts from the old area, so that the old feedback is painted over together with the new.
  URect region(drawn_);
  URect outline;
  drawOutline(pack, outline, false);
  uniteInto(region, outline);
  anchor_ = point;
  viewer_->screenToLocal(anchor_);
  URect box;
  if (takeFeedbackText(pack) && getTextRect(box)) uniteInto(region, box);
  if (flags_ & kCrossHair) viewer_->moveCrossHair(current_, pack, false);
  clipToVisible(region);
  drawn_.setEmpty();
  // drawn_ is already empty here, so a drag out of the visible part leaves nothing for hide to
  // erase.
  if (region.isEmpty()) return;
  // Old place, view and new feedback composed offscreen, then copied in one go.
  UDrawPort port(view, CmRef<UOffscreen>::adopt(new UOffscreen(view, region)), &region, 0);
  view->draw(region);
  drawOutline(pack, drawn_, true);
  drawText(pack, view, true);
  if (getTextRect(box)) uniteInto(drawn_, box);
  clipToVisible(drawn_);
}
