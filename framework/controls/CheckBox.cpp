/*
 * Toggles a bound value by mouse or Space and draws a box with a title beside it. The base class
 * owns tracking, title, focus frame and sizing; derived classes supply the box through drawBox and
 * its width through getBoxWidth, which places the title and enters the control's width. The check
 * flags choose radio, push or own-font behaviour. State is not kept here: checked is read from the
 * value and the pressed look from a view flag, so a redraw after either changes is enough.
 */
#include "framework/controls/CheckBox.h"

#include "framework/base/MetaClass.h"
#include "framework/controls/TextMeasure.h"
#include "framework/views/Bitmap.h"
#include "framework/views/Controller.h"
#include "framework/views/DrawDevice.h"
#include "framework/views/DrawPort.h"
#include "framework/views/KeyCode.h"
#include "framework/views/Scheme.h"
#include "framework/views/Window.h"
#include "framework/views/values/Value.h"

namespace {

constexpr int kSpace = 7;

// Casts away the const of schemeOrPlain's answer so that the box code can call drawStandardElement
// and drawCross on it.
UScheme& drawingScheme(const UView& view) { return const_cast<UScheme&>(schemeOrPlain(&view)); }

// The box of the scheme-drawn kinds, centred vertically.
URect schemeBox(const UView& view) {
  // In a control 20 high, t is 3 and the box spans 3 to 16.
  const int32_t t = (view.getHeight() - UCustomCheckBox::kBox) / 2;
  return URect(0, t, UCustomCheckBox::kBox, t + UCustomCheckBox::kBox);
}

// Hands the box back in rect so that the caller can place its mark inside. A pressed box looks the
// same as a disabled one.
void drawSchemeBox(UCheckBoxBase& box, UDrawPort& port, URect& rect) {
  rect = schemeBox(box);
  const bool greyed = !box.isControlEnabled() || box.isHighlighted();
  drawingScheme(box).drawStandardElement(port, rect, greyed ? 8 : 7, nullptr);
}

// An object that is not a UValue is ignored, and the control is then made without a value.
UView* createCheckBox(int, const URect& rect, int, CmObject* value, const char* title) {
  UValue* bound = value && value->isKindOf("UValue") ? static_cast<UValue*>(value) : nullptr;
  return new UCheckBox(rect, bound, title);
}

UView* createRadioButton(int, const URect& rect, int, CmObject* value, const char* title) {
  UValue* bound = value && value->isKindOf("UValue") ? static_cast<UValue*>(value) : nullptr;
  return new URadioButton(rect, bound, title);
}

}  // namespace

CM_REGISTER_CLASS(UCheckBoxBase, UControl, 0);
CM_REGISTER_CLASS(UCustomCheckBox, UCheckBoxBase, 0);
CM_REGISTER_CLASS(UCheckBox, UCustomCheckBox, 0);
CM_REGISTER_CLASS(UCustomRadioButton, UCheckBoxBase, 0);
CM_REGISTER_CLASS(URadioButton, UCustomRadioButton, 0);

void registerCheckBoxes() {
  UScheme::setStandardControlCreator(kCheckBoxControl, &createCheckBox);
  UScheme::setStandardControlCreator(kRadioButtonControl, &createRadioButton);
}

// UCheckBoxBase -------------------------------------------------------------------------------

UCheckBoxBase::UCheckBoxBase() { setFocusable(true); }

// During this constructor getBoxWidth resolves to the base version and answers 0, so the fit here
// leaves out the box. Derived constructors that need the box counted call fitToTitle again.
UCheckBoxBase::UCheckBoxBase(const URect& rect, UValue* value, const char* title)
    : UControl(rect, title, value) {
  setFocusable(true);
  resetBounds();
  fitToTitle();
}

UCheckBoxBase::UCheckBoxBase(const UCheckBoxBase& other)
    : UControl(other), font_(other.font_), checkFlags_(other.checkFlags_) {}

// The font is used only while kOwnFont is set. setCheckFlags replaces all the flags, so a later
// call must include kOwnFont to keep it.
void UCheckBoxBase::setFont(const UFont& font) {
  font_ = font;
  checkFlags_ |= kOwnFont;
}

UFont UCheckBoxBase::titleFont() const {
  return (checkFlags_ & kOwnFont) ? font_ : schemeOrPlain(this).getFont(1);
}

void UCheckBoxBase::redraw() {
  URect all;
  getSizeRect(all);
  update(all);
}

