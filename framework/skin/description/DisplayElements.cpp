/*
 * Carries the attributes of the display elements between XML and fields. Each readAttributes lets
 * its base class read first and then takes its own attributes, and the writeAttributes methods
 * shown follow the same path back. Style words become numbers through the tables at the top, which
 * serve both directions, so a word changed there changes what is read and what is written. Spacing
 * may arrive as an expression instead of numbers; it then waits as text until resolve evaluates
 * it.
 */
#include "framework/skin/description/DisplayElements.h"

#include <cstring>

#include "framework/skin/SizeExpression.h"
#include "framework/skin/description/ElementWords.h"

namespace uidisplay {

// A null word ends this table and those below, so new rows go before it. The values must match the
// bits that the element's style is tested for.
const UIWordRow kBitmapDisplayStyle[] = {
    {"inactive-dimmed", UIBitmapDisplayElement::kInactiveDimmed},
    {"inactive-nodraw", UIBitmapDisplayElement::kInactiveNoDraw},
    {nullptr, 0}};
const UIWordRow kLabelStyle[] = {{"autowidth", UILabelElement::kAutoWidth}, {nullptr, 0}};
// The values are separate bits and the order of rows is free: "title" with "start-expand" gives
// 0x1 | 0x4 = 0x5.
const UIWordRow kExpandableStyle[] = {{"exchange", 0x2},       {"title", 0x1},
                                      {"static-expand", 0x8},  {"title-expand", 0x10},
                                      {"start-expand", 0x4},   {nullptr, 0}};
// The "vertical" bit also decides which attribute holds the line size, see UIRowColElement.
const UIWordRow kRowColStyle[] = {{"vertical", 0x2},   {"horizontal", 0x1}, {"noautosize", 0x8},
                                  {"wordwrap", 0x10},  {"clip", 0x20},      {"clipfirst", 0x40},
                                  {"equalsize", 0x100}, {"table", 0x400},   {nullptr, 0}};
// "horizontal" adds no bit, so it reads the same as leaving the direction out; "vertical" with
// "manipulate" gives 0x3.
const UIWordRow kBitmapScaleStyle[] = {
    {"horizontal", 0x0}, {"vertical", 0x1}, {"manipulate", 0x2}, {nullptr, 0}};
// These are single values, not bits: some are negative, and 0x11 shares bits with others. They
// must be read and written as one word and can't be combined.
const UIWordRow kDecorStyle[] = {
    {"workarea", 0},         {"dialogframe", 2},     {"groupframe", 3},  {"solidrect", -1},
    {"solidroundrect", -2},  {"framerect", -3},      {"invisible", -4},  {"mousedowntrue", -5},
    {"wheelmovetrue", -6},   {"separator", 0x11},    {"toptab-inactive", 0xE}, {nullptr, 0}};
const UIWordRow kDecorMode[] = {{"refresh-color", UIDecorElement::kRefreshColor}, {nullptr, 0}};
const UIWordRow kMultiPaneStyle[] = {{"tabsTop", 0x1},    {"tabsBottom", 0x2},
                                     {"hideTabs", 0x4},   {"hideFrame", 0x8},
                                     {"skipResize", 0x10}, {"respectValue", 0x20},
                                     {nullptr, 0}};
// This table and kListOptions share one style number. The bits here end at 0x800 and the options
// start at 0x20000, so the two can be joined without a clash.
const UIWordRow kListStyle[] = {{"hscroll", 0x1},     {"vscroll", 0x2},      {"title", 0x8},
                                {"border", 0x10},     {"transparent", 0x80}, {"noscreencopy", 0x800},
                                {nullptr, 0}};
const UIWordRow kListOptions[] = {{"vlines", 0x20000},       {"hlines", 0x40000},
                                  {"select", 0x80000},       {"exclusive", 0x100000},
                                  {"selectAlways", 0x200000}, {"close", 0x4000000},
                                  {nullptr, 0}};
// An extensible view has one side, read as a single word. The side values use 0x8 to 0x40, which
// kExtensibleFlags leaves free.
const UIWordRow kExtensibleSide[] = {
    {"left", 0x20}, {"right", 0x40}, {"top", 0x8}, {"bottom", 0x10}, {nullptr, 0}};
const UIWordRow kExtensibleFlags[] = {{"separator", 0x1},  {"inv", 0x2},         {"resize", 0x4},
                                      {"full-sep", 0x80},  {"reset-sep", 0x100}, {"remember-ext", 0x200},
                                      {nullptr, 0}};
const UIWordRow kHoverPadStyle[] = {{"hesitate", 0x1}, {"modified", 0x2}, {nullptr, 0}};

void readText(const UIAttributeList& attributes, const char* name, CmText& field) {
  field.assign(attributes.getAttribute(name));
}

// A number ("%d" or "#" hexadecimal) that leaves the field alone when absent or unreadable.
void readNumber(const UIAttributeList& attributes, const char* name, int32_t& field) {
  field = attributes.getIntAttribute(name, field);
}

}  // namespace uidisplay

