/*
 * Asks the user for a text, password, number, choice or login in modal dialogs and hands back the
 * answer only on confirmation. Each framework ask function creates a UCommonDialog, places a
 * control in it, runs it through the modal seam, reads the control's value and only then releases
 * the dialog, which owns the views. askText prefers a view built from a template, if the hooks
 * supply one. askTextNative does the same job with a Win32 dialog whose template is written in
 * memory. installInputDialogs puts the login dialog in front of the current modal runner and
 * registers the native dialog for folder names.
 */
#include "framework/shell/InputDialogs.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "framework/app/ComboBox.h"
#include "framework/base/ModalSeam.h"
#include "framework/controls/Control.h"
#include "framework/controls/FileSelector.h"
#include "framework/controls/Form.h"
#include "framework/controls/Label.h"
#include "framework/controls/PasswordDisplay.h"
#include "framework/controls/TextEdit.h"
#include "framework/controls/ValueBox.h"
#include "framework/controls/ValueProxy.h"
#include "framework/io/HttpHandler.h"
#include "framework/views/Controller.h"
#include "framework/views/Scheme.h"
#include "framework/views/values/StringListValue.h"
#include "framework/views/values/ValueKinds.h"

namespace input_dialogs {

// commonDialogStyle adds the first to the template's own style and the second to the caller's
// style when no template is described.
constexpr uint32_t kTemplateStyle = 0x80000000u;
constexpr uint32_t kBuiltStyle = 0x800420F2u;
constexpr int32_t kMinWidth = 300, kMaxWidth = 1000;

// The default scheme's metrics 0, 1 and 3 (margin, button height, control height).
struct Metrics {
  // These values stand when there is no application scheme.
  int32_t margin = 4, buttonHeight = 22, controlHeight = 20;
  Metrics() {
    if (const UScheme* scheme = UScheme::getApplicationScheme()) {
      margin = scheme->getMetric(0);
      buttonHeight = scheme->getMetric(1);
      controlHeight = scheme->getMetric(3);
    }
  }
};

bool describeTemplate(UDialogTemplateInfo& info) {
  const UDialogTemplates& hooks = getDialogTemplates();
  // Without a describe hook the answer is false, and callers go on as if there were no template.
  return hooks.describe && hooks.describe(UCommonDialog::kTemplateName, nullptr, info);
}

// The group frame filling the dialog above its OK/Cancel row, attached on all sides.
UFrame* addInputFrame(UCommonDialog& dialog, const Metrics& m) {
  const UPoint size = dialog.getSize();
  // For a height of 90 with the default metrics the frame ends at 90 - 12 - 22 = 56, which leaves
  // 34 for the button row and its margins. The maximum keeps the frame at least one unit high in a
  // very low dialog.
  const int32_t bottom = std::max(m.margin + 1, size.y - 3 * m.margin - m.buttonHeight);
  auto* frame = new UFrame(URect(m.margin, m.margin, size.x - m.margin, bottom), UFrame::kGroupFrame, "");
  frame->setAttachment(UView::kAttachMask);
  dialog.addSubView(frame);  // the reference passes on
  return frame;
}

// A control row m0 from the frame's sides, m3 high, at top (or centred vertically when top < 0).
URect controlRect(const UFrame& frame, const Metrics& m, int32_t top) {
  // Only the frame's width and height are used, so the result is relative to the frame. In a frame
  // 52 high a control of height 20 is centred from 16 to 36.
  const int32_t width = frame.getFrameRect().getWidth();
  const int32_t height = frame.getFrameRect().getHeight();
  if (top < 0) top = (height - m.controlHeight) / 2;
  return URect(m.margin, top, width - m.margin, top + m.controlHeight);
}

// Adds the control to the frame (its reference passes on) with the attachment.
template <typename T>
T* place(UFrame* frame, T* control, uint32_t attachment = UView::kAttachMask) {
  control->setAttachment(attachment);
  frame->addSubView(control);
  return control;
}

// OK/Cancel, the focus on the input control, the modal run; the dialog's answer.
bool runWithButtons(UCommonDialog& dialog, UView* focus) {
  // 1 and -1 are the tags that UCommonDialog::update tells the two buttons apart by.
  dialog.addOkCancelButtons(1, -1, nullptr);
  if (focus) dialog.setFocusView(focus);
  FModalSeam::instance().runModal(&dialog);
  return dialog.getResult();
}

void textOf(UView* view, CmTextBase& out) {
  // The cast is unchecked, so only controls may be passed, and only before the dialog that owns
  // them is released.
  static_cast<UControl*>(view)->getValue()->getText(out);
}

}  // namespace input_dialogs

