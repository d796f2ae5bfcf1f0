/*
 * Lets one control on a page drive several parameters at once. addConnectable binds the
 * parameters; the first becomes the primary and decides which control is built, so a control is
 * made in the constructor and replaced at that point. A user's change reaches valueChanged, which
 * sends it to all bound parameters; a parameter's change comes back through update and marks the
 * control for redrawing. For choice parameters the control itself fetches the common value as it
 * draws.
 */
#include "editor/MultiParam.h"

#include "editor/KgMyViewContainer.h"
#include "editor/VtlImageControl.h"
#include "editor/toolkit/KgBitmap.h"
#include "engine/content/GraphicalObjects.h"
#include "engine/graph/CompoundModule.h"
#include "engine/kernel/Param.h"
#include "engine/kernel/ParamKinds.h"
#include "modules/LevelMeter.h"

#include <algorithm>

namespace {
constexpr const char* kKnobStrip = "knob-060.bmp";
constexpr const char* kMeterStrip = "m-meterLED1-037.bmp";
}  // namespace

MultiAnimKnobHParam::MultiAnimKnobHParam(CompoundModule* compound, MultiParamButtonView* view, const ViewRect& size,
                                         KgControlListener* listener, int32_t frameCount, int32_t frameWidth,
                                         KgBitmap* strip, PluginMultiPageView* root, int32_t x, int32_t y,
                                         int32_t page)
    : KgAnimKnobHParam(size, listener, 0, frameCount, frameWidth, strip, ViewPoint(), nullptr, x, y, root, page,
                       false),
      view_(view),
      compound_(compound) {}

int32_t MultiAnimKnobHParam::mode() const { return view_ ? view_->mode() : kKnob; }

void MultiAnimKnobHParam::draw(KgDrawContext* context) {
  float common = 0.0f;
  // If the parameters disagree, commonValue fails and the value last kept is drawn.
  if (view_ && view_->primary() && view_->commonValue(common)) value_ = common;
  // The base draw would show the primary parameter alone: it draws the value kept here.
  ADspParam* param = param_;
  param_ = nullptr;
  KgAnimKnobHParam::draw(context);
  param_ = param;
}

bool MultiAnimKnobHParam::hitTest(ViewPoint where, MouseButtons buttons) {
  return (buttons & kgmouse::left) && mouseArea_.contains(where) && !onExcludedSpan(where.x, where.y);
}

int32_t MultiAnimKnobHParam::mouseDown(ViewPoint where, MouseButtons buttons) {
  if (!(buttons & kgmouse::left)) return kMouseNotHandled;
  downHere_ = true;
  const int32_t m = mode();
  // These modes follow the base knob; any other acts as a push button that goes to its upper value
  // at once.
  if (m == kToggle || m == kHorizontal || m == kVertical) return KgAnimKnobHParam::mouseDown(where, buttons);
  beginEdit();
  pressed_ = true;
  auto* choice = dynamic_cast<EnumParam*>(param_);
  // A two-entry choice goes through the listener and so reaches all bound parameters; otherwise
  // the primary parameter is set to its maximum directly.
  if (choice && choice->getEntryCount() == 2) {
    value_ = 1.0f;
    setDirty(true);
    tellListener();
  } else if (param_) {
    param_->setValue(param_->getMax(), NotifyCode::ValueChanged);
    setDirty(true);
  }
  return kMouseTracking;
}

int32_t MultiAnimKnobHParam::mouseMoved(ViewPoint where, MouseButtons buttons) {
  // Sliding off the button sets the value to 0 and sliding back sets it to 1, without telling the
  // listener.
  if (mode() == kMomentary && (buttons & kgmouse::left) && downHere_) {
    value_ = hitTest(where, kgmouse::left) ? 1.0f : 0.0f;
    setDirty(true);
  }
  return kMouseTracking;
}

int32_t MultiAnimKnobHParam::mouseUp(ViewPoint where, MouseButtons buttons) {
  // A release without a press on this control must not end an edit that was not begun.
  if (!downHere_) return kMouseTracking;
  downHere_ = false;
  if (mode() == kMomentary) {
    value_ = 0.0f;
    pressed_ = false;
    setDirty(true);
    tellListener();
    endEdit();
    return kMouseHandled;
  }
  KgAnimKnobHParam::mouseUp(where, buttons);
  endEdit();
  return kMouseTracking;
}

// ---------------------------------------------------------------------------

MultiParamButtonView::MultiParamButtonView(PluginMultiPageView* root, CompoundModule* compound,
                                           KgMyViewContainer* page, int32_t x, int32_t y,
                                           GraphicalImage* descriptor)
    : PluginObjView(root, compound, page ? page->pageIndex() : 0), descriptor_(descriptor), pageView_(page) {
  x_ = x;
  y_ = y;
  if (!descriptor_) {
    auto* made = new GraphicalMultiParam;
    made->setPage(page_);
    made->setX(x);
    made->setY(y);
    made->setTag(0);
    if (compound) compound->addMultiParam(made);  // the compound owns it
    descriptor_ = made;
  }
  mode_ = descriptor_->getTag();
  buildControl();
}

