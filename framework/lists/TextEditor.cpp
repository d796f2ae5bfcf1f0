/*
 * Edits multi-line text in a native Windows control placed over the view: a rich edit if its
 * library can be loaded, else a plain edit control. attachedToWindow makes the control, routes its
 * messages through controlProc and fills it from the value; commitText carries the text back. Keys
 * reach onKeyDown before the control sees them. Positions handed in and out count characters
 * without carriage returns, and toControl and fromControl convert them for the plain control.
 * Before a control exists, setText writes to the buffer, while selecting and searching do nothing.
 */
#include "framework/lists/TextEditor.h"

#include <windows.h>
#include <richedit.h>

#include <cstring>
#include <vector>

#include "framework/app/CommandManager.h"
#include "framework/base/HostClassRegistry.h"
#include "framework/base/Hooks.h"
#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/base/Persistence.h"
#include "framework/base/String.h"
#include "framework/editing/Clipboard.h"
#include "framework/io/Message.h"
#include "framework/views/Controller.h"
#include "framework/views/Cursor.h"
#include "framework/views/KeyTranslation.h"
#include "framework/views/Scheme.h"
#include "framework/views/Window.h"
#include "framework/views/values/Value.h"

namespace text_editor {

constexpr int32_t kHintChanged = UValue::kHintChanged;

// The rich edit library: decided for the next control after a loader change, loaded once.
UTextEditorLibraryLoader gLoader = nullptr;
// Set only if the library was loaded here; a handle that came from gLoader is not freed by this
// code.
HMODULE gRichEdit = nullptr;
bool gDecided = false;
bool gUseRich = false;
// The window procedures that controlProc stands in front of, kept from the first control of each
// kind and used for the later ones.
WNDPROC gRichProc = nullptr;
WNDPROC gEditProc = nullptr;
const char* const kViewMark = "RxTextEditorView";

struct EditorCommand {
  std::string category;
  std::string name;
};
// A local static is built on first use, so commands can be registered from other static
// initialisers whatever order those run in.
std::vector<EditorCommand>& extraCommands() {
  static std::vector<EditorCommand> commands;
  return commands;
}
bool gExtraInUse = false;

bool freeRichEdit() {
  if (gRichEdit) FreeLibrary(gRichEdit);
  gRichEdit = nullptr;
  // The next control has to decide again, because the library behind the old answer is gone.
  gDecided = false;
  return true;
}

// The answer is kept until the loader changes or the library is freed, so a failed load is not
// tried again for each control.
bool useRichEdit() {
  if (gDecided) return gUseRich;
  gDecided = true;
  void* handle = gLoader ? gLoader("Riched20") : static_cast<void*>(LoadLibraryA("Riched20"));
  gUseRich = handle != nullptr;
  if (handle && !gLoader) {
    // A loader change can lead here a second time. The additional load is given back at once, so
    // that the single FreeLibrary in freeRichEdit balances what is held.
    if (gRichEdit) {
      FreeLibrary(static_cast<HMODULE>(handle));  // the module is held once already
    } else {
      gRichEdit = static_cast<HMODULE>(handle);
      static FTerminator end(&freeRichEdit, "UTextEditorView");
    }
  }
  return gUseRich;
}

UTextEditorView* viewOf(HWND window) {
  return static_cast<UTextEditorView*>(GetPropA(window, kViewMark));
}

// Sees each message before the native procedure does. A message is held back only if the view used
// the key; the rest go on to the control, which then places its caret or types as usual.
LRESULT CALLBACK controlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  UTextEditorView* view = viewOf(window);
  WNDPROC previous = view && view->isRichEdit() ? gRichProc : gEditProc;
  if (!previous) previous = gRichProc ? gRichProc : gEditProc;
  if (view) {
    UController* controller = UController::get();
    switch (message) {
      case WM_KILLFOCUS:
        // Clears the focus only while this view still has it, so a focus that has already moved to
        // another view is left alone.
        if (controller && controller->getFocusView() == view)
          controller->setFocusView(UController::kClearFocus);
        break;
      case WM_KEYDOWN:
      case WM_KEYUP:
      case WM_SYSKEYDOWN:
      case WM_SYSKEYUP:
        if (view->handleNativeKey(message, wParam, lParam)) return 0;
        break;
      case WM_LBUTTONDOWN: {
        // The controller's focus is moved before the native procedure handles the click.
        if (controller && controller->getFocusView() != view) controller->setFocusView(view);
        UPoint point(int16_t(LOWORD(lParam)), int16_t(HIWORD(lParam)));
        view->onMouseDown(point);
        break;
      }
      case WM_LBUTTONUP: {
        // The coordinates are signed 16-bit numbers: while the mouse is captured, 5 pixels left of
        // the control arrives as 65531, and the cast makes it -5 again.
        UPoint point(int16_t(LOWORD(lParam)), int16_t(HIWORD(lParam)));
        view->onMouseUp(point);
        break;
      }
      default:
        break;
    }
  }
  return previous ? CallWindowProcA(previous, window, message, wParam, lParam)
                  : DefWindowProcA(window, message, wParam, lParam);
}

