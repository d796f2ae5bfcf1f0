/*
 * Lets a text control be edited through a native EDIT child window that exists while the control
 * is being typed in. Gaining focus opens the cell; cellProc then offers keys and clicks to the
 * owner before the native control, and losing focus closes the cell, which commits the text to the
 * value. edit_ is non-null exactly while the cell is open, and text_ keeps the last text known
 * from the value, so close can tell whether anything was typed. In immediate mode the value also
 * follows during typing. The cell borrows its owner and value, so both must outlive it or be
 * replaced.
 */
#include "framework/controls/TextEdit.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "framework/base/MetaClass.h"
#include "framework/io/Message.h"
#include "framework/io/Messenger.h"
#include "framework/views/Controller.h"
#include "framework/views/DrawPort.h"
#include "framework/views/GdiHandles.h"
#include "framework/views/KeyCode.h"
#include "framework/views/KeyTranslation.h"
#include "framework/views/Scheme.h"
#include "framework/views/Window.h"
#include "framework/views/values/ValueKinds.h"

namespace {

const char kCellMark[] = "RxTextEditCell";
// The EDIT class's own procedure, taken from the first cell opened and shared by later ones. close
// puts it back before destroying a window.
WNDPROC gEditProc = nullptr;
// True only while Return or Enter is dropping the focus, so code that runs during the commit can
// tell it from a commit by clicking elsewhere.
bool gCommittedByReturn = false;

constexpr uint8_t kTab = 2, kReturn = 4, kEscape = 6, kUp = 12, kDown = 14, kPageUp = 15,
                  kPageDown = 16, kEnter = 19, kDelete = 22, kPadFirst = 24, kPadLast = 33;

// The colours of a text display's open cell for WM_CTLCOLOREDIT.
bool cellColours(UView* view, UColor& text, UColor& background, void*& brush) {
  if (!view || !view->isKindOf("UTextEdit")) return false;
  UTextEditCell& cell = static_cast<UTextEdit*>(view)->getCell();
  // A closed cell has no brush handle to lend, so the out arguments stay untouched.
  if (!cell.isOpen()) return false;
  text = cell.getTextColor();
  background = cell.getBrush().getColor();
  brush = cell.getBrushHandle();
  return true;
}

void installEditColours() {
  // Changes one entry in a copy of the current services and hands the whole set back, which keeps
  // the others. It runs on each successful open and stops early once the entry is in place.
  UWindowServices services = UWindow::getServices();
  if (services.editColours == &cellColours) return;
  services.editColours = &cellColours;
  UWindow::setServices(services);
}

bool isModalDialog(const UWindow* window) { return window && window->isKindOf("UModalDialog"); }

LRESULT passOn(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return gEditProc ? CallWindowProcA(gEditProc, window, message, wParam, lParam)
                   : DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CALLBACK cellProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  UTextEditCell* cell = UTextEditCell::ofWindow(window);
  UView* owner = cell ? cell->getOwner() : nullptr;
  if (!cell || !owner) return passOn(window, message, wParam, lParam);
  UController* controller = UController::get();
  switch (message) {
    case WM_GETDLGCODE:
      // Keeps dialog key handling from taking Tab, Return, Escape and the arrows before they
      // arrive here as key messages.
      return DLGC_WANTALLKEYS;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      if (controller) controller->updateModifiers();
      char c;
      uint8_t code;
      if (!translateKeyMessage(uint32_t(lParam), uint32_t(wParam), c, code))
        return passOn(window, message, wParam, lParam);
      // With Num Lock off the keypad would move the caret; here it types digits instead, so code
      // 29 gives '5'. The character goes straight to the native procedure and misses the WM_CHAR
      // case below, hence the separate sync.
      if (code >= kPadFirst && code <= kPadLast && !(GetKeyState(VK_NUMLOCK) & 1)) {
        passOn(window, WM_CHAR, WPARAM('0' + (code - kPadFirst)), lParam);
        cell->syncImmediate();
        return 0;
      }
      const UKeyCode key(c, code, uint8_t(controller ? controller->getModifiers() : 0));
      // The key can close the cell and drop the last outside reference to the owner, which is held
      // until the check below is done.
      owner->addRef();
      const bool handled = owner->onKeyDown(key);
      // Return or Escape may have destroyed this window, in which case the message must not be
      // passed on to it.
      const bool stillOpen = UTextEditCell::ofWindow(window) == cell;
      owner->release();
      if (handled || !stillOpen) return 0;
      return passOn(window, message, wParam, lParam);
    }
    case WM_KEYUP: {
      // The key is done first (Delete has removed its text), then the owner hears it.
      const LRESULT result = passOn(window, message, wParam, lParam);
      char c;
      uint8_t code;
      if (translateKeyMessage(uint32_t(lParam), uint32_t(wParam), c, code))
        owner->onKeyUp(UKeyCode(c, code, uint8_t(controller ? controller->getModifiers() : 0)));
      return result;
    }
    case WM_CHAR: {
      // For this kind of owner typed characters are swallowed, so they do not enter the text.
      if (owner->isKindOf("UKeyCodeEdit")) return 0;
      const LRESULT result = passOn(window, message, wParam, lParam);
      // Runs after the native control has taken the character, or the value would lag one key
      // behind.
      cell->syncImmediate();
      return result;
    }
    case WM_LBUTTONDOWN: {
      // The casts to short keep the sign, since positions left of or above the window are
      // negative.
      UPoint point(short(LOWORD(lParam)), short(HIWORD(lParam)));
      UPoint screen(point);
      POINT native{point.x, point.y};
      ClientToScreen(window, &native);
      screen = UPoint(native.x, native.y);
      UPoint local(screen);
      owner->screenToLocal(local);
      if (controller) {
        // Repacks the button flags as left 1, middle 2 and right 4, so left and middle together
        // give 3.
        controller->setEventMouseButtons((wParam & MK_LBUTTON ? 1 : 0) | (wParam & MK_RBUTTON ? 4 : 0) |
                                         (wParam & MK_MBUTTON ? 2 : 0));
        controller->setMouseDownPosition(screen, uint32_t(GetMessageTime()));
      }
      // With the cell open, UTextEdit::onMouseDown answers false and the click goes on to place
      // the caret.
      if (owner->onMouseDown(local)) return 0;
      return passOn(window, message, wParam, lParam);
    }
    case WM_PASTE: {
      const LRESULT result = passOn(window, message, wParam, lParam);
      // Shortened before the sync, so an immediate value does not receive more than the maximum
      // length.
      cell->truncateToMax();
      cell->syncImmediate();
      return result;
    }
    case WM_NCDESTROY: {
      // Destroyed with its parent while open: the cell lets go of it.
      const LRESULT result = passOn(window, message, wParam, lParam);
      cell->windowDestroyed();
      return result;
    }
    default:
      return passOn(window, message, wParam, lParam);
  }
}

