/*
 * Moves the contents of a skin description between attribute lists and typed element fields, in
 * both directions. A readAttributes usually runs its base class first and then fills its own
 * fields, turning style words into bits through the tables here; writeAttributes follows the same
 * chain to produce text again. Some elements also hold loaded objects such as bitmaps, cursors and
 * compiled scripts, which a new read can drop. View sizes may be expressions, so they are resolved
 * in a later step that can pull in other views, defines and scheme metrics.
 */
#include "framework/skin/description/Elements.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "framework/skin/FontTable.h"
#include "framework/skin/SizeExpression.h"
#include "framework/skin/description/Description.h"
#include "framework/skin/description/ElementWords.h"
#include "framework/skin/description/NameIndex.h"
#include "framework/views/Bitmap.h"
#include "framework/views/Cursor.h"
#include "framework/views/KnobMode.h"
#include "framework/views/Scheme.h"

namespace {

// Paths are held with backslashes whatever the description uses: "img/a.png" becomes "img\a.png".
// The write methods put out the stored form, so forward slashes don't come back.
void readPath(const UIAttributeList& attributes, const char* name, CmText& out) {
  out.assign(attributes.getAttribute(name));
  out.replaceChar('/', '\\');
}

// The word tables carry no length, so the row with the null word has to stay last. Enum tables
// such as this one give one value per word, while flag tables give bits that are joined with OR.
const UIWordRow kFrameAlign[] = {{"vertical", 0}, {"horizontal", 1}, {nullptr, 0}};
const UIWordRow kDBitmapStyle[] = {{"hrepeat", 0x1}, {"vrepeat", 0x2}, {nullptr, 0}};
const UIWordRow kForStyle[] = {{"failskip", 0x1}, {"failspace", 0x2}, {nullptr, 0}};
const UIWordRow kFontStyle[] = {
    {"bold", 0x1}, {"italic", 0x2}, {"underline", 0x4}, {"strikeout", 0x8}, {nullptr, 0}};
const UIWordRow kSettingsStyle[] = {
    {"grouping", 0x001}, {"reorder", 0x002}, {"sizewindow", 0x004}, {"extended", 0x008},
    {"nomenu", 0x010},   {"vertical", 0x020}, {"commands", 0x080},  {"default", 0x100},
    {"separators", 0x200}, {nullptr, 0}};
const UIWordRow kItemStyle[] = {{"fixed", 0x01},    {"hidden", 0x02},   {"variant", 0x08},
                                {"sizable", 0x10},  {"floating", 0x20}, {nullptr, 0}};
const UIWordRow kGroupStyle[] = {{"vertical", 0x1}, {nullptr, 0}};
const UIWordRow kColumnsStyle[] = {{"move", 0x01},      {"size", 0x02},      {"translate", 0x04},
                                   {"sort", 0x08},      {"hideable", 0x10}, {nullptr, 0}};
// Kinds use the low 16 bits and kColumnFlags starts at 0x10000, so both fit in one style value and
// UIColumnElement can split them with 0xFFFF.
const UIWordRow kColumnKind[] = {{"text", 0x01},     {"counter", 0x02}, {"checkbox", 0x04},
                                 {"checkmark", 0x08}, {"bitmap", 0x10},  {nullptr, 0}};
const UIWordRow kColumnFlags[] = {{"edit", 0x10000}, {"doubleclick", 0x20000}, {nullptr, 0}};

using uiwords::kBackgroundStyle;
using uiwords::readAttach;
using uiwords::readDecimal;
using uiwords::setFlagWords;
using uiwords::writeAttach;
using uiwords::writeKindAndFlags;
using uiwords::writeOffset;

}  // namespace

// --- root ---

UIDescriptionElement* UISkinElement::section(int typeId, UIDescriptionElement*& cache) {
  // cache is the member field itself, passed by reference, so whatever is found or created here is
  // remembered. The order matters: a section that already exists as a child must be adopted before
  // a new one is made, or the root would end up with two of the same type.
  if (cache) return cache;
  if ((cache = peekSection(typeId))) return cache;
  // The new element is attached to the root at once, so merely asking for a missing section
  // changes the tree; peekSection looks without that effect.
  cache = createElement(typeId);
  addChild(cache);
  return cache;
}

// Looks for a section without creating or caching one. The member caches are tried first, then the
// children in order, where the first match wins. A type outside the six cached ones goes straight
// to the child scan, and null means there is no such section.
UIDescriptionElement* UISkinElement::peekSection(int typeId) const {
  UIDescriptionElement* cached = typeId == kUITagHeader        ? header_
                                 : typeId == kUITagResources   ? resources_
                                 : typeId == kUITagScheme      ? scheme_
                                 : typeId == kUITagTemplates   ? templates_
                                 : typeId == kUITagScripts     ? scripts_
                                 : typeId == kUITagDefinitions ? definitions_
                                                               : nullptr;
  if (cached) return cached;
  for (UIDescriptionElement* child : children_)
    if (child->typeId() == typeId) return child;
  return nullptr;
}

// Each of these getters has to pair its type id with the right cache field and class. The
// static_cast checks nothing, so a mix-up would go unnoticed here and show up later as a wrong
// object.
UIHeaderElement* UISkinElement::getHeader() {
  return static_cast<UIHeaderElement*>(section(kUITagHeader, header_));
}
UIResourcesElement* UISkinElement::getResources() {
  return static_cast<UIResourcesElement*>(section(kUITagResources, resources_));
}
UISchemeElement* UISkinElement::getScheme() {
  return static_cast<UISchemeElement*>(section(kUITagScheme, scheme_));
}
UITemplatesElement* UISkinElement::getTemplates() {
  return static_cast<UITemplatesElement*>(section(kUITagTemplates, templates_));
}
UIScriptsElement* UISkinElement::getScripts() {
  return static_cast<UIScriptsElement*>(section(kUITagScripts, scripts_));
}
UIDefinitionsElement* UISkinElement::getDefinitions() {
  return static_cast<UIDefinitionsElement*>(section(kUITagDefinitions, definitions_));
}

// --- header ---

void UIInfoElement::readAttributes(const UIAttributeList& attributes) {
  UIDescriptionElement::readAttributes(attributes);
  value.assign(attributes.getAttribute("value"));
}

void UIInfoElement::writeAttributes(UIAttributeList& attributes) const {
  UIDescriptionElement::writeAttributes(attributes);
  attributes.setAttribute("value", value.text());
}

void UIIncludeElement::readAttributes(const UIAttributeList& attributes) {
  // The file path doubles as the element's name, and the base class isn't called, so "file" and
  // "condition" are all that is read here.
  readPath(attributes, "file", name_);
  condition.assign(attributes.getAttribute("condition"));
}

void UIIncludeElement::writeAttributes(UIAttributeList& attributes) const {
  attributes.setAttribute("file", name_.text());
  attributes.setAttribute("condition", condition.text());
}

// --- resources ---

void UIResElement::readAttributes(const UIAttributeList& attributes) {
  UIDescriptionElement::readAttributes(attributes);
  readPath(attributes, "path", path);
}

void UIResElement::writeAttributes(UIAttributeList& attributes) const {
  UIDescriptionElement::writeAttributes(attributes);
  attributes.setAttribute("path", path.text());
}

// Builds an entry from a name and a file without an attribute list, and so has to convert the
// slashes itself to keep the same path form as readPath.
UIBitmapElement::UIBitmapElement(const char* name, const char* file) {
  name_.assign(name);
  path.assign(file);
  path.replaceChar('/', '\\');
}

UIBitmapElement::~UIBitmapElement() {
  // Passing null drops the reference taken in setBitmap; the mask isn't counted and is deleted
  // outright.
  setBitmap(nullptr);
  delete mask_;
}

// Takes a reference of its own, so the caller keeps its one. addRef comes before release because
// bitmap may be the one already held: the other way round, the last reference could go and the
// object be destroyed just before it is stored again.
void UIBitmapElement::setBitmap(UBitmap* bitmap) {
  if (bitmap) bitmap->addRef();
  if (bitmap_) bitmap_->release();
  bitmap_ = bitmap;
}

void UIBitmapElement::readAttributes(const UIAttributeList& attributes) {
  // A bitmap loaded earlier may not fit the new path or mask, so it goes before anything is read.
  // mask_ is cleared as well, since it is set again only when a "mask" colour can be read.
  setBitmap(nullptr);
  delete mask_;
  mask_ = nullptr;
  UIResElement::readAttributes(attributes);
  UColor mask;
  if (attributes.getColorAttribute("mask", mask)) mask_ = new UColor(mask);
  // -1 stands for no alpha, and the writer turns it back into an empty text.
  alpha = int16_t(attributes.getIntAttribute("alpha", -1));
}