// --- spacing ---

void UISpacing::read(const UIAttributeList& attributes) {
  const char* value = attributes.getAttribute("spacing");
  int32_t v[4];
  // Four numbers are taken as x, y, width and height: 2, 3, 10 and 20 give the position (2, 3) and
  // a size of 10 by 20. Clearing the text marks the spacing as final.
  if (uiParseNumbers(value, 4, v)) {
    position.x = v[0];
    position.y = v[1];
    width = v[2];
    height = v[3];
    text.assign("");
  } else {
    // Anything else is kept for resolve, and the numbers stay as they were until then. A missing
    // attribute leaves an empty text, so there is nothing to resolve.
    text.assign(value ? value : "");
  }
}

void UISpacing::resolve(UIViewElement& element) {
  // Empty text means that the numbers are already final, so a second call changes nothing.
  if (text.isEmpty()) return;
  int32_t rect[4];
  if (element.evaluateSizeText(text.text(), 0, rect)) {
    position.x = rect[0];
    position.y = rect[1];
    // The evaluated rectangle holds edges, not sizes: 10, 5, 40, 25 gives a width of 30 and a
    // height of 20. The difference is taken in 64 bits because two 32-bit edges can lie too far
    // apart, as 2000000000 and -2000000000 do, and is then brought back into range.
    width = USizeExpression::saturate(int64_t(rect[2]) - rect[0]);
    height = USizeExpression::saturate(int64_t(rect[3]) - rect[1]);
  }
  // Cleared even when the evaluation failed: the spacing then keeps its earlier numbers, and the
  // expression isn't tried again.
  text.assign("");
}

// --- pictures ---

void UIPictureViewElement::readAttributes(const UIAttributeList& attributes) {
  UIViewElement::readAttributes(attributes);
  uidisplay::readText(attributes, "bitmap", bitmap);
  // styleWords is answered by the concrete element, so one read and one write serve several kinds
  // of picture view with different words.
  style = UIAttributeList::parseFlagWords(attributes.getAttribute("style"), styleWords());
}

void UIPictureViewElement::writeAttributes(UIAttributeList& attributes) const {
  UIViewElement::writeAttributes(attributes);
  attributes.setAttribute("bitmap", bitmap.text());
  uiwords::setFlagWords(attributes, "style", style, styleWords());
}

// Takes the background words shared with other elements, not a table of this file.
const UIWordRow* UIImageElement::styleWords() const { return uiwords::kBackgroundStyle; }
const UIWordRow* UIBitmapDisplayElement::styleWords() const {
  return uidisplay::kBitmapDisplayStyle;
}

// --- labels and text views ---

void UIJustifiedViewElement::readAttributes(const UIAttributeList& attributes) {
  UIViewElement::readAttributes(attributes);
  justification = UIAttributeList::parseJustification(attributes.getAttribute("just"), 1);
}

void UIJustifiedViewElement::writeAttributes(UIAttributeList& attributes) const {
  UIViewElement::writeAttributes(attributes);
  // The justification is turned into words in a buffer first, which must live until setAttribute
  // has been called.
  CmText just;
  UIAttributeList::writeJustification(justification, just);
  attributes.setAttribute("just", just.text());
}

void UILabelElement::readAttributes(const UIAttributeList& attributes) {
  // Goes through the justified base rather than UIViewElement directly, so that "just" is read as
  // well; the write below does the same.
  UIJustifiedViewElement::readAttributes(attributes);
  style = UIAttributeList::parseFlagWords(attributes.getAttribute("style"),
                                          uidisplay::kLabelStyle);
}

void UILabelElement::writeAttributes(UIAttributeList& attributes) const {
  UIJustifiedViewElement::writeAttributes(attributes);
  uiwords::setFlagWords(attributes, "style", style, uidisplay::kLabelStyle);
}

// --- containers ---

void UIExpandableElement::readAttributes(const UIAttributeList& attributes) {
  UIViewElement::readAttributes(attributes);
  style = UIAttributeList::parseFlagWords(attributes.getAttribute("style"),
                                          uidisplay::kExpandableStyle);
  // The template is kept by name here; nothing is looked up while reading.
  uidisplay::readText(attributes, "expandtemplate", expandTemplate);
  uidisplay::readText(attributes, "id", id);
}

