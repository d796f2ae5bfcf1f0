/*
 * Holds the behaviour shared by the value classes: a two-state switch kept in a flag word, with a
 * tag and one target. Calls from components enter through the embedded IValue table, which turns
 * integer booleans into bool and forwards to virtual methods, so overrides in derived kinds take
 * effect. A set stores the state and tells dependants through changed(); a write also updates the
 * target, even when nothing changed. Edit brackets reach a component through UPlugTarget, which
 * turns updates and messages into component callbacks. Silencing a value stops news to dependants,
 * not to the target.
 */
#include "framework/views/values/Value.h"

#include <cmath>
#include <cstring>

#include "framework/base/Dependencies.h"
#include "framework/base/HostClassRegistry.h"
#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/base/Persistence.h"
#include "framework/base/Text.h"
#include "framework/io/Message.h"

CM_REGISTER_CLASS(UValue, CmObject, 0);
CM_REGISTER_CLASS(UPlugTarget, CmObject, 0);

const FUID IValue::kIid(0x0466B780, 0xA08611D5, 0xBECC00A0, 0xC9A636BC);
const FUID IValue::kIid2(0x7996D80C, 0x0C444221, 0xBD9EA6D8, 0x79F33A3E);
const FUID IValue::kIid3(0x5220E2C6, 0x4521450E, 0xAF2381AF, 0x28BD2208);
const FUID IValueEditListener::kIid(0xFD4E5827, 0xC8984306, 0xB49DF0B7, 0x8A80AF22);

// ---- UValueInterface

FResult FW_COMCALL UValueInterface::queryInterface(const FUID& id, void** object) {
  return value_->queryInterface(id, object);
}
// The table is a member of the value and has no count of its own, so a reference taken through
// IValue keeps the whole value alive.
uint32_t FW_COMCALL UValueInterface::addRefThunk() { return uint32_t(value_->addRef()); }
uint32_t FW_COMCALL UValueInterface::releaseThunk() { return uint32_t(value_->release()); }

void FW_COMCALL UValueInterface::getText(char* buffer) {
  if (!buffer) return;
  // This call carries no size, so the buffer must hold kTextSize characters; longer text is cut to
  // 127 plus the NUL.
  int32_t size = kTextSize;
  value_->getTextSized(buffer, &size);
}
void FW_COMCALL UValueInterface::setText(const char* text) { value_->setText(text); }
int32_t FW_COMCALL UValueInterface::getValue() { return value_->getValue(); }
void FW_COMCALL UValueInterface::writeValue(int32_t value) { value_->writeValue(value); }
int32_t FW_COMCALL UValueInterface::getMin() { return value_->getMin(); }
int32_t FW_COMCALL UValueInterface::getMax() { return value_->getMax(); }
void FW_COMCALL UValueInterface::bindTarget(IValueTarget* target, int32_t tag) {
  value_->bindTarget(target, tag);
}
int32_t FW_COMCALL UValueInterface::getType() { return value_->getType(); }
int32_t FW_COMCALL UValueInterface::getTag() { return value_->getTag(); }
void FW_COMCALL UValueInterface::setNotifying(int32_t on) { value_->setNotifying(on != 0); }
void FW_COMCALL UValueInterface::setEnabled(int32_t on) { value_->setEnabled(on != 0); }
int32_t FW_COMCALL UValueInterface::isEnabled() { return value_->isEnabled(); }
void FW_COMCALL UValueInterface::setEditing(int32_t on) { value_->setEditing(on != 0); }
int32_t FW_COMCALL UValueInterface::isEditing() { return value_->isEditing(); }
void FW_COMCALL UValueInterface::getTextSized(char* buffer, int32_t* size) {
  value_->getTextSized(buffer, size);
}
void FW_COMCALL UValueInterface::setTextUpdating(const char* text, int32_t updateTarget) {
  value_->setTextUpdating(text, updateTarget != 0);
}
void FW_COMCALL UValueInterface::setValueUpdating(int32_t value, int32_t updateTarget) {
  value_->setValueUpdating(value, updateTarget != 0);
}
void FW_COMCALL UValueInterface::setMin(int32_t value) { value_->setMin(value); }
void FW_COMCALL UValueInterface::setMax(int32_t value) { value_->setMax(value); }
float FW_COMCALL UValueInterface::getFloat() { return value_->getFloat(); }
void FW_COMCALL UValueInterface::setFloat(float value, int32_t updateTarget) {
  value_->setFloat(value, updateTarget != 0);
}
float FW_COMCALL UValueInterface::getFloatMin() { return value_->getFloatMin(); }
float FW_COMCALL UValueInterface::getFloatMax() { return value_->getFloatMax(); }
void FW_COMCALL UValueInterface::setFloatMin(float value) { value_->setFloatMin(value); }
void FW_COMCALL UValueInterface::setFloatMax(float value) { value_->setFloatMax(value); }
float FW_COMCALL UValueInterface::getNormalized() { return value_->getNormalized(); }
void FW_COMCALL UValueInterface::setNormalizedUpdating(float position, int32_t updateTarget) {
  value_->setNormalizedUpdating(position, updateTarget != 0);
}
void* FW_COMCALL UValueInterface::getTarget() { return value_->getTargetObject(); }
int32_t FW_COMCALL UValueInterface::resetToDefault() { return value_->resetToDefault(); }
void FW_COMCALL UValueInterface::setDefaultFloat(float value) { value_->setDefaultFloat(value); }
int32_t FW_COMCALL UValueInterface::getDefaultFloat(float* value) {
  // Starts at 0 so that a lookup that finds nothing and leaves v alone still hands out a defined
  // number. A null pointer lets the caller ask only whether there is a default.
  float v = 0;
  bool found = value_->getDefaultFloat(v);
  if (value) *value = v;
  return found;
}
int32_t FW_COMCALL UValueInterface::getFlag(int32_t type) { return value_->getFlagOfType(type); }
void FW_COMCALL UValueInterface::setFlag(int32_t type, int32_t on) {
  value_->setFlagOfType(type, on != 0);
}

