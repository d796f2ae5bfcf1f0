/*
 * Draws three kinds of switch that carry a text, and lets one have its title edited in place. With
 * kClickThrough set, a double-click covers a text switch with an edit control bound to its title
 * value. When that control reports a change, a posted message comes back to notify, which removes
 * the control and copies the edited text into the view's name, the text that draw shows. The other
 * two work out their text or flat face from the switch state at each draw. The functions at the
 * end build views from a description and register the classes.
 */
#include "framework/app/TextSwitch.h"

#include <cstring>

#include "framework/base/MetaClass.h"
#include "framework/controls/TextEdit.h"
#include "framework/controls/TextMeasure.h"
#include "framework/io/Message.h"
#include "framework/io/Messenger.h"
#include "framework/skin/ViewFactory.h"
#include "framework/views/Bitmap.h"
#include "framework/views/Controller.h"
#include "framework/views/DrawPort.h"
#include "framework/views/Scheme.h"
#include "framework/views/Window.h"
#include "framework/views/values/ValueKinds.h"

namespace {

constexpr const char* kRemoveEdit = "Remove EditControl";
constexpr int kSchemeTitleColor = 20;
constexpr int kSchemeDisabledColor = 21;

const UColor& black() {
  static const UColor colour = UColor::UColorPredefined(0);
  return colour;
}

// The rollover fill: the scheme's "rolloverButton", else the fallback.
UColor rolloverFill(const UView& view, bool predefinedFallback, int fallback) {
  UColor fill;
  const UScheme& scheme = schemeOrPlain(&view);
  if (predefinedFallback)
    scheme.getColorOrPredefined("rolloverButton", fallback, fill);
  else
    scheme.getColorOrBrushColor("rolloverButton", fallback, fill);
  return fill;
}

void fillWith(UDrawPort& port, const URect& rect, const UColor& colour) {
  port.setBrush(UBrush(colour));
  port.fillRect(rect);
}

}  // namespace

CM_REGISTER_CLASS(UTextSwitch, USwitch, 0);
CM_REGISTER_CLASS(UStateTextSwitch, USwitch, 0);
CM_REGISTER_CLASS(UTransparentButton, USwitchBase, 0);

// UTextSwitch ---------------------------------------------------------------------------------

UTextSwitch::UTextSwitch() { initTitle(nullptr); }

UTextSwitch::UTextSwitch(const URect& rect, UBitmap* bitmap, const char* title, int32_t style)
    : USwitch(rect, bitmap, style) {
  initTitle(title);
  // Must follow initTitle, which replaces the whole font and with it the colour.
  if ((style & 3) != 0) font_.setColor(schemeOrPlain(this).getBrushColor(kSchemeTitleColor));
}

UTextSwitch::UTextSwitch(const URect& rect, UBitmap* bitmap, const char* title, int32_t style,
                         UValue* value)
    : USwitch(rect, value, bitmap, style) {
  initTitle(title);
}

UTextSwitch::UTextSwitch(const URect& rect, UBitmap* bitmap, int32_t style, UValue* value,
                         UStringValue* titleValue)
    : USwitch(rect, value, bitmap, style), titleValue_(titleValue) {
  // initTitle makes a title value only when none was given, so the destructor releases either this
  // reference or the one that came with new.
  if (titleValue_) titleValue_->addRef();
  initTitle(titleValue_ ? titleValue_->getString().text() : nullptr);
}

UTextSwitch::UTextSwitch(const UTextSwitch& other)
    : USwitch(other),
      font_(other.font_),
      textOffset_(other.textOffset_),
      titleValue_(other.titleValue_),
      textFlags_(other.textFlags_) {
  // The copy shares the title value with its source and counts a reference of its own. edit_ keeps
  // its null default, because an open control belongs to the other view.
  if (titleValue_) titleValue_->addRef();
}

UTextSwitch::~UTextSwitch() {
  // Cuts the ways back into this object before its memory goes: a queued message addressed to it,
  // and change reports from an open edit control.
  if (FMessenger* messenger = FMessenger::instance()) {
    FMessage filter(kRemoveEdit);
    messenger->removeMessages(this, &filter);
  }
  if (edit_) edit_->removeDependent(this);
  if (titleValue_) titleValue_->release();
}