using namespace input_dialogs;

// ---- UCommonDialog ----

CmObject* UCommonDialog::Handler::getObject() { return owner; }

CmObject* UCommonDialog::Handler::viewCreated(CmObject* view, UIDescriptionElement* element) {
  const UDialogTemplates& hooks = getDialogTemplates();
  const char* name = element && hooks.elementName ? hooks.elementName(element) : nullptr;
  // Remembers the template's input view so that setUserInput can focus it. The view itself is
  // returned unchanged, and if several elements carry this name the last one counts.
  if (owner && name && std::strcmp(name, "userinput") == 0 && view && view->isKindOf("UView"))
    owner->userInputView_ = static_cast<UView*>(view);
  return view;
}

// Called while the base class's arguments are being worked out, so it must not read anything of
// the dialog. A described template replaces the caller's style entirely.
uint32_t UCommonDialog::commonDialogStyle(int style) {
  UDialogTemplateInfo info;
  if (describeTemplate(info)) return uint32_t(info.style) | kTemplateStyle;
  return uint32_t(style) | kBuiltStyle;
}

UCommonDialog::UCommonDialog(const URect& frame, const char* title, int style, int32_t type,
                             const char* prompt)
    : UModalDialog(frame, int(commonDialogStyle(style)), title) {
  // Must be set before the template is built, because viewCreated stores the input view through
  // it.
  handler_.owner = this;
  handler_.addStringValue(nullptr, kTitleTag, "title")->setText(title ? title : "");
  handler_.addIntValue(0, 6, nullptr, kTypeTag, "type")->setValue(type);
  handler_.addStringValue(nullptr, kPromptTag, "prompt")->setText(prompt ? prompt : "");
  // The proxy stands in for a value not known yet; setUserInput connects the real one later. All
  // four values are registered before the handler goes to the build hook.
  handler_.addValueProxy(nullptr, kUserInputTag, "userinput");
  const UDialogTemplates& hooks = getDialogTemplates();
  UView* view = hooks.build ? hooks.build(kTemplateName, &handler_, nullptr) : nullptr;
  // Without a template view the dialog stays empty, and askText sees this from getTemplateView and
  // places its own control.
  if (!view) return;
  UDialogTemplateInfo info;
  if (isSkinDrawn() && describeTemplate(info) && info.hasTransparency)
    setTransparentColor(info.transparency);
  // The dialog is about to take its size from the template view. The flag keeps that change from
  // resizing the view in turn, and it is cleared afterwards so that later resizing works. Centring
  // comes last because it needs the final size.
  setNoSubViewResize(true);
  addSubView(view);
  templateView_ = view;
  fitToSubViews(0, 0);
  setNoSubViewResize(false);
  centerOnDesktop();
}

UCommonDialog::UCommonDialog(const UCommonDialog& other)
    : UModalDialog(other),
      handler_(other.handler_),
      result_(other.result_),
      userInputView_(other.userInputView_) {
  // The copied handler still points to the other dialog and has to be turned to this one.
  handler_.owner = this;
}

UCommonDialog::~UCommonDialog() {
  // The views go before the values they show.
  removeAllSubViews();
  // The button went with the views, so the dialog must not keep referring to it.
  setDefaultButton(nullptr);
}

void UCommonDialog::setUserInput(UValue* value) {
  // Null disconnects the proxy from its value. askText does this before it gives up its own
  // reference.
  if (auto* proxy = static_cast<UValueProxy*>(handler_.findValue("userinput"))) proxy->setSource(value);
  if (userInputView_) setFocusView(userInputView_);
}

