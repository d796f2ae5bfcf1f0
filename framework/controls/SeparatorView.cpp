/*
 * Lets the user shift the border between two groups of views by dragging a bar, and keeps the
 * front view of each group to a minimum size when the parent resizes. Dragging, restoring a stored
 * position, resetting and limit enforcement all end in moveBy, which changes the listed views and
 * then the bar while painting is suspended. getDragRange supplies the bounds for drags and
 * restored positions. The flag kDragging and the member moving_ tell resizeSubViews that a resize
 * comes from the bar's own move, so that it does not start another one. Linked horizontal bars
 * pass a move on to the bars above them.
 */
#include "framework/controls/SeparatorView.h"

#include <algorithm>
#include <climits>

#include "framework/base/Dependencies.h"
#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/base/Persistence.h"
#include "framework/controls/Control.h"
#include "framework/controls/Sprite.h"
#include "framework/controls/UpDownBox.h"
#include "framework/io/Message.h"
#include "framework/views/Bitmap.h"
#include "framework/views/Controller.h"
#include "framework/views/Cursor.h"
#include "framework/views/DrawPort.h"
#include "framework/views/Scheme.h"
#include "framework/views/Window.h"

CM_REGISTER_CLASS(USeparatorView, UView, 0);

namespace separator_view {

constexpr int kCopyMode = 4;
constexpr int kSpriteColour = 9;
constexpr int kHorizontalCursor = 9;
constexpr int kVerticalCursor = 8;

// Keeps one group move from starting another while it runs (main thread only).
bool gGroupMoving = false;

// Returns a reference into the rectangle, so callers move an edge by assigning to the result. This
// lets the same code serve both orientations.
int32_t& lead(URect& r, bool horizontal) { return horizontal ? r.top : r.left; }
int32_t& trail(URect& r, bool horizontal) { return horizontal ? r.bottom : r.right; }

void setViewFrame(UView* view, const URect& rect, bool redraw) {
  if (UView* parent = view->getParent()) parent->setSubViewFrame(view, rect, redraw);
  else view->setFrameRect(rect, redraw);
}

// Below lo becomes lo, above hi becomes hi.
int64_t clampTo(int64_t q, int64_t lo, int64_t hi) {
  // The upper bound is tested last and wins when the range is inverted: with lo 80 and hi 60 the
  // result is 60. Such a range arises when the views are too small for both limits.
  if (q < lo) q = lo;
  if (q > hi) q = hi;
  return q;
}

void stretchGrip(UDrawPort& port, UBitmap* bitmap, const URect& rect, const URect&) {
  port.drawBitmap(bitmap, URect(0, 0, bitmap->getWidth(), bitmap->getHeight()), rect, kCopyMode);
}

// Copies at the bitmap's own length from the bar's start, the rest with its leading part.
void tileGrip(UDrawPort& port, UBitmap* bitmap, const URect& rect, const URect& updateRect,
              bool alongX) {
  const int32_t step = alongX ? bitmap->getWidth() : bitmap->getHeight();
  // A step of 0 would keep the loop below from ever advancing.
  if (step <= 0) return;
  const int32_t end = alongX ? rect.right : rect.bottom;
  for (int32_t at = alongX ? rect.left : rect.top; at < end; at += step) {
    // A bitmap 10 long on a bar of 25 is drawn at 0, 10 and 20, the last piece cut to 5.
    const int32_t length = std::min(step, end - at);
    const URect to = alongX ? URect(at, rect.top, at + length, rect.bottom)
                            : URect(rect.left, at, rect.right, at + length);
    if (!to.overlaps(updateRect)) continue;
    const URect from = alongX ? URect(0, 0, length, bitmap->getHeight())
                              : URect(0, 0, bitmap->getWidth(), length);
    port.drawBitmap(bitmap, from, to, kCopyMode);
  }
}

void tileGripAcross(UDrawPort& port, UBitmap* bitmap, const URect& rect, const URect& update) {
  tileGrip(port, bitmap, rect, update, true);
}

void tileGripDown(UDrawPort& port, UBitmap* bitmap, const URect& rect, const URect& update) {
  tileGrip(port, bitmap, rect, update, false);
}

void spriteFace(UDrawPort* port, USprite* sprite) {
  port->setBrush(UBrush(kSpriteColour));
  port->fillRect(*sprite->getRect());
}

int notifyName(CmObject* target, const char* name) {
  FMessage message(name);
  return target->notify(message);
}

}  // namespace separator_view

