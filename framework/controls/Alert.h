// Alerts: UAlert, the program's message box (icon, wrapped message, one to three buttons flush
// right, an optional "Do not show this message again" box); UAlertController, the runner of the
// skin's "CustomAlert" body; UAlertWaiter, a worker's request handed to the UI thread;
// UIconImage, a system icon in an image view; IAlertService, the alerts for components.
#pragma once

#include <cstdint>

#include "framework/base/Locks.h"
#include "framework/base/Uid.h"
#include "framework/controls/Image.h"
#include "framework/controls/ModalDialog.h"
#include "framework/views/values/ValueList.h"

class UFont;

// A system icon: 0 question, 1 exclamation, 2 information; drawn at its natural size.
class UIconImage : public UImage {
  CM_CLASS_NAME(UIconImage, UImage)
 public:
  UIconImage(const URect& frame, int standardIcon);
  UIconImage(const UIconImage& other) = default;
  CmObject* clone() const override { return new UIconImage(*this); }
};

class UAlert : public UModalDialog {
  CM_CLASS_NAME(UAlert, UModalDialog)
 public:
  static constexpr int32_t kCheckTag = 4;
  static constexpr int32_t kIconSize = 48;

  // resultSlot: the caller's, read for the icon (nonzero: question) and then set to 0; receives
  // the pressed button's tag. button1 null: the translated "OK". checkResult null: no check box.
  // The texts must outlive the alert.
  UAlert(int* resultSlot, const char* message, const char* button1, const char* button2,
         const char* button3, bool* checkResult, int style);
  UAlert(const UAlert&) = delete;
  UAlert& operator=(const UAlert&) = delete;

  // Tag 4 writes the check box's state; a pressed button stores its tag and closes the alert.
  void update(CmObject* sender, int32_t hint) override;

  // The widest message area: longer lines wrap.
  static constexpr int32_t kMaxTextWidth = 450;
  // The narrowest the work area may make it.
  static constexpr int32_t kLeastTextWidth = 100;

  // The message area for a text whose widest line plus margins is width pixels: at most 450,
  // in every language.
  static int32_t limitTextWidth(int32_t width, bool doubleByte);
  // The message's rectangle in the alert (before its margins), the button widths measured:
  // narrowed further when the work area is narrower than the alert would be, and tall enough
  // for the text wrapped to its width.
  URect measureMessage(const char* message, const UFont& font);
  // The three widths stored and their sum: text width + 20 rounded up to metric 0, at least
  // metric 2.
  int32_t measureButtons();
  int32_t getButtonWidth(int index) const { return index >= 0 && index < 3 ? buttonWidth_[index] : 0; }
  const char* getButtonText(int index) const { return index >= 0 && index < 3 ? buttonText_[index] : nullptr; }
  // The message as shown: "\n" pairs of double-byte languages made line breaks, at most 1023.
  const CmText& getMessage() const { return message_; }
  // Moves the window into the work area, its top-left corner first.
  void keepInWorkArea();
  // Both kept in the work area: a centred alert taller or wider than it, and one opened where
  // an earlier, smaller alert was left.
  void centerOnDesktop() override;
  bool open() override;
  // The scheme the alert is laid out with (the application's).
  UScheme* alertScheme() const { return getScheme(); }

 private:
  int* resultSlot_;
  CmText message_;
  const char* buttonText_[3];
  int32_t buttonWidth_[3] = {0, 0, 0};
  bool* checkResult_;
};

// The view that shows an alert's message in the rectangle (a new view, released by the caller):
// a wrapping label in the font by default; a later text view installs itself. Null restores the
// default; answers the one replaced.
using UAlertMessageMaker = UView* (*)(const URect& rect, const char* text, const UFont& font);
UAlertMessageMaker setAlertMessageMaker(UAlertMessageMaker maker);

