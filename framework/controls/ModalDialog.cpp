/*
 * Runs modal dialogs on native windows of their own, from creation to the answer. Constructing a
 * dialog creates its window and makes the application scheme current; its destructor puts the
 * earlier scheme back, so nested dialogs have to be destroyed in reverse order. The two run
 * functions build a standard dialog, pass it to the modal seam and read the answer from the dialog
 * before releasing it. The registered runner leads back to runModal, whose loop close() ends.
 * Buttons report to the dialog through values tagged 1 for OK and -1 for Cancel, unless the
 * controller supplies the values.
 */
#include "framework/controls/ModalDialog.h"

#include <windows.h>

#include <algorithm>
#include <climits>

#include "framework/base/ModalSeam.h"
#include "framework/controls/Control.h"
#include "framework/controls/RowColumn.h"
#include "framework/io/Message.h"
#include "framework/views/BaseView.h"
#include "framework/views/Controller.h"
#include "framework/views/KeyCode.h"
#include "framework/views/Scheme.h"
#include "framework/views/WindowKinds.h"
#include "framework/views/values/Handler.h"
#include "framework/views/values/Value.h"

namespace modal_dialog {

// The hooks start out null, and runTemplateDialog returns false until a build hook is set.
UDialogTemplates gTemplates;

constexpr uint32_t kBaseStyle = 0x400f2;
constexpr int kTextButtonKind = 0;
constexpr int kHelpButtonKind = 1;

int32_t metric(const UScheme* scheme, int index) { return scheme ? scheme->getMetric(index) : 0; }

struct TagSearch {
  int tag;
};
bool hasTag(UView* view, void* user) {
  // The kind is tested first because the cast to UControl is unchecked.
  return view->isKindOf("UControl") &&
         static_cast<UControl*>(view)->getTag() == static_cast<TagSearch*>(user)->tag;
}
bool isDefaultButtonControl(UView* view, void*) {
  return view->isKindOf("UControl") && static_cast<UControl*>(view)->isDefaultButton();
}

// A press of the control: its value at the maximum, its target told now.
void pressControl(UControl* control) {
  // A control without a value is left as it is, though onKeyDown still counts the key as handled.
  if (UValue* value = control->getValue()) value->setValueUpdating(value->getMax(), true);
}

UHandlerBase* handlerOf(CmObject* controller) { return dynamic_cast<UHandlerBase*>(controller); }

// The seam's real answer: a dialog window runs its loop; other objects stay cancelled.
int runDialogObject(CmObject* object) {
  if (!object || !object->isKindOf("UModalDialog")) return FModalSeam::kCancel;
  auto* dialog = static_cast<UModalDialog*>(object);
  // False means the loop never ran, which counts as cancelled. After a run, only a UStandardDialog
  // can still report a cancel.
  if (!dialog->runModal()) return FModalSeam::kCancel;
  if (dialog->isKindOf("UStandardDialog") && static_cast<UStandardDialog*>(dialog)->isCancelled())
    return FModalSeam::kCancel;
  return FModalSeam::kOk;
}

}  // namespace modal_dialog

// ---- UModalDialog ----

uint32_t UModalDialog::storedStyle(int style) {
  // The style -2 skips the base bits altogether. Style 0 is stored as 0x400f2; kFillWorkArea also
  // clears the bits of 0xF0, including those the caller passed.
  if (style == -2) return 0x40040;
  uint32_t stored = uint32_t(style) | modal_dialog::kBaseStyle;
  if (uint32_t(style) & kFillWorkArea) stored &= ~uint32_t(0xF0);
  return stored;
}

uint32_t UModalDialog::nativeStyle(uint32_t style) {
  // Every dialog is a popup; the dialog frame is left out only when it fills the work area.
  uint32_t ws = (style & kFillWorkArea) ? WS_POPUP : WS_POPUP | WS_DLGFRAME;
  if (style & (kCaption | kCaptionSystemMenu)) ws |= WS_CAPTION | WS_SYSMENU;
  if (style & kCaptionOnly) ws |= WS_CAPTION;
  if (style & kSizable) ws |= WS_THICKFRAME;
  if (style & kMaximizable) ws |= WS_MAXIMIZEBOX;
  if (style & kMinimizable) ws |= WS_MINIMIZEBOX;
  return ws;
}