// Line ends as the multi-line edit control wants them: CR LF.
std::string withReturns(const std::string& lines) {
  // Expects bare line feeds. A CR LF in the input would become CR CR LF, which is why callers pass
  // the text through textWithLineFeeds first.
  std::string out;
  out.reserve(lines.size() + lines.size() / 16);
  for (char c : lines) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string readControl(HWND control) {
  const int length = GetWindowTextLengthA(control);
  if (length <= 0) return std::string();
  // One more byte for the terminator that GetWindowTextA writes. The reported length may exceed
  // the real one, so the string is cut afterwards to what was copied.
  std::string text(size_t(length) + 1, '\0');
  const int got = GetWindowTextA(control, &text[0], length + 1);
  text.resize(got > 0 ? size_t(got) : 0);
  return text;
}

std::string dropReturns(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

// Bytes from 192 up count as word characters, so a whole-word search doesn't see a word boundary
// next to them.
bool isWordChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c >= 192;
}

// Folds only A to Z. Letters outside ASCII must match exactly even in a search that ignores case.
unsigned char folded(unsigned char c) { return (c >= 'A' && c <= 'Z') ? uint8_t(c + 32) : c; }

// Reads GetLastError itself, so it has to be called straight after the failing call. The system
// allocates the message text, hence LocalFree.
void showErrorBox() {
  char* text = nullptr;
  FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                     FORMAT_MESSAGE_IGNORE_INSERTS,
                 nullptr, GetLastError(), 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
  FModalSeam::instance().alert(text ? text : "", "Error", MB_OK | MB_ICONERROR);
  if (text) LocalFree(text);
}

UColor schemeBackground() {
  UScheme* scheme = UScheme::getApplicationScheme();
  if (!scheme) scheme = UScheme::getCurrent();
  return scheme ? scheme->getBrushColor(28) : UColor(0xFFFF, 0xFFFF, 0xFFFF);
}

// Any one of the keys bound to the command is enough. Without a command manager nothing matches.
bool keyMatches(const UKeyCode& key, const char* category, const char* name) {
  GCommandManager* manager = GCommandManager::instance();
  if (!manager) return false;
  std::vector<GKeyCommand*> bound;
  manager->keyCommandsFor(category, name, bound);
  const uint32_t packed = packKeyCode(key);
  for (GKeyCommand* command : bound)
    if (command->getPackedKey() == packed) return true;
  return false;
}

}  // namespace text_editor

using namespace text_editor;

// CR LF, a lone CR and a lone LF all end up as one LF: "a\r\nb\rc" becomes "a\nb\nc".
std::string textWithLineFeeds(const char* text, size_t length) {
  std::string out;
  out.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    const char c = text[i];
    if (c == '\r') {
      out += '\n';
      if (i + 1 < length && text[i + 1] == '\n') ++i;
    } else {
      out += c;
    }
  }
  return out;
}

// Returns the first match at or after from, or -1; an empty pattern never matches.
int32_t findInText(const std::string& text, const std::string& pattern, int32_t from,
                   uint32_t flags) {
  const size_t n = pattern.size();
  // The order of the tests matters: the unsigned subtraction is reached only when from lies within
  // the text, so it can't wrap around.
  if (n == 0 || from < 0 || size_t(from) > text.size() || text.size() - size_t(from) < n) return -1;
  const bool matchCase = (flags & UTextEditorView::kMatchCase) != 0;
  const bool whole = (flags & UTextEditorView::kWholeWord) != 0;
  for (size_t at = size_t(from); at + n <= text.size(); ++at) {
    size_t k = 0;
    for (; k < n; ++k) {
      const auto a = uint8_t(text[at + k]), b = uint8_t(pattern[k]);
      if (matchCase ? a != b : folded(a) != folded(b)) break;
    }
    if (k != n) continue;
    // A match that touches another word character is passed over and the search goes on: "cat" in
    // "scat cat" is rejected at 1 and found at 5. The ends of the text count as boundaries.
    if (whole && ((at > 0 && isWordChar(uint8_t(text[at - 1]))) ||
                  (at + n < text.size() && isWordChar(uint8_t(text[at + n])))))
      continue;
    return int32_t(at);
  }
  return -1;
}