// ---- UValue

UValue::UValue(const UValue& other)
    : CmObject(), access_(this), flags_(other.flags_), tag_(other.tag_), target_(other.target_) {
  // The flags were copied with kOwnsTarget, and the destructor releases on that flag, so the copy
  // needs a reference of its own to the shared target.
  if ((flags_ & kOwnsTarget) && target_) target_->addRef();
}

UValue::~UValue() {
  if ((flags_ & kOwnsTarget) && target_) target_->release();
  // Cleared before the destroy hint goes out, so a dependant that reacts to it finds no released
  // target here.
  target_ = nullptr;
  // Without an installed registry (none yet, or gone at exit) nothing depends or waits.
  if (CmDependencyRegistry* registry = CmDependencyRegistry::instance()) {
    registry->changed(this, kHintDestroyed);
    FDependencies* dependencies = FDependencies::instance();
    // A change still queued for this value would otherwise be delivered to a destroyed object.
    if (registry == dependencies) dependencies->cancelDeferred(this);
  }
}

FResult FW_COMCALL UValue::queryInterface(const FUID& id, void** object) {
  return queryValueInterface(id, object);
}

// The three IValue ids lead to the same table, with one reference added for the caller. Derived
// kinds override this method, try their own ids first and end up here.
FResult UValue::queryValueInterface(const FUID& id, void** object) {
  if (!object) return kNoInterface;
  if (id == IValue::kIid || id == IValue::kIid2 || id == IValue::kIid3) {
    addRef();
    *object = static_cast<IValue*>(&access_);
    return kResultOk;
  }
  return CmObject::queryInterface(id, object);
}

void UValue::changed(int32_t hint) {
  // Silence wins over immediate delivery, and the hint is dropped rather than queued: turning
  // notification on again does not replay it.
  if (flags_ & kSilent) return;
  if (flags_ & kImmediate)
    CmObject::changed(hint);
  else
    CmObject::deferChanged(hint);
}

bool UValue::readBinary(FObjectArchive& archive) {
  int32_t value = 0;
  if (!archive.getStream()->readInt32(value)) return false;
  // Goes through the virtual setValue, so derived kinds apply their limits. Dependants hear of a
  // change, the target does not.
  setValue(value);
  return true;
}

