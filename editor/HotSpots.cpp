/*
 * Turns presses on page-jump buttons into page switches, and lets a reset button change a bound
 * parameter. A hot spot tracks the mouse and reports to its view, its listener, at the press with
 * value 1 and at the release with value 0; the view decides what each report does. A hot spot's
 * tag is the page it sits on and its target the page it leads to. A switch can rewrite the targets
 * of other hot spots, so that the way back follows the way in.
 */
#include "editor/HotSpots.h"

#include "editor/KgMyViewContainer.h"
#include "editor/ModalDialog.h"
#include "editor/PluginMultiPageView.h"
#include "editor/RhyvexEditor.h"
#include "editor/toolkit/KgBitmap.h"
#include "editor/toolkit/KgFrame.h"
#include "engine/content/GraphicalObjects.h"
#include "engine/graph/CompoundModule.h"
#include "engine/kernel/Param.h"
#include "engine/kernel/ParamKinds.h"
#include "engine/presets/StringParam.h"
#include "modules/OutputRouters.h"

int32_t routerOutputCount(const CompoundModule* compound) {
  if (!compound) return 2;
  // The cast gives null both for no router and for a module of another kind, so both cases share
  // the fallback of 2.
  auto* router = dynamic_cast<MultiChannelOut*>(compound->findMultiChannelOut());
  return router ? router->getOutputChannelCount() : 2;
}

HotSpot::HotSpot(VtlImageControlView* view, CompoundModule* compound, const ViewRect& size,
                 KgControlListener* listener, int32_t page, GraphicalImage* descriptor, KgBitmap* bitmap,
                 int32_t targetPage, bool isReturn)
    : VtlImageControl(view, compound, size, listener, "", page, descriptor, bitmap),
      targetPage_(targetPage),
      isReturn_(isReturn) {
  // The tag carries the page the control sits on; switchPage reads it back as the page to leave
  // and compares it to find the return spots of the target page.
  setTag(page);
}

void HotSpot::draw(KgDrawContext* context) {
  if (!drawOutline(context) && background_) {
    // The bitmap holds two frames side by side, released on the left and pressed on the right:
    // with a width of 80, a pressed button draws from x = 40.
    const int32_t x = value_ == 0.0f ? 0 : background_->width() / 2;
    background_->draw(context, size_, ViewPoint(x, 0), transparent_);
  }
  setDirty(false);
}

bool HotSpot::hitTest(ViewPoint where, MouseButtons buttons) {
  if (!mouseArea_.contains(where) || !(buttons & kgmouse::left)) return false;
  return !onExcludedSpan(where.x, where.y);
}

int32_t HotSpot::mouseDown(ViewPoint, MouseButtons buttons) {
  if (!(buttons & kgmouse::left)) return kMouseNotHandled;
  value_ = 1.0f;
  pressed_ = true;
  // Cleared before the listener hears of the press; a request left from an earlier click would
  // otherwise switch the page at once.
  switchRequested_ = false;
  // A page switch edits no host parameter: the tag is a page number, not a host index.
  if (listener_) listener_->valueChanged(this);
  return kMouseTracking;
}

int32_t HotSpot::mouseMoved(ViewPoint where, MouseButtons buttons) {
  if ((buttons & kgmouse::left) && pressed_) {
    // Dragging off the button shows it released and dragging back shows it pressed again. The
    // listener is not told, since the release alone decides.
    value_ = hitTest(where, kgmouse::left) ? 1.0f : 0.0f;
    setDirty(true);
  }
  return kMouseTracking;
}

int32_t HotSpot::mouseUp(ViewPoint where, MouseButtons) {
  if (!pressed_) return kMouseTracking;
  // The request is set, and value and pressed state are cleared, before the listener is called,
  // because the views read all three in valueChanged. A release outside the area leaves the
  // request false, which cancels the click.
  switchRequested_ = hitTest(where, kgmouse::left);
  value_ = 0.0f;
  pressed_ = false;
  setDirty(true);
  if (listener_) listener_->valueChanged(this);
  return kMouseTracking;
}

// Control rectangle, page-object bounds and descriptor are changed together so that they agree on
// the size. A descriptor is required here.
void HotSpot::setControlSize(int32_t width, int32_t height) {
  ViewRect rect(size_.left, size_.top, size_.left + width, size_.top + height);
  setSize(rect, true);
  setBounds(rect.left, rect.top, width, height);
  descriptor_->setWidth(width);
  descriptor_->setHeight(height);
}

// ---------------------------------------------------------------------------

HotSpotParam::HotSpotParam(VtlImageControlView* view, CompoundModule* compound, const ViewRect& size,
                           KgControlListener* listener, int32_t page, GraphicalImage* descriptor, KgBitmap* bitmap,
                           int32_t targetPage, bool isReturn, int32_t minOutputs, int32_t frameWidth)
    : HotSpot(view, compound, size, listener, page, descriptor, bitmap, targetPage, isReturn),
      minOutputs_(minOutputs),
      frameWidth_(frameWidth) {}

