// The element classes of the skin tags: sections, resources, logic elements, the root, info,
// script, define, custom settings, columns, and the scheme's colour, size and font entries.
// View kinds keep the base attributes until their own classes grow.
#pragma once

#include <cstdint>

#include "framework/skin/description/Element.h"
#include "framework/views/Brushes.h"
#include "framework/views/Colors.h"
#include "framework/views/Geometry.h"
#include "framework/views/KeyCode.h"

class UBitmap;
class UCursor;

// --- root and sections ---

class UIHeaderElement : public UIElementOf<UIHeaderElement, UIDescriptionElement, 3> {};
class UIResourcesElement : public UIElementOf<UIResourcesElement, UIDescriptionElement, 6> {};
class UISchemeElement : public UIElementOf<UISchemeElement, UIDescriptionElement, 21> {};
class UIScriptsElement : public UIElementOf<UIScriptsElement, UIDescriptionElement, 27> {};
class UIDefinitionsElement : public UIElementOf<UIDefinitionsElement, UIDescriptionElement, 29> {};
class UITemplatesElement : public UIElementOf<UITemplatesElement, UIDescriptionElement, 34> {};
class UIControllerElement : public UIElementOf<UIControllerElement, UIDescriptionElement, 40> {};

class UISkinElement : public UIElementOf<UISkinElement, UIDescriptionElement, 2> {
 public:
  explicit UISkinElement(UIDescription* description = nullptr) : description_(description) {}
  UIDescription* getDescription() const override { return description_; }

  UIHeaderElement* getHeader();
  UIResourcesElement* getResources();
  UISchemeElement* getScheme();
  UITemplatesElement* getTemplates();
  UIScriptsElement* getScripts();
  UIDefinitionsElement* getDefinitions();
  // The cached section or the first child of exactly that type, without making one.
  UIDescriptionElement* peekSection(int typeId) const;

 private:
  UIDescriptionElement* section(int typeId, UIDescriptionElement*& cache);

  UIDescription* description_;
  UIDescriptionElement* header_ = nullptr;
  UIDescriptionElement* resources_ = nullptr;
  UIDescriptionElement* scheme_ = nullptr;
  UIDescriptionElement* templates_ = nullptr;
  UIDescriptionElement* scripts_ = nullptr;
  UIDescriptionElement* definitions_ = nullptr;
};

// --- header ---

class UIInfoElement : public UIElementOf<UIInfoElement, UIDescriptionElement, 4> {
 public:
  UIInfoElement() = default;
  UIInfoElement(const char* name, const char* text) { name_.assign(name); value.assign(text); }
  void readAttributes(const UIAttributeList& attributes) override;
  void writeAttributes(UIAttributeList& attributes) const override;
  CmText value;
};

class UIIncludeElement : public UIElementOf<UIIncludeElement, UIDescriptionElement, 5> {
 public:
  // The file name is the element's name.
  void readAttributes(const UIAttributeList& attributes) override;
  void writeAttributes(UIAttributeList& attributes) const override;
  CmText condition;
};
class UITranslationsElement : public UIElementOf<UITranslationsElement, UIIncludeElement, 26> {};

// --- resources ---

class UIResElement : public UIElementOf<UIResElement, UIDescriptionElement, 7> {
 public:
  void readAttributes(const UIAttributeList& attributes) override;
  void writeAttributes(UIAttributeList& attributes) const override;
  bool isComplete() const override { return !path.isEmpty(); }
  CmText path;  // "/" held as "\"
};

class UIBitmapElement : public UIElementOf<UIBitmapElement, UIResElement, 8> {
 public:
  UIBitmapElement() = default;
  UIBitmapElement(const char* name, const char* path);
  ~UIBitmapElement() override;
  void readAttributes(const UIAttributeList& attributes) override;
  void writeAttributes(UIAttributeList& attributes) const override;
  // Holds a reference to the bitmap (null allowed), releasing the one held.
  void setBitmap(UBitmap* bitmap);
  UBitmap* getBitmap() const { return bitmap_; }
  // Drops the bitmap without releasing it.
  void forgetBitmap() { bitmap_ = nullptr; }
  const UColor* getMask() const { return mask_; }