MultiParamButtonView::~MultiParamButtonView() {
  // The parameters must still exist here, since each is asked to drop this view.
  for (const ParamController& c : controllers_) c.param->removeObserver(this);
}

void MultiParamButtonView::buildControl() {
  std::string name = descriptor_->getBitmapName();
  if (name == GraphicalImage::kNoBitmap || name.empty())
    name = dynamic_cast<VuParam*>(primary_) ? kMeterStrip : kKnobStrip;
  // Stored only once a primary is known: saved in the first build, the default knob strip would
  // look like a chosen name and a meter would never get its own.
  if (primary_) descriptor_->setBitmapName(name);
  if (control_ && pageView_) pageView_->removeView(control_, true);
  control_ = nullptr;
  bitmap_ = loadKnobStrip(name, frameCount_, width_, height_);
  bitmapName_ = name;
  const ViewRect rect(x_, y_, x_ + width_, y_ + height_);
  if (dynamic_cast<EnumParam*>(primary_))
    control_ = new MultiAnimKnobHParam(compound_, this, rect, this, frameCount_, width_, bitmap_, root_, x_, y_,
                                       page_);
  else
    control_ = new KgAnimKnobHParam(rect, this, 0, frameCount_, width_, bitmap_, ViewPoint(), nullptr, x_, y_, root_,
                                    page_, false);
  if (primary_ && compound_ && compound_->hasParamTweaks(primary_)) control_->setTransparent(true);
  if (pageView_) pageView_->addControlView(control_, this);
  control_->setDirty(true);
}

void MultiParamButtonView::setPosition(int32_t x, int32_t y) {
  // Moving by the difference keeps the control's size: from 10, 10 to 25, 4 shifts it by 15 and
  // -6.
  const int32_t dx = x - x_, dy = y - y_;
  x_ = x;
  y_ = y;
  if (!control_) return;
  ViewRect rect = control_->size();
  rect.offset(dx, dy);
  control_->setSize(rect, true);
  control_->setMouseArea(rect);
  descriptor_->setX(x);
  descriptor_->setY(y);
  control_->setDirty(true);
}

void MultiParamButtonView::addArea(int32_t a, int32_t b, int32_t c) {
  AGraphicObj::addArea(a, b, c);
  if (control_) control_->AGraphicObj::addArea(a, b, c);
}

ADspConnectable* MultiParamButtonView::connectableAt(int32_t index) const {
  return controllers_[size_t(index)].param;
}

bool MultiParamButtonView::addConnectable(ADspConnectable* c) {
  auto* param = dynamic_cast<ADspParam*>(c);
  if (!param) return false;
  // Refusing duplicates keeps one entry and one observer registration for each parameter.
  for (const ParamController& bound : controllers_)
    if (bound.param == param) return false;
  controllers_.push_back(ParamController{param, param->normalizedAt(0)});
  param->addObserver(this);
  registerParamPlace(compound_, param, page_, x_, y_, mode_);
  if (!primary_) {
    primary_ = param;
    // The rebuild replaces control_, so tooltip, parameter and tag have to be set after it, on the
    // new control.
    buildControl();
    if (!tooltip_.empty()) control_->setAttribute(kAttrTooltip, int32_t(tooltip_.size() + 1), tooltip_.c_str());
    control_->setParameter(param);
    control_->setTag(param->getHostIndex());
  }
  control_->setTransparent(true);
  control_->setValue(param->normalizedAt(0));
  return true;
}

// Values must match exactly. out can hold the first parameter's value even when the result is
// false, so use it only on true.
bool MultiParamButtonView::commonValue(float& out) const {
  if (controllers_.empty()) return false;
  out = controllers_.front().param->normalizedAt(0);
  for (const ParamController& c : controllers_)
    if (c.param->normalizedAt(0) != out) return false;
  return true;
}

void MultiParamButtonView::valueChanged(KgControl* control) {
  if (control != control_) return;
  const float value = control->value();
  // All records are written before the first parameter is set, so that what handleUpdate records
  // during the second loop is not overwritten.
  for (ParamController& c : controllers_) c.value = value;
  for (ParamController& c : controllers_) c.param->setNormalized(value);
  control_->setDirty(true);
  notify(NotifyCode::ValueChanged);
}

void MultiParamButtonView::update(Observable* source, int code) { receiveUpdate(source, code); }

void MultiParamButtonView::handleUpdate(Observable* source, int code) {
  if (code != NotifyCode::ValueChanged || !control_) return;
  for (ParamController& c : controllers_) {
    // A null source means any parameter may have changed, so all are checked.
    if (source && source != c.param) continue;
    const float value = c.param->normalizedAt(0);
    // A value the control already has needs no redraw, which also drops the echo of valueChanged.
    if (value == control_->value()) continue;
    c.value = value;
    control_->setDirty(true);
  }
}