void UIBitmapElement::writeAttributes(UIAttributeList& attributes) const {
  UIResElement::writeAttributes(attributes);
  if (mask_) attributes.setColorAttribute("mask", *mask_);
  else attributes.setAttribute("mask", "");
  char text[16] = "";
  // At least two hex digits: 128 gives "#80" and 5 gives "#05". The step through uint16_t keeps a
  // negative value from widening to eight digits.
  if (alpha != -1) snprintf(text, sizeof text, "#%02X", unsigned(uint16_t(alpha)));
  attributes.setAttribute("alpha", text);
}

void UIFilmStripElement::readAttributes(const UIAttributeList& attributes) {
  UIBitmapElement::readAttributes(attributes);
  frameCount = attributes.getIntAttribute("framecount", 0);
  defaultFrame = attributes.getIntAttribute("defaultframe", 0);
  frameAlign = UIAttributeList::parseEnumWord(attributes.getAttribute("framealign"), kFrameAlign);
  interval = attributes.getIntAttribute("interval", 0);
  // A missing, zero or negative interval becomes 100, so the field is positive after a read.
  if (interval <= 0) interval = 100;
}

void UIFilmStripElement::writeAttributes(UIAttributeList& attributes) const {
  UIBitmapElement::writeAttributes(attributes);
  attributes.setIntAttribute("framecount", frameCount);
  attributes.setIntAttribute("defaultframe", defaultFrame);
  attributes.setAttribute("framealign", UIAttributeList::writeEnumWord(frameAlign, kFrameAlign));
  attributes.setIntAttribute("interval", interval);
}

void UIDBitmapElement::readAttributes(const UIAttributeList& attributes) {
  UIBitmapElement::readAttributes(attributes);
  // Without the attribute, style keeps its earlier value; the same goes for center below.
  if (const char* words = attributes.getAttribute("style"))
    style = UIAttributeList::parseFlagWords(words, kDBitmapStyle);
  UPoint origin;
  int32_t width, height;
  // The attribute holds a corner and an extent while center holds edges: origin 10,10 with width
  // 20 and height 30 becomes 10,10,30,40. The saturating add holds huge values at the int32_t
  // limit instead of letting them overflow.
  if (attributes.getSizeAttribute("center", origin, width, height)) {
    center.left = origin.x;
    center.top = origin.y;
    center.right = uiSaturatingAdd(origin.x, width);
    center.bottom = uiSaturatingAdd(origin.y, height);
  }
}

void UIDBitmapElement::writeAttributes(UIAttributeList& attributes) const {
  UIBitmapElement::writeAttributes(attributes);
  setFlagWords(attributes, "style", style, kDBitmapStyle);
  // Turns the edges back into an extent: 10,10,30,40 gives width 20 and height 30. The subtraction
  // is done in 64 bits because the difference of two int32_t values may overflow in 32.
  attributes.setSizeAttribute("center", UPoint(center.left, center.top),
                              int32_t(int64_t(center.right) - center.left),
                              int32_t(int64_t(center.bottom) - center.top));
}

UICursorElement::~UICursorElement() { setCursor(nullptr); }

// Takes over the caller's reference without an addRef of its own, unlike
// UIBitmapElement::setBitmap. Passing null just drops the cursor, as the destructor does.
void UICursorElement::setCursor(UCursor* cursor) {
  if (cursor_) cursor_->release();
  cursor_ = cursor;
}

void UICursorElement::readAttributes(const UIAttributeList& attributes) {
  // The new path is compared before the base class overwrites path, since the old value is gone
  // afterwards. A read that leaves the path the same thus keeps the loaded cursor. newPath goes
  // through readPath too, so a mere difference in slashes doesn't count as a change.
  CmText newPath;
  readPath(attributes, "path", newPath);
  if (newPath.compare(path, kCaseExact) != 0) setCursor(nullptr);
  UIResElement::readAttributes(attributes);
}

// --- scheme entries ---

void UIColorElement::readAttributes(const UIAttributeList& attributes) {
  UIDescriptionElement::readAttributes(attributes);
  attributes.getColorAttribute("value", color);
}

void UIColorElement::writeAttributes(UIAttributeList& attributes) const {
  UIDescriptionElement::writeAttributes(attributes);
  attributes.setColorAttribute("value", color);
}

void UISizeElement::readAttributes(const UIAttributeList& attributes) {
  UIDescriptionElement::readAttributes(attributes);
  // A "value" that is present decides alone: text that is no decimal gives 0, and the scheme isn't
  // asked.
  if (const char* text = attributes.getAttribute("value")) {
    int32_t n;
    value = uiParseDecimal(text, n) ? n : 0;
    return;
  }
  // Without a "value", the element's name picks a metric of the application scheme, so the base
  // class read has to stay ahead of this step. If the name is no metric or there is no scheme,
  // value stays as it is.
  int metric = UScheme::metricIndexByName(name_.text());
  UScheme* scheme = UScheme::getApplicationScheme();
  if (metric >= 0 && scheme) value = scheme->getMetric(metric);
}

void UISizeElement::writeAttributes(UIAttributeList& attributes) const {
  UIDescriptionElement::writeAttributes(attributes);
  attributes.setIntAttribute("value", value);
}

void UIFontElement::readAttributes(const UIAttributeList& attributes) {
  UIDescriptionElement::readAttributes(attributes);
  face.assign(attributes.getAttribute("face"));
  // size keeps its earlier value when the attribute is missing or no number, while face and style
  // are replaced on each read.
  readDecimal(attributes, "size", size);
  style = uint16_t(UIAttributeList::parseFlagWords(attributes.getAttribute("style"), kFontStyle));
  const char* modeText = attributes.getAttribute("mode");
  if (modeText && strcmp(modeText, "opaque") == 0) mode = 1;
  attributes.getColorAttribute("color", color);
}

void UIFontElement::writeAttributes(UIAttributeList& attributes) const {
  UIDescriptionElement::writeAttributes(attributes);
  attributes.setAttribute("face", face.text());
  attributes.setIntAttribute("size", size);
  setFlagWords(attributes, "style", style, kFontStyle);
  attributes.setAttribute("mode", mode == 1 ? "opaque" : "");
  attributes.setColorAttribute("color", color);
}

// Fills the fields from a live font so that writeAttributes can put it out. face then holds the
// font's one name instead of a list of alternatives.
void UIFontElement::setFromFont(const UFont& font) {
  face.assign(font.getFaceName());
  size = font.getSize();
  style = uint16_t(font.getStyle());
  mode = font.getTextMode();
  color = font.getColor();
}

namespace {

// Each trimmed, non-empty name of a comma-separated face list, until visit answers true.
template <class Visit>
bool forEachFace(const CmText& faces, Visit visit) {
  // For "A, ,B" the token "A" is visited first, the blank one is trimmed to nothing and skipped,
  // and "B" runs to the end of the string: no comma follows it, which is passed on as length -1.
  const char* p = faces.text();
  while (*p) {
    const char* comma = strchr(p, ',');
    CmText token(p, comma ? int(comma - p) : -1);
    token.trim();
    if (!token.isEmpty() && visit(token)) return true;
    if (!comma) break;
    p = comma + 1;
  }
  return false;
}

}  // namespace

// Tries the listed faces against the installed fonts and takes the first hit. The table entry is
// copied whole, and the element's size, style, mode and colour are set afterwards because the copy
// would overwrite them.
bool UIFontElement::resolveByInstalledFont(UFont& out) const {
  return forEachFace(face, [&](const CmText& token) {
    const UFontDesc* installed = UFontTable::getInstance()->findFont(token.text());
    if (!installed) return false;
    out = *installed;
    out.setSize(size);
    out.setStyle(style);
    out.setTextMode(mode);
    out.setColor(color);
    return true;
  });
}

// Looks for a listed face among UFont's table faces, ignoring case. The order of the list leads:
// the whole table is checked for the first face before the second is considered. The font is then
// built from the table index, not from the name.
bool UIFontElement::resolveByFamily(UFont& out) const {
  return forEachFace(face, [&](const CmText& token) {
    for (int i = 0; i < UFont::kFaceCount; ++i) {
      const char* family = UFont::getTableFace(i);
      if (family && token.compare(family, kCaseIgnore) == 0) {
        out = UFont(i, size, style, mode, 1.0f);
        out.setColor(color);
        return true;
      }
    }
    return false;
  });
}

// Uses the element's name, not its faces, to pick a font of the current scheme. The scheme's font
// is the base: its colour is replaced only when the element's differs from a default UColor, its
// style only when the element's is non-zero, and its text mode in every case. The element's size
// isn't applied, so the scheme's size stands.
bool UIFontElement::resolveBySchemeFont(UFont& out) const {
  int index = UScheme::fontIndexByName(name_.text());
  UScheme* scheme = UScheme::getCurrent();
  if (name_.isEmpty() || index < 0 || !scheme) return false;
  out = scheme->getFont(index);
  if (color.differs(UColor())) out.setColor(color);
  if (style != 0) out.setStyle(style);
  out.setTextMode(mode);
  return true;
}