// Affects controls made from now on; existing ones keep the kind they were created as.
void setTextEditorLibraryLoader(UTextEditorLibraryLoader loader) {
  gLoader = loader;
  gDecided = false;
}

// A pair that is already known is ignored. onKeyDown tries these commands after its own fixed
// ones.
void registerEditorCommand(const char* category, const char* name) {
  if (!category || !name) return;
  for (const EditorCommand& c : extraCommands())
    if (c.category == category && c.name == name) return;
  extraCommands().push_back({category, name});
  gExtraInUse = true;
}

// ---- UTextEditorBuffer ----

CM_REGISTER_CLASS(UTextEditorBuffer, CmBuffer, 0);

// Takes over the bytes and the cursor but not the view, so the copy is not tied to the control
// showing the original.
UTextEditorBuffer::UTextEditorBuffer(const UTextEditorBuffer& other)
    : CmBuffer(other), cursor_(other.cursor_) {}

UTextEditorBuffer::~UTextEditorBuffer() = default;

std::string UTextEditorBuffer::getText() const {
  const uint8_t* bytes = data();
  return bytes ? std::string(reinterpret_cast<const char*>(bytes), getSize()) : std::string();
}

// Stores exactly length bytes and no terminator; getText goes by the size. The text may be null
// only if length is 0.
void UTextEditorBuffer::setText(const char* text, uint32_t length) {
  CmMemoryBlock& block = getBlock();
  if (length == 0) {
    block.resize(0);
    return;
  }
  if (block.resize(length) != length) return;  // no memory: the old text stays
  std::memcpy(block.data(), text, length);
  block.setSize(length);
}

void UTextEditorBuffer::takeFromView() {
  // Without a control the buffer itself holds the current text. Asking the view would then return
  // an empty string and wipe it.
  if (!view_ || !view_->getNativeControl()) return;
  CmText text;
  view_->getText(text, true);
  setText(text.text(), uint32_t(text.length()));
}

void UTextEditorBuffer::showInView() {
  if (!view_) return;
  const std::string text = getText();
  view_->setText(text.c_str());
  // The caret comes second, because replacing the control's text resets the selection.
  view_->setCaret(cursor_);
}

// Fetches the typed text first, so unsaved edits are written too. The cursor and two zeros follow
// the base data; readBinary reads the same three integers and ignores the last two, so both must
// change together.
bool UTextEditorBuffer::writeBinary(FObjectArchive& archive) {
  takeFromView();
  FBinaryIO* stream = archive.getStream();
  return CmBuffer::writeBinary(archive) && stream && stream->writeInt32(cursor_) &&
         stream->writeInt32(0) && stream->writeInt32(0);
}

bool UTextEditorBuffer::readBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  int32_t cursor = 0, ignored = 0;
  if (!CmBuffer::readBinary(archive) || !stream || !stream->readInt32(cursor) ||
      !stream->readInt32(ignored) || !stream->readInt32(ignored))
    return false;
  // Assigned only after all three integers were read, so a short stream leaves the old cursor.
  cursor_ = cursor;
  showInView();
  return true;
}

bool UTextEditorBuffer::storeState(FAttributeStore& attributes) {
  // The attributes get what the control shows, not the text of the last commit.
  takeFromView();
  const std::string text = getText();
  return attributes.setBinary("Data", text.data(), int32_t(text.size())) &&
         attributes.setInt("Cursor", cursor_);
}

bool UTextEditorBuffer::restoreState(FAttributeStore& attributes) {
  const int32_t size = attributes.getBinarySize("Data");
  if (size > 0) {
    std::string bytes(size_t(size), '\0');
    if (attributes.copyBinary("Data", &bytes[0], size)) setText(bytes);
  }
  int32_t cursor = 0;
  if (attributes.getInt32("Cursor", cursor)) cursor_ = cursor;
  return true;
}

// ---- UTextEditorValue ----

CM_REGISTER_CLASS(UTextEditorValue, UValue, 0);

const FUID UTextEditorValue::kClassId(0x4B1E7A90, 0x3C5D4E21, 0x9A0F6B27, 0xD83C51E4);

