/*
 * Connects scroll displays, separators, progress bars and other layout controls to the skin's view
 * factory. Each creator turns one UIViewMaking record into a view, and
 * registerSkinLayoutViewCreators enters the creators by class name, so it has to run before the
 * factory can find them. A scroll display that is given a bitmap font also gets a
 * UBitmapScrollDisplayDef, which makes and measures its items with that font and holds a counted
 * reference to it.
 */
#include "framework/skin/SkinLayoutViews.h"

#include "framework/controls/HoverPad.h"
#include "framework/controls/LayoutViews.h"
#include "framework/controls/SeparatorView.h"
#include "framework/controls/Progress.h"
#include "framework/skin/BitmapFont.h"
#include "framework/skin/BitmapTextDisplay.h"
#include "framework/skin/ViewClasses.h"
#include "framework/skin/ViewFactory.h"
#include "framework/skin/description/Element.h"
#include "framework/skin/description/Elements.h"
#include "framework/views/values/Handler.h"

CM_REGISTER_CLASS(UBitmapScrollDisplayDef, UScrollDisplayDef, 0);

UBitmapScrollDisplayDef::UBitmapScrollDisplayDef(UBitmapFont* font) : font_(font) {
  if (font_) font_->addRef();
}

UBitmapScrollDisplayDef::UBitmapScrollDisplayDef(const UBitmapScrollDisplayDef& other)
    : UScrollDisplayDef(other), font_(other.font_) {
  if (font_) font_->addRef();
}

UBitmapScrollDisplayDef::~UBitmapScrollDisplayDef() {
  if (font_) font_->release();
}

UView* UBitmapScrollDisplayDef::createItem(const URect& frame, UValue* value) {
  return new UBitmapTextDisplay(frame, 0, value, font_, nullptr, -1);
}

// The font is asked of the item, not taken from font_, so the width belongs to the font the item
// holds. An item of another class, or one without a font, measures 0.
int32_t UBitmapScrollDisplayDef::measureItem(UView* item) {
  if (!item || !item->isKindOf("UBitmapTextDisplay")) return 0;
  auto* display = static_cast<UBitmapTextDisplay*>(item);
  UBitmapFont* font = display->getBitmapFont();
  if (!font) return 0;
  CmText text;
  display->getDisplayText(text);
  return font->getStringWidth(text.text());
}

namespace skin_layout_views {

UView* makeAlignView(const UIViewMaking& m) { return new UAlignView(m.rect, uint32_t(m.style)); }

UView* makeAlternateView(const UIViewMaking& m) {
  return new UAlternateView(m.rect, m.value, uint32_t(m.style));
}

UView* makeHoverPad(const UIViewMaking& m) { return new UHoverPad(m.rect, m.value, uint32_t(m.style)); }

UView* makeScrollDisplay(const UIViewMaking& m) {
  UBitmapFont* font =
      m.object && m.object->isKindOf("UBitmapFont") ? static_cast<UBitmapFont*>(m.object) : nullptr;
  UScrollDisplayDef* definition = font ? new UBitmapScrollDisplayDef(font) : nullptr;
  // The display's style comes from the record's flags here, while the other creators in this
  // namespace read its style field.
  auto* display = new UScrollDisplay(m.rect, m.value, uint32_t(m.flags), definition, m.value2, m.title);
  if (definition) definition->release();  // the display holds its own
  // The plain text font is used only when no bitmap font was given.
  if (!font && m.font) display->setTextFont(*m.font);
  if (m.color) display->setBackBrush(UBrush(*m.color));
  // Zero or negative parts leave the display's own step and gap in place.
  if (m.parts[0] > 0) display->setStep(m.parts[0]);
  if (m.parts[1] > 0) display->setGap(m.parts[1]);
  // A rate of 0 would run the timer without pause: the interval stays.
  if (m.parts[2] > 0) display->setInterval(m.parts[2]);
  // The layout comes last so that it works with the font, step and gap set above.
  display->layout();
  return display;
}

// Between the two views it is given, with the element's minimum sizes (offset x: first, y:
// second); without them an empty separator.
UView* makeSeparatorView(const UIViewMaking& m) {
  if (!m.between[0] || !m.between[1]) return new USeparatorView;
  auto* separator = new USeparatorView(m.between[0], m.between[1], uint32_t(m.style), m.bitmap);
  separator->setFirstLimit(m.offset.x);
  separator->setSecondLimit(m.offset.y);
  return separator;
}

UView* makeProgressBar(const UIViewMaking& m) {
  auto* bar = new UProgressBar(m.rect, m.value, uint32_t(m.style));
  bar->setText(m.text);
  return bar;
}

// A "control" element of class "alternative": options from its style text, its value by name.
UView* makeAlternativeControl(UIDescriptionElement* element, UHandlerBase* controller) {
  // The type check is what makes the cast below valid; other elements and null give no view.
  if (!element || !element->isType(UIControlElement::kType)) return nullptr;
  auto* control = static_cast<UIControlElement*>(element);
  URect frame;
  control->getRect(frame);
  // The value is looked up only with a controller and a non-empty name; otherwise the view is made
  // with a null value.
  UValue* value = controller && !control->getName().isEmpty() ? controller->findValue(control->getName().text())
                                                               : nullptr;
  return new UAlternateView(frame, value, UAlternateView::optionsFromStyleText(control->getAttribute("style")));
}

}  // namespace skin_layout_views

void registerSkinLayoutViewCreators() {
  using namespace skin_layout_views;
  registerViewCreator("UAlignView", &makeAlignView);
  registerViewCreator("UAlternateView", &makeAlternateView);
  registerViewCreator("UHoverPad", &makeHoverPad);
  registerViewCreator("UScrollDisplay", &makeScrollDisplay);
  registerViewCreator("USeparatorView", &makeSeparatorView);
  registerViewCreator("UProgressBar", &makeProgressBar);
  // Control classes are appended and never removed: once per program.
  static const bool controlClass = (registerControlClass("alternative", &makeAlternativeControl), true);
  (void)controlClass;
}