void UCommonDialog::update(CmObject* sender, int32_t /*hint*/) {
  if (!sender || !sender->isKindOf("UValue")) return;
  auto* value = static_cast<UValue*>(sender);
  // Only a positive value counts as a click, so a button value going back to 0 does nothing.
  if (value->getValue() <= 0) return;
  if (value->getTag() == 1) {
    // The result is set before closing, since the ask function reads it as soon as the modal run
    // ends. The cancel branch only requests the close and leaves the result as it was.
    result_ = true;
    close();
  } else if (value->getTag() == -1) {
    requestClose();
  }
}

// ---- the ask functions ----

bool askText(const char* title, const char* prompt, const char* initial, CmTextBase& out,
             bool password) {
  auto* dialog = new UCommonDialog(URect(0, 0, 350, 90), title, UWindow::kSizable,
                                   password ? UCommonDialog::kPasswordType : UCommonDialog::kTextType,
                                   prompt);
  // Taken from the finished dialog, because a template may have changed the height asked for.
  // Using it as both the lower and upper limit lets the user change only the width, from 300 to
  // 1000.
  const int32_t height = dialog->getSize().y;
  dialog->setSizeLimits(URect(kMinWidth, height, kMaxWidth, height));
  dialog->setAttachment(UView::kAttachMask);
  bool accepted = false;
  if (dialog->getTemplateView()) {
    // This reference belongs to the function, so the text can still be read after the modal run,
    // independently of the views.
    auto* text = new UStringValue(initial ? initial : "");
    dialog->setUserInput(text);
    dialog->addOkCancelButtons(1, -1, nullptr);
    FModalSeam::instance().runModal(dialog);
    accepted = dialog->getResult();
    if (accepted) text->getText(out);
    // The proxy lets go of the value first; the release after it may be the last one.
    dialog->setUserInput(nullptr);
    text->release();
  } else {
    const Metrics m;
    UFrame* frame = addInputFrame(*dialog, m);
    const URect r = controlRect(*frame, m, -1);
    UTextEdit* edit = password ? new UPasswordDisplay(r, 17, "", prompt, 150)
                               : new UTextEdit(r, 17, "", prompt, 150);
    if (initial) edit->getValue()->setText(initial);
    place(frame, edit);
    accepted = runWithButtons(*dialog, edit);
    // The edit control belongs to the dialog, so its text is read before the release below. On
    // cancel, out keeps what it had.
    if (accepted) textOf(edit, out);
  }
  dialog->release();
  return accepted;
}

bool askPassword(const char* title, const char* prompt, const char* initial, CmTextBase& out) {
  return askText(title, prompt, initial, out, true);
}

bool askInteger(const char* title, const char* label, int32_t minimum, int32_t maximum,
                int32_t& value) {
  URect bounds(0, 0, 250, 100);
  // Moves the rectangle without resizing it, to 150..400 across and 150..250 down.
  bounds.offset(150, 150);
  auto* dialog = new UCommonDialog(bounds, title, 0, UCommonDialog::kChoiceType, "");
  const Metrics m;
  UFrame* frame = addInputFrame(*dialog, m);
  auto* box = place(frame, new UValueBox(controlRect(*frame, m, -1), 1, value, minimum, maximum,
                                         label, 45));
  const bool accepted = runWithButtons(*dialog, box);
  // value is both the start value and the answer, and is written only on confirmation.
  if (accepted) value = box->getValue()->getValue();
  dialog->release();
  return accepted;
}

