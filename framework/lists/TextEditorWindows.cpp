/*
 * Puts a text editor view into document windows, panels and a modal dialog, and runs the find
 * panel that searches such an editor. The dialog holds text and font in its own fields, hands them
 * to the editor when opened and takes the text back before an accepted close. The find controller
 * ties a value list to the controls of a skin template by name; a change in a value comes back
 * through update(), which searches or closes. History and match options come from a defaults group
 * on construction and go back to it when Close is pressed.
 */
#include "framework/lists/TextEditorWindows.h"

#include <climits>
#include <cstring>

#include "framework/base/Lists.h"
#include "framework/base/ModalSeam.h"
#include "framework/base/String.h"
#include "framework/controls/Control.h"
#include "framework/io/Defaults.h"
#include "framework/io/Message.h"
#include "framework/io/Messenger.h"
#include "framework/lists/TextEditor.h"
#include "framework/skin/Wizard.h"
#include "framework/skin/description/Description.h"
#include "framework/views/Controller.h"
#include "framework/views/Scheme.h"
#include "framework/views/values/StringListValue.h"
#include "framework/views/values/ValueKinds.h"

namespace text_editor_windows {

// Falls back from the application's scheme to the current one; with neither, a metric counts as 0,
// so the layout still works but has no margins.
int32_t metric(int index) {
  UScheme* scheme = UScheme::getApplicationScheme();
  if (!scheme) scheme = UScheme::getCurrent();
  return scheme ? scheme->getMetric(index) : 0;
}

// Predicate for findSubView: picks the control that shows a given value object and can take the
// focus. The kind test must stay first, since the cast relies on it.
bool boundTo(UView* view, void* value) {
  return view->isKindOf("UControl") && static_cast<UControl*>(view)->getValue() == value &&
         view->acceptsFocus();
}

// The control names and the menu name must equal the names given to the values in
// UTextFindConroller's constructor, and the template name must equal kTemplateName; a control
// whose name differs would find no value through findValue().
const char kFindTemplate[] =
    "<skin><templates>"
    "<template name=\"FindTextDialog\" title=\"Find\" style=\"panelstyle|rememberpos\" "
    "size=\"50,50,320,90\">"
    "<font name=\"label\">"
    "<control class=\"combobox\" name=\"findText\" menu=\"history\" size=\"10,10,200,20\" "
    "style=\"border|always-notify|no-navigation\" just=\"left\"/>"
    "<checkbox name=\"matchCase\" title=\"Match case\" size=\"10,40,10,20\" attach=\"left\"/>"
    "<checkbox name=\"matchWholeWord\" title=\"Match whole word\" size=\"10,60,10,20\" "
    "attach=\"left\"/>"
    "<button name=\"findNext\" title=\"Find Next\" size=\"230,10,80,scheme.buttonheight\" "
    "attach=\"left\"/>"
    "<button name=\"close\" title=\"Close\" "
    "size=\"230,findNext.bottom+5,80,scheme.buttonheight\" attach=\"left\"/>"
    "</font></template></templates></skin>";

}  // namespace text_editor_windows

using namespace text_editor_windows;

// Hands out the text without loading it; the find controller's open() loads it when the skin has
// no template of that name.
const char* builtInFindTemplate() { return kFindTemplate; }

template <class Window>
UTextEditorHost<Window>::UTextEditorHost(const URect& frame, const char* title,
                                         UTextEditorBuffer* buffer, uint32_t editorStyle,
                                         const UFont* font)
    : Window(frame, kWindowStyle, title) {
  // The base class is a template parameter, so inherited members must be reached through this-> to
  // be looked up at all.
  const UPoint size = this->getSize();
  editor_ = new UTextEditorView(URect(0, 0, size.x, size.y), buffer, editorStyle);
  if (font) editor_->setFont(*font);
  editor_->setAttachment(UView::kAttachMask);
  this->addSubView(editor_);  // the window takes the reference
  if (UController* controller = UController::get()) controller->setFocusView(editor_);
}

// Answers for the buffer behind the editor and leaves other messages to the window class.
template <class Window>
int UTextEditorHost<Window>::notify(FMessage& message) {
  if (!message.isName("ModelCompare")) return Window::notify(message);
  UTextEditorBuffer* buffer = editor_->getBuffer();
  // The null test matters: without it, an editor with no buffer would match a message that carries
  // no model, as both would be null.
  return buffer && message.getObject("Model") == buffer ? 1 : 0;
}

template <class Window>
void UTextEditorHost<Window>::setFont(const UFont& font) {
  editor_->setFont(font);
}

// The member functions are defined in this source file, so other files can link against them only
// for the window classes instantiated here. A host for a further window class needs its own line.
template class UTextEditorHost<UDocWindow>;
template class UTextEditorHost<UPanel>;

