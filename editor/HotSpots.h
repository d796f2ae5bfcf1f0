// Page jumps: HotSpot (a momentary button that switches pages), HotSpotParam (one that
// is live only with enough plug-in outputs), Reseter (clears a bound parameter) and
// their views, with the stoppers that show the output notice when leaving the output
// setup page after a change.
#pragma once

#include "editor/VtlImageControl.h"

#include <memory>

class KZOModalDialog;

class HotSpot : public VtlImageControl {
 public:
  HotSpot(VtlImageControlView* view, CompoundModule* compound, const ViewRect& size, KgControlListener* listener,
          int32_t page, GraphicalImage* descriptor, KgBitmap* bitmap, int32_t targetPage, bool isReturn);

  void draw(KgDrawContext* context) override;
  int32_t mouseDown(ViewPoint where, MouseButtons buttons) override;
  int32_t mouseMoved(ViewPoint where, MouseButtons buttons) override;
  int32_t mouseUp(ViewPoint where, MouseButtons buttons) override;
  // Inside the mouse area, with the left button, and on no excluded span.
  bool hitTest(ViewPoint where, MouseButtons buttons) override;
  // Keeps the top-left corner; the descriptor takes the new size.
  void setControlSize(int32_t width, int32_t height);
  void setPartner(HotSpot* partner) {
    partner_ = partner;
    partnered_ = true;
  }

  int32_t targetPage() const { return targetPage_; }
  void setTargetPage(int32_t page) { targetPage_ = page; }
  bool isReturn() const { return isReturn_; }
  bool isPartnered() const { return partnered_; }
  HotSpot* partner() const { return partner_; }
  bool isPressed() const { return pressed_; }
  bool switchRequested() const { return switchRequested_; }

 protected:
  int32_t targetPage_;
  bool isReturn_;
  bool partnered_ = false;
  bool pressed_ = false;
  bool switchRequested_ = false;
  HotSpot* partner_ = nullptr;
};

class HotSpotParam : public HotSpot {
 public:
  HotSpotParam(VtlImageControlView* view, CompoundModule* compound, const ViewRect& size,
               KgControlListener* listener, int32_t page, GraphicalImage* descriptor, KgBitmap* bitmap,
               int32_t targetPage, bool isReturn, int32_t minOutputs, int32_t frameWidth);

  void draw(KgDrawContext* context) override;
  int32_t mouseDown(ViewPoint where, MouseButtons buttons) override;
  int32_t mouseMoved(ViewPoint where, MouseButtons buttons) override;
  int32_t mouseUp(ViewPoint where, MouseButtons buttons) override;
  // 0, 1, or 2 while a bound parameter reads "On".
  int32_t frameIndex() const;

 private:
  int32_t outputCount() const;

  int32_t minOutputs_;
  int32_t frameWidth_;
};

class Reseter : public VtlImageControl {
 public:
  using VtlImageControl::VtlImageControl;
  int32_t mouseDown(ViewPoint where, MouseButtons buttons) override;
};

class HotSpotView : public VtlImageControlView {
 public:
  // From a descriptor: the target is its tag, the return mark its flag.
  HotSpotView(PluginMultiPageView* root, const ViewRect& rect, CompoundModule* compound, KgMyViewContainer* page,
              GraphicalImage* descriptor, KgBitmap* bitmap, int32_t targetPage, bool isReturn);

  void createControl() override;
  void valueChanged(KgControl* control) override;
  void setSize(int32_t width, int32_t height);
  HotSpot* hotSpot() const { return static_cast<HotSpot*>(control_); }

 protected:
  // Switches from the control's page to its target; a target outside the page list does nothing.
  void switchPage();

  int32_t targetPage_;
  bool isReturn_;
};

class HotSpotParamView : public HotSpotView {
 public:
  HotSpotParamView(PluginMultiPageView* root, const ViewRect& rect, CompoundModule* compound,
                   KgMyViewContainer* page, GraphicalImage* descriptor, KgBitmap* bitmap, int32_t targetPage,
                   bool isReturn, int32_t minOutputs, int32_t frameWidth);

  void createControl() override;
  void valueChanged(KgControl* control) override;
  void update(Observable* source, int code) override;

 protected:
  void handleUpdate(Observable* source, int code) override;

  int32_t minOutputs_;
  int32_t frameWidth_;
};

class HotSpotStopperView : public HotSpotParamView {
 public:
  HotSpotStopperView(PluginMultiPageView* root, const ViewRect& rect, CompoundModule* compound,
                     KgMyViewContainer* page, GraphicalImage* descriptor, KgBitmap* bitmap, int32_t targetPage,
                     bool isReturn, int32_t minOutputs);
  ~HotSpotStopperView() override;

  void createControl() override;
  void valueChanged(KgControl* control) override;
  KZOModalDialog* notice() const { return notice_.get(); }

 protected:
  void stopperLogic(KgControl* control);

  int32_t initialOutputs_;
  int32_t lastOutputs_ = 0;
  std::unique_ptr<KZOModalDialog> notice_;
};

class HotSpotStopperPartnerView : public HotSpotStopperView {
 public:
  using HotSpotStopperView::HotSpotStopperView;
  void valueChanged(KgControl* control) override;
  // The builder pairs this view with the hot spots that lead back to its page.
  void addPartner(HotSpot* hotSpot) { partners_.push_back(hotSpot); }

 private:
  std::vector<HotSpot*> partners_;
};

class ReseterView : public VtlImageControlView {
 public:
  using VtlImageControlView::VtlImageControlView;
  void createControl() override;
  void valueChanged(KgControl* control) override;
};

// The output channel count of the compound's output router; 2 without one.
int32_t routerOutputCount(const CompoundModule* compound);