bool UIDescriptionElement::getEnclosingFont(UFont& out) const {
  // The cast relies on elements with the id kUITagFont being UIFontElement objects. False covers
  // both cases, no enclosing font and one that can't be resolved.
  const UIDescriptionElement* font = findAncestor(kUITagFont);
  return font && static_cast<const UIFontElement*>(font)->resolveFont(out);
}

// The order sets the priority: installed fonts, then the face table, then the scheme. Evaluation
// stops at the first success. A step that fails doesn't touch out, so the caller's font survives
// when all three fail.
bool UIFontElement::resolveFont(UFont& out) const {
  return resolveByInstalledFont(out) || resolveByFamily(out) || resolveBySchemeFont(out);
}

// --- scripts and definitions ---

UIScriptElement::~UIScriptElement() { setCompiled(nullptr); }

// Takes over the caller's reference without adding one. setText, appendText and readAttributes
// pass null here, so that a compiled object doesn't outlive the text it was made from.
void UIScriptElement::setCompiled(CmObject* compiled) {
  if (compiled_) compiled_->release();
  compiled_ = compiled;
}

void UIScriptElement::readAttributes(const UIAttributeList& attributes) {
  setCompiled(nullptr);
  UIDescriptionElement::readAttributes(attributes);
}

void UIScriptElement::setText(const char* text) {
  setCompiled(nullptr);
  text_.assign(text);
}

void UIScriptElement::appendText(const char* text, int length) {
  setCompiled(nullptr);
  text_.append(text, length);
}

void UIDefineElement::readAttributes(const UIAttributeList& attributes) {
  UIDescriptionElement::readAttributes(attributes);
  // A define without "value" counts as 0.
  value = attributes.getIntAttribute("value", 0);
}

void UIDefineElement::writeAttributes(UIAttributeList& attributes) const {
  UIDescriptionElement::writeAttributes(attributes);
  attributes.setIntAttribute("value", value);
}

// --- custom settings ---

void UICustomSettingsElement::readAttributes(const UIAttributeList& attributes) {
  UIDescriptionElement::readAttributes(attributes);
  style = UIAttributeList::parseFlagWords(attributes.getAttribute("style"), kSettingsStyle);
  title.assign(attributes.getAttribute("title"));
  category.assign(attributes.getAttribute("category"));
}

void UICustomSettingsElement::writeAttributes(UIAttributeList& attributes) const {
  UIDescriptionElement::writeAttributes(attributes);
  attributes.setAttribute("title", title.text());
  setFlagWords(attributes, "style", style, kSettingsStyle);
  attributes.setAttribute("category", category.text());
}

void UICustomItemElement::readAttributes(const UIAttributeList& attributes) {
  UIDescriptionElement::readAttributes(attributes);
  title.assign(uiDisplayText(attributes.getAttribute("title")));
  alternative.assign(attributes.getAttribute("alternative"));
  group.assign(attributes.getAttribute("group"));
  style = UIAttributeList::parseFlagWords(attributes.getAttribute("style"), kItemStyle);
  condition.assign(attributes.getAttribute("condition"));
  command.assign(attributes.getAttribute("command"));
  // Cleared first so that an item without "shortcut" doesn't keep the key of an earlier read.
  shortcut = UKeyCode();
  if (const char* key = attributes.getAttribute("shortcut")) shortcut.parse(key, false);
}

void UICustomItemElement::writeAttributes(UIAttributeList& attributes) const {
  UIDescriptionElement::writeAttributes(attributes);
  attributes.setAttribute("title", title.text());
  setFlagWords(attributes, "style", style, kItemStyle);
  attributes.setAttribute("group", group.text());
  attributes.setAttribute("condition", condition.text());
  attributes.setAttribute("command", command.text());
  attributes.setAttribute("alternative", alternative.text());
  CmText key;
  // A key without character, code and modifiers counts as unset and is written as an empty text
  // instead of going through toString.
  if (shortcut.character || shortcut.keyCode || shortcut.modifiers)
    shortcut.toString(key, false, false);
  attributes.setAttribute("shortcut", key.text());
}

void UICustomGroupElement::readAttributes(const UIAttributeList& attributes) {
  UIDescriptionElement::readAttributes(attributes);
  parentName.assign(attributes.getAttribute("parent"));
  style = UIAttributeList::parseFlagWords(attributes.getAttribute("style"), kGroupStyle);
  attach = readAttach(attributes.getAttribute("attach"));
}

void UICustomGroupElement::writeAttributes(UIAttributeList& attributes) const {
  UIDescriptionElement::writeAttributes(attributes);
  attributes.setAttribute("parent", parentName.text());
  setFlagWords(attributes, "style", style, kGroupStyle);
  writeAttach(attributes, attach);
}

// --- views ---

void UIViewElement::readAttributes(const UIAttributeList& attributes) {
  UIDescriptionElement::readAttributes(attributes);
  URect rect;
  // Three forms are tried in turn: "size" as plain numbers, then "rect" with its edges, and last
  // the raw "size" text, which is kept as an expression for resolveSize. If neither attribute is
  // there, the expression is empty.
  if (!attributes.getSizeAttribute("size", position, width, height)) {
    if (attributes.getRectAttribute("rect", rect)) {
      position.x = rect.left;
      position.y = rect.top;
      // Edges become an extent: left 10 and right 110 give width 110 + (-10) = 100. The negation
      // of INT32_MIN doesn't fit in int32_t, so INT32_MAX stands in for it, and the saturating add
      // takes care of the sum.
      width = uiSaturatingAdd(rect.right, rect.left == INT32_MIN ? INT32_MAX : -rect.left);
      height = uiSaturatingAdd(rect.bottom, rect.top == INT32_MIN ? INT32_MAX : -rect.top);
    } else {
      const char* text = attributes.getAttribute("size");
      sizeExpression.assign(text ? text : "");
    }
  }
  attach = readAttach(attributes.getAttribute("attach"));
  title.assign(uiDisplayText(attributes.getAttribute("title")));
  tip.assign(uiDisplayText(attributes.getAttribute("tip")));
  cursorName.assign(attributes.getAttribute("cursor"));
  const char* focus = attributes.getAttribute("focus");
  // strstr accepts "no" anywhere in the text, so "none" switches the focus off as well.
  noFocus = focus && strstr(focus, "no");
}

void UIViewElement::writeAttributes(UIAttributeList& attributes) const {
  UIDescriptionElement::writeAttributes(attributes);
  // A view whose position and extent are all zero counts as having no size, so "size" is written
  // empty instead of as four zeros.
  if (position.x || position.y || width || height)
    attributes.setSizeAttribute("size", position, width, height);
  else
    attributes.setAttribute("size", "");
  writeAttach(attributes, attach);
  attributes.setAttribute("title", title.text());
  attributes.setAttribute("tip", tip.text());
  attributes.setAttribute("cursor", cursorName.text());
  // Only the exception is written: for a view that takes the focus, no "focus" is set here.
  if (noFocus) attributes.setAttribute("focus", "no");
}

void UIViewElement::resolve() {
  UINameIndex::Pass lookups;  // the views and defines the size texts name, indexed once
  // The view's own size is settled before the base class resolves. The result isn't checked, so a
  // size that fails doesn't stop the rest. lookups has to live until the end of the call, as the
  // whole pass shares its index.
  resolveSize();
  UIDescriptionElement::resolve();
}

UIDescriptionElement* UIViewElement::findEnclosingTemplate() const {
  // A template is its own scope, so a size text on the template itself can name the views inside
  // it.
  if (typeId() == kUITagTemplate) return const_cast<UIViewElement*>(this);
  return findAncestor(kUITagTemplate);
}

namespace {

// A view element's view of its size text: own fields, the application scheme's metrics, the
// description's defines and views below the enclosing template.
class ViewSizeContext : public USizeExpression::Context {
 public:
  explicit ViewSizeContext(UIViewElement& element) : element_(element) {}
  // Gives the fields as they are now. While resolveSize runs, these are still the values from
  // before the expression, as the result is stored only at the end.
  void getOwnSize(int32_t& x, int32_t& y, int32_t& w, int32_t& h) override {
    x = element_.position.x;
    y = element_.position.y;
    w = element_.width;
    h = element_.height;
  }
  bool getSchemeMetric(const char* name, int32_t& value) override {
    UScheme* scheme = UScheme::getApplicationScheme();
    const int index = UScheme::metricIndexByName(name);
    // value is set only on success; false says that the name is no metric or that there is no
    // scheme.
    if (!scheme || index < 0) return false;
    value = scheme->getMetric(index);
    return true;
  }
  bool getDefinition(const char* name, int32_t& value) override {
    return UINameIndex::getDefine(element_.getDescription(), name, value);
  }
  Lookup getViewField(const char* view, const char* field, int depth, int32_t& value) override {
    UIDescriptionElement* scope = element_.findEnclosingTemplate();
    UIDescriptionElement* found = UINameIndex::findView(scope, view);
    // kMissing stands for a name that isn't found, or that belongs to an element which is no view
    // and so can't be cast. kFailed below means that the view exists but its own size couldn't be
    // worked out.
    if (!found || !found->isType(kUITagView)) return kMissing;
    auto* other = static_cast<UIViewElement*>(found);
    // The other view may still hold an unresolved size text, so it is resolved before its fields
    // are read, with depth + 1 counting the nesting. A view that names itself skips this and gets
    // its present fields.
    if (other != &element_ && !other->resolveSize(depth + 1)) return kFailed;
    value = USizeExpression::fieldOf(field, other->position.x, other->position.y, other->width,
                                     other->height);
    return kFound;
  }