void UIExpandableElement::writeAttributes(UIAttributeList& attributes) const {
  UIViewElement::writeAttributes(attributes);
  uiwords::setFlagWords(attributes, "style", style, uidisplay::kExpandableStyle);
  attributes.setAttribute("expandtemplate", expandTemplate.text());
  attributes.setAttribute("id", id.text());
}

void UIRowColElement::readAttributes(const UIAttributeList& attributes) {
  UIViewElement::readAttributes(attributes);
  style = UIAttributeList::parseFlagWords(attributes.getAttribute("style"),
                                          uidisplay::kRowColStyle);
  spacing.read(attributes);
  // Needs the style read above: with "vertical" the size comes from "rowheight", otherwise from
  // "colwidth", and the other attribute is ignored. If the chosen one is absent, lineSize keeps
  // its value.
  uidisplay::readNumber(attributes, (style & kVertical) ? "rowheight" : "colwidth", lineSize);
}

void UIRowColElement::writeAttributes(UIAttributeList& attributes) const {
  UIViewElement::writeAttributes(attributes);
  uiwords::setFlagWords(attributes, "style", style, uidisplay::kRowColStyle);
  // The numbers are written, not the expression they may have come from; after resolve they hold
  // its result.
  attributes.setSizeAttribute("spacing", spacing.position, spacing.width, spacing.height);
  // Picks the name by the same bit as the read, so that the size is found again when the written
  // style is read back.
  attributes.setIntAttribute((style & kVertical) ? "rowheight" : "colwidth", lineSize);
}

void UIRowColElement::resolve() {
  // The expression is evaluated through this element, and the spacing is final before the base
  // class resolves its own values.
  spacing.resolve(*this);
  UIViewElement::resolve();
}

void UICustomViewElement::readAttributes(const UIAttributeList& attributes) {
  UIViewElement::readAttributes(attributes);
  // Reads the same "spacing" attribute in the same two forms as the row and column element.
  spacing.read(attributes);
}

void UICustomViewElement::resolve() {
  spacing.resolve(*this);
  UIViewElement::resolve();
}

void UIMultiPaneElement::readAttributes(const UIAttributeList& attributes) {
  UIViewElement::readAttributes(attributes);
  style = UIAttributeList::parseFlagWords(attributes.getAttribute("style"),
                                          uidisplay::kMultiPaneStyle);
  // Without the attribute, tabWidth keeps the value it had.
  uidisplay::readNumber(attributes, "tabwidth", tabWidth);
}

void UIMultiPaneElement::writeAttributes(UIAttributeList& attributes) const {
  UIViewElement::writeAttributes(attributes);
  uiwords::setFlagWords(attributes, "style", style, uidisplay::kMultiPaneStyle);
  attributes.setIntAttribute("tabwidth", tabWidth);
}

void UIExtensibleElement::readAttributes(const UIAttributeList& attributes) {
  UIViewElement::readAttributes(attributes);
  const char* text = attributes.getAttribute("style");
  // The same text is read twice, once for its one side and once for any flags. "left" with
  // "resize" gives 0x20 | 0x4 = 0x24.
  style = UIAttributeList::parseEnumWord(text, uidisplay::kExtensibleSide) |
          UIAttributeList::parseFlagWords(text, uidisplay::kExtensibleFlags);
  uidisplay::readText(attributes, "base", base);
  uidisplay::readText(attributes, "extension", extension);
}

void UIExtensibleElement::writeAttributes(UIAttributeList& attributes) const {
  UIViewElement::writeAttributes(attributes);
  uiwords::writeKindAndFlags(
      attributes, "style",
      UIAttributeList::writeEnumWord(style & kSides, uidisplay::kExtensibleSide), style,
      uidisplay::kExtensibleFlags);
  attributes.setAttribute("base", base.text());
  attributes.setAttribute("extension", extension.text());
}

const UIWordRow* UIHoverPadElement::styleWords() const { return uidisplay::kHoverPadStyle; }

// --- bitmap scales, decorations and lists ---

void UIBitmapScaleElement::readAttributes(const UIAttributeList& attributes) {
  UIViewElement::readAttributes(attributes);
  // The maximum stays text, unlike the segment size, which is read as a number.
  uidisplay::readText(attributes, "maximum", maximum);
  style = UIAttributeList::parseFlagWords(attributes.getAttribute("style"),
                                          uidisplay::kBitmapScaleStyle);
  uidisplay::readText(attributes, "bitmap", bitmap);
  uidisplay::readNumber(attributes, "segmentsize", segmentSize);
  uidisplay::readText(attributes, "background", background);
  attributes.getPointAttribute("offset", offset);
}

