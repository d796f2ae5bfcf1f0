/*
 * Draws through GDI for the views, on a window's device context or on a memory bitmap. A context
 * keeps its own pen, brush and font, makes a new GDI object when a setting changes, and puts the
 * device's first objects back before deleting its own. Callers give coordinates relative to the
 * context's offset, which is added just before most GDI calls. Font descriptions are shared by
 * reference count and build their GDI font on first use, possibly from several threads at once.
 * The built-in fonts have to be created before a context is made if it is to have a default font.
 */
#include "editor/toolkit/KgDrawContext.h"

#include "editor/toolkit/KgFrame.h"
#include "editor/toolkit/KgGdi.h"

#include <atomic>
#include <cstring>

// Null before kgCreateFonts and again after kgReleaseFonts. setFont ignores a null font, so a
// context made outside that span starts with none and drawString returns at once.
KgFontDesc* fontSystem = nullptr;
KgFontDesc* fontLarge = nullptr;
KgFontDesc* fontMedium = nullptr;
KgFontDesc* fontNormal = nullptr;
KgFontDesc* fontSmall = nullptr;
KgFontDesc* fontSmaller = nullptr;
KgFontDesc* fontSmallest = nullptr;
KgFontDesc* fontSymbol = nullptr;

namespace {
std::atomic<int> pensMadeCount{0};

struct BuiltInFont {
  // The address of the global to fill, so that creating and releasing walk the same table.
  KgFontDesc** slot;
  const char* name;
  int32_t size;
};
const BuiltInFont kBuiltInFonts[] = {
    {&fontSystem, "Arial", 12}, {&fontLarge, "Arial", 18},   {&fontMedium, "Arial", 14},
    {&fontNormal, "Arial", 12}, {&fontSmall, "Arial", 11},   {&fontSmaller, "Arial", 10},
    {&fontSmallest, "Arial", 9}, {&fontSymbol, "Symbol", 13},
};

COLORREF rgb(const ViewColor& c) { return RGB(c.red, c.green, c.blue); }
}  // namespace

void kgCreateFonts() {
  for (const BuiltInFont& f : kBuiltInFonts)
    if (!*f.slot) *f.slot = new KgFontDesc(f.name, f.size, 0);
}

void kgReleaseFonts() {
  for (const BuiltInFont& f : kBuiltInFonts) {
    if (*f.slot) (*f.slot)->release();
    *f.slot = nullptr;
  }
}

KgFontDesc::KgFontDesc(const char* name, int32_t size, int32_t style) : size_(size), style_(style) {
  setName(name);
}

KgFontDesc::~KgFontDesc() {
  if (HFONT f = font_.exchange(nullptr)) DeleteObject(f);
}

// A null name and an empty one are different states, which is why hasName_ is compared as well. A
// real change drops the GDI font, and the next gdiFont call builds one with the new name.
void KgFontDesc::setName(const char* name) {
  if (name && hasName_ && name_ == name) return;
  if (!name && !hasName_) return;
  hasName_ = name != nullptr;
  name_ = name ? name : "";
  if (HFONT f = font_.exchange(nullptr)) DeleteObject(f);
}

HFONT KgFontDesc::gdiFont() {
  // The built-in fonts are drawn with by every editor's thread: the first font made stays.
  if (HFONT f = font_.load(std::memory_order_acquire)) return f;
  LOGFONTA lf{};
  // A negative height asks for the character height rather than the cell height: size 12 gives
  // -12.
  lf.lfHeight = -size_;
  lf.lfWeight = (style_ & kBold) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = (style_ & kItalic) ? 1 : 0;
  lf.lfUnderline = (style_ & kUnderline) ? 1 : 0;
  lf.lfCharSet = ANSI_CHARSET;
  lf.lfOutPrecision = OUT_STRING_PRECIS;
  lf.lfClipPrecision = CLIP_STROKE_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  // Compared by name and not by address, so a resized copy made by setFont is treated as the
  // symbol font too.
  const bool symbol = fontSymbol && fontSymbol->name() && name_ == fontSymbol->name();
  lf.lfPitchAndFamily = VARIABLE_PITCH | (symbol ? FF_DECORATIVE : FF_SWISS);
  std::strncpy(lf.lfFaceName, name_.c_str(), kMaxFaceName);
  lf.lfFaceName[kMaxFaceName] = 0;
  HFONT made = CreateFontIndirectA(&lf);
  // Two threads may both get here and build a font. The exchange succeeds for one of them; the
  // other finds the winner's handle in kept, deletes its own and returns that.
  HFONT kept = nullptr;
  if (font_.compare_exchange_strong(kept, made, std::memory_order_acq_rel)) return made;
  if (made) DeleteObject(made);
  return kept;
}

