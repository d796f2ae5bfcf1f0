/*
 * Draws lines, shapes, text, bitmaps and paths on a Windows device context, and keeps the growable
 * coordinate array that the polygon calls read. The stored pen, brush, font and clip are plain
 * settings; a select method turns them into GDI objects just before drawing, comparing them with a
 * cache of what the context holds. The select methods end in the palette and clip step and answer
 * false when the clip is empty, which makes the caller draw nothing. The first object pushed out
 * of the context is remembered and put back when the device goes, so the context must still exist
 * then. GDI calls are tallied in one shared set of counters.
 */
#include "framework/views/DrawDevice.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "framework/base/Language.h"
#include "framework/base/MetaClass.h"
#include "framework/base/Persistence.h"
#include "framework/views/Bitmap.h"
#include "framework/views/ColorSpace.h"
#include "framework/views/GdiHandles.h"
#include "framework/views/Window.h"

CM_REGISTER_CLASS(UPolygon, CmObject, 0);
CM_REGISTER_ABSTRACT(UDrawDevice, CmObject, 0);
CM_REGISTER_CLASS(UPhysicalDrawDevice, UDrawDevice, 0);

// Shared by all devices: while false, fillEllipse outlines with a one-pixel pen in the brush
// colour; when true it uses the current pen.
bool fillEllipseKeepsPen = false;

// ---------------------------------------------------------------- UPolygon

UPolygon::UPolygon(int32_t capacity) {
  // The low 16 bits alone count: 65540 asks for 4 elements, while 32768 or -1 has the top bit set
  // and gets no array.
  const uint16_t requested = uint16_t(capacity);
  if (requested & 0x8000) return;  // no array: capacity 0
  // One element is allocated even for a request of 0. The capacity is recorded after success
  // alone, so a failed allocation is tried again by the first addPoint.
  coords_ = new (std::nothrow) int32_t[requested > 0 ? requested : 1];
  if (coords_) capacity_ = requested;
}

UPolygon::UPolygon(const UPolygon& other) : CmObject(), bounds_(other.bounds_) {
  // A failed allocation returns before capacity and count are taken over, so memcpy cannot run on
  // a null array; the bounds are already copied by then.
  coords_ = new (std::nothrow) int32_t[other.capacity_ > 0 ? other.capacity_ : 1];
  if (!coords_) return;
  capacity_ = other.capacity_;
  count_ = other.count_;
  if (count_ > 0) std::memcpy(coords_, other.coords_, size_t(count_) * sizeof(int32_t));
}

UPolygon& UPolygon::operator=(const UPolygon& other) {
  if (this == &other) return *this;
  // The local copy ends up with the old array and deletes it on return, so nothing of this polygon
  // is released before the new array exists.
  UPolygon copy(other);
  std::swap(coords_, copy.coords_);
  std::swap(count_, copy.count_);
  std::swap(capacity_, copy.capacity_);
  bounds_ = copy.bounds_;
  return *this;
}

UPolygon::~UPolygon() { delete[] coords_; }

// Makes room for needed coordinates, not points. It grows by kGrowth or straight to needed,
// whichever is larger, in 64-bit arithmetic so the sum cannot overflow. The old array is released
// after the copy, so false leaves the polygon unchanged.
bool UPolygon::reserve(int64_t needed) {
  if (needed <= capacity_) return true;
  int64_t grown = int64_t(capacity_) + kGrowth;
  if (grown < needed) grown = needed;
  if (grown > INT32_MAX) return false;
  int32_t* array = new (std::nothrow) int32_t[size_t(grown)];
  if (!array) return false;
  if (count_ > 0) std::memcpy(array, coords_, size_t(count_) * sizeof(int32_t));
  delete[] coords_;
  coords_ = array;
  capacity_ = int32_t(grown);
  return true;
}

// The bounds hold the points themselves: right and bottom are the largest coordinates seen, not
// one past them.
void UPolygon::widenBounds(int32_t x, int32_t y) {
  bounds_.left = std::min(bounds_.left, x);
  bounds_.right = std::max(bounds_.right, x);
  bounds_.top = std::min(bounds_.top, y);
  bounds_.bottom = std::max(bounds_.bottom, y);
}

bool UPolygon::addPoint(int32_t x, int32_t y) {
  // Room for both coordinates is secured before either is written, so a failure cannot leave half
  // a point and the count stays even.
  if (!reserve(int64_t(count_) + 2)) return false;
  coords_[count_++] = x;
  coords_[count_++] = y;
  widenBounds(x, y);
  return true;
}

bool UPolygon::setFirstPoint(const UPoint& point) {
  count_ = 0;
  return addPoint(point.x, point.y);
}

bool UPolygon::setRect(const URectCoords& rect) {
  // Closes the outline by repeating the first corner: (0, 0, 10, 5) gives 0,0 10,0 10,5 0,5 0,0, a
  // count of 10. The chain stops at the first failed allocation and keeps the points added so far.
  return setFirstPoint(UPoint(rect.left, rect.top)) && addPoint(rect.right, rect.top) &&
         addPoint(rect.right, rect.bottom) && addPoint(rect.left, rect.bottom) &&
         addPoint(rect.left, rect.top);
}

void UPolygon::offset(int32_t dx, int32_t dy) {
  for (int32_t i = 0; i + 1 < count_; i += 2) {
    coords_[i] += dx;
    coords_[i + 1] += dy;
  }
}