void UTextSwitch::initTitle(const char* title) {
  if (!titleValue_) titleValue_ = new UStringValue(title);
  font_ = schemeOrPlain(this).getFont(1);
  if (title && std::strcmp(title, getName().text()) != 0) {
    UView::setName(title);
    redraw();
  }
}

// A highlight previews the click. For kOnOff and kOn it flips the state, so a switch at its
// maximum shows off while highlighted; for the other kinds it can only turn the face on.
bool UTextSwitch::isOn() const {
  UValue* value = getValue();
  const bool atMax = value->getValue() == value->getMax();
  const int32_t kind = getKind();
  if (kind == kOnOff || kind == kOn) return atMax != isHighlighted();
  return atMax || isHighlighted();
}

// Paints the face first, then the title through a separate port. With kNoDraw and neither a bitmap
// nor kRolloverFrames there is no face, but the title still appears. An idle rollover switch gets
// no frame either, just the scheme's title colour for its text.
bool UTextSwitch::draw(const URect&) {
  const bool on = isOn();
  UColor colour = black();
  const int32_t kind = getKind();
  const UScheme& scheme = schemeOrPlain(this);
  URect all(0, 0, getWidth(), getHeight());
  if (getBitmap()) {
    drawStripFrame();
  } else if (hasOption(kRolloverFrames)) {
    if (!isMouseOver() && !on) {
      colour = scheme.getBrushColor(kSchemeTitleColor);
    } else {
      UDrawPort port(this);
      fillWith(port, all, rolloverFill(*this, false, 0));
      URect frame(all);
      frame.insetEdges(0, 0, 1, 1);
      const_cast<UScheme&>(scheme).drawButtonFrame(port, frame, on);
    }
  } else if (!hasOption(kNoDraw)) {
    int state = 4;
    if (kind == kOnOff)
      state = on ? 6 : 4;
    else if (kind != kOff)
      state = on ? 5 : 4;
    {
      UDrawPort port(this);
      const_cast<UScheme&>(scheme).drawStandardElement(port, all, state, nullptr);
    }
    if (hasFocus()) focusChanged(true);
  }
  UValue* value = getValue();
  if (!value->isEnabled() && hasOption(kNoDisabledTitle)) return true;
  URect t(all);
  t.offsetBy(textOffset_);
  if (hasOption(kRolloverFrames)) t.left += 3;
  if ((kind == kPush || kind == kButton) && on) t.offset(1, 1);
  // The disabled colour wins over the font's own. A plain black font counts as having no colour of
  // its own and keeps the one picked above, such as the idle rollover colour.
  if (!value->isEnabled())
    colour = scheme.getBrushColor(kSchemeDisabledColor);
  else if (font_.getColor().differs(black()))
    colour = font_.getColor();
  UFont font(font_);
  font.setColor(colour);
  // An offset is measured from the left or top edge, so the matching alignment is switched on; it
  // stays on in textFlags_ for later draws.
  if (textOffset_.x != 0) textFlags_ |= kLeft;
  if (textOffset_.y != 0) textFlags_ |= kTop;
  if (getName().isEmpty()) return true;
  UDrawPort port(this);
  port.setFont(font);
  port.drawStringInRect(getName().text(), t, int(textFlags_), 0);
  return true;
}

bool UTextSwitch::update(const URect& rect) {
  UBitmap* strip = getBitmap();
  return refresh(rect, !hasOption(kRolloverFrames) && (!strip || !strip->hasKeyColor()) &&
                           getValue()->isEnabled());
}

void UTextSwitch::setName(const char* text) {
  if (std::strcmp(text ? text : "", getName().text()) == 0) return;
  UView::setName(text);
  redraw();
}

// Only ever widens the frame, away from the edge it is attached to, or around its middle when
// attached to both or neither. With a text 80 wide, w is 105: a frame from 10 to 60 becomes 10 to
// 115 when attached left, -45 to 60 when attached right, and -17 to 88 otherwise.
void UTextSwitch::fitToTitle() {
  if (getBitmap() || getName().isEmpty()) return;
  const int32_t w = measureTextWidth(font_, getName().text()) + 25;
  URect r(getFrameRect());
  if (r.getWidth() >= w) return;
  const uint32_t attach = getAttachment() & (kAttachLeft | kAttachRight);
  if (attach == kAttachLeft) {
    r.right = r.left + w;
  } else if (attach == kAttachRight) {
    r.left = r.right - w;
  } else {
    r.left = (r.left + r.right - w) / 2;
    r.right = r.left + w;
  }
  setFrameThroughParent(*this, r);
}

