/*
 * Draws bitmap controls on a panel page and links them to parameters. A view creates its control,
 * hands it to the page and acts as its listener: a click sets the control's value and reaches the
 * parameters through valueChanged(), while parameter changes come back through update() and
 * handleUpdate() to repaint it. The free functions keep a control's rectangle, page position and
 * descriptor in step and record where a parameter appears in the compounds that tweak it.
 * createControl() should run before addConnectable(), because some of the binding work needs the
 * control.
 */
#include "editor/VtlImageControl.h"

#include "editor/KgMyViewContainer.h"
#include "editor/toolkit/KgBitmap.h"
#include "editor/toolkit/KgDrawContext.h"
#include "editor/toolkit/KgFrame.h"
#include "engine/content/GraphicalObjects.h"
#include "engine/graph/CompoundModule.h"
#include "engine/kernel/Param.h"
#include "engine/kernel/ParamKinds.h"

#include <algorithm>
#include <utility>

namespace {
constexpr ViewColor kOutlineFlagged = kgcolor::red, kOutlinePlain = kgcolor::yellow;
}

VtlImageControl::VtlImageControl(VtlImageControlView* view, CompoundModule* compound, const ViewRect& size,
                                 KgControlListener* listener, std::string text, int32_t page,
                                 GraphicalImage* descriptor, KgBitmap* bitmap)
    : KgControl(size, listener, 0, bitmap),
      AGraphicObj(page, size.left, size.top, size.width(), size.height()),
      descriptor_(descriptor),
      view_(view),
      compound_(compound),
      text_(std::move(text)) {
  // With no descriptor given, the control makes and owns one, so descriptor_ is never null
  // afterwards. One passed in is borrowed and must outlive the control.
  if (!descriptor_) {
    ownDescriptor_ = std::make_unique<GraphicalImage>();
    descriptor_ = ownDescriptor_.get();
    placeDescriptor(*descriptor_, size, page);
  }
}

// Must stand where GraphicalImage is a complete type, since the owning pointer deletes it here.
VtlImageControl::~VtlImageControl() = default;

void drawOutlineFrame(KgDrawContext* context, KgOffscreenContext* offscreen, const ViewRect& rect,
                      const ViewColor& colour) {
  KgDrawContext* target = offscreen ? static_cast<KgDrawContext*>(offscreen) : context;
  ViewRect oldClip;
  // The old clip is put back at the end; otherwise whatever is drawn next would be cut to this
  // control's rectangle.
  target->clipRect(oldClip);
  target->setClipRect(rect);
  target->setFrameColor(colour);
  // One pixel less on the right and bottom keeps those edges inside the clip: a 100 by 20
  // rectangle at the origin is framed to 99 and 19.
  target->drawRect(ViewRect(rect.left, rect.top, rect.right - 1, rect.bottom - 1));
  target->setClipRect(oldClip);
  // A frame drawn offscreen reaches the target only through this copy; drawn directly, it needs
  // none.
  if (offscreen) target->copyTo(context, rect, rect.left, rect.top);
}

// The result tells the caller whether the frame was drawn in place of the normal picture.
bool VtlImageControl::drawOutline(KgDrawContext* context) {
  if (!outline_) return false;
  drawOutlineFrame(context, offscreen_, size_, flag_ ? kOutlineFlagged : kOutlinePlain);
  return true;
}

void VtlImageControl::draw(KgDrawContext* context) {
  drawOutline(context);
  setDirty(false);
}

// The lighter move behind moveTo(): unlike moveControl(), it neither calls setMouseArea() nor
// marks the frame dirty. The offset is computed before x_ and y_ change, as it depends on the old
// position.
void VtlImageControl::move(int32_t x, int32_t y) {
  ViewRect rect;
  copySize(rect);
  rect.offset(x - x_, y - y_);
  x_ = x;
  y_ = y;
  setSize(rect, true);
  descriptor_->setX(x);
  descriptor_->setY(y);
}