  int16_t alpha = -1;

 private:
  UBitmap* bitmap_ = nullptr;
  UColor* mask_ = nullptr;  // owned
};

class UIFilmStripElement : public UIElementOf<UIFilmStripElement, UIBitmapElement, 9> {
 public:
  void readAttributes(const UIAttributeList& attributes) override;
  void writeAttributes(UIAttributeList& attributes) const override;
  bool isComplete() const override { return !path.isEmpty() && frameCount > 0; }
  int32_t frameCount = 0;
  int32_t defaultFrame = 0;
  int32_t frameAlign = 0;
  int32_t interval = 0;
};

class UIDBitmapElement : public UIElementOf<UIDBitmapElement, UIBitmapElement, 10> {
 public:
  void readAttributes(const UIAttributeList& attributes) override;
  void writeAttributes(UIAttributeList& attributes) const override;
  int32_t style = 0;
  URectCoords center;
};

class UICursorElement : public UIElementOf<UICursorElement, UIResElement, 14> {
 public:
  ~UICursorElement() override;
  void readAttributes(const UIAttributeList& attributes) override;
  void setCursor(UCursor* cursor);  // takes over the caller's reference
  UCursor* getCursor() const { return cursor_; }

 private:
  UCursor* cursor_ = nullptr;
};

// --- scheme entries ---

class UIColorElement : public UIElementOf<UIColorElement, UIDescriptionElement, 22> {
 public:
  UIColorElement() = default;
  explicit UIColorElement(const char* name) { name_.assign(name); }
  void readAttributes(const UIAttributeList& attributes) override;
  void writeAttributes(UIAttributeList& attributes) const override;
  UColor color;
};

class UISizeElement : public UIElementOf<UISizeElement, UIDescriptionElement, 23> {
 public:
  UISizeElement() = default;
  explicit UISizeElement(const char* name) { name_.assign(name); }
  void readAttributes(const UIAttributeList& attributes) override;
  void writeAttributes(UIAttributeList& attributes) const override;
  int32_t value = 0;
};

class UIFontElement : public UIElementOf<UIFontElement, UIDescriptionElement, 38> {
 public:
  UIFontElement() = default;
  explicit UIFontElement(const char* name) { name_.assign(name); }
  void readAttributes(const UIAttributeList& attributes) override;
  void writeAttributes(UIAttributeList& attributes) const override;
  bool isComplete() const override { return !face.isEmpty() || !name_.isEmpty(); }
  void setFromFont(const UFont& font);
  // The first face of the list that the font table knows, with this size, style, mode, colour.
  bool resolveByInstalledFont(UFont& out) const;
  bool resolveByFamily(UFont& out) const;
  bool resolveBySchemeFont(UFont& out) const;
  // An installed face, then a family, then the scheme font.
  bool resolveFont(UFont& out) const;

  CmText face;
  int32_t size = 12;
  uint16_t style = 0;
  int32_t mode = 0;
  UColor color;
};

// --- scripts and definitions ---

class UIScriptElement : public UIElementOf<UIScriptElement, UIDescriptionElement, 28> {
 public:
  ~UIScriptElement() override;
  void readAttributes(const UIAttributeList& attributes) override;
  void setText(const char* text) override;
  const char* getText() const override { return text_.text(); }
  void appendText(const char* text, int length);
  // The compiled script, owned; any change of source or attributes drops it.
  void setCompiled(CmObject* compiled);
  CmObject* getCompiled() const { return compiled_; }

 private:
  CmText text_;
  CmObject* compiled_ = nullptr;
};

class UIDefineElement : public UIElementOf<UIDefineElement, UIDescriptionElement, 30> {
 public:
  void readAttributes(const UIAttributeList& attributes) override;
  void writeAttributes(UIAttributeList& attributes) const override;
  int32_t value = 0;
};

// --- custom settings ---

