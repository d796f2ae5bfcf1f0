/*
 * Draws the temporary feedback of a running manipulation: a text box near the pointer, a
 * crosshair, and rectangles that can be taken away again. The hooks follow the manipulator's
 * phase: 1 shows the feedback, 2 replaces or moves it, 3 removes it. The overlay object decides by
 * its type how marks are drawn and erased, and its draw methods collect the touched area for
 * eraseAll. The text hook remembers its own box instead and erases it through the manipulator's
 * overlay.
 */
#include "framework/editing/ManipHooks.h"

#include "framework/base/MetaClass.h"
#include "framework/editing/Manipulator.h"
#include "framework/editing/Viewer.h"
#include "framework/views/DrawPort.h"
#include "framework/views/Scheme.h"
#include "framework/views/Window.h"
#include "framework/views/WindowKinds.h"

CM_REGISTER_CLASS(GManipulationHook, CmObject, 0);
CM_REGISTER_CLASS(GStringFeedbackManipHook, GManipulationHook, 0);
CM_REGISTER_CLASS(GCrossHairCursorManipHook, GManipulationHook, 0);
CM_REGISTER_CLASS(UOverlayDrawing, CmObject, 0);

namespace {

// The feedback box of a text at the point: the view's scheme font 5 in black, the measured box
// widened by 5 on both sides with its top-left corner at (x + 15, y + 2 + height), filled
// white, framed and written in black. box: where it was drawn.
void drawFeedbackBox(UDrawPort& port, UView* fontView, const char* text, const UPoint& point,
                     URect& box) {
  if (UScheme* scheme = fontView ? fontView->getScheme() : nullptr) {
    // Works on a copy, so the style and colour set here do not change the scheme's font. Without a
    // scheme the port keeps its current font.
    UFont font(scheme->getFont(5));
    font.setStyle(0);
    font.setColor(UColor::UColorPredefined(0));
    port.setFont(font);
  }
  // Must follow the font choice, since the box is measured with the port's font.
  port.getStringBox(text, box);
  box.left -= 5;
  box.right += 5;
  const int32_t width = box.getWidth();
  const int32_t height = box.getHeight();
  // A text measuring 40 by 12 at the point (100, 200) gives a box 50 wide whose top-left corner is
  // at (115, 214).
  box.setOriginSize(UPoint(point.x + 15, point.y + 2 + height), width, height);
  port.setBrushColor(1);
  port.setPenColor(0);
  port.fillRect(box);
  port.frameRect(box);
  port.drawStringInRect(text, box, 0, 0);
}

}  // namespace

// ---- GManipulationHook

void GManipulationHook::update(GManipulator* /*manipulator*/, const UPoint& /*point*/) {}

// ---- GStringFeedbackManipHook

GStringFeedbackManipHook::GStringFeedbackManipHook(GFeedbackTextSource* source, bool owns)
    : source_(source), ownsSource_(owns ? 1 : 0) {}

// The copy shares the source but does not delete it, which prevents a double delete. The source
// must therefore outlive the copy's use of it.
GStringFeedbackManipHook::GStringFeedbackManipHook(const GStringFeedbackManipHook& other)
    : GManipulationHook(other), source_(other.source_), ownsSource_(0) {}

GStringFeedbackManipHook::~GStringFeedbackManipHook() {
  if (ownsSource_) delete source_;
}

void GStringFeedbackManipHook::update(GManipulator* manipulator, const UPoint& point) {
  if (!manipulator) return;
  GViewer* view = manipulator->getView();
  if (!view) return;
  // The box is drawn and erased in the window when there is one, so it is not tied to the view's
  // own area.
  UView* target = view->getWindow();
  if (!target) target = view;
  const int32_t phase = manipulator->getPhase();
  // The old box has to go before drawFeedbackBox overwrites textRect_, the only record of where it
  // was. Phase 3 stops after this step.
  if ((phase == 2 || phase == 3) && !textRect_.isEmpty()) {
    manipulator->getOverlay().erase(textRect_, target, true);
    textRect_.setEmpty();
  }
  if (phase == 3) return;
  CmString text;
  if (!source_ || !source_->getFeedbackText(view, point, text.getText())) {
    textRect_.setEmpty();
    return;
  }
  UPoint at(point);
  // The source was given the point in view coordinates, but the box is placed in window
  // coordinates to match the target.
  view->localToWindow(at);
  UDrawPort* port = manipulator->getOverlayPort(target);
  if (!port) return;
  drawFeedbackBox(*port, view, text.text(), at, textRect_);
  // The port from getOverlayPort belongs to the caller.
  delete port;
}

// ---- GCrossHairCursorManipHook

void GCrossHairCursorManipHook::update(GManipulator* manipulator, const UPoint& point) {
  if (!manipulator) return;
  GViewer* viewer = manipulator->getView();
  if (!viewer) return;
  UPoint at(point);
  // A nested viewer leaves the crosshair to its enclosing viewer, so the point is carried over
  // through window coordinates.
  if (GViewer* outer = viewer->findEnclosingViewer()) {
    viewer->localToWindow(at);
    outer->windowToLocal(at);
    viewer = outer;
  }
  switch (manipulator->getPhase()) {
    case 1:
      viewer->showCrossHair(at, manipulator, false, false);
      break;
    case 2: {
      UPoint shown;
      // Only the answer matters here, not the position: a move that finds no crosshair shows one
      // instead.
      if (viewer->getCrossHairPosition(shown))
        viewer->moveCrossHair(at, manipulator, false);
      else
        viewer->showCrossHair(at, manipulator, false, false);
      break;
    }
    case 3:
      viewer->hideCrossHair(false);
      break;
    default:
      break;
  }
}