using namespace separator_view;

USeparatorView::USeparatorView() { setFlag(kSaveState, true); }

USeparatorView::USeparatorView(UView* first, UView* second, uint32_t flags, UBitmap* gripBitmap)
    : flags_(flags), grip_(gripBitmap) {
  setFlag(kSaveState, true);
  setFlag(kAlwaysResizeSubViews, true);
  if (grip_) grip_->addRef();
  const bool h = isHorizontal();
  gripDrawer_ = !(flags_ & kTiledGrip) ? &stretchGrip : h ? &tileGripAcross : &tileGripDown;
  if (flags_ & kResetOnDoubleClick) setTooltip(translateText("Reset Position with a Double Click"));
  // Without both views the lists stay empty and the bar gets no frame here. getDragRange then
  // returns false and resizeSubViews enforces no limits.
  if (!first || !second) return;
  first_.push_back(first);
  second_.push_back(second);
  if (flags_ & kSecondFromFirst) secondLimit_ = first->getFrameRect().getWidth();
  else if (flags_ & kFirstFromSecond) firstLimit_ = second->getFrameRect().getWidth();

  const int32_t g = (flags_ & kThin) ? 3 : 5;
  const int32_t half = g / 2;
  const uint32_t sticky = h ? ((flags_ & kSecondSticks) ? 0xD00u : 0x700u)
                            : ((flags_ & kSecondSticks) ? 0xE00u : 0xB00u);
  (flags_ & kSecondSticks ? second : first)->setAttachment(sticky);
  setAttachment(sticky);

  // f and s are working copies whose facing edges are adjusted through fEdge and sEdge. The views
  // themselves change only at the end, once the bar is in place.
  URect f(first->getFrameRect()), s(second->getFrameRect());
  int32_t& fEdge = trail(f, h);
  int32_t& sEdge = lead(s, h);
  int32_t e = sEdge - fEdge;
  const int32_t gripSize = grip_ ? (h ? grip_->getHeight() : grip_->getWidth()) : 0;
  if (grip_ && gripSize != e) {
    // The grip's thickness decides the gap, and d is how much it must grow, or shrink if negative.
    // With d = 5 and neither keep flag, the first view gives up 2 and the second 3, so an odd
    // pixel is not lost.
    const int32_t d = gripSize - e;
    if (flags_ & kKeepFirst) {
      sEdge += d;
    } else if (flags_ & kKeepSecond) {
      fEdge -= d;
    } else {
      fEdge -= d / 2;
      sEdge += d - d / 2;
    }
  } else {
    if (e < 0) {  // overlapping: made to touch first
      if (flags_ & kKeepFirst) {
        sEdge -= e;
      } else if (flags_ & kKeepSecond) {
        fEdge += e;
      } else {
        // An overlap of 5 (e = -5) moves the first edge back by 2 and the second forward by 3, so
        // the two meet.
        fEdge += e / 2;
        sEdge -= e - e / 2;
      }
      e = 0;
    }
    if (e < g) {
      if (flags_ & kKeepFirst) {
        sEdge += g;
      } else if (flags_ & kKeepSecond) {
        fEdge -= g;
      } else {
        const int32_t m = sEdge - e / 2;
        fEdge = m - half;
        sEdge = m + half;
      }
    }
  }
  // Along the axis the bar fills the gap; across it, it covers only the stretch that both views
  // share.
  const URect bar = h ? URect(std::max(f.left, s.left), f.bottom, std::min(f.right, s.right), s.top)
                      : URect(f.right, std::max(f.top, s.top), s.left, std::min(f.bottom, s.bottom));
  // Not through setFrameRect: the limits are enforced only once the bar is in place.
  setFrameOnly(bar);
  resetBounds();
  // A view named by a keep flag still has its old frame, so it needs no update.
  if (!(flags_ & kKeepFirst)) setViewFrame(first, f, true);
  if (!(flags_ & kKeepSecond)) setViewFrame(second, s, true);
  (flags_ & kSecondSticks ? first : second)->setAttachment(kAttachMask);
}