class UICustomSettingsElement
    : public UIElementOf<UICustomSettingsElement, UIDescriptionElement, 31> {
 public:
  static constexpr int32_t kExtended = 0x008;
  static constexpr int32_t kDefault = 0x100;
  UICustomSettingsElement() = default;
  explicit UICustomSettingsElement(const char* name) { name_.assign(name); }
  void readAttributes(const UIAttributeList& attributes) override;
  void writeAttributes(UIAttributeList& attributes) const override;
  int32_t style = 0;
  CmText title;
  CmText category;
};

class UICustomItemElement : public UIElementOf<UICustomItemElement, UIDescriptionElement, 32> {
 public:
  static constexpr int32_t kVariant = 0x08;
  UICustomItemElement() = default;
  explicit UICustomItemElement(const char* name) { name_.assign(name); }
  void readAttributes(const UIAttributeList& attributes) override;
  void writeAttributes(UIAttributeList& attributes) const override;
  CmText title;
  CmText alternative;
  CmText group;
  int32_t style = 0;
  CmText condition;
  CmText command;
  UKeyCode shortcut;
};

class UICustomGroupElement : public UIElementOf<UICustomGroupElement, UIDescriptionElement, 33> {
 public:
  void readAttributes(const UIAttributeList& attributes) override;
  void writeAttributes(UIAttributeList& attributes) const override;
  CmText parentName;
  int32_t style = 0;
  int32_t attach = 0;
};

// --- layout and views ---

class UIFrameElement : public UIElementOf<UIFrameElement, UIDescriptionElement, 35> {
 public:
  static constexpr int32_t kOrientation = 0x003;  // from the element type, never kept
  // Margin and spacing default to the application scheme's "margin" metric.
  UIFrameElement();
  void readAttributes(const UIAttributeList& attributes) override;
  void writeAttributes(UIAttributeList& attributes) const override;
  int32_t width = 0;
  int32_t height = 0;
  int32_t margin = 0;
  int32_t spacing = 0;
  int32_t attach = 0;
  int32_t style = 0;
  CmText title;
};
class UIRowElement : public UIElementOf<UIRowElement, UIFrameElement, 36> {};
class UIColElement : public UIElementOf<UIColElement, UIFrameElement, 37> {};

class UIViewElement : public UIElementOf<UIViewElement, UIDescriptionElement, 46> {
 public:
  static constexpr int32_t kAttachAll = 0xF00;
  // "size" (four numbers) wins over "rect"; otherwise the "size" text waits for resolveSize.
  void readAttributes(const UIAttributeList& attributes) override;
  void writeAttributes(UIAttributeList& attributes) const override;
  void resolve() override;
  // The nearest enclosing template, or null.
  virtual UIDescriptionElement* findEnclosingTemplate() const;
  // Evaluates a pending size text once; fails only above the reference depth limit.
  virtual bool resolveSize(int depth = 0);
  // Evaluates a size text (x, y, width, height) as this element's own size text would be.
  bool evaluateSizeText(const char* text, int depth, int32_t rect[4]);

  // Position and size, the right and bottom edges saturated at the int32 limits.
  void getRect(URect& out) const;
  // getRect, or when that is empty the union of the outermost view elements below.
  void getBounds(URect& out) const;

  UPoint position;
  int32_t width = 0;
  int32_t height = 0;
  CmText sizeExpression;
  int32_t attach = 0;
  CmText title;  // translated when read
  CmText tip;
  CmText cursorName;
  bool noFocus = false;

 private:
  bool resolvingSize_ = false;  // a reference back into a running resolution reads the fields
};

// --- logic elements ---

class UIVariantElement : public UIElementOf<UIVariantElement, UIDescriptionElement, 39> {
 public:
  // The condition is the element's name.
  void readAttributes(const UIAttributeList& attributes) override;
  void writeAttributes(UIAttributeList& attributes) const override;
};