UTextEditorPanel::UTextEditorPanel(const URect& frame, const char* title,
                                   UTextEditorBuffer* buffer, uint32_t editorStyle,
                                   const UFont* font)
    : UTextEditorHost(frame, title, buffer, editorStyle, font) {
  setAlwaysResizeSubViews(true);
  setBackgroundBrush(UBrush(UColor::UColorPredefined(1)));
}

// ---- UTextEditorDialog ----

UTextEditorDialog::UTextEditorDialog(const URect& frame, const char* title, uint32_t editorStyle)
    : UModalDialog(frame, 0x1001, title) {
  const int32_t m = metric(UScheme::kMargin);
  const UPoint size = getSize();
  // The editor is inset by the margin on all sides: with a size of 300 x 200 and a margin of 8 the
  // area is 8, 8, 292, 192.
  URect area(m, m, size.x - m, size.y - m);
  // A frame smaller than two margins would give an empty or inverted area, so each side is kept at
  // least 1 long.
  if (area.getWidth() < 1) area.right = area.left + 1;
  if (area.getHeight() < 1) area.bottom = area.top + 1;
  // A bare nullptr has no pointer type of its own; the cast names the buffer parameter that is
  // meant. The dialog supplies a text later instead of a buffer.
  editor_ = new UTextEditorView(area, static_cast<UTextEditorBuffer*>(nullptr),
                                editorStyle | UTextEditorView::kBorder);
  editor_->setAttachment(kAttachMask);
  addSubView(editor_);  // the dialog takes the reference
  // The flag's earlier state is remembered and put back, so the constructor does not change it for
  // later resizing.
  const bool suspended = (getFlags() & kNoSubViewResize) != 0;
  setNoSubViewResize(true);
  // The editor is attached on all sides, so resizing the dialog would normally stretch it. With
  // sub-view resizing off, the dialog can be fitted around the editor while the editor keeps its
  // size. The last argument is, for a margin of 8 and a metric(1) of 24, 24 + 16 = 40.
  fitClientAround(this, editor_, m, metric(1) + 2 * m);
  setNoSubViewResize(suspended);
  // These two tags are the ones update() tests for: 1 leads to accept(), -1 to cancel().
  addOkCancelButtons(1, -1, nullptr);
  // At least 200 x 150; INT_MAX leaves the upper size open.
  setSizeLimits(URect(200, 150, INT_MAX, INT_MAX));
}

// The base opens first. A setText() or setFont() made while the editor had no native control was
// only stored, so both are passed on here.
bool UTextEditorDialog::open() {
  const bool opened = UModalDialog::open();
  editor_->setFont(font_);
  editor_->setText(text_.text());
  if (UController* controller = UController::get()) controller->setFocusView(editor_);
  return opened;
}

// Null counts as an empty text. The text is stored in either case, and reaches the editor at once
// only if it already has its control; otherwise open() delivers it.
void UTextEditorDialog::setText(const char* text) {
  text_.assign(text ? text : "");
  if (editor_->getNativeControl()) editor_->setText(text_.text());
}

void UTextEditorDialog::setFont(const UFont& font) {
  font_ = font;
  if (editor_->getNativeControl()) editor_->setFont(font_);
}

// Reads the live control when there is one, so unsaved typing is included; text_ alone would still
// hold what was last set.
void UTextEditorDialog::getText(CmTextBase& text) const {
  if (editor_->getNativeControl()) {
    editor_->getText(text, true);
    return;
  }
  text.assign(text_);
}

void UTextEditorDialog::accept() {
  // The control goes with the window: its text is taken first.
  if (editor_->getNativeControl()) editor_->getText(text_, true);
  // The editor is told before close(), while it and its window are still in place.
  editor_->focusLost();
  // cancelled_ starts out true, so a dialog closed in some other way than through here also reads
  // as cancelled.
  cancelled_ = false;
  close();
}

// text_ is left alone, so once the control has gone getText() gives the text last stored, not the
// discarded edits.
void UTextEditorDialog::cancel() {
  editor_->focusLost();
  close();
}

void UTextEditorDialog::update(CmObject* sender, int32_t hint) {
  // A value of 0 or less is no press and goes on to the base class. The kind is tested before the
  // cast.
  if (sender && sender->isKindOf("UValue") && static_cast<UValue*>(sender)->getValue() > 0) {
    const int32_t tag = static_cast<UValue*>(sender)->getTag();
    if (tag == 1) {
      accept();
      return;
    }
    if (tag == -1) {
      cancel();
      return;
    }
  }
  UModalDialog::update(sender, hint);
}

// ---- UTextFindConroller ----