KgDrawContext::KgDrawContext(KgView* frame, HDC deviceContext, HWND window)
    : dc_(deviceContext), window_(window), frame_(frame) {
  clip_ = frame ? frame->size() : ViewRect(0, 0, 1000, 1000);
  // Only a device context fetched here is remembered in fetchedDc_ and released later; one passed
  // in stays the caller's. With neither a context nor a window nothing is set up, which is how the
  // offscreen class uses this constructor.
  if (!dc_ && window_) {
    dc_ = GetDC(window_);
    fetchedDc_ = dc_;
  }
  if (dc_) {
    saveDeviceObjects();
    SetBkMode(dc_, TRANSPARENT);
  }
  if (window_) {
    RECT r;
    GetWindowRect(window_, &r);
    windowOrigin_ = ViewPoint(r.left, r.top);
  }
  if (dc_) {
    // The members start at style -1 and width 0, so each of these three calls counts as a change
    // and makes a pen: three for a new context.
    setFrameColor(kgcolor::white);
    setLineStyle(0);
    setLineWidth(1);
    setFillColor(kgcolor::black);
    setFontColor(kgcolor::white);
    setFont(fontSystem, 0, -1);
    SetROP2(dc_, R2_COPYPEN);
  }
}

void KgDrawContext::saveDeviceObjects() {
  savedBrush_ = GetCurrentObject(dc_, OBJ_BRUSH);
  savedPen_ = GetCurrentObject(dc_, OBJ_PEN);
  savedFont_ = GetCurrentObject(dc_, OBJ_FONT);
}

KgDrawContext::~KgDrawContext() {
  if (font_) font_->release();
  // GDI does not delete a pen or brush that is still selected, so the saved objects go back in
  // before the context's own are deleted. The fetched device context is released last.
  if (dc_) {
    if (savedBrush_) SelectObject(dc_, savedBrush_);
    if (savedPen_) SelectObject(dc_, savedPen_);
    if (savedFont_) SelectObject(dc_, savedFont_);
  }
  if (brush_) DeleteObject(brush_);
  if (pen_) DeleteObject(pen_);
  if (fetchedDc_) ReleaseDC(window_, fetchedDc_);
}

int KgDrawContext::pensMade() { return pensMadeCount.load(); }

void KgDrawContext::makePen() {
  if (!dc_) return;
  // The new pen is selected before the old one is deleted, and if it cannot be made the old one
  // stays in use. GDI draws PS_DOT as dots only up to a width of 1; wider pens come out solid.
  HPEN pen = CreatePen(lineStyle_ == 1 ? PS_DOT : PS_SOLID, lineWidth_, rgb(frameColor_));
  if (!pen) return;
  ++pensMadeCount;
  SelectObject(dc_, pen);
  if (pen_) DeleteObject(pen_);
  pen_ = pen;
}

void KgDrawContext::setLineStyle(int32_t style) {
  if (style == lineStyle_) return;
  lineStyle_ = style;
  makePen();
}

void KgDrawContext::setLineWidth(int32_t width) {
  if (width == lineWidth_) return;
  lineWidth_ = width;
  makePen();
}

void KgDrawContext::setFrameColor(const ViewColor& colour) {
  // The first call has to make a pen even when the colour equals the member's starting value,
  // hence the flag.
  if (penReady_ && colour == frameColor_) return;
  penReady_ = true;
  frameColor_ = colour;
  makePen();
}