 private:
  UIViewElement& element_;
};

}  // namespace

// Evaluates sizeExpression and stores the result in position, width and height. Another view's
// expression can trigger this through getViewField before the view's own turn comes. False means
// that the expression failed; the fields and the text are then left alone.
bool UIViewElement::resolveSize(int depth) {
  // Inside a cycle the element's current fields serve; without this, every reference of a
  // cycle would branch again down to the depth limit.
  if (resolvingSize_) return true;
  ViewSizeContext context(*this);
  int32_t rect[4];
  bool resolved = false;
  // If A names B and B names A, A sets its flag and asks for B, and B's request to A returns true
  // at once, so B works with A's present fields. The flag is cleared before the result is checked,
  // so a failure doesn't leave the view marked as busy.
  resolvingSize_ = true;
  const bool ok = USizeExpression::resolve(sizeExpression.text(), context, depth, rect, resolved);
  resolvingSize_ = false;
  if (!ok) return false;
  // An evaluation can succeed without giving a rectangle; the fields and the text then stay as
  // they are.
  if (resolved) {
    position.x = rect[0];
    position.y = rect[1];
    // The result comes as edges: 10,20,110,70 gives position 10,20, width 100 and height 50. The
    // difference is taken in 64 bits and then clamped, since two int32_t edges can lie further
    // apart than an int32_t can hold.
    width = USizeExpression::saturate(int64_t(rect[2]) - rect[0]);
    height = USizeExpression::saturate(int64_t(rect[3]) - rect[1]);
    // Once the text has become numbers it is dropped, so later calls have no expression left to
    // evaluate.
    sizeExpression.assign("");
  }
  return true;
}

// Evaluates a size text from the viewpoint of this view without storing the result in it. Views
// named in the text may still be resolved on the way, which changes their fields. The caller has
// to check the return value before it uses rect.
bool UIViewElement::evaluateSizeText(const char* text, int depth, int32_t rect[4]) {
  ViewSizeContext context(*this);
  return USizeExpression::evaluate(text, context, depth, rect);
}

// Converts position and extent to edges, clamped at the int32_t limit where the sum would
// overflow.
void UIViewElement::getRect(URect& out) const {
  out.set(position.x, position.y, uiSaturatingAdd(position.x, width),
          uiSaturatingAdd(position.y, height));
}

// Falls back on the child views when the view's own rectangle is empty: the result then encloses
// their bounds, each found the same way by recursion. With no child views, the empty rectangle
// stands.
void UIViewElement::getBounds(URect& out) const {
  getRect(out);
  if (!out.isEmpty()) return;
  std::vector<UIDescriptionElement*> views;
  if (!collectViewElements(views) || views.empty()) return;
  // The bounds of the first view are copied, not joined, because the empty rectangle from getRect
  // would otherwise pull the union towards itself. Bounds of 10,10,50,50 and 40,20,90,30 give
  // 10,10,90,50.
  bool first = true;
  for (UIDescriptionElement* view : views) {
    if (!view->isType(kUITagView)) continue;
    URect bounds;
    static_cast<UIViewElement*>(view)->getBounds(bounds);
    if (first) {
      out = bounds;
      first = false;
    } else {
      out.set(std::min(out.left, bounds.left), std::min(out.top, bounds.top),
              std::max(out.right, bounds.right), std::max(out.bottom, bounds.bottom));
    }
  }
}

// --- layout boxes and word-set views ---

namespace {

const UIWordRow kAlignStyle[] = {{"hcenter", 0x01}, {"vcenter", 0x02}, {"right", 0x04},
                                 {"bottom", 0x08},  {"hadjust", 0x10}, {"vadjust", 0x20},
                                 {nullptr, 0}};
const UIWordRow kAlternativeStyle[] = {{"resizeToChild", 0x1}, {"resizeParents", 0x2},
                                       {"alwaysActive", 0x4},  {"limitLast", 0x8}, {nullptr, 0}};
const UIWordRow kProgressStyle[] = {{"border", 0x1}, {"nodigits", 0x2}, {"animated", 0x4},
                                    {nullptr, 0}};

// Gives 0 when there is no application scheme or "margin" is no known metric, so a frame can be
// built without a scheme.
int32_t schemeMargin() {
  UScheme* scheme = UScheme::getApplicationScheme();
  const int index = UScheme::metricIndexByName("margin");
  return scheme && index >= 0 ? scheme->getMetric(index) : 0;
}

}  // namespace

// spacing starts as a copy of margin. This needs margin to be declared before spacing in the
// class, as members are initialised in the order of declaration. Both are defaults that stay
// unless the attributes hold numbers.
UIFrameElement::UIFrameElement() : margin(schemeMargin()), spacing(margin) {}

void UIFrameElement::readAttributes(const UIAttributeList& attributes) {
  UIDescriptionElement::readAttributes(attributes);
  readDecimal(attributes, "width", width);
  readDecimal(attributes, "height", height);
  readDecimal(attributes, "margin", margin);
  readDecimal(attributes, "spacing", spacing);
  attach = readAttach(attributes.getAttribute("attach"));
  // The orientation bits are masked out here and again in writeAttributes, so the "style" text can
  // neither set nor show them.
  style = UIAttributeList::parseFlagWords(attributes.getAttribute("style"), uiwords::kLayoutStyle) &
          ~kOrientation;
  title.assign(uiDisplayText(attributes.getAttribute("title")));
}

void UIFrameElement::writeAttributes(UIAttributeList& attributes) const {
  UIDescriptionElement::writeAttributes(attributes);
  attributes.setIntAttribute("width", width);
  attributes.setIntAttribute("height", height);
  attributes.setIntAttribute("margin", margin);
  attributes.setIntAttribute("spacing", spacing);
  writeAttach(attributes, attach);
  setFlagWords(attributes, "style", style & ~kOrientation, uiwords::kLayoutStyle);
  attributes.setAttribute("title", title.text());
}

void UIStyledViewElement::readAttributes(const UIAttributeList& attributes) {
  UIViewElement::readAttributes(attributes);
  // The styled views share this code; a subclass supplies its word table through styleWords and
  // its fallback through defaultStyle.
  style = UIAttributeList::parseFlagWords(attributes.getAttribute("style"), styleWords());
  // A style of 0 is replaced by the default, so where the default isn't 0, a text can't ask for a
  // view without any style bits.
  if (style == 0) style = defaultStyle();
}

void UIStyledViewElement::writeAttributes(UIAttributeList& attributes) const {
  UIViewElement::writeAttributes(attributes);
  setFlagWords(attributes, "style", style, styleWords());
}

const UIWordRow* UIAlignElement::styleWords() const { return kAlignStyle; }
const UIWordRow* UIAlternativeElement::styleWords() const { return kAlternativeStyle; }
const UIWordRow* UIProgressBarElement::styleWords() const { return kProgressStyle; }

// --- links, help buttons, editors, path selectors and separated containers ---

namespace {

const UIWordRow kTextEditorStyle[] = {{"border", 0x1}, {"wordwrap", 0x2}, {"sync-on-detach", 0x4},
                                      {"sync-on-focus", 0x8}, {nullptr, 0}};
const UIWordRow kPathSelectorStyle[] = {
    {"lable-top", 0x01},       {"allow-open-packages", 0x08}, {"hide-inactive", 0x02},
    {"path-must-exists", 0x04}, {"files-only", 0x10},         {"dirs-only", 0x20},
    {nullptr, 0}};
// "horizontal" has the value 0 and adds no bit: a horizontal container is one where 0x001 is
// clear.
const UIWordRow kSeparatedStyle[] = {
    {"horizontal", 0x000}, {"vertical", 0x001}, {"tl-max", 0x002},  {"br-max", 0x004},
    {"keep-tl", 0x008},    {"keep-br", 0x010},  {"attach-tl", 0x020}, {"update", 0x040},
    {"simple", 0x100},     {"multiple", 0x080}, {"no-touch", 0x400}, {"reset-dclick", 0x800},
    {nullptr, 0}};

}  // namespace

