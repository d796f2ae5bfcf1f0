// UIDescriptionElement: one element of a skin description tree (the base of every tag's
// class), the skin options word, the tag table and the hooks the skin code reaches other
// layers through (conditions, translations).
#pragma once

#include <cstdint>
#include <vector>

#include "framework/base/Text.h"
#include "framework/skin/description/AttributeList.h"

class UIDescription;

// Type ids of the tags the skin code names.
enum UITagType : int {
  kUITagUnknown = 0, kUITagComment = 1, kUITagSkin = 2, kUITagHeader = 3, kUITagInfo = 4,
  kUITagInclude = 5, kUITagResources = 6, kUITagRes = 7, kUITagBitmap = 8, kUITagFilmStrip = 9,
  kUITagDBitmap = 10, kUITagThemeBitmap = 11, kUITagCollection = 12, kUITagSection = 13,
  kUITagCursor = 14, kUITagAnimation = 15, kUITagBitmapFont = 17, kUITagShape = 18,
  kUITagArea = 19, kUITagPreset = 20, kUITagScheme = 21, kUITagColor = 22, kUITagSize = 23,
  kUITagTranslations = 26, kUITagScripts = 27, kUITagScript = 28, kUITagDefinitions = 29,
  kUITagDefine = 30, kUITagCustomSettings = 31, kUITagCustomItem = 32, kUITagCustomGroup = 33,
  kUITagTemplates = 34, kUITagFrame = 35, kUITagRow = 36, kUITagFont = 38, kUITagVariant = 39,
  kUITagController = 40, kUITagProperty = 42, kUITagFor = 43, kUITagSet = 44,
  kUITagMutable = 45, kUITagView = 46, kUITagTemplate = 47, kUITagColumns = 88,
  kUITagColumn = 89, kUITagCount = 93,
};

// The process-wide skin options.
enum UISkinOption : int32_t {
  kUIResetScheme = 0x01,
  kUIKeepComments = 0x02,
  kUIFollowIncludes = 0x04,
  kUISortedSections = 0x08,
  kUITranslateTexts = 0x10,
};
int32_t getUISkinOptions();  // 0x1D at start
void setUISkinOptions(int32_t options);

// Evaluates skin conditions ("variant", "include"); the skin wizard implements it. Without
// one installed every condition holds.
class UIConditionEvaluator {
 public:
  virtual bool evaluateCondition(const char* condition) = 0;
  static UIConditionEvaluator* getInstalled();
  static void install(UIConditionEvaluator* evaluator);  // null uninstalls

 protected:
  ~UIConditionEvaluator() = default;
};

// What the skin code needs of the translation tables beyond the lookup (translateText): the
// English source of a translated text, and taking in a skin's translation file.
struct UITranslationHooks {
  const char* (*findOriginal)(const char* translated) = nullptr;
  bool (*parseTranslationText)(const char* text, int length) = nullptr;
};
void setUITranslationHooks(const UITranslationHooks& hooks);
const UITranslationHooks& getUITranslationHooks();
// Takes a skin's "preset" resource into the preset pool (the shell installs it): the object (one
// reference lent for the call) under the preset's name in the pool's list of listName. Without
// one the skin's presets stay unread.
using UIPresetLoader = void (*)(const char* listName, const char* presetName, CmObject* object,
                                bool modifiable);
void setUIPresetLoader(UIPresetLoader loader);
UIPresetLoader getUIPresetLoader();
// The text through the active translation table when kUITranslateTexts is set.
const char* uiDisplayText(const char* text);

class UFont;

class UIDescriptionElement {
 public:
  explicit UIDescriptionElement(const char* name = nullptr);
  UIDescriptionElement(const UIDescriptionElement&) = delete;
  UIDescriptionElement& operator=(const UIDescriptionElement&) = delete;

