// UToolTipCollection: follows the view under the mouse and registers its tooltip with the native
// tooltip control of its window, and passes it to the tooltip displays. UToolTipDisplay: publishes
// the tooltip of the view under the mouse as the string value "tipValue".
#pragma once

#include <cstdint>
#include <vector>

#include "framework/base/Text.h"
#include "framework/views/View.h"

class UStringValue;

class UToolTipDisplayInterface {
 public:
  // point: in the window view's coordinates.
  virtual void showTip(UView* windowView, const UPoint& point, UView* tipView) = 0;
  virtual void hideTip() = 0;

 protected:
  ~UToolTipDisplayInterface() = default;
};

class UToolTipCollection : public CmObject, public UToolTipTracker {
  CM_CLASS(UToolTipCollection, CmObject)
 public:
  enum Flags : uint32_t { kNativeTips = 0x1, kDisplays = 0x2 };

  // The one collection; it installs itself as the views' tooltip tracker.
  static UToolTipCollection& get();

  bool mouseOver(UView* windowView, const UPoint& point) override;
  bool hideCurrentTip() override;
  void viewGone(UView* view) override;
  UView* findTipView(UView* view, const UPoint& point);
  void getTipText(UView* view, const UPoint& point, CmTextBase& out);
  int refreshDisplays(UView* view);
  void addDisplay(UToolTipDisplayInterface* display);
  void removeDisplay(UToolTipDisplayInterface* display);

  UView* getCurrentView() const { return currentView_; }
  const CmText& getCurrentText() const { return currentText_; }
  uint32_t getFlags() const { return flags_; }
  void setFlags(uint32_t flags) { flags_ = flags; }
  int getDisplayCount() const { return int(displays_.size()); }

 private:
  UToolTipCollection();
  ~UToolTipCollection() override;
  void withdraw();

  UView* currentView_ = nullptr;
  CmText currentText_;
  uint32_t flags_ = kNativeTips | kDisplays;
  std::vector<UToolTipDisplayInterface*> displays_;
};

class UToolTipDisplay : public CmObject, public UToolTipDisplayInterface {
  CM_CLASS(UToolTipDisplay, CmObject)
 public:
  // ownerView: when set, only tooltips offered for this window view are followed.
  explicit UToolTipDisplay(UView* ownerView = nullptr);
  // A copy of its own: its own "tipValue" and registration, no tip view, not on the idle list.
  UToolTipDisplay(const UToolTipDisplay& other);
  UToolTipDisplay& operator=(const UToolTipDisplay&) = delete;
  ~UToolTipDisplay() override;
  CmObject* clone() const override { return new UToolTipDisplay(*this); }

  void showTip(UView* windowView, const UPoint& point, UView* tipView) override;
  void hideTip() override;
  // "Idle": follows the cursor.
  int notify(FMessage& message) override;
  void update(CmObject* changed, int32_t hint) override;
  // "tipValue" (exact case), else null.
  virtual UStringValue* findValue(const char* name);
  // point: in the tip view's coordinates.
  virtual void updateTipValue(const UPoint& point);

  UView* getTipView() const { return tipView_; }
  bool isIdleRegistered() const { return idleRegistered_; }
  const UPoint& getLastPoint() const { return lastPoint_; }

 private:
  UView* ownerView_;
  UStringValue* tipValue_;
  UView* tipView_ = nullptr;
  UPoint lastPoint_;
  bool idleRegistered_ = false;
};
