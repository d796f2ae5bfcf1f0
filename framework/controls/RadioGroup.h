// URadioGroup: a control whose sub-view controls are the members and whose value is the index
// of the member that is on. URadioValueGroup: the same for values held by program code, with an
// index value reachable by name.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "framework/controls/Control.h"
#include "framework/views/values/Handler.h"

class UStringListValue;

class URadioGroup : public UControl {
  CM_CLASS(URadioGroup, UControl)
 public:
  // The maximum becomes member count − 1 when attached to a window instead of growing.
  static constexpr int32_t kMaximumAtAttach = 0x1;

  URadioGroup();
  URadioGroup(const URect& rect, const char* name, UValue* value, int32_t options);
  // Shares the member list (not registered with the copy) and the options.
  URadioGroup(const URadioGroup& other);
  ~URadioGroup() override;
  CmObject* clone() const override { return new URadioGroup(*this); }

  void update(CmObject* sender, int32_t hint) override { onValueChanged(sender, hint); }
  using UControl::update;
  using UView::addSubView;
  bool addSubView(UView* view) override;
  bool attachedToWindow(UView* parent) override;

  UControl* getControl(int index) const;
  UControl* findControlByTag(int32_t tag) const;
  int countMembers() const { return int(members_.size()); }
  UValue* getMember(int index) const;  // lent
  int32_t getOptions() const { return options_; }

 private:
  void onValueChanged(CmObject* sender, int32_t hint);
  int indexOfMember(const CmObject* value) const;
  // Every member but the one at keep goes to its minimum (its target not told).
  void othersOff(int keep);

  std::vector<UValue*> members_;  // not counted
  std::unordered_map<const CmObject*, int> positions_;  // of members_, for large groups
  std::vector<int> lit_;  // the positions of members that may be on, so that large groups stay fast
  int32_t options_ = 0;
};

class URadioValueGroup : public CmObject, public UHandlerBase {
  CM_CLASS(URadioValueGroup, CmObject)
 public:
  static constexpr int32_t kIndexTag = 100;

  URadioValueGroup();
  // Takes its own reference to each member and to the index value.
  URadioValueGroup(const URadioValueGroup& other);
  ~URadioValueGroup() override;
  CmObject* clone() const override { return new URadioValueGroup(*this); }

  void update(CmObject* sender, int32_t hint) override;
  // Appends the value (one reference taken) and its name (empty: its position); answers it.
  UValue* addValue(UValue* value, const char* name);
  // "index": the index value; a decimal position: that member; else null. Lent.
  CmObject* getObject(const char* name);
  UStringListValue* getIndexValue() const { return index_; }  // lent
  int countMembers() const { return int(members_.size()); }

  // The lookup by name for skins and controllers.
  CmObject* getObject() override { return this; }
  UValue* findValue(const char* name) override;

 private:
  int indexOfMember(const CmObject* value) const;
  UValue* memberAt(int index) const;

  std::vector<UValue*> members_;  // one reference each
  UStringListValue* index_ = nullptr;
};
