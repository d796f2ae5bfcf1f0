// GManipulator: one mouse gesture in an editing view, from the press to the release: track runs
// the mouse loop, apply turns the result into an action. GNullManipulator (a finished result),
// GDirectManipulator (follows the mouse), GSelectManipulator (rubber-band selection),
// GSizeManipulator (resizes by edges), GLineManipulator (drags out a line).
// GManipulationHandler: decides a manipulation's result instead of the viewer and the tool.
#pragma once

#include <cstdint>

#include "framework/base/Lists.h"
#include "framework/base/Ref.h"
#include "framework/editing/ManipHooks.h"
#include "framework/views/Geometry.h"

class FAttributeTable;
class GManipulator;
class GManipulationHook;
class GSelection;
class GViewer;
class UDrawPort;
class URubberBand;
class UView;

class GManipulationHandler {
 public:
  // True when it handled the manipulation.
  virtual bool perform(GManipulator* manipulator) = 0;

 protected:
  ~GManipulationHandler() = default;
};

class GManipulator : public CmObject {
  CM_CLASS(GManipulator, CmObject)
 public:
  static constexpr int32_t kTracking = 0x1;  // the viewer switches its tracking partner on

  GManipulator();
  GManipulator(GViewer* view, const UPoint& point, GSelection* selection);
  // Every field; the hooks cloned one by one, the attributes without their transient entries.
  GManipulator(const GManipulator& other);
  GManipulator& operator=(const GManipulator&) = delete;
  ~GManipulator() override;
  CmObject* clone() const override { return new GManipulator(*this); }

  // True when the gesture is to be applied.
  virtual bool track();
  virtual bool apply();
  virtual GViewer* getView() const;
  virtual void setView(GViewer* view);
  virtual bool isSnappingEnabled();

  void addHook(CmRef<GManipulationHook> hook);
  void notifyStep(const UPoint& point, int32_t phase, bool tellViewer);
  void notifyTextHooks(bool visible, const UPoint& point);
  // A new port of the overlay, owned by the caller; view null: the manipulator's view.
  UDrawPort* getOverlayPort(UView* view);
  void eraseOverlay(const URect& rect, UView* view);

  // Made on first use; owned by the manipulator.
  FAttributeTable& getAttributes();
  GManipulationHandler* getHandler() const { return handler_; }
  void setHandler(GManipulationHandler* handler) { handler_ = handler; }
  GSelection* getSelection() const { return selection_; }
  const UPoint& getStartPoint() const { return start_; }
  const CmLinkedList& getHooks() const { return hooks_; }
  int32_t getPhase() const { return phase_; }
  void setPhase(int32_t phase) { phase_ = phase; }
  int32_t getManipulatorFlags() const { return flags_; }
  void setManipulatorFlags(int32_t flags) { flags_ = flags; }
  UOverlayDrawing& getOverlay() { return overlay_; }

 protected:
  FAttributeTable* attributes_ = nullptr;  // owned, made on first use
  GViewer* view_ = nullptr;                // not counted
  GManipulationHandler* handler_ = nullptr;  // not counted
  GSelection* selection_ = nullptr;        // not counted
  UPoint start_;                           // the press, view coordinates
  CmLinkedList hooks_;                     // owning: GManipulationHook
  int32_t phase_ = 0;                      // 1 start, 2 steps, 3 end
  int32_t flags_ = 0;                      // kTracking
  UOverlayDrawing overlay_;                // drawing type 1
};

class GNullManipulator : public GManipulator {
  CM_CLASS(GNullManipulator, GManipulator)
 public:
  explicit GNullManipulator(bool result = false);
  // The copy's handler is its own.
  GNullManipulator(const GNullManipulator& other);
  CmObject* clone() const override { return new GNullManipulator(*this); }

  bool track() override;
  bool apply() override;

 private:
  class ResultHandler : public GManipulationHandler {
   public:
    // True when the manipulator's phase is above 0.
    bool perform(GManipulator* manipulator) override;
  };
  ResultHandler result_;  // the manipulator's handler
};

class GDirectManipulator : public GManipulator {
  CM_CLASS(GDirectManipulator, GManipulator)
 public:
  // Options.
  static constexpr int32_t kAutoScroll = 0x1;
  static constexpr int32_t kNoVerticalClamp = 0x2;
  static constexpr int32_t kNoHorizontalClamp = 0x4;
  static constexpr int32_t kSnap = 0x8;
  static constexpr int32_t kCtrlAxis = 0x10;

