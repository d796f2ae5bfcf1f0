/*
 * Builds, edits and searches the tree of elements that holds a skin description. A tag is turned
 * into a type id by typeOfTag, the id selects a row of kTags, and that row's function makes the
 * element, which then reads its attributes. An element owns its children as raw pointers and
 * destroys them with itself, so a child taken out of the tree belongs to whoever took it. Name
 * order as defined by compareNames ties insertion to lookup: findChildSorted relies on children
 * kept in that order. The options, evaluator, hooks and preset loader are process-wide variables,
 * read here without any lock.
 */
#include "framework/skin/description/Element.h"

#include <algorithm>
#include <iterator>
#include <cstring>

#include "framework/base/ModalSeam.h"
#include "framework/skin/description/Elements.h"

namespace {

// 0x1D is 0x01 + 0x04 + 0x08 + 0x10, so at start every option is on except kUIKeepComments (0x02).
int32_t gOptions = 0x1D;
UIConditionEvaluator* gEvaluator = nullptr;
UITranslationHooks gTranslationHooks;

// Gives each class a plain function with one common signature, so that its address fits in the
// table; T needs a default constructor.
template <class T>
UIDescriptionElement* make() {
  return new T;
}

struct TagRow {
  const char* tag;
  // Null for a tag that is known by name but has no element class; createElement then answers
  // null.
  UIDescriptionElement* (*create)();
};

// The row number is the type id, so the order must match UITagType and the Id argument of each
// UIElementOf class. For example "image" stands in row 68, and UIImageElement passes 68. A row
// added or moved in the middle would make createElement return the wrong class for every later id.
const TagRow kTags[kUITagCount] = {
    {"unknown", &make<UIDescriptionElement>},
    {"comment", &make<UICommentElement>},
    {"skin", &make<UISkinElement>},
    {"header", &make<UIHeaderElement>},
    {"info", &make<UIInfoElement>},
    {"include", &make<UIIncludeElement>},
    {"resources", &make<UIResourcesElement>},
    {"res", &make<UIResElement>},
    {"bitmap", &make<UIBitmapElement>},
    {"filmstrip", &make<UIFilmStripElement>},
    {"dbitmap", &make<UIDBitmapElement>},
    {"themebitmap", &make<UIThemeBitmapElement>},
    {"collection", &make<UICollectionElement>},
    {"section", &make<UISectionElement>},
    {"cursor", &make<UICursorElement>},
    {"animation", &make<UIAnimationElement>},
    {"fontresource", nullptr},
    {"bitmapfont", &make<UIBitmapFontElement>},
    {"shape", &make<UIShapeElement>},
    {"area", &make<UIAreaElement>},
    {"preset", &make<UIPresetElement>},
    {"scheme", &make<UISchemeElement>},
    {"color", &make<UIColorElement>},
    {"size", &make<UISizeElement>},
    {"brush", nullptr},
    {"pen", nullptr},
    {"translations", &make<UITranslationsElement>},
    {"scripts", &make<UIScriptsElement>},
    {"script", &make<UIScriptElement>},
    {"definitions", &make<UIDefinitionsElement>},
    {"define", &make<UIDefineElement>},
    {"customsettings", &make<UICustomSettingsElement>},
    {"customitem", &make<UICustomItemElement>},
    {"customgroup", &make<UICustomGroupElement>},
    {"templates", &make<UITemplatesElement>},
    {"frame", &make<UIFrameElement>},
    {"row", &make<UIRowElement>},
    {"col", &make<UIColElement>},
    {"font", &make<UIFontElement>},
    {"variant", &make<UIVariantElement>},
    {"controller", &make<UIControllerElement>},
    {"separated", &make<UISeparatedElement>},
    {"property", &make<UIPropertyElement>},
    {"for", &make<UIForElement>},
    {"set", &make<UISetElement>},
    {"mutable", &make<UIMutableElement>},
    {"view", &make<UIViewElement>},
    {"template", &make<UITemplateElement>},
    {"control", &make<UIControlElement>},
    {"align", &make<UIAlignElement>},
    {"alternative", &make<UIAlternativeElement>},
    {"button", &make<UIButtonElement>},
    {"helpbutton", &make<UIHelpButtonElement>},
    {"switch", &make<UISwitchElement>},
    {"checkbox", &make<UICheckBoxElement>},
    {"radiobutton", &make<UIRadioButtonElement>},
    {"radiogroup", &make<UIRadioGroupElement>},
    {"scrollbar", &make<UIScrollBarElement>},
    {"slider", &make<UISliderElement>},
    {"knob", &make<UIKnobElement>},
    {"text", &make<UITextElement>},
    {"edit", &make<UIEditElement>},
    {"valuebox", &make<UIValueBoxElement>},
    {"rationalbox", &make<UIRationalBoxElement>},
    {"updownbox", &make<UIUpDownBoxElement>},
    {"optmenu", &make<UIOptMenuElement>},
    {"opttoggle", &make<UIOptToggleElement>},
    {"bitmaptext", &make<UIBitmapTextElement>},
    {"image", &make<UIImageElement>},
    {"label", &make<UILabelElement>},
    {"textview", &make<UITextViewElement>},
    {"expandable", &make<UIExpandableElement>},
    {"rowcol", &make<UIRowColElement>},
    {"rack", &make<UIRackElement>},
    {"bitmapscale", &make<UIBitmapScaleElement>},
    {"bitmapdisplay", &make<UIBitmapDisplayElement>},
    {"decor", &make<UIDecorElement>},
    {"multipane", &make<UIMultiPaneElement>},
    {"listbox", &make<UIListBoxElement>},
    {"progressbar", &make<UIProgressBarElement>},
    {"bitmapradiobutton", &make<UIBitmapRadioButtonElement>},
    {"graphics", &make<UIGraphicsElement>},
    {"a", &make<UIAnchorElement>},
    {"customview", &make<UICustomViewElement>},
    {"scrolldisplay", &make<UIScrollDisplayElement>},
    {"texteditor", &make<UITextEditorElement>},
    {"pathselector", &make<UIPathSelectorElement>},
    {"matrix", &make<UIMatrixElement>},
    {"columns", &make<UIColumnsElement>},
    {"column", &make<UIColumnElement>},
    {"extensible", &make<UIExtensibleElement>},
    {"sizehandle", &make<UISizeHandleElement>},
    {"hoverpad", &make<UIHoverPadElement>},
};

// Names in the default text order, an empty name first (whether it has a buffer or not).
int compareNames(const CmText& name, const char* other) {
  const char* a = name.text();
  const char* b = other ? other : "";
  // Two empty names give 0, an empty one against "a" gives 0 - 1 = -1, and the reverse gives 1.
  // Only two non-empty names reach the text comparison.
  if (!*a || !*b) return int(*a != 0) - int(*b != 0);
  return name.compare(b, kCaseDefault);
}

}  // namespace