UModalDialog::UModalDialog(const URect& frame, int style, const char* title)
    : UWindow(frame, storedStyle(style), title, kModalPlane) {
  // A virtual call made during construction, such as createNativeWindow inside here, reaches this
  // class's version and not one of a derived class.
  openNativeWindow();
  centerOnDesktop();
}

UModalDialog::UModalDialog(const UModalDialog& other)
    : UWindow(other.getFrameRect(), other.getStyleFlags(), other.getName().text(), kModalPlane) {
  openNativeWindow();
}

void UModalDialog::openNativeWindow() {
  // The result is not passed on: if creation fails, the dialog exists without a native window and
  // runModal returns false.
  createNativeWindow();
  updateFrameFromWindow();
  resetBounds();
  savedScheme_ = UScheme::getCurrent();
  // Holds the old scheme for the dialog's whole life, so that the destructor can make it current
  // again.
  if (savedScheme_) savedScheme_->addRef();
  UScheme::setCurrent(UScheme::getApplicationScheme());
}

UModalDialog::~UModalDialog() {
  removeAllSubViews();
  // Drops the reference to the button. That reference kept it alive through the removal of the
  // sub-views, so its default mark can still be cleared.
  setDefaultButton(nullptr);
  // Both handles are read before they are cleared. The window is unbound before DestroyWindow,
  // which sends messages while it runs; they must not reach an object that is being destroyed.
  HWND native = getNativeWindow();
  HWND tip = getToolTipWindow();
  setToolTipWindow(nullptr);
  unbindNativeWindow();
  if (native) DestroyWindow(native);
  if (tip) DestroyWindow(tip);
  // Made current before the release, while this dialog's own reference still holds it.
  UScheme::setCurrent(savedScheme_);
  if (savedScheme_) savedScheme_->release();
}

bool UModalDialog::createNativeWindow() {
  const DWORD ws = nativeStyle(getStyleFlags());
  RECT r;
  rectToWin32(getFrameRect(), r);
  // The frame describes the client area, so the outer rectangle is grown by caption and borders,
  // with no menu counted.
  AdjustWindowRectEx(&r, ws, FALSE, 0);
  ensureFrameworkWindowClass(kClassName);
  UController* controller = UController::get();
  HWND owner = controller ? controller->getMDIClientWindow() : nullptr;
  HINSTANCE instance = controller && controller->getInstance() ? controller->getInstance()
                                                               : GetModuleHandleA(nullptr);
  HWND native = CreateWindowExA(0, kClassName, getName().text(), ws, r.left, r.top,
                                r.right - r.left, r.bottom - r.top, owner, nullptr, instance,
                                nullptr);
  // Nothing has been bound yet, so there is nothing to undo.
  if (!native) return false;
  bindNativeWindow(native);
  registerDropTarget();
  setToolTipWindow(createFrameworkToolTip(native));
  // The system may have given the window another size or place than asked for, so the frame is
  // read back.
  updateFrameFromWindow();
  return true;
}

void UModalDialog::update(CmObject* sender, int32_t hint) {
  if (CmObject* controller = getController()) controller->update(sender, hint);
}

UScheme* UModalDialog::getScheme() const { return UScheme::getApplicationScheme(); }