// The copy lists the same views as the other separator rather than copies of them, and takes a
// reference only to the grip bitmap. moving_ starts out false.
USeparatorView::USeparatorView(const USeparatorView& other)
    : UView(other),
      first_(other.first_),
      second_(other.second_),
      moved_(other.moved_),
      flags_(other.flags_),
      firstLimit_(other.firstLimit_),
      secondLimit_(other.secondLimit_),
      home_(other.home_),
      grip_(other.grip_),
      gripDrawer_(other.gripDrawer_) {
  if (grip_) grip_->addRef();
}

USeparatorView::~USeparatorView() {
  if (grip_) grip_->release();
}

void USeparatorView::setFirstLimit(int32_t limit) {
  // Under this flag the first limit is the fixed distance that getDragRange subtracts from the
  // upper bound, so a new value would shift the lower bound.
  if (!(flags_ & kFirstFromSecond)) firstLimit_ = limit;
}

void USeparatorView::setSecondLimit(int32_t limit) {
  if (!(flags_ & kSecondFromFirst)) secondLimit_ = limit;
}

void USeparatorView::addTo(std::vector<UView*>& list, UView* view, bool align, bool farEdge) {
  if (!view) return;
  if (align && !list.empty()) {
    const bool h = isHorizontal();
    // The front view is the model: if its right edge is at 100, an added first view spanning 0 to
    // 80 is widened to 100. The front views are also the ones that getDragRange and resizeSubViews
    // measure, so the order of adding matters.
    URect anchor(list.front()->getFrameRect());
    URect r(view->getFrameRect());
    int32_t& edge = farEdge ? trail(r, h) : lead(r, h);
    edge = farEdge ? trail(anchor, h) : lead(anchor, h);
    setViewFrame(view, r, true);
  }
  list.push_back(view);
}

void USeparatorView::addFirstView(UView* view, bool align) { addTo(first_, view, align, true); }

void USeparatorView::addSecondView(UView* view, bool align) { addTo(second_, view, align, false); }

int32_t USeparatorView::getPosition() const {
  return isHorizontal() ? getFrameRect().top : getFrameRect().left;
}

int32_t USeparatorView::leadingEdge(const UView* view) const {
  UPoint p(view->getFrameRect().left, view->getFrameRect().top);
  UView* own = view->getParent();
  // A listed view may sit in another parent than the bar. Its corner then goes through window
  // coordinates to become comparable with the bar's position.
  if (own && getParent() && own != getParent()) {
    own->localToWindow(p);
    getParent()->windowToLocal(p);
  }
  return isHorizontal() ? p.y : p.x;
}

int32_t USeparatorView::sizeAlong(const UView* view) const {
  return isHorizontal() ? view->getFrameRect().getHeight() : view->getFrameRect().getWidth();
}

int32_t USeparatorView::trailingEdge(const UView* view) const {
  return leadingEdge(view) + sizeAlong(view);
}