int32_t getUISkinOptions() { return gOptions; }
void setUISkinOptions(int32_t options) { gOptions = options; }

UIConditionEvaluator* UIConditionEvaluator::getInstalled() { return gEvaluator; }
// Only the pointer is kept, so the evaluator must outlive its installation or be uninstalled with
// null first.
void UIConditionEvaluator::install(UIConditionEvaluator* evaluator) { gEvaluator = evaluator; }

void setUITranslationHooks(const UITranslationHooks& hooks) { gTranslationHooks = hooks; }

namespace {
UIPresetLoader gPresetLoader = nullptr;
}  // namespace

void setUIPresetLoader(UIPresetLoader loader) { gPresetLoader = loader; }
UIPresetLoader getUIPresetLoader() { return gPresetLoader; }
const UITranslationHooks& getUITranslationHooks() { return gTranslationHooks; }

const char* uiDisplayText(const char* text) {
  // With translation off the caller gets its own pointer back, as it does when the lookup finds
  // nothing, so the result may share the argument's lifetime.
  if (!text || !(gOptions & kUITranslateTexts)) return text;
  const char* translated = translateText(text);
  return translated ? translated : text;
}

// --- tag table ---

const char* tagOfType(int typeId) {
  return typeId >= 0 && typeId < kUITagCount ? kTags[typeId].tag : nullptr;
}

// Binary search over ids sorted by tag. The match is case-sensitive, and a tag without a class,
// such as "brush", still yields its id (24).
int typeOfTag(const char* tag) {
  if (!tag) return -1;
  // The ids in tag order, made once (tags are unique, so the match is the table's row).
  static const std::vector<int> byTag = [] {
    std::vector<int> ids(kUITagCount);
    for (int i = 0; i < kUITagCount; ++i) ids[size_t(i)] = i;
    std::sort(ids.begin(), ids.end(), [](int a, int b) { return strcmp(kTags[a].tag, kTags[b].tag) < 0; });
    return ids;
  }();
  auto it = std::lower_bound(byTag.begin(), byTag.end(), tag,
                             [](int id, const char* t) { return strcmp(kTags[id].tag, t) < 0; });
  // lower_bound only finds the first tag not less than the wanted one, so equality must be checked
  // before the id is taken.
  return it != byTag.end() && strcmp(kTags[*it].tag, tag) == 0 ? *it : -1;
}

