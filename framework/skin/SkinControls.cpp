/*
 * Builds knobs, scroll bars, text displays and toggles from the settings in a UIViewMaking. Each
 * creator picks the fields its control takes and returns a new view. registerSkinControlCreators
 * ties the creators to class names, and has to run before the factory can use them under those
 * names.
 */
#include "framework/skin/SkinControls.h"

#include "framework/controls/OptionToggle.h"
#include "framework/skin/BitmapFont.h"
#include "framework/skin/BitmapScrollBar.h"
#include "framework/skin/BitmapTextDisplay.h"
#include "framework/skin/FilmStrip.h"
#include "framework/skin/SkinKnobs.h"
#include "framework/skin/ViewFactory.h"

namespace skin_controls {

// The knobs take a 16-bit style, so higher bits are dropped: 0x12345 becomes 0x2345.
uint16_t knobStyle(const UIViewMaking& m) { return uint16_t(m.style & 0xFFFF); }

UView* makeKnob(const UIViewMaking& m) { return new UKnob(m.rect, knobStyle(m), m.value); }

UView* makeBitmapKnob(const UIViewMaking& m) {
  return new UBitmapKnob(m.rect, knobStyle(m), m.value, m.bitmap, m.bitmap2, m.offset);
}

UView* makeAnimatedKnob(const UIViewMaking& m) {
  // The object may be of another kind, hence the test before the cast. Without a strip the knob is
  // still made, but it draws no frame.
  UFilmStrip* strip = m.object && m.object->isKindOf("UFilmStrip") ? static_cast<UFilmStrip*>(m.object) : nullptr;
  return new UAnimatedKnob(m.rect, knobStyle(m), m.value, strip);
}

UView* makeBitmapScrollBar(const UIViewMaking& m) {
  // parts: stretch, thumb gap, drawing mode
  return new UBitmapScrollBar(m.rect, m.title, m.collection, m.style, m.value, m.parts[0] != 0, m.parts[1],
                              m.parts[2]);
}

UBitmapFont* fontOf(const UIViewMaking& m) {
  // A missing object or one of another kind gives a null font, and the text display is created all
  // the same.
  return m.object && m.object->isKindOf("UBitmapFont") ? static_cast<UBitmapFont*>(m.object) : nullptr;
}

UView* makeBitmapText(const UIViewMaking& m) {
  return new UBitmapTextDisplay(m.rect, uint32_t(m.style), m.value, fontOf(m), m.title, m.number);
}

UView* makeBitmapRotateText(const UIViewMaking& m) {
  return new UBitmapRotateTextDisplay(m.rect, uint32_t(m.style), m.value, fontOf(m), m.title, m.number);
}

UView* makeOptionToggle(const UIViewMaking& m) {
  return new UOptionToggle(m.rect, uint32_t(m.style), m.value, m.title, m.number);
}

}  // namespace skin_controls

void registerSkinControlCreators() {
  using namespace skin_controls;
  registerViewCreator("UKnob", &makeKnob);
  registerViewCreator("UBitmapKnob", &makeBitmapKnob);
  registerViewCreator("UAnimatedKnob", &makeAnimatedKnob);
  registerViewCreator("UBitmapScrollBar", &makeBitmapScrollBar);
  registerViewCreator("UBitmapTextDisplay", &makeBitmapText);
  registerViewCreator("UBitmapRotateTextDisplay", &makeBitmapRotateText);
  registerViewCreator("UOptionToggle", &makeOptionToggle);
}