// Flips the 24 colour bits: 0x102030 becomes 0xEFDFCF.
UColor inverted(const UColor& colour) {
  const uint32_t rgb = colour.toRGB();
  return UColor::UColorFromRGB(~rgb & 0xFFFFFF);
}
}  // namespace

// ---- UTextEditCell ----

CM_REGISTER_CLASS(UTextEditCell, CmObject, 0);

// The window and its handles are not copied, as they belong to one cell. kClosing is left out too,
// because a copy made during a close would refuse to open.
UTextEditCell::UTextEditCell(const UTextEditCell& other)
    : CmObject(), owner_(other.owner_), value_(other.value_), brush_(other.brush_),
      textColor_(other.textColor_), flags_(other.flags_ & ~uint32_t(kClosing)), text_(other.text_),
      maxLength_(other.maxLength_), ownValue_(other.ownValue_) {
  if (ownValue_) ownValue_->addRef();
}

UTextEditCell::~UTextEditCell() {
  // Closing can still write the typed text to ownValue_, so it comes before the release.
  close();
  if (ownValue_) ownValue_->release();
}

bool UTextEditCell::isCommittedByReturn() { return gCommittedByReturn; }

UTextEditCell* UTextEditCell::ofWindow(HWND__* edit) {
  if (!edit) return nullptr;
  auto* cell = static_cast<UTextEditCell*>(GetPropA(edit, kCellMark));
  // The property alone is not enough: the cell must also still regard this window as its own.
  return cell && cell->edit_ == edit ? cell : nullptr;
}

