/*
 * Lays out, paints and feeds a one-line text control with an optional title beside it. The frame
 * holds title and value area together: resetBounds cuts the value area out of it using
 * valueWidth_, draw paints inside that area, and drawFrame paints the border and title around it.
 * Colours and fonts are looked up in the scheme at paint time unless a bit in explicit_ marks them
 * as set by the caller. Dropped text passes through findDroppedText into setValueFromText, which a
 * derived control can redirect.
 */
#include "framework/controls/TextDisplay.h"

#include "framework/base/MetaClass.h"
#include "framework/controls/TextMeasure.h"
#include "framework/io/Message.h"
#include "framework/views/Controller.h"
#include "framework/views/Cursor.h"
#include "framework/views/DrawPort.h"
#include "framework/views/Scheme.h"
#include "framework/views/Window.h"
#include "framework/views/values/ValueKinds.h"

namespace {

// A value whose getDefault answers false is not at its default, even if it holds 0, the number def
// starts with.
bool hasDefaultValue(UValue& value) {
  int32_t def = 0;
  return value.getDefault(def) && def == value.getValue();
}
}  // namespace

CmObject* findDroppedText(CmObject* package) {
  if (!package) return nullptr;
  if (package->isKindOf("CmString")) return package;
  if (package->isKindOf("CmContainer")) {
    // Looks one level deep: null items are skipped and a container inside the container is not
    // searched.
    auto* container = static_cast<CmContainer*>(package);
    for (int i = 0; i < container->getCount(); ++i) {
      CmObject* item = container->at(i);
      if (item && item->isKindOf("CmString")) return item;
    }
  }
  return nullptr;
}

CM_REGISTER_CLASS(UTextDisplay, UControl, 0);

UTextDisplay::UTextDisplay() = default;

UTextDisplay::UTextDisplay(const URect& frame, uint32_t style, UValue* value, const char* name,
                           int32_t valueWidth)
    : UControl(frame, name, value), style_(style), valueWidth_(valueWidth) {
  if (!value) {
    UValue* text = new UStringValue;
    // Inside this constructor the call cannot reach a derived class's bindValue, whose members do
    // not exist yet. The release then gives up the creation reference and leaves the control's
    // own.
    bindValue(text);
    text->release();
  }
  applyScheme();
}

UTextDisplay::UTextDisplay(const UTextDisplay& other)
    : UControl(other), font_(other.font_), backBrush_(other.backBrush_),
      alignment_(other.alignment_), explicit_(other.explicit_), style_(other.style_),
      valueWidth_(other.valueWidth_), unit_(other.unit_) {}

const UScheme& UTextDisplay::scheme() const { return schemeOrPlain(this); }

int32_t UTextDisplay::borderExtra() const {
  if (!has(kBorder)) return 0;
  return has(kLed) ? 1 : 2 * scheme().getMetric(5);
}

const UFont& UTextDisplay::getTitleFont() const { return scheme().getFont(has(kLed) ? 2 : 1); }

int32_t UTextDisplay::titleWidth() const {
  if (getName().isEmpty()) return 0;
  return measureTextWidth(getTitleFont(), getName().text());
}

void UTextDisplay::applyScheme() {
  const UScheme& s = scheme();
  backBrush_ = s.getBrush(has(kLed) ? 38 : 12);
  font_ = s.getFont(has(kLed) ? 2 : 5);
  font_.setColor(s.getBrushColor(13));
  font_.setTextMode(1);
  // A negative width asks for one derived from the title. With a 200 wide frame, a 60 wide title
  // and an LED border, kSizeDisplay gives 200 - (60 + 4 + 1) = 135; otherwise it is 100. The cap
  // is 180 here, but a 90 wide frame would cut 100 to 70. Without a name the width stays negative,
  // which resetBounds reads as no fixed width.
  if (!getName().isEmpty() && valueWidth_ < 0 && !has(kNoTitle)) {
    if (has(kSizeDisplay))
      valueWidth_ = getFrameRect().getWidth() - (titleWidth() + 4 + borderExtra());
    else
      valueWidth_ = 100;
    const int32_t cap = getFrameRect().getWidth() - 20;
    if (valueWidth_ > cap) valueWidth_ = cap;
    alignment_ = 1;
  }
  resetBounds();
}

