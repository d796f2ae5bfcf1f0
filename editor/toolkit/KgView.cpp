/*
 * Implements the reference-counted base object, the plain view and the container that nests views.
 * A child's rectangle is in its container's local coordinates, so events have the container's
 * origin subtracted on the way down, while invalidated rectangles have it added on the way up to
 * the frame. Children form a doubly linked list painted from first to last and searched for the
 * mouse from last to first, so the topmost view gets the click. A container holds a reference to
 * each child, and attaching hands the frame pointer down the tree.
 */
#include "editor/toolkit/KgView.h"

#include "editor/toolkit/KgBitmap.h"
#include "editor/toolkit/KgControl.h"
#include "editor/toolkit/KgDrawContext.h"
#include "editor/toolkit/KgFrame.h"

#include <cstdlib>
#include <cstring>

// Messages are compared by address, not by text, so senders have to pass these very constants; a
// literal with the same characters is not guaranteed to match.
const char* const kMsgCheckIfViewContainer = "kMsgCheckIfViewContainer";
const char* const kMsgLooseFocus = "LooseFocus";
const char* const kMsgTimerFired = "timer fired";

namespace {
std::atomic<int> liveObjects{0};  // objects are made on every editor's thread
}

// Clips this rectangle to r in place. Without an overlap it collapses to zero size instead of
// turning inside out: left 0, right 10 bound to left 20, right 30 gives left 20, right 20.
ViewRect& ViewRect::bound(const ViewRect& r) {
  if (left < r.left) left = r.left;
  if (top < r.top) top = r.top;
  if (right > r.right) right = r.right;
  if (bottom > r.bottom) bottom = r.bottom;
  if (right < left) right = left;
  if (bottom < top) bottom = top;
  return *this;
}

KgBaseObject::KgBaseObject() { ++liveObjects; }
KgBaseObject::~KgBaseObject() { --liveObjects; }

