/*
 * Provides values that stand in for another value, and a helper that finds list rows by typed
 * letters. A proxy holds a counted reference to its source behind a lock; forwarded calls take a
 * temporary reference first, so another thread may swap the source while a call is running.
 * Changes travel the other way: the proxy is a dependent of its source and passes notifications on
 * under its own name. An alias keeps a target of its own instead of following the source's, and a
 * selector picks its source from a list by an index value. UKeySelector is independent of these
 * and works on a list interface.
 */
#include "framework/controls/ValueProxy.h"

#include <windows.h>

#include <atomic>
#include <cstring>

#include "framework/base/MetaClass.h"
#include "framework/base/Text.h"
#include "framework/io/Message.h"
#include "framework/views/values/ValueKinds.h"

CM_REGISTER_CLASS(UValueProxy, UValue, 0);
CM_REGISTER_CLASS(UAliasValue, UValueProxy, 0);
CM_REGISTER_CLASS(UValueSelector, UValueProxy, 0);
CM_REGISTER_CLASS(UKeySelector, CmObject, 0);

namespace {

// Set during static initialisation, so the thread that loads this module counts as the UI thread.
const DWORD gStartThread = GetCurrentThreadId();
std::atomic<UIdleReceivers*> gIdleReceivers{nullptr};

struct LockScope {
  explicit LockScope(FLock& lock) : lock(lock) { lock.enter(); }
  ~LockScope() { lock.leave(); }
  FLock& lock;
};

// A source reached by one forwarded call, released when the call is done.
class HeldSource {
 public:
  // Takes over a reference without adding one, so pass it only a pointer that already carries one,
  // as acquireSource returns.
  explicit HeldSource(UValue* value) : value_(value) {}
  ~HeldSource() {
    if (value_) value_->release();
  }
  HeldSource(const HeldSource&) = delete;
  HeldSource& operator=(const HeldSource&) = delete;
  explicit operator bool() const { return value_ != nullptr; }
  UValue* operator->() const { return value_; }
  UValue* get() const { return value_; }

 private:
  UValue* value_;
};

}  // namespace

// ---- UValueProxy

bool UValueProxy::isUiThread() { return GetCurrentThreadId() == gStartThread; }

// A virtual call made here runs this class's setSource even for a derived object. That is why
// UAliasValue passes null to this constructor and sets the source in its own.
UValueProxy::UValueProxy(UValue* source) : sourceLock_("UValueProxy") {
  tag_ = -1;
  setSource(source);
}

UValueProxy::UValueProxy(const UValueProxy& other) : UValue(other), sourceLock_("UValueProxy") {
  HeldSource source(other.acquireSource());
  setSource(source.get());
}

UValueProxy::~UValueProxy() { setSource(nullptr); }

// The reference is added inside the lock; otherwise another thread could swap out and release the
// source between the read and the addRef. The caller has to release the result.
UValue* UValueProxy::acquireSource() const {
  LockScope scope(sourceLock_);
  if (source_) source_->addRef();
  return source_;
}

// Only swaps the pointer and counts nothing. The caller releases the old source after the lock is
// left, so foreign code does not run under it.
UValue* UValueProxy::exchangeSource(UValue* source) {
  LockScope scope(sourceLock_);
  UValue* old = source_;
  source_ = source;
  return old;
}

// Returns a borrowed pointer, fit for comparing identity. To call the source from code that may
// race with a swap, use acquireSource.
UValue* UValueProxy::getSource() const {
  LockScope scope(sourceLock_);
  return source_;
}

// Follows nested proxies down to the real value. For A on B on V the answer is V; if B has no
// source, it is B itself.
UValue* UValueProxy::getFinalSource() const {
  UValue* source = getSource();
  while (source && source->isKindOf("UValueProxy")) {
    UValue* inner = static_cast<UValueProxy*>(source)->getSource();
    if (!inner) break;
    source = inner;
  }
  return source;
}

// The qualified call on the UI thread notifies directly, past any override; other threads go
// through the virtual changed().
void UValueProxy::announceChange() {
  if (isUiThread())
    CmObject::changed(kHintChanged);
  else
    changed(kHintChanged);
}

// Copies the source's target and tag, and returns false when they already agree, so that setting
// the same source again announces nothing.
bool UValueProxy::followSourceTarget(UValue* source) {
  LockScope scope(sourceLock_);
  if (source->getTargetObject() == target_ && source->getTag() == tag_) return false;
  UValue::setTarget(source->getTargetObject(), source->getTag(), false);
  return true;
}