bool askFloat(const char* title, const char* label, float& value, float minimum, float maximum) {
  URect bounds(0, 0, 250, 100);
  bounds.offset(150, 150);
  auto* dialog = new UCommonDialog(bounds, title, 0, UCommonDialog::kChoiceType, "");
  const Metrics m;
  UFrame* frame = addInputFrame(*dialog, m);
  auto* number = new UFloatValue(minimum, maximum);
  number->setFloatValue(value);
  // A provisional rectangle: the box, then the frame, then the dialog are fitted from the inside
  // out below.
  auto* box = place(frame, new UValueBox(URect(m.margin, m.margin, m.margin + 60,
                                               m.margin + m.controlHeight),
                                         1, number, label, 60));
  // The box holds the value from here on, which is why the answer is read through box->getValue().
  number->release();
  // The frame around the box and the dialog around the frame and its button row.
  box->fitToSubViews(0, 0);
  frame->fitToSubViews(m.margin, m.margin);
  // The last argument is the same strip that addInputFrame keeps free for the buttons, 34 with the
  // default metrics.
  fitClientAround(dialog, frame, m.margin, 3 * m.margin + m.buttonHeight);
  const bool accepted = runWithButtons(*dialog, box);
  if (accepted) value = static_cast<UFloatValue*>(box->getValue())->getFloatValue();
  dialog->release();
  return accepted;
}

bool askChoice(const char* title, const char* label, const char* initial, CmTextBase& out,
               const std::vector<std::string>& choices) {
  URect bounds(0, 0, 350, 90);
  bounds.offset(150, 150);
  auto* dialog = new UCommonDialog(bounds, title, 0, UCommonDialog::kChoiceType, "");
  const Metrics m;
  UFrame* frame = addInputFrame(*dialog, m);
  // The combo box works on this value, and the function keeps its own reference until the answer
  // has been read. The list is not needed again and is released once the combo box has it.
  auto* text = new UStringValue(initial ? initial : "");
  auto* list = new UStringListValue;
  for (const std::string& choice : choices) list->addString(choice.c_str());
  auto* combo = place(frame, new UComboBox(controlRect(*frame, m, -1), 1, text, list, label, 150));
  list->release();
  // The focus goes to the combo box's edit control if it has one, so that the user can type at
  // once.
  const bool accepted = runWithButtons(*dialog, combo->getEditControl() ? combo->getEditControl() : combo);
  if (accepted) text->getText(out);
  text->release();
  dialog->release();
  return accepted;
}

bool askLogin(const char* title, const char* message, const char* user, const char* password,
              CmTextBase& outUser, CmTextBase& outPassword) {
  // Read before the dialog exists, because its height depends on the metrics.
  const Metrics m;
  // Room for three rows. With the default metrics the height is 22 + 60 + 28 = 110, so the frame
  // is 72 high and the rows lie at 4..24, 28..48 and 52..72.
  URect bounds(0, 0, 350, m.buttonHeight + 3 * m.controlHeight + 7 * m.margin);
  bounds.offset(150, 150);
  auto* dialog = new UCommonDialog(bounds, title, 0, UCommonDialog::kChoiceType, "");
  UFrame* frame = addInputFrame(*dialog, m);
  // Rows attached to the left, right and top widen with the dialog but keep their height and
  // place.
  const uint32_t row = UView::kAttachLeft | UView::kAttachRight | UView::kAttachTop;
  int32_t top = m.margin;
  // Without a message the name and password rows move up by one, while the dialog keeps its
  // height.
  if (message && *message) {
    place(frame, new ULabel(controlRect(*frame, m, top), message, 0, 0), row);
    top += m.margin + m.controlHeight;
  }
  auto* name = place(frame, new UTextEdit(controlRect(*frame, m, top), 1, user ? user : "",
                                          translateText("Name"), 150), row);
  top += m.margin + m.controlHeight;
  auto* hidden = place(frame, new UPasswordDisplay(controlRect(*frame, m, top), 1,
                                                   password ? password : "",
                                                   translateText("Password"), 150), row);
  const bool accepted = runWithButtons(*dialog, name);
  if (accepted) {
    textOf(name, outUser);
    textOf(hidden, outPassword);
  }
  dialog->release();
  return accepted;
}

// ---- the native text dialog ----