// Must run again whenever the frame, border, title side or valueWidth_ changes. For a 200 wide
// frame with a border metric of 2 and a value width of 100, the area spans 2 to 102, or 98 to 198
// with kTitleRight.
void UTextDisplay::resetBounds() {
  URect b(0, 0, getFrameRect().getWidth(), getFrameRect().getHeight());
  if (has(kBorder)) {
    if (has(kLed)) {
      b.right -= 1;
      b.bottom -= 1;
    } else {
      const int32_t m = scheme().getMetric(5);
      b.set(b.left + m, b.top + m, b.right - m, b.bottom - m);
    }
  }
  if (valueWidth_ > 0) {
    // With kTitleRight the value area sits against the right edge and the title is drawn to its
    // left.
    if (has(kTitleRight))
      b.left = b.right - valueWidth_;
    else
      b.right = b.left + valueWidth_;
  } else if (has(kTitleRight)) {
    b.left += titleWidth() + 4;
  }
  setBounds(b);
}

void UTextDisplay::setTextFont(const UFont& font) {
  font_ = font;
  font_.setTextMode(1);
  explicit_ |= kExplicitFont;
  // The mix map look keeps the scheme's text colour, whatever colour the given font carries.
  if (has(kLedMixMap)) font_.setColor(scheme().getBrushColor(13));
}

void UTextDisplay::setBackBrush(const UBrush& brush) {
  backBrush_ = brush;
  explicit_ |= kExplicitBrush;
}

void UTextDisplay::setValueWidth(int32_t width) {
  valueWidth_ = width;
  if (valueWidth_ > getFrameRect().getWidth()) valueWidth_ = getFrameRect().getWidth();
  resetBounds();
}

void UTextDisplay::getDisplayText(CmTextBase& out) const {
  out.assign("");
  if (!getValue()->isEnabled() && has(kHideInactive)) return;
  getValue()->getText(out);
}

void UTextDisplay::setValueFromText(const char* text) {
  if (getValue()->isEnabled()) getValue()->setText(text);
}

const UBrush& UTextDisplay::getBackBrush() const {
  if (explicit_ & kExplicitBrush) return backBrush_;
  // Looked up at call time, so a scheme change shows without applyScheme running again.
  return scheme().getBrush(has(kLed) ? 38 : 12);
}

// UTextEditCell::open insets its edit window by this same margin, so opening a cell does not shift
// the text sideways.
int32_t UTextDisplay::getTextMargin() const {
  if (has(kTransparent) && !has(kBorder)) return 0;
  return (alignment_ & 0x1) ? 3 : 1;
}

const UFont& UTextDisplay::getTextFont() const {
  static UFont shared;
  const UScheme& s = scheme();
  // An LED display counts as having its own font even without setTextFont, because applyScheme has
  // filled font_ with the LED font and colour.
  const bool own = (explicit_ & kExplicitFont) || has(kLed);
  if (getValue()->isEnabled()) {
    if (own) {
      shared = font_;
    } else {
      shared = s.getFont(5);
      shared.setColor(s.getBrushColor(has(kTransparent) ? 20 : 13));
      shared.setTextMode(1);
    }
  } else {
    shared = own ? font_ : s.getFont(5);
    shared.setColor(s.getBrushColor(14));
    shared.setTextMode(1);
  }
  if (has(kTransparent)) shared.setTextMode(0);
  // Comes last so that the default colour wins over both the enabled and the disabled one.
  if (has(kShowDefault) && hasDefaultValue(*getValue())) {
    UColor colour;
    s.getColorOrPredefined("datafielddefault", 1, colour);
    shared.setColor(colour);
  }
  return shared;
}

void UTextDisplay::drawText(UDrawDevice& port, const URect& rect) {
  CmText text;
  getDisplayText(text);
  // The unit is dropped together with a hidden value, so it does not stand alone. Otherwise "440"
  // with unit "Hz" becomes "440 Hz".
  if ((getValue()->isEnabled() || !has(kHideInactive)) && !unit_.isEmpty())
    text.append(" ").append(unit_);
  port.setFont(getTextFont());
  const int32_t margin = getTextMargin();
  if (has(kFitString)) {
    URect room(rect);
    room.right -= margin;
    fitTextWithEllipsis(port, text, room, 1);
  }
  if (UFont* current = port.getFont()) {
    UFont plain(*current);
    // The string is drawn in text mode 0 whatever getTextFont chose; the ellipsis fit above still
    // ran with the chosen mode.
    plain.setTextMode(0);
    port.setFont(plain);
  }
  port.drawStringInRect(text.text(), rect, alignment_, margin);
}