bool UTextSwitch::onMouseDown(const UPoint& point) {
  if (!getValue()->isEnabled()) return true;
  UController* controller = UController::get();
  if (hasOption(kClickThrough) && !edit_ && controller && controller->isDoubleClick()) {
    // The control works on titleValue_, which notify reads back later. The view tree takes over
    // the new reference through adopt, and edit_ is a plain pointer beside it. The test for a null
    // edit_ above keeps a second double-click from stacking another control.
    edit_ = new UTextEdit(URect(0, 0, getWidth(), getHeight()), 0x20, titleValue_, nullptr, 0);
    edit_->setTextFont(font_);
    edit_->setBackBrush(UBrush(UColor::UColorPredefined(1)));
    edit_->setTextAlignment(1);
    edit_->addDependent(this);
    addSubView(CmRef<UView>::adopt(edit_));
    controller->setFocusView(edit_);
    return true;
  }
  return USwitch::onMouseDown(point);
}

void UTextSwitch::update(CmObject* sender, int32_t hint) {
  if (edit_ && sender == edit_) {
    // Posts the removal instead of doing it here, since the control is the sender and is still
    // inside its own change call.
    if (FMessenger* messenger = FMessenger::instance())
      messenger->postMessage(this, CmRef<FMessage>::adopt(new FMessage(kRemoveEdit)), true);
    return;
  }
  onValueChanged(sender, hint);
}

int UTextSwitch::notify(FMessage& message) {
  if (message.isName(kRemoveEdit)) {
    // Clearing edit_ first lets a repeated message find null, skip the removal and just read the
    // title again. The dependency ends before removeSubView, which may give up the last reference
    // to the control.
    if (UTextEdit* edit = edit_) {
      edit_ = nullptr;
      edit->removeDependent(this);
      removeSubView(edit);
    }
    CmText title;
    titleValue_->getText(title);
    setName(title.text());
    return 1;
  }
  return USwitch::notify(message);
}

// UStateTextSwitch ----------------------------------------------------------------------------

UStateTextSwitch::UStateTextSwitch(const URect& rect, UBitmap* bitmap, const char* offText,
                                   const char* onText, int32_t style)
    : UStateTextSwitch(rect, bitmap, offText, onText, style, nullptr) {}

UStateTextSwitch::UStateTextSwitch(const URect& rect, UBitmap* bitmap, const char* offText,
                                   const char* onText, int32_t style, UValue* value)
    : USwitch(rect, value, bitmap, style),
      onText_(onText ? onText : ""),
      offText_(offText ? offText : ""),
      textRect_(0, 0, rect.getWidth(), rect.getHeight()) {
  onFont_ = schemeOrPlain(this).getFont(6);
  onFont_.setColor(black());
  offFont_ = onFont_;
}

// The result points into onText_ or offText_, and draw picks the font by comparing that pointer,
// so these buffers must be returned and not a copy. Push and button styles go by the state index,
// kOnOff and kOn by the strip frame, where 1 and 2 mean on.
const char* UStateTextSwitch::currentText() const {
  if (!getValue()->isEnabled()) return nullptr;
  const int32_t style = getStyle();
  if (style == kPush || style == kButton) return getStateIndex() != 0 ? onText_.text() : offText_.text();
  if (style == kOnOff || style == kOn) {
    const int frame = getFrameIndex();
    return frame == 1 || frame == 2 ? onText_.text() : offText_.text();
  }
  return nullptr;
}

bool UStateTextSwitch::draw(const URect& updateRect) {
  USwitch::draw(updateRect);
  const char* text = currentText();
  if (!text) return true;
  UDrawPort port(this);
  port.setFont(text == onText_.text() ? onFont_ : offFont_);
  port.drawStringInRect(text, textRect_, 0, 0);
  return true;
}

// UTransparentButton --------------------------------------------------------------------------

UTransparentButton::UTransparentButton(const URect& rect, UBitmap* icon, int32_t style)
    : USwitchBase(rect, nullptr, icon, style) {}

UTransparentButton::UTransparentButton(const URect& rect, const char* title, int32_t style)
    : USwitchBase(rect, nullptr, nullptr, style) {
  setName(title);
}