bool UModalDialog::onKeyDown(const UKeyCode& key) {
  // Without a default button, Return and Enter fall through to the shortcut search like other
  // keys.
  if ((key.keyCode == kReturnKey || key.keyCode == kEnterKey) && defaultButton_) {
    modal_dialog::pressControl(defaultButton_);
    return true;
  }
  if (key.keyCode == kEscapeKey) {
    requestClose();
    return true;
  }
  struct Shortcut {
    const UKeyCode* pressed;
    UControl* found;
  } shortcut{&key, nullptr};
  // Stops at the first control whose own key equals the pressed one, and hands it back through the
  // struct, as the callback captures nothing.
  findDeepFirst(
      [](UView* view, void* user) {
        if (!view->isKindOf("UControl")) return false;
        auto* control = static_cast<UControl*>(view);
        UKeyCode own;
        if (!control->queryControlExtra(&own)) return false;
        auto* search = static_cast<Shortcut*>(user);
        if (!own.equals(*search->pressed)) return false;
        search->found = control;
        return true;
      },
      &shortcut);
  if (UControl* control = shortcut.found) {
    modal_dialog::pressControl(control);
    // The press left the value at its maximum; this takes it back to the minimum.
    control->setIntValue(control->getMinimum());
    return true;
  }
  return UWindow::onKeyDown(key);
}

void UModalDialog::close() {
  if (running_) {
    // Cleared before the loop is ended, so a second close() does not end it again.
    running_ = false;
    // Ends this dialog's own loop; dialogs run from inside it close before it does.
    if (UController* controller = UController::get()) controller->endModal(this);
  }
  UWindow::close();
}

bool UModalDialog::runModal() {
  UController* controller = UController::get();
  // Without a native window nothing could end the loop.
  if (!getNativeWindow() || !controller) return false;
  if (!(getStateFlags() & kOpened)) centerOnDesktop();
  // Keeps the dialog alive through the loop, where its owner may release it; running_ is still
  // written afterwards.
  addRef();
  running_ = true;
  controller->runModal(this);
  // Also covers a loop that ended by some way other than close().
  running_ = false;
  release();
  return true;
}

void UModalDialog::setDefaultButton(UControl* button) {
  // More than a shortcut: for the same button, the release below could drop the last reference
  // before addRef takes a new one.
  if (button == defaultButton_) return;
  if (defaultButton_) {
    defaultButton_->setDefaultButton(false);
    defaultButton_->release();
  }
  defaultButton_ = button;
  if (button) {
    button->addRef();
    button->setDefaultButton(true);
  }
}

UControl* UModalDialog::findControlByTag(UView* root, int tag) {
  if (!root) return nullptr;
  modal_dialog::TagSearch search{tag};
  // The cast holds because hasTag accepts nothing but a UControl.
  return static_cast<UControl*>(root->findDeepFirst(&modal_dialog::hasTag, &search));
}