void UValueProxy::setSource(UValue* source) {
  if (source && source == getSource()) {
    if (followSourceTarget(source)) announceChange();
    return;
  }
  if (!source && !getSource()) return;
  // The new source is referenced before the old one is let go. Once the pointer is exchanged,
  // update() ignores late messages from the old source, because the sender no longer matches.
  if (source) source->addRef();
  UValue* old = exchangeSource(source);
  if (old) old->removeDependent(this);
  {
    LockScope scope(sourceLock_);
    UValue::setTarget(nullptr, 0, false);
  }
  if (old) old->release();
  if (source) {
    source->addDependent(this);
    followSourceTarget(source);
  }
  announceChange();
}

void UValueProxy::setSourceTarget(CmObject* target, int32_t tag) {
  {
    LockScope scope(sourceLock_);
    UValue::setTarget(target, tag, false);
  }
  HeldSource source(acquireSource());
  if (source) source->setTarget(target, tag, false);
  CmObject::changed(kHintChanged);
}

FResult UValueProxy::queryValueInterface(const FUID& id, void** object) {
  if (!object) return kNoInterface;
  // The basic value interfaces are answered by the proxy itself, so a client that holds one stays
  // connected when the source changes. Other interfaces come from the current source, and without
  // one the result is null.
  if (id == IValue::kIid || id == IValue::kIid2 || id == IValue::kIid3 || id == FUID() ||
      id == kIUnknownId)
    return UValue::queryValueInterface(id, object);
  HeldSource source(acquireSource());
  *object = nullptr;
  return source ? source->queryInterface(id, object) : kNoInterface;
}

void UValueProxy::update(CmObject* sender, int32_t hint) {
  if (!sender || sender != getSource()) return;
  if (hint == kHintDestroyed) {
    setSource(nullptr);
    return;
  }
  // The target is brought up to date before dependents hear of the change, so they find the new
  // target when they ask.
  followSourceTarget(static_cast<UValue*>(sender));
  CmObject::changed(hint);
}

void UValueProxy::setTag(int32_t tag) {
  tag_ = tag;
  HeldSource source(acquireSource());
  if (source) source->setTag(tag);
}

// Declares a local named source, so it can be used once per function body. Without a source the
// call is dropped silently.
#define FORWARD(call)                   \
  HeldSource source(acquireSource()); \
  if (source) source->call

void UValueProxy::setValue(int32_t value) { FORWARD(setValue(value)); }
void UValueProxy::setMin(int32_t value) { FORWARD(setMin(value)); }
void UValueProxy::setMax(int32_t value) { FORWARD(setMax(value)); }
void UValueProxy::setNormalized(float position) { FORWARD(setNormalized(position)); }
void UValueProxy::decrement() { FORWARD(decrement()); }
void UValueProxy::increment() { FORWARD(increment()); }
void UValueProxy::assign(const UValue& other) { FORWARD(assign(other)); }
void UValueProxy::notifyTarget() { FORWARD(notifyTarget()); }
void UValueProxy::beginEdit() { FORWARD(beginEdit()); }
void UValueProxy::endEdit() { FORWARD(endEdit()); }
void UValueProxy::setEditBracketed(bool on) { FORWARD(setEditBracketed(on)); }
void UValueProxy::setStepExact(bool on) { FORWARD(setStepExact(on)); }
void UValueProxy::setEditingFlag(bool on) { FORWARD(setEditingFlag(on)); }
void UValueProxy::getText(CmTextBase& text) { FORWARD(getText(text)); }
void UValueProxy::getTextLimited(CmTextBase& text, int32_t n) { FORWARD(getTextLimited(text, n)); }
void UValueProxy::setStyle(int style) { FORWARD(setStyle(style)); }
void UValueProxy::setText(const char* text) { FORWARD(setText(text)); }
void UValueProxy::setEnabled(bool on) { FORWARD(setEnabled(on)); }
void UValueProxy::setFloat(float value, bool update) { FORWARD(setFloat(value, update)); }
void UValueProxy::setFloatMin(float value) { FORWARD(setFloatMin(value)); }
void UValueProxy::setFloatMax(float value) { FORWARD(setFloatMax(value)); }

#undef FORWARD

// The second argument is the answer of a proxy without a source and is evaluated only then. Such a
// proxy reads as disabled with a range of 0 to 1, so a UValueBox showing it ignores clicks.
#define ANSWER(call, without)             \
  HeldSource source(acquireSource());   \
  return source ? source->call : without

