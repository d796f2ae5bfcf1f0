// The view tree: KgView (every visible thing) and KgViewContainer (a view of views).
#pragma once

#include "editor/toolkit/KgBase.h"

#include <cstdint>

class KgBitmap;
class KgDragContainer;
class KgDrawContext;
class KgFrame;
class KgOffscreenContext;
class KgViewContainer;
struct KzoKeyPress;
class KZOGUIEditorInterface;

// The inline setters just store a value: a new mouse area, transparency or dirty flag asks for no
// repaint here, so a caller who needs one also calls invalidate(). The frame, the parent and the
// attached flag have no public setter; derived classes and the two friends below can write them.
class KgView : public KgBaseObject {
 public:
  explicit KgView(const ViewRect& size);
  ~KgView() override;

  virtual void draw(KgDrawContext* context);
  virtual void drawRect(KgDrawContext* context, const ViewRect& updateRect);
  virtual bool intersectsRect(const ViewRect& rect) const;
  virtual bool isDirty() const { return dirty_; }
  virtual void setDirty(bool dirty) { dirty_ = dirty; }
  virtual void invalidateRect(const ViewRect& rect);
  virtual void invalidate();

  virtual int32_t mouseDown(ViewPoint where, MouseButtons buttons);
  virtual int32_t mouseUp(ViewPoint where, MouseButtons buttons);
  virtual int32_t mouseMoved(ViewPoint where, MouseButtons buttons);
  virtual int32_t mouseEntered(ViewPoint where, MouseButtons buttons);
  virtual int32_t mouseExited(ViewPoint where, MouseButtons buttons);
  virtual bool hitTest(ViewPoint where, MouseButtons buttons);
  virtual bool wheelOnAxis(ViewPoint where, int32_t axis, float distance, MouseButtons buttons);
  virtual bool wheel(ViewPoint where, float distance, MouseButtons buttons);

  virtual void setMouseEnabled(bool enabled) { mouseEnabled_ = enabled; }
  virtual bool isMouseEnabled() const { return mouseEnabled_; }
  virtual void setMouseArea(const ViewRect& rect) { mouseArea_ = rect; }
  virtual const ViewRect& mouseArea() const { return mouseArea_; }
  virtual void copyMouseArea(ViewRect& out) const { out = mouseArea_; }

  virtual bool dropped(KgDragContainer* drag, ViewPoint where);
  virtual void dragEntered(KgDragContainer* drag, ViewPoint where);
  virtual void dragLeft(KgDragContainer* drag, ViewPoint where);
  virtual void dragMoved(KgDragContainer* drag, ViewPoint where);

  // -1: not handled.
  virtual int32_t keyDown(const KzoKeyPress& key);
  virtual int32_t keyUp(const KzoKeyPress& key);

  // A default argument of a virtual method comes from the static type of the call, not from the
  // override that runs. An override has to repeat the same default, as KgViewContainer does, or
  // the repaint would depend on the pointer type.
  virtual void setSize(const ViewRect& rect, bool invalidate = true);
  virtual const ViewRect& size() const { return size_; }
  virtual void copySize(ViewRect& out) const { out = size_; }
  virtual void visibleSize(ViewRect& out) const;
  virtual void parentResized() {}
  // Takes the caller's point by non-const reference, so pass a copy if the original coordinates
  // are still needed.
  virtual ViewPoint& toLocal(ViewPoint& point) const;
  virtual ViewPoint& toFrame(ViewPoint& point) const;
  virtual void focusLost() {}
  virtual void focusTaken() {}
  virtual bool wantsFocus() const { return wantsFocus_; }
  virtual void setWantsFocus(bool wants) { wantsFocus_ = wants; }
  virtual void setBackground(KgBitmap* bitmap);
  virtual KgBitmap* background() const { return background_; }
  virtual void setTransparent(bool transparent) { transparent_ = transparent; }
  virtual bool isTransparent() const { return transparent_; }
  virtual bool detached(KgView* parent);
  virtual bool attached(KgView* parent);
  virtual KZOGUIEditorInterface* editor() const;
  virtual bool isTypeOf(const char* name) const;

  // Attributes: blocks of bytes under four-character keys ('cvtt' is the tooltip).
  bool setAttribute(int32_t key, int32_t size, const void* data);
  bool attributeSize(int32_t key, int32_t& size) const;
  bool attribute(int32_t key, int32_t bufferSize, void* buffer, int32_t& size) const;

  KgFrame* frame() const { return frame_; }
  KgView* parentView() const { return parent_; }
  bool isAttached() const { return attached_; }

 protected:
  // Deriving from KgView is not enough for KgViewContainer to reach into its children: protected
  // access must go through the derived type, and a child is held as a plain KgView*. The
  // friendship gives that access; classes derived from KgViewContainer do not inherit it.
  friend class KgViewContainer;
  friend class KgFrame;

  // A container takes its left and top as the origin for its children: with size_ starting at (20,
  // 30), localPoint() turns (25, 37) into (5, 7).
  ViewRect size_;
  ViewRect mouseArea_;
  KgFrame* frame_ = nullptr;
  KgView* parent_ = nullptr;
  bool dirty_ = false;
  bool mouseEnabled_ = true;
  bool transparent_ = false;
  bool wantsFocus_ = false;
  bool attached_ = false;
  KgBitmap* background_ = nullptr;

