// UPolygon: a growable array of integer points with the bounds of the points added. UDrawPath: an outline that builds itself into a
// device context. UFontMetrics, UGdiCounts (program-wide GDI object counter). UDrawDevice: the
// drawing interface. UPhysicalDrawDevice: that interface on one GDI device context, with the
// selection cache that keeps unchanged settings free of GDI calls.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/views/Brushes.h"
#include "framework/views/Geometry.h"

class UBitmap;
class UView;
class UTransform2D;

class UPolygon : public CmObject {
  CM_CLASS(UPolygon, CmObject)
 public:
  static constexpr int32_t kDefaultCapacity = 48;
  static constexpr int32_t kGrowth = 512;  // coordinates added when the array is full

  UPolygon() : UPolygon(kDefaultCapacity) {}
  // capacity: coordinates, taken as a 16-bit value; one with bit 15 set gets no array
  // (capacity 0; adds still grow it).
  explicit UPolygon(int32_t capacity);
  // Bounds, capacity and the used coordinates; without memory the copy is empty (capacity 0).
  UPolygon(const UPolygon& other);
  UPolygon& operator=(const UPolygon& other);
  ~UPolygon() override;
  CmObject* clone() const override { return new UPolygon(*this); }

  // Appends the point (growing the array when full) and widens the bounds; false when no
  // memory was left for it.
  bool addPoint(const UPoint& point) { return addPoint(point.x, point.y); }
  bool addPoint(int32_t x, int32_t y);
  // One point left, this one; the bounds widen to it (they are not reset).
  bool setFirstPoint(const UPoint& point);
  // The closed outline: 5 points, the last equal to the first.
  bool setRect(const URectCoords& rect);
  void clear() { count_ = 0; }  // the bounds stay
  // Moves the points; the bounds stay.
  void offset(int32_t dx, int32_t dy);
  void offset(const UPoint& by) { offset(by.x, by.y); }
  const URect& getBounds() const { return bounds_; }
  void setBounds(const URectCoords& rect) { bounds_.assign(rect); }

  int32_t getPointCount() const { return count_ / 2; }
  int32_t getCount() const { return count_; }        // coordinates in use
  int32_t getCapacity() const { return capacity_; }  // coordinates the array holds
  // x, y pairs.
  int32_t* getCoords() { return coords_; }
  const int32_t* getCoords() const { return coords_; }

  // int32 count of coordinates, then the coordinates; the bounds are not written. A negative
  // or odd count, or one the stream cannot hold, is refused and leaves the polygon as it was.
  bool readBinary(FObjectArchive& archive) override;
  bool writeBinary(FObjectArchive& archive) override;

 private:
  // Room for at least needed coordinates; false (unchanged) without memory.
  bool reserve(int64_t needed);
  void widenBounds(int32_t x, int32_t y);

  int32_t* coords_ = nullptr;
  int32_t count_ = 0;
  int32_t capacity_ = 0;
  URect bounds_{32000, 32000, -32000, -32000};
};

class UDrawPath : public CmObject {
  CM_CLASS_NAME(UDrawPath, CmObject)
 public:
  // Builds the outline as the context's current path (BeginPath ... EndPath).
  virtual bool buildPath(HDC dc) = 0;
  // Offsets and scales (x offset, y offset, x scale, y scale) the outline is drawn with.
  int32_t transform[4] = {0, 0, 1, 1};
};

struct UFontMetrics {
  int32_t height = 0;
  int32_t ascent = 0;
  int32_t descent = 0;
  int32_t externalLeading = 0;
  // The distance from one base line of a text block to the next.
  int32_t lineHeight() const { return height + externalLeading; }
};

// The lines a text block is drawn in: every line break (CR, LF, CR LF or LF CR) ends a line; with
// wrap, a line also ends at the last blank after which it fits width pixels, and a word wider than
// the line breaks after its last path separator that fits, else before the first character that
// does not fit (never inside a double-byte character). measure answers a text's width in pixels.
std::vector<std::string> breakTextLines(const char* text, int32_t width, bool wrap,
                                        const std::function<int32_t(const char*)>& measure);

// What the devices did to GDI, for tests and timing figures (main thread only).
struct UGdiCounts {
  int64_t created = 0;     // pens, brushes, fonts, regions, contexts made
  int64_t deleted = 0;
  int64_t selected = 0;    // SelectObject, SelectClipRgn, SelectPalette
  int64_t stateCalls = 0;  // raster operation, background, text colour and alignment set
  int64_t drawCalls = 0;   // drawing primitives sent to GDI
};
UGdiCounts& gdiCounts();

