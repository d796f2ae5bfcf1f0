// UWindowController: a window's standard commands as values a skin binds to: "window.minimize",
// "window.maximize", "window.close", "window.title" and "window.opacity".
#pragma once

#include "framework/views/values/ControllerBase.h"

class UIntValue;
class UStringValue;
class UWindow;

class UWindowController : public FController {
  CM_CLASS(UWindowController, FController)
 public:
  UWindowController();
  UWindowController(const UWindowController& other);
  ~UWindowController() override;
  UWindowController& operator=(const UWindowController&) = delete;
  CmObject* clone() const override { return new UWindowController(*this); }

  // The value of one of the five names (compared exactly), else null.
  UValue* findValue(const char* name) override;
  // The object whose window is controlled (not counted); its window is found on the desktop.
  void setControlledObject(CmObject* object) { controlled_ = object; }
  CmObject* getControlledObject() const { return controlled_; }
  UWindow* getWindow() const;

  // "MsgWindowMaximized", "MsgWindowSized" and "MsgWindowTitle" set the values; 1 for these.
  int handleMessage(FMessage& message) override;
  int notify(FMessage& message) override { return handleMessage(message); }
  // A change of the minimize, maximize, close or opacity value.
  void update(CmObject* changed, int32_t hint) override;

 private:
  void depend(bool on);

  UValue* minimize_;
  UValue* maximize_;
  UValue* close_;
  UStringValue* title_;
  UIntValue* opacity_;
  CmObject* controlled_ = nullptr;
};