 private:
  struct Attribute;
  Attribute* attributes_ = nullptr;
};

// Keeps its children in a doubly linked list between first_ and last_ and overrides the drawing,
// mouse button, wheel, drag and key calls. mouseEntered(), mouseExited(), hitTest() and setDirty()
// are not overridden, so for these a container uses the plain view's versions.
class KgViewContainer : public KgView {
 public:
  KgViewContainer(const ViewRect& size, KgFrame* frame, KgBitmap* background = nullptr);
  ~KgViewContainer() override;

  int notify(KgBaseObject* sender, const char* message) override;
  void draw(KgDrawContext* context) override;
  void drawRect(KgDrawContext* context, const ViewRect& updateRect) override;
  bool isDirty() const override;
  void invalidateRect(const ViewRect& rect) override;
  void invalidate() override;
  int32_t mouseDown(ViewPoint where, MouseButtons buttons) override;
  int32_t mouseUp(ViewPoint where, MouseButtons buttons) override;
  int32_t mouseMoved(ViewPoint where, MouseButtons buttons) override;
  bool wheelOnAxis(ViewPoint where, int32_t axis, float distance, MouseButtons buttons) override;
  bool wheel(ViewPoint where, float distance, MouseButtons buttons) override;
  bool dropped(KgDragContainer* drag, ViewPoint where) override;
  void dragEntered(KgDragContainer* drag, ViewPoint where) override;
  void dragLeft(KgDragContainer* drag, ViewPoint where) override;
  void dragMoved(KgDragContainer* drag, ViewPoint where) override;
  int32_t keyDown(const KzoKeyPress& key) override;
  int32_t keyUp(const KzoKeyPress& key) override;
  void setSize(const ViewRect& rect, bool invalidate = true) override;
  void parentResized() override;
  ViewPoint& toLocal(ViewPoint& point) const override;
  ViewPoint& toFrame(ViewPoint& point) const override;
  void focusLost() override;
  void focusTaken() override;
  bool detached(KgView* parent) override;
  bool attached(KgView* parent) override;
  bool isTypeOf(const char* name) const override;

  virtual bool addViewWithArea(KgView* view, const ViewRect& mouseArea, bool mouseEnabled = true);
  virtual bool addView(KgView* view);
  // With alsoRelease left at true the container's reference goes too, so the view may be destroyed
  // by the call; pass false to go on using the pointer.
  virtual bool removeView(KgView* view, bool alsoRelease = true);
  virtual bool removeAllViews(bool alsoRelease = true);
  virtual bool containsView(const KgView* view) const;
  virtual int32_t viewCount() const;
  virtual KgView* viewAt(int32_t index) const;
  virtual KgView* viewUnder(ViewPoint where, bool deep = false) const;
  virtual void setBackgroundColor(const ViewColor& colour);
  virtual ViewColor backgroundColor() const { return backgroundColor_; }
  virtual void setBackgroundOffset(ViewPoint offset) { backgroundOffset_ = offset; }
  virtual ViewPoint backgroundOffset() const { return backgroundOffset_; }
  virtual void drawBackgroundRect(KgDrawContext* context, const ViewRect& rect);
  virtual void setUseOffscreen(bool use);
  virtual bool focusNext(KgView* oldFocus, bool reverse);
  virtual void invalidateDirtyViews();

  KgOffscreenContext* offscreen() const { return offscreen_; }

 protected:
  // Both links are kept so that a node can be unlinked from the node alone, with no walk from
  // first_. At either end of the list first_ or last_ has to move with it; an empty list has both
  // null.
  struct Node {
    KgView* view;
    Node* next;
    Node* previous;
  };
  // Containers ask each other for the local point without going through toLocal.
  ViewPoint localPoint(ViewPoint where) const { return ViewPoint(where.x - size_.left, where.y - size_.top); }
  void makeOffscreen();
  void releaseOffscreen();
  // Frame-side bookkeeping before a child goes.
  void forgetChild(KgView* view);
  bool removeNode(Node* node, bool alsoRelease);
  void drawChildren(KgDrawContext* target, const ViewRect* update);
  // What draw and drawRect share: the target (offscreen or the moved context) and the
  // clip to restore; afterwards the copied part goes from the offscreen to the context.
  KgDrawContext* beginDrawing(KgDrawContext* context, ViewPoint& savedOffset, ViewRect& oldClip);
  // Must follow beginDrawing() and get the savedOffset and oldClip which that call filled in, or
  // the caller's context would not get its own offset and clip back.
  void endDrawing(KgDrawContext* context, KgDrawContext* target, ViewPoint savedOffset, const ViewRect& oldClip,
                  const ViewRect& copied, ViewPoint copiedFrom);

  Node* first_ = nullptr;
  Node* last_ = nullptr;
  // Null as long as none has been made, so users of offscreen() have to check. useOffscreen_ is a
  // separate flag and does not prove that this exists.
  KgOffscreenContext* offscreen_ = nullptr;
  ViewColor backgroundColor_ = kgcolor::black;
  ViewPoint backgroundOffset_;
  bool useOffscreen_ = false;
  // This pointer and the next outlast a single event. A child that goes must not stay in them, or
  // a later event would follow a dangling pointer.
  KgView* dragOverView_ = nullptr;
  KgView* mouseDownView_ = nullptr;
};