class UDrawDevice : public CmObject {
  CM_CLASS(UDrawDevice, CmObject)
 public:
  virtual void lineTo(const UPoint& point) = 0;
  virtual void moveTo(const UPoint& point) = 0;
  virtual void moveBy(const UPoint& delta) = 0;
  // Four integers per segment (x1, y1, x2, y2); count is the number of integers.
  virtual void drawLineSegments(int32_t* coords, int32_t count) = 0;
  virtual void eraseRect(const URect& rect) = 0;
  virtual void frameRect(const URect& rect) = 0;
  virtual void fillRect(const URect& rect) = 0;
  virtual void fillRoundRect(const URect& rect, int32_t corner) = 0;
  virtual void invertRect(const URect& rect) = 0;
  virtual void frameEllipse(const URect& rect) = 0;
  virtual void fillEllipse(const URect& rect) = 0;
  virtual void framePolygon(const UPolygon& polygon) = 0;
  virtual void fillPolygon(const UPolygon& polygon) = 0;
  virtual void drawPolyline(const UPolygon& polygon) = 0;
  virtual void setPenColor(int predefinedColor) = 0;
  // The pen and brush setters answer the device's own pen or brush (null without a device).
  virtual UPen* setPen(const UPen& pen) = 0;
  virtual UPen* getPen() = 0;
  virtual void setBrushColor(int predefinedColor) = 0;
  virtual UBrush* setBrush(const UBrush& brush) = 0;
  virtual UBrush* getBrush() = 0;
  virtual void setFont(const UFont& font) = 0;
  virtual UFont* getFont() = 0;
  // point: the start of the base line.
  virtual void drawString(const char* text, const UPoint& point) = 0;
  // The text flags of drawStringInRect: align & 0x0F is 1 left or 2 right (anything else
  // centres); top or bottom, else the block is centred vertically; wrap breaks lines to fit.
  enum TextFlags {
    kTextLeft = 0x1,
    kTextRight = 0x2,
    kTextTop = 0x10,
    kTextBottom = 0x20,
    kTextWrap = 0x40
  };
  // Each line break starts a new line; with kTextWrap long lines wrap to the rectangle's width
  // (less the margin when aligned left or right). The margin is kept from the aligned edge.
  virtual void drawStringInRect(const char* text, const URect& rect, int align, int margin) = 0;
  virtual void drawChar(char ch, const UPoint& point) = 0;
  virtual int32_t getStringWidth(const char* text) = 0;
  virtual void getStringBox(const char* text, URect& out) = 0;
  virtual void getFontMetrics(UFontMetrics& out) = 0;
  virtual void drawBitmap(UBitmap* bitmap, const URect& src, const URect& dst, int mode) = 0;
  virtual void drawBitmapAt(UBitmap* bitmap, const UPoint& point, int mode) = 0;
  virtual void scrollRect(const URect& rect, const UPoint& delta) = 0;
  virtual void drawBitmapAlpha(UBitmap* bitmap, const URect& src, const URect& dst, int alpha,
                               int16_t mode) = 0;
  virtual void strokePath(UDrawPath* path, bool build) = 0;
  virtual void fillPath(UDrawPath* path, bool build) = 0;
  virtual void reservedPathOp(UDrawPath* path) = 0;
  virtual void clipToPath(UDrawPath* path) = 0;
  virtual void setClipRect(const URect& rect) = 0;
  virtual void getClipRect(URect& out) = 0;
};

// While true, fillEllipse outlines with the current pen (round radio buttons).
extern bool fillEllipseKeepsPen;

class UPhysicalDrawDevice : public UDrawDevice {
  CM_CLASS(UPhysicalDrawDevice, UDrawDevice)
 public:
  UPhysicalDrawDevice();
  // Draws into a context it does not own (released by whoever made it).
  explicit UPhysicalDrawDevice(HDC dc);
  ~UPhysicalDrawDevice() override;
  UPhysicalDrawDevice(const UPhysicalDrawDevice&) = delete;
  UPhysicalDrawDevice& operator=(const UPhysicalDrawDevice&) = delete;
  // Same context, window, pen position, clip, brush, pen and font; a cache of its own.
  CmObject* clone() const override;

