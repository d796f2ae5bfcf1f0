/*
 * Shows a value's text in a bitmap font, either straight into the view or turned inside an image
 * kept for that purpose. Both ways go through drawBitmapText, which composes the text, fills the
 * ground if a brush was set, shortens the text on request and lets the font draw it. The turned
 * display creates its image on attachment, renders into it again when the value changes, and its
 * draw just copies the image. Font and image are reference counted, and each display holds one
 * reference of its own to what it uses.
 */
#include "framework/skin/BitmapTextDisplay.h"

#include "framework/base/MetaClass.h"
#include "framework/base/Text.h"
#include "framework/controls/Knob.h"
#include "framework/skin/BitmapFont.h"
#include "framework/skin/DIBitmap.h"
#include "framework/views/Brushes.h"
#include "framework/views/DrawPort.h"
#include "framework/views/Offscreen.h"
#include "framework/views/values/Value.h"

CM_REGISTER_CLASS(UBitmapTextDisplay, UTextDisplay, 0);
CM_REGISTER_CLASS(UBitmapRotateTextDisplay, UBitmapTextDisplay, 0);

UBitmapTextDisplay::UBitmapTextDisplay(const URect& frame, uint32_t style, UValue* value, UBitmapFont* font,
                                       const char* title, int32_t valueWidth)
    : UTextDisplay(frame, style, value, title, valueWidth), font_(font) {
  if (font_) font_->addRef();
  // With no value from the caller, the title becomes the text that is shown.
  if (!value) setValueFromText(title);
}

UBitmapTextDisplay::UBitmapTextDisplay(const UBitmapTextDisplay& other) : UTextDisplay(other), font_(other.font_) {
  if (font_) font_->addRef();
}

UBitmapTextDisplay::~UBitmapTextDisplay() {
  if (font_) font_->release();
}

void UBitmapTextDisplay::setBitmapFont(UBitmapFont* font) {
  if (font == font_) return;
  if (font) font->addRef();
  if (font_) font_->release();
  font_ = font;
  changed(1);
}

// Moves the bounds back to the origin at the frame's size, dropping any scrolled position.
void UBitmapTextDisplay::resetBounds() {
  setBounds(URect(0, 0, getFrameRect().getWidth(), getFrameRect().getHeight()));
}

bool UBitmapTextDisplay::draw(const URect& /*updateRect*/) {
  UDrawPort port(this);
  URect all;
  // The whole view is drawn whatever the update rectangle, because the text is aligned and
  // shortened against the full size.
  getSizeRect(all);
  drawBitmapText(port, all);
  return true;
}

bool UBitmapTextDisplay::update(const URect& rect) {
  URect all;
  getSizeRect(all);
  // New text can change glyphs anywhere in the view, so the whole view is repainted unless
  // painting is suspended; then just the given rectangle is passed on.
  return repaintViewNow(*this, isPaintSuspended() ? rect : all);
}

std::string UBitmapTextDisplay::composedText() const {
  CmText shown;
  getDisplayText(shown);
  std::string text(shown.text() ? shown.text() : "");
  // An inactive value loses its unit only if kHideInactive is set.
  const bool showsUnit = getValue()->isEnabled() || !has(kHideInactive);
  if (showsUnit && !getUnitText().isEmpty()) text.append(" ").append(getUnitText().text());
  return text;
}

void UBitmapTextDisplay::drawBitmapText(UDrawDevice& port, const URect& rect) {
  std::string text = composedText();
  if (hasExplicitBrush()) {
    port.setBrush(getBackBrush());
    port.fillRect(rect);
  }
  // fitText shortens the local copy, so the value's own text stays complete.
  if (has(kFitString)) fitText(text, rect);
  if (font_) font_->drawText(text.c_str(), port, rect, getTextAlignment(), 4, 4);
}

bool UBitmapTextDisplay::fitText(std::string& text, const URect& rect) {
  const size_t n = text.size();
  if (n < 8) return false;
  // Without a font there is nothing to measure, and the text counts as fitting.
  if (!font_ || font_->getStringWidth(text.c_str()) <= rect.getWidth()) return true;
  const size_t h = n / 2;
  // Cuts 2 * i or so characters around the middle: "ABCDEFGHIJ" has h = 5, and i = 2 gives
  // "ABC...HIJ". It starts at 2 because i = 1 would trade 2 characters for 3 dots. At i = h an
  // even length leaves just the dots, and if no candidate is narrow enough the text stays whole.
  for (size_t i = 2; i <= h; ++i) {
    const std::string candidate = text.substr(0, h - i) + "..." + text.substr(h + i);
    if (font_->getStringWidth(candidate.c_str()) < rect.getWidth()) {
      text = candidate;
      break;
    }
  }
  return true;
}

