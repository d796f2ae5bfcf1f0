// UScale: item numbers to pixel offsets along one axis and back (a unit size, a sorted table of
// items with sizes of their own), with a zoom factor edited through a value on a square law.
// UZoomValue: an integer value (0 to 10000) that carries a zoom factor on the same law.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/views/values/ValueKinds.h"

class UScale : public CmObject {
  CM_CLASS(UScale, CmObject)
 public:
  struct SizeEntry {
    int32_t key = 0;  // counts items from 1
    int32_t size = 0;
  };
  enum State : uint16_t { kZoomed = 0x2, kAnnouncingZoom = 0x4 };

  UScale() : UScale(1.0, 0.0, 1.0) {}
  UScale(double zoom, double zoomMin, double zoomMax);
  // The copy takes its own reference to the same zoom value.
  UScale(const UScale& other);
  UScale& operator=(const UScale&) = delete;
  // Clears the zoom value's target when it is this scale.
  ~UScale() override;
  CmObject* clone() const override { return new UScale(*this); }

  bool isEqual(const CmObject* other) const override;
  void afterChanged() override { state_ &= uint16_t(~kAnnouncingZoom); }
  void update(CmObject* sender, int32_t hint) override;
  int notify(FMessage& message) override;

  void setNotifying(bool on) { notifying_ = on; }
  void setEditTarget(CmObject* target) { editTarget_ = target; }  // borrowed
  bool sendsZoomEditBrackets() const;
  void setSendZoomEditBrackets(bool on);
  uint16_t getScaleState() const { return state_; }
  // Multiplies sizes and offsets by the zoom (nothing else switches it).
  void setZoomedGeometry(bool on);

  virtual int32_t getUserWord1() const { return userWord1_; }
  virtual void setUserWord1(int32_t word) { userWord1_ = word; }
  virtual int32_t getUserWord2() const { return userWord2_; }
  virtual void setUserWord2(int32_t word) { userWord2_ = word; }
  virtual void setZoom(double zoom);
  virtual double getZoom() const { return zoom_; }
  // Lends the value and makes this scale its target.
  virtual UIntValue* getZoomValue();
  virtual void setZoomRange(double zoomMin, double zoomMax);
  virtual double getZoomMax() const { return zoomMax_; }
  virtual double getZoomMin() const { return zoomMin_; }
  virtual int32_t getSizeCount() const { return int32_t(sizes_.size()); }
  virtual void setUnitSize(int32_t size);
  virtual int32_t getUnitSize() const;
  virtual int32_t setItemSize(int32_t key, int32_t size, int32_t unused = 0);
  virtual void removeItem(int32_t key);
  virtual void clearSizes();
  // Position 0 to count - 1, in key order; outside it a zero entry.
  virtual int32_t getSizeAt(int32_t position) const;
  virtual bool getOffset(int32_t index, int32_t* out, int32_t unused) const;
  virtual bool getOffset(int32_t index, int32_t* out) const { return getOffset(index, out, 0); }
  // True when the offset lies before the end of the last sized item.
  virtual bool getIndexAt(int32_t offset, int32_t* out) const;
  virtual int32_t toUnzoomed(double value) const;
  virtual int32_t toUnzoomed(int32_t value) const;
  virtual int32_t toZoomed(double value) const;
  virtual int32_t toZoomed(int32_t value) const;

  // Key order; for tests and clients that walk the table.
  const std::vector<SizeEntry>& getSizes() const { return sizes_; }

 private:
  int32_t findKey(int32_t key) const;  // first position with the key, or -1
  int32_t zoomedSize(int64_t size) const;

  std::vector<SizeEntry> sizes_;
  bool notifying_ = false;
  int32_t userWord1_ = 0;
  int32_t userWord2_ = 0;
  int32_t unitSize_ = 20;
  double zoom_ = 1.0;
  double zoomMin_ = 0.0;
  double zoomMax_ = 1.0;
  UIntValue* zoomValue_ = nullptr;  // own reference; this scale is its dependant
  CmObject* editTarget_ = nullptr;  // borrowed
  uint16_t state_ = 0;
};

class UZoomValue : public UIntValue {
  CM_CLASS(UZoomValue, UIntValue)
 public:
  UZoomValue() : UZoomValue(0.0, 1) {}
  UZoomValue(double zoomMin, int32_t zoomMax);
  UZoomValue(const UZoomValue& other) = default;
  CmObject* clone() const override { return new UZoomValue(*this); }

  void setValue(int32_t value) override;
  void setZoom(double zoom);
  double getZoom() const { return zoom_; }
  void setZoomRange(double zoomMin, double zoomMax);
  double getZoomMin() const { return zoomMin_; }
  double getZoomMax() const { return zoomMax_; }

 private:
  double zoom_ = 1.0;
  double zoomMin_;
  double zoomMax_;
};