UTransparentButton::UTransparentButton(const URect& rect, UValue* value, UBitmap* icon, int32_t style,
                                       const char* title)
    : USwitchBase(rect, value, icon, style) {
  if (title) setName(title);
}

// kNoDraw alone paints nothing. Together with kRolloverFrames the button stays blank until its
// state index or its value rises, and even then the fill needs a title. kRolloverFrames alone
// keeps icon and title on view and adds fill and frame while active.
bool UTransparentButton::draw(const URect&) {
  const bool rollover = hasOption(kRolloverFrames);
  const bool noDraw = hasOption(kNoDraw);
  if (noDraw && !rollover) return true;
  UValue* value = getValue();
  const int s = getStateIndex();
  const bool on = value->getValue() > value->getMin() || s == 1;
  const bool visible = s > 0 || (on && getKind() != kMultiple);
  if (noDraw && !visible && !on) return true;
  const UScheme& scheme = schemeOrPlain(this);
  const bool titled = !getName().isEmpty();
  URect r(0, 0, getWidth(), getHeight());
  URect f(r);
  f.insetEdges(0, 0, 1, 1);
  {
    UDrawPort port(this);
    if (!(noDraw && !titled)) {
      if (!rollover)
        fillWith(port, r, scheme.getBrushColor(0));
      else if (visible)
        fillWith(port, r, rolloverFill(*this, true, 3));
    }
    if (!rollover || visible || on) const_cast<UScheme&>(scheme).drawButtonFrame(port, f, on);
    int32_t margin = 0;
    if (UBitmap* icon = getBitmap()) {
      URect place(0, 0, icon->getWidth(), icon->getHeight());
      if (titled) {
        place.centerVerticallyIn(r);
        place.offset(3 - place.left, 0);
      } else {
        place.centerIn(r);
      }
      if (on && (!rollover || noDraw)) place.offset(1, 1);
      port.drawBitmapAt(icon, UPoint(place.left, place.top), value->isEnabled() ? 3 : 8);
      // An unshifted icon 16 wide beside a title spans 3 to 19, so the text starts at 22 and, with
      // the margin applied on both sides, ends 22 before the right edge. Without an icon the
      // margin is 0.
      margin = place.right + 3;
    }
    if (titled) {
      UFont font(scheme.getFont(2));
      font.setColor(scheme.getBrushColor(value->isEnabled() ? kSchemeTitleColor : kSchemeDisabledColor));
      port.setFont(font);
      port.drawStringInRect(getName().text(), URect(margin, 0, getWidth() - margin, getHeight()),
                            getBitmap() ? 1 : 0, 0);
    }
  }
  if (hasFocus()) focusChanged(true);
  return true;
}

bool UTransparentButton::update(const URect& rect) { return refresh(rect, false); }

// Registration --------------------------------------------------------------------------------

namespace {

UView* makeTextSwitch(const UIViewMaking& m) {
  UTextSwitch* made = nullptr;
  // A string value takes the place of the title string: the switch then shares that value, and
  // m.title is not used.
  if (m.value2 && m.value2->isKindOf("UStringValue"))
    made = new UTextSwitch(m.rect, m.bitmap, m.style, m.value, static_cast<UStringValue*>(m.value2));
  else
    made = new UTextSwitch(m.rect, m.bitmap, m.title, m.style, m.value);
  // These follow construction because initTitle has already set a scheme font, which m.font
  // replaces. A negative justification leaves the flags alone.
  made->setTextOffset(m.offset);
  if (m.justification >= 0) made->setTextFlags(uint32_t(m.justification));
  if (m.font) made->setFont(*m.font);
  return finishSwitchMaking(made, m);
}

UView* makeTransparentButton(const UIViewMaking& m) {
  const bool titled = m.title && *m.title;
  return finishSwitchMaking(new UTransparentButton(m.rect, m.value, m.bitmap2, m.style, titled ? m.title : nullptr), m);
}

}  // namespace

void registerTextSwitchClasses() {
  CmClassRegistry::registerClasses({&UTextSwitch::kMetaClass, &UStateTextSwitch::kMetaClass,
                                    &UTransparentButton::kMetaClass});
  registerViewCreator("UTextSwitch", &makeTextSwitch);
  registerViewCreator("UTransparentButton", &makeTransparentButton);
}
