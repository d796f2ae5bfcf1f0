// UCommonDialog: the modal dialog that asks for one input, its content from the skin's
// "CommonDialog" template (bound by name to its values) or built by the ask functions.
// askText, askPassword, askInteger, askFloat, askChoice, askLogin: build and run one.
// askTextNative: a native dialog for a text where framework windows cannot be used.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/base/Text.h"
#include "framework/controls/ModalDialog.h"
#include "framework/views/values/ValueList.h"

class UValue;
class UView;

class UCommonDialog : public UModalDialog {
  CM_CLASS_NAME(UCommonDialog, UModalDialog)
 public:
  // Value tags; command tags: 1 OK, -1 Cancel.
  enum Tag : int32_t { kTitleTag = 2000, kTypeTag = 2001, kPromptTag = 2002, kUserInputTag = 2003 };
  // "type": 0 number or choice, 2 text, 4 password.
  enum Type : int32_t { kChoiceType = 0, kTextType = 2, kPasswordType = 4 };
  static constexpr const char* kTemplateName = "CommonDialog";

  UCommonDialog(const URect& frame, const char* title, int style, int32_t type, const char* prompt);
  // A dialog of its own (no template view) with clones of other's values, other's result and
  // other's input view (not referenced).
  UCommonDialog(const UCommonDialog& other);
  ~UCommonDialog() override;
  // Caller releases.
  CmObject* clone() const override { return new UCommonDialog(*this); }

  // The template's style | 0x80000000 when the skin has "CommonDialog", else style | 0x800420F2.
  static uint32_t commonDialogStyle(int style);

  // Points "userinput" at the value (not owned) and focuses the template's "userinput" view.
  void setUserInput(UValue* value);
  // OK (1) sets the result and closes; Cancel (-1) closes.
  void update(CmObject* sender, int32_t hint) override;

  bool getResult() const { return result_; }
  // The content the template built, null when none (not counted).
  UView* getTemplateView() const { return templateView_; }
  UView* getUserInputView() const { return userInputView_; }
  UValueList& getValues() { return handler_; }

 private:
  // Finds the dialog's values by name and remembers the "userinput" view.
  struct Handler : UValueList {
    UCommonDialog* owner = nullptr;
    CmObject* getObject() override;
    CmObject* viewCreated(CmObject* view, UIDescriptionElement* element) override;
  };
  Handler handler_;
  bool result_ = false;
  UView* templateView_ = nullptr;
  UView* userInputView_ = nullptr;

  friend struct Handler;
};

// Each answers false when the user cancelled; the out values are then left alone.
bool askText(const char* title, const char* prompt, const char* initial, CmTextBase& out,
             bool password = false);
bool askPassword(const char* title, const char* prompt, const char* initial, CmTextBase& out);
// value: in the initial number, out the entered one (held within minimum..maximum).
bool askInteger(const char* title, const char* label, int32_t minimum, int32_t maximum,
                int32_t& value);
bool askFloat(const char* title, const char* label, float& value, float minimum, float maximum);
// out: the chosen or typed text.
bool askChoice(const char* title, const char* label, const char* initial, CmTextBase& out,
               const std::vector<std::string>& choices);
// message: shown above the inputs when not empty.
bool askLogin(const char* title, const char* message, const char* user, const char* password,
              CmTextBase& outUser, CmTextBase& outPassword);

// The native text dialog over the parent window (an HWND, may be null). buffer: in the initial
// text, out the edited text (also after Cancel), at least kNativeTextSize bytes.
constexpr int kNativeTextSize = 255;
bool askTextNative(void* parent, const char* title, const char* prompt, char* buffer);

// Installs askLogin behind the modal seam's login requests and askTextNative as the file
// selector's folder-name asker. Repeating the call changes nothing.
void installInputDialogs();
