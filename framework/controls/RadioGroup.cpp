/*
 * Keeps a set of values exclusive, so that switching one on switches the others off, and ties the
 * set to an index value. URadioGroup does this for the values of its sub-controls,
 * URadioValueGroup for values added by hand, with names in a list. Both register as dependants of
 * their members and work in two directions: a member switched on moves the index, and a changed
 * index switches its member on. The echoes die out because a member going off is ignored. A value
 * counts as on when it is not at its minimum.
 */
#include "framework/controls/RadioGroup.h"

#include <cstdio>
#include <cstring>

#include "framework/base/MetaClass.h"
#include "framework/base/String.h"
#include "framework/views/Window.h"
#include "framework/views/values/StringListValue.h"
#include "framework/views/values/ValueKinds.h"
#include "framework/views/values/Value.h"

namespace {

// Switches the value on to its maximum inside an edit bracket, its target told.
void switchOn(UValue* value) {
  // Uses the value's own maximum, so members need not run from 0 to 1.
  value->beginEdit();
  value->setValueUpdating(value->getMax(), true);
  value->endEdit();
}

// Reports a new index to its target inside an edit bracket.
void reportIndex(UValue* value, int32_t index) {
  value->beginEdit();
  value->setValueUpdating(index, true);
  value->endEdit();
}

// The index value of a group given none: told at once (it has no one to tell but the group,
// and queued changes of many groups would pile up), its maximum 0 unless set at attaching.
UValue* ownIndexValue(int32_t options) {
  auto* made = new UIntValue(0, (options & URadioGroup::kMaximumAtAttach) ? UControl::kDefaultMax : 0);
  made->setImmediate(true);
  return made;
}

bool isOn(const UValue* value) { return value->getValue() != value->getMin(); }

int indexIn(const std::vector<UValue*>& members, const CmObject* value) {
  for (size_t i = 0; i < members.size(); ++i)
    if (members[i] && members[i] == value) return int(i);
  return -1;
}

// Every member but the one at keep goes to its minimum, its target not told.
void valuesOff(const std::vector<UValue*>& members, int keep) {
  for (size_t i = 0; i < members.size(); ++i)
    if (int(i) != keep && members[i]) members[i]->setValue(members[i]->getMin());
}

}  // namespace

CM_REGISTER_CLASS(URadioGroup, UControl, 0);
CM_REGISTER_CLASS(URadioValueGroup, CmObject, 0);

// URadioGroup ---------------------------------------------------------------------------------

URadioGroup::URadioGroup() : URadioGroup(URect(), nullptr, nullptr, 0) {}

URadioGroup::URadioGroup(const URect& rect, const char* name, UValue* value, int32_t options)
    : UControl(rect, name, value ? value : ownIndexValue(options)), options_(options) {
  if (!value) {
    // The constructor's value came with a reference from new, and the control took its own.
    getValue()->release();  // the control holds the one it needs
    return;
  }
  // A value with a target keeps the range it came with. Otherwise the maximum starts at 0 and
  // addSubView raises it to the last index, 2 for three members.
  if (!getValue()->getTargetObject() && !(options_ & kMaximumAtAttach)) setMaximum(0);
}

URadioGroup::URadioGroup(const URadioGroup& other)
    : UControl(other),
      members_(other.members_),
      positions_(other.positions_),
      lit_(other.lit_),
      options_(other.options_) {
  // The copy follows the same member values as its source. Slots are null where a value has been
  // destroyed.
  for (UValue* member : members_)
    if (member) member->addDependent(this);
}

URadioGroup::~URadioGroup() {
  for (UValue* member : members_)
    if (member) member->removeDependent(this);
}

int URadioGroup::indexOfMember(const CmObject* value) const {
  const auto found = positions_.find(value);
  return found == positions_.end() ? -1 : found->second;
}

// Resets only the positions noted in lit_, so a large group need not be walked at each change. The
// list is swapped out first because setValue may call back into onValueChanged, which appends to
// lit_. With 0 lit and 2 switched on, lit_ goes from {0, 2} to {2}.
void URadioGroup::othersOff(int keep) {
  std::vector<int> lit;
  lit.swap(lit_);
  for (int position : lit) {
    UValue* member = getMember(position);
    if (position != keep && member) member->setValue(member->getMin());
  }
  lit_.clear();
  if (UValue* kept = getMember(keep))
    if (isOn(kept)) lit_.push_back(keep);
}

UValue* URadioGroup::getMember(int index) const {
  return index >= 0 && index < int(members_.size()) ? members_[size_t(index)] : nullptr;
}

bool URadioGroup::addSubView(UView* view) {
  UValue* member = view && view->isKindOf("UControl") ? static_cast<UControl*>(view)->getValue() : nullptr;
  // Controls that share one value make one member. No reference is taken, so onValueChanged must
  // handle the value's destruction.
  if (member && indexOfMember(member) < 0) {
    member->addDependent(this);
    positions_[member] = int(members_.size());
    members_.push_back(member);
    const int32_t last = int32_t(members_.size()) - 1;
    if (!(options_ & kMaximumAtAttach) && getMaximum() < last) setMaximum(last);
    UValue* group = getValue();
    // With a target, the index decides and the new member is set to match it. Without one, a
    // member that is already on moves the index to itself.
    if (group->getTargetObject())
      member->setValue(last == group->getValue() ? member->getMax() : member->getMin());
    else if (isOn(member))
      group->setValue(last);
    if (isOn(member)) lit_.push_back(last);
    if (!group->isEnabled()) member->setEnabled(false);
  }
  return UControl::addSubView(view);
}

