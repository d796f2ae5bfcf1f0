/*
 * Binds a knob, switch or meter control on a page to an engine parameter, in both directions. A
 * turn of the control arrives in valueChanged, which writes the parameter and notifies the view's
 * own observers; a change in the engine arrives in update and ends in handleUpdate, which marks
 * the control dirty. A notification from a thread other than the view's creator is parked as a
 * code until runPendingUpdates is called on the GUI thread. Bitmap, tooltip and transparency come
 * from the compound that tweakCompoundOf finds.
 */
#include "editor/PluginObjView.h"

#include "editor/BitmapCache.h"
#include "editor/KgAnimKnobHParam.h"
#include "editor/KgMyViewContainer.h"
#include "editor/toolkit/KgBitmap.h"
#include "engine/graph/CompoundModule.h"
#include "engine/kernel/Param.h"
#include "engine/kernel/ParamKinds.h"
#include "modules/LevelMeter.h"

#include <windows.h>

#include <algorithm>

namespace {
constexpr const char* kDefaultKnob = "knob-060.bmp";
constexpr const char* kDefaultMeter = "m-meterLED1-037.bmp";
}  // namespace

CompoundModule* tweakCompoundOf(const ADspConnectable* c) {
  ADspModule* module = c ? c->getOwner() : nullptr;
  if (!module) return nullptr;
  // A compound can own the connectable itself. It answers for it when it holds the tweaks or has
  // no owner to ask; otherwise the lookup goes one level up, as for a plain module.
  if (auto* compound = dynamic_cast<CompoundModule*>(module))
    if (compound->hasParamTweaks(c) || !module->getOwner()) return compound;
  return module->getOwner();
}

// ---------------------------------------------------------------------------

PluginObjView::PluginObjView(PluginMultiPageView* root, CompoundModule* compound, int32_t page)
    : AGraphicObj(page, 0, 0, 28, 28), compound_(compound), root_(root), guiThread_(GetCurrentThreadId()) {}

PluginObjView::PluginObjView(PluginMultiPageView* root, CompoundModule* compound, ADspConnectable* param,
                             int32_t page)
    : PluginObjView(root, compound, page) {
  bound_.push_back(param);
}

PluginObjView::~PluginObjView() = default;

void PluginObjView::setFlag(bool flag) {
  if (flag != flag_) flag_ = flag;
}

void PluginObjView::forwardFlag(bool flag, KgView* control, AGraphicObj* controlPart) {
  if (flag == flag_) return;
  flag_ = flag;
  if (!control || !controlPart) return;
  controlPart->setFlag(flag);
  control->setDirty(true);
}

bool PluginObjView::addConnectable(ADspConnectable* c) {
  if (std::find(bound_.begin(), bound_.end(), c) != bound_.end()) return false;
  bound_.push_back(c);
  return true;
}

// The thread test compares with the thread that constructed the view. Off that thread the source
// is dropped and an earlier waiting code is overwritten, so handleUpdate must not depend on seeing
// every notification.
void PluginObjView::receiveUpdate(Observable* source, int code) {
  if (GetCurrentThreadId() == guiThread_)
    handleUpdate(source, code);
  else
    pending_.store(code);
}

bool PluginObjView::runPendingUpdates() {
  // Reading and resetting in one atomic exchange means a code stored meanwhile by another thread
  // is either taken now or kept for the next call, but not wiped.
  const int code = pending_.exchange(kNothingPending);
  if (code == kNothingPending) return false;
  handleUpdate(nullptr, code);
  return true;
}

void PluginObjView::runPendingUpdates(const std::vector<PluginObjView*>& views) {
  for (PluginObjView* view : views) view->runPendingUpdates();
}

// ---------------------------------------------------------------------------

KgBitmapEx* loadKnobStrip(std::string& name, int32_t& frameCount, int32_t& width, int32_t& height) {
  // name goes in as the wanted file and comes out as the one tried last, so a caller detects a
  // substitution by comparing.
  const std::shared_ptr<BitmapCache> cache = getBitmapCache();
  KgBitmapEx* strip = cache->getFilmStrip(name, frameCount, width, height);
  if (!strip) {
    // A content fault: the default strip stands in, without a box for every knob.
    name = kDefaultKnob;
    strip = cache->getFilmStrip(name, frameCount, width, height);
    // Zero sizes give the caller's control an empty rectangle instead of whatever the failed load
    // left behind.
    if (!strip) frameCount = width = height = 0;
  }
  if (strip) strip->setPlain(true);
  return strip;
}