void UBitmapTextDisplay::sizeToText(int32_t dx, int32_t dy) {
  const std::string text = composedText();
  // Without a font the frame shrinks to dx by dy, which otherwise are the room added to the text.
  const int32_t width = font_ ? font_->getStringWidth(text.c_str()) : 0;
  const int32_t height = font_ ? font_->getLineHeight() : 0;
  URect frame(getFrameRect());
  frame.right = frame.left + dx + width;
  frame.bottom = frame.top + dy + height;
  setFrameRect(frame, true);
}

// Turned text -----------------------------------------------------------------------------------

UBitmapRotateTextDisplay::UBitmapRotateTextDisplay(const URect& frame, uint32_t style, UValue* value,
                                                   UBitmapFont* font, const char* title, int32_t valueWidth)
    : UBitmapTextDisplay(frame, style, value, font, title, valueWidth) {}

UBitmapRotateTextDisplay::UBitmapRotateTextDisplay(const UBitmapRotateTextDisplay& other)
    : UBitmapTextDisplay(other), image_(other.image_) {
  // A copy that received an image keeps sharing it, since attachedToWindow creates one only where
  // there is none.
  if (image_) image_->addRef();
}

UBitmapRotateTextDisplay::~UBitmapRotateTextDisplay() {
  if (image_) image_->release();
}

int16_t UBitmapRotateTextDisplay::alphaWord() const { return has(kAlphaImage) ? 255 : -1; }

bool UBitmapRotateTextDisplay::attachedToWindow(UView* parent) {
  // The image takes the view's size at this moment and is rendered before the base class attaches
  // the view, so there is something to draw from the start. A view with no area gets no image.
  if (!image_ && getWidth() > 0 && getHeight() > 0) {
    image_ = new UDIBitmap(UPoint(getWidth(), getHeight()), 32, nullptr);
    image_->setAlpha(alphaWord());
    render();
  }
  return UBitmapTextDisplay::attachedToWindow(parent);
}

void UBitmapRotateTextDisplay::render() {
  if (!image_ || !image_->getBits()) return;
  const uint32_t style = getDisplayStyle();
  const bool sideways = (style & (kTurnCcw | kTurnCw)) != 0;
  const int32_t w = image_->getWidth(), h = image_->getHeight();
  // The text is drawn upright here first. For a quarter turn width and height are swapped: an
  // image 20 by 100 needs a temporary of 100 by 20.
  auto* temporary = new UDIBitmap(sideways ? UPoint(h, w) : UPoint(w, h), 32, nullptr);
  if (temporary->getBits()) {
    temporary->setAlpha(alphaWord());
    URect whole;
    temporary->getRect(whole);
    {
      // The inner block ends the offscreen before the temporary's pixels are read for the turn.
      UOffscreen offscreen(temporary);
      drawBitmapText(offscreen, whole);
    }
    // The first matching turn bit wins. With none of the four set, the image isn't written at all.
    if (style & kTurnCcw) {
      UDIBitmap::copyRotated90Ccw(*image_, *temporary);
    } else if (style & kTurn180) {
      UDIBitmap::copyRotated180(*image_, *temporary);
    } else if (style & kTurnCw) {
      UDIBitmap::copyRotated90Cw(*image_, *temporary);
    } else if (style & kUnturned) {
      UOffscreen offscreen(image_);
      offscreen.drawBitmapAt(temporary, UPoint(0, 0), 4);
    }
  }
  temporary->release();
}

void UBitmapRotateTextDisplay::update(CmObject* sender, int32_t hint) {
  // Renders before the base class handles the change, so that a repaint it starts finds the new
  // text in the image.
  if (sender == getValue() && hint == UValue::kHintChanged) render();
  UBitmapTextDisplay::update(sender, hint);
}

bool UBitmapRotateTextDisplay::draw(const URect& /*updateRect*/) {
  if (!image_) return true;
  UDrawPort port(this);
  port.drawBitmapAt(image_, UPoint(0, 0), 4);
  return true;
}
