// UColorSet: a named, ordered list of named colours (0x00RRGGBB) with a default set to return
// to, stored in binary archives and attribute sets; a skin overrides an entry's colour through
// the scheme colour "ColorSet.<set>.<index>.<entry>" (untranslated names).
#pragma once

#include <cstdint>
#include <vector>

#include "framework/base/Object.h"
#include "framework/base/Text.h"
#include "framework/views/Colors.h"

class UColorSet : public CmObject {
  CM_CLASS(UColorSet, CmObject)
 public:
  enum Flag : uint16_t {
    kFixedSize = 0x1,       // the editor must not grow or shrink the set
    kColorsChanged = 0x2,
    kEntriesChanged = 0x4,  // added, removed or reordered
    kNameChanged = 0x8,
    kDeferred = 0x10,       // change bits collect until setDeferred(false)
  };
  static constexpr uint16_t kChangeBits = kColorsChanged | kEntriesChanged | kNameChanged;

  // Null: no name. Every list empty, flags 0.
  explicit UColorSet(const char* name = nullptr);
  UColorSet(const UColorSet& other);
  UColorSet& operator=(const UColorSet&) = delete;
  CmObject* clone() const override { return new UColorSet(*this); }

  const char* getName() const { return name_.text(); }
  int32_t getCount() const { return int32_t(colors_.size()); }
  // The last entry whose name equals (default text comparison); index -1 and false when none.
  bool indexOf(const char* name, int32_t& index) const;
  // The entry's colour, or predefined colour 1 out of range. Lent: the next call overwrites it.
  const UColor& getColor(int32_t index) const;
  const UColor& getColorByName(const char* name) const;
  // The entry's name, or "Index out of range!". Lent until the entry changes.
  const char* getColorName(int32_t index) const;
  // The first entry of an equal colour, or -1.
  int32_t indexOfColor(const UColor& colour) const;
  uint32_t getColorValue(int32_t index) const;  // 0 out of range
  int32_t getDefaultCount() const { return int32_t(defaultColors_.size()); }
  uint16_t getFlags() const { return flags_; }
  bool isFixedSize() const { return (flags_ & kFixedSize) != 0; }
  void setFixedSize(bool fixed);

  void setName(const char* name);
  void setColor(int32_t index, const UColor& colour);
  void setColorByName(const char* name, const UColor& colour);
  // Records and notifies a colour change even when the index is out of range.
  void setColorName(int32_t index, const char* name);
  // Out of range: appended. A skin colour of the override key replaces the colour.
  void insertColor(const char* name, const UColor& colour, int32_t index);
  void removeAt(int32_t index);
  void removeAll();  // one notification
  void saveAsDefault();  // no notification
  // Same count: rewritten in place; else rebuilt through insertColor. One notification.
  void restoreDefaults();
  // amount on the 0..255 scale; results stop at 0 and 255.
  void increaseSaturation(int amount);
  void decreaseSaturation(int amount);
  void increaseLightness(int amount);
  void decreaseLightness(int amount);
  // false ends a deferral with one notification when anything changed meanwhile.
  void setDeferred(bool deferred);

  // Name, count, entries (name, uint32 colour), default count, defaults, bool fixed size. A read
  // stops at the first entry that fails and keeps what it read.
  bool writeBinary(FObjectArchive& archive) override;
  bool readBinary(FObjectArchive& archive) override;
  // "SetName", "Set" and "DefSet" (sets of "Name" and "Color"), "FixedSize" 1 when fixed.
  bool storeState(FAttributeStore& attributes) override;
  bool restoreState(FAttributeStore& attributes) override;

  // The key of the skin override (names as given; insertColor maps them back first).
  static void overrideKey(const char* setName, int32_t index, const char* entryName,
                          CmTextBase& out);

 private:
  void notifyChange(uint16_t bit);
  bool inside(int32_t index) const { return index >= 0 && index < getCount(); }
  void clearDefaults();
  // An entry read from a stored form: appended through insertColor, or to the defaults as is.
  void appendRead(const CmText& name, uint32_t colour, bool toDefaults);
  enum class Hls { kSaturation, kLightness };
  void adjust(Hls component, int amount);

  CmText name_;
  std::vector<uint32_t> colors_;
  std::vector<CmText> names_;
  std::vector<uint32_t> defaultColors_;
  std::vector<CmText> defaultNames_;
  uint16_t flags_ = 0;
  mutable UColor lookup_;  // what getColor lends
};