bool UTextDisplay::draw(const URect& /*updateRect*/) {
  if (has(kNoDraw)) return true;
  UDrawPort port(this);
  URect r;
  getSizeRect(r);
  if (!has(kTransparent)) {
    port.setBrush(getBackBrush());
    port.fillRect(r);
  }
  drawText(port, r);
  return true;
}

bool UTextDisplay::drawFrame(const URect& /*rect*/) {
  UDrawPort port(this);
  port.prepare();
  const UScheme& s = scheme();
  URect r(getBounds());
  const int32_t m = s.getMetric(5);
  if (has(kBorder)) {
    if (has(kLed)) {
      // The value area leaves its right and bottom pixel to the outline.
      port.setPen(UPen(font_.getColor()));
      port.frameRect(URect(r.left, r.top, r.right + 1, r.bottom + 1));
    } else {
      // Undoes the inset made by resetBounds so that the border surrounds the value area. The
      // title is then placed from this grown rectangle.
      r.set(r.left - m, r.top - m, r.right + m, r.bottom + m);
      if (has(kTransparent))
        const_cast<UScheme&>(s).drawBevel(port, r, true);
      else
        const_cast<UScheme&>(s).drawStandardElement(port, r, getValue()->isEnabled() ? 7 : 8,
                                                    nullptr);
    }
  }
  drawTitle(port, r);
  return true;
}

void UTextDisplay::drawTitle(UDrawPort& port, const URect& r) const {
  if (getName().isEmpty()) return;
  const UScheme& s = scheme();
  UFont title(getTitleFont());
  UColor colour;
  if (has(kLed))
    s.getColorOrPredefined("ledLabelColor", 3, colour);
  else
    colour = s.getBrushColor(getValue()->isEnabled() ? 20 : 21);
  title.setColor(colour);
  port.setFont(title);
  const int32_t w = titleWidth();
  if (has(kTitleRight)) {
    // With a border, adding the metric gets back to the value area's edge. For an edge at 98, a
    // metric of 2 and a title 60 wide, left is 96 + 2 - 60 - 3 = 35, so the title ends at 95,
    // three pixels short of the value.
    const int32_t left = r.left + s.getMetric(5) - w - 3;
    port.drawStringInRect(getName().text(), URect(left, 0, left + w, r.getHeight()), 2, 0);
  } else {
    const int32_t left = r.right + valueAreaTrail();
    port.drawStringInRect(getName().text(), URect(left, 0, left + w, r.getHeight()), 1, 3);
  }
}

void UTextDisplay::fitToTitle() {
  if (getName().isEmpty()) return;
  // The new width is built on the current value area, so that has to be up to date first. A 60
  // wide title, a 100 wide area and a border metric of 2 give 60 + 100 + 4 + 4 = 168.
  resetBounds();
  setFittedWidth(titleWidth() + getBounds().getWidth() + 4 + borderExtra());
}

void UTextDisplay::setFittedWidth(int32_t width) {
  URect frame(getFrameRect());
  if (frame.getWidth() == width) return;
  // The edge on the value's side stays put: 10 to 210 fitted to 168 becomes 10 to 178, or 42 to
  // 210 with kTitleRight.
  if (has(kTitleRight))
    frame.left = frame.right - width;
  else
    frame.right = frame.left + width;
  if (UView* parent = getParent())
    parent->setSubViewFrame(this, frame, false);
  else
    setFrameRect(frame, false);
}

bool UTextDisplay::setFrameRect(const URect& rect, bool redraw) {
  // Needs the old frame, so it precedes the base call. The value area takes the whole change and
  // the title keeps its room: growing from 200 to 240 turns 135 into 175.
  if (has(kSizeDisplay)) valueWidth_ += rect.getWidth() - getFrameRect().getWidth();
  return UControl::setFrameRect(rect, redraw);
}

