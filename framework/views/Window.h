// UWindow as drawing sees it: the root of a view tree, tied to one native window, whose screen
// device it makes on first use.
#pragma once

#include "framework/views/View.h"

struct HWND__;
using UNativeWindow = HWND__*;

class UWindow : public UView {
  CM_CLASS(UWindow, UView)
 public:
  UWindow(const URect& frame = URect(), const char* name = nullptr);
  ~UWindow() override;

  UWindow* getWindow() const override { return const_cast<UWindow*>(this); }
  bool getWindowOffset(UPoint& /*point*/) const override { return true; }
  // Its own device, else a screen device on the native window, made on first use and kept.
  UPhysicalDrawDevice* getDrawDevice(UPoint& offset) override;
  const UBrush& getBackgroundBrush() const override { return background_; }
  void setBackgroundBrush(const UBrush& brush) { background_ = brush; }
  // Paints the invalid area now (true) or leaves it to the next paint message.
  virtual void paint(bool now);

  UNativeWindow getNativeWindow() const { return native_; }
  void setNativeWindow(UNativeWindow native) { native_ = native; }

 private:
  UNativeWindow native_ = nullptr;
  UPhysicalDrawDevice* screen_ = nullptr;
  UBrush background_;
};
