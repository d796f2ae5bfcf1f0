// UTextEditorBuffer: the editor's text (line feeds only) and caret, streamable and storable.
// UTextEditorValue: the value that carries a buffer. UTextEditorView: the control that shows
// and edits the text in a rich edit control (plain text), else in a multi-line edit control.
// Text positions of the view count every line end as one character, in either control.
#pragma once

#include <cstdint>
#include <string>

#include "framework/base/Buffer.h"
#include "framework/base/Text.h"
#include "framework/controls/Control.h"
#include "framework/views/Colors.h"
#include "framework/views/values/Value.h"

struct HWND__;
struct HFONT__;
class UTextEditorView;

class UTextEditorBuffer : public CmBuffer {
  CM_CLASS(UTextEditorBuffer, CmBuffer)
 public:
  UTextEditorBuffer() = default;
  // The text and the cursor; no view.
  UTextEditorBuffer(const UTextEditorBuffer& other);
  CmObject* clone() const override { return new UTextEditorBuffer(*this); }
  ~UTextEditorBuffer() override;

  // The view's text first (carriage returns removed), then the buffer, int32 cursor, 0, 0.
  bool writeBinary(FObjectArchive& archive) override;
  bool readBinary(FObjectArchive& archive) override;
  // "Data" (binary: the text) and "Cursor".
  bool storeState(FAttributeStore& attributes) override;
  bool restoreState(FAttributeStore& attributes) override;

  // The text as bytes up to the used size.
  std::string getText() const;
  void setText(const char* text, uint32_t length);
  void setText(const std::string& text) { setText(text.data(), uint32_t(text.size())); }

  // The view that shows the buffer (not counted); the view clears itself when it goes.
  void setView(UTextEditorView* view) { view_ = view; }
  void clearView(UTextEditorView* view) {
    if (view_ == view) view_ = nullptr;
  }
  UTextEditorView* getView() const { return view_; }
  void setCursor(int32_t cursor) { cursor_ = cursor; }
  int32_t getCursor() const { return cursor_; }
  // The view (if any) shows the buffer's text.
  void showInView();
  // The view's text (carriage returns removed) into the buffer, when there is a view with a
  // control.
  void takeFromView();

 private:
  UTextEditorView* view_ = nullptr;
  int32_t cursor_ = 0;
};

class UTextEditorValue : public UValue {
  CM_CLASS(UTextEditorValue, UValue)
 public:
  // buffer: referenced; null makes a new empty one.
  explicit UTextEditorValue(UTextEditorBuffer* buffer = nullptr);
  UTextEditorValue(const UTextEditorValue& other);
  ~UTextEditorValue() override;
  CmObject* clone() const override { return new UTextEditorValue(*this); }

  // Lent.
  UTextEditorBuffer* getBuffer() const { return buffer_; }
  // Releases the old buffer and references the new one (null: a new empty one).
  void setBuffer(UTextEditorBuffer* buffer);

  void getText(CmTextBase& text) override;
  // The buffer's view shows the text; without a view the buffer takes it.
  void setText(const char* text) override;
  int32_t getType() const override { return 3; }

  // Registers the value's creator under its class id for components.
  static void registerHostClass();
  static const FUID kClassId;

 private:
  UTextEditorBuffer* buffer_ = nullptr;
};

// Which native edit class the views use: the loader answers a library handle for the name
// ("Riched20"), null when missing. Null restores LoadLibraryA. The choice is made again for the
// next control made after this call (a library already loaded stays loaded until the end).
using UTextEditorLibraryLoader = void* (*)(const char* name);
void setTextEditorLibraryLoader(UTextEditorLibraryLoader loader);

class UTextEditorView : public UControl {
  CM_CLASS(UTextEditorView, UControl)
 public:
  enum Style : uint32_t {
    kBorder = 0x1,
    kWrap = 0x2,
    kCommitOnDetach = 0x4,
    kCommitOnFocusLoss = 0x8,
    kAnnounceTyping = 0x40,
  };
  enum FindFlags : uint32_t { kMatchCase = 0x1, kWholeWord = 0x2 };