// Runs alerts with the skin's "CustomAlert" template as their body; its "message" value holds
// the message text. Given a content view, or a description source and a template name, the
// alert keeps its icon and text and that view is inserted above the buttons instead.
class UAlertController : public CmObject, public UValueList {
  CM_CLASS_NAME(UAlertController, CmObject)
 public:
  static constexpr const char* kTemplateName = "CustomAlert";
  UAlertController() = default;
  ~UAlertController() override;
  UAlertController(const UAlertController&) = delete;
  UAlertController& operator=(const UAlertController&) = delete;
  CmObject* clone() const override { return nullptr; }
  // The view inserted into each alert run (null: none). The controller takes its own reference
  // (the caller still releases what it made) and releases it when replaced or destroyed.
  void setContentView(UView* view);
  UView* getContentView() const { return contentView_; }  // lent
  // The description (a skin wizard) the named template is built from for each alert run, the
  // built view inserted (null source: none). The controller takes its own reference to the
  // source and releases it when replaced or destroyed; templateName null: "CustomAlert".
  void setDescriptionSource(CmObject* source, const char* templateName);
  CmObject* getDescriptionSource() const { return descriptionSource_; }  // lent
  void retainHandler() override { addRef(); }
  void releaseHandler() override { release(); }
  CmObject* getObject() override { return this; }
  // The pressed button's number, 0 when closed without one or when the template is missing.
  int run(const char* message, const char* button1, const char* button2, const char* button3,
          bool* checkResult);
  // Whether the skin knows the template.
  static bool templateExists();
  UAlert* getAlert() const { return alert_; }  // lent, while running

 private:
  void applyTemplate(UAlert* alert, UView* body);
  // Puts the view (its reference passes to the alert) where the buttons were (below).
  static void insertContent(UAlert* alert, UView* view);

  UAlert* alert_ = nullptr;
  UView* contentView_ = nullptr;
  CmObject* descriptionSource_ = nullptr;
  CmText templateName_{kTemplateName};
  int32_t style_ = 0;
};

// The UI thread's side of a worker's request: "alert" (object "params", an alert request) runs
// askAlert or showAlert, "runModal" (object "dlg") runs the dialog; either sets the event. An
// unusable request shows nothing, keeps the result 0 and sets the event too.
class UAlertWaiter : public CmObject {
  CM_CLASS_NAME(UAlertWaiter, CmObject)
 public:
  UAlertWaiter() = default;
  CmObject* clone() const override { return nullptr; }
  int notify(FMessage& message) override;
  int getResult() const { return result_; }
  bool waitFor(uint32_t milliseconds) { return event_.waitFor(milliseconds); }
  void wait() { event_.wait(); }

 private:
  FEvent event_;
  int result_ = 0;
};

// What a worker asks the UI thread: kind 0 askAlert, 1 showAlert. The texts and the flag are the
// worker's, valid while it waits.
class UAlertRequest : public CmObject {
  CM_CLASS_NAME(UAlertRequest, CmObject)
 public:
  static constexpr int32_t kAsk = 0, kShow = 1;
  UAlertRequest(int32_t kind, const char* message, const char* button1, const char* button2,
                const char* button3, bool* checkResult)
      : kind(kind), message(message), button1(button1), button2(button2), button3(button3),
        checkResult(checkResult) {}
  CmObject* clone() const override { return nullptr; }
  int32_t kind;
  const char* message;
  const char* button1;
  const char* button2;
  const char* button3;
  bool* checkResult;
};

// The real alert behind the modal seam: on a worker thread handed to the UI thread (the caller
// waits without time-out); on the UI thread with the wait cursor off, a check box alert, else the
// skin's "CustomAlert", else the built-in one.
int runAlert(int32_t kind, const char* message, const char* button1, const char* button2,
             const char* button3, bool* checkResult);
// A dialog's runModal on the UI thread, from any thread; true when it ran.
bool runModalOnUIThread(UModalDialog* dialog);

// The alerts for components: a static service registered as a host class under kIid.
class IAlertService : public FUnknown {
 public:
  static const FUID kIid;
  virtual int32_t FW_COMCALL showAlert(const char* message, const char* button1,
                                       const char* button2, const char* button3) = 0;
  virtual int32_t FW_COMCALL askAlert(const char* message, const char* button1,
                                      const char* button2, const char* button3,
                                      bool* checkResult) = 0;

 protected:
  ~IAlertService() = default;
};
// The service object (static; addRef and release do nothing).
IAlertService* getAlertService();

// Installs runAlert as the modal seam's alert answer and queues the service's registration.
void registerAlerts();