int32_t HotSpotParam::outputCount() const {
  CompoundModule* root = compound_ ? compound_->getRootCompound() : nullptr;
  // Counts the outputs of the root compound, not of the compound the control belongs to; without
  // one the count is 0.
  return root ? root->getOutputCount() : 0;
}

// Picks the frame from the output count and the bound parameters at each draw. With minOutputs_ 2
// and 8 outputs, a parameter whose text is exactly "On" gives frame 2, else frame 1; at a frame
// width of 40, frame 2 starts at x = 80.
int32_t HotSpotParam::frameIndex() const {
  if (outputCount() <= minOutputs_) return 0;
  if (view_)
    for (int32_t i = 0; i < view_->connectableCount(); ++i)
      if (auto* param = dynamic_cast<ADspParam*>(view_->connectableAt(i))) {
        std::string text;
        param->formatValue(text, false);
        if (text == "On") return 2;
      }
  return 1;
}

void HotSpotParam::draw(KgDrawContext* context) {
  if (!drawOutline(context) && background_)
    background_->draw(context, size_, ViewPoint(frameIndex() * frameWidth_, 0), transparent_);
  setDirty(false);
}

// With too few outputs the press is consumed without reaching HotSpot, so pressed_ stays false and
// no listener is called. The count is read anew at each event.
int32_t HotSpotParam::mouseDown(ViewPoint where, MouseButtons buttons) {
  return outputCount() < minOutputs_ ? kMouseTracking : HotSpot::mouseDown(where, buttons);
}

int32_t HotSpotParam::mouseMoved(ViewPoint where, MouseButtons buttons) {
  return outputCount() < minOutputs_ ? kMouseTracking : HotSpot::mouseMoved(where, buttons);
}

int32_t HotSpotParam::mouseUp(ViewPoint where, MouseButtons buttons) {
  return outputCount() < minOutputs_ ? kMouseTracking : HotSpot::mouseUp(where, buttons);
}

// Acts on the press itself and asks for no tracking, so there is no release to wait for.
int32_t Reseter::mouseDown(ViewPoint, MouseButtons buttons) {
  if (!(buttons & kgmouse::left)) return kMouseNotHandled;
  if (listener_) listener_->valueChanged(this);
  return kMouseHandled;
}

// ---------------------------------------------------------------------------

HotSpotView::HotSpotView(PluginMultiPageView* root, const ViewRect& rect, CompoundModule* compound,
                         KgMyViewContainer* page, GraphicalImage* descriptor, KgBitmap* bitmap, int32_t targetPage,
                         bool isReturn)
    : VtlImageControlView(root, rect, "", compound, page, descriptor, bitmap),
      targetPage_(targetPage),
      isReturn_(isReturn) {}

void HotSpotView::createControl() {
  // The view passes itself as the listener, which is how the control's reports arrive in
  // valueChanged.
  control_ = new HotSpot(this, compound_, rect_, this, page_, descriptor_, bitmap_, targetPage_, isReturn_);
  if (pageView_) pageView_->addControlView(control_, this);
}

void HotSpotView::setSize(int32_t width, int32_t height) {
  width_ = width;
  height_ = height;
  if (control_) hotSpot()->setControlSize(width, height);
}

void HotSpotView::valueChanged(KgControl* control) {
  // The report of the press arrives with the request still false, so the page changes on a release
  // inside the button.
  if (control == control_ && hotSpot()->switchRequested()) switchPage();
}

// Both pages must exist before anything is changed, so a bad target leaves targets, frame and page
// actions untouched.
void HotSpotView::switchPage() {
  HotSpot* spot = hotSpot();
  const int32_t from = spot->tag(), target = spot->targetPage();
  if (!root_ || !root_->hasPage(target) || !root_->hasPage(from)) return;
  KgMyViewContainer* pageTo = root_->pageAt(target);
  KgMyViewContainer* pageFrom = root_->pageAt(from);
  if (spot->isPartnered() && spot->partner()) spot->partner()->setTargetPage(from);
  // A forward jump points the return spots on the target page back here: going from page 2 to page
  // 5 gives each return spot with tag 5 the target 2. A return jump skips this, or the two pages
  // would end up pointing at each other.
  if (!spot->isReturn())
    for (int32_t p = 0; p < root_->pageCount(); ++p)
      for (int32_t i = 0, n = root_->pageAt(p)->viewCount(); i < n; ++i) {
        auto* other = dynamic_cast<HotSpot*>(root_->pageAt(p)->viewAt(i));
        if (other && other->isReturn() && other->tag() == target) other->setTargetPage(from);
      }
  root_->setCurrentPage(target);
  KgFrame* frame = root_->frame();
  if (frame) frame->removeAllViews(false);
  // The arriving page decides whether the hide actions of the leaving page may run. They run
  // before the show actions, so on arrival the new page has the last word.
  const bool runHide = pageTo->hideActionsAllowed(*pageFrom);
  pageFrom->setActive(false, runHide);
  if (frame) frame->addView(pageTo);
  pageTo->setActive(true, true);
}

