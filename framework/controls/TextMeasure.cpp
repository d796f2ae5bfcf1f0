/*
 * Measures text on an offscreen device and breaks it into lines that fit a rectangle's width. The
 * measuring functions go through measuringDevice, which picks the installed or the shared device
 * and sets the font on it, so no call depends on the font of the one before. UTextLayout breaks
 * its text when it is constructed, through its virtual textWidth and textSize; draw and the size
 * queries then work from the stored lines and one common line height. fitTextWithEllipsis measures
 * on the caller's port instead and rewrites the caller's text.
 */
#include "framework/controls/TextMeasure.h"

#include <cstring>

#include "framework/base/Hooks.h"
#include "framework/base/Language.h"
#include "framework/base/String.h"
#include "framework/views/Bitmap.h"
#include "framework/views/Offscreen.h"

namespace {

UOffscreen* gSharedPort = nullptr;
UBitmap* gSharedBitmap = nullptr;
UDrawDevice* gInstalled = nullptr;

// Clearing the pointers matters too: a measurement made afterwards builds a new pair instead of
// using the released one.
bool releaseMeasuringPort() {
  if (gSharedPort) gSharedPort->release();
  if (gSharedBitmap) gSharedBitmap->release();
  gSharedPort = nullptr;
  gSharedBitmap = nullptr;
  return true;
}

FTerminator measuringPortEnd(&releaseMeasuringPort, "UTextMeasure");

UDrawDevice& measuringDevice(const UFont& font) {
  UDrawDevice* device = gInstalled;
  if (!device) {
    if (!gSharedPort) {
      gSharedBitmap = UBitmap::createDibSection(500, 100);
      gSharedPort = new UOffscreen(gSharedBitmap);
    }
    device = gSharedPort;
  }
  device->setFont(font);
  return *device;
}

bool isBreak(char c) { return c == '\r' || c == '\n'; }

// Past one line break (CR, LF, CR LF or LF CR) at p.
const char* skipOneBreak(const char* p) {
  if (!isBreak(*p)) return p;
  const char first = *p++;
  if (isBreak(*p) && *p != first) ++p;
  return p;
}
}  // namespace

void setMeasuringDevice(UDrawDevice* device) { gInstalled = device; }
bool isMeasuringPortMade() { return gSharedPort != nullptr; }

int32_t measureTextWidth(const UFont& font, const char* text) {
  if (!text) return 0;
  return measuringDevice(font).getStringWidth(text);
}

void measureTextSize(const UFont& font, const char* text, URect& out) {
  measuringDevice(font).getStringBox(text ? text : "", out);
}

void measureFontMetrics(const UFont& font, UFontMetrics& out) {
  measuringDevice(font).getFontMetrics(out);
}

UTextLayout::UTextLayout(const char* text, const URect& rect, const UFont& font)
    : font_(font), rect_(rect) {
  breakLines(text);
}

void UTextLayout::breakLines(const char* text) {
  lines_.clear();
  lineHeight_ = 0;
  if (!text) return;
  const int language = getLanguageIndex();
  doubleByte_ = isDoubleByteLanguage(language);
  if (doubleByte_)
    breakDoubleByte(text, language);
  else
    breakSingleByte(text);
}

int32_t UTextLayout::bufferWidth() { return textWidth(buffer_.c_str()); }

// Tabs that open the line become five blanks each, the width breakSingleByte gives them; later
// tabs stay in the text. The first stored line sets the height for the whole layout, even if it is
// empty.
void UTextLayout::storeLine(const char* start, size_t length) {
  std::string line;
  size_t i = 0;
  for (; i < length && start[i] == '\t'; ++i) line.append(5, ' ');
  line.append(start + i, length - i);
  if (lines_.empty()) {
    URect box;
    textSize(line.c_str(), box);
    lineHeight_ = box.getHeight() + (doubleByte_ ? 2 : 1);
  }
  lines_.push_back(line);
}