bool UValue::writeBinary(FObjectArchive& archive) {
  return archive.getStream()->writeInt32(getValue()) && archive.getStatus() == 0;
}

bool UValue::storeState(FAttributeStore& attributes) {
  attributes.setInt("Value", getValue());
  attributes.setInt("Min", getMin());
  attributes.setInt("Max", getMax());
  return true;
}

bool UValue::restoreState(FAttributeStore& attributes) {
  int32_t v = 0;
  // The limits must come before the value, because a kind that clamps would cut it to the old
  // range: with 0..1 in force, a stored 50 would end as 1. Absent attributes leave their setting
  // as it is.
  if (attributes.getInt32("Min", v)) setMin(v);
  if (attributes.getInt32("Max", v)) setMax(v);
  if (attributes.getInt32("Value", v)) setValue(v);
  return true;
}

// With owns set, the value takes over a reference the caller already holds; none is added here. A
// null target also clears the ownership flag.
void UValue::setTarget(CmObject* target, int32_t tag, bool owns) {
  CmObject* old = (flags_ & kOwnsTarget) ? target_ : nullptr;
  target_ = target;
  tag_ = tag;
  setFlag(kOwnsTarget, owns && target);
  // Released last, since this may destroy the old target, and by then the value already refers to
  // the new one.
  if (old) old->release();
}

// Any nonzero number means on. The whole flag word is compared, so setting 5 on a value that is
// already 1 tells nobody.
void UValue::setValue(int32_t value) {
  uint32_t before = flags_;
  setFlag(kSwitchState, value != 0);
  if (flags_ != before) changed(kHintChanged);
}

// The upper limit is applied last and wins if the range is inverted: 4 with low 5 and high 3
// becomes 5, then 3.
int32_t UValue::clamp(int32_t value) const {
  int32_t low = getMin(), high = getMax();
  if (value < low) value = low;
  if (value > high) value = high;
  return value;
}

void UValue::setNormalized(float position) {
  // The cast drops the fraction: in 0..10 a position of 0.57 gives 5, and the plain switch turns
  // on only from position 1.
  setValue(int32_t(float(getMax() - getMin()) * position) + getMin());
}

void UValue::decrement() {
  int32_t v = getValue();
  // Stops at the limit without a write, so the target is not told again when the value cannot
  // move.
  if (v != getMin()) writeValue(v - 1);
}

void UValue::increment() {
  int32_t v = getValue();
  if (v != getMax()) writeValue(v + 1);
}

void UValue::assign(const UValue& other) { writeValue(other.getValue()); }

// The base keeps no default, so resetToDefault() returns false until a derived kind overrides this
// pair.
bool UValue::getDefault(int32_t&) const { return false; }
bool UValue::setDefault(int32_t) { return false; }

void UValue::updateTarget() {
  if (target_) target_->update(this, kHintChanged);
}

void UValue::notifyTarget() { updateTarget(); }

// Sends the named message only when reporting is on and a target exists. A true result means a
// UPlugTarget has passed the edit on, so the callers skip their plain target update.
bool UValue::reportEdit(const char* name) {
  if (!(flags_ & kReportEdits) || !target_) return false;
  FMessage* message = new FMessage(name);
  message->setObject("Value", this, false);
  target_->notify(*message);
  message->release();
  // The target is read again because its handler may have replaced or cleared it during notify().
  return target_ && target_->isKindOf("UPlugTarget");
}

// The editing flag is set before anyone is told, so a listener asking isEditing() already gets
// true. A bracketed value whose target is no UPlugTarget announces the edit by an ordinary update.
void UValue::beginEdit() {
  setFlag(kEditing, true);
  bool plug = reportEdit("BeginEdit");
  if ((flags_ & kEditBracketed) && !plug) notifyTarget();
}

void UValue::endEdit() {
  setFlag(kEditing, false);
  bool plug = reportEdit("EndEdit");
  int style = getStyle();
  // Only continuous and reversed styles update the target at the end as well; a switch or choice
  // does so just at the beginning.
  if ((flags_ & kEditBracketed) && !plug && (style == kContinuous || style == kReversed))
    notifyTarget();
}