namespace input_dialogs {

// Lives on the stack of askTextNative for as long as the dialog runs, and reaches the dialog
// procedure through the window's user data. The buffer must hold kNativeTextSize bytes.
struct NativeCall {
  const char* title;
  const char* prompt;
  char* buffer;
  INT_PTR ended;  // the id the dialog was ended with, 0 while none
};

void endNative(HWND dialog, INT_PTR id) {
  // The user data is still empty if the dialog ends before WM_INITDIALOG has stored the call.
  if (auto* call = reinterpret_cast<NativeCall*>(GetWindowLongPtrA(dialog, GWLP_USERDATA)))
    call->ended = id;
  EndDialog(dialog, id);
}

enum : WORD { kPromptId = 100, kTextId = 101 };

// A DLGTEMPLATE with its items, built word by word (items on DWORD boundaries).
class TemplateWriter {
 public:
  // The fields follow the order of DLGTEMPLATE, and count must equal the number of item calls that
  // follow.
  void header(DWORD style, DWORD exStyle, WORD count, short x, short y, short cx, short cy) {
    dword(style);
    dword(exStyle);
    word(count);
    word(WORD(x));
    word(WORD(y));
    word(WORD(cx));
    word(WORD(cy));
    word(0);  // no menu
    word(0);  // the standard class
    word(0);  // an empty title
  }
  // The header takes 12 words, so the first item needs no padding. An item takes 13, so the second
  // would start at word 25 and one zero word moves it to 26, a DWORD boundary.
  void item(DWORD style, DWORD exStyle, short x, short y, short cx, short cy, WORD id, WORD atom) {
    while (words_.size() % 2) word(0);
    dword(style);
    dword(exStyle);
    word(WORD(x));
    word(WORD(y));
    word(WORD(cx));
    word(WORD(cy));
    word(id);
    // This marker tells Windows that a predefined class atom follows instead of a class name.
    word(0xFFFF);
    word(atom);
    word(0);  // no title
    word(0);  // no creation data
  }
  // Points into the vector, so the writer must stay alive and unchanged while the dialog is
  // created.
  const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  void word(WORD w) { words_.push_back(w); }
  void dword(DWORD d) {
    // Low word first, as Windows reads it: 0x94C80185 is stored as 0x0185, 0x94C8.
    word(WORD(d & 0xFFFF));
    word(WORD(d >> 16));
  }
  std::vector<WORD> words_;
};

void copyText(HWND dialog) {
  auto* call = reinterpret_cast<NativeCall*>(GetWindowLongPtrA(dialog, GWLP_USERDATA));
  // GetDlgItemTextA cuts a longer text to the buffer's size and terminates it.
  if (call && call->buffer) GetDlgItemTextA(dialog, kTextId, call->buffer, kNativeTextSize);
}

INT_PTR CALLBACK nativeTextProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      auto* call = reinterpret_cast<NativeCall*>(lParam);
      HWND parent = GetParent(dialog);
      // The dialog takes over its parent's font; without one, the null handle selects the system
      // font.
      HFONT font = parent ? HFONT(SendMessageA(parent, WM_GETFONT, 0, 0)) : nullptr;
      SetWindowTextA(dialog, call->title ? call->title : "");
      SendMessageA(dialog, WM_SETFONT, WPARAM(font), FALSE);
      for (int id : {int(kPromptId), int(kTextId), IDOK, IDCANCEL})
        SendDlgItemMessageA(dialog, id, WM_SETFONT, WPARAM(font), FALSE);
      RECT owner;
      if (parent && GetWindowRect(parent, &owner))
        SetWindowPos(dialog, nullptr, owner.left + 20, owner.top + 40, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      SetDlgItemTextA(dialog, kPromptId, call->prompt ? call->prompt : "");
      SetDlgItemTextA(dialog, kTextId, call->buffer);
      SetDlgItemTextA(dialog, IDOK, translateText("OK"));
      SetDlgItemTextA(dialog, IDCANCEL, translateText("Cancel"));
      // Stored only after the text field has been filled from the buffer. From here on copyText
      // may write the field back and endNative can record the id.
      SetWindowLongPtrA(dialog, GWLP_USERDATA, LONG_PTR(call));
      SetFocus(GetDlgItem(dialog, kTextId));
      // Returning 0 keeps the focus set just above; otherwise Windows would move it to the first
      // control.
      return 0;
    }
    case WM_COMMAND:
      // The text is not fetched here. Ending the dialog destroys it, and WM_DESTROY arrives while
      // the text field still exists, so copyText reads it there.
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) endNative(dialog, LOWORD(wParam));
      return 0;
    case WM_CLOSE:
      // Closing counts as Cancel. The buffer receives the typed text even then, so callers must go
      // by the answer of askTextNative.
      endNative(dialog, IDCANCEL);
      copyText(dialog);
      return 0;
    case WM_DESTROY:
      copyText(dialog);
      return 0;
    default:
      return 0;
  }
}