class UIPropertyElement : public UIElementOf<UIPropertyElement, UIDescriptionElement, 42> {
 public:
  // The value is the element's data.
  void readAttributes(const UIAttributeList& attributes) override;
  void writeAttributes(UIAttributeList& attributes) const override;
};

class UIForElement : public UIElementOf<UIForElement, UIDescriptionElement, 43> {
 public:
  static constexpr int32_t kFailSkip = 0x1;
  static constexpr int32_t kFailSpace = 0x2;
  // The variable is the element's name.
  void readAttributes(const UIAttributeList& attributes) override;
  void writeAttributes(UIAttributeList& attributes) const override;
  // The passes the walk makes, (|to - from| + 1) / step; none for a step of 0 or less.
  int64_t passCount() const;
  UPoint range;  // from, to
  UPoint offset;
  CmText condition;
  int32_t step = 1;
  int32_t style = 0;
};

class UISetElement : public UIElementOf<UISetElement, UIDescriptionElement, 44> {
 public:
  void readAttributes(const UIAttributeList& attributes) override;
  void writeAttributes(UIAttributeList& attributes) const override;
};

class UIMutableElement : public UIElementOf<UIMutableElement, UIDescriptionElement, 45> {
 public:
  void readAttributes(const UIAttributeList& attributes) override;
  void writeAttributes(UIAttributeList& attributes) const override;
  CmText variables;
  CmText settings;
};

class UISeparatedElement : public UIElementOf<UISeparatedElement, UIViewElement, 41> {
 public:
  void readAttributes(const UIAttributeList& attributes) override;
  void writeAttributes(UIAttributeList& attributes) const override;
  int32_t style = 0;
  int32_t minTopLeft = 35;
  int32_t minBottomRight = 35;
  CmText dividerBitmap;
};

class UITemplateElement : public UIElementOf<UITemplateElement, UIViewElement, 47> {
 public:
  static constexpr int32_t kSizable = 0x1;
  static constexpr int32_t kMaximize = 0x4;
  ~UITemplateElement() override;
  // "style": the window-kind word alone gives windowKind; windowFlags is windowKind OR the flag
  // words.
  void readAttributes(const UIAttributeList& attributes) override;
  void writeAttributes(UIAttributeList& attributes) const override;
  // The window shape building gave the template (a region, counted), or null.
  void setWindowShape(CmObject* shape);
  CmObject* getWindowShape() const { return windowShape_; }
  CmText background;
  CmText shape;
  CmText scheme;
  int32_t buttons = 0;
  int32_t windowFlags = 0;
  int32_t windowKind = 0;
  int32_t backgroundStyle = 0;
  CmText help;
  URect sizeLimit;

 private:
  CmObject* windowShape_ = nullptr;
};

class UIControlElement : public UIElementOf<UIControlElement, UIViewElement, 48> {
 public:
  UIControlElement() = default;
  ~UIControlElement() override;
  // The view attributes, then a copy of every attribute of the element for the control class.
  void readAttributes(const UIAttributeList& attributes) override;
  // The kept attributes, the view attributes over them, and an empty "class" when none.
  void writeAttributes(UIAttributeList& attributes) const override;
  bool isComplete() const override;

  // Each answers as if the attribute were absent when nothing is kept.
  bool copyAttribute(const char* name, CmTextBase& out) const;
  const char* getAttribute(const char* name) const;
  bool getClassName(CmTextBase& out) const { return copyAttribute("class", out); }
  bool getJustification(int32_t& out) const;
  bool getDisplayStyle(int32_t& out) const;
  bool getEditStyle(int32_t& out) const;
  const UIAttributeList* getAttributes() const { return kept_; }

 private:
  UIAttributeList* kept_ = nullptr;  // owned
};
// A view kind whose only own field is a word set in "style".
class UIStyledViewElement : public UIViewElement {
 public:
  void readAttributes(const UIAttributeList& attributes) override;
  void writeAttributes(UIAttributeList& attributes) const override;
  virtual const UIWordRow* styleWords() const = 0;
  virtual int32_t defaultStyle() const { return 0; }
  int32_t style = 0;
};

