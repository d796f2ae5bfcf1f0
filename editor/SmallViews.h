// Small front-panel elements: VtlSplashScreen (an invisible button that shows the about
// picture), TooltipEnabler (the tooltip switch), WebsiteJumper (a button that opens a web
// address) and VtlViewObject (a plain picture of a view group), with their views.
#pragma once

#include "editor/PluginObjView.h"
#include "editor/VtlImageControl.h"
#include "editor/toolkit/KgSplashScreen.h"

#include <memory>
#include <string>

class GraphicalWebsite;
class IMouseObserver;

// The left half of a two-image strip for 0.0, the right half otherwise.
void drawTwoStateStrip(KgDrawContext* context, KgBitmap* bitmap, const ViewRect& rect, float value,
                       bool transparent);

class VtlSplashScreen : public KgSplashScreen {
 public:
  // The two bitmaps have separate roles: splash is the picture to show, placed by splashRect and
  // splashOffset, while size and button concern the control on the panel itself.
  VtlSplashScreen(const ViewRect& size, KgControlListener* listener, int32_t tag, KgBitmap* splash,
                  const ViewRect& splashRect, ViewPoint splashOffset, KgBitmap* button);
  ~VtlSplashScreen() override;

  void draw(KgDrawContext* context) override;
  int32_t mouseDown(ViewPoint where, MouseButtons buttons) override;
  int32_t mouseMoved(ViewPoint where, MouseButtons buttons) override;
  int32_t mouseUp(ViewPoint where, MouseButtons buttons) override;
  void setText(ViewPoint position, const std::string& text);
  bool isPressed() const { return pressed_; }

 private:
  // Held as a member so that the state outlives a single mouse event and isPressed() can answer
  // between them.
  bool pressed_ = false;
  KgBitmap* button_;
};

class TooltipEnabler : public VtlImageControl {
 public:
  TooltipEnabler(VtlImageControlView* view, CompoundModule* compound, const ViewRect& size,
                 KgControlListener* listener, int32_t page, GraphicalImage* descriptor, KgBitmap* bitmap,
                 IMouseObserver* tooltips);

  void draw(KgDrawContext* context) override;
  int32_t mouseDown(ViewPoint where, MouseButtons buttons) override;
  void setState(bool on);
  // The comparison is exact, so a value such as 0.5 counts as off; store only 0.0 or 1.0.
  bool isOn() const { return value_ == 1.0f; }
  // The frame's mouse observer follows the value: the saved tooltips, or none.
  void apply();

 private:
  // Remembered here because switching the tooltips off leaves the frame without an observer, and
  // apply() needs this pointer to put it back.
  IMouseObserver* tooltips_;
};

class TooltipEnablerView : public VtlImageControlView {
 public:
  using VtlImageControlView::VtlImageControlView;
  void createControl() override;
  // The cast is unchecked. It holds only while control_ points to a TooltipEnabler, so
  // createControl() must create that type and no plain VtlImageControl; a null control_ gives
  // null.
  TooltipEnabler* enabler() const { return static_cast<TooltipEnabler*>(control_); }
};

// The position exists twice, as the control's rectangle and as the AGraphicObj page position, so a
// move has to change both together.
class WebsiteJumper : public KgControl, public AGraphicObj {
 public:
  WebsiteJumper(const ViewRect& size, KgControlListener* listener, int32_t page, GraphicalWebsite* descriptor,
                KgBitmap* bitmap, std::string address);
  ~WebsiteJumper() override;

  void draw(KgDrawContext* context) override;
  int32_t mouseDown(ViewPoint where, MouseButtons buttons) override;
  int32_t mouseUp(ViewPoint where, MouseButtons buttons) override;
  void setPosition(int32_t x, int32_t y) override;
  // Stores the flag only; it does not mark the control dirty.
  void setOutline(bool outline) { outline_ = outline; }
  bool outline() const { return outline_; }
  const std::string& address() const { return address_; }

 private:
  bool outline_ = false;
  GraphicalWebsite* descriptor_;
  // Deletes the descriptor it holds together with the jumper, so nothing else may delete that one.
  // GraphicalWebsite is only declared in this header, which is why the destructor has to be
  // defined where the full type is known.
  std::unique_ptr<GraphicalWebsite> ownDescriptor_;
  std::string address_;
};

// Only http and https addresses may leave through the shell.
bool isWebAddress(const std::string& text);

// A view that makes one control of its own over a rectangle of its page.
template <class Control>
class SingleControlView : public PluginObjView {
 public:
  // Control must offer setPosition(x, y) and be accepted by forwardFlag(), because the virtual
  // methods below use both for each instantiation.
  SingleControlView(PluginMultiPageView* root, const ViewRect& rect, int32_t tag, CompoundModule* compound,
                    KgMyViewContainer* page, KgBitmap* bitmap);

  void setFlag(bool flag) override { forwardFlag(flag, control_, control_); }
  void setPosition(int32_t x, int32_t y) override {
    x_ = x;
    y_ = y;
    // Before the control exists only the view's own position changes; afterwards the control gets
    // the same absolute coordinates, not an offset.
    if (control_) control_->setPosition(x, y);
  }
  // A change reported by the control ends here; neither view built on this template overrides it.
  void valueChanged(KgControl*) override {}
  Control* control() const { return control_; }

 protected:
  // Null until a control has been made, which is why setPosition() tests it first.
  Control* control_ = nullptr;
  ViewRect rect_;
  int32_t tag_;
  KgBitmap* bitmap_;
  KgMyViewContainer* pageView_;
};

class WebSiteJumperView : public SingleControlView<WebsiteJumper> {
 public:
  WebSiteJumperView(PluginMultiPageView* root, const ViewRect& rect, int32_t tag, CompoundModule* compound,
                    KgMyViewContainer* page, std::string address, GraphicalWebsite* descriptor, KgBitmap* bitmap);
  // SingleControlView declares no such method, so the call has to be made on the concrete view
  // type, after construction.
  void createControl();

 private:
  GraphicalWebsite* descriptor_;
  std::string address_;
};

// Built on KgView and not on KgControl: it takes no listener and no tag, so it never reports a
// value change to its VtlView.
class VtlViewObject : public KgView, public AGraphicObj {
 public:
  VtlViewObject(const ViewRect& size, int32_t page, KgBitmap* bitmap, GraphicalImage* descriptor);
  ~VtlViewObject() override;

  void draw(KgDrawContext* context) override;
  void setPosition(int32_t x, int32_t y) override;

 private:
  GraphicalImage* descriptor_;
  // Owns its descriptor, if it holds one; descriptor_ is a plain pointer and keeps nothing alive.
  std::unique_ptr<GraphicalImage> ownDescriptor_;
};

class VtlView : public SingleControlView<VtlViewObject> {
 public:
  VtlView(PluginMultiPageView* root, const ViewRect& rect, int32_t tag, CompoundModule* compound,
          KgMyViewContainer* page, GraphicalImage* descriptor, KgBitmap* bitmap);
  void createControl();

 private:
  GraphicalImage* descriptor_;
};