bool USeparatorView::getDragRange(int32_t& lo, int32_t& hi) const {
  if (first_.empty() || second_.empty()) return false;
  const UView* first = first_.front();
  // With both limits at 35, a first view starting at 0 and a second ending at 400 give a range of
  // 35 to 365. These are positions of the bar's leading edge.
  lo = leadingEdge(first) + firstLimit_;
  if ((flags_ & kLinked) && isHorizontal()) {
    const std::vector<USeparatorView*> group = getLinkedGroup();
    if (!group.empty() && !group.front()->first_.empty()) {
      const USeparatorView* top = group.front();
      const UView* topFirst = top->first_.front();
      // When linked bars move up together, the views between them keep their size and the topmost
      // one shrinks, so its spare room sets the bound. A top view of 100 with a limit of 35 leaves
      // 65; if this bar's first view ends at 300, lo becomes 235.
      const int32_t room = sizeAlong(topFirst) - top->firstLimit_;
      if (trailingEdge(first) - lo != room) lo = trailingEdge(first) - room;
    }
  }
  hi = trailingEdge(second_.front()) - secondLimit_;
  // Here one bound is derived from the other: with lo at 35 and a second limit of 200, hi is 235
  // wherever the second view ends.
  if (flags_ & kSecondFromFirst) hi = lo + secondLimit_;
  else if (flags_ & kFirstFromSecond) lo = hi - firstLimit_;
  return true;
}

std::vector<USeparatorView*> USeparatorView::getLinkedGroup() const {
  std::vector<USeparatorView*> sorted;
  UView* parent = getParent();
  if (!parent) return sorted;
  UView::Collector found;
  parent->collectViewsOfClass("USeparatorView", found, false);
  for (UView* view : found) {
    auto* separator = static_cast<USeparatorView*>(view);
    // Horizontal bars are taken whether or not they have kLinked themselves; only the bar being
    // moved needs that flag.
    if (!separator->isHorizontal()) continue;
    const int32_t top = separator->getFrameRect().top;
    auto at = std::find_if(sorted.begin(), sorted.end(), [top](const USeparatorView* s) {
      return s->getFrameRect().top >= top;
    });
    sorted.insert(at, separator);
  }
  auto self = std::find(sorted.begin(), sorted.end(), this);
  if (self == sorted.end()) return {};
  // Drops this bar and those sorted after it, which leaves the ones above, topmost first. The
  // front entry is therefore the bar whose first view limits the group.
  sorted.erase(self, sorted.end());
  return sorted;
}

void USeparatorView::moveGroup(int32_t delta, bool redraw) {
  // Each member's moveBy may be linked too and would call back here. Without this test, moving the
  // lowest of three linked bars would shift the top one twice.
  if (gGroupMoving) return;
  const std::vector<USeparatorView*> group = getLinkedGroup();
  if (group.empty()) return;
  gGroupMoving = true;
  // Moving up starts at the top and moving down starts at the bottom. A view between two bars thus
  // grows at one edge before it shrinks at the other, and does not become too small on the way.
  if (delta < 0) {
    for (USeparatorView* s : group) s->moveBy(delta, redraw);
  } else {
    for (auto it = group.rbegin(); it != group.rend(); ++it) (*it)->moveBy(delta, redraw);
  }
  gGroupMoving = false;
}

// Applies delta as given, without a range check; dragLoop and restoreState clamp before they call.
// The result reports only the bar's own frame change, not those of the listed views.
bool USeparatorView::moveBy(int32_t delta, bool redraw) {
  const bool h = isHorizontal();
  const bool linked = (flags_ & kLinked) && h;
  const bool wasMoving = moving_;
  moving_ = true;
  UWindow* window = getWindow();
  // Group moves nest these calls. Only the call that suspended painting resumes it, so the window
  // paints once after the outermost move.
  const bool wasSuspended = window && window->isPaintSuspended();
  if (window && !wasSuspended) window->setPaintSuspended(true);
  // Upward the group moves before this bar's views, downward after them, for the same
  // grow-before-shrink order as in moveGroup.
  if (linked && delta < 0) moveGroup(delta, redraw);
  for (UView* view : first_) {
    URect r(view->getFrameRect());
    trail(r, h) += delta;
    setViewFrame(view, r, redraw);
  }
  for (UView* view : second_) {
    URect r(view->getFrameRect());
    lead(r, h) += delta;
    setViewFrame(view, r, redraw);
  }
  for (UView* view : moved_) {
    URect r(view->getFrameRect());
    r.offset(h ? 0 : delta, h ? delta : 0);
    setViewFrame(view, r, redraw);
  }
  if (linked && delta > 0) moveGroup(delta, redraw);
  URect bar(getFrameRect());
  bar.offset(h ? 0 : delta, h ? delta : 0);
  UView* parent = getParent();
  const bool result = parent ? parent->setSubViewFrame(this, bar, redraw) : setFrameRect(bar, redraw);
  if (window && !wasSuspended) {
    // Flushed while painting is still suspended, so whatever this changes is covered by the one
    // paint that follows.
    if (FDependencies* dependencies = FDependencies::instance()) dependencies->flushDeferred(nullptr);
    window->setPaintSuspended(false);
    window->paint(true);
  }
  moving_ = wasMoving;
  return result;
}

