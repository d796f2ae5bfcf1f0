// GViewer: the base of editing views. It shows a model, owns a selection, holds the current
// tool and turns presses into manipulations; it answers the edit-menu queries, registers with
// the edit unit of its frame, hosts the cross-hair cursor and is a drop target. What depends on
// the model's contents is left to the concrete viewers.
#pragma once

#include <cstdint>

#include "framework/views/View.h"

class CmContainer;
class GEditController;
class GEditUnitController;
class GManipulator;
class GSelection;
class GTool;
class UCrossHairCursor;
class UDragPack;

class GViewer : public UView {
  CM_CLASS(GViewer, UView)
 public:
  // Flag bits.
  static constexpr int32_t kOwnToolClone = 0x1;      // the unit gives it a clone of its tool
  static constexpr int32_t kDragVertically = 0x2;    // drag and drop moves vertically too
  static constexpr int32_t kKeepSelection = 0x4;     // a tool change keeps the selection

  GViewer();
  // Takes a reference to the model and becomes its dependant.
  GViewer(const URect& frame, CmObject* model);
  // The view and the model (a reference of its own); no tool, selection, controller or
  // cross-hair.
  GViewer(const GViewer& other);
  ~GViewer() override;
  CmObject* clone() const override { return new GViewer(*this); }

  virtual CmObject* getModel() const;
  virtual void setModel(CmObject* model);
  virtual GEditUnitController* getController() const;
  // Not counted; passed on to the direct sub-views that are viewers.
  virtual void setController(GEditUnitController* controller);
  virtual GEditController* getTrackingPartner() const;
  // Takes over the caller's reference.
  virtual void setSelection(GSelection* selection);
  // Made on first use (lent).
  virtual GSelection* getSelection();
  // A new selection, owned by the caller.
  virtual GSelection* createSelection();
  virtual CmObject* dataForSelection(GSelection* selection);
  virtual bool selectionWillChange(GSelection* selection);
  virtual bool selectionChanged(GSelection* selection);
  // A nested viewer's manipulator for the press (owned by the caller), or null.
  virtual GManipulator* createChildManipulator(GTool* tool, const UPoint& point);
  virtual bool applyManipulation(GManipulator* manipulator);
  virtual bool manipulationStep(GManipulator* manipulator, const UPoint& point);
  virtual bool directManipulationStep(GManipulator* manipulator, const UPoint& point);
  // context: the manipulator or drag feedback asking.
  virtual bool snapPoint(UPoint& point, CmObject* context);
  // The object under the point (lent), or null.
  virtual CmObject* objectAt(const UPoint& point);
  // Appends the objects inside the rectangle (lent) to the list.
  virtual bool collectObjectsInRect(const URect& rect, CmContainer& list);
  virtual bool getObjectRect(CmObject* object, URect& rect);
  virtual bool getSelectionRect(GSelection* selection, URect& rect);
  virtual void scrollObjectIntoView(CmObject* object, bool horizontal, bool vertical);
  virtual bool setCurrentObject(CmObject* object, bool byClick);
  virtual bool acceptsObject(const UPoint& point, CmObject* object);
  virtual bool acceptsData(const UPoint& point, UDragPack* pack);
  virtual bool getDragFeedbackText(const UPoint& point, UDragPack* pack, CmTextBase& text);
  virtual bool getDragOffset(const URect& rect, UDragPack* pack, UPoint& offset);
  // The own tool, else the nearest enclosing viewer's (lent).
  virtual GTool* getTool() const;
  // Takes its own reference to the tool.
  virtual void setTool(GTool* tool);
  virtual bool adjustCrossHairPoint(UPoint& point, CmObject* context);
  virtual bool isCrossHairEnabled();
  virtual void drawCrossHair(const URect& updateRect);
  virtual bool showsCrossHairWhileDragging();

  int notify(FMessage& message) override;
  bool onMouseDown(const UPoint& point) override;
  bool onMouseUp(const UPoint& point) override;
  bool onMouseMove(const UPoint& point) override;
  bool onMouseEnter(const UPoint& point) override;
  bool onMouseLeave(const UPoint& point) override;
  bool onKeyDown(const UKeyCode& key) override;
  bool onKeyUp(const UKeyCode& key) override;
  void focusGained() override;
  bool acceptDrag(const UPoint& point, CmObject* package) override;
  bool dragLeave(const UPoint& point, CmObject* package) override;
  bool dragOver(const UPoint& point, CmObject* package) override;
  int drop(const UPoint& point, CmObject* package) override;
  bool detachedFromWindow(UView* parent) override;
  bool attachedToWindow(UView* parent) override;

  // The nearest ancestor that is a viewer, or null.
  GViewer* findEnclosingViewer() const;
  bool showCrossHair(const UPoint& point, CmObject* context, bool verticalOnly, bool noMirror);
  void moveCrossHair(const UPoint& point, CmObject* context, bool noMirror);
  void hideCrossHair(bool noMirror);
  bool getCrossHairPosition(UPoint& point) const;
  bool unpackSelection(UDragPack* pack);

  int32_t getViewerFlags() const { return viewerFlags_; }
  void setViewerFlags(int32_t flags) { viewerFlags_ = flags; }
  UCrossHairCursor* getCrossHair() const { return crossHair_; }

 protected:
  // Hides and releases a cross-hair left over; the other viewers hide theirs.
  void dropCrossHair();

  CmObject* model_ = nullptr;                 // counted; the viewer is its dependant
  GTool* tool_ = nullptr;                     // counted
  GSelection* selection_ = nullptr;           // counted; made on first use
  GEditUnitController* controller_ = nullptr;  // not counted
  int32_t viewerFlags_ = 0;                   // kOwnToolClone, kDragVertically, kKeepSelection
  UCrossHairCursor* crossHair_ = nullptr;     // counted; while the cross-hair is shown
};