namespace {

// The text at another position, read silently; the position is set back afterwards.
template <class T, class Get, class Set>
void previewText(UValue& value, T position, CmTextBase& text, Get get, Set set) {
  // The earlier silence is remembered so that a value the caller had already silenced stays silent
  // afterwards.
  const bool silent = value.getFlags() & UValue::kSilent;
  if (!silent) value.setNotifying(false);
  // Position and text are read from the live value, so set must be a plain setter: a write would
  // show the target the trial position.
  const T before = get();
  set(position);
  value.getText(text);
  set(before);
  if (!silent) value.setNotifying(true);
}

}  // namespace

void UValue::getTextForNormalized(float position, CmTextBase& text) {
  previewText(*this, position, text, [this] { return getNormalized(); },
              [this](float x) { setNormalized(x); });
}

void UValue::getTextForValue(int32_t value, CmTextBase& text) {
  previewText(*this, value, text, [this] { return getValue(); },
              [this](int32_t v) { setValue(v); });
}

void UValue::getText(CmTextBase& text) {
  text.assign(translateText((flags_ & kSwitchState) ? "On" : "Off"));
}

void UValue::setText(const char* text) {
  const char* on = translateText("On");
  // Only an exact match with the translated "On" switches on; other text, including null, switches
  // off.
  writeValue(text && on && std::strcmp(text, on) == 0 ? 1 : 0);
}

void UValue::writeValue(int32_t value) {
  setValue(value);
  updateTarget();
}

// Wraps the component in a new UPlugTarget and hands that first reference to setTarget(). A null
// target unbinds.
void UValue::bindTarget(IValueTarget* target, int32_t tag) {
  UPlugTarget* plug = nullptr;
  if (target) {
    plug = new UPlugTarget(target);
    void* listener = nullptr;
    if (target->queryInterface(IValueEditListener::kIid, &listener) == kResultOk && listener) {
      setFlag(kReportEdits, true);
      // Only the answer mattered, so the reference goes back at once; UPlugTarget::notify asks
      // again for each edit.
      static_cast<IValueEditListener*>(listener)->releaseThunk();
    }
  }
  setTarget(plug, tag, true);
}

void UValue::setEnabled(bool on) {
  uint32_t before = flags_;
  setFlag(kEnabled, on);
  if (flags_ != before) changed(kHintChanged);
}

void UValue::setEditing(bool on) {
  if (on)
    beginEdit();
  else
    endEdit();
}

// Without a buffer, "Off" reports a size of 4. With a buffer and size 3, two characters fit and
// the result is "Of" plus the NUL. A size below 1 leaves the buffer untouched, and without a size
// the buffer must hold the whole text.
void UValue::getTextSized(char* buffer, int32_t* size) {
  CmText text;
  getText(text);
  const int32_t length = text.length();
  if (!buffer) {
    if (size) *size = length + 1;
    return;
  }
  if (!size) {
    std::memcpy(buffer, text.text(), size_t(length) + 1);
    return;
  }
  if (*size < 1) return;
  int32_t n = length < *size - 1 ? length : *size - 1;
  std::memcpy(buffer, text.text(), size_t(n));
  buffer[n] = 0;
}

void UValue::setTextUpdating(const char* text, bool update) {
  if (!text) return;
  if (update) {
    setText(text);
    return;
  }
  CmObject* target = target_;
  // setText() ends in a write that would update the target, so the target is hidden meanwhile.
  // Dependants still hear of the change.
  target_ = nullptr;
  setText(text);
  // A target installed while the text was being set is kept.
  if (!target_) target_ = target;
}

void UValue::setValueUpdating(int32_t value, bool update) {
  setValue(value);
  if (update) notifyTarget();
}

float UValue::getNormalized() {
  int32_t low = getMin(), high = getMax();
  // An empty range would divide by zero. Otherwise 15 in 10..20 gives 5 / 10 = 0.5.
  if (high == low) return 0.f;
  return float(getValue() - low) / float(high - low);
}