// home_ is the position recorded on attachment: with home at 200 and the bar at 260, the delta is
// -60.
void USeparatorView::resetPosition() { moveBy(home_ - getPosition(), true); }

bool USeparatorView::storeState(FAttributeStore& attributes) {
  attributes.setInt("Position", getPosition());
  return true;
}

bool USeparatorView::restoreState(FAttributeStore& attributes) {
  int64_t position = 0;
  // With no stored position the bar stays where it is, and this still counts as success.
  if (!attributes.getInt64("Position", position)) return true;
  // getDragRange leaves both values alone when a list is empty, so these wide defaults then apply.
  // onMouseDown relies on the same rule.
  int32_t lo = INT32_MIN / 2, hi = INT32_MAX / 2;
  getDragRange(lo, hi);
  // Stored layouts are outside data: the bar stays where a drag could bring it.
  position = clampTo(position, lo, hi);
  const int64_t delta = position - getPosition();
  if (delta != 0) moveBy(int32_t(delta), true);
  return true;
}

bool USeparatorView::draw(const URect& updateRect) {
  if (flags_ & kThin) return true;
  UDrawPort port(this);
  const URect all(0, 0, getFrameRect().getWidth(), getFrameRect().getHeight());
  if (grip_ && gripDrawer_) {
    gripDrawer_(port, grip_, all, updateRect);
  } else {
    const_cast<UScheme&>(schemeOrPlain(this)).drawSeparatorBar(port, all, !isHorizontal());
  }
  return true;
}

bool USeparatorView::onMouseEnter(const UPoint&) {
  if (flags_ & kLocked) return false;
  if (UController* controller = UController::get())
    controller->setCursor(getResourceCursor(isHorizontal() ? kHorizontalCursor : kVerticalCursor),
                          this);
  return true;
}

bool USeparatorView::onMouseLeave(const UPoint&) {
  // During a drag the pointer can leave the bar, above all when only the sprite follows it, and
  // the cursor should stay until the drag ends.
  if (!(flags_ & kDragging))
    if (UController* controller = UController::get()) controller->setCursor(nullptr, this);
  return true;
}

bool USeparatorView::onMouseDown(const UPoint& point) {
  if (flags_ & kLocked) return false;
  UController* controller = UController::get();
  if ((flags_ & kResetOnDoubleClick) && controller && controller->isDoubleClick()) {
    FMessage message("Reset Position");
    message.setObject("Separator", this, false);
    UView* parent = getParent();
    // The parent is asked first and answers 1 if it has dealt with the reset itself. Otherwise, or
    // without a parent, the bar resets on its own.
    if (!parent || parent->notify(message) != 1) resetPosition();
    return true;
  }
  UWindow* window = getWindow();
  if (!window) return false;
  notifyName(window, "Begin Manipulation");
  // Set for the whole drag, including the final move made on release, so that resizeSubViews does
  // not correct positions while the user is still choosing one.
  flags_ |= kDragging;
  int32_t lo = INT32_MIN / 2, hi = INT32_MAX / 2;
  getDragRange(lo, hi);
  dragLoop(point, lo, hi);
  flags_ &= ~uint32_t(kDragging);
  notifyName(window, "End Manipulation");
  return true;
}

