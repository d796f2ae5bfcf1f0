// Drawing: KgFontDesc (a font, built on first use), KgDrawContext (a GDI device
// context with its own pen, brush, font, clip and offset) and KgOffscreenContext
// (a memory bitmap).
#pragma once

#include "editor/toolkit/KgBase.h"

#include <windows.h>

#include <atomic>
#include <string>

class KgBitmap;
class KgView;

// The name can change later, but size and style are fixed at creation, so another size or style
// needs another object.
class KgFontDesc : public KgBaseObject {
 public:
  // A LOGFONT face name holds 32 characters, the last of them the terminator.
  static constexpr int kMaxFaceName = 31;
  static constexpr int32_t kBold = 1, kItalic = 2, kUnderline = 4;

  KgFontDesc(const char* name, int32_t size, int32_t style = 0);
  ~KgFontDesc() override;

  void setName(const char* name);
  // Null when the font was given no name, which differs from an empty name.
  const char* name() const { return hasName_ ? name_.c_str() : nullptr; }
  int32_t fontSize() const { return size_; }
  int32_t style() const { return style_; }
  HFONT gdiFont();

 private:
  std::string name_;
  bool hasName_ = false;
  int32_t size_;
  int32_t style_;
  // Atomic because threads sharing a built-in font may build it at the same moment. The handle
  // belongs to this object and is deleted with it or on a change of name.
  std::atomic<HFONT> font_{nullptr};
};

// The eight built-in fonts; made by kgCreateFonts (the library's load hook) and
// released by kgReleaseFonts (its unload hook).
extern KgFontDesc* fontSystem;
extern KgFontDesc* fontLarge;
extern KgFontDesc* fontMedium;
extern KgFontDesc* fontNormal;
extern KgFontDesc* fontSmall;
extern KgFontDesc* fontSmaller;
extern KgFontDesc* fontSmallest;
extern KgFontDesc* fontSymbol;
void kgCreateFonts();
void kgReleaseFonts();

class KgDrawContext : public KgBaseObject {
 public:
  KgDrawContext(KgView* frame, HDC deviceContext, HWND window);
  ~KgDrawContext() override;

  void setLineStyle(int32_t style);  // 0 solid, 1 dotted
  void setLineWidth(int32_t width);
  void setFrameColor(const ViewColor& colour);
  void setFillColor(const ViewColor& colour);
  void setFontColor(const ViewColor& colour);
  // Takes its own reference to the font or makes a changed copy, so the caller keeps the reference
  // it had. A null font is ignored and the current one stays.
  void setFont(KgFontDesc* font, int32_t size = 0, int32_t style = -1);
  KgFontDesc* font() const { return font_; }
  ViewColor frameColor() const { return frameColor_; }
  ViewColor fillColor() const { return fillColor_; }
  ViewColor fontColor() const { return fontColor_; }
  int32_t lineWidth() const { return lineWidth_; }

  void clipRect(ViewRect& out) const;
  void setClipRect(const ViewRect& rect);
  void moveTo(ViewPoint point);
  void lineTo(ViewPoint point);
  // style 0 frame, 1 fill, 2 fill and frame.
  void drawRect(const ViewRect& rect, int32_t style = 0);
  int32_t stringWidth(const char* text);
  int32_t stringHeight(const char* text);
  // align 0 left (one pixel in), 1 centre, 2 right; one line, vertically centred.
  void drawString(const char* text, const ViewRect& rect, bool opaque = false, int32_t align = 1);
  void copyFrom(KgDrawContext* source, const ViewRect& sourceRect, ViewPoint destPoint);
  void copyTo(KgDrawContext* dest, const ViewRect& destRect, int32_t sourceX, int32_t sourceY);

  HDC deviceContext() const { return dc_; }
  HWND window() const { return window_; }
  ViewPoint offset() const { return offset_; }
  // Moves later drawing only. The clip stays where it is on the device, so clipRect reports it
  // shifted the other way.
  void setOffset(ViewPoint offset) { offset_ = offset; }
  ViewPoint windowOrigin() const { return windowOrigin_; }
  void setWindowOrigin(ViewPoint origin) { windowOrigin_ = origin; }

  static int pensMade();  // for tests: pens made so far

 protected:
  void makePen();
  void saveDeviceObjects();

  ViewPoint windowOrigin_;
  ViewPoint offset_;
  HDC dc_ = nullptr;
  HWND window_ = nullptr;
  KgView* frame_ = nullptr;
  KgFontDesc* font_ = nullptr;
  ViewColor fontColor_{};
  int32_t lineWidth_ = 0;
  ViewColor frameColor_{};
  ViewColor fillColor_{};
  int32_t lineStyle_ = -1;
  // In device coordinates, with the offset already added.
  ViewRect clip_;
  HBRUSH brush_ = nullptr;
  HPEN pen_ = nullptr;
  // What the device had selected before this context's own objects. They are selected back at the
  // end and never deleted here.
  HGDIOBJ savedBrush_ = nullptr;
  HGDIOBJ savedPen_ = nullptr;
  HGDIOBJ savedFont_ = nullptr;
  // Set only when the constructor called GetDC itself, and so the only one to hand to ReleaseDC.
  HDC fetchedDc_ = nullptr;
  // True once a frame colour has been set; until then frameColor_ matches no pen.
  bool penReady_ = false;
};

class KgOffscreenContext : public KgDrawContext {
 public:
  KgOffscreenContext(KgView* frame, int32_t width, int32_t height,
                     const ViewColor& background = kgcolor::black);
  // Takes the bitmap out of the memory context and deletes both, so a handle from bitmap() must
  // not outlive this object.
  ~KgOffscreenContext() override;

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  HBITMAP bitmap() const { return bitmap_; }

 private:
  int32_t height_;
  int32_t width_;
  ViewColor background_;
  HBITMAP bitmap_ = nullptr;
  // The bitmap the memory context was created with, selected back so that bitmap_ can be deleted.
  HGDIOBJ previousBitmap_ = nullptr;
};
