// UScheme's operations on skin scheme sections.
#include "framework/skin/description/Description.h"
#include "framework/views/Cursor.h"
#include "framework/views/Scheme.h"

// Applies the direct children in order, so a later entry overrides an earlier one of the same
// name. What the section doesn't mention keeps its present value.
void UScheme::loadFromSkin(const UIDescriptionElement& element) {
  colorsFromSkin_ = true;
  for (int n = 0; n < element.countChildren(); ++n) {
    const UIDescriptionElement* child = element.childAt(n);
    const char* name = child->getName().text();
    switch (child->typeId()) {
      case kUITagCursor: {
        int id = getCursorId(name);
        UCursor* cursor = static_cast<const UICursorElement*>(child)->getCursor();
        if (id >= 0 && cursor) registerCursor(id, cursor);
        break;
      }
      case kUITagColor: {
        const UColor& colour = static_cast<const UIColorElement*>(child)->color;
        int i = colorIndexByName(name);
        // A colour name without an index is kept as a named colour; unknown cursor, size and font
        // names are skipped.
        if (i >= 0) setColor(i, colour);
        else setNamedColor(name, colour);
        break;
      }
      case kUITagSize: {
        int i = metricIndexByName(name);
        if (i >= 0) setMetric(i, static_cast<const UISizeElement*>(child)->value);
        break;
      }
      case kUITagFont: {
        int i = fontIndexByName(name);
        UFont font;
        // Resolving into a local keeps the scheme's font untouched when resolution fails.
        if (i >= 0 && static_cast<const UIFontElement*>(child)->resolveFont(font)) fonts_[i] = font;
        break;
      }
      default:
        break;
    }
  }
}

// Writes one entry per indexed colour. Without replace the entries are added after the existing
// ones, so a name can then occur twice.
void UScheme::exportColors(UIDescriptionElement& element, bool replace) const {
  if (replace) element.deleteChildrenOfType(kUITagColor);
  for (int i = 0; i < kColorCount; ++i) {
    auto* entry = new UIColorElement(colorName(i));
    entry->color = brushes_[i].color;
    element.addChild(entry);
  }
}

void UScheme::exportMetrics(UIDescriptionElement& element, bool replace) const {
  // Removes size entries only; colours and fonts in the same section stay.
  if (replace) element.deleteChildrenOfType(kUITagSize);
  for (int i = 0; i < kMetricCount; ++i) {
    auto* entry = new UISizeElement(metricName(i));
    entry->value = metrics_[i];
    element.addChild(entry);
  }
}

void UScheme::exportFonts(UIDescriptionElement& element, bool replace) const {
  if (replace) element.deleteChildrenOfType(kUITagFont);
  for (int i = 0; i < kFontCount; ++i) {
    auto* entry = new UIFontElement(fontName(i));
    entry->setFromFont(fonts_[i]);
    element.addChild(entry);
  }
}

// Changes the colour in the scheme passed in, not in this object. The result refers to one static
// shared by all calls, so copy it before the next call. An unknown name changes nothing and
// returns what the static last held.
const UColor& UScheme::adjustNamedColorHue(const char* name, int hue, UScheme& scheme) {
  static UColor held;
  UColor colour;
  if (!scheme.getColorByName(name, colour)) return held;
  colour.setHue(hue);
  scheme.setNamedColor(name, colour);
  // The loaded description gets the same colour, so that it agrees with the scheme.
  if (UIDescription* loaded = UIDescription::getLoaded()) loaded->setColor(name, colour);
  held = colour;
  return held;
}
