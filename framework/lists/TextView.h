// UTextView: a block of text (usually a bound string value's) with alignment, word wrap and
// optional shortening; an editable one offers "Copy" and edits its text in a modal dialog.
#pragma once

#include <cstdint>

#include "framework/views/Colors.h"
#include "framework/views/View.h"

class FMessage;
class UValue;

class UTextView : public UView {
  CM_CLASS(UTextView, UView)
 public:
  // The low bits are the draw port's text flags (0x1 left, 0x2 right, 0x10 top, 0x20 bottom,
  // 0x40 word wrap).
  enum Style : uint32_t { kEditable = 0x1000, kShorten = 0x2000 };

  UTextView();
  // value: a string value (referenced; the view follows it), or null.
  UTextView(const URect& frame, const char* name, uint32_t style, UValue* value);
  UTextView(const UTextView&) = delete;
  UTextView& operator=(const UTextView&) = delete;
  ~UTextView() override;
  // The same frame, text, style, value, font, target and edit rectangle.
  CmObject* clone() const override;

  void update(CmObject* sender, int32_t hint) override;
  int notify(FMessage& message) override;
  bool draw(const URect& updateRect) override;
  using UView::update;
  bool update(const URect& rect) override;
  bool onMouseDown(const UPoint& point) override;
  void setName(const char* text) override { setText(text); }
  void resizeSubViews(const URect& oldBounds) override;
  virtual void setFont(const UFont& font) { font_ = font; }

  // Stores and redraws a text that differs; true when it changed.
  bool setText(const char* text);
  const UFont& getFont() const { return font_; }
  uint32_t getStyle() const { return style_; }
  void setStyle(uint32_t style) { style_ = style; }
  // Receives "Text Edit" after an in-place edit (not counted).
  void setTarget(CmObject* target) { target_ = target; }
  void setEditRect(const URect& rect) { editRect_ = rect; }
  UValue* getTextValue() const { return value_; }

 private:
  URect editRect_;
  UFont font_;
  uint32_t style_ = 0;
  CmObject* target_ = nullptr;
  UValue* value_ = nullptr;
};