void UModalDialog::addOkCancelButtons(int okTag, int cancelTag, UPoint* okPosition) {
  CmObject* controller = getController();
  // A controller with buttons of its own gets no row, and okPosition is left unwritten.
  if (controller && sendToController("hasOwnButtons") > 0) return;
  UScheme* scheme = getScheme();
  const int32_t m = modal_dialog::metric(scheme, UScheme::kMargin);
  const int32_t bh = modal_dialog::metric(scheme, 1);
  const UPoint client = getSize();
  const int32_t width = client.x, height = client.y;
  // With m = 8, bh = 20 and a client of 300 by 200 this is (16, 164, 284, 200). Without a skin,
  // the offset below makes it (24, 172, 292, 208), so buttons 20 high end 8 above the bottom and 8
  // from the right.
  URect area(2 * m, height - 2 * m - bh, width - 2 * m, height);
  // Moves the right end in by a scroll bar's width to leave room for the size grip.
  if (getStyleFlags() & kSizeGrip) area.right -= modal_dialog::metric(scheme, UScheme::kScrollBarWidth);
  if (isSkinDrawn())
    area.offset(0, 2);
  else
    area.offset(m, m);

  auto* row = new URowColumn(URect(), URowColumnLayout::kHorizontal);
  row->setMargins(0, 0, isSkinDrawn() ? -2 : m, 0);
  UHandlerBase* handler = modal_dialog::handlerOf(controller);
  auto makeButton = [&](const char* valueName, const char* title, int tag) {
    // A value found in the handler is used as it is, with its own target. Only a button without
    // one reports to this dialog under its tag.
    UValue* value = handler ? handler->findValue(valueName) : nullptr;
    UView* made = scheme ? scheme->createStandardControl(modal_dialog::kTextButtonKind,
                                                         URect(0, 0, 0, bh), 1, value,
                                                         translateText(title))
                         : nullptr;
    if (!made) return static_cast<UControl*>(nullptr);
    if (!made->isKindOf("UControl")) {
      // The new view was not added anywhere, so its reference has to be dropped here.
      made->release();
      return static_cast<UControl*>(nullptr);
    }
    auto* button = static_cast<UControl*>(made);
    button->fitToSubViews(0, 0);
    if (!value) button->setTarget(this, tag);
    return button;
  };
  UControl* ok = makeButton("ok", "OK", okTag);
  // The tag -2 stands for no Cancel button.
  UControl* cancel = cancelTag != -2 ? makeButton("cancel", "Cancel", cancelTag) : nullptr;
  if (ok) setDefaultButton(ok);
  if (ok) row->addSubView(ok);
  if (cancel) row->addSubView(cancel);
  row->fitToSubViews(0, 0);

  // The row sits right-aligned in a holder that follows the dialog's left, right and bottom.
  auto* holder = new UView(area, nullptr);
  holder->setAttachment(kAttachLeft | kAttachRight | kAttachBottom);
  const URect rowFrame = row->getFrameRect();
  // Puts the row at the holder's right end: a holder 268 wide and a row 150 wide give a left edge
  // of 118.
  row->setFrameRect(URect(area.getWidth() - rowFrame.getWidth(), 0, area.getWidth(),
                          rowFrame.getHeight()),
                    false);
  row->setAttachment(kAttachRight | kAttachTop);
  holder->addSubView(row);
  addSubView(holder);

  const int32_t slack = holder->getFrameRect().getWidth() - row->getFrameRect().getWidth();
  // Widens the dialog until 4 * m is free beside the row. With m = 8, a holder of 268 and a row of
  // 260, the slack is 8, so a width of 300 becomes 324; the holder grows through its left and
  // right attachments.
  if (slack < 4 * m) setSize(UPoint(width + 4 * m - slack, height));
  // Computed after the widening, which moves the right-attached row. The sum leads from button to
  // row to holder to dialog.
  if (okPosition && ok) {
    *okPosition = UPoint(ok->getFrameRect().left + row->getFrameRect().left +
                             holder->getFrameRect().left,
                         ok->getFrameRect().top + row->getFrameRect().top +
                             holder->getFrameRect().top);
  }
}

void UModalDialog::addHelpButton(const char* topic) {
  // Without a help service the dialog gets no help button.
  if (!UWindow::getServices().showHelp) return;
  UScheme* scheme = getScheme();
  const int32_t m = modal_dialog::metric(scheme, UScheme::kMargin);
  const int32_t bh = modal_dialog::metric(scheme, 1), bw = modal_dialog::metric(scheme, 2);
  const int32_t height = getSize().y;
  UView* help = scheme ? scheme->createStandardControl(modal_dialog::kHelpButtonKind,
                                                       URect(m, height - m - bh, m + bw, height - m),
                                                       1, nullptr, topic)
                       : nullptr;
  if (!help) return;
  help->setName(topic);
  help->setAttachment(kAttachBottom);
  addSubView(help);
}

// ---- UStandardDialog ----

void fitClientAround(UWindow* window, UView* view, int32_t right, int32_t bottom) {
  // Uses the right and bottom edges, not the size, so the view's own offset counts: a view at (8,
  // 8, 208, 108) with margins 8 and 36 gives 216 by 144. A null view leaves just the margins.
  const URect inner = view ? view->getFrameRect() : URect();
  window->setNoSubViewResize(true);
  window->setSize(UPoint(inner.right + right, inner.bottom + bottom));
  window->setNoSubViewResize(false);
}