bool UCheckBoxBase::onMouseDown(const UPoint&) {
  if (!isControlEnabled()) return true;
  setFlag(kActiveLook, true);
  redraw();
  bool inside = true;
  UController* controller = UController::get();
  // Stays here until the button is released. The pressed look follows the pointer in and out of
  // the control, with a redraw only when it changes, and trackMouseStep runs on each turn.
  while (isMouseButtonDown()) {
    UPoint where;
    getMousePosition(where);
    inside = hitTest(where);
    if (inside != isHighlighted()) {
      setFlag(kActiveLook, inside);
      redraw();
    }
    if (controller) controller->trackMouseStep();
  }
  setFlag(kActiveLook, false);
  UValue* value = getValue();
  // A release outside cancels the click, and a checked radio button cannot be unchecked by
  // clicking it. The redraw removes the pressed look.
  if (((checkFlags_ & kRadio) && isChecked()) || !inside) {
    redraw();
    return true;
  }
  // A push box sends the maximum and then the minimum, so it ends unchecked after each click.
  if (checkFlags_ & kPush) {
    value->setValueUpdating(value->getMax(), true);
    value->setValueUpdating(value->getMin(), true);
  } else {
    // Any value other than the minimum counts as checked: with a range of 0 to 4, a value of 2
    // goes to 0 and a value of 0 goes to 4.
    value->setValueUpdating(value->getValue() == value->getMin() ? value->getMax() : value->getMin(), true);
  }
  redraw();
  return true;
}

// False leaves the key unhandled, as for other keys and for Space outside a modal dialog. A
// disabled control still consumes Space.
bool UCheckBoxBase::onKeyDown(const UKeyCode& key) {
  if (key.keyCode != kSpace) return false;
  if (!isControlEnabled()) return true;
  UWindow* window = getWindow();
  if (!window || !window->isKindOf("UModalDialog")) return false;
  if ((checkFlags_ & kRadio) && isChecked()) return true;
  UValue* value = getValue();
  value->setValueUpdating(value->getValue() == value->getMin() ? value->getMax() : value->getMin(), true);
  return true;
}

bool UCheckBoxBase::draw(const URect&) {
  UDrawPort port(this);
  drawBox(port);
  UFont font = titleFont();
  const UScheme& scheme = schemeOrPlain(this);
  // The disabled colour overrides even an own font's colour; when enabled, an own font keeps the
  // colour it came with.
  if (!isControlEnabled())
    font.setColor(scheme.getBrushColor(21));
  else if (!(checkFlags_ & kOwnFont))
    font.setColor(scheme.getBrushColor(20));
  port.setFont(font);
  UFontMetrics metrics;
  port.getFontMetrics(metrics);
  // Centres ascent plus descent in the height. With height 20, ascent 10 and descent 3 the
  // baseline is at 13; a box 13 wide puts the title at 18.
  const UPoint baseline(getBoxWidth() + kTitleGap,
                        metrics.ascent + (getHeight() - metrics.ascent - metrics.descent) / 2);
  port.drawString(getName().text(), baseline);
  return true;
}

// Only draws the dotted frame, at the title's left edge. Losing focus does nothing here; the frame
// is not part of draw, so the repaint in focusLost removes it.
void UCheckBoxBase::focusChanged(bool focused) {
  if (!isControlEnabled() || !focused || !getWindow()) return;
  UDrawPort port(this);
  port.setFont(titleFont());
  URect box;
  port.getStringBox(getName().text(), box);
  box.offset(getBoxWidth() + kTitleGap, (getHeight() - box.getHeight()) / 2);
  drawDottedFrame(port, box);
}

void UCheckBoxBase::focusGained() { invalidate(); }

void UCheckBoxBase::focusLost() {
  invalidate();
  UWindow* window = getWindow();
  if (window && !isPaintSuspended()) window->paint(true);
}

// Changes only the right edge. A text 60 wide beside a box of 13 gives 60 + 13 + 26 = 99; an empty
// title leaves the box plus one pixel. The application scheme's font 1 is measured, or that of the
// view's scheme when there is no application scheme.
void UCheckBoxBase::fitToTitle() {
  int32_t w = getBoxWidth() + 1;
  if (!getName().isEmpty()) {
    const UScheme* application = UScheme::getApplicationScheme();
    const UScheme& scheme = application ? *application : schemeOrPlain(this);
    w = measureTextWidth(scheme.getFont(1), getName().text()) + getBoxWidth() + kTitleSpace;
  }
  URect r(getFrameRect());
  if (r.getWidth() == w) return;
  r.right = r.left + w;
  setFrameThroughParent(*this, r);
}

// Paints through the window instead of calling draw directly. While painting is suspended the area
// just stays invalid.
bool UCheckBoxBase::update(const URect& rect) {
  if (!isVisible()) return false;
  invalidateRect(rect);
  UWindow* window = getWindow();
  if (window && !isPaintSuspended()) window->paint(true);
  return true;
}

// Boxes ---------------------------------------------------------------------------------------

void UCustomCheckBox::drawBox(UDrawPort& port) {
  URect box;
  drawSchemeBox(*this, port, box);
  if (!isChecked()) return;
  box.inset(3);
  port.setPen(schemeOrPlain(this).getPen(13));
  const int32_t L = box.left, T = box.top, R = box.right, B = box.bottom;
  // For a box of 0, 3, 13, 16 the inset gives L 3, T 6, R 10, B 13, hence x1 5, b 10 and k -2. The
  // first stroke runs from (10, 5) to (5, 10) to (3, 8); the other two repeat it one pixel lower
  // each, which thickens the tick.
  const int32_t x1 = int32_t((3 * L + R) * 0.25 + 0.5);
  const int32_t b = B - 3;
  const int32_t k = int32_t((b + T - 1) * 0.5 + 0.5) - b;
  for (int32_t i = 0; i < 3; ++i) {
    port.moveTo(UPoint(R, T + i - 1));
    port.lineTo(UPoint(x1, b + i));
    port.lineTo(UPoint(L, b + i + k));
  }
}