UTextEditorValue::UTextEditorValue(UTextEditorBuffer* buffer) { setBuffer(buffer); }

UTextEditorValue::UTextEditorValue(const UTextEditorValue& other) : UValue(other) {
  setBuffer(other.buffer_);
}

UTextEditorValue::~UTextEditorValue() {
  if (buffer_) buffer_->release();
}

// The new buffer gains its reference before the old one loses it, so passing the buffer already
// held doesn't delete it. Null makes an empty buffer and keeps its creation reference; the other
// methods rely on buffer_ being set.
void UTextEditorValue::setBuffer(UTextEditorBuffer* buffer) {
  if (buffer)
    buffer->addRef();
  else
    buffer = new UTextEditorBuffer;
  if (buffer_) buffer_->release();
  buffer_ = buffer;
}

// Gives the buffer's text, which lacks anything typed since the last commit.
void UTextEditorValue::getText(CmTextBase& text) {
  const std::string bytes = buffer_->getText();
  text.assign(bytes.c_str());
}

void UTextEditorValue::setText(const char* text) {
  // With a view attached the text goes to its control, or back into this buffer if there is none
  // yet. In the first case the buffer stays as it was until the view commits.
  if (UTextEditorView* view = buffer_->getView()) {
    view->setText(text);
    return;
  }
  const std::string lines = textWithLineFeeds(text ? text : "", text ? std::strlen(text) : 0);
  buffer_->setText(lines);
}

namespace {
FUnknown* createTextEditorValue() { return (new UTextEditorValue)->getInterface(); }
}  // namespace

void UTextEditorValue::registerHostClass() { registerClass(kClassId, &createTextEditorValue); }

// ---- UTextEditorView ----

CM_REGISTER_CLASS(UTextEditorView, UControl, 0);

UTextEditorView::UTextEditorView() { construct(0); }

UTextEditorView::UTextEditorView(const URect& frame, UTextEditorBuffer* buffer, uint32_t style)
    : UControl(frame, "", nullptr) {
  auto* value = new UTextEditorValue(buffer);
  bindValue(value);
  value->release();
  // Comes after bindValue, because construct finds the buffer through the bound value.
  construct(style);
}

UTextEditorView::UTextEditorView(const char* name, UValue* value, uint32_t style)
    : UControl(URect(), name, nullptr) {
  // A value made here is released after binding; one passed in stays the caller's to release.
  UValue* made = value ? nullptr : new UTextEditorValue;
  bindValue(value ? value : made);
  if (made) made->release();
  construct(style);
}

UTextEditorView::UTextEditorView(const URect& frame, uint32_t style)
    : UTextEditorView(frame, static_cast<UTextEditorBuffer*>(nullptr), style) {}

void UTextEditorView::construct(uint32_t style) {
  style_ = style;
  font_ = UFont(0x22, "Arial", 12, 0, 0, 1.0f);
  background_ = schemeBackground();
  if (UTextEditorBuffer* buffer = getBuffer()) buffer->setView(this);
  setFocusable(true);
}

UTextEditorView::~UTextEditorView() {
  if (native_) {
    // The property and the binding go before DestroyWindow, so the messages sent while the window
    // dies don't reach a view that is being destroyed. The font is deleted after the control that
    // uses it.
    RemovePropA(native_, kViewMark);
    UWindow::bindNativeControl(native_, nullptr);
    DestroyWindow(native_);
  }
  if (nativeFont_) DeleteObject(nativeFont_);
  if (UTextEditorBuffer* buffer = getBuffer()) buffer->clearView(this);
  UController* controller = UController::get();
  if (controller && controller->getEditView() == this) controller->setEditView(nullptr);
}

CmObject* UTextEditorView::clone() const {
  // Hands over the same value instead of copying it. The constructor resets font and background to
  // defaults, so they are copied afterwards.
  auto* copy = new UTextEditorView(getName().text(), getValue(), style_);
  copy->setFrameRect(getFrameRect(), false);
  copy->font_ = font_;
  copy->background_ = background_;
  copy->findText_ = findText_;
  copy->findFlags_ = findFlags_;
  return copy;
}

// Null when the value is of another kind; callers then fall back to the value's own text methods.
UTextEditorBuffer* UTextEditorView::getBuffer() const {
  UValue* value = getValue();
  return value && value->isKindOf("UTextEditorValue")
             ? static_cast<UTextEditorValue*>(value)->getBuffer()
             : nullptr;
}