int32_t UValueProxy::getValue() const { ANSWER(getValue(), UValue::getValue()); }
int32_t UValueProxy::getMin() const { ANSWER(getMin(), 0); }
int32_t UValueProxy::getMax() const { ANSWER(getMax(), 1); }
int32_t UValueProxy::clamp(int32_t value) const { ANSWER(clamp(value), 0); }
int UValueProxy::getStyle() const { ANSWER(getStyle(), 0); }
bool UValueProxy::getDefault(int32_t& value) const { ANSWER(getDefault(value), false); }
bool UValueProxy::setDefault(int32_t value) { ANSWER(setDefault(value), false); }
bool UValueProxy::isEditBracketed() const { ANSWER(isEditBracketed(), false); }
bool UValueProxy::isEditing() const { ANSWER(isEditing(), false); }
bool UValueProxy::isStepExact() const { ANSWER(isStepExact(), true); }
bool UValueProxy::isEnabled() const { ANSWER(isEnabled(), false); }
float UValueProxy::getFloat() { ANSWER(getFloat(), 0.f); }
float UValueProxy::getFloatMin() { ANSWER(getFloatMin(), 0.f); }
float UValueProxy::getFloatMax() { ANSWER(getFloatMax(), 0.f); }
float UValueProxy::getNormalized() { ANSWER(getNormalized(), 0.f); }
bool UValueProxy::resetToDefault() { ANSWER(resetToDefault(), false); }

#undef ANSWER

void UValueProxy::setNotifying(bool on) {
  {
    HeldSource source(acquireSource());
    if (source) source->setNotifying(on);
  }
  // The proxy keeps the setting as well, so it has one even without a source.
  UValue::setNotifying(on);
}

void UValueProxy::setImmediate(bool on) {
  {
    HeldSource source(acquireSource());
    if (source) source->setImmediate(on);
  }
  UValue::setImmediate(on);
}

void UValueProxy::writeValue(int32_t value) {
  HeldSource source(acquireSource());
  if (!source) return;
  source->writeValue(value);
  // A source without a target cannot inform anyone, so the proxy's own target, such as an alias
  // may have, is told instead.
  if (!source->getTargetObject() && target_) target_->update(this, kHintChanged);
}

void UValueProxy::setNormalizedUpdating(float position, bool update) {
  {
    HeldSource source(acquireSource());
    if (source) source->setNormalized(position);
  }
  if (update) notifyTarget();
}

// ---- UAliasValue

UAliasValue::UAliasValue(UValue* source) : UValueProxy(nullptr) { setSource(source); }

UAliasValue::UAliasValue(const UAliasValue& other) : UValueProxy(nullptr) {
  // The proxy part copied nothing of the other's own target: take it as a copy does.
  UValue::setTarget(other.getTargetObject(), other.getTag(), false);
  // Held until setSource has added its own reference, so the source cannot vanish in between.
  HeldSource source(other.acquireSource());
  setSource(source.get());
}

UAliasValue::~UAliasValue() { setSource(nullptr); }

// Unlike the base version this leaves target and tag alone, so an alias keeps its own target
// through each change of source.
void UAliasValue::setSource(UValue* source) {
  if (source == getSource()) return;
  if (source) source->addRef();
  UValue* old = exchangeSource(source);
  if (old) {
    old->removeDependent(this);
    old->release();
  }
  if (source) source->addDependent(this);
  announceChange();
}

void UAliasValue::setSourceTarget(CmObject* target, int32_t tag) {
  HeldSource source(acquireSource());
  if (source) source->setTarget(target, tag, false);
}

void UAliasValue::update(CmObject* sender, int32_t hint) {
  if (!sender || sender != getSource()) return;
  if (hint == kHintDestroyed)
    setSource(nullptr);
  else
    CmObject::changed(hint);
}

// ---- UValueSelector

UValueSelector::UValueSelector() : UValueProxy(nullptr), index_(new UIntValue(0, 1)) {
  index_->addDependent(this);
}

// The copy shares the index and the values with the original: moving the index switches the source
// of both.
UValueSelector::UValueSelector(const UValueSelector& other)
    : UValueProxy(other), index_(other.index_), values_(other.values_) {
  index_->addRef();
  index_->addDependent(this);
  for (UValue* value : values_) value->addRef();
}

// The index is detached first, so it cannot call update() on a half-destroyed selector. The chosen
// value stays alive through the proxy's own reference until the base destructor drops it.
UValueSelector::~UValueSelector() {
  index_->removeDependent(this);
  index_->release();
  for (UValue* value : values_) value->release();
  values_.clear();
}

