// UserSampleSlots: what the compound's preset code needs of the user-sample module:
// 27 slots, each with two text parameters (the dry and the ambience file name).
#pragma once

class StringParam;

class UserSampleSlots {
 public:
  static constexpr int kSlotCount = 27;

  virtual ~UserSampleSlots() = default;
  // which: 0 the slot's first parameter, 1 its second. slot below kSlotCount.
  virtual StringParam* getSlotParam(int slot, int which) const = 0;
};