UIDescriptionElement* createElement(int typeId) {
  // The range test comes first because the -1 of an unknown tag arrives here as an ordinary id.
  if (typeId < 0 || typeId >= kUITagCount || !kTags[typeId].create) return nullptr;
  return kTags[typeId].create();
}

// The new element belongs to the caller and has no parent yet. Null is returned for an unknown tag
// or one without a class, and the attributes are then not read.
UIDescriptionElement* createElementForTag(const char* tag, const UIAttributeList& attributes) {
  UIDescriptionElement* element = createElement(typeOfTag(tag));
  if (element) element->readAttributes(attributes);
  return element;
}

// --- UIDescriptionElement ---

UIDescriptionElement::UIDescriptionElement(const char* name) : name_(name) {
  children_.reserve(0);
}

UIDescriptionElement::~UIDescriptionElement() {
  // The parent is not told about the destruction, so an element still in a tree must be taken out
  // with removeChild before it is deleted; otherwise the parent would delete it a second time.
  for (UIDescriptionElement* child : children_) delete child;
}

void UIDescriptionElement::readAttributes(const UIAttributeList& attributes) {
  name_.assign(attributes.getAttribute("name"));
  data_.assign(attributes.getAttribute("data"));
}

void UIDescriptionElement::writeAttributes(UIAttributeList& attributes) const {
  attributes.setAttribute("name", name_.text());
  attributes.setAttribute("data", data_.text());
}

void UIDescriptionElement::resolve() {
  // An override that replaces this must call it, or resolve the children itself, for the pass to
  // go further down. A child's resolve must not add to or remove from this element's children, as
  // that would invalidate the running loop.
  for (UIDescriptionElement* child : children_) child->resolve();
}

UIDescription* UIDescriptionElement::getDescription() const {
  // The request climbs the parents until an override answers; a root that keeps this base version
  // ends it with null.
  return parent_ ? parent_->getDescription() : nullptr;
}

// Takes ownership and appends without regard to name order, even when kUISortedSections is set.
// The child must not still be in another element's list, or both would destroy it.
void UIDescriptionElement::addChild(UIDescriptionElement* child) {
  child->parent_ = this;
  children_.push_back(child);
}

void UIDescriptionElement::insertChildByName(UIDescriptionElement* child) {
  child->parent_ = this;
  // The option is looked at on each insertion, so switching it on later does not reorder children
  // that were appended before.
  if (gOptions & kUISortedSections)
    children_.insert(children_.begin() + sortedInsertPosition(child), child);
  else
    children_.push_back(child);
}

void UIDescriptionElement::insertChildrenByName(std::vector<UIDescriptionElement*>& batch) {
  auto less = [](const UIDescriptionElement* a, const UIDescriptionElement* b) {
    return compareNames(a->name_, b->name_.text()) < 0;
  };
  // Inserting one by one into sorted children puts each after its equals: a stable merge of
  // the stably sorted batch. Children in another order take the one-by-one way.
  if (!(gOptions & kUISortedSections) || !std::is_sorted(children_.begin(), children_.end(), less)) {
    for (UIDescriptionElement* child : batch) insertChildByName(child);
    batch.clear();
    return;
  }
  // The merge path bypasses insertChildByName, so the parent has to be set here.
  for (UIDescriptionElement* child : batch) child->parent_ = this;
  // Stability keeps batch elements of equal name in their given order, and std::merge then takes
  // existing children before equal ones from the batch, matching what single insertions give.
  std::stable_sort(batch.begin(), batch.end(), less);
  std::vector<UIDescriptionElement*> merged;
  merged.reserve(children_.size() + batch.size());
  std::merge(children_.begin(), children_.end(), batch.begin(), batch.end(),
             std::back_inserter(merged), less);
  children_.swap(merged);
  batch.clear();
}