bool UPolygon::readBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  int32_t count = 0;
  if (!stream || !stream->readInt32(count)) return false;
  // The stored count is of coordinates, so an odd one is refused. Comparing it with the bytes
  // left, four for each coordinate, stops a damaged count from causing a huge allocation: a count
  // of 10 needs 40 bytes.
  if (count < 0 || count % 2 != 0 || int64_t(count) > stream->bytesAvailable() / 4) return false;
  // Read aside first: a short stream leaves the polygon as it was.
  const int32_t capacity = std::max(count, capacity_);
  // The new array is at least as large as the old one, so reading a short polygon does not shrink
  // the capacity.
  int32_t* array = new (std::nothrow) int32_t[capacity > 0 ? capacity : 1];
  if (!array) return false;
  if (!stream->readInt32Array(array, count)) {
    delete[] array;
    return false;
  }
  delete[] coords_;
  coords_ = array;
  capacity_ = capacity;
  count_ = count;
  return true;
}

// Writes the count and then the coordinates, the order readBinary expects; the capacity is not
// stored.
bool UPolygon::writeBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  return stream && stream->writeInt32(count_) && stream->writeInt32Array(coords_, count_);
}

UGdiCounts& gdiCounts() {
  static UGdiCounts counts;
  return counts;
}

namespace {

// The most points drawLineSegments hands to one PolyPolyline call. The count table has this many
// entries, more than the 512 lines such a batch can hold.
constexpr int kMaxBatchPoints = 1024;
constexpr int32_t kMaxPenWidth = 1024;

// Point counts of PolyPolyline: every line has two points.
struct TwoPointTable {
  DWORD counts[kMaxBatchPoints];
  TwoPointTable() { std::fill(counts, counts + kMaxBatchPoints, DWORD(2)); }
};
const TwoPointTable kTwoPoints;

void countCreated() { ++gdiCounts().created; }
void countDeleted() { ++gdiCounts().deleted; }
void countSelected() { ++gdiCounts().selected; }
void countState() { ++gdiCounts().stateCalls; }
void countDraw() { ++gdiCounts().drawCalls; }

// Null is skipped and not counted, so callers can pass a slot that was never filled. The object
// must no longer be selected in a context, or GDI will not delete it.
void deleteObject(HGDIOBJ object) {
  if (!object) return;
  DeleteObject(object);
  countDeleted();
}

RECT toRect(const URectCoords& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

}  // namespace

// Fills the cache with values that stand for "unknown", so the next select sets everything again.
// A pen width of -1, for instance, cannot match, since selectPen raises widths to at least 0.
void UPhysicalDrawDevice::SelectionCache::clear() {
  backColor = brushColor = penColor = 0xFFFFFFFFu;
  penWidth = -1;
  penStyle = rasterOp = -1;
  backMode = -1;
  fontFamily = 0xFFFF;
  fontFace.clear();
  fontSize = -1;
  fontStyle = -1;
  textAlign = -1;
  textColor = 0xFFFFFFFFu;
  patternHandle = nullptr;
  paletteRealized = false;
  brushMade = false;
  // Far wider than the clip that reset stores, so the next applyClip sees a difference and
  // installs a region.
  appliedClip.set(-299999, -299999, 299999, 299999);
}

UPhysicalDrawDevice::UPhysicalDrawDevice() { cache_.clear(); }

UPhysicalDrawDevice::UPhysicalDrawDevice(HDC dc) : dc_(dc) { cache_.clear(); }

UPhysicalDrawDevice::~UPhysicalDrawDevice() { releaseSelection(); }

// Takes the context and the settings but none of the created or original GDI objects. The copy
// makes its own when it first draws; sharing them would delete each one twice.
void UPhysicalDrawDevice::copyDrawingState(const UPhysicalDrawDevice& from) {
  dc_ = from.dc_;
  window_ = from.window_;
  position_ = from.position_;
  clip_ = from.clip_;
  brush_ = from.brush_;
  pen_ = from.pen_;
  font_ = from.font_;
}

CmObject* UPhysicalDrawDevice::clone() const {
  auto* copy = new UPhysicalDrawDevice;
  copy->copyDrawingState(*this);
  return copy;
}

void UPhysicalDrawDevice::releaseSelection() {
  // The originals go back first, because GDI does not delete an object that is still selected.
  // Afterwards the slots are null and the cache is cleared, so a second call does nothing and
  // later drawing starts afresh.
  if (dc_) {
    if (originalBrush_) SelectObject(dc_, originalBrush_);
    if (originalPen_) SelectObject(dc_, originalPen_);
    if (originalFont_) SelectObject(dc_, originalFont_);
    if (originalPalette_) SelectPalette(dc_, originalPalette_, TRUE);
  }
  originalBrush_ = originalPen_ = originalFont_ = nullptr;
  originalPalette_ = nullptr;
  deleteObject(createdBrush_);
  deleteObject(createdPen_);
  deleteObject(createdFont_);
  createdBrush_ = createdPen_ = createdFont_ = nullptr;
  cache_.clear();
}

// Takes ownership of the object. With first pen A, original becomes the context's own pen and
// created becomes A. With a second pen B, original stays, A is deleted now that B has replaced it,
// and created becomes B.
void UPhysicalDrawDevice::selectOwn(HGDIOBJ object, HGDIOBJ& original, HGDIOBJ& created) {
  HGDIOBJ previous = SelectObject(dc_, object);
  countSelected();
  if (!original) original = previous;
  deleteObject(created);
  created = object;
}

void UPhysicalDrawDevice::invalidateCache() {
  // Forgets what is current, so every setting is made and selected again.
  const bool realized = cache_.paletteRealized;
  cache_.clear();
  cache_.paletteRealized = realized;
}

// Installs the clip rectangle when it differs from the one last applied, and answers whether there
// is anything to draw on. An empty clip is installed too, but the false answer stops the callers.
bool UPhysicalDrawDevice::applyClip() {
  if (clip_.differs(cache_.appliedClip)) {
    // The context keeps a copy of the region; the holder deletes this one.
    const URegionHandle region(CreateRectRgn(clip_.left, clip_.top, clip_.right, clip_.bottom));
    countCreated();
    SelectClipRgn(dc_, region.get());
    countSelected();
    if (region.get()) countDeleted();
    cache_.appliedClip = clip_;
  }
  return !clip_.isEmpty();
}

bool UPhysicalDrawDevice::selectPalette() {
  if (!cache_.paletteRealized) {
    // Set before the palette is looked up, so a missing colour space is not asked for again until
    // the cache is cleared.
    cache_.paletteRealized = true;
    UColorSpace* space = UColorSpace::instance();
    HPALETTE palette = space ? space->getPaletteHandle() : nullptr;
    if (palette) {
      HPALETTE previous = SelectPalette(dc_, palette, TRUE);
      countSelected();
      if (!originalPalette_) originalPalette_ = previous;
      RealizePalette(dc_);
    }
  }
  return applyClip();
}

// Text mode 1 paints the background in the brush colour; other modes leave it untouched, and then
// the background colour is not updated because GDI ignores it. selectPen needs this too, since GDI
// fills the gaps of a dotted pen by the same settings.
void UPhysicalDrawDevice::selectBackground() {
  if (font_.getTextMode() == 1) {
    uint32_t back = brush_.color.toColorRef();
    if (back != cache_.backColor) {
      SetBkColor(dc_, back);
      countState();
      cache_.backColor = back;
    }
    if (cache_.backMode != OPAQUE) {
      SetBkMode(dc_, OPAQUE);
      countState();
      cache_.backMode = OPAQUE;
    }
  } else if (cache_.backMode != TRANSPARENT) {
    SetBkMode(dc_, TRANSPARENT);
    countState();
    cache_.backMode = TRANSPARENT;
  }
}

bool UPhysicalDrawDevice::selectPen() {
  if (!dc_) return false;
  // Forgetting the cache first makes the comparisons below fail, so each setting is sent again.
  if (!cacheEnabled_) invalidateCache();
  uint32_t colour = pen_.color.toColorRef();
  int16_t style = pen_.dotted ? PS_DOT : PS_SOLID;
  // Stored pens can hold any width; GDI gets at most kMaxPenWidth (0 and less: one pixel).
  const int32_t width = std::min(std::max(pen_.width, 0), kMaxPenWidth);
  if (colour != cache_.penColor || width != cache_.penWidth || style != cache_.penStyle) {
    HPEN pen;
    // Solid lines of width 3 or more use a geometric pen with flat ends, which stop at the end
    // points; a simple pen of that width would add round caps beyond them.
    if (pen_.dotted || width < 3) {
      LOGPEN description = {UINT(style), POINT{width, 0}, colour};
      pen = CreatePenIndirect(&description);
    } else {
      LOGBRUSH solid = {BS_SOLID, colour, 0};
      pen = ExtCreatePen(PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_SOLID, DWORD(width), &solid, 0,
                         nullptr);
    }
    // When no pen could be made, the former one stays selected and the cache keeps its values, so
    // the next call tries again.
    if (pen) {
      countCreated();
      selectOwn(pen, originalPen_, createdPen_);
      cache_.penColor = colour;
      cache_.penWidth = width;
      cache_.penStyle = style;
    }
  }
  selectBackground();
  int16_t rop = pen_.mode == UPen::kMerge ? R2_MERGEPEN
                : pen_.mode == UPen::kNotXor ? R2_NOTXORPEN : R2_COPYPEN;
  if (rop != cache_.rasterOp) {
    SetROP2(dc_, rop);
    countState();
    cache_.rasterOp = rop;
  }
  return selectPalette();
}

void UPhysicalDrawDevice::makeSolidBrush() {
  uint32_t colour = brush_.color.toColorRef();
  // The flag is checked as well as the colour, because after a cache clear the device's own brush
  // has to be made again before it is relied on.
  if (colour == cache_.brushColor && cache_.brushMade) return;
  HBRUSH brush = CreateSolidBrush(colour);
  if (!brush) return;
  countCreated();
  selectOwn(brush, originalBrush_, createdBrush_);
  cache_.brushColor = colour;
  cache_.brushMade = true;
}

// Selects the solid brush even when a pattern is set, and notes the pattern's handle on each call.
// fillRect is the one that looks at the handle; the other fills use the solid brush.
bool UPhysicalDrawDevice::selectBrush() {
  if (!dc_) return false;
  if (!cacheEnabled_) invalidateCache();
  makeSolidBrush();
  UBitmap* pattern = brush_.getPatternBitmap();
  cache_.patternHandle = pattern ? pattern->getHandle() : nullptr;
  return selectPalette();
}

bool UPhysicalDrawDevice::selectBrushColor() {
  if (!dc_) return false;
  if (!cacheEnabled_) invalidateCache();
  makeSolidBrush();
  return selectPalette();
}

bool UPhysicalDrawDevice::selectFont() {
  if (!dc_) return false;
  if (!cacheEnabled_) invalidateCache();
  uint32_t textColour = font_.getColor().toColorRef();
  if (textColour != cache_.textColor) {
    SetTextColor(dc_, textColour);
    countState();
    cache_.textColor = textColour;
  }
  selectBackground();
  // Without a face the font already in the context stays. For a native description, face must
  // point to at least sizeof(LOGFONTA) bytes, since they are copied by length and may contain
  // zeros.
  if (const char* face = font_.getFace()) {
    // A native description is compared whole: its first bytes are the height, not a name.
    std::string key = font_.getFamilyWord() == UFont::kNativeDescription
                          ? std::string(face, sizeof(LOGFONTA))
                          : std::string(face);
    if (key != cache_.fontFace || font_.getFamilyWord() != cache_.fontFamily ||
        font_.getSize() != cache_.fontSize || int16_t(font_.getStyle()) != cache_.fontStyle) {
      // The cache is updated only when a font was made, so a failure is retried by the next call.
      if (HFONT font = font_.createNativeFont()) {
        countCreated();
        selectOwn(font, originalFont_, createdFont_);
        cache_.fontFace = key;
        cache_.fontFamily = font_.getFamilyWord();
        cache_.fontSize = font_.getSize();
        cache_.fontStyle = int16_t(font_.getStyle());
      }
    }
  }
  if (cache_.textAlign != TA_BOTTOM) {
    SetTextAlign(dc_, TA_BOTTOM);
    countState();
    cache_.textAlign = TA_BOTTOM;
  }
  return selectPalette();
}

// Restores the default settings without touching the context. The created objects stay in their
// slots until selectOwn replaces them. Unlike invalidateCache, this also forgets that the palette
// was realized.
void UPhysicalDrawDevice::reset() {
  brush_.setPatternBitmap(nullptr);
  brush_.color.setPredefined(1);
  brush_.mode = 0;
  brush_.pattern = 0;
  pen_.color.setPredefined(0);
  pen_.mode = UPen::kCopy;
  pen_.dotted = 0;
  pen_.width = 1;
  font_.setFace(0, font_.getFace());
  clip_.set(-30000, -30000, 30000, 30000);
  cache_.clear();
}

// One limit serves both axes: a clip of (10, 20, 300, 200) gives a minimum of 5 here and a maximum
// of 310 below. The margin puts clamped ends outside the visible area.
int32_t UPhysicalDrawDevice::getMinCoordinate() const {
  return std::min(clip_.left, clip_.top) - 5;
}

int32_t UPhysicalDrawDevice::getMaxCoordinate() const {
  return std::max(clip_.right, clip_.bottom) + 10;
}

// Stores the clip; the context gets it with the next applyClip. An inverted rectangle collapses
// onto its right or bottom edge: left 50 with right 20 becomes left 20, a width of 0 instead of a
// negative one.
void UPhysicalDrawDevice::setClipRect(const URect& rect) {
  clip_ = rect;
  if (clip_.right < clip_.left) clip_.left = clip_.right;
  if (clip_.bottom < clip_.top) clip_.top = clip_.bottom;
}

// --- lines ---

namespace {

// Dots along one axis from a to b (a <= b) at the fixed coordinate, limited to 0..hi; a
// negative start keeps its phase.
void planAxisDots(int32_t fixed, int32_t a, int32_t b, int32_t hi, bool vertical,
                  std::vector<UPoint>& out) {
  if (fixed < 0 || fixed > hi || a > hi || b < 0) return;
  b = std::min(b, hi);
  // Keeps odd starts odd and even starts even without stepping through the hidden part: -3 becomes
  // -1 and gives dots at 1, 3, 5, while -4 becomes 0 and gives 0, 2, 4.
  if (a < 0) a = (a % 2 == 0) ? 0 : -1;
  for (int32_t v = a; v <= b; v += 2)
    out.push_back(vertical ? UPoint(fixed, v) : UPoint(v, fixed));
}

// One axis of a solid line: false when nothing is drawn, else [a, b] clamped into [lo, hi].
bool clampAxis(int32_t fixed, int32_t& a, int32_t& b, int32_t lo, int32_t hi) {
  if (fixed < lo || fixed > hi) return false;
  // With both ends beyond the same limit nothing would show, and clamping would wrongly leave a
  // dot on the edge. Otherwise, for limits -5 and 310, the span -100 to 50 becomes -5 to 50.
  if ((a < lo && b < lo) || (a > hi && b > hi)) return false;
  a = std::min(std::max(a, lo), hi);
  b = std::min(std::max(b, lo), hi);
  return true;
}

}  // namespace

// Works out what to draw without calling GDI: a list of dots for a dotted pen, else two end
// points. An empty list means that nothing is visible, and sendLine then draws nothing.
UPhysicalDrawDevice::LinePlan UPhysicalDrawDevice::planLine(int32_t x0, int32_t y0, int32_t x1,
                                                             int32_t y1) const {
  LinePlan plan;
  plan.dotted = pen_.dotted != 0;
  const int32_t lo = getMinCoordinate();
  const int32_t hi = getMaxCoordinate();
  if (plan.dotted) {
    if (x0 == x1) {
      planAxisDots(x0, std::min(y0, y1), std::max(y0, y1), hi, true, plan.points);
    } else if (y0 == y1) {
      planAxisDots(y0, std::min(x0, x1), std::max(x0, x1), hi, false, plan.points);
    } else {
      UPoint a(x0, y0), b(x1, y1);
      if (!URect(0, 0, hi, hi).clipLine(a, b)) return plan;
      // Slope and offset come from the unclipped ends, so the dots stay on the original line
      // however much of it was cut away.
      const double m = double(y1 - y0) / double(x1 - x0);
      const double offset = double(y0) - m * double(x0);
      // Steps along the longer axis so that the dots stay close together on steep lines. From (0,
      // 0) to (10, 20) the slope is 2, so y goes 0, 2, 4 and x follows as 0, 1, 2.
      if (m > 1.0 || m < -1.0) {
        for (int32_t y = std::min(a.y, b.y); y <= std::max(a.y, b.y); y += 2)
          plan.points.push_back(UPoint(int32_t((double(y) - offset) / m), y));
      } else {
        for (int32_t x = std::min(a.x, b.x); x <= std::max(a.x, b.x); x += 2)
          plan.points.push_back(UPoint(x, int32_t(m * double(x) + offset)));
      }
    }
    return plan;
  }
  const bool thin = pen_.width <= 1;
  if (x0 == x1) {
    int32_t a = std::min(y0, y1), b = std::max(y0, y1);
    if (!clampAxis(x0, a, b, lo, hi)) return plan;
    // LineTo leaves out the last pixel, so a thin line is sent one further: from y 10 to 20 it
    // goes to 21 and covers 10 through 20. Taking the smaller end first makes adding 1 the right
    // direction.
    plan.points = {UPoint(x0, a), UPoint(x0, thin ? b + 1 : b)};
  } else if (y0 == y1) {
    int32_t a = std::min(x0, x1), b = std::max(x0, x1);
    if (!clampAxis(y0, a, b, lo, hi)) return plan;
    plan.points = {UPoint(a, y0), UPoint(thin ? b + 1 : b, y0)};
  } else {
    UPoint a(x0, y0), b(x1, y1);
    if (!URect(0, 0, hi, hi).clipLine(a, b)) return plan;
    // Slanted lines run left to right, so the same line drawn from either end gives the same
    // pixels.
    if (b.x < a.x) std::swap(a, b);
    plan.points = {a, b};
  }
  return plan;
}

void UPhysicalDrawDevice::sendLine(const LinePlan& plan) {
  if (plan.dotted) {
    // Dots are set directly in the pen colour, so pen width and raster operation have no effect on
    // them.
    const COLORREF colour = pen_.color.toColorRef();
    for (const UPoint& p : plan.points) {
      SetPixel(dc_, p.x, p.y, colour);
      countDraw();
    }
  } else if (plan.points.size() == 2) {
    MoveToEx(dc_, plan.points[0].x, plan.points[0].y, nullptr);
    LineTo(dc_, plan.points[1].x, plan.points[1].y);
    countDraw();
  }
}

void UPhysicalDrawDevice::lineTo(const UPoint& point) {
  if (selectPen()) sendLine(planLine(position_.x, position_.y, point.x, point.y));
  // The position moves even when nothing was drawn, so the next line of a chain starts where it
  // should.
  position_ = point;
}

void UPhysicalDrawDevice::drawLineSegments(int32_t* coords, int32_t count) {
  // Four numbers make one line: x and y of the start, then of the end. Up to 2048 numbers go out
  // in one call, longer arrays line by line; an incomplete last group is ignored. The clamping and
  // the extra end pixel of planLine do not apply here.
  if (!coords || count < 4 || !selectPen()) return;
  static_assert(sizeof(POINT) == 2 * sizeof(int32_t), "POINT is two 32-bit integers");
  if (count / 2 <= kMaxBatchPoints) {
    PolyPolyline(dc_, reinterpret_cast<const POINT*>(coords), kTwoPoints.counts, DWORD(count / 4));
    countDraw();
    return;
  }
  for (int32_t i = 0; i + 3 < count; i += 4) {
    MoveToEx(dc_, coords[i], coords[i + 1], nullptr);
    LineTo(dc_, coords[i + 2], coords[i + 3]);
    countDraw();
  }
}

// --- rectangles ---

void UPhysicalDrawDevice::frameRect(const URect& rect) {
  if (rect.isEmpty() || !selectPen()) return;
  // A side that is moved in lands at least five pixels outside the clip, so limiting a huge
  // rectangle does not make a false edge visible. Right and bottom are exclusive: (0, 0, 10, 5) is
  // outlined through 9 and 4.
  const int32_t left = std::max(rect.left, getMinCoordinate());
  const int32_t right = std::min(rect.right, getMaxCoordinate());
  const POINT outline[5] = {{left, rect.top},
                            {right - 1, rect.top},
                            {right - 1, rect.bottom - 1},
                            {left, rect.bottom - 1},
                            {left, rect.top}};
  Polyline(dc_, outline, 5);
  countDraw();
}

void UPhysicalDrawDevice::fillPatternTiles(const URect& rect) {
  BITMAP info;
  // GetObjectA answers the full structure size for a bitmap; anything else means the handle is not
  // usable. The size check that follows also keeps the loops below from stepping by 0 forever.
  if (GetObjectA(cache_.patternHandle, sizeof info, &info) != sizeof info) return;
  if (info.bmWidth <= 0 || info.bmHeight <= 0) return;
  const UOwnedDC source(CreateCompatibleDC(dc_));
  if (!source.get()) return;
  countCreated();
  // Declared after the memory context, so it is destroyed first and the bitmap is out of the
  // context before that is deleted.
  const USelection pattern(source.get(), cache_.patternHandle);
  // The tiling starts at the rectangle's own top left corner, so the pattern moves along with the
  // rectangle.
  for (int32_t y = rect.top; y < rect.bottom; y += info.bmHeight) {
    for (int32_t x = rect.left; x < rect.right; x += info.bmWidth) {
      BitBlt(dc_, x, y, info.bmWidth, info.bmHeight, source.get(), 0, 0, SRCCOPY);
      countDraw();
    }
  }
  countDeleted();  // the holder deletes the context on return
}

void UPhysicalDrawDevice::fillRect(const URect& rect) {
  if (rect.isEmpty() || !selectBrush()) return;
  if (cache_.patternHandle) {
    fillPatternTiles(rect);
    return;
  }
  URect area(rect);
  // selectBrush has just applied the clip, so this is the current one. Nothing is sent when the
  // two do not meet.
  if (!area.intersect(cache_.appliedClip)) return;
  RECT r = toRect(area);
  FillRect(dc_, &r, static_cast<HBRUSH>(createdBrush_));
  countDraw();
}

void UPhysicalDrawDevice::eraseRect(const URect& rect) {
  if (!selectBrushColor()) return;
  // Fills with predefined colour 1 whatever the current brush is. The brush is passed straight to
  // FillRect and not selected, so the cached selection stays true; selectBrushColor is needed for
  // the palette and clip.
  const UGdiHandle<HBRUSH> white(CreateSolidBrush(UColor::UColorPredefined(1).toColorRef()));
  if (!white.get()) return;
  countCreated();
  RECT r = toRect(rect);
  FillRect(dc_, &r, white.get());
  countDraw();
  countDeleted();  // the holder deletes the brush on return
}

void UPhysicalDrawDevice::fillRoundRect(const URect& rect, int32_t corner) {
  if (rect.isEmpty() || !selectBrush()) return;
  // The corner value is the width and height of the rounding ellipse, so a value of 10 gives a
  // radius of 5.
  RoundRect(dc_, rect.left, rect.top, rect.right, rect.bottom, corner, corner);
  countDraw();
}

void UPhysicalDrawDevice::invertRect(const URect& rect) {
  // Inverting needs neither pen nor brush, so the clip alone is brought up to date.
  if (rect.isEmpty() || !dc_ || !applyClip()) return;
  PatBlt(dc_, rect.left, rect.top, rect.getWidth(), rect.getHeight(), DSTINVERT);
  countDraw();
}

// --- ellipses and polygons ---

void UPhysicalDrawDevice::frameEllipse(const URect& rect) {
  if (!selectPen()) return;
  const int32_t x = rect.right, y = (rect.top + rect.bottom) / 2;
  // An arc whose start and end lie on the same ray is the whole ellipse, and Arc does not fill it.
  Arc(dc_, rect.left, rect.top, rect.right, rect.bottom, x, y, x, y);
  countDraw();
}

void UPhysicalDrawDevice::fillEllipse(const URect& rect) {
  if (!selectBrush()) return;
  // Ellipse draws an outline as well as the inside, so the pen takes the brush colour for this one
  // call. The stored pen is put back even when nothing was drawn; the next selectPen notices the
  // change and selects the right one.
  UPen saved(pen_);
  if (!fillEllipseKeepsPen) {
    pen_.assign(UPen(brush_.color));
    pen_.width = 1;
  }
  if (selectPen()) {
    Ellipse(dc_, rect.left, rect.top, rect.right, rect.bottom);
    countDraw();
  }
  pen_.assign(saved);
}

void UPhysicalDrawDevice::framePolygon(const UPolygon& polygon) {
  if (polygon.getPointCount() < 2 || !selectPen()) return;
  {
    // Polygon also fills, so an empty brush stands in while it runs. The inner block ends before
    // the last count, which tallies putting the device's own brush back, as the cache expects.
    const USelection hollow(dc_, GetStockObject(NULL_BRUSH));
    countSelected();
    Polygon(dc_, reinterpret_cast<const POINT*>(polygon.getCoords()), polygon.getPointCount());
    countDraw();
  }
  countSelected();
}

void UPhysicalDrawDevice::fillPolygon(const UPolygon& polygon) {
  if (polygon.getPointCount() < 2 || !selectBrush()) return;
  // With an empty pen Polygon draws the inside alone. The pen is declared outside the inner block
  // so that it has left the context before its holder deletes it.
  const UGdiHandle<HPEN> none(CreatePen(PS_NULL, 0, 0));
  if (!none.get()) return;
  countCreated();
  {
    const USelection noOutline(dc_, none.get());
    countSelected();
    Polygon(dc_, reinterpret_cast<const POINT*>(polygon.getCoords()), polygon.getPointCount());
    countDraw();
  }
  countSelected();
  countDeleted();  // the holder deletes the pen on return
}

// The line stays open unless the polygon repeats its first point, as setRect makes it do.
void UPhysicalDrawDevice::drawPolyline(const UPolygon& polygon) {
  if (polygon.getPointCount() < 2 || !selectPen()) return;
  Polyline(dc_, reinterpret_cast<const POINT*>(polygon.getCoords()), polygon.getPointCount());
  countDraw();
}

void UPhysicalDrawDevice::setPenColor(int predefinedColor) {
  pen_.color.setPredefined(predefinedColor);
  pen_.mode = UPen::kCopy;
  pen_.dotted = 0;
  pen_.width = 1;
}

void UPhysicalDrawDevice::setBrushColor(int predefinedColor) {
  brush_.color.setPredefined(predefinedColor);
  brush_.mode = 0;
  brush_.pattern = 1;
  // Dropping the bitmap makes the next fillRect solid again instead of tiled.
  brush_.setPatternBitmap(nullptr);
}

// --- text ---

namespace {

bool isLineBreak(char c) { return c == '\r' || c == '\n'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Past the one line break (CR, LF, CR LF or LF CR) at p.
const char* pastLineBreak(const char* p) {
  // p must stand on a line break. CR LF is skipped as one break, but LF LF is two, because the
  // second character has to differ from the first.
  const char first = *p++;
  if (isLineBreak(*p) && *p != first) ++p;
  return p;
}

// Breaks text greedily, putting as many words on a line as the measured width allows. It keeps
// references to the measuring function and the output list, so both must outlive it.
class LineBreaker {
 public:
  LineBreaker(int32_t width, const std::function<int32_t(const char*)>& measure,
              std::vector<std::string>& lines)
      : width_(width), measure_(measure), lines_(lines), language_(getLanguageIndex()) {}

  // One paragraph (a text without line breaks) as wrapped lines.
  void wrap(const char* begin, const char* end) {
    const char* start = begin;
    // Each round makes one line. With room for ten equal characters, "the quick brown fox" gives
    // "the quick", since adding "brown" is too wide, and then "brown fox".
    for (;;) {
      const char* fitEnd = nullptr;  // the end of the last word that fits
      bool last = false;
      for (const char* p = start;;) {
        const char* word = p;
        while (word < end && isBlank(*word)) ++word;
        // No word is left: the line ends after its last fitting word, which drops trailing blanks.
        // An empty or blank paragraph gets here at once and still gives one empty line.
        if (word == end) {
          last = true;
          break;
        }
        const char* wordEnd = word;
        while (wordEnd < end && !isBlank(*wordEnd)) ++wordEnd;
        if (fits(start, wordEnd)) {
          fitEnd = p = wordEnd;
          continue;
        }
        // A word is cut only when it is the first on its line; otherwise it moves to the next line
        // whole.
        if (!fitEnd) fitEnd = cutInside(start, wordEnd);
        break;
      }
      lines_.emplace_back(start, fitEnd ? fitEnd : start);
      if (last) return;
      start = fitEnd;
      while (start < end && isBlank(*start)) ++start;
      // Reached when the cut took the rest of the text, such as a single character wider than the
      // line; without it an empty line would follow.
      if (start == end) return;
    }
  }

 private:
  bool fits(const char* begin, const char* end) {
    piece_.assign(begin, end);
    return measure_(piece_.c_str()) <= width_;
  }

  // Where a line that holds no whole word ends inside [begin, end): the longest start that fits,
  // one character at least, shortened to just past its last path separator when that keeps more
  // than half of it.
  const char* cutInside(const char* begin, const char* end) {
    std::vector<const char*> ends;  // the end of each character
    for (const char* p = begin; p < end;) {
      // A lead byte and its follower count as one character, so a cut cannot split them.
      p += (isLeadByte(language_, uint8_t(*p)) && p + 1 < end) ? 2 : 1;
      ends.push_back(p);
    }
    // Binary search, relying on longer pieces being wider. With five of eight characters fitting
    // it tries 5, 7 and 6 and ends with 5. Starting at 1 accepts one character even if it is too
    // wide, so wrap always moves forward.
    size_t fitting = 1, low = 2, high = ends.size();  // characters that fit
    while (low <= high) {
      const size_t middle = low + (high - low) / 2;
      if (fits(begin, ends[middle - 1])) {
        fitting = middle;
        low = middle + 1;
      } else {
        high = middle - 1;
      }
    }
    // Looks backwards for a separator: with 10 fitting characters it tries keeping 10 down to 6.
    // The length test skips two-byte characters.
    for (size_t k = fitting; k-- > 1 && k + 1 > fitting / 2;) {
      const char* character = ends[k - 1];
      if (ends[k] - character == 1 && (*character == '\\' || *character == '/')) return ends[k];
    }
    return ends[fitting - 1];
  }

  int32_t width_;
  const std::function<int32_t(const char*)>& measure_;
  std::vector<std::string>& lines_;
  int language_;
  std::string piece_;
};

}  // namespace

// Empty lines inside the text are kept, but a final break adds none: "a\r\n\r\nb" gives "a", ""
// and "b", while "a\n" gives just "a". Null or empty text gives no lines.
std::vector<std::string> breakTextLines(const char* text, int32_t width, bool wrap,
                                        const std::function<int32_t(const char*)>& measure) {
  std::vector<std::string> lines;
  if (!text) return lines;
  LineBreaker breaker(width, measure, lines);
  for (const char* p = text; *p;) {
    const char* end = p;
    while (*end && !isLineBreak(*end)) ++end;
    if (wrap)
      breaker.wrap(p, end);
    else
      lines.emplace_back(p, end);
    p = *end ? pastLineBreak(end) : end;
  }
  return lines;
}


void UPhysicalDrawDevice::drawString(const char* text, const UPoint& point) {
  if (!text || !selectFont()) return;
  SetTextAlign(dc_, TA_BASELINE);  // the cache still says bottom: selectFont leaves it
  countState();
  if (point.x < -32768 || point.x > 32767) return;
  TextOutA(dc_, point.x, point.y, text, int(strlen(text)));
  countDraw();
}

void UPhysicalDrawDevice::drawStringInRect(const char* text, const URect& rect, int align,
                                           int margin) {
  if (!text) return;
  // The low four bits choose the side: 1 is left, 2 is right, anything else centres. The higher
  // bits are flags.
  const int horizontal = align & 0x0F;
  const bool wrap = (align & kTextWrap) != 0;
  std::vector<std::string> lines;
  if (wrap || std::strpbrk(text, "\r\n")) {
    // The room matches the x positions worked out below, including the extra pixel on the right
    // side, so a wrapped line does not cross the margin.
    const int32_t room =
        rect.getWidth() - (horizontal == 1 ? margin : horizontal == 2 ? margin + 1 : 0);
    lines = breakTextLines(text, room, wrap, [this](const char* t) { return getStringWidth(t); });
    if (lines.empty()) return;
  }
  const int32_t count = lines.empty() ? 1 : int32_t(lines.size());
  UFontMetrics metrics;
  getFontMetrics(metrics);
  const int32_t step = metrics.lineHeight();
  // y is a base line, as drawString expects. Centred example: height 100 from top 0, ascent 12,
  // descent 4, one line: (100 - 4 - 12) / 2 + 12 = 54, so the text cell runs from 42 to 58.
  int32_t y;
  if (align & kTextTop)
    y = rect.top + metrics.ascent;  // the first line's cell starts at the top, none of it clipped
  else if (align & kTextBottom)
    y = rect.bottom - (count - 1) * step;  // the last line's base line on the bottom edge
  else
    y = (rect.bottom - rect.top - (count - 1) * step - metrics.descent - metrics.ascent) / 2 +
        rect.top + metrics.ascent;
  for (int32_t i = 0; i < count; ++i, y += step) {
    const char* line = lines.empty() ? text : lines[size_t(i)].c_str();
    // An empty line draws nothing, yet the loop still moves y down by one step.
    if (!*line && !lines.empty()) continue;
    const int32_t width = getStringWidth(line);
    int32_t x;
    switch (horizontal) {
      case 1: x = rect.left + margin; break;
      case 2: x = rect.right - width - margin - 1; break;
      default: x = (rect.right - rect.left - width) / 2 + rect.left; break;
    }
    drawString(line, UPoint(x, y));
  }
}

void UPhysicalDrawDevice::drawChar(char ch, const UPoint& point) {
  const char text[2] = {ch, 0};
  drawString(text, point);
}

int32_t UPhysicalDrawDevice::getStringWidth(const char* text) {
  if (!text || !dc_) return 0;
  // The answer is ignored on purpose of measuring: false here means an empty clip, and the font is
  // selected by then, so the width is still right.
  selectFont();
  SIZE size = {0, 0};
  GetTextExtentPoint32A(dc_, text, int(strlen(text)), &size);
  return size.cx;
}

void UPhysicalDrawDevice::getStringBox(const char* text, URect& out) {
  UFontMetrics metrics;
  getFontMetrics(metrics);
  out.set(0, 0, getStringWidth(text), metrics.height);
}

void UPhysicalDrawDevice::getFontMetrics(UFontMetrics& out) {
  // Reset first, so without a context or after a failed query the caller gets default values and
  // not old ones.
  out = UFontMetrics();
  if (!dc_) return;
  selectFont();
  TEXTMETRICA metrics;
  if (!GetTextMetricsA(dc_, &metrics)) return;
  out.height = metrics.tmHeight;
  out.ascent = metrics.tmAscent;
  out.descent = metrics.tmDescent;
  out.externalLeading = metrics.tmExternalLeading;
}

// --- bitmaps, scrolling, paths ---

void UPhysicalDrawDevice::drawBitmap(UBitmap* bitmap, const URect& src, const URect& dst,
                                     int mode) {
  if (!bitmap || !dc_ || !selectPalette()) return;
  bitmap->draw(*this, src, dst, mode);
  countDraw();
}

void UPhysicalDrawDevice::drawBitmapAt(UBitmap* bitmap, const UPoint& point, int mode) {
  if (!bitmap) return;
  URect whole;
  bitmap->getRect(whole);
  // Source and target have the same size, so the bitmap is not scaled.
  URect dst(whole);
  dst.offset(point.x, point.y);
  drawBitmap(bitmap, whole, dst, mode);
}

void UPhysicalDrawDevice::drawBitmapAlpha(UBitmap* bitmap, const URect& src, const URect& dst,
                                          int alpha, int16_t /*mode*/) {
  if (!bitmap || !dc_ || !selectPalette()) return;
  bitmap->drawAlpha(*this, src, dst, alpha);
  countDraw();
}

void UPhysicalDrawDevice::scrollRect(const URect& rect, const UPoint& delta) {
  if (!dc_) return;
  RECT r = toRect(rect);
  const URegionHandle uncovered(CreateRectRgn(0, 0, 0, 0));
  if (!uncovered.get()) return;
  countCreated();
  // The rectangle is passed both as the area to move and as the clip, so pixels outside it stay as
  // they are. GDI reports the strip that was laid bare in the region.
  ScrollDC(dc_, delta.x, delta.y, &r, &r, uncovered.get(), nullptr);
  countDraw();
  if (window_) {
    if (UWindow* window = window_->getWindow()) {
      if (HWND native = window->getNativeWindow()) {
        // The bare strip is marked for repainting without erasing, and the paint call follows at
        // once; without a native window it is left as it is.
        InvalidateRgn(native, uncovered.get(), FALSE);
        window->paint(true);
      }
    }
  }
  countDeleted();  // the holder deletes the region on return
}

void UPhysicalDrawDevice::strokePath(UDrawPath* path, bool build) {
  if (!path || !dc_) return;
  // With build false the path must already be in the context. StrokePath uses it up, so a later
  // fillPath has to build it again.
  if (build) path->buildPath(dc_);
  if (!selectPen()) return;
  StrokePath(dc_);
  countDraw();
}

void UPhysicalDrawDevice::fillPath(UDrawPath* path, bool build) {
  if (!path || !dc_) return;
  if (build) path->buildPath(dc_);
  if (!selectBrush()) return;
  // FillPath closes open figures first and, like StrokePath, discards the path.
  FillPath(dc_);
  countDraw();
}

void UPhysicalDrawDevice::clipToPath(UDrawPath* path) {
  if (!path || !dc_ || !path->buildPath(dc_)) return;
  const URegionHandle region(PathToRegion(dc_));
  if (!region.get()) return;
  countCreated();
  // The cached clip is not updated, so the path's region stays in force until the clip rectangle
  // differs from the applied one or the cache is cleared.
  SelectClipRgn(dc_, region.get());
  countSelected();
  countDeleted();  // the holder deletes the region on return
}