void UValue::setNormalizedUpdating(float position, bool update) {
  setNormalized(position);
  if (update) notifyTarget();
}

// True means that a default exists, even if the value already had it; in that case neither an edit
// nor a target update is sent.
bool UValue::resetToDefault() {
  int32_t value = 0;
  if (!getDefault(value)) return false;
  if (value == getValue()) return true;
  bool bracketed = isEditBracketed();
  if (bracketed) beginEdit();
  writeValue(value);
  if (bracketed) endEdit();
  return true;
}

// Adding a half before truncating rounds positive numbers: 2.6 becomes 3.1 and then 3, 2.4 becomes
// 2.9 and then 2.
void UValue::setDefaultFloat(float value) { setDefault(int32_t(std::trunc(value + 0.5f))); }

bool UValue::getDefaultFloat(float& value) {
  int32_t v = 0;
  if (!getDefault(v)) return false;
  value = float(v);
  return true;
}

bool UValue::getFlagOfType(int32_t type) {
  if (type == 1) return isEditBracketed();
  if (type == 2) return flags_ & kComponentFlag;
  return false;
}

void UValue::setFlagOfType(int32_t type, bool on) {
  if (type == 1)
    setEditBracketed(on);
  else if (type == 2)
    setFlag(kComponentFlag, on);
}

// ---- UPlugTarget

void UPlugTarget::update(CmObject* sender, int32_t) {
  // The kind is checked before the downcast because update() accepts any sender. The component
  // gets the interface without an added reference.
  if (!target_ || !sender || !sender->isKindOf("UValue")) return;
  auto* value = static_cast<UValue*>(sender);
  target_->valueChanged(value->getInterface(), value->getTag());
}

// Returns 1 for the two edit messages even if no listener takes them, and 0 for other names.
int UPlugTarget::notify(FMessage& message) {
  bool begin = message.isName("BeginEdit");
  if (!begin && !message.isName("EndEdit")) return 0;
  CmObject* object = message.getObject("Value");
  if (!target_ || !object || !object->isKindOf("UValue")) return 1;
  void* listener = nullptr;
  if (target_->queryInterface(IValueEditListener::kIid, &listener) == kResultOk && listener) {
    auto* edit = static_cast<IValueEditListener*>(listener);
    IValue* value = static_cast<UValue*>(object)->getInterface();
    if (begin)
      edit->beginEdit(value);
    else
      edit->endEdit(value);
    edit->releaseThunk();
  }
  return 1;
}

// ---- helpers

bool getNormalizedDefault(IValue* value, float& position) {
  if (!value) return false;
  float def = 0;
  if (!value->getDefaultFloat(&def)) return false;
  float low = value->getFloatMin(), high = value->getFloatMax();
  // An empty range has no positions, so position stays untouched. A default of 5 in 0..20 gives
  // 0.25.
  if (high == low) return false;
  position = (def - low) / (high - low);
  return true;
}

void getYesNoText(const UValue& value, CmTextBase& text) {
  text.assign(translateText((value.getFlags() & UValue::kSwitchState) ? "Yes" : "No"));
}

IValue* getValueInterface(UValue* value) {
  if (!value) return nullptr;
  if (FUnknown* wrapper = createWrapper(value)) {
    void* answer = nullptr;
    FResult result = wrapper->queryInterface(IValue::kIid2, &answer);
    // The wrapper's own reference is no longer needed; a successful answer carries the one meant
    // for the caller.
    wrapper->releaseThunk();
    if (result == kResultOk && answer) return static_cast<IValue*>(answer);
  }
  // Matches the reference a wrapper's answer would carry, so the caller releases once in either
  // case.
  value->addRef();
  return value->getInterface();
}

UValue* valueOfInterface(IValue* value) {
  if (!value) return nullptr;
  void* object = nullptr;
  if (value->queryInterface(FUID(), &object) != kResultOk || !object) return nullptr;
  auto* cm = static_cast<CmObject*>(object);
  return cm->isKindOf("UValue") ? static_cast<UValue*>(cm) : nullptr;
}
