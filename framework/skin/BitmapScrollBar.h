// UBitmapScrollBar: the skinned scroll bar, drawn from a bitmap collection (arrows, track, thumb
// middle and caps, end decorations) with its own mouse tracking: arrows and track repeat, the
// thumb drags, the wheel scrolls. Bitmaps the collection lacks count as empty.
#pragma once

#include <cstdint>

#include "framework/controls/Control.h"

class UBitmap;
class UBitmapCollection;
class UDrawPort;

class UBitmapScrollBar : public UControl {
  CM_CLASS(UBitmapScrollBar, UControl)
 public:
  enum Style : int32_t { kVertical = 0x1, kEndDecorations = 0x2, kTrackOnce = 0x4, kNoArrows = 0x8 };
  enum Part : int32_t { kNoPart = 0, kLineBack = 1, kLineForward = 2, kPageBack = 3, kPageForward = 4, kThumb = 5 };
  // Collection indexes of a vertical bar; a horizontal bar's are 6 further (decorations 14, 15).
  enum Bitmap : int32_t { kArrowBack = 0, kArrowForward = 1, kTrack = 2, kThumbMiddle = 3, kThumbStart = 4,
                          kThumbEnd = 5 };
  // Repeat delays in ms: before the second step, between later steps.
  static constexpr uint32_t kFirstRepeat = 500, kRepeat = 20;

  UBitmapScrollBar();
  // Its own references to the collection and the value (null: a new scroll value of its own).
  // stretch false tiles the track and the thumb middle.
  UBitmapScrollBar(const URect& frame, const char* name, UBitmapCollection* collection, int32_t style,
                   UValue* value, bool stretch, int32_t thumbGap, int32_t drawingMode);
  UBitmapScrollBar(const UBitmapScrollBar& other);
  ~UBitmapScrollBar() override;
  UBitmapScrollBar& operator=(const UBitmapScrollBar&) = delete;
  CmObject* clone() const override { return new UBitmapScrollBar(*this); }

  void update(CmObject* sender, int32_t hint) override;
  int notify(FMessage& message) override;
  bool draw(const URect& updateRect) override;
  bool update(const URect& rect) override;
  bool onMouseDown(const UPoint& point) override;
  void resizeSubViews(const URect& oldBounds) override;
  void resetBounds() override;

  virtual int32_t getRange() const;
  virtual int32_t getStyle() const { return style_; }

  // Places the thumb for the value (a thumb filling the track places none).
  void computeThumbRect();
  int32_t getLineStep() const { return lineStep_; }
  int32_t getPageStep() const { return pageStep_; }
  int32_t getTrackLength() const { return trackLength_; }
  int32_t getThumbLength() const { return thumbLength_; }
  int32_t getArrowLength() const { return arrowLength_; }
  int32_t getThickness() const { return thickness_; }
  int32_t getPressedPart() const { return pressedPart_; }
  bool thumbFillsTrack() const { return thumbFills_ != 0; }
  const URect& getThumbRect() const { return thumbRect_; }
  bool isVertical() const { return vertical_ != 0; }

  // The collection's bitmap, null when the collection lacks it; sizes 0 then.
  UBitmap* partBitmap(int32_t index) const;
  int32_t partWidth(int32_t index) const;
  int32_t partHeight(int32_t index) const;

 private:
  void init(const URect& frame);
  void computeTrack();
  int32_t index(int32_t vertical) const { return vertical_ ? vertical : vertical + 6; }
  int32_t barLength() const { return vertical_ ? getHeight() : getWidth(); }
  int32_t along(const UPoint& p) const { return vertical_ ? p.y : p.x; }
  // A rectangle from a to b along the axis over the full thickness.
  URect span(int32_t a, int32_t b) const;
  int32_t partLength(int32_t index) const { return vertical_ ? partHeight(index) : partWidth(index); }
  int32_t partAt(const UPoint& p) const;
  // -1 before the thumb, 1 at or after its end, 0 on it.
  int32_t sideOfThumb(int32_t position) const;
  int32_t thumbStart() const { return vertical_ ? thumbRect_.top : thumbRect_.left; }
  void drawAll(UDrawPort& port);
  void drawPart(UDrawPort& port, int32_t index, const URect& area, bool select);
  void tileVertical(UDrawPort& port, UBitmap* bitmap, const URect& area);
  void tileHorizontal(UDrawPort& port, UBitmap* bitmap, const URect& area);
  void drawArrow(UDrawPort& port, int32_t which, const URect& area);
  void tell(const char* name);
  int32_t dragPosition(int32_t mouse, int32_t grab) const;

  uint8_t tiled_ = 0;
  uint8_t thumbFills_ = 0;
  uint8_t tooShort_ = 0;
  uint8_t vertical_ = 0;
  int32_t trackLength_ = 1;
  int32_t thumbGap_ = 2;
  int32_t drawingMode_ = 4;
  int32_t pressedPart_ = kNoPart;
  UBitmapCollection* collection_ = nullptr;  // one reference
  int32_t range_ = 0;
  int32_t lineStep_ = 1;
  int32_t pageStep_ = 5;
  int32_t thumbLength_ = 0;
  int16_t arrowLength_ = 0;
  int16_t thickness_ = 0;
  int32_t style_ = 0;
  URect thumbRect_;
};