void UTextEditCell::takeValueText() {
  if (value_)
    value_->getText(text_);
  else
    text_.assign("");
}

void UTextEditCell::attach(UView* owner, UValue* value) {
  owner_ = owner;
  // Borrowed without a reference. Whoever replaces the value has to tell the cell, as
  // UTextEdit::bindValue does.
  value_ = value;
  takeValueText();
}

void UTextEditCell::attachText(UView* owner, const char* text) {
  owner_ = owner;
  if (ownValue_) ownValue_->release();
  ownValue_ = new UStringValue(text);
  value_ = ownValue_;
  text_.assign(text ? text : "");
}

void UTextEditCell::setValue(UValue* value) {
  value_ = value;
  takeValueText();
}

void UTextEditCell::readWindowText(CmTextBase& out) const {
  // The whole text, however long.
  const int length = GetWindowTextLengthA(edit_);
  std::vector<char> buffer(size_t(length) + 1, 0);
  GetWindowTextA(edit_, buffer.data(), length + 1);
  out.assign(buffer.data());
}

void UTextEditCell::getText(CmTextBase& out) const {
  if (edit_)
    readWindowText(out);
  else
    out.assign(text_);
}

void UTextEditCell::setText(const char* text) {
  // An open cell changes only what the window shows; the value receives the text when close finds
  // it different from text_.
  if (edit_) {
    SetWindowTextA(edit_, text ? text : "");
    return;
  }
  text_.assign(text ? text : "");
  if (!value_ || !value_->isEnabled()) return;
  const bool bracketed = value_->isEditBracketed();
  if (bracketed) value_->beginEdit();
  value_->setText(text_.text());
  if (bracketed) value_->endEdit();
  // Read back because the value may store or format the text differently from what was typed.
  value_->getText(text_);
}

