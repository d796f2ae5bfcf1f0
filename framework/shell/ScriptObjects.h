// The objects UI scripts see: the global objects "port", "scheme", "skin", "alert", "console",
// "view" and "theApp", the classes scripts construct ("Bitmap", "Rect", "Timer"), and
// UGraphicsView, a view drawn by a script. Every object answers the engine through
// FScriptInterface: 0 handled, 1 not handled.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "framework/base/Ref.h"
#include "framework/shell/ScriptEngine.h"
#include "framework/views/Colors.h"
#include "framework/views/Geometry.h"
#include "framework/views/View.h"

class UBitmap;
class UDrawPort;
class UTimer;

// A value as a 32-bit integer: saturated at the int32 limits, NaN as 0.
int32_t scriptInt32Of(const FVariantValue& value);
// The value's text when it is a text and not empty, else null.
const char* scriptTextOf(const FVariantValue& value);
// Colour numbers are 0x00BBGGRR.
uint32_t packScriptColor(const UColor& colour);
UColor unpackScriptColor(int64_t number);

class USDrawDevice : public FScriptObject {
  CM_CLASS(USDrawDevice, FScriptObject)
 public:
  USDrawDevice() = default;
  // The copy has no draw port of its own (a port belongs to one run).
  USDrawDevice(const USDrawDevice& other) : FScriptObject(other) {}
  ~USDrawDevice() override;
  CmObject* clone() const override { return new USDrawDevice(*this); }

  const FScriptClassInfo* FW_COMCALL getClassInfo() override;
  FResult FW_COMCALL invoke(int32_t index, FScriptArgs* args, FVariantValue* result) override;

  // Null clears; the old port is released.
  void setDrawPort(CmRef<UDrawPort> port);
  UDrawPort* getDrawPort() const { return port_; }

 private:
  UDrawPort* port_ = nullptr;
};

class USView : public FScriptObject {
  CM_CLASS(USView, FScriptObject)
 public:
  USView() = default;
  USView(const USView& other) : FScriptObject(other), view_(other.view_) {}
  CmObject* clone() const override { return new USView(*this); }

  const FScriptClassInfo* FW_COMCALL getClassInfo() override;
  FResult FW_COMCALL setProperty(int32_t index, const FVariantValue* value) override;
  FResult FW_COMCALL getProperty(int32_t index, FVariantValue* result) override;

  // Not counted.
  void setView(UView* view) { view_ = view; }
  UView* getView() const { return view_; }

 private:
  UView* view_ = nullptr;
};

class USScheme : public FScriptObject {
  CM_CLASS(USScheme, FScriptObject)
 public:
  USScheme() = default;
  USScheme(const USScheme& other) : FScriptObject(other) {}
  CmObject* clone() const override { return new USScheme(*this); }

  const FScriptClassInfo* FW_COMCALL getClassInfo() override;
  FResult FW_COMCALL getProperty(int32_t index, FVariantValue* result) override;
  FResult FW_COMCALL invoke(int32_t index, FScriptArgs* args, FVariantValue* result) override;
};

class USBitmap;

class USSkin : public FScriptObject {
  CM_CLASS(USSkin, FScriptObject)
 public:
  USSkin() = default;
  // The copy holds its own references to the cached wrappers.
  USSkin(const USSkin& other);
  ~USSkin() override;
  CmObject* clone() const override { return new USSkin(*this); }

  const FScriptClassInfo* FW_COMCALL getClassInfo() override;
  FResult FW_COMCALL invoke(int32_t index, FScriptArgs* args, FVariantValue* result) override;

  int countCached() const { return int(cache_.size()); }

 private:
  std::map<std::string, USBitmap*> cache_;  // owned references
};

class USAlert : public FScriptObject {
  CM_CLASS(USAlert, FScriptObject)
 public:
  USAlert() = default;
  USAlert(const USAlert& other) : FScriptObject(other) {}
  CmObject* clone() const override { return new USAlert(*this); }

  const FScriptClassInfo* FW_COMCALL getClassInfo() override;
  FResult FW_COMCALL invoke(int32_t index, FScriptArgs* args, FVariantValue* result) override;
};

class USConsole : public FScriptObject {
  CM_CLASS(USConsole, FScriptObject)
 public:
  // The context is not counted.
  explicit USConsole(FScriptContext* context = nullptr) : context_(context) {}
  USConsole(const USConsole& other) : FScriptObject(other), context_(other.context_) {}
  CmObject* clone() const override { return new USConsole(*this); }

  const FScriptClassInfo* FW_COMCALL getClassInfo() override;
  FResult FW_COMCALL invoke(int32_t index, FScriptArgs* args, FVariantValue* result) override;

 private:
  FScriptContext* context_;
};