void UIHelpButtonElement::readAttributes(const UIAttributeList& attributes) {
  UIViewElement::readAttributes(attributes);
  locator.assign(attributes.getAttribute("locator"));
}

void UIHelpButtonElement::writeAttributes(UIAttributeList& attributes) const {
  UIViewElement::writeAttributes(attributes);
  attributes.setAttribute("locator", locator.text());
}

void UIAnchorElement::readAttributes(const UIAttributeList& attributes) {
  UIViewElement::readAttributes(attributes);
  href.assign(uiDisplayText(attributes.getAttribute("href")));
}

void UIAnchorElement::writeAttributes(UIAttributeList& attributes) const {
  UIViewElement::writeAttributes(attributes);
  attributes.setAttribute("href", href.text());
}

void UIColoredViewElement::readAttributes(const UIAttributeList& attributes) {
  UIStyledViewElement::readAttributes(attributes);
  // The old colour is owned here and freed before a new one is tried. Setting the pointer to null
  // matters when "bgcolor" is missing or no colour, as it would otherwise still point at the freed
  // object.
  delete background;
  background = nullptr;
  UColor colour;
  if (attributes.getColorAttribute("bgcolor", colour)) background = new UColor(colour);
}

void UIColoredViewElement::writeAttributes(UIAttributeList& attributes) const {
  UIStyledViewElement::writeAttributes(attributes);
  if (background) attributes.setColorAttribute("bgcolor", *background);
  else attributes.setAttribute("bgcolor", "");
}

const UIWordRow* UITextEditorElement::styleWords() const { return kTextEditorStyle; }
const UIWordRow* UIPathSelectorElement::styleWords() const { return kPathSelectorStyle; }

void UISeparatedElement::readAttributes(const UIAttributeList& attributes) {
  UIViewElement::readAttributes(attributes);
  style = UIAttributeList::parseFlagWords(attributes.getAttribute("style"), kSeparatedStyle);
  // The two minimum sizes keep their earlier values when their attributes are missing or no
  // numbers, while style and dividerBitmap are replaced.
  readDecimal(attributes, "min-topleft", minTopLeft);
  readDecimal(attributes, "min-bottomright", minBottomRight);
  dividerBitmap.assign(attributes.getAttribute("bitmap"));
}

void UISeparatedElement::writeAttributes(UIAttributeList& attributes) const {
  UIViewElement::writeAttributes(attributes);
  setFlagWords(attributes, "style", style, kSeparatedStyle);
  attributes.setAttribute("bitmap", dividerBitmap.text());
  attributes.setIntAttribute("min-topleft", minTopLeft);
  attributes.setIntAttribute("min-bottomright", minBottomRight);
}

// --- templates and controls ---

namespace {

const UIWordRow kTemplateButtons[] = {{"ok", 0x1}, {"cancel", 0x2}, {nullptr, 0}};
// Each kind is a bundle of bits, some of which have their own word in kWindowFlags: "skinstyle"
// 0x10008200 is "noframe" 0x10000000, "clientmovable" 0x8000 and "noerase" 0x200 together.
// Changing one of those bits means changing both tables.
const UIWordRow kWindowKinds[] = {{"windowstyle", 0xFF},
                                  {"panelstyle", 0xD2},
                                  {"dialogstyle", 0x400F2},
                                  {"skinstyle", 0x10008200},
                                  {nullptr, 0}};
const UIWordRow kWindowFlags[] = {
    {"noframe", 0x10000000},   {"noerase", 0x200},     {"nooffscreen", 0x10000},
    {"title", 0x40},           {"menu", 0x20},         {"sizable", 0x1},
    {"remembersize", 0x1000},  {"rememberpos", 0x2000}, {"rememberviews", 0x4000},
    {"sizegrip", 0x800},       {"transparent", 0x40000000}, {"clientmovable", 0x8000},
    {"minimize", 0x8},         {"maximize", 0x4},      {nullptr, 0}};
const UIWordRow kDisplayStyle[] = {
    {"border", 0x1},      {"no-title", 0x2},      {"title-right", 0x4}, {"hide-inactive", 0x8},
    {"led", 0x20},        {"ledmixmap", 0x40},    {"fit-string", 0x80}, {"size-display", 0x10},
    {"transparent", 0x200}, {"showdefault", 0x400}, {"double-click", 0x800},
    {"no-navigation", 0x100}, {"nodraw", 0x2000},  {"autotooltip", 0x1000}, {nullptr, 0}};
const UIWordRow kEditStyle[] = {{"immediate", 0x8000}, {"always-notify", 0x10000}, {nullptr, 0}};

}  // namespace

void UITemplateElement::readAttributes(const UIAttributeList& attributes) {
  UIViewElement::readAttributes(attributes);
  background.assign(attributes.getAttribute("background"));
  shape.assign(attributes.getAttribute("shape"));
  scheme.assign(attributes.getAttribute("scheme"));
  buttons = UIAttributeList::parseFlagWords(attributes.getAttribute("buttons"), kTemplateButtons);
  const char* style = attributes.getAttribute("style");
  // windowKind is kept beside the combined flags because it can't be recovered from them:
  // "panelstyle|sizable" gives the kind 0xD2 and the flags 0xD3, and 0xD3 is no row of
  // kWindowKinds.
  windowKind = UIAttributeList::parseEnumWord(style, kWindowKinds);
  windowFlags = windowKind | UIAttributeList::parseFlagWords(style, kWindowFlags);
  backgroundStyle =
      UIAttributeList::parseFlagWords(attributes.getAttribute("background-style"), kBackgroundStyle);
  attributes.getRectAttribute("sizelimit", sizeLimit);
  help.assign(attributes.getAttribute("help"));
}

void UITemplateElement::writeAttributes(UIAttributeList& attributes) const {
  UIViewElement::writeAttributes(attributes);
  attributes.setAttribute("background", background.text());
  attributes.setAttribute("shape", shape.text());
  attributes.setAttribute("scheme", scheme.text());
  setFlagWords(attributes, "buttons", buttons, kTemplateButtons);
  // Flags that belong to the kind come out as words too: 0xD2 contains 0x40, so a plain panel is
  // written as "panelstyle|title". Reading that gives 0xD2 again, since OR doesn't mind a repeated
  // bit.
  writeKindAndFlags(attributes, "style", UIAttributeList::writeEnumWord(windowKind, kWindowKinds),
                    windowFlags, kWindowFlags);
  setFlagWords(attributes, "background-style", backgroundStyle, kBackgroundStyle);
  // Just large enough: four numbers of up to 11 characters, three commas and the closing zero make
  // 48.
  char limit[48];
  snprintf(limit, sizeof limit, "%d,%d,%d,%d", sizeLimit.left, sizeLimit.top, sizeLimit.right,
           sizeLimit.bottom);
  attributes.setAttribute("sizelimit", limit);
  attributes.setAttribute("help", help.text());
}

UIControlElement::~UIControlElement() { delete kept_; }

void UIControlElement::readAttributes(const UIAttributeList& attributes) {
  UIViewElement::readAttributes(attributes);
  delete kept_;
  // The whole list is copied, not only what the view has fields for, because the getters below
  // look up the control's other attributes by name. The copy is owned here and replaces the one
  // from an earlier read.
  kept_ = attributes.clone();
}

void UIControlElement::writeAttributes(UIAttributeList& attributes) const {
  // The kept attributes go in first and the view's fields after them, so a field changed since the
  // read is written with its new value.
  if (kept_) attributes.addAttributes(*kept_);
  UIViewElement::writeAttributes(attributes);
  if (!attributes.getAttribute("class")) attributes.setAttribute("class", "");
}

// Complete means that attributes were read and "class" was among them; its text isn't looked at.
bool UIControlElement::isComplete() const { return kept_ && kept_->getAttribute("class"); }

// Doesn't return null: a missing attribute and a control that hasn't been read both give "". The
// getters below depend on this, as they test the first character without a null check.
const char* UIControlElement::getAttribute(const char* name) const {
  const char* value = kept_ ? kept_->getAttribute(name) : nullptr;
  return value ? value : "";
}

bool UIControlElement::copyAttribute(const char* name, CmTextBase& out) const {
  out.assign(getAttribute(name));
  return !out.isEmpty();
}

// Leaves out alone when the attribute is missing or empty, so a caller's default survives.
// getDisplayStyle differs: it sets out to 0 before it returns false.
bool UIControlElement::getJustification(int32_t& out) const {
  const char* text = getAttribute("just");
  if (!*text) return false;
  out = UIAttributeList::parseJustification(text, 0);
  return true;
}