// ---- UOverlayDrawing

UOverlayDrawing::UOverlayDrawing(const UOverlayDrawing& other)
    : CmObject(), type_(other.type_), dirty_(other.dirty_) {
  // Goes through setWindow so that the copy takes its own reference and is registered as a
  // dependent of the window.
  setWindow(other.window_);
}

UOverlayDrawing& UOverlayDrawing::operator=(const UOverlayDrawing& other) {
  if (&other == this) return *this;
  type_ = other.type_;
  setWindow(other.window_);
  dirty_ = other.dirty_;
  return *this;
}

UOverlayDrawing::~UOverlayDrawing() { setWindow(nullptr); }

void UOverlayDrawing::setWindow(UTransparentWindow* window) {
  // Reference and dependent entry are taken and given up together. Returning early for the same
  // window keeps it from being released, and perhaps destroyed, just before it is taken again.
  if (window == window_) return;
  if (window_) {
    window_->removeDependent(this);
    window_->release();
  }
  window_ = window;
  if (window_) {
    window_->addRef();
    window_->addDependent(this);
  }
}

UDrawPort* UOverlayDrawing::getDrawPort(UView* view) {
  // The caller owns the new port and must delete it.
  return view ? new UDrawPort(view) : nullptr;
}

void UOverlayDrawing::erase(const URect& rect, UView* view, bool immediate) {
  if (!view) return;
  switch (type_) {
    case kOverlayWindow:
      if (window_) {
        UDrawPort port(view);
        window_->drawTransparent(port, rect);
      }
      break;
    case kInvalidate:
      view->invalidateRect(rect);
      // Without immediate, the invalidated area waits for the next regular paint.
      if (immediate)
        if (UWindow* window = view->getWindow()) window->paint(true);
      break;
    case kUpdateAtOnce:
      if (immediate)
        view->update(rect);
      else
        view->invalidateRect(rect);
      break;
    case kInvert: {
      UDrawPort port(view);
      // Inverting the same pixels a second time restores them, so this undoes a mark that was
      // itself drawn by inverting.
      port.invertRect(rect);
      break;
    }
    default:
      break;
  }
}

void UOverlayDrawing::eraseAll(UView* view, bool immediate) {
  if (dirty_.isEmpty()) return;
  URect rect(dirty_);
  if (type_ == kOverlayWindow && view) {
    UPoint corner(rect.left, rect.top);
    view->localToWindow(corner);
    rect.moveTopLeftTo(corner);
  }
  erase(rect, view, immediate);
  // Emptied so that the next round of drawing starts afresh and a repeated call does nothing.
  dirty_.setEmpty();
}

void UOverlayDrawing::addDirty(UDrawPort& port, const URect& rect) {
  URect added(rect);
  if (type_ == kOverlayWindow) {
    if (UView* view = port.getView()) {
      UPoint corner(added.left, added.top);
      view->localToWindow(corner);
      // Only the corner is converted; the size stays the same.
      added.moveTopLeftTo(corner);
    }
  }
  // The first rectangle replaces the empty one. After that the area grows to enclose both: (10,
  // 10, 50, 20) and (40, 15, 80, 60) give (10, 10, 80, 60).
  if (dirty_.isEmpty())
    dirty_ = added;
  else
    dirty_.unite(added);
}

void UOverlayDrawing::drawTextBox(UDrawPort& port, const char* text, const UPoint& point) {
  URect box;
  // The final box is known only after the text has been measured, so the area to erase comes from
  // box, not from the point.
  drawFeedbackBox(port, port.getView(), text ? text : "", point, box);
  addDirty(port, box);
}

void UOverlayDrawing::drawRect(UDrawPort& port, const URect& rect) {
  // Outside the overlay window the rectangle is inverted, so drawing the same one twice makes it
  // vanish.
  if (type_ == kOverlayWindow)
    port.frameRect(rect);
  else
    port.invertRect(rect);
  addDirty(port, rect);
}

void UOverlayDrawing::drawFrame(UDrawPort& port, const URect& rect) {
  if (type_ != kOverlayWindow) {
    port.invertRect(rect);
  } else {
    // The white goes down first and reaches 1 further left and right, so a light edge stays
    // visible beside the black: a bar from 10 to 12 gets white from 9 to 13.
    UBrush white(1);
    white.alpha = 0.8f;
    port.setBrush(white);
    port.fillRect(URect(rect.left - 1, rect.top, rect.right + 1, rect.bottom));
    UBrush black(0);
    black.alpha = 0.7f;
    port.setBrush(black);
    port.fillRect(rect);
  }
  addDirty(port, rect);
}

void UOverlayDrawing::update(CmObject* changed, int32_t hint) {
  // With the pointer gone, erasing in the kOverlayWindow type does nothing, and setWindow(nullptr)
  // in the destructor returns at once without touching the window.
  if (changed && changed == window_ && hint == 2) window_ = nullptr;
}