void UTextEditorView::update(CmObject* sender, int32_t hint) {
  if (sender == getValue() && hint == kHintChanged) {
    showValueText();
    return;
  }
  UControl::update(sender, hint);
}

int UTextEditorView::notify(FMessage& message) {
  if (message.isName("MenuCanSelect")) {
    const int64_t tag = message.getInt64("Tag");
    if (tag >= 8 && tag <= 15) return 1;
  }
  if (message.isName("MenuSelect")) return 1;
  return UControl::notify(message);
}

bool UTextEditorView::onMouseDown(const UPoint& point) { return UView::onMouseDown(point); }

bool UTextEditorView::onMouseEnter(const UPoint&) {
  if (UController* controller = UController::get()) {
    UCursor* cursor = getResourceCursor(2);
    controller->setCursor(cursor, this);
    if (cursor) cursor->release();
  }
  return true;
}

// A text buffer supplies both text and caret, any other value only its text, and no value empties
// the control.
void UTextEditorView::showValueText() {
  if (!native_) return;
  UValue* value = getValue();
  if (UTextEditorBuffer* buffer = getBuffer()) {
    const std::string text = buffer->getText();
    setText(text.c_str());
    setCaret(buffer->getCursor());
  } else if (value) {
    CmText text;
    value->getText(text);
    setText(text.text());
  } else {
    setText("");
  }
}

void UTextEditorView::setText(const char* text) {
  if (!native_) {
    // Without a control the buffer keeps the text for when one is made.
    if (UTextEditorBuffer* buffer = getBuffer())
      buffer->setText(textWithLineFeeds(text ? text : "", text ? std::strlen(text) : 0));
    return;
  }
  const char* source = text ? text : "";
  if (rich_) {
    // The rich edit gets the text as it came. The plain control needs CR LF, so mixed line ends
    // are first reduced to LF and then expanded.
    SetWindowTextA(native_, source);
  } else {
    const std::string lines = withReturns(textWithLineFeeds(source, std::strlen(source)));
    SetWindowTextA(native_, lines.c_str());
  }
}

// Without a control the result is empty, even if the buffer holds text.
void UTextEditorView::getText(CmTextBase& text, bool dropCarriageReturns) const {
  if (!native_) {
    text.assign("");
    return;
  }
  const std::string raw = readControl(native_);
  text.assign(dropCarriageReturns ? dropReturns(raw).c_str() : raw.c_str());
}

int32_t UTextEditorView::getTextLength() const {
  CmText text;
  getText(text, true);
  return text.length();
}

// The plain control counts both characters of a CR LF, callers count one. In "a\r\nb" position 2
// becomes 3, the index of "b". A position past the end stops at the end of the text.
int32_t UTextEditorView::toControl(int32_t position) const {
  if (rich_ || !native_ || position <= 0) return position;
  const std::string raw = readControl(native_);
  int32_t logical = 0;
  size_t i = 0;
  for (; i < raw.size() && logical < position; ++i)
    if (raw[i] != '\r') ++logical;
  return int32_t(i);
}

// The reverse of toControl: in "a\r\nb" the control's 3 becomes 2, because the carriage return is
// not counted.
int32_t UTextEditorView::fromControl(int32_t position) const {
  if (rich_ || !native_ || position <= 0) return position;
  const std::string raw = readControl(native_);
  int32_t logical = 0;
  for (size_t i = 0; i < raw.size() && int32_t(i) < position; ++i)
    if (raw[i] != '\r') ++logical;
  return logical;
}

void UTextEditorView::setSelection(int32_t start, int32_t end) {
  if (!native_) return;
  // Negative positions reach the control as -1: as the end that means the end of the text, as the
  // start it drops the selection. So 0 and -1 select everything.
  const int32_t s = start < 0 ? -1 : toControl(start);
  const int32_t e = end < 0 ? -1 : toControl(end);
  SendMessageA(native_, EM_SETSEL, WPARAM(s), LPARAM(e));
}