  GDirectManipulator() = default;
  GDirectManipulator(GViewer* view, const UPoint& point, int32_t options, CmObject* feedback);
  GDirectManipulator(const GDirectManipulator& other) = default;
  CmObject* clone() const override { return new GDirectManipulator(*this); }

  bool track() override;

  CmObject* getFeedback() const { return feedback_; }
  int32_t getOptions() const { return options_; }
  const UPoint& getOffset() const { return offset_; }
  void setOffset(const UPoint& offset) { offset_ = offset; }

 private:
  CmObject* feedback_ = nullptr;  // not counted, the creator's
  int32_t options_ = 0;
  UPoint offset_;  // added to every tracked point
};

class GSelectManipulator : public GManipulator {
  CM_CLASS(GSelectManipulator, GManipulator)
 public:
  GSelectManipulator() = default;
  GSelectManipulator(GViewer* view, const UPoint& point, GSelection* selection);
  // The copy gets a band of its own.
  GSelectManipulator(const GSelectManipulator& other);
  ~GSelectManipulator() override;
  CmObject* clone() const override { return new GSelectManipulator(*this); }

  bool track() override;
  bool apply() override;
  virtual bool getRubberBandRect(URect& rect);

  URubberBand* getRubberBand() const { return band_; }

 protected:
  URubberBand* band_ = nullptr;  // owned
};

class GSizeManipulator : public GManipulator {
  CM_CLASS(GSizeManipulator, GManipulator)
 public:
  // Edge flags.
  static constexpr int32_t kLeft = 0x1;
  static constexpr int32_t kTop = 0x2;
  static constexpr int32_t kRight = 0x4;
  static constexpr int32_t kBottom = 0x8;
  static constexpr int32_t kSizeSelection = 0x10;
  static constexpr int32_t kAlternative = 0x20;
  static constexpr int32_t kNoSnapping = 0x40;
  static constexpr int32_t kFollowSnapped = 0x80;
  static constexpr int32_t kEscapeCancels = 0x100;

  GSizeManipulator();
  GSizeManipulator(GViewer* view, const UPoint& point, int32_t edgeFlags, const URect& objectRect,
                   const URect& limit, CmObject* object);
  GSizeManipulator(const GSizeManipulator& other) = default;
  CmObject* clone() const override { return new GSizeManipulator(*this); }

  bool track() override;
  bool apply() override;
  bool isSnappingEnabled() override;
  virtual bool getNewRect(URect& rect);
  virtual bool getOldRect(URect& rect);

  void addAdditionalObject(CmRef<CmObject> object);
  void setCommonPositionLimit(const URect& rect);
  int32_t getHorizontalDelta();
  int32_t getVerticalDelta();

  int32_t getEdgeFlags() const { return edgeFlags_; }
  CmObject* getObject() const { return object_; }
  const CmLinkedList& getAdditionalObjects() const { return additional_; }

 protected:
  int32_t edgeFlags_ = 0;
  UPoint offset_;
  UPoint press_;
  URect oldRect_;     // the object's rectangle at the press
  URect newRect_;
  URect limit_;       // normally
  URect commonLimit_;  // while the "Common Position" keys are held
  CmObject* object_ = nullptr;  // not counted
  CmLinkedList additional_;     // owning

 private:
  // The moving edges of the new rectangle take the point; at the press it is the old one.
  void moveEdges(const UPoint& p, bool atPress);
};

class GLineManipulator : public GManipulator {
  CM_CLASS(GLineManipulator, GManipulator)
 public:
  GLineManipulator() = default;
  GLineManipulator(GViewer* view, const UPoint& point);
  GLineManipulator(const GLineManipulator& other) = default;
  CmObject* clone() const override { return new GLineManipulator(*this); }

  bool track() override;
  bool apply() override;
  virtual bool keepsStartX();

  const UPoint& getLeftPoint() const;
  const UPoint& getRightPoint() const;
  const UPoint& getEndPoint() const { return end_; }
  void setLimit(const URect& rect) { limit_ = rect; }

 protected:
  UPoint end_;     // starts at the press
  UPoint offset_;
  URect limit_;    // empty: no limit
};