  virtual ~UIDescriptionElement();
  virtual void readAttributes(const UIAttributeList& attributes);
  virtual void writeAttributes(UIAttributeList& attributes) const;
  virtual void resolve();
  virtual bool isComplete() const { return true; }
  virtual void setText(const char* /*text*/) {}
  virtual const char* getText() const { return nullptr; }
  virtual UIDescription* getDescription() const;
  virtual UIDescriptionElement* newInstance() const { return new UIDescriptionElement; }
  virtual int typeId() const { return kUITagUnknown; }
  virtual bool isType(int type) const { return type == 0; }

  const CmText& getName() const { return name_; }
  void setName(const char* name) { name_.assign(name); }
  void appendToName(const char* text) { name_.append(text); }
  const CmText& getData() const { return data_; }
  void setData(const char* data) { data_.assign(data); }
  UIDescriptionElement* getParent() const { return parent_; }
  int countChildren() const { return int(children_.size()); }
  UIDescriptionElement* childAt(int index) const {
    return index >= 0 && index < countChildren() ? children_[size_t(index)] : nullptr;
  }

  void addChild(UIDescriptionElement* child);
  void insertChildByName(UIDescriptionElement* child);
  // The same as insertChildByName for each in turn, in one pass; the batch ends empty.
  void insertChildrenByName(std::vector<UIDescriptionElement*>& batch);
  int sortedInsertPosition(const UIDescriptionElement* child) const;
  void removeChild(UIDescriptionElement* child);
  // Takes out (does not destroy) every child of exactly that type; answers how many.
  int removeChildrenOfType(int typeId, std::vector<UIDescriptionElement*>* taken = nullptr);
  // Destroys every child of exactly that type.
  void deleteChildrenOfType(int typeId);
  // Takes out every child without destroying it (they now belong to the caller).
  std::vector<UIDescriptionElement*> releaseChildren();

  UIDescriptionElement* findAncestor(int typeId) const;
  UIDescriptionElement* findChild(const char* name, int typeId, bool recursive) const;
  UIDescriptionElement* findChildSorted(const char* name, int typeId) const;
  void collectByPrefix(std::vector<UIDescriptionElement*>& list, int typeId,
                       const char* prefix) const;
  bool collectViewElements(std::vector<UIDescriptionElement*>& list) const;
  UIDescriptionElement* findViewElement(const char* name) const;
  // The nearest enclosing font element's font; false without one.
  bool getEnclosingFont(UFont& out) const;

  int countProperties() const;
  const char* propertyName(int index) const;
  const char* propertyValue(int index) const;
  const char* getProperty(const char* name) const;
  bool getBoolProperty(const char* name, bool defaultValue) const;
  int32_t getIntProperty(const char* name, int32_t defaultValue) const;

 protected:
  UIDescriptionElement* parent_ = nullptr;
  std::vector<UIDescriptionElement*> children_;  // owned
  CmText name_;
  CmText data_;
};

// Type ids 0..92; the tag of an id, or null outside the table.
const char* tagOfType(int typeId);
int typeOfTag(const char* tag);  // -1 for none
UIDescriptionElement* createElement(int typeId);
UIDescriptionElement* createElementForTag(const char* tag, const UIAttributeList& attributes);

class UICommentElement : public UIDescriptionElement {
 public:
  explicit UICommentElement(const char* text = nullptr) : UIDescriptionElement(text) {}
  void readAttributes(const UIAttributeList& attributes) override;
  void writeAttributes(UIAttributeList& attributes) const override;
  UIDescriptionElement* newInstance() const override { return new UICommentElement; }
  int typeId() const override { return kUITagComment; }
  bool isType(int type) const override { return type == 0 || type == kUITagComment; }
};

// The id, kind test and maker of one tag's class: Base is the class of the kind it also is.
template <class Self, class Base, int Id>
class UIElementOf : public Base {
 public:
  using Base::Base;
  static constexpr int kType = Id;
  UIDescriptionElement* newInstance() const override { return new Self; }
  int typeId() const override { return Id; }
  bool isType(int type) const override { return type == Id || Base::isType(type); }
};
