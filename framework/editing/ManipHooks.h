// GManipulationHook: told about every step of a manipulation. GStringFeedbackManipHook: a text
// box beside the pointer from a text source. GCrossHairCursorManipHook: keeps the viewer's
// cross-hair on the pointer. UOverlayDrawing: temporary feedback drawn over a view and erased
// again, in one of four ways.
#pragma once

#include <cstdint>

#include "framework/base/Object.h"
#include "framework/base/Text.h"
#include "framework/views/Geometry.h"

class GManipulator;
class GViewer;
class UDrawPort;
class UTransparentWindow;
class UView;

class GManipulationHook : public CmObject {
  CM_CLASS(GManipulationHook, CmObject)
 public:
  GManipulationHook() = default;
  GManipulationHook(const GManipulationHook& other) = default;
  CmObject* clone() const override { return new GManipulationHook(*this); }

  using CmObject::update;
  // A step of the manipulator at the point (view coordinates).
  virtual void update(GManipulator* manipulator, const UPoint& point);
};

// Supplies the text of a GStringFeedbackManipHook.
class GFeedbackTextSource {
 public:
  virtual ~GFeedbackTextSource() = default;
  // True and the text when there is something to show for the point (view coordinates).
  virtual bool getFeedbackText(GViewer* view, const UPoint& point, CmTextBase& text) = 0;
};

class GStringFeedbackManipHook : public GManipulationHook {
  CM_CLASS(GStringFeedbackManipHook, GManipulationHook)
 public:
  // owns: the hook deletes the source when it goes.
  explicit GStringFeedbackManipHook(GFeedbackTextSource* source = nullptr, bool owns = false);
  // The copy borrows the source.
  GStringFeedbackManipHook(const GStringFeedbackManipHook& other);
  ~GStringFeedbackManipHook() override;
  CmObject* clone() const override { return new GStringFeedbackManipHook(*this); }

  void update(GManipulator* manipulator, const UPoint& point) override;

  GFeedbackTextSource* getSource() const { return source_; }
  bool ownsSource() const { return ownsSource_ != 0; }
  const URect& getTextRect() const { return textRect_; }

 private:
  GFeedbackTextSource* source_;  // owned when ownsSource_ is set
  int32_t ownsSource_;
  URect textRect_;  // where the box was drawn last, empty when none
};

class GCrossHairCursorManipHook : public GManipulationHook {
  CM_CLASS(GCrossHairCursorManipHook, GManipulationHook)
 public:
  GCrossHairCursorManipHook() = default;
  GCrossHairCursorManipHook(const GCrossHairCursorManipHook& other) = default;
  CmObject* clone() const override { return new GCrossHairCursorManipHook(*this); }

  void update(GManipulator* manipulator, const UPoint& point) override;
};

class UOverlayDrawing : public CmObject {
  CM_CLASS(UOverlayDrawing, CmObject)
 public:
  enum Type : int32_t { kOverlayWindow = 0, kInvalidate = 1, kUpdateAtOnce = 2, kInvert = 3 };

  UOverlayDrawing() = default;
  // Type, window (a reference of its own) and dirty rectangle.
  UOverlayDrawing(const UOverlayDrawing& other);
  UOverlayDrawing& operator=(const UOverlayDrawing& other);
  ~UOverlayDrawing() override;
  CmObject* clone() const override { return new UOverlayDrawing(*this); }

  void setType(int32_t type) { type_ = type; }
  int32_t getType() const { return type_; }
  // Takes its own reference and becomes the window's dependant.
  void setWindow(UTransparentWindow* window);
  UTransparentWindow* getWindow() const { return window_; }
  // A new port on the view, owned by the caller; null for a null view.
  UDrawPort* getDrawPort(UView* view);
  void erase(const URect& rect, UView* view, bool immediate);
  void eraseAll(UView* view, bool immediate);
  void addDirty(UDrawPort& port, const URect& rect);
  void drawTextBox(UDrawPort& port, const char* text, const UPoint& point);
  void drawRect(UDrawPort& port, const URect& rect);
  void drawFrame(UDrawPort& port, const URect& rect);
  // The window going away (hint 2) is forgotten.
  void update(CmObject* changed, int32_t hint) override;

  const URect& getDirtyRect() const { return dirty_; }

 private:
  int32_t type_ = kInvalidate;
  UTransparentWindow* window_ = nullptr;  // counted; the drawing is its dependant
  URect dirty_;  // everything drawn since the last erase (window coordinates for type 0)
};