bool UIControlElement::getDisplayStyle(int32_t& out) const {
  const char* text = getAttribute("style");
  out = 0;
  if (!*text) return false;
  out = UIAttributeList::parseFlagWords(text, kDisplayStyle);
  return true;
}

bool UIControlElement::getEditStyle(int32_t& out) const {
  if (!getDisplayStyle(out)) return false;
  // Adds the edit words from the same text. Their bits 0x8000 and 0x10000 lie above those of
  // kDisplayStyle, so nothing collides: "led|immediate" gives 0x20 | 0x8000 = 0x8020.
  out |= UIAttributeList::parseFlagWords(getAttribute("style"), kEditStyle);
  return true;
}

// --- value controls ---

namespace {

// The kinds are the numbers 0 to 9, not bits, and take the low byte of the style. kSwitchFlags
// starts at 0x100, so both fit in one value: "onoff|immediate" is 0x101.
const UIWordRow kSwitchKind[] = {{"push", 0},       {"onoff", 1},   {"on", 2},     {"off", 3},
                                 {"multiple", 8},   {"menu", 5},    {"commandmenu", 6},
                                 {"repeat", 7},     {"button", 4},  {"notify", 9}, {nullptr, 0}};
// "clickthrough" and "edit" are two words for the same bit, 0x2000, so the style value can't tell
// which of them was used.
const UIWordRow kSwitchFlags[] = {
    {"immediate", 0x100}, {"rollover", 0x400},  {"nodraw", 0x800},    {"modifiedclick", 0x1000},
    {"clickthrough", 0x2000}, {"shaped", 0x4000}, {"scheme", 0x8000}, {"action", 0x10000},
    {"toggle", 0x20000},  {"edit", 0x2000},     {nullptr, 0}};
const UIWordRow kControlJustification[] = {{"left", 0x1},    {"right", 0x2}, {"top", 0x10},
                                           {"bottom", 0x20}, {"wordwrap", 0x40}, {nullptr, 0}};
const UIWordRow kCheckBoxKind[] = {{"cross", 1}, {nullptr, 0}};
const UIWordRow kCheckBoxFlags[] = {{"radio", 0x2}, {"usefont", 0x4}, {"push", 0x8}, {nullptr, 0}};
const UIWordRow kRadioAlign[] = {{"vert", 1}, {"horiz", 2}, {nullptr, 0}};
const UIWordRow kRadioFlags[] = {{"respectValue", 0x1}, {nullptr, 0}};
const UIWordRow kScrollOrientation[] = {{"horizontal", 0}, {"vertical", 1}, {nullptr, 0}};
// Orientations are bits here, not numbers. Two of them, 0x4 and 0x20, also have words in
// kSliderOptions.
const UIWordRow kSliderOrientation[] = {
    {"horizontal", 0x8}, {"vertical", 0x1}, {"vertical-small", 0x2}, {"horizontal-small", 0x10},
    {"vertical-small-reversed", 0x4}, {"horizontal-small-reversed", 0x20}, {nullptr, 0}};
const UIWordRow kSliderOptions[] = {
    {"no-reverse", 0x40},  {"jump", 0x80},      {"touch", 0x100},   {"ramp", 0x200},
    {"border", 0x400},     {"popup", 0x800},    {"volume", 0x1000}, {"mousetransparent", 0x2000},
    {"verticalsmallreverse", 0x4},      {"horizontalsmallreverse", 0x20},
    {"lightstriplinear", 0x8000},       {"lightstriplinearmax", 0x10000},
    {"lightstripbilinear", 0x20000},    {"scale", 0x40000},  {"tiled", 0x80000},
    {"segments", 0x100000}, {"showvalue", 0x200000}, {"split", 0x400000},
    {"split-centered", 0x800000}, {"split-reversed", 0x1000000}, {nullptr, 0}};
const UIWordRow kKnobModes[] = {
    {"circular", 0}, {"relativ-circular", 1}, {"linear", 2}, {nullptr, 0}};
const UIWordRow kKnobFlags[] = {{"popup-slider", 0x200}, {"rotate-handle", 0x1000},
                                {"alphaDial", 0x400},    {"showvalue", 0x2000}, {nullptr, 0}};
const UIWordRow kUpDownFlags[] = {{"updown", 0x1}, {"leftright", 0x2}, {"up", 0x4},
                                  {"down", 0x8},   {"left", 0x10},     {"right", 0x20},
                                  {"transparent", 0x40}, {"repeat", 0x80}, {nullptr, 0}};

}  // namespace

// events[i] belongs to the name at index i, so the order here fixes which event a stored text is
// for. With fewer names than kEventCount, the remaining entries would be null pointers used as
// attribute names.
const char* const UISwitchElement::kEventNames[kEventCount] = {
    "onMouseover", "onMouseout", "onMousedown", "onMouseup", "onSwitchon", "onSwitchoff"};

void UISwitchElement::readAttributes(const UIAttributeList& attributes) {
  UIViewElement::readAttributes(attributes);
  // Without "style", the value set earlier stays; a text that is present replaces kind and flags
  // together.
  if (const char* text = attributes.getAttribute("style"))
    style = UIAttributeList::parseEnumWord(text, kSwitchKind) |
            UIAttributeList::parseFlagWords(text, kSwitchFlags);
  const char* just = attributes.getAttribute("just");
  // "center" is compared by hand because its value is 0, the absence of all the bits in the table,
  // and so it has no row.
  justification = just && strcmp(just, "center") == 0
                      ? 0
                      : UIAttributeList::parseFlagWords(just, kControlJustification);
  bitmap.assign(attributes.getAttribute("bitmap"));
  icon.assign(attributes.getAttribute("icon"));
  blink.assign(attributes.getAttribute("blink"));
  for (int i = 0; i < kEventCount; ++i) events[i].assign(attributes.getAttribute(kEventNames[i]));
  attributes.getPointAttribute("offset", offset);
}

void UISwitchElement::writeAttributes(UIAttributeList& attributes) const {
  UIViewElement::writeAttributes(attributes);
  // Splits the style at the low byte: 0x101 gives the kind word "onoff" from 0x01 and then
  // "immediate" from 0x100.
  writeKindAndFlags(attributes, "style", UIAttributeList::writeEnumWord(style & 0xFF, kSwitchKind),
                    style & ~0xFF, kSwitchFlags);
  setFlagWords(attributes, "just", justification, kControlJustification);
  attributes.setAttribute("bitmap", bitmap.text());
  attributes.setAttribute("icon", icon.text());
  attributes.setAttribute("blink", blink.text());
  // An event whose text pointer is null is written as an empty string.
  for (int i = 0; i < kEventCount; ++i)
    attributes.setAttribute(kEventNames[i], events[i].text() ? events[i].text() : "");
  writeOffset(attributes, offset);
}

void UICheckBoxElement::readAttributes(const UIAttributeList& attributes) {
  UIViewElement::readAttributes(attributes);
  // "cross" is bit 0x1 and the flags begin at 0x2, so "cross|radio" reads as 0x3.
  if (const char* text = attributes.getAttribute("style"))
    style = UIAttributeList::parseEnumWord(text, kCheckBoxKind) |
            UIAttributeList::parseFlagWords(text, kCheckBoxFlags);
  bitmap.assign(attributes.getAttribute("bitmap"));
}

void UICheckBoxElement::writeAttributes(UIAttributeList& attributes) const {
  UIViewElement::writeAttributes(attributes);
  // As there is just one kind word, testing its bit is enough to pick it. The same bit is masked
  // out of the flags to keep the two halves apart.
  writeKindAndFlags(attributes, "style", (style & 0x1) ? "cross" : "", style & ~0x1,
                    kCheckBoxFlags);
  attributes.setAttribute("bitmap", bitmap.text());
}

void UIRadioGroupElement::readAttributes(const UIAttributeList& attributes) {
  UIViewElement::readAttributes(attributes);
  alignment = UIAttributeList::parseEnumWord(attributes.getAttribute("align"), kRadioAlign);
  style = UIAttributeList::parseFlagWords(attributes.getAttribute("style"), kRadioFlags);
  bitmaps.assign(attributes.getAttribute("bitmaps"));
  readDecimal(attributes, "spacing", spacing);
}

void UIRadioGroupElement::writeAttributes(UIAttributeList& attributes) const {
  UIViewElement::writeAttributes(attributes);
  attributes.setAttribute("align", UIAttributeList::writeEnumWord(alignment, kRadioAlign));
  setFlagWords(attributes, "style", style, kRadioFlags);
  attributes.setAttribute("bitmaps", bitmaps.text());
  attributes.setIntAttribute("spacing", spacing);
}

void UIScrollBarElement::readAttributes(const UIAttributeList& attributes) {
  UIViewElement::readAttributes(attributes);
  style = UIAttributeList::parseEnumWord(attributes.getAttribute("style"), kScrollOrientation);
  bitmaps.assign(attributes.getAttribute("bitmaps"));
}