void UTextEditCell::open(const UFont& font, const UBrush& brush, int alignment) {
  brush_ = brush;
  textColor_ = font.getColor();
  // Text in the colour of its background would be invisible, so black on black gets a white
  // background.
  if (brush_.getColor().toRGB() == font.getColor().toRGB()) brush_ = UBrush(inverted(font.getColor()));
  // The kClosing test stops focus changes during a close from opening the cell again.
  if (!value_ || !value_->isEnabled() || (flags_ & kClosing) || !owner_) return;
  UWindow* window = owner_->getWindow();
  if (!window || !window->getNativeWindow()) return;
  if (edit_) {
    SetFocus(edit_);
    return;
  }
  // Sets the baseline that close compares with the typed text.
  takeValueText();
  URect r(0, 0, owner_->getWidth(), owner_->getHeight());
  if (owner_->isKindOf("UTextDisplay")) {
    const int32_t margin = static_cast<UTextDisplay*>(owner_)->getTextMargin();
    r.left += margin;
    r.right -= margin;
  }
  UPoint offset;
  // A child window is placed in its parent window's coordinates, not the view's.
  owner_->getWindowOffset(offset);
  r.offset(offset.x, offset.y);

  UGdiHandle<HFONT> nativeFont(font.createNativeFont());
  int32_t textHeight = 0;
  if (const UWindowDC screen(nullptr); screen.get()) {
    const USelection selected(screen.get(), nativeFont.get());
    TEXTMETRICA metrics{};
    GetTextMetricsA(screen.get(), &metrics);
    textHeight = metrics.tmHeight;
  }
  if (textHeight <= 0 || textHeight > r.getHeight()) textHeight = r.getHeight();
  // Centres the line unless the alignment asks for top or bottom: a 14 high line in a 20 high area
  // starts at 3, at 0 for top and at 6 for bottom.
  int32_t top = r.top + (r.getHeight() - textHeight) / 2;
  if ((alignment & 0x30) == 0x10) top = r.top;
  if ((alignment & 0x30) == 0x20) top = r.bottom - textHeight;

  DWORD style = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL;
  if (alignment & 2)
    style |= ES_RIGHT;
  else if (alignment & 1)
    style |= ES_LEFT;
  else
    style |= ES_CENTER;
  if (flags_ & kPassword) style |= ES_PASSWORD;
  UController* controller = UController::get();
  HWND edit = CreateWindowExA(0, "EDIT", text_.text(), style, r.left, top, r.getWidth(), textHeight,
                              window->getNativeWindow(), nullptr,
                              controller ? controller->getInstance() : GetModuleHandleA(nullptr), nullptr);
  if (!edit) return;
  // Set before the property and the new procedure, because ofWindow recognises a window only when
  // edit_ matches it.
  edit_ = edit;
  // The control is found through the framework's mark; the cell through a property of its own.
  UWindow::bindNativeControl(edit, owner_);
  SetPropA(edit, kCellMark, this);
  WNDPROC previous = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&cellProc)));
  if (!gEditProc) gEditProc = previous;
  installEditColours();
  // Kept for as long as the window lives, since cellColours hands it out for painting.
  brushHandle_ = CreateSolidBrush(brush_.getColor().toColorRef());
  // WM_SETFONT does not pass ownership, so the cell takes the font from its guard and deletes it
  // once the window is gone.
  fontHandle_ = nativeFont.detach();
  SendMessageA(edit, WM_SETFONT, reinterpret_cast<WPARAM>(fontHandle_), 0);
  SendMessageA(edit, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
  SetFocus(edit);
  if (controller) controller->setEditView(owner_);
  // Everything is selected, so the first character typed replaces the old text.
  SendMessageA(edit, EM_SETSEL, 0, -1);
}

void UTextEditCell::close() {
  if (!edit_) return;
  flags_ |= kClosing;
  CmText typed;
  readWindowText(typed);
  HWND edit = edit_;
  // Cleared before the teardown. A nested close then returns at once, and setText below writes to
  // the value instead of the window.
  edit_ = nullptr;
  RemovePropA(edit, kCellMark);
  UWindow::bindNativeControl(edit, nullptr);
  // With the native procedure back, destroying the window does not run windowDestroyed as well.
  SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(gEditProc));
  DestroyWindow(edit);
  // Deleted after the window, which uses both until it is destroyed.
  if (fontHandle_) DeleteObject(static_cast<HGDIOBJ>(fontHandle_));
  if (brushHandle_) DeleteObject(static_cast<HGDIOBJ>(brushHandle_));
  fontHandle_ = brushHandle_ = nullptr;
  UController* controller = UController::get();
  if (controller && controller->getEditView() == owner_) controller->setEditView(nullptr);
  // Text typed while the value became disabled is dropped. Otherwise opening on "120" and leaving
  // "121" writes it, while leaving "120" writes nothing; Return on unchanged text notifies the
  // target only with kAlwaysNotify or a modifier held.
  if (value_ && value_->isEnabled()) {
    if (std::strcmp(typed.text(), text_.text()) != 0) {
      setText(typed.text());
    } else if (value_->getTargetObject() && gCommittedByReturn) {
      const int modifiers = controller ? controller->getModifiers() : 0;
      if ((flags_ & kAlwaysNotify) || modifiers != 0) value_->notifyTarget();
    }
  }
  if (owner_) owner_->changed(1);
  flags_ &= ~uint32_t(kClosing);
}

