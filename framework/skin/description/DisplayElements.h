// The element classes of views that arrange, decorate or display: images, labels, text views,
// expandable and multi-pane containers, row/column layouts and racks, bitmap scales and
// displays, decorations, list boxes and matrices, script-drawn graphics, custom views,
// scrolling displays, extensible panels, size handles and hover pads.
#pragma once

#include <cstdint>

#include "framework/skin/description/Elements.h"

// A spacing given as four numbers x, y, w, h, or as a size text evaluated in the resolve step.
struct UISpacing {
  // "spacing": four numbers, else the text waits for resolve.
  void read(const UIAttributeList& attributes);
  // Evaluates a waiting text once against the element; the text is dropped also on failure.
  void resolve(UIViewElement& element);

  UPoint position;
  int32_t width = 0;
  int32_t height = 0;
  CmText text;
};

// A bitmap name and a word set in "style".
class UIPictureViewElement : public UIViewElement {
 public:
  void readAttributes(const UIAttributeList& attributes) override;
  void writeAttributes(UIAttributeList& attributes) const override;
  bool isComplete() const override { return !bitmap.isEmpty(); }
  virtual const UIWordRow* styleWords() const = 0;
  CmText bitmap;
  int32_t style = 0;
};

class UIImageElement : public UIElementOf<UIImageElement, UIPictureViewElement, 68> {
 public:
  const UIWordRow* styleWords() const override;  // the background style words
};

class UIBitmapDisplayElement
    : public UIElementOf<UIBitmapDisplayElement, UIPictureViewElement, 75> {
 public:
  static constexpr int32_t kInactiveDimmed = 0x1;
  static constexpr int32_t kInactiveNoDraw = 0x2;
  const UIWordRow* styleWords() const override;
};

// "just": "center" is 0, no words or none give 1; written empty for 1.
class UIJustifiedViewElement : public UIViewElement {
 public:
  void readAttributes(const UIAttributeList& attributes) override;
  void writeAttributes(UIAttributeList& attributes) const override;
  int32_t justification = 1;
};

class UITextViewElement : public UIElementOf<UITextViewElement, UIJustifiedViewElement, 70> {};

class UILabelElement : public UIElementOf<UILabelElement, UIJustifiedViewElement, 69> {
 public:
  static constexpr int32_t kAutoWidth = 0x1;
  void readAttributes(const UIAttributeList& attributes) override;
  void writeAttributes(UIAttributeList& attributes) const override;
  int32_t style = 0;
};

class UIExpandableElement : public UIElementOf<UIExpandableElement, UIViewElement, 71> {
 public:
  void readAttributes(const UIAttributeList& attributes) override;
  void writeAttributes(UIAttributeList& attributes) const override;
  int32_t style = 0;
  CmText expandTemplate;
  CmText id;
};

class UIRowColElement : public UIElementOf<UIRowColElement, UIViewElement, 72> {
 public:
  static constexpr int32_t kVertical = 0x2;
  // "rowheight" for a vertical style, else "colwidth", holds the line size.
  void readAttributes(const UIAttributeList& attributes) override;
  void writeAttributes(UIAttributeList& attributes) const override;
  // The spacing text first, then the size and the children.
  void resolve() override;
  int32_t style = 0;
  UISpacing spacing;
  int32_t lineSize = -1;
};
class UIRackElement : public UIElementOf<UIRackElement, UIRowColElement, 73> {};

class UIBitmapScaleElement : public UIElementOf<UIBitmapScaleElement, UIViewElement, 74> {
 public:
  void readAttributes(const UIAttributeList& attributes) override;
  void writeAttributes(UIAttributeList& attributes) const override;
  bool isComplete() const override { return !bitmap.isEmpty() && !background.isEmpty(); }
  CmText maximum;
  int32_t style = 0;
  CmText bitmap;
  CmText background;
  UPoint offset;
  int32_t segmentSize = 1;
};

class UIDecorElement : public UIElementOf<UIDecorElement, UIViewElement, 76> {
 public:
  static constexpr int32_t kRefreshColor = 1;
  UIDecorElement() = default;
  ~UIDecorElement() override;
  // The style word (0 for none), the mode word and the colour text; a brush only when the text
  // names a colour.
  void readAttributes(const UIAttributeList& attributes) override;
  // The mode is not written.
  void writeAttributes(UIAttributeList& attributes) const override;
  int32_t style = 0;
  CmText backgroundText;
  UBrush* background = nullptr;  // owned, or none
  int32_t mode = 0;
};

class UIMultiPaneElement : public UIElementOf<UIMultiPaneElement, UIViewElement, 77> {
 public:
  void readAttributes(const UIAttributeList& attributes) override;
  void writeAttributes(UIAttributeList& attributes) const override;
  int32_t style = 0;
  int32_t tabWidth = -1;
};

class UIListBoxElement : public UIElementOf<UIListBoxElement, UIViewElement, 78> {
 public:
  // The words of both list tables ORed; written as the first table's words, "|", the second's.
  void readAttributes(const UIAttributeList& attributes) override;
  void writeAttributes(UIAttributeList& attributes) const override;
  int32_t style = 0;
};
class UIMatrixElement : public UIElementOf<UIMatrixElement, UIListBoxElement, 87> {};

class UIGraphicsElement : public UIElementOf<UIGraphicsElement, UIViewElement, 81> {
 public:
  void readAttributes(const UIAttributeList& attributes) override;
  void writeAttributes(UIAttributeList& attributes) const override;
  bool isComplete() const override { return !script.isEmpty(); }
  CmText script;
};

class UICustomViewElement : public UIElementOf<UICustomViewElement, UIViewElement, 83> {
 public:
  // Reads "spacing"; writes the view attributes only.
  void readAttributes(const UIAttributeList& attributes) override;
  void resolve() override;
  UISpacing spacing;
};

class UIScrollDisplayElement : public UIElementOf<UIScrollDisplayElement, UIViewElement, 84> {
 public:
  void readAttributes(const UIAttributeList& attributes) override;
  void writeAttributes(UIAttributeList& attributes) const override;
  CmText bitmapFont;
  int32_t step = 1;
  int32_t distance = 0;
  CmText modeValue;
  int32_t rate = 0;
};

class UIExtensibleElement : public UIElementOf<UIExtensibleElement, UIViewElement, 90> {
 public:
  static constexpr int32_t kSides = 0x8 | 0x10 | 0x20 | 0x40;
  // "style": the side word OR the flag words.
  void readAttributes(const UIAttributeList& attributes) override;
  void writeAttributes(UIAttributeList& attributes) const override;
  bool isComplete() const override {
    return !base.isEmpty() && !extension.isEmpty() && style != 0;
  }
  int32_t style = 0;
  CmText base;
  CmText extension;
};

class UISizeHandleElement : public UIElementOf<UISizeHandleElement, UIViewElement, 91> {};

class UIHoverPadElement : public UIElementOf<UIHoverPadElement, UIStyledViewElement, 92> {
 public:
  const UIWordRow* styleWords() const override;
};