void UIScrollBarElement::writeAttributes(UIAttributeList& attributes) const {
  UIViewElement::writeAttributes(attributes);
  attributes.setAttribute("style", UIAttributeList::writeEnumWord(style, kScrollOrientation));
  attributes.setAttribute("bitmaps", bitmaps.text());
}

void UISliderElement::readAttributes(const UIAttributeList& attributes) {
  UIViewElement::readAttributes(attributes);
  const char* text = attributes.getAttribute("style");
  // Both tables are read as flag words over the same text, so an orientation and options combine:
  // "horizontal|tiled" gives 0x8 | 0x80000 = 0x80008.
  style = UIAttributeList::parseFlagWords(text, kSliderOrientation) |
          UIAttributeList::parseFlagWords(text, kSliderOptions);
  handle.assign(attributes.getAttribute("handle"));
  background.assign(attributes.getAttribute("background"));
  bitmap.assign(attributes.getAttribute("bitmap"));
  attributes.getPointAttribute("offset", offset);
  attributes.getColorAttribute("stripcolor", stripColor);
}

void UISliderElement::writeAttributes(UIAttributeList& attributes) const {
  UIViewElement::writeAttributes(attributes);
  CmText orientation;
  UIAttributeList::writeFlagWords(style, kSliderOrientation, orientation);
  // The orientation words take the place of the kind word. Bits 0x4 and 0x20 are in both tables
  // and come out under both spellings: 0x4 gives "vertical-small-reversed|verticalsmallreverse",
  // which reads back as 0x4.
  writeKindAndFlags(attributes, "style", orientation.text() ? orientation.text() : "",
                    style, kSliderOptions);
  attributes.setAttribute("handle", handle.text());
  attributes.setAttribute("background", background.text());
  writeOffset(attributes, offset);
  attributes.setColorAttribute("stripcolor", stripColor);
}

void UIKnobElement::readAttributes(const UIAttributeList& attributes) {
  UIViewElement::readAttributes(attributes);
  // setKnobMode is called only when the attribute is there, so its absence leaves the mode alone.
  if (const char* mode = attributes.getAttribute("knobmode"))
    setKnobMode(UIAttributeList::parseEnumWord(mode, kKnobModes));
  bitmap.assign(attributes.getAttribute("bitmap"));
  // A bitmap takes precedence: when one is named, handle, background and offset aren't read and
  // keep their earlier values.
  if (bitmap.isEmpty()) {
    handle.assign(attributes.getAttribute("handle"));
    background.assign(attributes.getAttribute("background"));
    attributes.getPointAttribute("offset", offset);
  }
  style = UIAttributeList::parseFlagWords(attributes.getAttribute("style"), kKnobFlags);
}

void UIKnobElement::writeAttributes(UIAttributeList& attributes) const {
  UIViewElement::writeAttributes(attributes);
  attributes.setAttribute("bitmap", bitmap.text());
  attributes.setAttribute("handle", handle.text());
  attributes.setAttribute("background", background.text());
  writeOffset(attributes, offset);
  setFlagWords(attributes, "style", style, kKnobFlags);
}

void UIUpDownBoxElement::readAttributes(const UIAttributeList& attributes) {
  UIViewElement::readAttributes(attributes);
  style = UIAttributeList::parseFlagWords(attributes.getAttribute("style"), kUpDownFlags);
}

void UIUpDownBoxElement::writeAttributes(UIAttributeList& attributes) const {
  UIViewElement::writeAttributes(attributes);
  setFlagWords(attributes, "style", style, kUpDownFlags);
}

// --- text displays ---

namespace {

// Words common to the text displays, with bits up to 0x2000. The class tables below reuse the bits
// from 0x8000 up for different things: 0x8000 is "immediate" in kEditWords, "no-updown" in
// kValueBoxWords, "nodropdown" in kOptMenuWords and "rotate-90" in kRotation. Those bits of a
// style can therefore be understood only with the table of its own class.
const UIWordRow kTextStyle[] = {
    {"border", 0x1},      {"no-title", 0x2},      {"title-right", 0x4}, {"hide-inactive", 0x8},
    {"led", 0x20},        {"ledmixmap", 0x40},    {"fit-string", 0x80}, {"size-display", 0x10},
    {"transparent", 0x200}, {"showdefault", 0x400}, {"double-click", 0x800},
    {"no-navigation", 0x100}, {"nodraw", 0x2000},  {"autotooltip", 0x1000}, {nullptr, 0}};
const UIWordRow kEditWords[] = {{"immediate", 0x8000}, {"always-notify", 0x10000}, {nullptr, 0}};
const UIWordRow kValueBoxWords[] = {
    {"no-updown", 0x8000},         {"popup-slider", 0x10000}, {"popup-verti-slider", 0x20000},
    {"horiz-valuebar", 0x80000},   {"bilinear", 0x100000},   {"no-slider", 0x40000},
    {"close-on-return-escape", 0x200000}, {"close-after-change", 0x400000}, {nullptr, 0}};
const UIWordRow kOptMenuWords[] = {
    {"transparent", 0x200},  {"nodropdown", 0x8000}, {"commandmenu", 0x20000},
    {"popdown", 0x10000},    {"menubreak", 0x80000}, {"popupselect", 0x100000},
    {"rollover", 0x200000},  {"invisible", 0x400000}, {"hidefirst", 0x800000}, {nullptr, 0}};
const UIWordRow kRotation[] = {{"rotate-90", 0x8000},   {"rotate-180", 0x10000},
                               {"rotate-270", 0x20000}, {"rotate-360", 0x40000}, {nullptr, 0}};
// Has to cover each value in kRotation; a rotation bit missing here would not reach the writer.
constexpr int32_t kRotationMask = 0x8000 | 0x10000 | 0x20000 | 0x40000;

}  // namespace

UITextElement::~UITextElement() {
  // The brush is reference counted, so it is released and not deleted.
  if (background) background->release();
}

void UITextElement::readAttributes(const UIAttributeList& attributes) {
  UIViewElement::readAttributes(attributes);
  const char* styleText = attributes.getAttribute("style");
  style = UIAttributeList::parseFlagWords(styleText, kTextStyle);
  // A subclass adds its words through ownStyleWords, where null means that it has none. The same
  // text is parsed once per table and the bits are joined.
  if (const UIWordRow* own = ownStyleWords()) style |= UIAttributeList::parseFlagWords(styleText, own);
  const char* just = attributes.getAttribute("just");
  // A missing attribute gives the class's default, and only an explicit "center" gives 0. The last
  // test assigns and checks in one step, so a text without a known word ends up with the default
  // too.
  if (!just) justification = defaultJustification();
  else if (strcmp(just, "center") == 0) justification = 0;
  else if (!(justification = UIAttributeList::parseFlagWords(just, kControlJustification)))
    justification = defaultJustification();
  // Released and set to null before the new colour is tried, so a missing "bgcolor" leaves no
  // brush instead of a pointer to a released one.
  if (background) background->release();
  background = nullptr;
  UColor colour;
  if (attributes.getColorAttribute("bgcolor", colour)) background = new UBrush(colour);
  readDecimal(attributes, "displaywidth", displayWidth);
  units.assign(attributes.getAttribute("units"));
}

void UITextElement::writeAttributes(UIAttributeList& attributes) const {
  UIViewElement::writeAttributes(attributes);
  CmText words;
  UIAttributeList::writeFlagWords(style, kTextStyle, words);
  // The common words are passed in place of a kind word, which puts a bar between them and the
  // class's words only when both exist: an edit with style 0x8001 gives "border|immediate".
  if (const UIWordRow* own = ownStyleWords())
    writeKindAndFlags(attributes, "style", words.text() ? words.text() : "", style, own);
  else
    attributes.setAttribute("style", words.text() ? words.text() : "");
  // The order of the tests matters. The default is written as an empty text, which the reader
  // turns into the default again. A 0 that isn't the default has to be spelled "center", because
  // an empty text would be read as the default.
  if (justification == defaultJustification()) attributes.setAttribute("just", "");
  else if (justification == 0) attributes.setAttribute("just", "center");
  else setFlagWords(attributes, "just", justification, kControlJustification);
  if (background) attributes.setColorAttribute("bgcolor", background->getColor());
  else attributes.setAttribute("bgcolor", "");
  attributes.setIntAttribute("displaywidth", displayWidth);
  attributes.setAttribute("units", units.text());
}

const UIWordRow* UIEditElement::ownStyleWords() const { return kEditWords; }
const UIWordRow* UIValueBoxElement::ownStyleWords() const { return kValueBoxWords; }
const UIWordRow* UIOptMenuElement::ownStyleWords() const { return kOptMenuWords; }

