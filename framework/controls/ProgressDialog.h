// UProgressDialog: the modal window a long operation on the main thread shows (info text, bar,
// remaining time, Abort). UMultiStepProgressDialog: a second bar and text for the steps.
// IProgressService / UProgressService: one such dialog driven by components (host class with
// the all-zero id). installProgressWindows: the controller's busy window maker.
#pragma once

#include <cstdint>

#include "framework/base/Object.h"
#include "framework/controls/ModalDialog.h"
#include "framework/views/values/Handler.h"
#include "framework/views/values/ValueList.h"

class UProgressBar;
class UStringValue;

// The view of a progress text line that follows its string value (a new view, released by the
// caller): a wrapping label by default; a later text view installs itself. Null restores the
// default; answers the one replaced.
using UProgressTextMaker = UView* (*)(const URect& rect, UValue* value);
UProgressTextMaker setProgressTextMaker(UProgressTextMaker maker);

class UProgressDialog : public UModalDialog, public UHandlerBase {
  CM_CLASS_NAME(UProgressDialog, UModalDialog)
 public:
  enum Tag : int32_t {
    kTitleTag = 200, kInfoTag = 201, kTimeTag = 202, kProgressTag = 203,
    kStepBarTag = 204, kStepTag = 205, kAbortTag = 206,
  };
  // Bar styles pass to the bar (0x1, 0x2, 0x4); this one shows the remaining time.
  static constexpr int32_t kShowTime = 0x10;
  static constexpr uint32_t kNoEstimate = 0xFFFFFFFFu;
  static constexpr const char* kTemplateName = "ProgressDialog";

  // title null: "Progress". abortFlag: the caller's byte (not owned, cleared here) or null.
  UProgressDialog(const char* title, volatile uint8_t* abortFlag, int32_t style);
  ~UProgressDialog() override;

  void setInfoText(const char* text);
  void setStepText(const char* text);
  void setProgressMinimum(int32_t n);
  void setProgressMaximum(int32_t n);
  // Pumps (the value does) and updates the remaining time.
  void setProgress(int32_t n);
  void setStepMinimum(int32_t n);
  void setStepMaximum(int32_t n);
  void setStepValue(int32_t n);
  int32_t getStepValue();  // 0 without a step value
  void setBarStyle(uint32_t style);
  // A first flag shows the abort control (made as in the built-in layout when there is none).
  void setAbortFlag(volatile uint8_t* flag);
  virtual void updateRemainingTime();
  void showTimeEstimate(double fraction);

  // Opens the window as the controller's modal window without a loop of its own and pumps once.
  bool show() override;
  // Leaves the modal state when shown, then closes.
  void close() override;
  bool canClose() override { return false; }
  // The abort value (tag 206) sets the flag byte; others go to the modal window.
  void update(CmObject* sender, int32_t hint) override;
  using UModalDialog::update;
  bool onMouseDown(const UPoint& point) override;
  bool onMouseUp(const UPoint& point) override;
  // Esc sets the flag byte; every key counts as handled.
  bool onKeyDown(const UKeyCode& key) override;

  // UHandlerBase, for the template's bindings.
  CmObject* getObject() override { return this; }
  void retainHandler() override { addRef(); }
  void releaseHandler() override { release(); }
  UValue* findValue(const char* name) override { return values_.findValue(name); }
  // "canCancel": an abort flag is set.
  bool testCondition(const char* name) override;
  CmObject* viewCreated(CmObject* view, UIDescriptionElement* element) override;

  UProgressBar* getProgressBar() const { return progressBar_; }
  UControl* getAbortControl() const { return abortControl_; }
  bool isAborted() const { return aborted_; }
  int32_t getBarStyle() const { return style_; }
  uint32_t getLastEstimate() const { return lastEstimate_; }
  UValueList& getValues() { return values_; }
  // The text of a string value by tag; empty when there is none.
  const char* getText(int32_t tag);

 protected:
  // For the multi-step dialog: the values and layout are its own.
  UProgressDialog(const URect& frame, const char* title, volatile uint8_t* abortFlag, int32_t style);
  void setTextByTag(int32_t tag, const char* text);
  void addTextValue(int32_t tag, const char* name);
  void addProgressValue(int32_t tag, const char* name);
  void addAbortValue();
  // A text stand-in on the value of the tag.
  void addTextLine(int32_t tag, const URect& rect);
  UProgressBar* addBar(int32_t tag, const URect& rect);
  void addAbortButton();
  void startTiming();
  void raiseAbort();
  int32_t getIntByTag(int32_t tag);
  double normalizedByTag(int32_t tag);