void KgDrawContext::setFillColor(const ViewColor& colour) {
  if (brush_ && colour == fillColor_) return;
  // Without a device the colour is only remembered. With one it is stored after the brush exists,
  // so a failed brush leaves the old colour and brush matched.
  if (!dc_) {
    fillColor_ = colour;
    return;
  }
  HBRUSH brush = CreateSolidBrush(rgb(colour));
  if (!brush) return;
  fillColor_ = colour;
  // Opaque text is drawn over the background colour, so it takes the fill colour.
  SetBkColor(dc_, rgb(colour));
  SelectObject(dc_, brush);
  if (brush_) DeleteObject(brush_);
  brush_ = brush;
}

void KgDrawContext::setFontColor(const ViewColor& colour) {
  fontColor_ = colour;
  if (dc_) SetTextColor(dc_, rgb(colour));
}

void KgDrawContext::setFont(KgFontDesc* font, int32_t size, int32_t style) {
  if (!font) return;
  if (font_) font_->release();
  // A size of 0 or less and a style of -1 mean the font's own. If nothing differs the font is
  // shared with one more reference; otherwise this context gets a private one, for example Arial
  // 18 from fontSystem with size 18.
  if ((size <= 0 || size == font->fontSize()) && (style == -1 || style == font->style())) {
    font_ = font;
    font_->retain();
  } else {
    font_ = new KgFontDesc(font->name(), size > 0 ? size : font->fontSize(), style == -1 ? font->style() : style);
  }
}

void KgDrawContext::clipRect(ViewRect& out) const {
  out = clip_;
  // The clip is held in device coordinates, so the offset comes off for the caller: a left edge of
  // 30 with an offset of 10 reads as 20.
  out.offset(-offset_.x, -offset_.y);
}

void KgDrawContext::setClipRect(const ViewRect& rect) {
  ViewRect r = rect;
  r.offset(offset_.x, offset_.y);
  if (r == clip_) return;
  clip_ = r;
  if (!dc_) return;
  const KgGdiObject<HRGN> region(CreateRectRgn(r.left, r.top, r.right, r.bottom));
  // GDI takes a copy of the region, so the handle may be deleted when this method ends.
  SelectClipRgn(dc_, region.get());
}

void KgDrawContext::moveTo(ViewPoint p) {
  if (dc_) MoveToEx(dc_, p.x + offset_.x, p.y + offset_.y, nullptr);
}

void KgDrawContext::lineTo(ViewPoint p) {
  if (dc_) LineTo(dc_, p.x + offset_.x, p.y + offset_.y);
}

void KgDrawContext::drawRect(const ViewRect& rect, int32_t style) {
  if (!dc_) return;
  ViewRect r = rect;
  r.offset(offset_.x, offset_.y);
  if (style == 1 || style == 2) {
    const KgSelection noPen(dc_, GetStockObject(NULL_PEN));
    // Rectangle leaves out the right and bottom edges only with a null pen: +1 covers right-1, bottom-1.
    Rectangle(dc_, r.left, r.top, r.right + 1, r.bottom + 1);
  }
  if (style == 0 || style == 2) {
    // LineTo leaves out its end point, and the next line begins there, so the four lines close the
    // frame. For a rectangle 0, 0, 10, 10 they run along 0 and 9, inside the area a fill covers.
    MoveToEx(dc_, r.left, r.top, nullptr);
    LineTo(dc_, r.right - 1, r.top);
    LineTo(dc_, r.right - 1, r.bottom - 1);
    LineTo(dc_, r.left, r.bottom - 1);
    LineTo(dc_, r.left, r.top);
  }
}

int32_t KgDrawContext::stringWidth(const char* text) {
  if (!dc_ || !text) return 0;
  SIZE s{};
  GetTextExtentPoint32A(dc_, text, static_cast<int>(std::strlen(text)), &s);
  return s.cx;
}

int32_t KgDrawContext::stringHeight(const char* text) {
  if (!dc_ || !text) return 0;
  SIZE s{};
  GetTextExtentPoint32A(dc_, text, static_cast<int>(std::strlen(text)), &s);
  return s.cy;
}

