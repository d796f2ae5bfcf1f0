// URadioGroupControl: one radio button per entry of a list value, or one on/off switch per
// bitmap of a collection, kept in step with the list value's selection.
#pragma once

#include <cstdint>

#include "framework/controls/Control.h"

class UBitmapCollection;
class UStringListValue;

class URadioGroupControl : public UControl {
 public:
  static CmMetaClass kMetaClass;
  static CmObject* newInstance();
  const CmMetaClass* getMetaClass() const override { return &kMetaClass; }
  const char* getClassName() const override { return "URadioGroupControl"; }
  bool isEqualClass(const char* name) const override { return cmNameEquals(name, "URadioGroupControl"); }
  // A view, not a control, to class tests.
  bool isKindOf(const char* name) const override {
    return cmNameEquals(name, "URadioGroupControl") || UView::isKindOf(name);
  }

  static constexpr int32_t kHorizontal = 0x200;

  // Without a value a new integer value 0..1.
  explicit URadioGroupControl(UValue* value = nullptr);
  // flags: 0x200 lays the members out side by side. The collection is not referenced and must
  // outlive the control; without a list value the control is bound to a new empty one.
  URadioGroupControl(const URect& rect, int16_t flags, UStringListValue* listValue,
                     UBitmapCollection* bitmaps);
  // The layout flags and the collection; no members.
  URadioGroupControl(const URadioGroupControl& other);
  ~URadioGroupControl() override;
  CmObject* clone() const override { return new URadioGroupControl(*this); }

  void update(CmObject* sender, int32_t hint) override { onValueChanged(sender, hint); }
  using UControl::update;
  int32_t getLayoutFlags() const { return layout_; }
  UBitmapCollection* getCollection() const { return bitmaps_; }

 private:
  void onValueChanged(CmObject* sender, int32_t hint);
  void build(const URect& rect);

  int32_t layout_ = 0;
  UBitmapCollection* bitmaps_ = nullptr;
};

void registerRadioGroupControl();