void UTextDisplay::resizeSubViews(const URect& oldBounds) {
  UControl::resizeSubViews(oldBounds);
  const URect& now = getBounds();
  const bool widthChanged = now.getWidth() != oldBounds.getWidth();
  const bool heightChanged = now.getHeight() != oldBounds.getHeight();
  if (!widthChanged && !heightChanged && now.left == oldBounds.left && now.top == oldBounds.top)
    return;
  if (has(kSizeDisplay)) {
    invalidateFrame();
    return;
  }
  const int a = alignment_;
  // Repaints when the text would land elsewhere, reading the alignment bits as UTextEditCell::open
  // does: right-aligned, centred or shortened text depends on the width, bottom or vertically
  // centred text on the height. Alignment 0 is centred both ways; 0x11 stays at the top left and
  // needs no repaint.
  if ((widthChanged && ((a & 2) || a == 0x10 || a == 0x20 || has(kFitString))) ||
      (heightChanged && ((a & 0x20) || a == 1 || a == 2)) || a == 0)
    invalidate();
}

bool UTextDisplay::onMouseDown(const UPoint& point) {
  if (UControl::onMouseDown(point)) return true;
  UValue* value = getValue();
  CmObject* target = value->getTargetObject();
  if (!target || !value->isEnabled()) return false;
  FMessage message("TD Mouse Down");
  message.setInt64("Tag", value->getTag());
  message.setObject("Control", this, false);
  return target->notify(message) != 0;
}

bool UTextDisplay::onMouseEnter(const UPoint& point) {
  if (has(kAutoTooltip)) {
    CmText text;
    getDisplayText(text);
    setTooltip(text.text());
  }
  return UControl::onMouseEnter(point);
}

void UTextDisplay::setEnabled(bool enabled) {
  // Read before the base call changes it. The title lies outside the bounds, so a real change has
  // to invalidate the frame.
  const bool was = isEnabled();
  UControl::setEnabled(enabled);
  if (was != enabled && isVisible() && !getName().isEmpty()) invalidateFrame();
}

void UTextDisplay::showFocus(bool hasFocus) {
  if (has(kLed) || getName().isEmpty()) return;
  drawTitleFocus(getBounds(), hasFocus);
}

void UTextDisplay::drawTitleFocus(const URect& valueArea, bool hasFocus) {
  const int32_t w = titleWidth();
  const int32_t m = scheme().getMetric(5);
  URect area(valueArea);
  area.set(area.left - m, area.top - m, area.right + m, area.bottom + m);
  const int32_t left = has(kTitleRight) ? area.left - w - 2 : area.right + valueAreaTrail() + 3;
  const URect box(left, 0, left + w + 2, getFrameRect().getHeight() - 1);
  UDrawPort port(this);
  port.prepare();
  const UBrush& back = getParent() ? getParent()->getBackgroundBrush() : scheme().getBrush(17);
  // The box is first painted over in the background colour, which is all that losing focus needs.
  port.setPen(UPen(back.color));
  port.frameRect(box);
  if (hasFocus) {
    port.setPenColor(0);
    port.frameRect(box);
  }
}

bool UTextDisplay::acceptDrag(const UPoint& /*point*/, CmObject* package) {
  if (!isDropTarget() || !findDroppedText(package)) return false;
  if (UController* controller = UController::get())
    controller->setCursor(createSystemCursor(11), this);
  return true;
}

bool UTextDisplay::dragLeave(const UPoint& /*point*/, CmObject* /*package*/) {
  if (UController* controller = UController::get()) controller->setCursor(nullptr, nullptr);
  return true;
}

int UTextDisplay::drop(const UPoint& /*point*/, CmObject* package) {
  if (!isDropTarget()) return 0;
  CmObject* item = findDroppedText(package);
  if (!item) return 0;
  setValueFromText(static_cast<CmString*>(item)->text());
  invalidate();
  return 2;
}

void UTextDisplay::setName(const char* text) {
  // Invalidated once under the old name and once under the new, since the two titles can cover
  // different areas.
  if (!getName().isEmpty()) invalidateFrame();
  UControl::setName(text);
  if (text && *text) invalidateFrame();
}