// Finds the place after the last child whose name is not greater, assuming sorted children. For
// names A, B, B, D and a new B, low goes 0, 2, 3 and the answer is 3, just before D.
int UIDescriptionElement::sortedInsertPosition(const UIDescriptionElement* child) const {
  int count = countChildren();
  if (count == 0 || compareNames(children_[0]->name_, child->name_.text()) > 0) return 0;
  // Handles appending at once, and also guarantees that the last child is greater than the new
  // one, so the search below can start with high at the last index.
  if (compareNames(child->name_, children_[size_t(count - 1)]->name_.text()) >= 0) return count;
  int low = 0, high = count - 1;
  while (low < high) {
    int middle = (low + high) / 2;
    if (compareNames(children_[size_t(middle)]->name_, child->name_.text()) > 0) high = middle;
    else low = middle + 1;
  }
  while (low < count && compareNames(children_[size_t(low)]->name_, child->name_.text()) <= 0) ++low;
  return low;
}

// Does not destroy the child, which passes to the caller with its parent pointer unchanged. An
// element that is not a direct child is ignored.
void UIDescriptionElement::removeChild(UIDescriptionElement* child) {
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it != children_.end()) children_.erase(it);
}

int UIDescriptionElement::removeChildrenOfType(int typeId,
                                               std::vector<UIDescriptionElement*>* taken) {
  int n = 0;
  for (size_t i = 0; i < children_.size();) {
    // Compares the exact type id, so classes derived from that type stay in; isType would match
    // them too.
    if (children_[i]->typeId() == typeId) {
      if (taken) taken->push_back(children_[i]);
      // The next child moves into slot i, so the index advances only when nothing was erased.
      // Without a taken list the caller must already hold the pointers, or the removed children
      // can no longer be reached.
      children_.erase(children_.begin() + long(i));
      ++n;
    } else {
      ++i;
    }
  }
  return n;
}

void UIDescriptionElement::deleteChildrenOfType(int typeId) {
  std::vector<UIDescriptionElement*> taken;
  // The children leave the list before any is deleted, so the list holds no dangling pointers
  // while their destructors run.
  removeChildrenOfType(typeId, &taken);
  for (UIDescriptionElement* child : taken) delete child;
}

std::vector<UIDescriptionElement*> UIDescriptionElement::releaseChildren() {
  std::vector<UIDescriptionElement*> taken;
  // The swap leaves this element without children, so its destructor will not touch the ones
  // handed out.
  taken.swap(children_);
  return taken;
}

UIDescriptionElement* UIDescriptionElement::findAncestor(int typeId) const {
  // Starts at the parent, so the element never finds itself, and matches the exact type id rather
  // than the kind.
  for (UIDescriptionElement* e = parent_; e; e = e->parent_)
    if (e->typeId() == typeId) return e;
  return nullptr;
}

UIDescriptionElement* UIDescriptionElement::findChild(const char* name, int typeId,
                                                      bool recursive) const {
  // Depth first: a child is tested before its own descendants, and those before the next sibling,
  // so a deep match under an early child wins over a direct child further on.
  for (UIDescriptionElement* child : children_) {
    if (child->isType(typeId) && compareNames(child->name_, name) == 0) return child;
    if (recursive)
      if (UIDescriptionElement* found = child->findChild(name, typeId, true)) return found;
  }
  return nullptr;
}

// Needs the direct children in compareNames order; for at most two it scans instead, which works
// in any order.
UIDescriptionElement* UIDescriptionElement::findChildSorted(const char* name, int typeId) const {
  int count = countChildren();
  if (count <= 2) return findChild(name, typeId, false);
  int low = 0, high = count - 1, hit = -1;
  while (low <= high) {
    int middle = (low + high) / 2;
    int c = compareNames(children_[size_t(middle)]->name_, name);
    if (c == 0) {
      hit = middle;
      break;
    }
    if (c < 0) low = middle + 1;
    else high = middle - 1;
  }
  if (hit < 0) return nullptr;
  if (children_[size_t(hit)]->isType(typeId)) return children_[size_t(hit)];
  // Equal names lie side by side but may differ in type, so the run is searched on both sides of
  // the hit. With a, b, b, b, c and the name b, the hit is index 2; if its type does not fit, 1 is
  // tried and then 3.
  for (int i = hit - 1; i >= 0 && compareNames(children_[size_t(i)]->name_, name) == 0; --i)
    if (children_[size_t(i)]->isType(typeId)) return children_[size_t(i)];
  for (int i = hit + 1;
       i < count && compareNames(children_[size_t(i)]->name_, name) == 0; ++i)
    if (children_[size_t(i)]->isType(typeId)) return children_[size_t(i)];
  return nullptr;
}