bool URadioGroup::attachedToWindow(UView* parent) {
  // With this option the maximum is set once, when the members are in place: 4 members give 3.
  if (options_ & kMaximumAtAttach) setMaximum(int32_t(members_.size()) - 1);
  return UControl::attachedToWindow(parent);
}

// Counts sub-views that are controls, so the number can differ from a member index when controls
// share a value or have none.
UControl* URadioGroup::getControl(int index) const {
  int seen = 0;
  for (int i = 0; i < getSubViewCount(); ++i) {
    UView* view = getSubView(i);
    if (!view->isKindOf("UControl")) continue;
    if (seen++ == index) return static_cast<UControl*>(view);
  }
  return nullptr;
}

UControl* URadioGroup::findControlByTag(int32_t tag) const {
  for (int i = 0; i < getSubViewCount(); ++i) {
    UView* view = getSubView(i);
    if (view->isKindOf("UControl") && static_cast<UControl*>(view)->getTag() == tag)
      return static_cast<UControl*>(view);
  }
  return nullptr;
}

void URadioGroup::onValueChanged(CmObject* sender, int32_t hint) {
  UValue* group = getValue();
  if (sender != group && sender && sender->isKindOf("UValue")) {
    const int position = indexOfMember(sender);
    if (position < 0) return;
    if (hint == UValue::kHintDestroyed) {
      // The slot stays so that positions do not move; nothing reads the gone value again.
      members_[size_t(position)] = nullptr;
      // The entry must go, as a later value could be created at the same address and would be
      // taken for this member.
      positions_.erase(sender);
      return;
    }
    // Members going off need no answer; this also ends the notifications that othersOff sets off.
    if (!isOn(static_cast<UValue*>(sender))) return;
    // Noted before the index is reported, so that othersOff knows this member while the change
    // passes through the group.
    lit_.push_back(position);
    if (position != group->getValue()) reportIndex(group, position);
    othersOff(position);
    return;
  }
  if (sender != group || hint != UValue::kHintChanged) {
    UControl::onValueChanged(sender, hint);
    return;
  }
  const int32_t index = group->getValue();
  if (UValue* member = getMember(index)) {
    // A disabled member is not switched on, yet the others still go off.
    if (member->getValue() != member->getMax() && member->isEnabled()) switchOn(member);
    othersOff(index);
  }
  // The index value's enabled state carries over to the control and all members, and a group that
  // is disabled gives up the focus.
  const bool enabled = group->isEnabled();
  if (enabled != isEnabled()) {
    setEnabled(enabled);
    for (UValue* member : members_)
      if (member) member->setEnabled(enabled);
  }
  UWindow* window = getWindow();
  if (!enabled && window && window->getFocusView() == this) window->setFocusView(nullptr);
}

// URadioValueGroup ----------------------------------------------------------------------------

URadioValueGroup::URadioValueGroup() : index_(new UStringListValue) { index_->setTarget(this, kIndexTag, false); }

// Shares members and index list with the source, each with a reference of its own. The list's
// target is not changed here.
URadioValueGroup::URadioValueGroup(const URadioValueGroup& other)
    : CmObject(), UHandlerBase(), members_(other.members_), index_(other.index_) {
  for (UValue* member : members_) {
    member->addRef();
    member->addDependent(this);
  }
  index_->addRef();
}

URadioValueGroup::~URadioValueGroup() {
  for (UValue* member : members_) {
    member->removeDependent(this);
    member->release();
  }
  // The list may be shared with a copy, so the target is cleared only when it is this group.
  if (index_->getTargetObject() == this) index_->setTarget(nullptr, kIndexTag, false);
  index_->release();
}

int URadioValueGroup::indexOfMember(const CmObject* value) const { return indexIn(members_, value); }

UValue* URadioValueGroup::memberAt(int index) const {
  return index >= 0 && index < int(members_.size()) ? members_[size_t(index)] : nullptr;
}

UValue* URadioValueGroup::addValue(UValue* value, const char* name) {
  if (!value) return nullptr;
  value->addRef();
  members_.push_back(value);
  value->addDependent(this);
  char number[16];
  // An unnamed value is listed under its position: the third one added becomes "2".
  if (!name || !*name) {
    std::snprintf(number, sizeof number, "%d", int(members_.size()) - 1);
    name = number;
  }
  index_->addString(name);
  return value;
}

CmObject* URadioValueGroup::getObject(const char* name) {
  if (!name) return nullptr;
  if (std::strcmp(name, "index") == 0) return index_;
  int position = 0;
  // Reads a leading number, so "2" gives the third member. Text without one gives null, as does a
  // position out of range.
  if (std::sscanf(name, "%d", &position) != 1) return nullptr;
  return memberAt(position);
}

UValue* URadioValueGroup::findValue(const char* name) {
  CmObject* found = getObject(name);
  return found && found->isKindOf("UValue") ? static_cast<UValue*>(found) : nullptr;
}

void URadioValueGroup::update(CmObject* sender, int32_t hint) {
  if (hint != UValue::kHintChanged || !sender || !sender->isKindOf("UValue")) return;
  if (sender == index_) {
    // The member's own change then comes back here and switches the others off below.
    if (UValue* member = memberAt(index_->getValue())) switchOn(member);
    return;
  }
  const int position = indexOfMember(sender);
  if (position < 0 || !isOn(static_cast<UValue*>(sender))) return;
  // There is no list of lit members here, so every other member is set to its minimum before the
  // index moves.
  valuesOff(members_, position);
  index_->setValue(position);
}