class USApplication : public FScriptObject {
  CM_CLASS(USApplication, FScriptObject)
 public:
  USApplication() = default;
  USApplication(const USApplication& other) : FScriptObject(other) {}
  CmObject* clone() const override { return new USApplication(*this); }

  const FScriptClassInfo* FW_COMCALL getClassInfo() override;
  FResult FW_COMCALL getProperty(int32_t index, FVariantValue* result) override;
  FResult FW_COMCALL invoke(int32_t index, FScriptArgs* args, FVariantValue* result) override;
};

class USBitmap : public FScriptObject {
  CM_CLASS(USBitmap, FScriptObject)
 public:
  static constexpr int32_t kMaxSide = 16384;

  // Takes its own reference to the bitmap (null allowed).
  explicit USBitmap(UBitmap* bitmap = nullptr);
  USBitmap(const USBitmap& other);
  ~USBitmap() override;
  CmObject* clone() const override { return new USBitmap(*this); }

  const FScriptClassInfo* FW_COMCALL getClassInfo() override;
  FResult FW_COMCALL getProperty(int32_t index, FVariantValue* result) override;
  FResult FW_COMCALL invoke(int32_t index, FScriptArgs* args, FVariantValue* result) override;

  UBitmap* getBitmap() const { return bitmap_; }
  // Wrappers alive in the process.
  static int liveCount();

 private:
  UBitmap* bitmap_ = nullptr;
};

class USRect : public FScriptObject {
  CM_CLASS(USRect, FScriptObject)
 public:
  USRect() = default;
  explicit USRect(const URect& rect) : rect_(rect) {}
  USRect(const USRect& other) : FScriptObject(other), rect_(other.rect_) {}
  CmObject* clone() const override { return new USRect(*this); }

  const FScriptClassInfo* FW_COMCALL getClassInfo() override;
  FResult FW_COMCALL setProperty(int32_t index, const FVariantValue* value) override;
  FResult FW_COMCALL getProperty(int32_t index, FVariantValue* result) override;
  FResult FW_COMCALL invoke(int32_t index, FScriptArgs* args, FVariantValue* result) override;

  const URect& getRect() const { return rect_; }

 private:
  URect rect_;
};

class USTimer : public FScriptObject {
  CM_CLASS(USTimer, FScriptObject)
 public:
  static constexpr int32_t kDefaultPeriod = 100;

  // The context is not counted.
  explicit USTimer(FScriptContext* context = nullptr) : context_(context) { ++liveTimers(); }
  // The copy has the period and handler; it does not run.
  USTimer(const USTimer& other);
  ~USTimer() override;  // stops a running timer
  CmObject* clone() const override { return new USTimer(*this); }

  const FScriptClassInfo* FW_COMCALL getClassInfo() override;
  FResult FW_COMCALL setProperty(int32_t index, const FVariantValue* value) override;
  FResult FW_COMCALL getProperty(int32_t index, FVariantValue* result) override;
  FResult FW_COMCALL invoke(int32_t index, FScriptArgs* args, FVariantValue* result) override;
  // "Timer": calls the handler; a failed call or a result other than a non-zero integer stops.
  int notify(FMessage& message) override;

  int32_t getPeriod() const { return period_; }
  int32_t getHandler() const { return handler_; }
  void setHandler(int32_t handler) { handler_ = handler; }
  // The controller's record while running, else null.
  UTimer* getTimerRecord() const { return timer_; }
  void kill();
  static int liveCount() { return liveTimers(); }

 private:
  static int& liveTimers();

  FScriptContext* context_;
  int32_t period_ = kDefaultPeriod;
  int32_t handler_ = 0;  // engine function handle, 0 = none
  UTimer* timer_ = nullptr;
};

class UGraphicsView : public UView {
  CM_CLASS(UGraphicsView, UView)
 public:
  UGraphicsView() = default;
  // Holds one reference to the script (a UIScript; null allowed).
  UGraphicsView(const URect& frame, const char* name, CmObject* script);
  UGraphicsView(const UGraphicsView& other);
  ~UGraphicsView() override;
  CmObject* clone() const override { return new UGraphicsView(*this); }

  // Runs the script with this view bound, then draws the sub-views.
  bool draw(const URect& updateRect) override;
  CmObject* getScript() const { return script_; }

 private:
  CmObject* script_ = nullptr;
};

// The class descriptions scripts construct, handed to the engine's registerClass.
const FScriptClassInfo* getBitmapScriptClass();
const FScriptClassInfo* getRectScriptClass();
const FScriptClassInfo* getTimerScriptClass();

// Registers the script objects' class records, installs them as the UI script context's globals
// and registers the "UGraphicsView" creator. Repeating the call changes nothing.
void registerScriptObjectClasses();