// Fits again because getBoxWidth now answers 13 instead of the base's 0.
UCheckBox::UCheckBox(const URect& rect, UValue* value, const char* title)
    : UCustomCheckBox(rect, value, title) {
  fitToTitle();
}

void UCrossCheckBox::drawBox(UDrawPort& port) {
  URect box;
  drawSchemeBox(*this, port, box);
  if (!isChecked()) return;
  box.inset(3);
  UScheme& scheme = drawingScheme(*this);
  scheme.drawCross(port, box, scheme.getBrushColor(13));
}

// The second fit must follow the setting of bitmap_, since the box width comes from it.
UBitmapCheckBox::UBitmapCheckBox(const URect& rect, UValue* value, const char* title, UBitmap* bitmap)
    : UCheckBoxBase(rect, value, title), bitmap_(bitmap) {
  if (bitmap_) bitmap_->addRef();
  fitToTitle();
}

// Each copy holds its own reference, matched by the release in the destructor.
UBitmapCheckBox::UBitmapCheckBox(const UBitmapCheckBox& other)
    : UCheckBoxBase(other), bitmap_(other.bitmap_) {
  if (bitmap_) bitmap_->addRef();
}

UBitmapCheckBox::~UBitmapCheckBox() {
  if (bitmap_) bitmap_->release();
}

int32_t UBitmapCheckBox::getBoxWidth() const { return bitmap_ ? bitmap_->getWidth() : 0; }

// Disabled takes precedence over highlighted: a checked, disabled box gives 3 + 2 = 5.
int UBitmapCheckBox::getFrameIndex() const {
  const int state = !isControlEnabled() ? 2 : (isHighlighted() ? 1 : 0);
  return (isChecked() ? 3 : 0) + state;
}

void UBitmapCheckBox::drawBox(UDrawPort& port) {
  if (!bitmap_) return;
  // The six frames are stacked vertically. A bitmap 78 high has frames of 13, so frame 4 starts at
  // 52. One less than six pixels high draws nothing.
  const int32_t h = bitmap_->getHeight() / 6;
  if (h <= 0) return;
  const int32_t top = h * getFrameIndex();
  const int32_t c = (getHeight() - h) / 2;
  const int32_t w = bitmap_->getWidth();
  port.drawBitmap(bitmap_, URect(0, top, w, top + h), URect(0, c, w, c + h), 4);
}

bool UBitmapCheckBox::update(const URect& rect) {
  if (!isVisible()) return false;
  // A bitmap with a key colour takes the base's route through the window's paint; one without is
  // drawn directly unless painting is suspended.
  if (bitmap_ && bitmap_->hasKeyColor()) return UCheckBoxBase::update(rect);
  if (isPaintSuspended()) {
    invalidateRect(rect);
    return true;
  }
  draw(rect);
  return true;
}

UBitmapRadioButton::UBitmapRadioButton(const URect& rect, UValue* value, const char* title, UBitmap* bitmap)
    : UBitmapCheckBox(rect, value, title, bitmap) {
  setCheckFlags(kRadio);
}

UCustomRadioButton::UCustomRadioButton(const URect& rect, UValue* value, const char* title)
    : UCheckBoxBase(rect, value, title) {
  setCheckFlags(kRadio);
}

void UCustomRadioButton::drawBox(UDrawPort& port) {
  const UScheme& scheme = schemeOrPlain(this);
  // This flag is shared beyond this call, so it is saved here and restored at the end; a return
  // added in between must restore it too.
  const bool keptPen = fillEllipseKeepsPen;
  fillEllipseKeepsPen = true;
  URect box = schemeBox(*this);
  port.setBrush(!isControlEnabled() || isHighlighted() ? getBackgroundBrush() : scheme.getBrush(12));
  port.setPen(scheme.getPen(8));
  port.fillEllipse(box);
  URect clip;
  port.getClipRect(clip);
  // Redraws the outline with pen 7 only inside the box moved 3 right and 3 down, so the upper and
  // left edges stay as fillEllipse left them. The old clip must come back, or the title that draw
  // adds afterwards would be cut off.
  URect shade(box);
  shade.offset(3, 3);
  port.setClipRect(shade);
  port.setPen(scheme.getPen(7));
  port.frameEllipse(box);
  port.setClipRect(clip);
  if (isChecked()) {
    // The inset of 4 turns the 13 pixel box into a dot 5 wide. While pressed, the dot takes brush
    // 12, the fill of an idle circle.
    box.inset(4);
    port.setPen(scheme.getPen(8));
    port.setBrush(scheme.getBrush(isHighlighted() ? 12 : 13));
    port.fillEllipse(box);
  }
  fillEllipseKeepsPen = keptPen;
}

// Fits again now that getBoxWidth includes the circle.
URadioButton::URadioButton(const URect& rect, UValue* value, const char* title)
    : UCustomRadioButton(rect, value, title) {
  fitToTitle();
}
