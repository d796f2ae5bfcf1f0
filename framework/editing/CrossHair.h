// The cross-hair cursor's program-wide settings and accessors. UCrossHairCursor: a vertical
// and a horizontal line through the pointer across a view's visible part, each on a lighter
// mask band. UCrossHairPreview: a view that shows a live cursor sample.
#pragma once

#include <cstdint>

#include "framework/views/Brushes.h"
#include "framework/views/Geometry.h"
#include "framework/views/View.h"

// The settings (main thread only). Mask width is 1..3; colours are 0x00RRGGBB; line style 0
// is solid, anything else dotted.
struct UCrossHairSettings {
  static constexpr int32_t kMinMaskWidth = 1;
  static constexpr int32_t kMaxMaskWidth = 3;

  bool enabled = false;
  int32_t maskWidth = 2;
  uint32_t maskColor = 0xFFFFFF;
  uint32_t lineColor = 0x000000;
  int32_t lineStyle = 2;
};

// The one shared set.
UCrossHairSettings& crossHairSettings();
// A width brought into 1..3 (outside values take the nearest bound).
int32_t clampCrossHairMaskWidth(int64_t width);

bool isCrossHairEnabled();
void setCrossHairEnabled(bool on);
int32_t getCrossHairMaskWidth();
uint32_t getCrossHairMaskColor();
uint32_t getCrossHairLineColor();
int32_t getCrossHairLineStyle();

class UCrossHairCursor : public CmObject {
 public:
  enum State : int32_t { kShown = 0x1 };
  // invalidate flags.
  enum InvalidateFlags : int32_t {
    kKeepHorizontal = 0x1,  // leave the horizontal band alone
    kKeepVertical = 0x2,    // leave the vertical band alone
    kNoUpdate = 0x4,        // invalidate only; no immediate window update
  };

  // view: not referenced, must outlive the cursor. verticalOnly: no horizontal line or band.
  UCrossHairCursor(UView* view, bool verticalOnly);
  UCrossHairCursor(const UCrossHairCursor& other);
  UCrossHairCursor& operator=(const UCrossHairCursor&) = delete;
  CmObject* clone() const override { return new UCrossHairCursor(*this); }

  // Pen, brush and mask width from the settings.
  virtual void loadPreferences();
  // 1 when it was shown already.
  virtual int show();
  virtual void hide();
  virtual void moveTo(const UPoint& point);
  // From the view's drawing: the lines over what the view drew within updateRect.
  virtual void draw(const URect& updateRect);
  // bands[0] horizontal (all zero when vertical-only), bands[1] vertical.
  virtual void getBands(URect bands[2]) const;
  virtual void invalidate(int32_t flags);

  bool overlaps(const URect& rect) const;

  const UPoint& getPosition() const { return position_; }
  UView* getView() const { return view_; }
  bool isShown() const { return (state_ & kShown) != 0; }
  bool isVerticalOnly() const { return verticalOnly_ != 0; }
  int32_t getMaskWidth() const { return maskWidth_; }
  const UPen& getPen() const { return pen_; }
  const UBrush& getBrush() const { return brush_; }

 private:
  UPoint position_;
  UView* view_;
  int32_t state_ = 0;
  int32_t verticalOnly_;
  UPen pen_;
  UBrush brush_;
  int32_t maskWidth_ = 0;
};

// A view drawing a cursor with its construction values that follows the mouse inside it.
class UCrossHairPreview : public UView {
 public:
  explicit UCrossHairPreview(const URect& frame);
  ~UCrossHairPreview() override;
  UCrossHairPreview(const UCrossHairPreview&) = delete;
  UCrossHairPreview& operator=(const UCrossHairPreview&) = delete;

  bool draw(const URect& updateRect) override;
  bool onMouseEnter(const UPoint& point) override;
  bool onMouseMove(const UPoint& point) override;
  bool onMouseLeave(const UPoint& point) override;

  UCrossHairCursor* getCursor() const { return cursor_; }

 private:
  UCrossHairCursor* cursor_;  // owned
};