void moveControl(KgView& view, AGraphicObj& graphic, GraphicalObject& descriptor, int32_t x, int32_t y) {
  ViewRect rect = view.size();
  rect.offset(x - graphic.graphicX(), y - graphic.graphicY());
  // The qualified name bypasses virtual dispatch. The controls override setPosition() to call this
  // function, so a plain call would recurse without end.
  graphic.AGraphicObj::setPosition(x, y);
  view.setSize(rect, true);
  // The clickable area has to follow the picture, or clicks would still be expected at the old
  // place.
  view.setMouseArea(rect);
  descriptor.setX(x);
  descriptor.setY(y);
  // The whole frame is marked, not just the view, so that the area it left is repainted too. A
  // view not yet in a frame skips this.
  if (view.frame()) view.frame()->setDirty(true);
}

void VtlImageControl::setPosition(int32_t x, int32_t y) { moveControl(*this, *this, *descriptor_, x, y); }

void VtlImageControl::moveTo(int32_t x, int32_t y) { move(x, y); }

// ---------------------------------------------------------------------------

VtlImage::VtlImage(VtlImageControlView* view, CompoundModule* compound, const ViewRect& size,
                   KgControlListener* listener, std::string text, int32_t page, bool stepFlag,
                   GraphicalImage* descriptor, KgBitmap* bitmap, int32_t frameWidth, int32_t frameCount)
    : VtlImageControl(view, compound, size, listener, std::move(text), page, descriptor, bitmap),
      frameWidth_(frameWidth),
      frameCount_(frameCount),
      stepFlag_(stepFlag) {}

// Maps 0 to 1 onto equal slices of the strip and answers -1 when there are no frames. With 4
// frames, 0.5 gives frame 2; 1.0 would give 4 and is held to the last frame, 3.
int32_t VtlImage::frameIndexFor(float value) const {
  if (frameCount_ <= 0) return -1;
  if (!(value > 0.0f)) return 0;  // NaN too
  return std::min(frameCount_ - 1, int32_t(value * float(frameCount_)));
}

void VtlImage::draw(KgDrawContext* context) {
  if (!drawOutline(context) && background_) {
    // The frame comes from the view's parameter and not from value_, which can hold just the last
    // click. The offset assumes frames lying side by side, each frameWidth_ wide.
    const int32_t frame = frameIndexFor(view_->value());
    if (frame >= 0) background_->draw(context, size_, ViewPoint(frame * frameWidth_, 0), transparent_);
  }
  setDirty(false);
}

int32_t VtlImage::mouseDown(ViewPoint where, MouseButtons buttons) {
  if (!(buttons & kgmouse::left)) return kMouseNotHandled;
  const float width = float(size_.width());
  float x = 0.0f;
  if (width > 0) {
    // A step image adds one step to the click position. With 5 frames, frameWidth_ 100 and width
    // 100 the step is 25, so a click 10 pixels in gives 0.35. The same click again matches value_
    // and falls back to 0. Without the flag that click gives plain 0.10.
    if (stepFlag_) {
      const int32_t step = frameCount_ > 1 ? frameWidth_ / (frameCount_ - 1) : 0;
      x = float(step + where.x - size_.left) / width;
      if (x == value_) x = 0.0f;
    } else {
      x = float(where.x - size_.left) / width;
    }
  }
  // Must be set before the listener is called, because valueChanged() reads the value from the
  // control. The call sits between beginEdit() and endEdit() so that it counts as one edit.
  value_ = x;
  beginEdit();
  if (listener_) listener_->valueChanged(this);
  endEdit();
  return kMouseHandled;
}

// ---------------------------------------------------------------------------