UTextFindConroller::UTextFindConroller(UTextEditorValue* document, const char* groupName)
    : document_(document), groupName_(groupName ? groupName : "") {
  // Balanced by the release in the destructor. A null document is allowed; search() then does
  // nothing.
  if (document_) document_->addRef();
  FDefaults* group = FDefaultPool::global().getGroup(groupName_.text(), 0, true);
  if (group) {
    history_ = static_cast<CmLinkedList*>(group->getObject("FindHistory", "CmLinkedList"));
    if (!history_) {
      history_ = new CmLinkedList;
      history_->setOwnership(CmContainer::kOwning);
      // The group takes over the creation reference of the new list. history_ remains a lent
      // pointer, which is why the destructor does not release it.
      group->setObject("FindHistory", CmRef<CmObject>::adopt(history_));
    }
  }
  // Names link the values to the template's controls, tags link them to the cases in update().
  // Renaming one here means renaming it in the template too.
  values_.addStringValue(this, kFindText, "findText");
  UValue* matchCase = values_.addValue(this, kMatchCase, "matchCase");
  UValue* wholeWord = values_.addValue(this, kWholeWord, "matchWholeWord");
  values_.addValue(this, kFindNext, "findNext");
  values_.addValue(this, kClose, "close");
  values_.addStringListValue(this, kHistory, "history");
  int32_t stored = 0;
  // A setting missing from the group leaves the value at its default. Should setting it reach
  // update(), nothing happens, since these tags have no case there.
  if (group && group->getInt("Match Case", stored)) matchCase->setValue(stored);
  if (group && group->getInt("Match Whole Word", stored)) wholeWord->setValue(stored);

  UStringListValue* shown = getHistoryValue();
  if (history_ && shown) {
    // The limit applies to strings shown, not entries visited: an entry that is not a CmString is
    // skipped and takes up no place among the 31.
    for (int i = 0; i < history_->getCount() && shown->getCount() < kShownHistory; ++i) {
      CmObject* entry = history_->at(i);
      if (entry && entry->isKindOf("CmString")) shown->addString(static_cast<CmString*>(entry)->text());
    }
  }

  CmText start;
  UTextEditorView* view = document_ ? document_->getBuffer()->getView() : nullptr;
  if (view) view->getSelectedText(start);
  // A selection of 1 to 49 characters becomes the start text. With none, or with 50 or more, the
  // newest history entry is used, or an empty text if there is no history.
  if (start.isEmpty() || start.length() >= kSelectionLimit) {
    start.assign("");
    if (shown && shown->getCount() > 0) start.assign(shown->getStringAt(0));
  }
  // Set without telling the controller: a start text is no search.
  UValue* text = values_.findValueByTag(kFindText);
  if (text && text->isKindOf("UStringValue")) static_cast<UStringValue*>(text)->setString(start.text());
}

// The panel goes first, while the values its controls are bound to still exist; values_ is
// destroyed after this body.
UTextFindConroller::~UTextFindConroller() {
  dropWindow();
  if (document_) document_->release();
}

void UTextFindConroller::dropWindow() {
  UWindow* window = window_;
  // Cleared before closing, and the controller is detached next, so nothing that happens during
  // close() can come back to this controller and release the panel a second time.
  window_ = nullptr;
  if (!window) return;
  window->setController(nullptr);
  window->close();
  // Gives back the creation reference that open() kept, last, since close() still needs the
  // object.
  window->release();
}

UStringListValue* UTextFindConroller::getHistoryValue() const {
  // The cast is there because this method is const and findValueByTag is called on a non-const
  // list; nothing is changed.
  UValue* value = const_cast<UValueList&>(values_).findValueByTag(kHistory);
  return value && value->isKindOf("UStringListValue") ? static_cast<UStringListValue*>(value)
                                                      : nullptr;
}

void UTextFindConroller::storeSettings() {
  UStringListValue* shown = getHistoryValue();
  if (history_ && shown) {
    // The stored list is rewritten whole from the shown one, so the order, newest first, is kept.
    // Ownership is set again because the list may have come from the defaults group rather than
    // from the constructor.
    history_->removeAll();
    history_->setOwnership(CmContainer::kOwning);
    for (int32_t i = 0; i < shown->getCount(); ++i) history_->append(new CmString(shown->getStringAt(i)));
  }
  if (FDefaults* group = FDefaultPool::global().getGroup(groupName_.text(), 0, true)) {
    group->setInt("Match Case", values_.getIntByTag(kMatchCase));
    group->setInt("Match Whole Word", values_.getIntByTag(kWholeWord));
  }
}

