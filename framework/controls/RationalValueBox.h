// URationalValueBox: a fraction edited as text in an inner edit, its numerator stepped by an
// up-down box at the left and its denominator by one at the right.
// USegmentedValueBox: keeps its value's latest text and draws only its background.
#pragma once

#include <cstdint>

#include "framework/base/Text.h"
#include "framework/controls/TextDisplay.h"

class UTextEdit;
class UUpDownBox;
class URationalValue;

class URationalValueBox : public UTextDisplay {
  CM_CLASS(URationalValueBox, UTextDisplay)
 public:
  // Tags of the up-down boxes' values, with this box as their target.
  static constexpr int32_t kNumeratorTag = 6;
  static constexpr int32_t kDenominatorTag = 7;
  static constexpr int32_t kPartMax = 10000;

  URationalValueBox();
  // value null: a rational value of its own.
  URationalValueBox(const URect& frame, uint32_t style, const char* name, UValue* value);
  // Builds its own sub-views on the source's value, with the source's numbers in its boxes.
  URationalValueBox(const URationalValueBox& other);
  CmObject* clone() const override { return new URationalValueBox(*this); }

  using UView::update;
  void update(CmObject* sender, int32_t hint) override { onValueChanged(sender, hint); }
  bool draw(const URect& updateRect) override;
  bool update(const URect&) override { return true; }
  bool isEditableControl() const override { return true; }
  void setTextFont(const UFont& font) override;
  void setTextAlignment(int alignment) override;
  void setBackBrush(const UBrush& brush) override;
  void setDisplayStyle(uint32_t style) override;

  // Lent; they live as long as the box.
  UTextEdit* getEdit() const { return edit_; }
  UUpDownBox* getNumeratorBox() const { return numerator_; }
  UUpDownBox* getDenominatorBox() const { return denominator_; }
  UValue* getNumeratorValue() const;
  UValue* getDenominatorValue() const;

 private:
  void build();
  void onValueChanged(CmObject* sender, int32_t hint);
  // The bound value when it is a fraction, else a proxy's fraction source, else null.
  URationalValue* findRational() const;

  UTextEdit* edit_ = nullptr;
  UUpDownBox* denominator_ = nullptr;
  UUpDownBox* numerator_ = nullptr;
};

class USegmentedValueBox : public UTextDisplay {
  CM_CLASS(USegmentedValueBox, UTextDisplay)
 public:
  USegmentedValueBox() = default;
  USegmentedValueBox(const URect& frame, uint32_t style, const char* name, UValue* value);
  USegmentedValueBox(const USegmentedValueBox& other);
  CmObject* clone() const override { return new USegmentedValueBox(*this); }

  using UView::update;
  void update(CmObject* sender, int32_t hint) override;
  bool draw(const URect& updateRect) override;
  bool update(const URect& rect) override { return UView::update(rect); }
  bool onMouseDown(const UPoint& point) override { return UView::onMouseDown(point); }
  bool onKeyDown(const UKeyCode&) override { return true; }
  void focusGained() override {}
  void focusLost() override { invalidate(); }
  bool isEditableControl() const override { return true; }
  void drawText(UDrawDevice&, const URect&) override {}

  const CmText& getLatestText() const { return text_; }

 private:
  CmText text_;
};