void KgBaseObject::release() {
  // Release ordering publishes this thread's writes and acquire ordering lets the deleting thread
  // see those of the others; the thread that takes the count from 1 to 0 deletes.
  if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

int KgBaseObject::notify(KgBaseObject*, const char*) { return 0; }

int KgBaseObject::liveCount() { return liveObjects.load(); }

// One node of the view's attribute list; the view owns both the node and its data.
struct KgView::Attribute {
  Attribute* next;
  unsigned char* data;
  int32_t size;
  int32_t key;
};

// The mouse area starts out as the size but is a separate rectangle: setSize leaves it alone.
KgView::KgView(const ViewRect& size) : size_(size), mouseArea_(size) {}

KgView::~KgView() {
  if (background_) background_->release();
  while (attributes_) {
    Attribute* next = attributes_->next;
    delete[] attributes_->data;
    delete attributes_;
    attributes_ = next;
  }
}

void KgView::draw(KgDrawContext* context) {
  if (background_) background_->draw(context, size_, ViewPoint(), transparent_);
  setDirty(false);
}

// A plain view ignores the rectangle and repaints itself whole, relying on the clip its container
// has set.
void KgView::drawRect(KgDrawContext* context, const ViewRect&) { draw(context); }

// Edges that merely touch count as intersecting: right 10 against left 10 gives true. drawChildren
// drops such a child afterwards because its clip has no area.
bool KgView::intersectsRect(const ViewRect& r) const {
  return !(r.right < size_.left || size_.right < r.left || r.bottom < size_.top || size_.bottom < r.top);
}

// The rectangle is in the parent's coordinates, like size_. The parent shifts it by its own origin
// and passes it on until the frame has it.
void KgView::invalidateRect(const ViewRect& rect) {
  if (!attached_) return;
  if (parent_)
    parent_->invalidateRect(rect);
  else if (frame_)
    frame_->invalidateRect(rect);
}

void KgView::invalidate() {
  invalidateRect(size_);
  // The repaint has been asked for, so the next invalidateDirtyViews need not ask again.
  setDirty(false);
}

int32_t KgView::mouseDown(ViewPoint, MouseButtons) { return kMouseNotImplemented; }
int32_t KgView::mouseUp(ViewPoint, MouseButtons) { return kMouseNotImplemented; }
int32_t KgView::mouseMoved(ViewPoint, MouseButtons) { return kMouseNotImplemented; }
int32_t KgView::mouseEntered(ViewPoint, MouseButtons) { return kMouseNotImplemented; }
int32_t KgView::mouseExited(ViewPoint, MouseButtons) { return kMouseNotImplemented; }

bool KgView::hitTest(ViewPoint where, MouseButtons) { return mouseArea_.contains(where); }

bool KgView::wheelOnAxis(ViewPoint where, int32_t axis, float distance, MouseButtons buttons) {
  // Folds both axes into the one-axis wheel, with axis 0 negated. The container's wheel calls
  // wheelOnAxis in turn, so without its own override of wheelOnAxis the two would call each other
  // without end.
  return wheel(where, axis == 0 ? -distance : distance, buttons);
}

bool KgView::wheel(ViewPoint, float, MouseButtons) { return false; }

bool KgView::dropped(KgDragContainer*, ViewPoint) { return false; }
void KgView::dragEntered(KgDragContainer*, ViewPoint) {}
void KgView::dragLeft(KgDragContainer*, ViewPoint) {}
void KgView::dragMoved(KgDragContainer*, ViewPoint) {}

// -1 means the key was not used, and the container goes on to the next child.
int32_t KgView::keyDown(const KzoKeyPress&) { return -1; }
int32_t KgView::keyUp(const KzoKeyPress&) { return -1; }

void KgView::setSize(const ViewRect& rect, bool invalidate) {
  size_ = rect;
  if (invalidate) setDirty(true);
}

// Gives the part of the view left after clipping by each ancestor, in the coordinates of size_. A
// view at 10 to 50 in a container at 100 to 130 becomes 110 to 150, is cut to 110 to 130, and
// comes back as 10 to 30. Without parent and frame the result is empty.
void KgView::visibleSize(ViewRect& out) const {
  out = ViewRect();
  if (!parent_ && !frame_) return;
  ViewRect r = size_;
  int32_t dx = 0, dy = 0;
  const KgView* up = parent_ ? parent_ : frame_;
  while (up) {
    const ViewRect& s = up->size();
    r.offset(s.left, s.top);
    // The shifts are summed so that the last line can undo them all at once.
    dx += s.left;
    dy += s.top;
    r.bound(s);
    if (up->parent_ && up->parent_->notify(nullptr, kMsgCheckIfViewContainer) == 1)
      up = up->parent_;
    else if (up->frame_ && up->frame_ != up)
      up = up->frame_;
    else
      break;
  }
  out = r.offset(-dx, -dy);
}

// Turns a frame point into the coordinates size_ is given in. A plain view has no coordinate
// system of its own, so only the containers above it change the point.
ViewPoint& KgView::toLocal(ViewPoint& point) const {
  if (parent_ && parent_->notify(nullptr, kMsgCheckIfViewContainer) == 1) return parent_->toLocal(point);
  return point;
}

ViewPoint& KgView::toFrame(ViewPoint& point) const {
  if (parent_ && parent_->notify(nullptr, kMsgCheckIfViewContainer) == 1) return parent_->toFrame(point);
  return point;
}

void KgView::setBackground(KgBitmap* bitmap) {
  if (background_) background_->release();
  background_ = bitmap;
  if (background_) background_->retain();
  setDirty(true);
}

// Returns false and changes nothing when the view is not attached, so a repeated call is harmless
// to the state.
bool KgView::detached(KgView*) {
  if (!attached_) return false;
  parent_ = nullptr;
  frame_ = nullptr;
  attached_ = false;
  return true;
}

bool KgView::attached(KgView* parent) {
  if (attached_) return false;
  parent_ = parent;
  // Copied, not looked up later, so the parent's frame_ has to be set before its children are
  // attached.
  frame_ = parent ? parent->frame_ : nullptr;
  attached_ = true;
  return true;
}

KZOGUIEditorInterface* KgView::editor() const { return frame_ ? frame_->editor() : nullptr; }

bool KgView::isTypeOf(const char* name) const { return std::strcmp(name, "KgView") == 0; }

// Stores a copy of the data under key. An existing entry keeps its block and its recorded size:
// with 8 bytes stored, writing 4 replaces the first four and the size stays 8, while writing 12 is
// refused.
bool KgView::setAttribute(int32_t key, int32_t size, const void* data) {
  if (size < 0) return false;
  // Ends up at the link to fill, be it the list head or the last node's next, so an empty list
  // needs no case of its own.
  Attribute** tail = &attributes_;
  for (Attribute* a = attributes_; a; a = a->next) {
    if (a->key == key) {
      if (a->size < size) return false;
      if (size) std::memcpy(a->data, data, size);
      return true;
    }
    tail = &a->next;
  }
  // A size of 0 still gets a one-byte block, and data is not read then, so it may be null.
  auto* node = new Attribute{nullptr, new unsigned char[size ? size : 1], size, key};
  if (size) std::memcpy(node->data, data, size);
  *tail = node;
  return true;
}

bool KgView::attributeSize(int32_t key, int32_t& size) const {
  for (Attribute* a = attributes_; a; a = a->next) {
    if (a->key == key) {
      size = a->size;
      return true;
    }
  }
  return false;
}

// Fails without touching the buffer when it is smaller than the stored size; callers ask
// attributeSize first to allocate enough.
bool KgView::attribute(int32_t key, int32_t bufferSize, void* buffer, int32_t& size) const {
  for (Attribute* a = attributes_; a; a = a->next) {
    if (a->key != key) continue;
    if (bufferSize < a->size) return false;
    std::memcpy(buffer, a->data, a->size);
    size = a->size;
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------

KgViewContainer::KgViewContainer(const ViewRect& size, KgFrame* frame, KgBitmap* background)
    : KgView(size) {
  // Known before attachment, so that an offscreen context can be made for it; attached later
  // replaces it with the parent's frame.
  frame_ = frame;
  background_ = background;
  if (background_) background_->retain();
  setDirty(true);
}

KgViewContainer::~KgViewContainer() {
  // Gives up the creator's reference to each child as well, so whoever wants a child to outlive
  // the container must hold a further reference.
  removeAllViews(true);
  releaseOffscreen();
}

// Answering 1 is what lets other code cast a view to KgViewContainer, so a class that is not one
// must not answer this message with 1.
int KgViewContainer::notify(KgBaseObject*, const char* message) {
  return message == kMsgCheckIfViewContainer ? 1 : 0;
}

void KgViewContainer::makeOffscreen() {
  // The bitmap gets the size the container has now, which is why setSize has to make a new one.
  if (!offscreen_) offscreen_ = new KgOffscreenContext(frame_, size_.width(), size_.height(), kgcolor::black);
}

void KgViewContainer::releaseOffscreen() {
  if (offscreen_) offscreen_->release();
  offscreen_ = nullptr;
}

// Paints the children in list order, later ones on top. With an update rectangle, children outside
// it or with an empty clip are skipped; with null each child is drawn. Both the rectangle and the
// children's sizes are local to the container.
void KgViewContainer::drawChildren(KgDrawContext* target, const ViewRect* update) {
  ViewRect clip;
  target->clipRect(clip);
  for (Node* n = first_; n; n = n->next) {
    KgView* v = n->view;
    if (update && !v->intersectsRect(*update)) continue;
    ViewRect childClip = v->size();
    childClip.bound(clip);
    if (update && (childClip.width() == 0 || childClip.height() == 0)) continue;
    target->setClipRect(childClip);
    if (update)
      v->drawRect(target, *update);
    else
      v->draw(target);
  }
  // Each child narrowed the clip to itself, so the caller's has to be put back.
  target->setClipRect(clip);
}

// Chooses where to paint: the offscreen context if in use, otherwise the given one with its origin
// moved to the container's corner. An offset of 10, 20 and a container at 30, 40 give 40, 60.
// Either way the painting that follows uses local coordinates. Each call needs its endDrawing.
KgDrawContext* KgViewContainer::beginDrawing(KgDrawContext* context, ViewPoint& savedOffset, ViewRect& oldClip) {
  if (useOffscreen_ && !offscreen_) makeOffscreen();
  // A transparent container shows what lies behind it, so that is copied in before anything is
  // painted over it.
  if (offscreen_ && transparent_) offscreen_->copyFrom(context, size_, ViewPoint(0, 0));
  KgDrawContext* target = useOffscreen_ && offscreen_ ? offscreen_ : context;
  savedOffset = context->offset();
  if (target == context) context->setOffset(ViewPoint(savedOffset.x + size_.left, savedOffset.y + size_.top));
  // The bitmap holds just this container, so its whole area is the clip to return to; otherwise
  // the target's current clip is taken, after the offset has moved.
  if (target == offscreen_ && frame_ != this)
    oldClip = ViewRect(0, 0, size_.width(), size_.height());
  else
    target->clipRect(oldClip);
  return target;
}

// Undoes beginDrawing. The clip is put back first, under the same offset it was read with, and
// then either the bitmap part at copiedFrom is copied to copied or the offset is restored.
void KgViewContainer::endDrawing(KgDrawContext* context, KgDrawContext* target, ViewPoint savedOffset,
                                 const ViewRect& oldClip, const ViewRect& copied, ViewPoint copiedFrom) {
  target->setClipRect(oldClip);
  if (target == offscreen_)
    offscreen_->copyTo(context, copied, copiedFrom.x, copiedFrom.y);
  else
    context->setOffset(savedOffset);
  setDirty(false);
}

void KgViewContainer::draw(KgDrawContext* context) {
  ViewPoint savedOffset;
  ViewRect oldClip;
  KgDrawContext* target = beginDrawing(context, savedOffset, oldClip);
  const ViewRect local(0, 0, size_.width(), size_.height());
  ViewRect clip = local;
  // Narrowed by the old clip, so that the container cannot paint where its own parent had excluded
  // it.
  target->setClipRect(clip.bound(oldClip));
  if (background_) {
    background_->draw(target, local, backgroundOffset_, transparent_);
  } else if (!transparent_) {
    target->setFillColor(backgroundColor_);
    target->drawRect(local, 1);
  }
  drawChildren(target, nullptr);
  endDrawing(context, target, savedOffset, oldClip, size_, ViewPoint(0, 0));
}

// Repaints just the part of updateRect inside the container. The rectangle comes in the parent's
// coordinates: with the container at left 100, an update from 120 to 160 is painted locally as 20
// to 60, while the copy to the screen still goes to 120 to 160.
void KgViewContainer::drawRect(KgDrawContext* context, const ViewRect& updateRect) {
  ViewPoint savedOffset;
  ViewRect oldClip;
  KgDrawContext* target = beginDrawing(context, savedOffset, oldClip);
  ViewRect update = updateRect;
  update.bound(size_);
  ViewRect localUpdate = update;
  localUpdate.offset(-size_.left, -size_.top);
  ViewRect clip = localUpdate;
  target->setClipRect(clip.bound(oldClip));
  drawBackgroundRect(target, localUpdate);
  drawChildren(target, &localUpdate);
  endDrawing(context, target, savedOffset, oldClip, update, ViewPoint(localUpdate.left, localUpdate.top));
}

void KgViewContainer::drawBackgroundRect(KgDrawContext* context, const ViewRect& rect) {
  if (!background_) {
    if (transparent_) return;
    context->setFillColor(backgroundColor_);
    context->setFrameColor(backgroundColor_);
    context->drawRect(rect, 2);
    return;
  }
  ViewRect oldClip;
  context->clipRect(oldClip);
  ViewRect clip = rect;
  clip.bound(oldClip);
  context->setClipRect(clip);
  // The bitmap is drawn at its full size and the clip cuts it down to rect, so its pixels stay in
  // place whichever part is updated.
  background_->draw(context, ViewRect(0, 0, background_->width(), background_->height()), backgroundOffset_,
                    transparent_);
  context->setClipRect(oldClip);
}

// A dirty child counts only if some of it lies within the container; one that is wholly outside
// has nothing to repaint.
bool KgViewContainer::isDirty() const {
  if (dirty_) return true;
  const ViewRect bounds(0, 0, size_.width(), size_.height());
  for (Node* n = first_; n; n = n->next) {
    if (!n->view->isDirty()) continue;
    ViewRect r = n->view->size();
    r.bound(bounds);
    if (!r.isEmpty()) return true;
  }
  return false;
}

// Unlike KgView's version, this takes a rectangle in the container's local coordinates, as its
// children send it. It is moved to the parent's coordinates and cut to the container; if nothing
// is left, the request ends here.
void KgViewContainer::invalidateRect(const ViewRect& rect) {
  ViewRect r = rect;
  r.offset(size_.left, size_.top);
  r.bound(size_);
  if (r.isEmpty()) return;
  if (parent_)
    parent_->invalidateRect(r);
  else if (frame_ && frame_ != this)
    frame_->invalidateRect(r);
}

// size_ is already in the parent's coordinates, so it goes to the parent directly; this class's
// own invalidateRect would add the origin a second time. The dirty flag stays set until drawing
// ends.
void KgViewContainer::invalidate() {
  if (parent_)
    parent_->invalidateRect(size_);
  else if (frame_ && frame_ != this)
    frame_->invalidateRect(size_);
}

void KgViewContainer::invalidateDirtyViews() {
  // Repainting the container covers its children too, so there is no need to descend.
  if (dirty_) {
    invalidate();
    return;
  }
  for (Node* n = first_; n; n = n->next) {
    KgView* v = n->view;
    if (!v->isDirty()) continue;
    if (v->notify(nullptr, kMsgCheckIfViewContainer) == 1)
      static_cast<KgViewContainer*>(v)->invalidateDirtyViews();
    else
      v->invalidate();
  }
}

// The topmost enabled child that passes hitTest gets the click, and its answer is final: views
// beneath it are not tried even if it did not handle the click.
int32_t KgViewContainer::mouseDown(ViewPoint where, MouseButtons buttons) {
  const ViewPoint local = localPoint(where);
  for (Node* n = last_; n; n = n->previous) {
    KgView* v = n->view;
    if (!v || !v->isMouseEnabled() || !v->hitTest(local, buttons)) continue;
    if ((buttons & 0xF0) && v->isTypeOf("KgControl")) {
      KgControlListener* listener = static_cast<KgControl*>(v)->listener();
      // A listener that takes the click ends it here: the control gets no mouseDown and does not
      // become mouseDownView_.
      if (listener && listener->modifierClick(static_cast<KgControl*>(v), buttons)) return kMouseTracking;
    }
    const int32_t result = v->mouseDown(local, buttons);
    // Only a tracking view receives the later moves and the release, even when the pointer has
    // left its area.
    if (result == kMouseTracking) mouseDownView_ = v;
    return result;
  }
  return kMouseNotHandled;
}

int32_t KgViewContainer::mouseMoved(ViewPoint where, MouseButtons buttons) {
  if (!mouseDownView_) return kMouseNotHandled;
  if (mouseDownView_->mouseMoved(localPoint(where), buttons) == kMouseTracking) return kMouseTracking;
  // Any answer other than kMouseTracking ends the tracking.
  mouseDownView_ = nullptr;
  return kMouseNotHandled;
}

int32_t KgViewContainer::mouseUp(ViewPoint where, MouseButtons buttons) {
  if (!mouseDownView_) return kMouseNotHandled;
  mouseDownView_->mouseUp(localPoint(where), buttons);
  mouseDownView_ = nullptr;
  // mouseDownView_ is already null, so this class's mouseMoved returns at once; the call has an
  // effect only through an override.
  mouseMoved(where, buttons);
  return kMouseTracking;
}

// Finds the topmost child whose mouse area holds the point, whether or not its mouse is enabled.
// With deep it searches nested containers and falls back to the container itself when none of its
// children is there.
KgView* KgViewContainer::viewUnder(ViewPoint where, bool deep) const {
  if (!frame_) return nullptr;
  const ViewPoint local = localPoint(where);
  for (Node* n = last_; n; n = n->previous) {
    KgView* v = n->view;
    if (!v->mouseArea().contains(local)) continue;
    if (deep && v->notify(nullptr, kMsgCheckIfViewContainer) == 1) {
      KgView* inner = static_cast<KgViewContainer*>(v)->viewUnder(local, true);
      if (inner) return inner;
    }
    return v;
  }
  return nullptr;
}

bool KgViewContainer::wheel(ViewPoint where, float distance, MouseButtons buttons) {
  return wheelOnAxis(where, 1, distance, buttons);
}

bool KgViewContainer::wheelOnAxis(ViewPoint where, int32_t axis, float distance, MouseButtons buttons) {
  // One level at a time: a nested container gets the point in its parent's coordinates and
  // searches its own children.
  KgView* v = viewUnder(where, false);
  return v && v->wheelOnAxis(localPoint(where), axis, distance, buttons);
}

void KgViewContainer::dragEntered(KgDragContainer* drag, ViewPoint where) {
  if (!frame_) return;
  const ViewPoint local = localPoint(where);
  if (dragOverView_) dragOverView_->dragLeft(drag, local);
  dragOverView_ = viewUnder(where, false);
  if (dragOverView_) dragOverView_->dragEntered(drag, local);
}

void KgViewContainer::dragMoved(KgDragContainer* drag, ViewPoint where) {
  if (!frame_) return;
  const ViewPoint local = localPoint(where);
  KgView* v = viewUnder(where, false);
  // On a change of view the old one hears dragLeft before the new one hears dragEntered, which
  // takes the place of this move.
  if (v != dragOverView_) {
    if (dragOverView_) dragOverView_->dragLeft(drag, local);
    dragOverView_ = v;
    if (v) v->dragEntered(drag, local);
  } else if (v) {
    v->dragMoved(drag, local);
  }
}

void KgViewContainer::dragLeft(KgDragContainer* drag, ViewPoint where) {
  if (!frame_) return;
  if (dragOverView_) dragOverView_->dragLeft(drag, localPoint(where));
  dragOverView_ = nullptr;
}

bool KgViewContainer::dropped(KgDragContainer* drag, ViewPoint where) {
  if (!frame_) return false;
  const ViewPoint local = localPoint(where);
  KgView* v = viewUnder(where, false);
  if (dragOverView_ && dragOverView_ != v) dragOverView_->dragLeft(drag, local);
  dragOverView_ = nullptr;
  if (!v) return false;
  const bool result = v->dropped(drag, local);
  // dragOverView_ was cleared above, so the view's dragLeft has to be sent here, whether or not it
  // took the drop.
  v->dragLeft(drag, local);
  return result;
}

int32_t KgViewContainer::keyDown(const KzoKeyPress& key) {
  // Topmost child first; the first answer other than -1 ends the search.
  for (Node* n = last_; n; n = n->previous) {
    const int32_t r = n->view->keyDown(key);
    if (r != -1) return r;
  }
  return -1;
}

int32_t KgViewContainer::keyUp(const KzoKeyPress& key) {
  for (Node* n = last_; n; n = n->previous) {
    const int32_t r = n->view->keyUp(key);
    if (r != -1) return r;
  }
  return -1;
}

void KgViewContainer::setSize(const ViewRect& rect, bool invalidate) {
  size_ = rect;
  if (invalidate) setDirty(true);
  // size_ is already the new one, so children can read it when they adapt.
  for (Node* n = first_; n; n = n->next) n->view->parentResized();
  if (offscreen_ && useOffscreen_) {
    releaseOffscreen();
    makeOffscreen();
  }
}

void KgViewContainer::parentResized() {
  for (Node* n = first_; n; n = n->next) n->view->parentResized();
}

// Subtracts this container's origin and leaves its ancestors to do the same. For a container at
// left 100 inside one at left 20, frame x 150 becomes 30; toFrame adds the same origins back.
ViewPoint& KgViewContainer::toLocal(ViewPoint& point) const {
  point.x -= size_.left;
  point.y -= size_.top;
  return KgView::toLocal(point);
}

ViewPoint& KgViewContainer::toFrame(ViewPoint& point) const {
  point.x += size_.left;
  point.y += size_.top;
  return KgView::toFrame(point);
}

void KgViewContainer::focusLost() {
  for (Node* n = first_; n; n = n->next) n->view->focusLost();
}

void KgViewContainer::focusTaken() {
  for (Node* n = first_; n; n = n->next) n->view->focusTaken();
}

bool KgViewContainer::attached(KgView* parent) {
  if (useOffscreen_ && !offscreen_) makeOffscreen();
  // Set before the loop because each child copies the frame from its parent on attaching.
  frame_ = parent ? parent->frame_ : nullptr;
  for (Node* n = first_; n; n = n->next) n->view->attached(this);
  return KgView::attached(parent);
}

bool KgViewContainer::detached(KgView* parent) {
  releaseOffscreen();
  // Also drops a frame given to the constructor; the next attach supplies one.
  frame_ = nullptr;
  for (Node* n = first_; n; n = n->next) n->view->detached(this);
  return KgView::detached(parent);
}

bool KgViewContainer::isTypeOf(const char* name) const {
  return std::strcmp(name, "KgViewContainer") == 0 || KgView::isTypeOf(name);
}

bool KgViewContainer::addViewWithArea(KgView* view, const ViewRect& mouseArea, bool mouseEnabled) {
  if (!view || !addView(view)) return false;
  view->setMouseEnabled(mouseEnabled);
  view->setMouseArea(mouseArea);
  return true;
}

bool KgViewContainer::addView(KgView* view) {
  // An attached view still belongs to a parent and has to be removed there first.
  if (!view || view->isAttached()) return false;
  Node* node = new Node{view, nullptr, last_};
  if (last_)
    last_->next = node;
  else
    first_ = node;
  last_ = node;
  // The container's own reference, besides the one the creator still has.
  view->retain();
  // In a container not yet attached, the child waits for attached to reach it through the list.
  if (attached_) {
    view->attached(this);
    view->setDirty(true);
  }
  return true;
}

// Clears the uncounted pointers to the view here and in the frame, so that no later mouse or drag
// event reaches a view that may be deleted.
void KgViewContainer::forgetChild(KgView* view) {
  if (frame_) frame_->viewRemoved(view);
  if (dragOverView_ == view) dragOverView_ = nullptr;
  if (mouseDownView_ == view) mouseDownView_ = nullptr;
}

bool KgViewContainer::removeNode(Node* node, bool alsoRelease) {
  KgView* view = node->view;
  // Done first, while the view is still attached and referenced.
  forgetChild(view);
  if (attached_) view->detached(this);
  if (node->previous)
    node->previous->next = node->next;
  else
    first_ = node->next;
  if (node->next)
    node->next->previous = node->previous;
  else
    last_ = node->previous;
  delete node;
  // The creator's reference goes with the container's own.
  if (alsoRelease) view->release();
  // Matches the retain in addView; the view may be deleted here, so it is not used afterwards.
  view->release();
  return true;
}

bool KgViewContainer::removeView(KgView* view, bool alsoRelease) {
  for (Node* n = first_; n; n = n->next)
    if (n->view == view) return removeNode(n, alsoRelease);
  return false;
}

bool KgViewContainer::removeAllViews(bool alsoRelease) {
  while (first_) removeNode(first_, alsoRelease);
  return true;
}

bool KgViewContainer::containsView(const KgView* view) const {
  for (Node* n = first_; n; n = n->next)
    if (n->view == view) return true;
  return false;
}

int32_t KgViewContainer::viewCount() const {
  int32_t count = 0;
  for (Node* n = first_; n; n = n->next) ++count;
  return count;
}

KgView* KgViewContainer::viewAt(int32_t index) const {
  Node* n = first_;
  for (int32_t i = 0; n && i < index; ++i) n = n->next;
  // A negative index skips the loop and is caught here; one past the end has already run n to
  // null.
  return index >= 0 && n ? n->view : nullptr;
}

void KgViewContainer::setBackgroundColor(const ViewColor& colour) {
  backgroundColor_ = colour;
  setDirty(true);
}

void KgViewContainer::setUseOffscreen(bool use) {
  useOffscreen_ = use;
  // Switching on makes nothing yet: the context appears at the next attach or drawing.
  if (!use) releaseOffscreen();
}

// Moves the focus to the next child after oldFocus that wants it, without wrapping round. With
// children A, B, C all wanting focus, B leads to C, or to A in reverse, and C leads to false. A
// null oldFocus starts at the end the direction begins from.
bool KgViewContainer::focusNext(KgView* oldFocus, bool reverse) {
  bool passed = oldFocus == nullptr;
  for (Node* n = reverse ? last_ : first_; n; n = reverse ? n->previous : n->next) {
    KgView* v = n->view;
    if (!passed) {
      // Only direct children are compared, so an oldFocus inside a nested container is not found
      // here and the result is false.
      if (v == oldFocus) passed = true;
      continue;
    }
    if (v->wantsFocus()) {
      if (frame_) frame_->setFocusView(v);
      return true;
    }
    if (v->notify(nullptr, kMsgCheckIfViewContainer) == 1 &&
        static_cast<KgViewContainer*>(v)->focusNext(nullptr, reverse))
      return true;
  }
  return false;
}
