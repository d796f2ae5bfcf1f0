// UDialogController: the controller of a dialog built from a skin template; runDialog builds the
// template, wraps it in a modal dialog with the buttons the template asks for and runs it.
#pragma once

#include <cstdint>

#include "framework/base/Text.h"
#include "framework/views/values/Handler.h"

class UControl;
class UModalDialog;
class UView;

class UDialogController : public CmObject, public UHandlerBase {
  CM_CLASS(UDialogController, CmObject)
 public:
  explicit UDialogController(const char* templateName = nullptr, int32_t flags = 0);
  UDialogController(const UDialogController& other);
  UDialogController& operator=(const UDialogController&) = delete;
  CmObject* clone() const override { return new UDialogController(*this); }

  CmObject* getObject() override { return this; }
  void retainHandler() override { addRef(); }
  void releaseHandler() override { release(); }
  UValue* findValue(const char* name) override { return findValueNamed(name, 0); }
  // The value of that name; none here, subclasses answer their own.
  virtual UValue* findValueNamed(const char* /*name*/, int /*flags*/) { return nullptr; }
  // The control that becomes the default button: tag 1 (OK).
  virtual int getDefaultButtonTag() { return 1; }

  // The template built for this controller (one reference for the caller), or null.
  UView* createView();
  // The first control with that tag below the view, depth first, or null.
  static UControl* findControlByTag(UView* view, int tag);
  // Builds and runs the dialog; nothing without a template name.
  void runDialog(int style, const char* title);

  const CmText& getTemplateName() const { return templateName_; }
  // The view style given to the template's root view, and the option flags: one word.
  int32_t getFlags() const { return flags_; }
  void setFlags(int32_t flags) { flags_ = flags; }
  // The dialog while it runs, else null.
  UModalDialog* getDialog() const { return dialog_; }

 private:
  CmText templateName_;
  UModalDialog* dialog_ = nullptr;
  int32_t flags_ = 0;
};
