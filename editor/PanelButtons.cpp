#include "editor/PanelButtons.h"

#include "editor/KgMyViewContainer.h"
#include "editor/SmallViews.h"
#include "editor/toolkit/KgBitmap.h"
#include "editor/toolkit/KgDrawContext.h"
#include "editor/toolkit/KgFrame.h"
#include "engine/content/GraphicalObjects.h"
#include "engine/graph/CompoundModule.h"
#include "engine/presets/Preset.h"

#include <mutex>
#include <utility>

namespace {
// Shared by every button of every editor in the process, for the life of the process; editors
// on several threads copy and paste through it, under its lock.
struct Clipboard {
  std::mutex lock;
  CmPreset preset;
  bool filled = false;
};
Clipboard& clipboard() {
  static Clipboard* board = new Clipboard;
  return *board;
}
}  // namespace

CopyPasteButton::CopyPasteButton(VtlImageControlView* view, CompoundModule* compound, const ViewRect& size,
                                 KgControlListener* listener, int32_t page, GraphicalImage* descriptor,
                                 KgBitmap* bitmap, bool isCopy)
    : VtlImageControl(view, compound, size, listener, "", page, descriptor, bitmap), isCopy_(isCopy) {}

void CopyPasteButton::copy(CompoundModule& from) {
  CmPreset captured = from.capturePreset();
  Clipboard& board = clipboard();
  const std::lock_guard<std::mutex> guard(board.lock);
  board.preset = std::move(captured);
  board.filled = true;
}

void CopyPasteButton::paste(CompoundModule& to) {
  CmPreset copied;
  {
    Clipboard& board = clipboard();
    const std::lock_guard<std::mutex> guard(board.lock);
    if (!board.filled) return;
    copied = board.preset;
  }
  CmPreset out;
  to.translatePreset(copied, out);
  to.applyPresetCopy(CmPreset(out));
}

void CopyPasteButton::draw(KgDrawContext* context) {
  if (!drawOutline(context)) drawTwoStateStrip(context, background_, size_, value_, transparent_);
  setDirty(false);
}

int32_t CopyPasteButton::mouseDown(ViewPoint, MouseButtons buttons) {
  if (!(buttons & kgmouse::left)) return kMouseNotHandled;
  value_ = value_ == 0.0f ? 1.0f : 0.0f;
  invalidate();
  return kMouseTracking;
}

int32_t CopyPasteButton::mouseMoved(ViewPoint where, MouseButtons buttons) {
  if ((buttons & kgmouse::left) && !size_.contains(where) && value_ == 1.0f) {
    value_ = 0.0f;
    invalidate();
    return kMouseHandled;  // ends the tracking: no release follows
  }
  return kMouseTracking;
}

int32_t CopyPasteButton::mouseUp(ViewPoint, MouseButtons) {
  if (target_) {
    if (isCopy_) copy(*target_);
    else paste(*target_);
  }
  value_ = value_ == 0.0f ? 1.0f : 0.0f;
  invalidate();
  return kMouseTracking;
}

CopyPasteButtonView::CopyPasteButtonView(PluginMultiPageView* root, const ViewRect& rect, CompoundModule* compound,
                                         KgMyViewContainer* page, GraphicalImage* descriptor, KgBitmap* bitmap,
                                         bool isCopy)
    : VtlImageControlView(root, rect, "", compound, page, descriptor, bitmap), isCopy_(isCopy) {}

void CopyPasteButtonView::createControl() {
  control_ = new CopyPasteButton(this, compound_, rect_, this, page_, descriptor_, bitmap_, isCopy_);
  if (pageView_) pageView_->addControlView(control_, this);
}

void CopyPasteButtonView::setTarget(CompoundModule* compound) {
  compound_ = compound;
  if (control_) button()->setTarget(compound);
}

// ---------------------------------------------------------------------------

OverlayImage::OverlayImage(const ViewRect& size, KgControlListener* listener, KgBitmap* bitmap, int32_t page,
                           const ViewRect& mouse, int32_t frameWidth, bool transparent, GraphicalImage* descriptor)
    : KgControl(size, listener, page, bitmap),
      AGraphicObj(page, size.left, size.top, size.width(), size.height()),
      descriptor_(descriptor),
      frameWidth_(frameWidth) {
  if (!descriptor_) {
    ownDescriptor_ = std::make_unique<GraphicalImage>();
    descriptor_ = ownDescriptor_.get();
    placeDescriptor(*descriptor_, size, page);
    descriptor_->setMouseArea(std::make_unique<MouseArea>(mouse.left, mouse.top, mouse.right, mouse.bottom));
  }
  setMouseArea(mouse);
  setTransparent(transparent);
}

OverlayImage::~OverlayImage() = default;

void OverlayImage::draw(KgDrawContext* context) {
  if (outline_)
    drawOutlineFrame(context, nullptr, size_, flag_ ? kgcolor::red : kgcolor::yellow);
  else if (background_)
    background_->draw(context, size_, ViewPoint(frameWidth_ * open_, 0), transparent_);
  setDirty(false);
}

int32_t OverlayImage::mouseDown(ViewPoint, MouseButtons buttons) {
  if (!(buttons & kgmouse::left)) return kMouseNotHandled;
  open_ = 1 - open_;
  value_ = value_ == 0.0f ? 1.0f : 0.0f;
  invalidate();
  if (listener_) listener_->valueChanged(this);
  return kMouseHandled;
}

bool OverlayImage::hitTest(ViewPoint where, MouseButtons buttons) {
  if (!(buttons & kgmouse::left) || !mouseArea_.contains(where)) return false;
  return !onExcludedSpan(where.x, where.y);
}

OverlayView::OverlayView(PluginMultiPageView* root, const ViewRect& rect, CompoundModule* compound,
                         KgMyViewContainer* page, KgBitmap* bitmap, const ViewRect& mouse, int32_t frameWidth,
                         bool transparent, GraphicalImage* descriptor, const ViewRect& exclusion)
    : PluginObjView(root, compound, page ? page->pageIndex() : 0),
      rect_(rect),
      bitmap_(bitmap),
      mouse_(mouse),
      frameWidth_(frameWidth),
      transparent_(transparent),
      descriptor_(descriptor),
      pageView_(page),
      exclusion_(exclusion) {
  if (page)
    for (KgView* view : page->collectViewsInRect(rect))
      if (!rectsOverlap(view->size(), exclusion)) covered_.push_back(view);
  setCoveredMouseEnabled(false);
  setBounds(rect.left, rect.top, rect.width(), rect.height());
}

void OverlayView::setPosition(int32_t x, int32_t y) {
  x_ = x;
  y_ = y;
}

void OverlayView::createControl() {
  control_ = new OverlayImage(rect_, this, bitmap_, page_, mouse_, frameWidth_, transparent_, descriptor_);
  if (pageView_) pageView_->addControlView(control_, this);
}

void OverlayView::setCoveredMouseEnabled(bool enabled) {
  for (KgView* view : covered_) view->setMouseEnabled(enabled);
}

void OverlayView::valueChanged(KgControl* control) {
  if (control == control_) setCoveredMouseEnabled(control->value() == 1.0f);
}
