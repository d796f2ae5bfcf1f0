/*
 * Edits one fraction through three sub-views and, in a second class, keeps a value's latest text
 * over a plain background. In the fraction box, build makes a text edit bound to the same value as
 * the box, and two up-down boxes that report back by tag. Changes run both ways through
 * onValueChanged: a changed fraction is copied into the up-down boxes, and a stepped box is
 * written into the fraction. Sub-view pointers are null until build has run, so the setters test
 * them first.
 */
#include "framework/controls/RationalValueBox.h"

#include "framework/base/MetaClass.h"
#include "framework/controls/TextEdit.h"
#include "framework/controls/UpDownBox.h"
#include "framework/controls/ValueProxy.h"
#include "framework/views/DrawPort.h"
#include "framework/views/Scheme.h"
#include "framework/views/values/ValueKinds.h"

CM_REGISTER_CLASS(URationalValueBox, UTextDisplay, 0);
CM_REGISTER_CLASS(USegmentedValueBox, UTextDisplay, 0);

URationalValueBox::URationalValueBox() = default;

URationalValueBox::URationalValueBox(const URect& frame, uint32_t style, const char* name,
                                     UValue* value)
    : UTextDisplay(frame, style, value, name, -1) {
  if (!value) {
    auto* own = new URationalValue;
    bindValue(own);
    // The creation reference is given up only after the bind, so the value is not freed before the
    // box has it.
    own->release();
  }
  build();
}

URationalValueBox::URationalValueBox(const URationalValueBox& other) : UTextDisplay(other) {
  build();
  // build fills the up-down boxes only when the value is a fraction, so the numbers are copied
  // here for the other kinds.
  numerator_->setIntValue(other.numerator_->getIntValue());
  denominator_->setIntValue(other.denominator_->getIntValue());
}

void URationalValueBox::build() {
  resetBounds();
  const int32_t w = getWidth(), h = getHeight();
  const bool led = has(kLed);
  const uint32_t style = getDisplayStyle();
  // The edit loses kBorder because it sits inside this box. It gets the box's own value, so typed
  // text reaches the fraction without passing through onValueChanged's tag branch.
  edit_ = new UTextEdit(led ? URect(7, 0, w - 7, h) : URect(9, 0, w - 9, h), style & ~uint32_t(kBorder),
                        getValue(), getName().text(), 0);
  edit_->setAttachment(kAttachMask);
  edit_->setTextAlignment(0);
  const uint32_t boxStyle = led ? (UUpDownBox::kUpDown | UUpDownBox::kFlat) : UUpDownBox::kUpDown;
  denominator_ = new UUpDownBox(led ? URect(w - 7, 0, w, h) : URect(w - 9, 0, w + 1, h + 1),
                                boxStyle, nullptr, "");
  denominator_->setBackBrush(getBackBrush());
  denominator_->setAttachment(kAttachRight | kAttachTop | kAttachBottom);
  denominator_->setTarget(this, kDenominatorTag);
  denominator_->setMaximum(kPartMax);
  // A minimum of 1 keeps the stepper from ever offering a zero denominator.
  denominator_->setMinimum(1);
  denominator_->getValue()->setStepExact(true);
  numerator_ = new UUpDownBox(led ? URect(0, 0, 7, h) : URect(0, 0, 10, h + 1), boxStyle, nullptr, "");
  numerator_->setBackBrush(getBackBrush());
  numerator_->setAttachment(kAttachLeft | kAttachTop | kAttachBottom);
  numerator_->setTarget(this, kNumeratorTag);
  numerator_->setMaximum(kPartMax);
  numerator_->getValue()->setStepExact(true);
  addSubView(denominator_);
  addSubView(numerator_);
  addSubView(edit_);
  setFocusable(true);
  if (URationalValue* fraction = findRational()) {
    numerator_->setIntValue(fraction->getNumerator());
    denominator_->setIntValue(fraction->getDenominator());
  }
}

// Looks through one proxy only: a proxy whose source is another proxy gives null. Callers must
// accept null, since any kind of value may be bound.
URationalValue* URationalValueBox::findRational() const {
  UValue* value = getValue();
  if (!value) return nullptr;
  if (value->isKindOf("URationalValue")) return static_cast<URationalValue*>(value);
  if (value->isKindOf("UValueProxy")) {
    UValue* source = static_cast<UValueProxy*>(value)->getSource();
    if (source && source->isKindOf("URationalValue")) return static_cast<URationalValue*>(source);
  }
  return nullptr;
}