void UValueSelector::addValue(UValue* value) {
  if (!value) return;
  value->addRef();
  values_.push_back(value);
  // The index covers the list positions: three values give a maximum of 2. The source is chosen in
  // update(), when the index reports a change.
  index_->setMax(getCount() - 1);
}

void UValueSelector::update(CmObject* sender, int32_t hint) {
  if (sender != index_) {
    UValueProxy::update(sender, hint);
    return;
  }
  if (hint == kHintDestroyed) return;
  int32_t at = index_->getValue();
  // An index outside the list leaves the selector without a source instead of reading past the
  // end.
  setSource(at >= 0 && at < getCount() ? values_[size_t(at)] : nullptr);
}

// ---- UKeySelector

UIdleReceivers* UIdleReceivers::instance() { return gIdleReceivers.load(); }
void UIdleReceivers::install(UIdleReceivers* receivers) { gIdleReceivers.store(receivers); }

UKeySelector::UKeySelector(UTypeAheadSource* source, Clock clock)
    : source_(source), clock_(static_cast<Clock&&>(clock)) {}

// The typed prefix and the idle registration stay with the original; the copy takes only the list
// and the clock.
UKeySelector::UKeySelector(const UKeySelector& other)
    : CmObject(), source_(other.source_), clock_(other.clock_) {}

// The idle receivers keep a plain pointer to this object, so it must sign off before it goes.
UKeySelector::~UKeySelector() { leaveIdle(); }

uint32_t UKeySelector::now() const { return clock_ ? clock_() : uint32_t(GetTickCount()); }

void UKeySelector::joinIdle() {
  if (receivingIdle_) return;
  if (UIdleReceivers* receivers = UIdleReceivers::instance()) receivers->addIdleReceiver(this);
  receivingIdle_ = true;
}

void UKeySelector::leaveIdle() {
  if (!receivingIdle_) return;
  if (UIdleReceivers* receivers = UIdleReceivers::instance()) receivers->removeIdleReceiver(this);
  receivingIdle_ = false;
}

void UKeySelector::reset() {
  leaveIdle();
  prefix_.clear();
  lastKeyTime_ = kIdle;
}

// Extends the typed prefix by one letter and searches the rows for it, wrapping around once. With
// rows Saw, Sine and Square and Saw current, "s" selects Sine and a following "q" finds Square for
// "sq". A letter that matches nothing is not added, so the prefix stays usable.
bool UKeySelector::onKeyDown(char character, uint8_t modifiers) {
  // The unsigned form keeps characters above 0x7F from looking negative and being taken for
  // control codes.
  const unsigned char code = static_cast<unsigned char>(character);
  if (code < 0x20 || code == 0x7F || modifiers || !source_) {
    reset();
    return false;
  }
  const char c = CmTextBase::toLowerChar(character);
  int32_t start = -1;
  void* context = nullptr;
  const char* text = source_->firstTypeAheadText(start, context);
  if (!text) return false;
  int32_t position = start;
  // A new search starts at the next row, so typing a letter moves on from a row that already
  // begins with it. A longer prefix tests the current row first, which may still fit.
  if (prefix_.empty()) {
    text = source_->nextTypeAheadText(position, context);
    if (!text || position == start) {
      source_->selectTypeAheadRow(-1, context);
      return false;
    }
  }
  const size_t length = prefix_.size();
  for (;;) {
    // The length test comes first because text[length] is read next. Comparing the new letter
    // before the prefix rules out most rows cheaply.
    if (std::strlen(text) > length && CmTextBase::toLowerChar(text[length]) == c &&
        (length == 0 || _strnicmp(text, prefix_.c_str(), length) == 0)) {
      if (lastKeyTime_ == kIdle) joinIdle();
      lastKeyTime_ = now();
      prefix_.push_back(c);
      // Passes -1 when the match is the row the search began on, as it also does when nothing was
      // found.
      source_->selectTypeAheadRow(position == start ? -1 : position, context);
      return true;
    }
    text = source_->nextTypeAheadText(position, context);
    if (!text || position == start) break;
  }
  source_->selectTypeAheadRow(-1, context);
  return false;
}

int UKeySelector::notify(FMessage& message) {
  if (!message.isName("Idle")) return 0;
  // Unsigned subtraction gives the right elapsed time even when the tick count has wrapped. Once
  // the pause is longer than kResetMilliseconds, reset() drops the prefix and leaves the idle
  // list.
  if (lastKeyTime_ != kIdle && now() - lastKeyTime_ <= kResetMilliseconds) return 1;
  reset();
  return 1;
}
