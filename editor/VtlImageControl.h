// Image controls: VtlImageControl (a rectangle of a front-panel descriptor that reacts
// to the mouse), VtlImage (a film-strip frame for a value), and their views
// VtlImageControlView and VtlImageView.
#pragma once

#include "editor/AGraphicObj.h"
#include "editor/PluginObjView.h"
#include "editor/toolkit/KgControl.h"

#include <memory>
#include <string>

class GraphicalImage;
class GraphicalObject;
class KgOffscreenContext;
class VtlImageControlView;

// The outline of rect (right and bottom edges inside), through the offscreen when given.
void drawOutlineFrame(KgDrawContext* context, KgOffscreenContext* offscreen, const ViewRect& rect,
                      const ViewColor& colour);

// A descriptor made for a control given none takes its rectangle and page.
void placeDescriptor(GraphicalObject& d, const ViewRect& size, int32_t page);

// Moves a control, its graphic object, its mouse area and its descriptor to x and y.
void moveControl(KgView& view, AGraphicObj& graphic, GraphicalObject& descriptor, int32_t x, int32_t y);

// Lists the connectable's place in the tweak entries of the compound and its
// sub-compounds that have one; true when any has an entry.
bool registerParamPlace(CompoundModule* owner, ADspConnectable* c, int32_t page, int32_t x, int32_t y,
                        int32_t kind);
// The same for a view's control: at its descriptor's position, else at the view's.
bool registerControlPlace(CompoundModule* owner, ADspConnectable* c, const AGraphicObj& view,
                          const GraphicalObject* where);

class VtlImageControl : public KgControl, public AGraphicObj {
 public:
  // descriptor null: the control makes and keeps one from the rectangle and page.
  VtlImageControl(VtlImageControlView* view, CompoundModule* compound, const ViewRect& size,
                  KgControlListener* listener, std::string text, int32_t page, GraphicalImage* descriptor,
                  KgBitmap* bitmap);
  ~VtlImageControl() override;

  void draw(KgDrawContext* context) override;
  // Moves the control, its descriptor and its mouse area, and marks the frame dirty.
  void setPosition(int32_t x, int32_t y) override;
  virtual void moveTo(int32_t x, int32_t y);

  void setOutline(bool outline) { outline_ = outline; }
  GraphicalImage* descriptor() const { return descriptor_; }
  const std::string& text() const { return text_; }

 protected:
  // The outline frame when outline is set; true when it drew.
  bool drawOutline(KgDrawContext* context);
  void move(int32_t x, int32_t y);

  bool outline_ = false;
  GraphicalImage* descriptor_;
  std::unique_ptr<GraphicalImage> ownDescriptor_;
  VtlImageControlView* view_;
  KgOffscreenContext* offscreen_ = nullptr;
  CompoundModule* compound_;
  std::string text_;
};

class VtlImage : public VtlImageControl {
 public:
  VtlImage(VtlImageControlView* view, CompoundModule* compound, const ViewRect& size, KgControlListener* listener,
           std::string text, int32_t page, bool stepFlag, GraphicalImage* descriptor, KgBitmap* bitmap,
           int32_t frameWidth, int32_t frameCount);

  void draw(KgDrawContext* context) override;
  int32_t mouseDown(ViewPoint where, MouseButtons buttons) override;
  // The frame shown for a value: the last for 1 and more, -1 without frames.
  int32_t frameIndexFor(float value) const;

 protected:
  int32_t frameWidth_;
  int32_t frameCount_;
  bool stepFlag_;
};

class VtlImageControlView : public PluginObjView, public Observer {
 public:
  VtlImageControlView(PluginMultiPageView* root, const ViewRect& rect, std::string text, CompoundModule* compound,
                      KgMyViewContainer* page, GraphicalImage* descriptor, KgBitmap* bitmap);
  ~VtlImageControlView() override;

  void setFlag(bool flag) override;
  void setPosition(int32_t x, int32_t y) override;
  void addArea(int32_t a, int32_t b, int32_t c) override;
  // Binds, observes and lists the control's place in the parameter's tweak entries.
  bool addConnectable(ADspConnectable* c) override;
  virtual void createControl();
  virtual void moveControl(int32_t x, int32_t y);
  virtual bool isAt(int32_t x, int32_t y) const;
  virtual void setTooltip(const std::string& text);
  virtual float value() const { return 0.0f; }
  // The compound of the memory slot at the view's place (views that work on one).
  virtual void setTarget(CompoundModule*) {}

  void valueChanged(KgControl*) override {}
  void update(Observable*, int) override {}

  VtlImageControl* control() const { return control_; }

 protected:
  VtlImageControl* control_ = nullptr;
  ViewRect rect_;
  std::string text_;
  GraphicalImage* descriptor_;
  KgBitmap* bitmap_;
  KgMyViewContainer* pageView_;
};

class VtlImageView : public VtlImageControlView {
 public:
  VtlImageView(PluginMultiPageView* root, const ViewRect& rect, std::string text, CompoundModule* compound,
               KgMyViewContainer* page, bool stepFlag, GraphicalImage* descriptor, KgBitmap* bitmap,
               int32_t frameWidth, int32_t frameCount);

  void createControl() override;
  // The control reports its edits on the first bound parameter's host index.
  bool addConnectable(ADspConnectable* c) override;
  float value() const override;
  void valueChanged(KgControl* control) override;
  void update(Observable* source, int code) override;

 protected:
  void handleUpdate(Observable* source, int code) override;
  // The engine's change of a bound parameter: drawn, never reported as the user's edit.
  void follow(ADspConnectable* c);

  int32_t frameWidth_;
  int32_t frameCount_;
  bool stepFlag_;
};