void UIOptMenuElement::readAttributes(const UIAttributeList& attributes) {
  UITextElement::readAttributes(attributes);
  const char* styleText = attributes.getAttribute("style");
  // Popping down is the default, so the flag is added unless the text mentions "popdown". The
  // "nopopdown" that writeAttributes adds prevents this: strstr finds "popdown" inside it. The
  // step has to follow the base class read, which assigns style afresh.
  if (!styleText || !strstr(styleText, "popdown")) style |= kPopDown;
  int32_t v[4];
  // The text gives a position and an extent while popupRect stores edges: 5,5,100,80 becomes
  // 5,5,105,85. If the four numbers can't be read, the rectangle is cleared.
  if (uiParseNumbers(attributes.getAttribute("popup-size"), 4, v))
    popupRect.set(v[0], v[1], uiSaturatingAdd(v[0], v[2]), uiSaturatingAdd(v[1], v[3]));
  else
    popupRect.set(0, 0, 0, 0);
}

void UIOptMenuElement::writeAttributes(UIAttributeList& attributes) const {
  UITextElement::writeAttributes(attributes);
  // Without it, the reader's default would turn the flag back on.
  if (!(style & kPopDown)) attributes.appendToAttribute("style", "nopopdown", '|');
  char text[64];
  // Goes back from edges to an extent, so 5,5,105,85 is written as "5,5,100,80". Widening before
  // the subtraction and clamping after it keeps distant edges from overflowing.
  snprintf(text, sizeof text, "%d,%d,%d,%d", popupRect.left, popupRect.top,
           USizeExpression::saturate(int64_t(popupRect.right) - popupRect.left),
           USizeExpression::saturate(int64_t(popupRect.bottom) - popupRect.top));
  attributes.setAttribute("popup-size", text);
}

void UIBitmapTextElement::readAttributes(const UIAttributeList& attributes) {
  UITextElement::readAttributes(attributes);
  // The rotation is a choice of one, so it is read as an enum word. It is added after the base
  // class read, which assigns style and would otherwise wipe it out.
  style |= UIAttributeList::parseEnumWord(attributes.getAttribute("style"), kRotation);
  bitmapFont.assign(attributes.getAttribute("bitmapfont"));
}

void UIBitmapTextElement::writeAttributes(UIAttributeList& attributes) const {
  UITextElement::writeAttributes(attributes);
  // The mask leaves only the rotation bits, as a single word is looked up by its value: 0x10001 as
  // a whole matches no row, while 0x10000 gives "rotate-180". An empty word means that there is
  // nothing to append.
  const char* word = UIAttributeList::writeEnumWord(style & kRotationMask, kRotation);
  if (*word) attributes.appendToAttribute("style", word, '|');
  attributes.setAttribute("bitmapfont", bitmapFont.text());
}

// --- logic elements ---

void UIVariantElement::readAttributes(const UIAttributeList& attributes) {
  // The condition serves as the element's name, and the base class isn't called, so it is the only
  // attribute read here.
  name_.assign(attributes.getAttribute("condition"));
}

void UIVariantElement::writeAttributes(UIAttributeList& attributes) const {
  attributes.setAttribute("condition", name_.text());
}

void UIPropertyElement::readAttributes(const UIAttributeList& attributes) {
  name_.assign(attributes.getAttribute("name"));
  data_.assign(attributes.getAttribute("value"));
}

void UIPropertyElement::writeAttributes(UIAttributeList& attributes) const {
  attributes.setAttribute("name", name_.text());
  attributes.setAttribute("value", data_.text());
}

void UIForElement::readAttributes(const UIAttributeList& attributes) {
  // The loop variable is stored as the element's name. A missing "step" becomes 1, which lets
  // passCount work without it.
  name_.assign(attributes.getAttribute("variable"));
  attributes.getPointAttribute("range", range);
  attributes.getPointAttribute("offset", offset);
  step = attributes.getIntAttribute("step", 1);
  condition.assign(attributes.getAttribute("condition"));
  style = UIAttributeList::parseFlagWords(attributes.getAttribute("style"), kForStyle);
}

void UIForElement::writeAttributes(UIAttributeList& attributes) const {
  // Used for both pairs in turn. Two numbers of up to 11 characters, a comma and the closing zero
  // need 24 of the 32 bytes.
  char text[32];
  attributes.setAttribute("variable", name_.text());
  snprintf(text, sizeof text, "%d,%d", int(range.x), int(range.y));
  attributes.setAttribute("range", text);
  snprintf(text, sizeof text, "%d,%d", int(offset.x), int(offset.y));
  attributes.setAttribute("offset", text);
  attributes.setIntAttribute("step", step);
  attributes.setAttribute("condition", condition.text());
}

// Counts the passes with both ends included and the direction ignored: range 0,9 with step 2 gives
// (9 + 1) / 2 = 5, and 9,0 gives the same. A step of zero or less gives 0, which also keeps the
// division from failing on zero. The work is done in 64 bits because the span between two far ends
// may not fit in 32.
int64_t UIForElement::passCount() const {
  if (step <= 0) return 0;
  int64_t span = int64_t(range.y) - range.x;
  if (span < 0) span = -span;
  return (span + 1) / step;
}

void UISetElement::readAttributes(const UIAttributeList& attributes) {
  // As in UIVariantElement, the condition is stored as the element's name.
  name_.assign(attributes.getAttribute("condition"));
}

void UISetElement::writeAttributes(UIAttributeList& attributes) const {
  attributes.setAttribute("condition", name_.text());
}

void UIMutableElement::readAttributes(const UIAttributeList& attributes) {
  UIDescriptionElement::readAttributes(attributes);
  variables.assign(attributes.getAttribute("variable"));
  settings.assign(attributes.getAttribute("setting"));
}

void UIMutableElement::writeAttributes(UIAttributeList& attributes) const {
  UIDescriptionElement::writeAttributes(attributes);
  attributes.setAttribute("variable", variables.text());
  attributes.setAttribute("setting", settings.text());
}

// --- columns ---

void UIColumnsElement::readAttributes(const UIAttributeList& attributes) {
  UIDescriptionElement::readAttributes(attributes);
  style = UIAttributeList::parseFlagWords(attributes.getAttribute("style"), kColumnsStyle);
  autosave.assign(attributes.getAttribute("autosave"));
}

void UIColumnsElement::writeAttributes(UIAttributeList& attributes) const {
  UIDescriptionElement::writeAttributes(attributes);
  setFlagWords(attributes, "style", style, kColumnsStyle);
  // An empty "autosave" isn't set at all, unlike "style", which is written in either case.
  if (!autosave.isEmpty()) attributes.setAttribute("autosave", autosave.text());
}

void UIColumnElement::readAttributes(const UIAttributeList& attributes) {
  UIDescriptionElement::readAttributes(attributes);
  title.assign(uiDisplayText(attributes.getAttribute("title")));
  readDecimal(attributes, "width", width);
  readDecimal(attributes, "minwidth", minWidth);
  tip.assign(uiDisplayText(attributes.getAttribute("tip")));
  const char* styleText = attributes.getAttribute("style");
  // Kind and flags share one value: "text|edit" gives 0x1 | 0x10000 = 0x10001. It has to be
  // complete before the kBitmapKind test further down.
  style = UIAttributeList::parseEnumWord(styleText, kColumnKind) |
          UIAttributeList::parseFlagWords(styleText, kColumnFlags);
  justification = UIAttributeList::parseJustification(attributes.getAttribute("just"), 1);
  // Uses the table of the whole column set, so a column's disable bits have the same meaning as
  // the bits in UIColumnsElement's style.
  disable = UIAttributeList::parseFlagWords(attributes.getAttribute("disable"), kColumnsStyle);
  // "bitmap" is read only for a bitmap column; with other kinds data_ keeps what it held. The
  // writer applies the same test.
  if (style & kBitmapKind) data_.assign(attributes.getAttribute("bitmap"));
}

void UIColumnElement::writeAttributes(UIAttributeList& attributes) const {
  UIDescriptionElement::writeAttributes(attributes);
  attributes.setAttribute("title", title.text());
  CmText just;
  UIAttributeList::writeJustification(justification, just);
  attributes.setAttribute("just", just.text());
  attributes.setIntAttribute("width", width);
  attributes.setIntAttribute("minwidth", minWidth);
  attributes.setAttribute("tip", tip.text());
  // The low 16 bits pick the kind word and the flag words are appended behind a bar: 0x10001 gives
  // "text" and then "text|edit".
  attributes.setAttribute("style", UIAttributeList::writeEnumWord(style & 0xFFFF, kColumnKind));
  CmText flags;
  UIAttributeList::writeFlagWords(style, kColumnFlags, flags);
  attributes.appendToAttribute("style", flags.text(), '|');
  if (style & kBitmapKind) attributes.setAttribute("bitmap", data_.text());
  setFlagWords(attributes, "disable", disable, kColumnsStyle);
}