void URationalValueBox::onValueChanged(CmObject* sender, int32_t hint) {
  URationalValue* fraction = findRational();
  if (sender && fraction && sender == fraction) {
    // The enabled state comes from the bound value, which may be a proxy, and not from the
    // fraction behind it.
    UView::setEnabled(getValue()->isEnabled());
    if (fraction->isEnabled() && numerator_ && denominator_) {
      numerator_->setIntValue(fraction->getNumerator());
      denominator_->setIntValue(fraction->getDenominator());
    }
    return;
  }
  // Excluding the bound value matters because its own tag could happen to be 6 or 7 and be taken
  // for a stepper.
  if (sender && sender != getValue() && sender->isKindOf("UValue")) {
    auto* part = static_cast<UValue*>(sender);
    const int32_t tag = part->getTag();
    if (tag == kNumeratorTag || tag == kDenominatorTag) {
      if (!fraction) return;
      const int32_t n = fraction->getNumerator(), d = fraction->getDenominator();
      // The unstepped part is read from the fraction, not from its box. The comparison ends the
      // echo: when 3/4 becomes 5/8, the numerator box is set to 5, and its report finds n already
      // 5 and writes nothing.
      if (tag == kNumeratorTag && n != part->getValue()) fraction->setFraction(part->getValue(), d);
      if (tag == kDenominatorTag && d != part->getValue()) fraction->setFraction(n, part->getValue());
      return;
    }
  }
  UControl::onValueChanged(sender, hint);
}

bool URationalValueBox::draw(const URect&) { return true; }

void URationalValueBox::setTextFont(const UFont& font) {
  if (edit_) edit_->setTextFont(font);
}

void URationalValueBox::setTextAlignment(int alignment) {
  if (edit_) edit_->setTextAlignment(alignment);
}

void URationalValueBox::setBackBrush(const UBrush& brush) {
  if (edit_) edit_->setBackBrush(brush);
  if (numerator_) numerator_->setBackBrush(brush);
  if (denominator_) denominator_->setBackBrush(brush);
}

void URationalValueBox::setDisplayStyle(uint32_t style) {
  // Keeps the edit borderless as in build. The sub-view frames that build chose by kLed are not
  // recomputed here.
  if (edit_) edit_->setDisplayStyle(style & ~uint32_t(kBorder));
  UTextDisplay::setDisplayStyle(style);
}

UValue* URationalValueBox::getNumeratorValue() const { return numerator_ ? numerator_->getValue() : nullptr; }
UValue* URationalValueBox::getDenominatorValue() const {
  return denominator_ ? denominator_->getValue() : nullptr;
}

USegmentedValueBox::USegmentedValueBox(const URect& frame, uint32_t style, const char* name,
                                       UValue* value)
    : UTextDisplay(frame, style, value, name, -1) {
  UTextDisplay::setBackBrush(schemeOrPlain(this).getBrush(12));
  resetBounds();
  // A named box gets a value width of at most 100: a frame 60 wide gives 60, one 250 wide gives
  // 100.
  if (name && *name) setValueWidth(getFrameRect().getWidth() < 100 ? getFrameRect().getWidth() : 100);
  setFocusable(true);
  // Fetches the first text at once, so text_ is filled before the value next changes.
  update(getValue(), UValue::kHintChanged);
}

USegmentedValueBox::USegmentedValueBox(const USegmentedValueBox& other)
    : UTextDisplay(other), text_(other.text_) {}

void USegmentedValueBox::update(CmObject* sender, int32_t hint) {
  // The text is read before the base class reacts, so whatever that sets off already finds the new
  // text.
  if (sender && sender == getValue()) getValue()->getText(text_);
  UControl::onValueChanged(sender, hint);
}

bool USegmentedValueBox::draw(const URect&) {
  UDrawPort port(this);
  URect r;
  getSizeRect(r);
  port.setBrush(getBackBrush());
  port.fillRect(r);
  // drawText is empty in this class, so only the background appears unless a derived class
  // overrides it.
  drawText(port, r);
  return true;
}