class UIAlignElement : public UIElementOf<UIAlignElement, UIStyledViewElement, 49> {
 public:
  UIAlignElement() { style = 3; }
  const UIWordRow* styleWords() const override;
  int32_t defaultStyle() const override { return 3; }  // also when the words give 0
};

class UIAlternativeElement : public UIElementOf<UIAlternativeElement, UIStyledViewElement, 50> {
 public:
  const UIWordRow* styleWords() const override;
};
class UIButtonElement : public UIElementOf<UIButtonElement, UIViewElement, 51> {};
class UIHelpButtonElement : public UIElementOf<UIHelpButtonElement, UIViewElement, 52> {
 public:
  void readAttributes(const UIAttributeList& attributes) override;
  void writeAttributes(UIAttributeList& attributes) const override;
  CmText locator;
};
class UISwitchElement : public UIElementOf<UISwitchElement, UIViewElement, 53> {
 public:
  static constexpr int kEventCount = 6;
  static const char* const kEventNames[kEventCount];
  void readAttributes(const UIAttributeList& attributes) override;
  void writeAttributes(UIAttributeList& attributes) const override;
  int32_t style = 1;  // kind in the low byte, flags above
  int32_t justification = 0;
  CmText bitmap;
  CmText icon;
  CmText blink;
  UPoint offset;
  CmText events[kEventCount];
};

class UICheckBoxElement : public UIElementOf<UICheckBoxElement, UIViewElement, 54> {
 public:
  void readAttributes(const UIAttributeList& attributes) override;
  void writeAttributes(UIAttributeList& attributes) const override;
  int32_t style = 0;
  CmText bitmap;
};
class UIRadioButtonElement : public UIElementOf<UIRadioButtonElement, UIViewElement, 55> {};
class UIRadioGroupElement : public UIElementOf<UIRadioGroupElement, UIViewElement, 56> {
 public:
  void readAttributes(const UIAttributeList& attributes) override;
  void writeAttributes(UIAttributeList& attributes) const override;
  int32_t alignment = 0;
  int32_t style = 0;
  int32_t spacing = 0;
  CmText bitmaps;
};

class UIScrollBarElement : public UIElementOf<UIScrollBarElement, UIViewElement, 57> {
 public:
  void readAttributes(const UIAttributeList& attributes) override;
  void writeAttributes(UIAttributeList& attributes) const override;
  int32_t style = 0;
  CmText bitmaps;
};

class UISliderElement : public UIElementOf<UISliderElement, UIViewElement, 58> {
 public:
  void readAttributes(const UIAttributeList& attributes) override;
  // The bitmap is not written.
  void writeAttributes(UIAttributeList& attributes) const override;
  int32_t style = 0;
  CmText bitmap;
  CmText handle;
  CmText background;
  UPoint offset;
  UColor stripColor;
};

class UIKnobElement : public UIElementOf<UIKnobElement, UIViewElement, 59> {
 public:
  // "knobmode" sets the application's knob mode (not kept); a "bitmap" hides "handle",
  // "background" and "offset".
  void readAttributes(const UIAttributeList& attributes) override;
  void writeAttributes(UIAttributeList& attributes) const override;
  int32_t style = 0;
  CmText handle;
  CmText background;
  CmText bitmap;
  UPoint offset;
};
class UITextElement : public UIElementOf<UITextElement, UIViewElement, 60> {
 public:
  UITextElement() = default;
  ~UITextElement() override;
  // The text words, then the class's own style words ORed in.
  void readAttributes(const UIAttributeList& attributes) override;
  void writeAttributes(UIAttributeList& attributes) const override;
  virtual int32_t defaultJustification() const { return 0; }
  // The style words a kind adds, or null.
  virtual const UIWordRow* ownStyleWords() const { return nullptr; }

  int32_t style = 0;
  int32_t justification = 0;
  UBrush* background = nullptr;  // owned, or none
  int32_t displayWidth = -1;
  CmText units;
};

