/*
 * Keeps a row or column of radio buttons or on/off switches in step with a list value, so that the
 * selected entry's member is on and the others are off. Building adds the control as a dependent
 * of each member's value, which brings member changes and list changes into the same handler. A
 * list change turns on the matching member; a member turned on clears the others and writes its
 * position to the list. These updates trigger each other, and the handler stops the exchange by
 * checking whether the state already agrees.
 */
#include "framework/app/RadioGroupControl.h"

#include "framework/app/Switch.h"
#include "framework/base/MetaClass.h"
#include "framework/controls/CheckBox.h"
#include "framework/skin/ViewFactory.h"
#include "framework/views/BitmapCollection.h"
#include "framework/views/values/StringListValue.h"
#include "framework/views/values/ValueKinds.h"

namespace {

// Both branches return a reference the caller owns, so the constructor can release it after
// binding without asking where it came from.
UValue* boundOrNew(UValue* value) {
  if (value) {
    value->addRef();
    return value;
  }
  return new UIntValue(0, 1);
}

UControl* controlAt(const UView& view, int index) {
  UView* sub = index >= 0 && index < view.getSubViewCount() ? view.getSubView(index) : nullptr;
  return sub && sub->isKindOf("UControl") ? static_cast<UControl*>(sub) : nullptr;
}

UView* makeRadioGroupControl(const UIViewMaking& m) {
  // A value of another kind is treated as absent, so the control gets an empty list and builds no
  // members.
  UStringListValue* list = m.value && m.value->isKindOf("UStringListValue")
                               ? static_cast<UStringListValue*>(m.value)
                               : nullptr;
  return new URadioGroupControl(m.rect, int16_t(m.flags), list, m.collection);
}

}  // namespace

CM_REGISTER_CLASS(URadioGroupControl, UControl, 0);

URadioGroupControl::URadioGroupControl(UValue* value) : UControl(URect(), nullptr, nullptr) {
  UValue* bound = boundOrNew(value);
  bindValue(bound);
  bound->release();
}

URadioGroupControl::URadioGroupControl(const URect& rect, int16_t flags, UStringListValue* listValue,
                                       UBitmapCollection* bitmaps)
    : UControl(rect, nullptr, nullptr), layout_(int32_t(flags)), bitmaps_(bitmaps) {
  if (!listValue) {
    auto* empty = new UStringListValue;
    bindValue(empty);
    empty->release();
    return;
  }
  bindValue(listValue);
  build(rect);
}

URadioGroupControl::URadioGroupControl(const URadioGroupControl& other)
    : UControl(other), layout_(other.layout_), bitmaps_(other.bitmaps_) {}

URadioGroupControl::~URadioGroupControl() {
  // Member values may be referenced elsewhere and outlive this control; leaving it registered
  // would have them notify a destroyed object.
  for (int i = 0; i < getSubViewCount(); ++i)
    if (UControl* member = controlAt(*this, i)) member->getValue()->removeDependent(this);
}

void URadioGroupControl::build(const URect& rect) {
  // The cast relies on the constructor having bound a string list just before; the constructor
  // taking a general value does not come here.
  auto* list = static_cast<UStringListValue*>(getValue());
  // An empty list makes no members.
  const int32_t n = list->getMax() + 1;
  if (n <= 0) return;
  const bool horizontal = (layout_ & kHorizontal) != 0;
  // Integer division shares the space equally and leaves any remainder at the end: height 100 with
  // three entries gives 33 each, at 0, 33 and 66.
  const int32_t s = (horizontal ? rect.getWidth() : rect.getHeight()) / n;
  for (int32_t i = 0; i < n; ++i) {
    const UPoint at(horizontal ? i * s : 0, horizontal ? 0 : i * s);
    URect item(at, horizontal ? s : rect.getWidth(), horizontal ? rect.getHeight() : s);
    const char* text = list->getStringAt(i);
    UBitmap* strip = bitmaps_ ? bitmaps_->getAt(i) : nullptr;
    UControl* member = nullptr;
    // With a collection, an entry lacking a bitmap still gets a switch, sized to its full slot, so
    // member positions keep matching list positions.
    if (bitmaps_)
      member = new USwitch(strip ? URect(at, 0, 0) : item, nullptr, strip, USwitchBase::kOnOff);
    else
      member = new URadioButton(item, nullptr, text ? text : "");
    // Without this the handler would not hear when the user turns a member on.
    member->getValue()->addDependent(this);
    addSubView(CmRef<UView>::adopt(member));
  }
}

void URadioGroupControl::onValueChanged(CmObject* sender, int32_t hint) {
  UValue* list = getValue();
  if (sender == list) {
    if (hint != UValue::kHintChanged) {
      UControl::onValueChanged(sender, hint);
      return;
    }
    UControl* member = controlAt(*this, list->getValue());
    // A member already on is left alone, which ends the exchange when the list change was itself
    // caused by that member.
    if (member && member->getIntValue() == member->getMinimum()) {
      UValue* value = member->getValue();
      value->beginEdit();
      value->setValueUpdating(member->getMaximum(), true);
      value->endEdit();
    }
    return;
  }
  if (!sender || !sender->isKindOf("UValue")) return;
  int position = -1;
  int k = 0;
  UControl* bound = nullptr;
  for (int i = 0; i < getSubViewCount(); ++i) {
    UControl* member = controlAt(*this, i);
    if (!member) continue;
    // Finds which member owns the sending value; position counts controls, passing over other
    // subviews.
    if (member->getValue() == sender) {
      position = k;
      bound = member;
    }
    ++k;
  }
  if (!bound) return;
  // The member's value is going away, so its member is removed as well, and the list selection
  // stays as it is.
  if (hint == UValue::kHintDestroyed) {
    sender->removeDependent(this);
    removeSubView(bound);
    return;
  }
  // Being switched off needs no answer. This also absorbs the notifications caused by clearing the
  // other members below.
  if (bound->getIntValue() <= bound->getMinimum()) return;
  for (int i = 0; i < getSubViewCount(); ++i) {
    UControl* member = controlAt(*this, i);
    if (member && member != bound) member->setIntValue(member->getMinimum());
  }
  // Skipped when the list already holds this position, as after a change that began in the list.
  if (position != list->getValue()) {
    list->beginEdit();
    list->setValueUpdating(position, true);
    list->endEdit();
  }
}

void registerRadioGroupControl() {
  CmClassRegistry::registerClasses({&URadioGroupControl::kMetaClass});
  registerViewCreator("URadioGroupControl", &makeRadioGroupControl);
}