void USeparatorView::dragLoop(const UPoint& grab, int32_t lo, int32_t hi) {
  const bool h = isHorizontal();
  const bool live = (flags_ & kLiveDrag) != 0;
  UWindow* window = getWindow();
  USprite* sprite = nullptr;
  UDrawPort* port = nullptr;
  if (!live) {
    URect inWindow(getFrameRect());
    UPoint origin(inWindow.left, inWindow.top);
    // The sprite is drawn through a port on the window, so the bar's frame has to be turned from
    // parent into window coordinates.
    if (UView* parent = getParent()) parent->localToWindow(origin);
    inWindow.moveTopLeftTo(origin);
    port = new UDrawPort(window);
    sprite = new USprite(this, inWindow, 0, &spriteFace, origin, 0);
    sprite->setPosition(origin);
    sprite->show(port, inWindow);
  }
  int32_t last = getPosition();
  int32_t total = 0;
  while (keepMouseTracking(*this)) {
    UPoint mouse;
    getMousePosition(mouse);
    // In parent coordinates the result does not depend on how far a live drag has already moved
    // the bar. With the bar grabbed at 2 and the mouse at 152, q is 150.
    localToParent(mouse);
    const int32_t q = int32_t(clampTo(int64_t(h ? mouse.y - grab.y : mouse.x - grab.x), lo, hi));
    // Once the range ends, further mouse movement yields the same q and causes no work.
    if (q == last) continue;
    const int32_t step = q - last;
    last = q;
    if (live) {
      moveBy(step, true);
    } else {
      total += step;
      UPoint at(sprite->getRect()->left, sprite->getRect()->top);
      if (h) at.y += step;
      else at.x += step;
      sprite->moveTo(port, at);
    }
  }
  if (!live) {
    // The sprite is taken off the window before the views move and repaint. The whole distance is
    // then applied in one move, or none if the bar came back to its start.
    sprite->hide(port);
    sprite->release();
    port->release();
    if (total != 0) moveBy(total, true);
  }
}

void USeparatorView::resizeSubViews(const URect& oldBounds) {
  UView::resizeSubViews(oldBounds);
  if (flags_ & kDragging) return;
  // The bar's own moves resize it too: only the parent's resizes enforce the limits.
  if (!moving_ && !first_.empty() && !second_.empty()) {
    const int32_t f = sizeAlong(first_.front());
    const int32_t s = sizeAlong(second_.front());
    int32_t b = 0;
    bool allowed = true;
    // With limits of 35, a first view of 20 and a second of 200, b is 15 and the second keeps 185,
    // so the bar moves down or right by 15. If the second view could not spare that much, nothing
    // moves.
    if (f < firstLimit_) {
      b = firstLimit_ - f;
      allowed = s - b >= secondLimit_;
    } else if (isHorizontal() && (flags_ & kLinked)) {
      const std::vector<USeparatorView*> group = getLinkedGroup();
      if (!group.empty() && !group.front()->first_.empty()) {
        const USeparatorView* top = group.front();
        const int32_t topSize = sizeAlong(top->first_.front());
        // For linked bars the top view may be the one that is too small. Moving this bar down
        // moves the whole group and enlarges that view at the second view's expense.
        if (topSize < top->firstLimit_) {
          b = top->firstLimit_ - topSize;
          allowed = s - b >= secondLimit_;
        }
      }
    }
    if (s < secondLimit_) {
      b = s - secondLimit_;  // upwards: the first view loses what the second gains
      // If both views are below their limits this test fails as well, so the bar stays put instead
      // of taking from one to feed the other.
      allowed = f + b >= firstLimit_;
    }
    if (b != 0 && allowed) moveBy(b, true);
  }
  if (getBounds().differs(oldBounds) && !(flags_ & kThin)) invalidate();
}

bool USeparatorView::attachedToWindow(UView* parent) {
  // -1 means that no home is recorded yet. Later attachments keep the first one, and a copy brings
  // along the home of its source.
  if (home_ == -1) home_ = getPosition();
  return UView::attachedToWindow(parent);
}