void UTextEditorView::getSelection(int32_t& start, int32_t& end) const {
  start = end = 0;
  if (!native_) return;
  DWORD s = 0, e = 0;
  // The positions are fetched through pointers, since the message's return value has only 16 bits
  // for each.
  SendMessageA(native_, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
  start = fromControl(int32_t(s));
  end = fromControl(int32_t(e));
  if (rich_ && end > start) {
    // Select all reaches past the rich edit's closing paragraph mark.
    const int32_t length = getTextLength();
    // With "abc" in the control, select all can report 0 to 4; the length is 3, so the end becomes
    // 3.
    if (end > length) end = length;
    if (start > length) start = length;
  }
}

// Cuts from the text without carriage returns, because getSelection counts in the same way.
void UTextEditorView::getSelectedText(CmTextBase& text) const {
  int32_t start = 0, end = 0;
  getSelection(start, end);
  CmText all;
  getText(all, true);
  if (end > all.length()) end = all.length();
  if (start < 0 || end <= start) {
    text.assign("");
    return;
  }
  text.assign(all.text() + start, end - start);
}

// Takes the line in which the selection starts, without its line feed. In "ab\ncd\nef" a caret at
// 4 moves back to 3 and forward to 5, which selects "cd".
void UTextEditorView::selectCurrentLine() {
  if (!native_) return;
  int32_t start = 0, end = 0;
  getSelection(start, end);
  CmText all;
  getText(all, true);
  const std::string text(all.text());
  size_t from = size_t(start) <= text.size() ? size_t(start) : text.size();
  while (from > 0 && text[from - 1] != '\n') --from;
  size_t to = from;
  while (to < text.size() && text[to] != '\n') ++to;
  setSelection(int32_t(from), int32_t(to));
}

void UTextEditorView::setCaret(int32_t position) {
  if (!native_) return;
  setSelection(position, position);
  SendMessageA(native_, EM_SCROLLCARET, 0, 0);
}

void UTextEditorView::applyFont() {
  if (!native_) return;
  UController* controller = UController::get();
  if (!controller || controller->getOSVersionCode() > 4) {
    HFONT made = font_.createNativeFont();
    SendMessageA(native_, WM_SETFONT, reinterpret_cast<WPARAM>(made), TRUE);
    // The old font goes only after the control has received the new one, so the control never
    // holds a deleted handle.
    if (nativeFont_) DeleteObject(nativeFont_);
    nativeFont_ = made;
  }
  // WM_SETFONT carries no colour, so the rich edit gets it as a character format.
  if (rich_) {
    CHARFORMAT2A format{};
    format.cbSize = sizeof format;
    format.dwMask = CFM_COLOR;
    format.crTextColor = font_.getColor().toColorRef();
    SendMessageA(native_, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&format));
  }
}

void UTextEditorView::applyBackground() {
  if (native_ && rich_)
    SendMessageA(native_, EM_SETBKGNDCOLOR, 0, LPARAM(background_.toColorRef()));
}

void UTextEditorView::setFont(const UFont& font) {
  font_ = font;
  applyFont();
}

void UTextEditorView::setBackgroundColor(const UColor& colour) {
  background_ = colour;
  applyBackground();
}

bool UTextEditorView::find(const char* text, uint32_t flags) {
  if (!text || !*text || !native_) return false;
  CmText all;
  getText(all, true);
  const std::string content(all.text());
  int32_t start = 0, end = 0;
  getSelection(start, end);
  // Starting at the selection's end makes a repeated search move on. In "cat cat" with the first
  // word selected it starts at 3 and finds 4; the next search starts at 7, finds nothing and wraps
  // round to 0.
  const int32_t from = end > start ? end : start;
  int32_t at = findInText(content, text, from, flags);
  if (at < 0 && from != 0) at = findInText(content, text, 0, flags);
  if (at < 0) {
    showAlert(translateText("Text not found."));
    return false;
  }
  setSelection(at, at + int32_t(std::strlen(text)));
  SendMessageA(native_, EM_SCROLLCARET, 0, 0);
  return true;
}

void UTextEditorView::commitText() {
  if (!native_) return;
  UValue* value = getValue();
  if (!value) return;
  CmText text;
  getText(text, true);
  // The buffer is written directly: UTextEditorValue::setText would send the text back into this
  // view instead. As that bypasses the value, the change has to be announced by hand.
  if (UTextEditorBuffer* buffer = getBuffer()) {
    buffer->setText(text.text(), uint32_t(text.length()));
    buffer->setCursor(0);
    value->changed(kHintChanged);
  } else {
    value->setText(text.text());
  }
}