void UIBitmapScaleElement::writeAttributes(UIAttributeList& attributes) const {
  UIViewElement::writeAttributes(attributes);
  attributes.setAttribute("maximum", maximum.text());
  uiwords::setFlagWords(attributes, "style", style, uidisplay::kBitmapScaleStyle);
  attributes.setAttribute("bitmap", bitmap.text());
  attributes.setIntAttribute("segmentsize", segmentSize);
  attributes.setAttribute("background", background.text());
  uiwords::writeOffset(attributes, offset);
}

UIDecorElement::~UIDecorElement() {
  // The element owns the brush made in readAttributes; it is null when no colour was read.
  if (background) background->release();
}

void UIDecorElement::readAttributes(const UIAttributeList& attributes) {
  UIViewElement::readAttributes(attributes);
  // One word gives the whole value here, since the decoration styles aren't bits that could be
  // joined.
  style = UIAttributeList::parseEnumWord(attributes.getAttribute("style"),
                                         uidisplay::kDecorStyle);
  mode = UIAttributeList::parseEnumWord(attributes.getAttribute("mode"),
                                        uidisplay::kDecorMode);
  // "bgcolor" is read twice: as it was written, into backgroundText, and below as a colour. If it
  // can't be read as a colour, the text is still there while the brush stays null.
  uidisplay::readText(attributes, "bgcolor", backgroundText);
  // Attributes may be read more than once, so an earlier brush is given up first. The null then
  // keeps the destructor from releasing it again when the new text gives no colour.
  if (background) background->release();
  background = nullptr;
  UColor colour;
  if (attributes.getColorAttribute("bgcolor", colour)) background = new UBrush(colour);
}

void UIDecorElement::writeAttributes(UIAttributeList& attributes) const {
  UIViewElement::writeAttributes(attributes);
  attributes.setAttribute("style",
                          UIAttributeList::writeEnumWord(style, uidisplay::kDecorStyle));
  // A brush is written back as its colour; without one the attribute is left empty.
  if (background) attributes.setColorAttribute("bgcolor", background->getColor());
  else attributes.setAttribute("bgcolor", "");
}

void UIListBoxElement::readAttributes(const UIAttributeList& attributes) {
  UIViewElement::readAttributes(attributes);
  const char* text = attributes.getAttribute("style");
  // Both tables look at the same text, and each adds the bits of its own words: "border" with
  // "select" gives 0x10 | 0x80000 = 0x80010.
  style = UIAttributeList::parseFlagWords(text, uidisplay::kListStyle) |
          UIAttributeList::parseFlagWords(text, uidisplay::kListOptions);
}

void UIListBoxElement::writeAttributes(UIAttributeList& attributes) const {
  UIViewElement::writeAttributes(attributes);
  CmText words;
  // Words of the first table are collected here and passed on as the leading part, to which the
  // options are added, so both end up in one "style" attribute.
  UIAttributeList::writeFlagWords(style, uidisplay::kListStyle, words);
  uiwords::writeKindAndFlags(attributes, "style", words.text(), style,
                             uidisplay::kListOptions);
}

// --- scripts and scrolling displays ---

void UIGraphicsElement::readAttributes(const UIAttributeList& attributes) {
  UIViewElement::readAttributes(attributes);
  uidisplay::readText(attributes, "script", script);
}

void UIGraphicsElement::writeAttributes(UIAttributeList& attributes) const {
  UIViewElement::writeAttributes(attributes);
  attributes.setAttribute("script", script.text());
}

void UIScrollDisplayElement::readAttributes(const UIAttributeList& attributes) {
  UIViewElement::readAttributes(attributes);
  uidisplay::readText(attributes, "bitmapfont", bitmapFont);
  // Here an absent attribute puts the fixed default in, 1 for the step and 0 for distance and
  // rate, whatever the field held before. The readNumber fields above keep their old value
  // instead.
  step = attributes.getIntAttribute("step", 1);
  distance = attributes.getIntAttribute("distance", 0);
  uidisplay::readText(attributes, "modeval", modeValue);
  rate = attributes.getIntAttribute("rate", 0);
}

void UIScrollDisplayElement::writeAttributes(UIAttributeList& attributes) const {
  UIViewElement::writeAttributes(attributes);
  attributes.setAttribute("bitmapfont", bitmapFont.text());
  // The three numbers are written even when they equal their defaults.
  attributes.setIntAttribute("step", step);
  attributes.setIntAttribute("distance", distance);
  attributes.setAttribute("modeval", modeValue.text());
  attributes.setIntAttribute("rate", rate);
}
