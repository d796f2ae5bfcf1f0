// UAbstractPalette: indexed colours (0x00RRGGBB, matched on all 32 bits). UPalette: the screen
// palette of a display with 256 colours or fewer, handing out entries with use counts and
// keeping a Win32 logical palette. UDibPalette: the plain colour table of an 8-bit bitmap.
#pragma once

#include <windows.h>

#include <cstdint>

#include "framework/base/Object.h"

class UColor;

class UAbstractPalette : public CmObject {
  CM_CLASS(UAbstractPalette, CmObject)
 public:
  virtual void realize() = 0;
  virtual HPALETTE getHandle() = 0;
  virtual int32_t getColorCount() const = 0;
  virtual int32_t getUsedCount() const = 0;
  virtual bool getColor(int32_t index, UColor& colour) const = 0;
  virtual uint32_t getColorValue(int32_t index) const = 0;
  virtual int32_t findColor(uint32_t value) const = 0;
  virtual int32_t allocateColor(uint32_t value) = 0;
  virtual int32_t releaseColor(uint32_t value) = 0;
  virtual void setColor(uint32_t value, int32_t index) = 0;
  virtual void setColorAndUse(uint32_t value, int32_t index, int32_t uses) = 0;
  virtual int32_t getUseCount(int32_t index) const = 0;
  virtual int32_t addUse(int32_t index) = 0;
  virtual int32_t releaseUse(int32_t index) = 0;

 protected:
  // Same colour list for both kinds: first index holding exactly the value, else -1.
  static int32_t findIn(const uint32_t* colours, int32_t count, uint32_t value);
};

class UPalette : public UAbstractPalette {
  CM_CLASS(UPalette, UAbstractPalette)
 public:
  // Entries 0..9 and 246..255 are the system's static colours and never handed out.
  static constexpr int32_t kFirstFree = 10;
  static constexpr int32_t kLastFree = 245;

  UPalette() : UPalette(256) {}
  explicit UPalette(int32_t count);
  ~UPalette() override;
  UPalette(const UPalette&) = delete;
  UPalette& operator=(const UPalette&) = delete;

  void realize() override;
  HPALETTE getHandle() override;
  int32_t getColorCount() const override { return count_; }
  int32_t getUsedCount() const override;
  // Fills nothing: the screen palette's entries are not handed out as colours.
  bool getColor(int32_t, UColor&) const override { return true; }
  uint32_t getColorValue(int32_t index) const override;
  int32_t findColor(uint32_t value) const override { return findIn(colours_, count_, value); }
  int32_t allocateColor(uint32_t value) override;
  int32_t releaseColor(uint32_t value) override { return releaseUse(findColor(value)); }
  void setColor(uint32_t value, int32_t index) override;
  void setColorAndUse(uint32_t value, int32_t index, int32_t uses) override;
  int32_t getUseCount(int32_t index) const override;
  int32_t addUse(int32_t index) override;
  int32_t releaseUse(int32_t index) override;
  bool isDirty() const { return dirty_; }

 private:
  bool inside(int32_t index) const { return index >= 0 && index < count_; }
  void store(uint32_t value, int32_t index);

  uint32_t* colours_ = nullptr;
  int32_t* uses_ = nullptr;
  int32_t count_ = 0;
  bool dirty_ = true;
  HPALETTE handle_ = nullptr;
};

class UDibPalette : public UAbstractPalette {
  CM_CLASS(UDibPalette, UAbstractPalette)
 public:
  UDibPalette() = default;
  explicit UDibPalette(int32_t count);  // all colours 0
  UDibPalette(const UDibPalette& other);
  UDibPalette& operator=(const UDibPalette&) = delete;
  ~UDibPalette() override;
  CmObject* clone() const override { return new UDibPalette(*this); }

  // Answers the index.
  int32_t setColorValue(int32_t index, uint32_t value);

  void realize() override {}
  HPALETTE getHandle() override { return nullptr; }
  int32_t getColorCount() const override { return count_; }
  int32_t getUsedCount() const override { return count_; }
  bool getColor(int32_t index, UColor& colour) const override;
  uint32_t getColorValue(int32_t index) const override;
  int32_t findColor(uint32_t value) const override { return findIn(colours_, count_, value); }
  int32_t allocateColor(uint32_t) override { return -1; }
  int32_t releaseColor(uint32_t) override { return -1; }
  void setColor(uint32_t, int32_t) override {}
  void setColorAndUse(uint32_t, int32_t, int32_t) override {}
  int32_t getUseCount(int32_t) const override { return 0; }
  int32_t addUse(int32_t) override { return 0; }
  int32_t releaseUse(int32_t) override { return 0; }

 private:
  uint32_t* colours_ = nullptr;
  int32_t count_ = 0;
};