// The commit must precede the exchange, or the typed text would land in the new buffer. The old
// buffer is detached from the view so that it no longer reads from or writes to this control.
void UTextEditorView::setBuffer(UTextEditorBuffer* buffer, bool commitFirst) {
  UValue* value = getValue();
  if (!value || !value->isKindOf("UTextEditorValue")) return;
  if (commitFirst) commitText();
  if (UTextEditorBuffer* old = getBuffer()) old->clearView(this);
  static_cast<UTextEditorValue*>(value)->setBuffer(buffer);
  getBuffer()->setView(this);
  showValueText();
}

// The numbers are the indexes of kEdits in onKeyDown, so both must change together. True means
// that the command is known, not that it changed anything: pasting without text on the clipboard
// returns true as well.
bool UTextEditorView::performEdit(int command) {
  if (!native_) return false;
  switch (command) {
    case 0:
      SendMessageA(native_, rich_ ? UINT(EM_UNDO) : UINT(WM_UNDO), 0, 0);
      return true;
    case 1:
      // The multi-line edit control's undo toggles: a second undo is its redo.
      SendMessageA(native_, rich_ ? UINT(EM_REDO) : UINT(EM_UNDO), 0, 0);
      return true;
    case 2:
      SendMessageA(native_, WM_COPY, 0, 0);
      return true;
    case 3: {
      // The rich edit's paste in plain-text mode replaces the whole text: the clipboard's text
      // replaces the selection instead, undoably.
      CmString* text = UClipboard::getText(UClipboard::kPlainText);
      if (!text) return true;
      const std::string lines = textWithLineFeeds(text->text(), std::strlen(text->text()));
      const std::string sent = rich_ ? lines : withReturns(lines);
      SendMessageA(native_, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(sent.c_str()));
      text->release();
      return true;
    }
    case 4:
      SendMessageA(native_, WM_CUT, 0, 0);
      return true;
    case 5:
      SendMessageA(native_, EM_SETSEL, 0, -1);
      return true;
    case 6:
      SendMessageA(native_, EM_SETSEL, WPARAM(-1), 0);
      return true;
    default:
      return false;
  }
}

// Application commands come first, then the registered ones, then the edit commands. A command
// that doesn't return kResultOk leaves the key to the next candidate, and a final false lets the
// control have it.
bool UTextEditorView::onKeyDown(const UKeyCode& key) {
  static const char* const kPassed[][2] = {{"Edit", "Find"}, {"Edit", "Find Next"}, {"File", "Save"}};
  GCommandManager* manager = GCommandManager::instance();
  if (manager) {
    for (const auto& command : kPassed) {
      if (keyMatches(key, command[0], command[1]) &&
          manager->executeCommand(command[0], command[1]) == kResultOk)
        return true;
    }
    if (gExtraInUse) {
      // Loops over a copy, because an executed command may register another one and so move the
      // vector's elements.
      const std::vector<EditorCommand> extra(extraCommands());
      for (const EditorCommand& command : extra) {
        if (keyMatches(key, command.category.c_str(), command.name.c_str()) &&
            manager->executeCommand(command.category.c_str(), command.name.c_str()) == kResultOk)
          return true;
      }
    }
  }
  // Sent for each key that no command above took, not only for those that change the text. The
  // control has not handled the key yet, so its text is still the old one.
  if (style_ & kAnnounceTyping) {
    UValue* value = getValue();
    if (CmObject* target = value ? value->getTargetObject() : nullptr) {
      FMessage message("TextEditTyping");
      message.setObject("View", this, false);
      target->notify(message);
    }
  }
  static const char* const kEdits[] = {"Undo", "Redo", "Copy", "Paste", "Cut", "Select All",
                                       "Select None"};
  for (int i = 0; i < 7; ++i)
    if (keyMatches(key, "Edit", kEdits[i])) return performEdit(i);
  return false;
}

bool UTextEditorView::handleNativeKey(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  char c = 0;
  uint8_t code = 0;
  // A key that can't be translated goes straight to the control.
  if (!translateKeyMessage(uint32_t(lParam), uint32_t(wParam), c, code)) return false;
  UController* controller = UController::get();
  // Refreshed first, because the key code built below includes the modifiers and is compared as a
  // whole with the bound keys.
  if (controller) controller->updateModifiers();
  const UKeyCode key(c, code, uint8_t(controller ? controller->getModifiers() : 0));
  const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
  return down ? onKeyDown(key) : onKeyUp(key);
}

void UTextEditorView::focusGained() {
  if (native_) SetFocus(native_);
  if (UController* controller = UController::get()) controller->setEditView(this);
}

