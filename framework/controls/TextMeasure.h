// Measuring texts without a window (one shared offscreen device), word-wrapping them into lines
// (UTextLayout) and shortening them with "..." to fit a width.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/views/Colors.h"
#include "framework/views/Geometry.h"

class CmTextBase;
class UDrawDevice;
struct UFontMetrics;

int32_t measureTextWidth(const UFont& font, const char* text);
void measureTextSize(const UFont& font, const char* text, URect& out);
void measureFontMetrics(const UFont& font, UFontMetrics& out);
// The device the measuring functions use: the shared offscreen (made on first use) unless one is
// installed here (not counted; null restores the shared one).
void setMeasuringDevice(UDrawDevice* device);
// True once the shared offscreen exists.
bool isMeasuringPortMade();

class UTextLayout {
 public:
  UTextLayout(const char* text, const URect& rect, const UFont& font);
  virtual ~UTextLayout() = default;

  // flags & 3: 0 centre, 1 left, 2 right; 0x20 bottom; no vertical bit centres the block.
  virtual void draw(UDrawDevice& port, int flags);
  virtual int32_t textWidth(const char* text) { return measureTextWidth(font_, text); }
  virtual void textSize(const char* text, URect& out) { measureTextSize(font_, text, out); }
  virtual void drawLine(UDrawDevice& port, const char* text, const URect& lineRect, int alignment,
                        int flags);

  int32_t maxLineWidth();
  int lineCount() const { return int(lines_.size()); }
  const std::string& line(int i) const { return lines_[size_t(i)]; }
  int32_t getLineHeight() const { return lineHeight_; }
  int32_t getHeight() const { return int32_t(lines_.size()) * lineHeight_; }

 protected:
  // For layouts that measure differently: the subclass's constructor calls layOut, so that its
  // own measuring is used.
  UTextLayout(const URect& rect, const UFont& font) : font_(font), rect_(rect) {}
  void layOut(const char* text) { breakLines(text); }

 private:
  void breakLines(const char* text);
  void breakSingleByte(const char* text);
  void breakDoubleByte(const char* text, int language);
  void storeLine(const char* start, size_t length);
  // Width of the measuring buffer.
  int32_t bufferWidth();

  std::vector<std::string> lines_;
  int32_t lineHeight_ = 0;
  UFont font_;
  URect rect_;
  bool doubleByte_ = false;
  std::string buffer_;
};

// Lays out and draws the text in the rectangle; lines x line height.
int32_t drawWrappedText(UDrawDevice& port, const char* text, const URect& rect, const UFont& font,
                        int flags);
int32_t measureWrappedTextHeight(const char* text, int32_t width, const UFont& font);
// Without wrapping: (widest line, lines x line height); true when both are nonzero.
bool measureWrappedTextSize(const char* text, const UFont& font, UPoint& out);

// Mode 0 keeps the end, mode 1 both ends. Texts under 8 characters stay; false only for those.
bool fitTextWithEllipsis(UDrawDevice& port, CmTextBase& text, const URect& rect, int mode);