class UIEditElement : public UIElementOf<UIEditElement, UITextElement, 61> {
 public:
  const UIWordRow* ownStyleWords() const override;
};

class UIValueBoxElement : public UIElementOf<UIValueBoxElement, UITextElement, 62> {
 public:
  const UIWordRow* ownStyleWords() const override;
};
class UIRationalBoxElement : public UIElementOf<UIRationalBoxElement, UITextElement, 63> {};
class UIUpDownBoxElement : public UIElementOf<UIUpDownBoxElement, UIViewElement, 64> {
 public:
  void readAttributes(const UIAttributeList& attributes) override;
  void writeAttributes(UIAttributeList& attributes) const override;
  int32_t style = 0;
};
class UIOptMenuElement : public UIElementOf<UIOptMenuElement, UITextElement, 65> {
 public:
  static constexpr int32_t kPopDown = 0x10000;
  UIOptMenuElement() { justification = 1; }
  // "popdown" holds unless the style text contains those letters somewhere without the word.
  void readAttributes(const UIAttributeList& attributes) override;
  void writeAttributes(UIAttributeList& attributes) const override;
  int32_t defaultJustification() const override { return 1; }
  const UIWordRow* ownStyleWords() const override;
  URect popupRect;
};

class UIOptToggleElement : public UIElementOf<UIOptToggleElement, UITextElement, 66> {};

class UIBitmapTextElement : public UIElementOf<UIBitmapTextElement, UITextElement, 67> {
 public:
  // The rotation word ORed into the style, and the bitmap font's name.
  void readAttributes(const UIAttributeList& attributes) override;
  void writeAttributes(UIAttributeList& attributes) const override;
  CmText bitmapFont;
};
class UIProgressBarElement : public UIElementOf<UIProgressBarElement, UIStyledViewElement, 79> {
 public:
  const UIWordRow* styleWords() const override;
};
class UIBitmapRadioButtonElement
    : public UIElementOf<UIBitmapRadioButtonElement, UIViewElement, 80> {};
class UIAnchorElement : public UIElementOf<UIAnchorElement, UIViewElement, 82> {
 public:
  void readAttributes(const UIAttributeList& attributes) override;
  void writeAttributes(UIAttributeList& attributes) const override;
  bool isComplete() const override { return !href.isEmpty() || !name_.isEmpty(); }
  CmText href;  // translated when read
};
// A word set in "style" and an optional background colour in "bgcolor".
class UIColoredViewElement : public UIStyledViewElement {
 public:
  UIColoredViewElement() = default;
  ~UIColoredViewElement() override { delete background; }
  void readAttributes(const UIAttributeList& attributes) override;
  void writeAttributes(UIAttributeList& attributes) const override;
  UColor* background = nullptr;  // owned, or none
};

class UITextEditorElement : public UIElementOf<UITextEditorElement, UIColoredViewElement, 85> {
 public:
  const UIWordRow* styleWords() const override;
};

class UIPathSelectorElement
    : public UIElementOf<UIPathSelectorElement, UIColoredViewElement, 86> {
 public:
  const UIWordRow* styleWords() const override;
};

// --- columns ---

class UIColumnsElement : public UIElementOf<UIColumnsElement, UIDescriptionElement, 88> {
 public:
  void readAttributes(const UIAttributeList& attributes) override;
  void writeAttributes(UIAttributeList& attributes) const override;
  int32_t style = 0;
  CmText autosave;
};

class UIColumnElement : public UIElementOf<UIColumnElement, UIDescriptionElement, 89> {
 public:
  static constexpr int32_t kBitmapKind = 0x10;
  void readAttributes(const UIAttributeList& attributes) override;
  void writeAttributes(UIAttributeList& attributes) const override;
  CmText title;
  int32_t width = 0;
  int32_t minWidth = 0;
  CmText tip;
  int32_t style = 0;
  int32_t justification = 1;
  int32_t disable = 0;
};

#include "framework/skin/description/DisplayElements.h"
#include "framework/skin/description/ShapeElements.h"
#include "framework/skin/description/ResourceElements.h"