void UTextEditorView::focusLost() {
  if (style_ & kCommitOnFocusLoss) commitText();
  if (native_) {
    UWindow* window = getWindow();
    HWND parent = window ? HWND(window->getNativeWindow()) : GetParent(native_);
    // The native focus moves to the parent only if the control still has it; otherwise it would be
    // taken from whichever window received it.
    if (parent && GetFocus() == native_) SetFocus(parent);
  }
  UController* controller = UController::get();
  // Another view may have become the edit view already, so only this view's own entry is cleared.
  if (controller && controller->getEditView() == this) controller->setEditView(nullptr);
}

void UTextEditorView::placeControl(bool repaint) {
  if (!native_) return;
  UPoint offset;
  // The control is a child of the native window and not of the enclosing views, so it needs its
  // position relative to that window.
  getWindowOffset(offset);
  MoveWindow(native_, offset.x, offset.y, getWidth(), getHeight(), repaint ? TRUE : FALSE);
  UWindow* window = getWindow();
  if (repaint && window && !window->isPaintSuspended()) UpdateWindow(native_);
}

bool UTextEditorView::moved() {
  placeControl(true);
  return UControl::moved();
}

void UTextEditorView::resizeSubViews(const URect& oldBounds) {
  UControl::resizeSubViews(oldBounds);
  placeControl(true);
}

bool UTextEditorView::attachedToWindow(UView* parent) {
  UWindow* window = getWindow();
  // Attaching again doesn't make a second control, and without a native window there is nothing to
  // put one in.
  if (!native_ && window && window->getNativeWindow()) {
    UPoint offset;
    getWindowOffset(offset);
    DWORD style = WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_NOHIDESEL;
    // Without horizontal scrolling a multi-line edit breaks long lines at its width, so wrapping
    // is had by leaving these styles out.
    if (!(style_ & kWrap)) style |= WS_HSCROLL | ES_AUTOHSCROLL;
    const DWORD exStyle = (style_ & kBorder) ? WS_EX_CLIENTEDGE : 0;
    // Decided before the control is created, because loading the library is what registers the
    // rich edit's window class.
    rich_ = useRichEdit();
    UController* controller = UController::get();
    HWND made = CreateWindowExA(exStyle, rich_ ? "RichEdit20A" : "EDIT", "", style, offset.x,
                                offset.y, getWidth(), getHeight(),
                                HWND(window->getNativeWindow()), nullptr,
                                controller ? controller->getInstance() : GetModuleHandleA(nullptr),
                                nullptr);
    if (!made) {
      showErrorBox();
      return false;
    }
    native_ = made;
    if (rich_) {
      // The text mode is taken only while the control is empty.
      SendMessageA(made, EM_SETTEXTMODE, TM_PLAINTEXT | TM_MULTILEVELUNDO, 0);
      SendMessageA(made, EM_SETUNDOLIMIT, 500, 0);
      SendMessageA(made, EM_EXLIMITTEXT, 0, 0x7FFFFFFF);
    } else {
      // Zero asks the plain control for its largest limit instead of the smaller default.
      SendMessageA(made, EM_SETLIMITTEXT, 0, 0);
    }
    UWindow::bindNativeControl(made, this);
    // Set before the procedure is replaced, so controlProc finds the view from its first message
    // on.
    SetPropA(made, kViewMark, this);
    WNDPROC previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(made, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&controlProc)));
    // Must be in place before applyFont, whose messages already run through controlProc and are
    // forwarded to this procedure.
    if (rich_ && !gRichProc) gRichProc = previous;
    if (!rich_ && !gEditProc) gEditProc = previous;
    applyFont();
    applyBackground();
    showValueText();
  }
  return UControl::attachedToWindow(parent);
}

bool UTextEditorView::detachedFromWindow(UView* parent) {
  if (native_) {
    // Has to run while native_ is still set, since getText returns an empty text without it.
    // Without this style, typing that was not committed is lost with the control.
    if (style_ & kCommitOnDetach) commitText();
    HWND control = native_;
    // Cleared before the window is destroyed, so a method called in the meantime finds no control
    // and does nothing. A later attach makes a new one and fills it from the value.
    native_ = nullptr;
    RemovePropA(control, kViewMark);
    UWindow::bindNativeControl(control, nullptr);
    DestroyWindow(control);
  }
  if (nativeFont_) DeleteObject(nativeFont_);
  nativeFont_ = nullptr;
  UController* controller = UController::get();
  if (controller && controller->getEditView() == this) controller->setEditView(nullptr);
  return UControl::detachedFromWindow(parent);
}