VtlImageControlView::VtlImageControlView(PluginMultiPageView* root, const ViewRect& rect, std::string text,
                                         CompoundModule* compound, KgMyViewContainer* page,
                                         GraphicalImage* descriptor, KgBitmap* bitmap)
    : PluginObjView(root, compound, page ? page->pageIndex() : 0),
      rect_(rect),
      text_(std::move(text)),
      descriptor_(descriptor),
      bitmap_(bitmap),
      pageView_(page) {
  setBounds(rect.left, rect.top, rect.width(), rect.height());
}

VtlImageControlView::~VtlImageControlView() {
  // Ends the observation begun in addConnectable(), so that no parameter keeps a pointer to a
  // destroyed view.
  for (ADspConnectable* c : bound_) c->removeObserver(this);
}

void VtlImageControlView::setFlag(bool flag) { forwardFlag(flag, control_, control_); }

void VtlImageControlView::setPosition(int32_t x, int32_t y) { placeControl(control_, x, y); }

void VtlImageControlView::addArea(int32_t a, int32_t b, int32_t c) {
  AGraphicObj::addArea(a, b, c);
  // Passed on only to an existing control, so areas added before createControl() stay with the
  // view alone. The qualified call reaches the base version directly.
  if (control_) control_->AGraphicObj::addArea(a, b, c);
}

void placeDescriptor(GraphicalObject& d, const ViewRect& size, int32_t page) {
  d.setX(size.left);
  d.setY(size.top);
  d.setWidth(size.width());
  d.setHeight(size.height());
  d.setPage(page);
}

// Answers whether any compound has tweaks for the parameter, even if its place was already known.
// An existing place is not added twice, so repeated calls are harmless.
bool registerParamPlace(CompoundModule* owner, ADspConnectable* c, int32_t page, int32_t x, int32_t y,
                        int32_t kind) {
  std::vector<CompoundModule*> compounds;
  if (owner) owner->collectCompoundModules(compounds);
  // An owner that collects no compounds is tried by itself; a null owner leaves the list empty and
  // the answer false.
  if (compounds.empty() && owner) compounds.push_back(owner);
  bool listed = false;
  for (CompoundModule* compound : compounds) {
    if (!compound->hasParamTweaks(c)) continue;
    listed = true;
    // Mind the argument order: the test takes the page before x and y, the add takes it after
    // them.
    if (!compound->hasParamPlace(c, page, x, y)) compound->addParamPlace(c, x, y, page, kind);
  }
  return listed;
}

bool registerControlPlace(CompoundModule* owner, ADspConnectable* c, const AGraphicObj& view,
                          const GraphicalObject* where) {
  // The descriptor's position wins over the view's own, which serves only when there is no
  // descriptor.
  return registerParamPlace(owner, c, view.page(), where ? where->getX() : view.graphicX(),
                            where ? where->getY() : view.graphicY(), 0);
}

bool VtlImageControlView::addConnectable(ADspConnectable* c) {
  // Refused parameters are not observed, so bound_ lists exactly those the destructor has to
  // release.
  if (!PluginObjView::addConnectable(c)) return false;
  c->addObserver(this);
  registerControlPlace(compound_, c, *this, control_ ? control_->descriptor() : descriptor_);
  return true;
}

void VtlImageControlView::createControl() {
  // The view is passed twice, once as the owner the control asks for values and once as the
  // listener it reports to.
  control_ = new VtlImageControl(this, compound_, rect_, this, text_, page_, descriptor_, bitmap_);
  if (pageView_) pageView_->addControlView(control_, this);
}

void VtlImageControlView::moveControl(int32_t x, int32_t y) {
  x_ = x;
  y_ = y;
  if (control_) control_->moveTo(x, y);
}

bool VtlImageControlView::isAt(int32_t x, int32_t y) const {
  return standsAt(control_ ? control_->descriptor() : descriptor_, x, y);
}

void VtlImageControlView::setTooltip(const std::string& text) {
  // The length includes the terminating zero. Without a control the text is dropped, so set it
  // after createControl().
  if (control_) control_->setAttribute(kAttrTooltip, int32_t(text.size() + 1), text.c_str());
}

