// UTextEditorWindow / UTextEditorPanel: a document window and a tool panel holding one editor.
// UTextEditorDialog: a modal dialog that edits one text. UTextFindConroller: the find dialog's
// controller (find text with a remembered history, match case, whole word, Find Next, Close).
#pragma once

#include <cstdint>

#include "framework/base/Text.h"
#include "framework/controls/ModalDialog.h"
#include "framework/editing/DocWindow.h"
#include "framework/views/Colors.h"
#include "framework/views/WindowKinds.h"
#include "framework/views/values/ControllerBase.h"
#include "framework/views/values/ValueList.h"

class CmLinkedList;
class UTextEditorBuffer;
class UTextEditorValue;
class UTextEditorView;
class UStringListValue;

// A window (document window or panel) whose content is one editor view covering it, which is
// also its focus view. "ModelCompare" answers 1 when "Model" is the editor's buffer, else 0.
template <class Window>
class UTextEditorHost : public Window {
 public:
  static constexpr uint32_t kWindowStyle = 0x30FB;
  // The editor is built on the buffer with the style, gets the font when one is given, all
  // four attachments and the focus.
  UTextEditorHost(const URect& frame, const char* title, UTextEditorBuffer* buffer,
                  uint32_t editorStyle, const UFont* font);
  int notify(FMessage& message) override;
  void setFont(const UFont& font);
  // Lent: a sub-view.
  UTextEditorView* getEditor() const { return editor_; }

 private:
  UTextEditorView* editor_ = nullptr;
};

class UTextEditorWindow : public UTextEditorHost<UDocWindow> {
  CM_CLASS_NAME(UTextEditorWindow, UDocWindow)
 public:
  using UTextEditorHost::UTextEditorHost;
};

class UTextEditorPanel : public UTextEditorHost<UPanel> {
  CM_CLASS_NAME(UTextEditorPanel, UPanel)
 public:
  // Also resizes its sub-views always and fills with predefined colour 1.
  UTextEditorPanel(const URect& frame, const char* title, UTextEditorBuffer* buffer,
                   uint32_t editorStyle, const UFont* font);
};

class UTextEditorDialog : public UModalDialog {
  CM_CLASS_NAME(UTextEditorDialog, UModalDialog)
 public:
  UTextEditorDialog(const URect& frame, const char* title, uint32_t editorStyle);

  void update(CmObject* sender, int32_t hint) override;
  // The editor gets the font, the text and the focus.
  bool open() override;

  void setText(const char* text);
  void setFont(const UFont& font);
  // While the editor has its control: the control's text (carriage returns removed); else the
  // text kept (after OK, the edited text).
  void getText(CmTextBase& text) const;
  bool isCancelled() const { return cancelled_; }
  UTextEditorView* getEditor() const { return editor_; }
  // What OK does: the editor's text is kept, the editor loses the focus, the dialog closes.
  void accept();
  // What Cancel does: the editor loses the focus and the dialog closes.
  void cancel();

 private:
  UTextEditorView* editor_ = nullptr;  // a sub-view
  UFont font_;
  CmText text_;
  bool cancelled_ = true;
};

class UTextFindConroller : public FController {
  CM_CLASS_NAME(UTextFindConroller, FController)
 public:
  enum Tag : int32_t { kFindText = 0, kMatchCase = 1, kWholeWord = 2, kFindNext = 3, kClose = 4, kHistory = 5 };
  static constexpr int kShownHistory = 31;
  static constexpr int kSelectionLimit = 50;
  static constexpr const char* kTemplateName = "FindTextDialog";

  // document: referenced; its buffer's view does the searching.
  UTextFindConroller(UTextEditorValue* document, const char* groupName);
  UTextFindConroller(const UTextFindConroller&) = delete;
  UTextFindConroller& operator=(const UTextFindConroller&) = delete;
  ~UTextFindConroller() override;

  UValue* findValue(const char* name) override { return values_.findValue(name); }
  void update(CmObject* sender, int32_t hint) override;
  int notify(FMessage& message) override;

  // Builds the template (null: "FindTextDialog", the built-in text when the skin lacks it) in
  // a new panel handed to the desktop (null: the application's). False when nothing was built.
  // The controller holds the panel until it closes (then released with the next loop step) or
  // until the controller goes, which closes it; an earlier panel goes when a new one is built.
  bool open(CmObject* desktop, const char* templateName);

  UValueList& values() { return values_; }
  UStringListValue* getHistoryValue() const;
  // The defaults group's stored history (lent).
  CmLinkedList* getStoredHistory() const { return history_; }
  const CmText& getGroupName() const { return groupName_; }
  UWindow* getWindow() const { return window_; }

 private:
  void search(bool fromField);
  void storeSettings();
  // Closes and releases the panel (not told the controller any more).
  void dropWindow();

  UTextEditorValue* document_ = nullptr;
  CmText groupName_;
  CmLinkedList* history_ = nullptr;  // the group's
  UValueList values_;
  UWindow* window_ = nullptr;  // the panel made by open, one reference while it is open
};

// The built-in "FindTextDialog" template text.
const char* builtInFindTemplate();