  UTextEditorView();
  // A new value on the buffer (null: a new buffer).
  UTextEditorView(const URect& frame, UTextEditorBuffer* buffer, uint32_t style);
  // The value (null: a new one), referenced.
  UTextEditorView(const char* name, UValue* value, uint32_t style);
  UTextEditorView(const URect& frame, uint32_t style);
  UTextEditorView(const UTextEditorView&) = delete;
  UTextEditorView& operator=(const UTextEditorView&) = delete;
  ~UTextEditorView() override;
  // A view on the same value with the frame, style, font, colour and find settings; no control.
  CmObject* clone() const override;

  void update(CmObject* sender, int32_t hint) override;
  int notify(FMessage& message) override;
  bool onMouseDown(const UPoint& point) override;
  bool onMouseMove(const UPoint&) override { return true; }
  bool onMouseEnter(const UPoint& point) override;
  bool onMouseLeave(const UPoint&) override { return true; }
  bool onKeyDown(const UKeyCode& key) override;
  void focusGained() override;
  void focusLost() override;
  bool moved() override;
  void resizeSubViews(const URect& oldBounds) override;
  bool detachedFromWindow(UView* parent) override;
  bool attachedToWindow(UView* parent) override;
  bool isEditableControl() const override { return false; }

  void setText(const char* text);
  // The control's text (CRs dropped when asked); empty without a control.
  void getText(CmTextBase& text, bool dropReturns = true) const;
  void getSelectedText(CmTextBase& text) const;
  // Positions count line ends as one character; end -1: to the end of the text.
  void setSelection(int32_t start, int32_t end);
  void getSelection(int32_t& start, int32_t& end) const;
  void selectCurrentLine();
  void setCaret(int32_t position);
  int32_t getTextLength() const;
  void setFont(const UFont& font);
  const UFont& getFont() const { return font_; }
  void setBackgroundColor(const UColor& colour);
  void setFindText(const char* text) { findText_.assign(text ? text : ""); }
  const CmText& getFindText() const { return findText_; }
  void setFindFlags(uint32_t flags) { findFlags_ = flags; }
  // Searches forward from the selection's end; wraps once unless it started at 0. Shows
  // "Text not found." when nothing matches.
  bool find(const char* text, uint32_t flags);
  bool findNext() { return find(findText_.text(), findFlags_); }
  void commitText();
  // Replaces the bound value's buffer (committing the control's text first when asked).
  void setBuffer(UTextEditorBuffer* buffer, bool commitFirst);

  // The edit commands performed on the control: 0 undo, 1 redo, 2 copy, 3 paste, 4 cut,
  // 5 select all, 6 select none.
  bool performEdit(int command);

  uint32_t getStyle() const { return style_; }
  HWND__* getNativeControl() const { return native_; }
  bool isRichEdit() const { return rich_; }
  // The bound value's buffer, or null (lent).
  UTextEditorBuffer* getBuffer() const;

  // The native control's key messages come here; true when taken.
  bool handleNativeKey(uint32_t message, uintptr_t wParam, intptr_t lParam);

 private:
  void construct(uint32_t style);
  void showValueText();
  void applyFont();
  void applyBackground();
  void placeControl(bool repaint);
  // Control positions and positions counting line ends as one.
  int32_t toControl(int32_t position) const;
  int32_t fromControl(int32_t position) const;

  uint32_t style_ = 0;
  CmText findText_;
  uint32_t findFlags_ = 0;
  UFont font_;
  UColor background_;
  HWND__* native_ = nullptr;
  HFONT__* nativeFont_ = nullptr;
  bool rich_ = false;
};

// A command whose key the editor passes to the command manager while typing.
void registerEditorCommand(const char* category, const char* name);

// The text with every line end (CR, LF, CR LF; LF CR is two) made one line feed.
std::string textWithLineFeeds(const char* text, size_t length);
// Finds pattern in text from `from` to the end: matching case or not, whole words or not (a
// word is letters, digits, '_' and codes of 192 and above). The match start, or -1.
int32_t findInText(const std::string& text, const std::string& pattern, int32_t from,
                   uint32_t flags);