void KgDrawContext::drawString(const char* text, const ViewRect& rect, bool opaque, int32_t align) {
  if (!text || !dc_ || !font_) return;
  HFONT f = font_->gdiFont();
  if (!f) return;
  // setFont only records the font; it is built and selected here.
  SelectObject(dc_, f);
  SetBkMode(dc_, opaque ? OPAQUE : TRANSPARENT);
  RECT r{rect.left + offset_.x, rect.top + offset_.y, rect.right + offset_.x, rect.bottom + offset_.y};
  UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
  if (align == 1) {
    format |= DT_CENTER;
  } else if (align == 2) {
    format |= DT_RIGHT;
  } else {
    format |= DT_LEFT;
    r.left += 1;
  }
  DrawTextA(dc_, text, -1, &r, format);
  SetBkMode(dc_, TRANSPARENT);
}

void KgDrawContext::copyFrom(KgDrawContext* source, const ViewRect& sourceRect, ViewPoint destPoint) {
  if (!dc_ || !source || !source->dc_) return;
  BitBlt(dc_, destPoint.x, destPoint.y, sourceRect.width(), sourceRect.height(), source->dc_,
         sourceRect.left + source->offset_.x, sourceRect.top + source->offset_.y, SRCCOPY);
}

// The target rectangle is moved by the target's offset, while sourceX and sourceY are taken as
// device coordinates of this context.
void KgDrawContext::copyTo(KgDrawContext* dest, const ViewRect& destRect, int32_t sourceX, int32_t sourceY) {
  if (!dc_ || !dest || !dest->dc_) return;
  BitBlt(dest->dc_, destRect.left + dest->offset_.x, destRect.top + dest->offset_.y, destRect.width(),
         destRect.height(), dc_, sourceX, sourceY, SRCCOPY);
}

KgOffscreenContext::KgOffscreenContext(KgView* frame, int32_t width, int32_t height,
                                       const ViewColor& background)
    : KgDrawContext(frame, nullptr, nullptr), height_(height), width_(width), background_(background) {
  // Keeps left <= right and top <= bottom for odd sizes: a width of 50 gives 0 to 50, and -5 gives
  // -5 to 0.
  clip_ = ViewRect(width < 1 ? width : 0, height < 1 ? height : 0, width < 1 ? 0 : width, height < 1 ? 0 : height);
  HWND w = nullptr;
  if (frame && frame->frame()) w = frame->frame()->window();
  {
    const KgWindowDC windowDc(w);
    dc_ = CreateCompatibleDC(windowDc.get());
    if (dc_) {
      // Made to match the window's device context. A new memory context holds a monochrome bitmap,
      // and one made to match it would be monochrome too.
      bitmap_ = CreateCompatibleBitmap(windowDc.get(), width > 0 ? width : 0, height > 0 ? height : 0);
      if (bitmap_) previousBitmap_ = SelectObject(dc_, bitmap_);
    }
  }
  window_ = nullptr;
  if (!dc_) return;
  saveDeviceObjects();
  SetBkMode(dc_, TRANSPARENT);
  setLineStyle(0);
  setLineWidth(1);
  setFontColor(kgcolor::white);
  setFont(fontSystem, 0, -1);
  SetROP2(dc_, R2_COPYPEN);
  setFillColor(background);
  setFrameColor(background);
  // The fill and then the frame, both in the background colour, give the new bitmap a defined
  // content.
  drawRect(ViewRect(0, 0, width, height), 1);
  drawRect(ViewRect(0, 0, width, height), 0);
}

KgOffscreenContext::~KgOffscreenContext() {
  if (dc_) {
    // The base selects the saved objects back; the bitmap goes out first so it can be deleted.
    if (previousBitmap_) SelectObject(dc_, previousBitmap_);
    if (savedBrush_) SelectObject(dc_, savedBrush_);
    if (savedPen_) SelectObject(dc_, savedPen_);
    if (savedFont_) SelectObject(dc_, savedFont_);
    DeleteDC(dc_);
    // Cleared so that the base destructor, which runs next, does not select into a deleted
    // context. It still deletes the pen and brush, which are no longer selected.
    dc_ = nullptr;
  }
  if (bitmap_) DeleteObject(bitmap_);
}