// Width is checked only where a word ends, with the buffer holding the line so far. With room for
// 7 equally wide characters, "one two three" fits at both blanks; at the end the buffer overflows,
// p returns to the second blank, "one two" is stored, the blank is skipped and "three" starts the
// next line.
void UTextLayout::breakSingleByte(const char* text) {
  const int32_t w = rect_.getWidth();
  const char* p = text;
  while (*p) {
    const char* lineStart = p;
    const char* boundary = nullptr;  // the last space or tab that fitted
    buffer_.clear();
    for (;;) {
      const char c = *p;
      if (c != ' ' && c != '\t' && !isBreak(c) && c != 0) {
        buffer_ += c;
        ++p;
        continue;
      }
      if (bufferWidth() > w) {
        if (boundary) {
          p = boundary;
        } else {
          // One word wider than the line: break where it overflows (one character at least).
          size_t keep = size_t(p - lineStart);
          // With 10 characters of which 4 fit, the loop stops at keep 5 because keep - 1 fits, and
          // the step after it makes 4. One character is taken even if it is too wide.
          while (keep > 1) {
            buffer_.assign(lineStart, keep - 1);
            if (bufferWidth() <= w) break;
            --keep;
          }
          if (keep > 1) --keep;
          p = lineStart + (keep ? keep : 1);
        }
        storeLine(lineStart, size_t(p - lineStart));
        // A line that could not take even its first blank still moves on.
        if (p == lineStart) ++p;
        while (*p == ' ') ++p;
        // A break right behind the wrap belongs to it: when "abc " overflows only by its blank,
        // "abc" is stored and the LF that follows adds no empty line.
        p = skipOneBreak(p);
        break;
      }
      if (c == ' ') {
        buffer_ += ' ';
        boundary = p++;
      } else if (c == '\t') {
        buffer_.append(5, ' ');
        boundary = p++;
      } else {
        // A line break or the end.
        if (c == 0) {
          if (p != lineStart) storeLine(lineStart, size_t(p - lineStart));
        } else {
          storeLine(lineStart, size_t(p - lineStart));
          p = skipOneBreak(p);
        }
        break;
      }
    }
  }
}

// Lines break between any two characters here, not at blanks. p moves by whole characters, so a
// trail byte equal to a backslash is not taken for an escaped break.
void UTextLayout::breakDoubleByte(const char* text, int language) {
  const int32_t w = rect_.getWidth();
  const char* p = text;
  while (*p) {
    const char* lineStart = p;
    buffer_.clear();
    for (;;) {
      const char c = *p;
      const bool escapedBreak = c == '\\' && (p[1] == 'n' || p[1] == 'r');
      if (c == 0 || isBreak(c) || escapedBreak) {
        if (c == 0) {
          if (p != lineStart) storeLine(lineStart, size_t(p - lineStart));
          break;
        }
        storeLine(lineStart, size_t(p - lineStart));
        // An escaped pair counts as the break it names.
        const char first = escapedBreak ? (p[1] == 'n' ? '\n' : '\r') : c;
        p += escapedBreak ? 2 : 1;
        const bool nextEscaped = p[0] == '\\' && (p[1] == 'n' || p[1] == 'r');
        const char second = nextEscaped ? (p[1] == 'n' ? '\n' : '\r') : *p;
        if (isBreak(second) && second != first) p += nextEscaped ? 2 : 1;
        break;
      }
      // A lead byte at the end of the text stands alone.
      const int length = (isLeadByte(language, uint8_t(c)) && p[1]) ? 2 : 1;
      buffer_.append(p, size_t(length));
      // The first character is accepted even if it is too wide; without the second test p would
      // stay put and the outer loop would not end.
      if (bufferWidth() > w && p != lineStart) {
        storeLine(lineStart, size_t(p - lineStart));
        break;
      }
      p += length;
    }
  }
}

int32_t UTextLayout::maxLineWidth() {
  int32_t widest = 0;
  for (const std::string& line : lines_) {
    if (line.empty()) continue;
    const int32_t width = textWidth(line.c_str());
    if (width > widest) widest = width;
  }
  return widest;
}