// Runs one search with the current values. fromField tells a search started by the text field from
// one started by Find Next. An empty text or a document without a view ends it before the history
// is touched.
void UTextFindConroller::search(bool fromField) {
  CmText text;
  values_.getTextByTag(kFindText, text);
  UTextEditorView* view = document_ ? document_->getBuffer()->getView() : nullptr;
  if (text.isEmpty() || !view) return;
  if (UStringListValue* shown = getHistoryValue()) {
    // The text moves to the front instead of appearing twice: searching "dog" with the history
    // "cat", "dog" gives "dog", "cat". The index is looked up afresh after a removal because the
    // later entries move up. This happens before the search, so texts that are not found are
    // remembered too.
    for (int32_t at = shown->indexOf(text.text()); at >= 0; at = shown->indexOf(text.text()))
      shown->removeAt(at);
    shown->insertString(0, text.text());
  }
  uint32_t flags = 0;
  if (values_.getIntByTag(kMatchCase)) flags |= UTextEditorView::kMatchCase;
  if (values_.getIntByTag(kWholeWord)) flags |= UTextEditorView::kWholeWord;
  view->setFindText(text.text());
  view->setFindFlags(flags);
  const bool found = view->find(text.text(), flags);
  // After a hit from the field, the focus goes to the control bound to the Find Next value.
  // Without a hit it stays in the field, so the text can be corrected.
  if (found && fromField && window_) {
    UView* button = window_->findSubView(&boundTo, values_.findValueByTag(kFindNext), true);
    UController* controller = UController::get();
    if (button && controller) controller->setFocusView(button);
  }
}

void UTextFindConroller::update(CmObject* sender, int32_t /*hint*/) {
  if (!sender || !sender->isKindOf("UValue")) return;
  auto* value = static_cast<UValue*>(sender);
  switch (value->getTag()) {
    case kClose:
      if (value->getValue() == 0) return;
      // Posted rather than closed directly, because this call comes from a control inside that
      // very panel. The panel's own close then leads to "Before Close" in notify().
      if (window_)
        FMessenger::instance()->postMessage(window_, CmRef<FMessage>::adopt(new FMessage("closeWindow")));
      storeSettings();
      return;
    case kFindNext:
      // A button value going back to 0 is not a press and must not search again.
      if (value->getValue() != 0) search(false);
      return;
    case kFindText:
      search(true);
      return;
    // Match case and whole word land here: changing them starts nothing, and the next search()
    // reads them.
    default:
      return;
  }
}

int UTextFindConroller::notify(FMessage& message) {
  if (message.isName("ModelCompare")) return message.getObject("Model") == document_ ? 1 : 0;
  if (message.isName("Before Close")) {
    UController* controller = UController::get();
    // Closing some other window must not give up the panel. Clearing window_ afterwards keeps
    // dropWindow() from closing and releasing it again.
    if (window_ && message.getObject("Window") == window_ && controller) {
      // Released with the next loop step: the panel is in its own close.
      window_->setController(nullptr);
      controller->deferRelease(window_);
      window_ = nullptr;
    }
    return 0;
  }
  if (message.isName("Windowized")) {
    CmObject* object = message.getObject("Window");
    if (object && object->isKindOf("UWindow")) {
      auto* window = static_cast<UWindow*>(object);
      UController* controller = UController::get();
      // The field takes the focus inside the window first, then the window itself gets it.
      if (UView* field = window->findSubView(&boundTo, values_.findValueByTag(kFindText), true))
        if (controller) controller->setFocusView(field);
      if (controller) controller->focusWindow(window);
    }
    return 1;
  }
  return 0;
}

bool UTextFindConroller::open(CmObject* /*desktop*/, const char* templateName) {
  const char* name = templateName ? templateName : kTemplateName;
  const UDialogTemplates& templates = getDialogTemplates();
  if (!templates.build) return false;
  // The built-in text is a fallback for the default name only; a template named by the caller must
  // already be known.
  if (!templateName) {
    UIDescription* skin = UIDescription::getLoaded();
    if (!skin || !skin->findTemplate(name)) {
      if (UIWizard* wizard = UIWizard::instance()) wizard->loadDescriptionText(kFindTemplate);
    }
  }
  // Built before the earlier panel is dropped, so a failed build leaves that panel open.
  UView* view = templates.build(name, this, nullptr);
  if (!view) return false;
  dropWindow();  // an earlier panel of this controller
  // The panel takes the place and size of the built view: left 50, top 50, width 320, height 90
  // gives a panel frame of 50, 50, 370, 140. The view is then moved to 0, 0 inside it, which must
  // wait until the frame has been read.
  const URect& frame = view->getFrameRect();
  auto* panel = new UPanel(URect(frame.left, frame.top, frame.left + frame.getWidth(),
                                 frame.top + frame.getHeight()),
                           UWindow::kCaption | UWindow::kCaptionSystemMenu, translateText("Find"));
  panel->setController(this);
  panel->setStateKey(groupName_.text());
  view->setFrameRect(URect(0, 0, frame.getWidth(), frame.getHeight()), false);
  panel->addSubView(view);  // the panel takes the reference
  // Set before open(), so messages sent while the panel opens or closes can already be compared
  // with window_.
  window_ = panel;  // the creation reference
  panel->open();
  return true;
}