namespace modal_dialog {

const char* standardTitle(UView* content, const char* title) {
  // Any title that is not null wins, even an empty one; the content's name is used only for null.
  if (title) return title;
  if (content && !content->getName().isEmpty()) return content->getName().text();
  return "";
}

}  // namespace modal_dialog

UStandardDialog::UStandardDialog(UView* content, int style, bool withCancel, const char* title,
                                 const char* helpTopic, CmObject* controller)
    : UModalDialog(content ? content->getFrameRect() : URect(), style,
                   modal_dialog::standardTitle(content, title)) {
  // Set before the buttons are made, as addOkCancelButtons asks the controller about them and
  // takes its values.
  if (controller) setController(controller);
  UScheme* scheme = UScheme::getApplicationScheme();
  int32_t m = modal_dialog::metric(scheme, UScheme::kMargin);
  int32_t bh = modal_dialog::metric(scheme, 1);
  const int32_t bw = modal_dialog::metric(scheme, 2);
  // A skinned dialog is exactly as large as its content, with no margin and no strip for the
  // buttons.
  if (isSkinDrawn()) m = bh = 0;
  if (content) {
    const URect& f = content->getFrameRect();
    content->setFrameRect(URect(m, m, m + f.getWidth(), m + f.getHeight()), false);
    addSubView(content);
    content->setAttachment(kAttachMask);
  }
  // The lower strip holds a margin, the buttons and another margin. Sub-view resizing is off
  // meanwhile, so the content, attached on all sides, keeps its size.
  fitClientAround(this, content, m, bh + 2 * m);
  const int n = 1 + (withCancel ? 1 : 0) + (helpTopic ? 1 : 0);
  // For OK, Cancel and help with bw = 80 and m = 8 this is 3 * 80 + 4 * 8 = 272. Here sub-views do
  // follow, so the content widens too.
  const int32_t needed = n * bw + (n + 1) * m;
  if (getSize().x < needed) setSize(UPoint(needed, getSize().y));
  addOkCancelButtons(1, withCancel ? -1 : -2, nullptr);
  if (helpTopic) addHelpButton(helpTopic);
  if (content) setStateKey(content->getClassName());
  // Comes last, because the size reached now, including any widening for the buttons, becomes the
  // smallest allowed.
  setSizeLimits(URect(getSize().x, getSize().y, INT_MAX, INT_MAX));
}

void UStandardDialog::update(CmObject* sender, int32_t hint) {
  if (sender && sender->isKindOf("UValue")) {
    auto* value = static_cast<UValue*>(sender);
    // Only a value above 0 is a press; other changes go on to the controller through the base
    // class.
    if (value->getValue() > 0) {
      if (value->getTag() == 1) {
        CmObject* controller = getController();
        int answer = 0;
        if (controller) {
          FMessage message("modal apply");
          message.setObject("Window", this, false);
          answer = controller->notify(message);
        }
        // The controller can refuse by answering -1, and the dialog then stays open. Without a
        // controller the answer is 0 and the dialog closes.
        if (answer != -1) {
          cancelled_ = false;
          close();
        }
        return;
      }
      if (value->getTag() == -1) {
        // Leaves cancelled_ at its initial true, which is how Cancel is told from OK.
        requestClose();
        return;
      }
    }
  }
  UModalDialog::update(sender, hint);
}

int UStandardDialog::notify(FMessage& message) {
  if (message.isName("modal ok") || message.isName("modal cancel")) {
    cancelled_ = false;
    return 1;
  }
  return UModalDialog::notify(message);
}

bool UStandardDialog::attachedToWindow(UView* parent) {
  const bool result = UModalDialog::attachedToWindow(parent);
  UControl* button = getDefaultButton();
  UView* row = button ? button->getParent() : nullptr;
  // Applies only when the default button sits directly in a row; without a default button nothing
  // is reordered.
  if (row && row->isKindOf("URowColumn")) row->bringToFront(button);
  return result;
}

