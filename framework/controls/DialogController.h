// UDialogController: the controller of a dialog built from a skin template: its template name,
// the dialog window while it runs and its style and option flags in one field.
#pragma once

#include <cstdint>

#include "framework/base/Object.h"
#include "framework/base/Text.h"
#include "framework/views/values/Handler.h"

class UControl;
class UView;
class UWindow;

class UDialogController : public UHandlerBase, public CmObject {
  CM_CLASS(UDialogController, CmObject)
 public:
  explicit UDialogController(const char* templateName = nullptr, uint32_t options = 0)
      : templateName_(templateName ? templateName : "") , options_(options) {}
  // Copies the template name, the dialog and the flags.
  UDialogController(const UDialogController& other)
      : UHandlerBase(other), CmObject(other), templateName_(other.templateName_), dialog_(other.dialog_),
        options_(other.options_) {}
  UDialogController& operator=(const UDialogController&) = delete;
  CmObject* clone() const override { return new UDialogController(*this); }

  // Counted as the object.
  void retainHandler() override { addRef(); }
  void releaseHandler() override { release(); }
  CmObject* getObject() override { return this; }
  UValue* findValue(const char* name) override { return findValue(name, 0); }
  // Subclasses answer from their own values; none here. Not counted for the caller.
  virtual UValue* findValue(const char* /*name*/, int32_t /*flags*/) { return nullptr; }

  // The first control below the view (itself included) whose tag is tag; not counted.
  static UControl* findControlByTag(UView* root, int32_t tag);
  // The same within the running dialog; null without one.
  UControl* findControlByTag(int32_t tag) const;

  const CmText& getTemplateName() const { return templateName_; }
  void setTemplateName(const char* name) { templateName_.assign(name ? name : ""); }
  UWindow* getDialog() const { return dialog_; }
  void setDialog(UWindow* window) { dialog_ = window; }  // not counted
  uint32_t getOptions() const { return options_; }
  void setOptions(uint32_t options) { options_ = options; }

 private:
  CmText templateName_;
  UWindow* dialog_ = nullptr;
  uint32_t options_ = 0;
};