// Unlike close, this commits nothing and does not destroy the window, which is already going away.
void UTextEditCell::windowDestroyed() {
  RemovePropA(edit_, kCellMark);
  edit_ = nullptr;
  if (fontHandle_) DeleteObject(static_cast<HGDIOBJ>(fontHandle_));
  if (brushHandle_) DeleteObject(static_cast<HGDIOBJ>(brushHandle_));
  fontHandle_ = brushHandle_ = nullptr;
  UController* controller = UController::get();
  if (controller && controller->getEditView() == owner_) controller->setEditView(nullptr);
}

void UTextEditCell::setSelection(int from, int to) {
  if (edit_) SendMessageA(edit_, EM_SETSEL, WPARAM(from), LPARAM(to));
}

bool UTextEditCell::fillBackground(const URect& rect) {
  if (!edit_ || !owner_) return false;
  UDrawPort port(owner_);
  // brush_ may be the inverted colour chosen in open, so the area around the edit window matches
  // it.
  port.setBrush(brush_);
  port.fillRect(rect);
  return true;
}

bool UTextEditCell::updateFromValue() {
  takeValueText();
  if (!edit_) return false;
  if (flags_ & kImmediate) {
    // In immediate mode an update can be the echo of the user's own typing. Setting equal text
    // again would throw the caret back to the start.
    CmText shown;
    readWindowText(shown);
    if (std::strcmp(shown.text(), text_.text()) == 0) return true;
  }
  SetWindowTextA(edit_, text_.text());
  return true;
}

bool UTextEditCell::startTextInput() {
  // Answers false when already focused or open, which lets cellProc pass the click on. The window
  // itself is created later, in the owner's focusGained.
  if (!owner_ || owner_->hasFocus() || edit_) return false;
  if (UController* controller = UController::get()) controller->setFocusView(owner_);
  return true;
}

void UTextEditCell::dropOwnerFocus() {
  if (!owner_) return;
  UWindow* window = owner_->getWindow();
  UController* controller = UController::get();
  if (window && controller && controller->getFocusView() == owner_) {
    controller->setFocusView(UController::kClearFocus);
    window->setFocusView(nullptr);
    owner_->showFocus(false);
    owner_->focusLost();
  }
  // Does nothing if focusLost has already closed the cell; it covers an owner that did not hold
  // the focus.
  close();
}

bool UTextEditCell::onKeyDown(const UKeyCode& key) {
  UController* controller = UController::get();
  switch (key.keyCode) {
    case kTab:
    case kPageUp:
    case kPageDown:
      return controller && controller->handleNavigationKey(key);
    case kReturn:
    case kEnter: {
      if (!edit_) return false;
      UWindow* window = owner_->getWindow();
      // Raised only around the step that commits, which is where close reads it.
      gCommittedByReturn = true;
      dropOwnerFocus();
      gCommittedByReturn = false;
      leaveFocus();
      // Posted rather than sent, so the window closes after this key has been dealt with.
      if (isModalDialog(window) && (window->getStyleFlags() & 0x80000000u))
        window->onKeyDown(key);
      else if ((flags_ & kCloseOnReturnEscape) && window)
        FMessenger::instance()->postMessage(window, CmRef<FMessage>::adopt(new FMessage("closeWindow")));
      return true;
    }
    case kEscape: {
      if (!edit_ || !value_) return false;
      UWindow* window = owner_->getWindow();
      owner_->addRef();
      value_->setNotifying(false);
      // With the window showing text_ again, close finds no difference and writes nothing.
      // Notifications stay off until the focus has moved on.
      SetWindowTextA(edit_, text_.text());
      dropOwnerFocus();
      leaveFocus();
      value_->setNotifying(true);
      if ((flags_ & kCloseOnReturnEscape) && window)
        FMessenger::instance()->postMessage(window, CmRef<FMessage>::adopt(new FMessage("closeWindow")));
      owner_->release();
      return true;
    }
    case kUp:
    case kDown:
      if (!edit_ || !value_) return false;
      // Values of these two styles step up or down in place; for others the arrow goes to the
      // parent.
      if (value_->getStyle() == UValue::kContinuous || value_->getStyle() == UValue::kChoice) {
        if (key.keyCode == kUp)
          value_->increment();
        else
          value_->decrement();
        return true;
      }
      return owner_->getParent() && owner_->getParent()->onKeyDown(key);
    default:
      break;
  }
  // A plain character counts as handled only when the text is full. Keys with a key code or with
  // Alt, Ctrl or Meta are left alone, so editing still works in a full cell.
  if (!edit_ || (key.modifiers & (UKeyCode::kAlt | UKeyCode::kCtrl | UKeyCode::kMeta)) || key.keyCode)
    return false;
  return isFull();
}