void UTextLayout::drawLine(UDrawDevice& port, const char* text, const URect& lineRect,
                           int alignment, int /*flags*/) {
  port.drawStringInRect(text, lineRect, alignment, 0);
}

void UTextLayout::draw(UDrawDevice& port, int flags) {
  port.setFont(font_);
  const int alignment = flags & 3;
  const int count = lineCount();
  // Walks from the last line upwards, so when the block is too high it is the first lines that run
  // past the top.
  if (flags & 0x20) {
    int32_t bottom = rect_.bottom;
    for (int i = count - 1; i >= 0; --i, bottom -= lineHeight_) {
      if (lines_[size_t(i)].empty()) continue;
      drawLine(port, lines_[size_t(i)].c_str(),
               URect(rect_.left, bottom - lineHeight_, rect_.right, bottom), alignment, 1);
    }
    return;
  }
  int32_t top = rect_.top;
  const int32_t height = count * lineHeight_;
  // Three lines of 20 in a height of 100 start 20 below the top. A block too high for the
  // rectangle starts at its top edge.
  if ((flags & 0xFFFC) == 0 && height < rect_.getHeight()) top += (rect_.getHeight() - height) / 2;
  for (int i = 0; i < count; ++i, top += lineHeight_) {
    if (lines_[size_t(i)].empty()) continue;
    drawLine(port, lines_[size_t(i)].c_str(),
             URect(rect_.left, top, rect_.right, top + lineHeight_), alignment, 1);
  }
}

int32_t drawWrappedText(UDrawDevice& port, const char* text, const URect& rect, const UFont& font,
                        int flags) {
  UTextLayout layout(text, rect, font);
  layout.draw(port, flags);
  return layout.getHeight();
}

int32_t measureWrappedTextHeight(const char* text, int32_t width, const UFont& font) {
  return UTextLayout(text, URect(0, 0, width, 10), font).getHeight();
}

bool measureWrappedTextSize(const char* text, const UFont& font, UPoint& out) {
  UTextLayout layout(text, URect(0, 0, 100000, 10), font);
  out.x = layout.maxLineWidth();
  out.y = layout.getHeight();
  // A text of nothing but line breaks has a height but no width, so the answer is false.
  return out.x != 0 && out.y != 0;
}

// Widths depend on the font already set on the port, so the caller sets it first. Both modes try
// the longest candidate first and take the first one narrower than the rectangle.
bool fitTextWithEllipsis(UDrawDevice& port, CmTextBase& text, const URect& rect, int mode) {
  const int language = getLanguageIndex();
  const int length = countCharacters(language, text.text());
  if (length < 8) return false;
  const int32_t width = rect.getWidth();
  if (port.getStringWidth(text.text()) <= width) return true;
  CmText head, tail, candidate;
  if (mode == 0) {
    copyCharacters(language, text.text(), length - 2, -1, tail);
    for (int n = length - 5; n >= 3; --n) {
      copyCharacters(language, text.text(), 0, n, head);
      candidate.assign(head).append("...").append(tail);
      if (port.getStringWidth(candidate.text()) < width) {
        text.assign(candidate);
        return true;
      }
    }
  } else if (mode == 1) {
    // Each step drops one more character on both sides of the middle. For 12 characters h is 6:
    // the first try is 4 characters, the dots and the text from character 8; from i = 6 on only
    // the dots remain.
    const int h = length / 2;
    for (int i = 2; i < length; ++i) {
      // A head of e <= 0 characters is empty (a whole-text head could never fit).
      const int e = h - i;
      if (e > 0)
        copyCharacters(language, text.text(), 0, e, head);
      else
        head.assign("");
      if (h + i < length)
        copyCharacters(language, text.text(), h + i, -1, tail);
      else
        tail.assign("");
      candidate.assign(head).append("...").append(tail);
      if (port.getStringWidth(candidate.text()) < width) {
        text.assign(candidate);
        return true;
      }
    }
  }
  // Also reached when no candidate fitted. The text is then unchanged, so true does not promise
  // that it fits.
  return true;
}