void UIDescriptionElement::collectByPrefix(std::vector<UIDescriptionElement*>& list, int typeId,
                                           const char* prefix) const {
  size_t n = prefix ? strlen(prefix) : 0;
  for (UIDescriptionElement* child : children_)
    if (child->isType(typeId) && child->name_.compareN(prefix ? prefix : "", int(n), kCaseDefault) == 0)
      list.push_back(child);
}

bool UIDescriptionElement::collectViewElements(std::vector<UIDescriptionElement*>& list) const {
  bool any = false;
  for (UIDescriptionElement* child : children_) {
    // A view is listed but not entered, so only the outermost views are gathered. Variants are
    // entered without evaluating their condition, unlike in findViewElement.
    if (child->isType(kUITagView)) {
      list.push_back(child);
      any = true;
    } else if (child->collectViewElements(list)) {
      any = true;
    }
  }
  return any;
}

UIDescriptionElement* UIDescriptionElement::findViewElement(const char* name) const {
  for (UIDescriptionElement* child : children_) {
    if (child->isType(kUITagView) && child->name_.compare(name, kCaseDefault) == 0) return child;
    // Skipping childless elements here also avoids evaluating the condition of an empty variant.
    if (child->children_.empty()) continue;
    // The name of a variant is its condition, and a false one hides the whole subtree. A variant
    // without a name, or any variant when no evaluator is installed, is searched like other
    // elements.
    if (child->typeId() == kUITagVariant && !child->name_.isEmpty()) {
      UIConditionEvaluator* evaluator = UIConditionEvaluator::getInstalled();
      if (evaluator && !evaluator->evaluateCondition(child->name_.text())) continue;
    }
    if (UIDescriptionElement* found = child->findViewElement(name)) return found;
  }
  return nullptr;
}

int UIDescriptionElement::countProperties() const {
  int n = 0;
  for (UIDescriptionElement* child : children_)
    if (child->typeId() == kUITagProperty) ++n;
  return n;
}

// The index counts property children only, because the decrement runs only after the type test
// succeeds. For property, view, property and index 1, the first lowers it to 0, the view is passed
// over and the third child answers.
const char* UIDescriptionElement::propertyName(int index) const {
  for (UIDescriptionElement* child : children_)
    if (child->typeId() == kUITagProperty && index-- == 0) return child->name_.text();
  return nullptr;
}

const char* UIDescriptionElement::propertyValue(int index) const {
  for (UIDescriptionElement* child : children_)
    if (child->typeId() == kUITagProperty && index-- == 0) return child->data_.text();
  return nullptr;
}

// The first property of that name wins. The returned text belongs to the child, so it must not be
// used after that child is changed or destroyed.
const char* UIDescriptionElement::getProperty(const char* name) const {
  for (UIDescriptionElement* child : children_)
    if (child->typeId() == kUITagProperty && child->name_.compare(name, kCaseDefault) == 0)
      return child->data_.text();
  return nullptr;
}

bool UIDescriptionElement::getBoolProperty(const char* name, bool defaultValue) const {
  const char* value = getProperty(name);
  if (!value) return defaultValue;
  CmText text(value);
  // These are substring tests: "10" counts as true because it contains a 1, and "YES" because case
  // is ignored. A property that is present without any of them gives false, not the default.
  return text.findChar('1') >= 0 || text.find("yes", -1, kCaseIgnore) >= 0 ||
         text.find("true", -1, kCaseIgnore) >= 0;
}

int32_t UIDescriptionElement::getIntProperty(const char* name, int32_t defaultValue) const {
  const char* value = getProperty(name);
  if (!value) return defaultValue;
  int32_t n = 0;
  // The default stands in only for a missing property; a value that does not parse gives 0.
  return uiParseDecimal(value, n) ? n : 0;
}

// --- UICommentElement ---

void UICommentElement::readAttributes(const UIAttributeList& attributes) {
  // The comment's text is kept in the name, and the base version is not called, so "name" and
  // "data" are neither read nor written for comments.
  name_.assign(attributes.getAttribute("comment"));
}

void UICommentElement::writeAttributes(UIAttributeList& attributes) const {
  attributes.setAttribute("comment", name_.text());
}