bool UTextEditCell::onKeyUp(const UKeyCode& key) {
  // Delete produces no WM_CHAR, so an immediate value is brought up to date when the key comes up.
  if (key.keyCode != kDelete) return false;
  syncImmediate();
  return true;
}

void UTextEditCell::leaveFocus() {
  if (!owner_ || (flags_ & kNoNavigation)) return;
  UWindow* window = owner_->getWindow();
  if (!window) return;
  UController* controller = UController::get();
  if (!controller) return;
  if (window->isKindOf("UModalDialog") || window->isKindOf("UDialog")) {
    owner_->addRef();
    // Switched off for the move so that the focus cannot land on this same control again.
    owner_->setFocusable(false);
    controller->moveFocus(true, false);
    owner_->setFocusable(true);
    owner_->release();
    return;
  }
  // Outside a dialog the nearest ancestor that accepts focus gets it; if there is none, focus is
  // suspended.
  for (UView* up = owner_->getParent(); up; up = up->getParent()) {
    if (up->acceptsFocus()) {
      controller->setFocusView(up);
      return;
    }
  }
  controller->suspendFocus();
  window->setFocusView(nullptr);
}

bool UTextEditCell::isFull() const {
  // A negative maximum means no limit, while 0 makes even an empty text full.
  if (maxLength_ < 0) return false;
  CmText text;
  getText(text);
  return text.length() >= maxLength_;
}

void UTextEditCell::truncateToMax() {
  if (!edit_ || maxLength_ < 0) return;
  CmText text;
  readWindowText(text);
  if (text.length() > maxLength_) SetWindowTextA(edit_, CmText(text.text(), maxLength_).text());
}

void UTextEditCell::syncImmediate() {
  if (!(flags_ & kImmediate) || !edit_ || !value_ || !value_->isEnabled()) return;
  CmText typed;
  readWindowText(typed);
  // Set before the value is written, so close later sees no difference and does not write the same
  // text twice. The window is not rewritten from the value here, which would disturb typing.
  text_.assign(typed);
  const bool bracketed = value_->isEditBracketed();
  if (bracketed) value_->beginEdit();
  value_->setText(typed.text());
  if (bracketed) value_->endEdit();
}

int UTextEditCell::notify(FMessage& message) {
  if (message.isName("Idle")) {
    (void)message.getInt64("CurrentTicks");
    return 1;
  }
  if (!edit_) return 0;
  if (message.isName("MenuCanSelect")) {
    const int64_t tag = message.getInt64("Tag");
    // Answers 1 for tags 8 and 15 and those between, but 0 for 7 or 16.
    return tag >= 8 && tag <= 15 ? 1 : 0;
  }
  if (message.isName("MenuSelect")) return 1;
  return 0;
}

// ---- UTextEdit ----

CM_REGISTER_CLASS(UTextEdit, UTextDisplay, 0);

UTextEdit::UTextEdit(const URect& frame, uint32_t style, const char* text, const char* name,
                     int32_t valueWidth)
    : UTextDisplay(frame, style, nullptr, name, valueWidth) {
  UValue* value = new UStringValue(text);
  UTextDisplay::bindValue(value);
  value->release();
  setUp();
}

UTextEdit::UTextEdit(const URect& frame, uint32_t style, UValue* value, const char* name,
                     int32_t valueWidth)
    : UTextDisplay(frame, style, value, name, valueWidth) {
  setUp();
}