// ---------------------------------------------------------------------------

VtlImageView::VtlImageView(PluginMultiPageView* root, const ViewRect& rect, std::string text,
                           CompoundModule* compound, KgMyViewContainer* page, bool stepFlag,
                           GraphicalImage* descriptor, KgBitmap* bitmap, int32_t frameWidth, int32_t frameCount)
    : VtlImageControlView(root, rect, std::move(text), compound, page, descriptor, bitmap),
      frameWidth_(frameWidth),
      frameCount_(frameCount),
      stepFlag_(stepFlag) {}

void VtlImageView::createControl() {
  control_ = new VtlImage(this, compound_, rect_, this, text_, page_, stepFlag_, descriptor_, bitmap_,
                          frameWidth_, frameCount_);
  if (pageView_) pageView_->addControlView(control_, this);
}

bool VtlImageView::addConnectable(ADspConnectable* c) {
  if (!VtlImageControlView::addConnectable(c)) return false;
  auto* param = dynamic_cast<ADspParam*>(c);
  // Only the first bound parameter gives the control its host tag, and only if the control already
  // exists; a negative host index leaves the tag alone.
  if (control_ && param && connectableCount() == 1 && param->getHostIndex() >= 0)
    control_->setTag(param->getHostIndex());
  return true;
}

// Only the first bound parameter decides the picture. An EnumParam gives its plain value, others
// their normalised one; with nothing usable bound the answer is 0, the first frame.
float VtlImageView::value() const {
  if (bound_.empty()) return 0.0f;
  auto* param = dynamic_cast<ADspParam*>(bound_.front());
  if (!param) return 0.0f;
  return dynamic_cast<EnumParam*>(param) ? param->valueAt(0) : param->normalizedAt(0);
}

void VtlImageView::valueChanged(KgControl* control) {
  // Ignores reports from any control but the view's own.
  if (!control_ || control != control_) return;
  const float a = control->value();
  for (ADspConnectable* c : bound_) {
    if (auto* param = dynamic_cast<ADspParam*>(c)) {
      if (dynamic_cast<IntegerParam*>(param)) {
        // An integer parameter gets the click scaled by the frame count: 0.35 with 5 frames passes
        // 1.75.
        param->setValue(float(frameCount_) * a, NotifyCode::ValueChanged);
      } else {
        param->setMax(a);
        param->setValue(a, NotifyCode::ValueChanged);
      }
    }
    notify(NotifyCode::ValueChanged);
  }
}

void VtlImageView::update(Observable* source, int code) {
  // valueChanged() sends a notification from this view itself; skipping that source keeps it from
  // coming back as a parameter change.
  if (code != NotifyCode::ValueChanged || source == this) return;
  receiveUpdate(source, code);
}

void VtlImageView::handleUpdate(Observable* source, int) {
  auto* root = compound_ ? dynamic_cast<CompoundModule*>(compound_->getRoot()) : nullptr;
  // Updates are dropped unless the root compound's editor value equals this page, which spares
  // hidden pages the work.
  if (!control_ || !root || root->getEditorValue() != page_) return;
  if (source) {
    follow(dynamic_cast<ADspConnectable*>(source));
    return;
  }
  // A null source means that everything bound is refreshed.
  for (ADspConnectable* c : bound_) follow(c);
}

void VtlImageView::follow(ADspConnectable* c) {
  // Also catches a source that was no connectable, as the cast in handleUpdate() then gives null.
  if (!c || std::find(bound_.begin(), bound_.end(), c) == bound_.end()) return;
  control_->setDirty(true);
  auto* param = dynamic_cast<ADspParam*>(c);
  // A step image is only repainted. Its value_ must keep the last click, because mouseDown()
  // compares against it to detect a repeated click.
  if (!param || stepFlag_) return;
  const float normal = param->normalizedAt(0);
  // An unchanged value is not set again.
  if (normal == control_->value()) return;
  control_->setValue(normal);
}