  void lineTo(const UPoint& point) override;
  void moveTo(const UPoint& point) override { position_ = point; }
  void moveBy(const UPoint& delta) override {
    position_.x += delta.x;
    position_.y += delta.y;
  }
  void drawLineSegments(int32_t* coords, int32_t count) override;
  void eraseRect(const URect& rect) override;
  void frameRect(const URect& rect) override;
  void fillRect(const URect& rect) override;
  void fillRoundRect(const URect& rect, int32_t corner) override;
  void invertRect(const URect& rect) override;
  void frameEllipse(const URect& rect) override;
  void fillEllipse(const URect& rect) override;
  void framePolygon(const UPolygon& polygon) override;
  void fillPolygon(const UPolygon& polygon) override;
  void drawPolyline(const UPolygon& polygon) override;
  void setPenColor(int predefinedColor) override;
  UPen* setPen(const UPen& pen) override { return &pen_.assign(pen); }
  UPen* getPen() override { return &pen_; }
  void setBrushColor(int predefinedColor) override;
  UBrush* setBrush(const UBrush& brush) override { return &brush_.assign(brush); }
  UBrush* getBrush() override { return &brush_; }
  void setFont(const UFont& font) override { font_ = font; }
  UFont* getFont() override { return &font_; }
  void drawString(const char* text, const UPoint& point) override;
  void drawStringInRect(const char* text, const URect& rect, int align, int margin) override;
  void drawChar(char ch, const UPoint& point) override;
  int32_t getStringWidth(const char* text) override;
  void getStringBox(const char* text, URect& out) override;
  void getFontMetrics(UFontMetrics& out) override;
  void drawBitmap(UBitmap* bitmap, const URect& src, const URect& dst, int mode) override;
  void drawBitmapAt(UBitmap* bitmap, const UPoint& point, int mode) override;
  void scrollRect(const URect& rect, const UPoint& delta) override;
  void drawBitmapAlpha(UBitmap* bitmap, const URect& src, const URect& dst, int alpha,
                       int16_t mode) override;
  void strokePath(UDrawPath* path, bool build) override;
  void fillPath(UDrawPath* path, bool build) override;
  void reservedPathOp(UDrawPath*) override {}
  void clipToPath(UDrawPath* path) override;
  void setClipRect(const URect& rect) override;
  void getClipRect(URect& out) override { out = clip_; }

  // Each answers as applyClip: whether the clip is not empty.
  virtual bool selectFont();
  virtual bool selectBrush();
  virtual bool selectPen();
  virtual bool selectBrushColor();
  virtual bool selectPalette();
  virtual bool applyClip();
  virtual void reset();
  virtual HDC getDC() const { return dc_; }
  virtual UPhysicalDrawDevice* getPhysicalDevice() { return this; }
  virtual void beginDraw() {}
  virtual void endDraw() {}
  // Lines and frames stay within these (5 below the clip, 10 beyond it).
  virtual int32_t getMinCoordinate() const;
  virtual int32_t getMaxCoordinate() const;

  UView* getWindow() const { return window_; }
  const UPoint& getPenPosition() const { return position_; }
  // Off: every selection is made again, as if nothing were cached (timing comparisons).
  void setSelectionCacheEnabled(bool enabled) { cacheEnabled_ = enabled; }
  // Someone else changed the context's clip region: the next applyClip sets it again.
  void forgetAppliedClip() { cache_.appliedClip.set(-299999, -299999, 299999, 299999); }

  // The segments lineTo sends for (x0, y0)-(x1, y1) with the current pen and clip, as GDI
  // pen moves (solid pens: one move and one line, the end pixel left out by GDI) or the dot
  // pixels of a dotted pen. Empty when nothing is drawn.
  struct LinePlan {
    bool dotted = false;
    std::vector<UPoint> points;  // solid: start, end; dotted: every dot
  };
  LinePlan planLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const;

 protected:
  // Puts back what the context had before and deletes what the device made (subclass
  // destructors call it before giving their context back).
  void releaseSelection();
  void setDC(HDC dc) { dc_ = dc; }
  void setWindow(UView* view) { window_ = view; }
  void copyDrawingState(const UPhysicalDrawDevice& from);

 private:
  struct SelectionCache {
    uint32_t backColor, brushColor, penColor;
    int32_t penWidth;
    int16_t penStyle, rasterOp;
    int32_t backMode;
    uint16_t fontFamily;
    std::string fontFace;  // the face text, or the whole native description
    int32_t fontSize;
    int16_t fontStyle;
    int16_t textAlign;
    uint32_t textColor;
    HBITMAP patternHandle;
    bool paletteRealized;
    bool brushMade;
    URect appliedClip;
    void clear();
  };

  void selectOwn(HGDIOBJ object, HGDIOBJ& original, HGDIOBJ& created);
  void selectBackground();
  void makeSolidBrush();
  void fillPatternTiles(const URect& rect);
  void sendLine(const LinePlan& plan);
  void invalidateCache();

  HDC dc_ = nullptr;
  UView* window_ = nullptr;
  UPoint position_;
  URect clip_{-30000, -30000, 30000, 30000};
  UBrush brush_;
  UPen pen_;
  UFont font_;
  SelectionCache cache_;
  bool cacheEnabled_ = true;
  HGDIOBJ originalBrush_ = nullptr, originalPen_ = nullptr, originalFont_ = nullptr;
  HGDIOBJ createdBrush_ = nullptr, createdPen_ = nullptr, createdFont_ = nullptr;
  HPALETTE originalPalette_ = nullptr;
};
