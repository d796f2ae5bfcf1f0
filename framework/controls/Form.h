// UFrame: a decor view drawing a scheme frame (dialog or group frame with a title, solid or
// outlined rectangle, invisible area) around a region. USeparator: the scheme's separator line.
// UFormLayouter: walks down a target view line by line, creating labels, buttons, text edits,
// frames, string lists and separators at its cursor.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/views/Brushes.h"
#include "framework/views/View.h"

class ULabel;
class UScheme;
class UTextButton;
class UTextEdit;

class UFrame : public UView {
  CM_CLASS(UFrame, UView)
 public:
  enum Style : int32_t {
    kWorkArea = 0, kDialogFrame = 2, kGroupFrame = 3, kTopTabInactive = 14, kSeparator = 17,
    kSolidRect = -1, kSolidRoundRect = -2, kFrameRect = -3, kInvisible = -4,
    kMouseDownTrue = -5, kWheelMoveTrue = -6,
  };

  UFrame() = default;
  UFrame(const URect& frame, int32_t style, const char* name);
  UFrame(const URect& frame, int32_t style, int brushIndex, const char* name);
  UFrame(const UFrame& other) : UView(other), style_(other.style_), brush_(other.brush_) {}
  CmObject* clone() const override { return new UFrame(*this); }

  bool draw(const URect& updateRect) override;
  const UBrush& getBackgroundBrush() const override;
  void resetBounds() override;
  void setName(const char* text) override;
  bool onMouseDown(const UPoint& point) override;
  int notify(FMessage& message) override;

  // The inner bounds take the given size; the frame grows or shrinks by the difference.
  void setContentSize(const URect& size, bool redraw);
  int32_t getStyle() const { return style_; }
  const UBrush& getBrush() const { return brush_; }
  void setBrush(const UBrush& brush) { brush_ = brush; }

 private:
  int32_t style_ = 0;
  UBrush brush_;
};

class USeparator : public UView {
  CM_CLASS(USeparator, UView)
 public:
  USeparator() = default;
  explicit USeparator(const URect& frame) : UView(frame, "") {}
  USeparator(const USeparator& other) : UView(other) {}
  CmObject* clone() const override { return new USeparator(*this); }
  bool draw(const URect& updateRect) override;
  bool setFrameRect(const URect& rect, bool redraw) override;
};

// What the layouter needs of a string list, which it makes by class name ("UStringList"): its
// style. The string list implements it.
class UStringListStyle {
 public:
  virtual void setStringListStyle(uint32_t style) = 0;

 protected:
  ~UStringListStyle() = default;
};

class UFormLayouter : public CmObject {
  CM_CLASS(UFormLayouter, CmObject)
 public:
  enum Alignment : int16_t { kCentred = 0, kLeftToRight = 1, kRightToLeft = 2, kSpread = 3 };
  static constexpr uint32_t kStringListStyle = 0x80010;

  UFormLayouter() = default;
  // Takes its spacing and line heights from the current scheme.
  explicit UFormLayouter(const URect& area);
  explicit UFormLayouter(UView* target);
  UFormLayouter(const UFormLayouter& other) = default;
  CmObject* clone() const override { return new UFormLayouter(*this); }

  void reset();
  void setLineHeight(int32_t height) { lineHeight_ = height; }
  void setAlignment(int alignment);
  void nextRect(int32_t width, URect& out);
  void restOfLine(URect& out);
  void placeRects(int32_t width, std::vector<URect>& rects);
  void newLine() { moveDown(lineHeight_ + spacing_); }
  void halfLine() { moveDown((lineHeight_ + spacing_) / 2); }
  void lineUp() { moveUp(lineHeight_ + spacing_); }
  void halfLineUp() { moveUp((lineHeight_ + spacing_) / 2); }
  void moveDown(int32_t pixels);
  void moveUp(int32_t pixels) { moveDown(-pixels); }
  void gotoBottomLine(int32_t height);
  void gotoTop();
  void getFreeArea(URect& out) const;

  ULabel* addLabel(int32_t width, const char* title, uint32_t attachment);
  ULabel* addLabel(const char* title, uint32_t attachment);
  UTextButton* addButton(int32_t width, const char* title, uint32_t attachment, uint32_t buttonFlags);
  UTextButton* addButton(const char* title, uint32_t attachment, uint32_t buttonFlags);
  UTextEdit* addTextEdit(int32_t width, int32_t valueWidth, const char* text, const char* name,
                         uint32_t attachment);
  UTextEdit* addTextEdit(int32_t valueWidth, const char* text, const char* name, uint32_t attachment) {
    return addTextEdit(fullWidth(), valueWidth, text, name, attachment);
  }
  UFrame* addFrame(int32_t width, int32_t height, int32_t style, const char* name);
  UFrame* addFrame(int32_t height, int32_t style, const char* name) {
    return addFrame(fullWidth(), height, style, name);
  }
  // A "UStringList" made by class name with kStringListStyle; null while no such class is
  // registered. The cursor moves down by height + spacing either way.
  UView* addStringList(int32_t width, int32_t height);
  UView* addStringList(int32_t height) { return addStringList(fullWidth(), height); }
  USeparator* addSeparator();
  void reserveRect(int32_t height, URect& out);
  int32_t fullWidth() const { return area_.getWidth() - 2 * spacing_; }

  // Every view gets the widest one's width (at least minimumWidth), keeping its left edge; each
  // is added to the target when one is given. Answers the largest right edge.
  static int32_t makeSameWidth(int32_t minimumWidth, const std::vector<UView*>& views, UView* target);

  int32_t getCursorX() const { return cursorX_; }
  int32_t getCursorY() const { return cursorY_; }
  int32_t getSpacing() const { return spacing_; }
  const URect& getArea() const { return area_; }

 private:
  const UScheme& scheme() const;
  void placeCursorX();
  // The next rectangle of the given height; the cursor moves down past it.
  void blockRect(int32_t width, int32_t height, URect& out);
  template <class View>
  View* adopt(View* view, uint32_t attachment);

  URect area_;
  int32_t cursorX_ = 0, cursorY_ = 0, lineHeight_ = 0, spacing_ = 0, savedY_ = -1;
  int16_t alignment_ = kLeftToRight;
  int16_t atTop_ = 1;
  UView* target_ = nullptr;
};