  UProgressBar* progressBar_ = nullptr;  // a sub-view
  UControl* abortControl_ = nullptr;     // a sub-view

 private:
  void buildSingle();
  bool buildFromTemplate();

  uint32_t startTick_ = 0;
  uint32_t lastEstimate_ = kNoEstimate;
  volatile uint8_t* abortFlag_ = nullptr;
  bool aborted_ = false;
  UValueList values_;
  int32_t style_ = 0;
};

class UMultiStepProgressDialog : public UProgressDialog {
  CM_CLASS_NAME(UMultiStepProgressDialog, UProgressDialog)
 public:
  UMultiStepProgressDialog(const char* title, volatile uint8_t* abortFlag, int32_t style);
  // Step bar value plus the main bar's fraction, over the step maximum.
  void updateRemainingTime() override;
  UProgressBar* getStepBar() const { return stepBar_; }

 private:
  UProgressBar* stepBar_ = nullptr;  // a sub-view
};

// Results: 0 success, 1 not applicable, E_UNEXPECTED without a dialog, E_FAIL when begin is
// refused.
class IProgressService : public FUnknown {
 public:
  enum Type : int32_t { kTimed = 1, kMultiStep = 2, kBusy = 3 };
  virtual FResult FW_COMCALL begin(int32_t type, const char* title, uint8_t* abortFlag) = 0;
  virtual FResult FW_COMCALL setMinimum(int32_t n) = 0;
  virtual FResult FW_COMCALL setMaximum(int32_t n) = 0;
  virtual FResult FW_COMCALL setValue(int32_t n) = 0;
  virtual FResult FW_COMCALL setText(const char* text) = 0;
  virtual FResult FW_COMCALL setStepRange(int32_t n) = 0;
  virtual FResult FW_COMCALL advance(int32_t n) = 0;
  virtual FResult FW_COMCALL setInfoText(const char* text) = 0;
  virtual FResult FW_COMCALL show() = 0;
  virtual FResult FW_COMCALL end() = 0;

 protected:
  ~IProgressService() = default;
};

class UProgressService final : public IProgressService {
 public:
  static const FUID kClassId;  // all sixteen bytes zero
  static void registerHostClasses();

  UProgressService() = default;
  ~UProgressService();
  UProgressService(const UProgressService&) = delete;
  UProgressService& operator=(const UProgressService&) = delete;

  // The all-zero id: this interface with a reference.
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  uint32_t FW_COMCALL addRefThunk() override { return ++refCount_; }
  uint32_t FW_COMCALL releaseThunk() override;

  FResult FW_COMCALL begin(int32_t type, const char* title, uint8_t* abortFlag) override;
  FResult FW_COMCALL setMinimum(int32_t n) override;
  FResult FW_COMCALL setMaximum(int32_t n) override;
  FResult FW_COMCALL setValue(int32_t n) override;
  FResult FW_COMCALL setText(const char* text) override;
  FResult FW_COMCALL setStepRange(int32_t n) override;
  FResult FW_COMCALL advance(int32_t n) override;
  FResult FW_COMCALL setInfoText(const char* text) override;
  FResult FW_COMCALL show() override;
  FResult FW_COMCALL end() override;

  UProgressDialog* getDialog() const { return dialog_; }

 private:
  // The dialog's operation for the mode; a null one answers 1 (not applicable in that mode).
  template <typename Argument>
  FResult byMode(void (UProgressDialog::*multiStep)(Argument), void (UProgressDialog::*single)(Argument),
                 Argument argument) {
    if (!dialog_) return FResult(0x8000FFFFu);  // E_UNEXPECTED
    auto operation = multiStep_ ? multiStep : single;
    if (!operation) return kResultFalse;
    (dialog_->*operation)(argument);
    return kResultOk;
  }

  UProgressDialog* dialog_ = nullptr;  // owned
  bool multiStep_ = false;
  uint32_t refCount_ = 1;
};

// Installs the controller's busy progress window maker.
void installProgressWindows();