// ---------------------------------------------------------------------------

HotSpotParamView::HotSpotParamView(PluginMultiPageView* root, const ViewRect& rect, CompoundModule* compound,
                                   KgMyViewContainer* page, GraphicalImage* descriptor, KgBitmap* bitmap,
                                   int32_t targetPage, bool isReturn, int32_t minOutputs, int32_t frameWidth)
    : HotSpotView(root, rect, compound, page, descriptor, bitmap, targetPage, isReturn),
      minOutputs_(minOutputs),
      frameWidth_(frameWidth) {}

void HotSpotParamView::createControl() {
  control_ = new HotSpotParam(this, compound_, rect_, this, page_, descriptor_, bitmap_, targetPage_, isReturn_,
                              minOutputs_, frameWidth_);
  if (pageView_) pageView_->addControlView(control_, this);
}

void HotSpotParamView::valueChanged(KgControl* control) {
  // Ignores the press and waits for the report with value 0. The frame's view is then swapped
  // directly, without switchPage, so no page actions run and no return targets change.
  if (control != control_ || control->value() == 1.0f || hotSpot()->isPressed()) return;
  if (!root_ || !root_->hasPage(targetPage_)) return;
  if (KgFrame* frame = root_->frame()) {
    frame->removeAllViews(false);
    frame->addView(root_->pageAt(targetPage_));
  }
}

void HotSpotParamView::update(Observable* source, int code) { receiveUpdate(source, code); }

void HotSpotParamView::handleUpdate(Observable*, int code) {
  // The frame depends on the bound parameter's text, so a change has to trigger a redraw.
  if (code == 1 && control_) control_->setDirty(true);
}

// ---------------------------------------------------------------------------

HotSpotStopperView::HotSpotStopperView(PluginMultiPageView* root, const ViewRect& rect, CompoundModule* compound,
                                       KgMyViewContainer* page, GraphicalImage* descriptor, KgBitmap* bitmap,
                                       int32_t targetPage, bool isReturn, int32_t minOutputs)
    : HotSpotParamView(root, rect, compound, page, descriptor, bitmap, targetPage, isReturn, minOutputs, 0),
      initialOutputs_(routerOutputCount(compound)) {}

HotSpotStopperView::~HotSpotStopperView() = default;

// Makes a plain HotSpot, not a HotSpotParam, so the minimum output count does not block the mouse
// here and the frame width of 0 is not used.
void HotSpotStopperView::createControl() { HotSpotView::createControl(); }

void HotSpotStopperView::valueChanged(KgControl* control) { stopperLogic(control); }

// A forward spot sets its bound parameters to 1 at the press and switches at the release. A return
// spot acts at the release, and first checks whether the output count has changed.
void HotSpotStopperView::stopperLogic(KgControl* control) {
  if (control != control_) return;
  HotSpot* spot = hotSpot();
  if (!spot->isReturn()) {
    if (spot->switchRequested()) switchPage();
    if (control->value() == 1.0f)
      for (ADspConnectable* c : bound_)
        if (auto* param = dynamic_cast<ADspParam*>(c)) param->setValue(1.0f, NotifyCode::ValueChanged);
    return;
  }
  if (control->value() == 1.0f) return;
  const int32_t count = routerOutputCount(compound_);
  // Each new count holds up the return once. Starting with 2 outputs and now at 8, the first
  // release shows the notice and stays on the page; the next one finds 8 in lastOutputs_ and
  // switches. Going back to the initial 2 needs no notice.
  if (!bound_.empty() && count != lastOutputs_ && count != initialOutputs_) {
    lastOutputs_ = count;
    // The view owns the notice; the previous one is destroyed before the editor is asked for
    // another.
    notice_.reset();
    RhyvexEditor* editor = root_ ? root_->editor() : nullptr;
    if (editor) notice_.reset(editor->showOutputSplash(this, spot->targetPage()));
    if (notice_) notice_->show();
    return;
  }
  if (spot->switchRequested()) switchPage();
}

void HotSpotStopperPartnerView::valueChanged(KgControl* control) {
  stopperLogic(control);
  if (control != control_) return;
  // Makes the partners lead to the page this control sits on, at the press as well as at the
  // release.
  for (HotSpot* partner : partners_) partner->setTargetPage(control_->tag());
}

// ---------------------------------------------------------------------------

void ReseterView::createControl() {
  control_ = new Reseter(this, compound_, rect_, this, text_, page_, descriptor_, bitmap_);
  if (pageView_) pageView_->addControlView(control_, this);
}

void ReseterView::valueChanged(KgControl* control) {
  if (control != control_ || bound_.empty()) return;
  // Only the first bound parameter is reset: a text parameter gets its text replaced and the
  // view's observers are notified, while a choice parameter goes to index 1.
  if (auto* text = dynamic_cast<StringParam*>(bound_.front())) {
    text->setText("");
    notify(1);
  } else if (auto* choice = dynamic_cast<EnumParam*>(bound_.front())) {
    choice->setSelectedIndex(1);
  }
}