bool askFolderName(void* owner, const char* caption, const char* prompt, CmTextBase& name) {
  char buffer[kNativeTextSize] = {};
  // The buffer starts zeroed and at most kNativeTextSize - 1 bytes are copied, so it stays
  // terminated. Working on a copy leaves name unchanged on cancel.
  if (name.text()) std::strncpy(buffer, name.text(), kNativeTextSize - 1);
  if (!askTextNative(owner, caption, prompt, buffer)) return false;
  name.assign(buffer);
  return true;
}

FModalSeam::ModalRunner gPreviousRunner = nullptr;

// Login requests get the login dialog; every other object goes on to the runner before.
int runLoginOrDialog(CmObject* object) {
  if (object && object->isKindOf("FLoginRequest")) {
    auto* request = static_cast<FLoginRequest*>(object);
    // The answers go into local texts first, so a cancelled login leaves the request as it was.
    CmText user, password;
    if (!askLogin(request->title.text(), "", request->user.text(), request->password.text(), user,
                  password))
      return FModalSeam::kCancel;
    request->user.assign(user);
    request->password.assign(password);
    return FModalSeam::kOk;
  }
  // With no earlier runner nothing can show the object, which counts as cancelled.
  return gPreviousRunner ? gPreviousRunner(object) : FModalSeam::kCancel;
}

}  // namespace input_dialogs

bool askTextNative(void* parent, const char* title, const char* prompt, char* buffer) {
  if (!buffer) return false;
  // Ends the start text within kNativeTextSize bytes, even if the caller left it unterminated.
  buffer[strnlen(buffer, kNativeTextSize - 1)] = 0;
  TemplateWriter writer;
  writer.header(0x94C80185, 0x00010101, 4, 0, 0, 150, 68);
  writer.item(0x50022080, 0x4, 5, 5, 140, 24, kPromptId, 0x0082);
  writer.item(0x50810080, 0x204, 5, 34, 140, 12, kTextId, 0x0081);
  // The buttons are 38 wide at 64 and 107, so the second ends at 145, level with the prompt and
  // text field (5 + 140).
  writer.item(0x50030000, 0x4, 64, 51, 38, 12, IDOK, 0x0080);
  writer.item(0x50030000, 0x4, 107, 51, 38, 12, IDCANCEL, 0x0080);
  NativeCall call{title, prompt, buffer, 0};
  UController* controller = UController::get();
  // Falls back to the program's own module when the controller is missing or has no instance yet.
  HINSTANCE instance = controller && controller->getInstance() ? controller->getInstance()
                                                               : GetModuleHandleA(nullptr);
  const INT_PTR ended = DialogBoxIndirectParamA(instance, writer.get(), HWND(parent),
                                                &nativeTextProc, LPARAM(&call));
  // A loop ended otherwise (a quit message) is no confirmation.
  return ended == IDOK && call.ended == IDOK;
}

void installInputDialogs() {
  FModalSeam::ModalRunner current = FModalSeam::getModalRunner();
  // Guards against a second call, which would otherwise save runLoginOrDialog as its own
  // predecessor and make it call itself without end.
  if (current != &runLoginOrDialog) {
    gPreviousRunner = current;
    FModalSeam::setModalRunner(&runLoginOrDialog);
  }
  setFolderNameAsker(&askFolderName);
}