bool runStandardDialog(UView* content, int style, bool withCancel, const char* title) {
  auto* dialog = new UStandardDialog(content, style, withCancel, title, nullptr, nullptr);
  if (!(dialog->getStateFlags() & UWindow::kOpened)) dialog->centerOnDesktop();
  FModalSeam::instance().runModal(dialog);
  // Read before the release, which may destroy the dialog. Without a Cancel button the result is
  // true however the dialog was closed.
  const bool accepted = !withCancel || !dialog->isCancelled();
  dialog->release();
  return accepted;
}

// ---- templates ----

void setDialogTemplates(const UDialogTemplates& templates) { modal_dialog::gTemplates = templates; }
const UDialogTemplates& getDialogTemplates() { return modal_dialog::gTemplates; }

bool runTemplateDialog(const char* templateName, UHandlerBase* controller, int style,
                       const char* title, CmObject* wizard, const char* stateName,
                       UScheme* scheme) {
  const UDialogTemplates& hooks = modal_dialog::gTemplates;
  if (!templateName || !hooks.build) return false;
  UScheme* saved = UScheme::getCurrent();
  if (saved) saved->addRef();
  // Current while the template is built, because views such as ULabel take font and colour from
  // the current scheme in their constructors.
  UScheme::setCurrent(scheme ? scheme : UScheme::getApplicationScheme());
  auto restore = [saved] {
    UScheme::setCurrent(saved);
    if (saved) saved->release();
  };
  UView* view = hooks.build(templateName, controller, wizard);
  if (!view) {
    restore();
    return false;
  }
  UDialogTemplateInfo info;
  const bool described = hooks.describe && hooks.describe(templateName, wizard, info);
  const bool withCancel = described && (info.options & 0x2);
  const char* help = described && !info.help.isEmpty() ? info.help.text() : nullptr;
  // Points into info, which therefore has to outlive its use; shownTitle makes a copy below.
  if (!title && described) title = info.title.text();
  // A style of 0 means the template's own style.
  if (style == 0 && described) style = info.style;
  CmText shownTitle;
  // The first that is not empty wins: title, view name, template name. An empty title passed by
  // the caller skips the template's title as well, since that replaces only null.
  if (title && *title)
    shownTitle.assign(title);
  else if (!view->getName().isEmpty())
    shownTitle.assign(view->getName().text());
  else
    shownTitle.assign(templateName);
  auto* dialog = new UStandardDialog(view, style, withCancel, shownTitle.text(), help,
                                     controller ? controller->getObject() : nullptr);
  // Replaces the key that the constructor took from the content's class name.
  dialog->setStateKey(stateName ? stateName : templateName);
  // There is none when, for example, the controller has its own buttons; then the template's view
  // is searched for a control marked as default.
  if (!dialog->getDefaultButton()) {
    UView* found = view->findDeepFirst(&modal_dialog::isDefaultButtonControl, nullptr);
    if (found) dialog->setDefaultButton(static_cast<UControl*>(found));
  }
  // Overrides the limits the constructor derived from the dialog's size.
  if (described && !info.limits.isEmpty()) dialog->setSizeLimits(info.limits);
  if (described && dialog->isSkinDrawn() && info.hasTransparency)
    dialog->setTransparentColor(info.transparency);
  if (!(dialog->getStateFlags() & UWindow::kOpened)) dialog->centerOnDesktop();
  FModalSeam::instance().runModal(dialog);
  const bool accepted = !withCancel || !dialog->isCancelled();
  dialog->release();  // puts back the scheme current while it was built
  // Has to follow the release: the dialog's destructor makes the template's scheme current again,
  // and this then returns to the caller's.
  restore();
  return accepted;
}

// Connects the seam that both run functions use to runDialogObject.
void registerModalDialogs() { FModalSeam::setModalRunner(&modal_dialog::runDialogObject); }