UTextEdit::UTextEdit(const UTextEdit& other) : UTextDisplay(other), cell_(other.cell_) {
  // The copied cell still points at the other control and its value, so it is attached again to
  // this one.
  cell_.attach(this, getValue());
}

void UTextEdit::setUp() {
  setFocusable(!has(kDoubleClick));
  cell_.attach(this, getValue());
  if (has(kImmediateStyle)) cell_.changeFlags(UTextEditCell::kImmediate, true);
  if (!has(kSizeDisplay)) fitToTitle();
}

void UTextEdit::setDisplayStyle(uint32_t style) {
  UTextDisplay::setDisplayStyle(style);
  setFocusable(!has(kDoubleClick));
}

void UTextEdit::getDisplayText(CmTextBase& out) const {
  if (!getValue()->isEnabled() && has(kHideInactive)) {
    out.assign("");
    return;
  }
  // While the cell is open this is the text being typed, which may not have reached the value yet.
  cell_.getText(out);
}

void UTextEdit::setValueFromText(const char* text) { cell_.setText(text); }

void UTextEdit::bindValue(UValue* value) {
  // The cell holds no reference, so it leaves the old value before the base class lets go of it.
  // The second call takes whatever the control ended up bound to.
  cell_.setValue(value);
  UTextDisplay::bindValue(value);
  cell_.setValue(getValue());
}

int UTextEdit::notify(FMessage& message) {
  if (message.isName("Wheel")) return onWheel(message);
  if (message.isName("SyncValue")) {
    if (getValue() && cell_.isOpen()) {
      CmText typed;
      cell_.getText(typed);
      // Brings the value up to date without closing the cell. text_ is not set here.
      getValue()->setText(typed.text());
    }
    return 1;
  }
  if (cell_.notify(message) == 1) return 1;
  return UTextDisplay::notify(message);
}

bool UTextEdit::draw(const URect& updateRect) {
  if (cell_.isOpen()) {
    URect r;
    getSizeRect(r);
    // The native window shows the text itself, so only the area around it needs filling.
    cell_.fillBackground(r);
    return true;
  }
  return UTextDisplay::draw(updateRect);
}

bool UTextEdit::update(const URect& rect) {
  // An open cell has passed the new text to its window, so the view itself needs no repaint.
  if (cell_.updateFromValue()) return true;
  return UView::update(rect);
}

bool UTextEdit::onMouseDown(const UPoint& /*point*/) {
  if (has(kDoubleClick)) {
    UController* controller = UController::get();
    if (!controller || !controller->isDoubleClick()) return false;
  }
  return cell_.startTextInput();
}

bool UTextEdit::onKeyDown(const UKeyCode& key) { return cell_.onKeyDown(key); }
bool UTextEdit::onKeyUp(const UKeyCode& key) { return cell_.onKeyUp(key); }

void UTextEdit::focusGained() {
  // Taken from the style at each focus gain, so a later setDisplayStyle takes effect the next time
  // the cell opens.
  cell_.changeFlags(UTextEditCell::kNoNavigation, has(kNoNavigation));
  cell_.changeFlags(UTextEditCell::kAlwaysNotify, has(kAlwaysNotifyStyle));
  cell_.changeFlags(UTextEditCell::kCloseOnReturnEscape, has(kCloseStyle));
  cell_.open(getOwnFont(), getBackBrush(), getTextAlignment());
}

void UTextEdit::focusLost() { cell_.close(); }

bool UTextEdit::moved() {
  // The native window was placed from the old position, so the edit is committed and ended rather
  // than moved.
  cell_.close();
  return UTextDisplay::moved();
}

bool UTextEdit::detachedFromWindow(UView* parent) {
  cell_.close();
  return UTextDisplay::detachedFromWindow(parent);
}

bool UTextEdit::attachedToWindow(UView* parent) {
  // Reads the text afresh, as the value may have changed while the control was outside a window.
  cell_.setValue(getValue());
  return UTextDisplay::attachedToWindow(parent);
}