PluginParamView::PluginParamView(PluginMultiPageView* root, CompoundModule* compound, ADspParam* param, int32_t x,
                                 int32_t y, KgMyViewContainer* page)
    : PluginObjView(root, compound, param, page ? page->pageIndex() : 0), param_(param) {
  x_ = x;
  y_ = y;
  createControl(page);
}

PluginParamView::~PluginParamView() { param_->removeObserver(this); }

void PluginParamView::createControl(KgMyViewContainer* page) {
  CompoundModule* tweaks = tweakCompoundOf(param_);
  std::string name = tweaks ? tweaks->getParamViewBitmap(param_, page_) : std::string();
  if (name.empty()) name = dynamic_cast<VuParam*>(param_) ? kDefaultMeter : kDefaultKnob;
  if (name != bitmapName_) {
    // Kept because loadKnobStrip may replace name. If the asked strip is missing, the tweak entry
    // is rewritten to knob-060.bmp, and bitmapName_ then matches what is shown.
    const std::string asked = name;
    strip_ = loadKnobStrip(name, frameCount_, width_, height_);
    if (tweaks && name != asked) tweaks->setParamViewBitmap(param_, page_, name);
    bitmapName_ = name;
    const ViewRect rect(x_, y_, x_ + width_, y_ + height_);
    control_ = new KgAnimKnobHParam(param_, rect, this, param_->getHostIndex(), frameCount_, width_, strip_,
                                    ViewPoint(), page ? page->background() : nullptr, x_, y_, root_, page_, false);
    if (tweaks && tweaks->getParamTweaksFlag(param_)) control_->setTransparent(true);
    if (tweaks && tweaks->getParamHasTooltip(param_)) {
      const std::string tip = tweaks->getParamTooltip(param_);
      control_->setAttribute(kAttrTooltip, int32_t(tip.size() + 1), tip.c_str());
    }
    if (page) page->addControlView(control_, this);
  }
  control_->setDirty(true);
  param_->addObserver(this);
}

void PluginParamView::setFlag(bool flag) { forwardFlag(flag, control_, control_); }

void PluginParamView::setPosition(int32_t x, int32_t y) {
  // The differences are taken before x_ and y_ are overwritten. From (10, 20) to (15, 18) they are
  // 5 and -2, and the control's rectangle shifts by that much with its size kept.
  const int32_t dx = x - x_, dy = y - y_;
  x_ = x;
  y_ = y;
  if (CompoundModule* tweaks = tweakCompoundOf(param_)) {
    tweaks->setParamViewX(param_, x, page_);
    tweaks->setParamViewY(param_, y, page_);
  }
  if (!control_) return;
  ViewRect rect;
  control_->copySize(rect);
  rect.offset(dx, dy);
  control_->setSize(rect, true);
  control_->AGraphicObj::setPosition(x, y);
  control_->setMouseArea(rect);
  control_->setDirty(true);
}

void PluginParamView::addArea(int32_t a, int32_t b, int32_t c) {
  AGraphicObj::addArea(a, b, c);
  if (control_) control_->AGraphicObj::addArea(a, b, c);
}

void PluginParamView::valueChanged(KgControl* control) {
  // The null test covers the case where both pointers are null: they compare equal, yet there is
  // no control to read.
  if (control != control_ || !control_) return;
  param_->setNormalized(control->value());
  notify(NotifyCode::ValueChanged);
}

void PluginParamView::update(Observable* source, int code) {
  if (code == NotifyCode::ValueChanged || code == NotifyCode::EngineChange) receiveUpdate(source, code);
}

// Both sides are compared as float, so a difference below float precision causes no redraw.
void PluginParamView::handleUpdate(Observable*, int) {
  // The control reads the parameter when it draws; here it only learns it must.
  if (control_ && float(param_->normalizedAt(0)) != float(control_->value())) control_->setDirty(true);
}

// ---------------------------------------------------------------------------

PluginVuMeterView::PluginVuMeterView(PluginMultiPageView* root, CompoundModule* compound, ADspParam* param,
                                     int32_t x, int32_t y, KgMyViewContainer* page, bool fillsFromTop)
    : PluginParamView(root, compound, param, x, y, page) {
  // The two arguments are opposites, so exactly one direction is on: fillsFromTop true passes
  // (false, true).
  if (control_) control_->setMeterOrientation(!fillsFromTop, fillsFromTop);
}
