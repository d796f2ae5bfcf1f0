// Text displays drawn with a skin's bitmap font: UBitmapTextDisplay, and
// UBitmapRotateTextDisplay, which renders the text once per value change into an image turned
// by 90° either way or 180° for vertical labels.
#pragma once

#include <string>

#include "framework/controls/TextDisplay.h"

class UBitmapFont;
class UDIBitmap;

class UBitmapTextDisplay : public UTextDisplay {
  CM_CLASS(UBitmapTextDisplay, UTextDisplay)
 public:
  UBitmapTextDisplay() = default;
  // Its own references to the value and the font. Without a value the display shows its title.
  UBitmapTextDisplay(const URect& frame, uint32_t style, UValue* value, UBitmapFont* font, const char* title,
                     int32_t valueWidth);
  UBitmapTextDisplay(const UBitmapTextDisplay& other);
  ~UBitmapTextDisplay() override;
  UBitmapTextDisplay& operator=(const UBitmapTextDisplay&) = delete;
  CmObject* clone() const override { return new UBitmapTextDisplay(*this); }

  using UTextDisplay::update;
  bool draw(const URect& updateRect) override;
  // Invalidates and paints the window at once: the parent's background shows under the glyphs.
  bool update(const URect& rect) override;
  void fitToSubViews(int32_t dx, int32_t dy) override { sizeToText(dx, dy); }
  void resetBounds() override;

  virtual void drawBitmapText(UDrawDevice& port, const URect& rect);
  // Shortens a text of 8 characters or more in the middle until its width is below the
  // rectangle's; false for a shorter text, which stays.
  virtual bool fitText(std::string& text, const URect& rect);
  // Takes its own reference; a different font tells the dependants (hint 1).
  virtual void setBitmapFont(UBitmapFont* font);

  UBitmapFont* getBitmapFont() const { return font_; }
  void sizeToText(int32_t dx, int32_t dy);

 protected:
  // The display text with the unit text after a blank when that shows.
  std::string composedText() const;

 private:
  UBitmapFont* font_ = nullptr;  // one reference
};

class UBitmapRotateTextDisplay : public UBitmapTextDisplay {
  CM_CLASS(UBitmapRotateTextDisplay, UBitmapTextDisplay)
 public:
  enum Turn : uint32_t { kTurnCcw = 0x8000, kTurn180 = 0x10000, kTurnCw = 0x20000, kUnturned = 0x40000,
                         kAlphaImage = 0x80000 };

  UBitmapRotateTextDisplay() = default;
  UBitmapRotateTextDisplay(const URect& frame, uint32_t style, UValue* value, UBitmapFont* font,
                           const char* title, int32_t valueWidth);
  // Shares the image with a reference of its own.
  UBitmapRotateTextDisplay(const UBitmapRotateTextDisplay& other);
  ~UBitmapRotateTextDisplay() override;
  UBitmapRotateTextDisplay& operator=(const UBitmapRotateTextDisplay&) = delete;
  CmObject* clone() const override { return new UBitmapRotateTextDisplay(*this); }

  using UBitmapTextDisplay::update;
  void update(CmObject* sender, int32_t hint) override;
  bool draw(const URect& updateRect) override;
  bool attachedToWindow(UView* parent) override;

  // Renders the text into the image (nothing before the first attachment).
  void render();
  UDIBitmap* getImage() const { return image_; }

 private:
  int16_t alphaWord() const;

  UDIBitmap* image_ = nullptr;  // owned (one reference)
};
