// The view factory: one view per skin view element, made by class name through the registered
// creators, bound to its value, given the settings every view element shares and handed to the
// controller.
#include "framework/skin/ViewFactory.h"

#include <cstring>
#include <string>
#include <vector>

#include "framework/base/ModalSeam.h"
#include "framework/base/Text.h"
#include "framework/controls/CheckBox.h"
#include "framework/controls/DialogControl.h"
#include "framework/controls/Form.h"
#include "framework/controls/Label.h"
#include "framework/controls/RadioGroup.h"
#include "framework/controls/OnlineHelp.h"
#include "framework/controls/Registration.h"
#include "framework/controls/RowColumn.h"
#include "framework/controls/TextDisplay.h"
#include "framework/controls/TextEdit.h"
#include "framework/controls/RationalValueBox.h"
#include "framework/controls/Slider.h"
#include "framework/controls/UpDownBox.h"
#include "framework/controls/ValueBox.h"
#include "framework/skin/BitmapFont.h"
#include "framework/skin/BitmapSlider.h"
#include "framework/skin/EventHandlers.h"
#include "framework/skin/FilmStrip.h"
#include "framework/skin/RibbonSlider.h"
#include "framework/skin/Wizard.h"
#include "framework/skin/description/Description.h"
#include "framework/skin/description/Elements.h"
#include "framework/views/BaseView.h"
#include "framework/views/Bitmap.h"
#include "framework/views/Cursor.h"
#include "framework/views/DelegatedBitmap.h"
#include "framework/views/Scheme.h"
#include "framework/views/View.h"
#include "framework/views/values/Handler.h"
#include "framework/views/values/Value.h"

namespace view_factory {

// One name with its creator function. The name is an owned copy, so the caller's string need not
// outlive the registration.
struct CreatorEntry {
  std::string name;
  UIViewCreator creator;
};

// The table is a function-local static, built on the first call, so a registration made from
// another file's static initialiser still finds it constructed.
std::vector<CreatorEntry>& creatorTable() {
  static std::vector<CreatorEntry> table;
  return table;
}

// The skin event handlers of the switch element, the picture their animations play on.
void attachSwitchHandlers(UView* view, UIDescriptionElement* element, UBitmap* picture) {
  // Elements of other types are ignored, which also makes the downcast to the switch element below
  // valid.
  if (!element || !element->isType(UISwitchElement::kType)) return;
  // A picture of another kind is passed on as null; the handlers then get no picture to play on,
  // but they are still created.
  UBitmap* animated = picture && picture->isKindOf("UAnimatedBitmap") ? picture : nullptr;
  createSwitchEventHandlers(element->getDescription(), static_cast<UISwitchElement&>(*element), view,
                            static_cast<UAnimatedBitmap*>(animated));
}

// Optional hook asked for an element's value before the controller is. The value it returns
// carries a reference that the Maker must release.
UIValueReferenceResolver gResolver = nullptr;
// Used for a control element whose class name has no registry entry. While it is null such an
// element gets no view, unless the controller makes one.
UIDefaultControlMaker gDefaultControl = nullptr;
// Starts with the switch handler function above, so switches work without any setup; setting it to
// null turns the attaching off.
UIEventHandlerAttacher gAttacher = &attachSwitchHandlers;

// --- creators of the classes this library links ---

UView* makePlainView(const UIViewMaking& m) { return new UView(m.rect, m.title); }

UView* makeBaseView(const UIViewMaking& m) { return new UBaseView(m.rect, m.style, m.title); }

// The making's object is an untyped slot shared by several classes, so its kind is tested before
// the cast; an object of another kind counts as no cursor.
UView* makeCursorView(const UIViewMaking& m) {
  UCursor* cursor = m.object && m.object->isKindOf("UCursor") ? static_cast<UCursor*>(m.object) : nullptr;
  return new UCursorView(m.rect, cursor, m.title);
}

UView* makeTextDisplay(const UIViewMaking& m) {
  return new UTextDisplay(m.rect, uint32_t(m.style), m.value, m.title, m.number);
}

UView* makeTextEdit(const UIViewMaking& m) {
  return new UTextEdit(m.rect, uint32_t(m.style), m.value, m.title, m.number);
}

UView* makeValueBox(const UIViewMaking& m) {
  return new UValueBox(m.rect, uint32_t(m.style), m.value, m.title, m.number);
}

UView* makeUpDownBox(const UIViewMaking& m) {
  return new UUpDownBox(m.rect, uint32_t(m.style), m.value, m.title);
}

UView* makeRationalValueBox(const UIViewMaking& m) {
  return new URationalValueBox(m.rect, uint32_t(m.style), m.title, m.value);
}

UView* makeSlider(const UIViewMaking& m) { return new USlider(m.rect, uint32_t(m.style), m.value); }

UView* makeVolumeSlider(const UIViewMaking& m) { return new UVolumeSlider(m.rect, m.value); }

// The film strip arrives in the untyped object slot and is dropped to null if it is of another
// kind. The making's number and plain bitmap are passed along as they are.
UView* makeRibbonSlider(const UIViewMaking& m) {
  UFilmStrip* film = m.object && m.object->isKindOf("UFilmStrip") ? static_cast<UFilmStrip*>(m.object) : nullptr;
  return new URibbonSlider(m.rect, uint32_t(m.style), m.value, film, m.number, m.bitmap);
}

UView* makeBitmapSlider(const UIViewMaking& m) {
  auto* slider = new UBitmapSlider(m.rect, uint32_t(m.style), m.value, m.bitmap, m.bitmap2, m.offset);
  // The colour is optional: a null pointer leaves the slider's own strip colour in place.
  if (m.color) slider->setLightStripColor(*m.color);
  return slider;
}

UView* makeLabel(const UIViewMaking& m) {
  // A negative justification stands for "not given" and becomes 0; without the test the unsigned
  // conversion would turn -1 into 0xFFFFFFFF.
  return new ULabel(m.rect, m.title, uint32_t(m.justification < 0 ? 0 : m.justification), uint32_t(m.style));
}

UView* makeTextButton(const UIViewMaking& m) {
  return new UTextButton(m.rect, uint32_t(m.style), m.value, m.title);
}

UView* makeBitmapCheckBox(const UIViewMaking& m) {
  auto* made = new UBitmapCheckBox(m.rect, m.value, m.title, m.bitmap);
  // Flag bits other than radio and push are masked off before they reach the check box, because
  // other classes use the same field of the making with other meanings.
  made->setCheckFlags(uint16_t(m.flags & (UCheckBoxBase::kRadio | UCheckBoxBase::kPush)));
  return made;
}

UView* makeCrossCheckBox(const UIViewMaking& m) {
  auto* made = new UCrossCheckBox(m.rect, m.value, m.title);
  made->setCheckFlags(uint16_t(m.flags & (UCheckBoxBase::kRadio | UCheckBoxBase::kPush)));
  return made;
}

// Takes no style or flags from the making. The buttons are not made here: Maker::makeRadioGroup
// adds them afterwards through buildRadioItems.
UView* makeRadioGroupView(const UIViewMaking& m) { return new URadioGroup(m.rect, m.title, m.value, 0); }

// The title may be null here, unlike for classes made through Maker::byName, which puts a string
// in its place.
UView* makeHelpButton(const UIViewMaking& m) {
  return new UHelpButton(m.rect, m.value, m.title, m.text);
}

UView* makeFrame(const UIViewMaking& m) {
  auto* frame = new UFrame(m.rect, m.style, m.title);
  // Without a colour the frame keeps the brush its constructor gave it.
  if (m.color) frame->setBrush(UBrush(*m.color));
  return frame;
}

UView* makeRowColumn(const UIViewMaking& m) {
  auto* layout = new URowColumn(m.rect, uint32_t(m.style));
  layout->setName(m.title);
  // The spacing rectangle is used as four separate margins, not as an area; spacingRect fills it
  // from the element's spacing.
  layout->setMargins(m.spacing.left, m.spacing.top, m.spacing.right, m.spacing.bottom);
  return layout;
}

UView* makeRack(const UIViewMaking& m) {
  auto* rack = new URackView(m.rect, m.value);
  rack->setName(m.title);
  return rack;
}

// --- helpers of the walk ---

// A copy of the variable-substituted text (the wizard's buffer is reused by the next call).
std::string substituted(UIWizard& wizard, const char* text) {
  // Null text is read as empty on the way in and on the way out, because building a std::string
  // from a null pointer is undefined.
  const char* result = wizard.substituteVariables(text ? text : "");
  return result ? result : "";
}

// One missing side is enough: a rectangle 100 wide and 0 high counts as empty, as does one with a
// negative width.
bool factoryRectEmpty(const URect& rect) { return rect.getWidth() <= 0 || rect.getHeight() <= 0; }

// Fits a view to its sub-views without moving them.
void factoryFitStill(UView& view) {
  // The previous state of the flag is kept and put back, so a view that already refused to resize
  // its sub-views still does so after the fit.
  const bool held = (view.getFlags() & UView::kNoSubViewResize) != 0;
  view.setNoSubViewResize(true);
  view.fitToSubViews(0, 0);
  view.setNoSubViewResize(held);
}

// A checked cast: null or an object that is no view gives null, so results from the controller can
// be passed in directly.
UView* asView(CmObject* object) {
  return object && object->isKindOf("UView") ? static_cast<UView*>(object) : nullptr;
}

// The four numbers of a resolved spacing.
URect spacingRect(const UISpacing& spacing) {
  // The width and height go in as the last two numbers, not as right and bottom edges, so getWidth
  // and getHeight of the result mean nothing.
  return URect(spacing.position.x, spacing.position.y, spacing.width, spacing.height);
}

// A predefined colour by its keyword.
bool predefinedColor(const char* name, UColor& out) {
  // Compares whole keywords with regard to case and stops at the first match. The output colour is
  // left untouched when nothing matches, so a caller may go on to another source.
  for (int i = 0; i < UColor::kPredefinedCount; ++i) {
    const char* keyword = UColor::getKeyword(i);
    if (keyword && name && std::strcmp(keyword, name) == 0) {
      out = UColor::UColorPredefined(i);
      return true;
    }
  }
  return false;
}

// Everything one element's view is made from.
class Maker {
 public:
  // The element must be a view element, since it is cast without a test; createViewFromElement
  // checks that first. The controller must not be null, because the steps below call it directly.
  Maker(UIWizard& wizard, UIDescriptionElement& element, UHandlerBase* controller)
      : wizard_(wizard),
        element_(element),
        view_(static_cast<UIViewElement&>(element)),
        controller_(controller) {
    description_ = element.getDescription();
    // An element without a description of its own uses the one the wizard is working on. Both may
    // be null, which is why pictures, fonts and templates are looked up behind a test.
    if (!description_) description_ = wizard.peekDescription();
    making_.element = &element;
    making_.controller = controller;
    making_.description = description_;
    // Takes the element's own rectangle. Later steps may enlarge this copy with default sizes,
    // while tail asks the element again for the original.
    view_.getRect(making_.rect);
    hasFont_ = element.getEnclosingFont(font_);
    // The making points into this Maker here and, later, at its texts and colour. That is why a
    // Maker can't be copied, and why a creator must copy whatever the view keeps.
    if (hasFont_) making_.font = &font_;
  }
  // Runs after the view is finished, so a view that goes on using the value or the animated
  // picture needs a reference of its own by then.
  ~Maker() {
    if (reference_) reference_->release();
    if (animated_) animated_->release();
  }
  Maker(const Maker&) = delete;
  Maker& operator=(const Maker&) = delete;

  UView* make(UView* parent);

 private:
  int type() const { return element_.typeId(); }
  const char* title() const { return view_.title.text() ? view_.title.text() : ""; }
  UScheme* scheme() const { return UScheme::getCurrent(); }
  // An empty name gives null without asking the description; otherwise variables are substituted
  // first, so one element can show different pictures.
  UBitmap* bitmap(const char* name) {
    if (!description_ || !name || !*name) return nullptr;
    return description_->getBitmap(substituted(wizard_, name).c_str(), true);
  }
  UFilmStrip* filmStrip(const char* name) {
    UBitmap* found = bitmap(name);
    return found && found->isKindOf("UFilmStrip") ? static_cast<UFilmStrip*>(found) : nullptr;
  }
  // Asks just the controller, not the resolver, so the result carries no reference to release. An
  // empty name gives null.
  UValue* findValue(const char* name) {
    if (!name || !*name) return nullptr;
    return controller_->findValue(substituted(wizard_, name).c_str());
  }

  void bindValue();
  void defaultSize(int widthMetric, int heightMetric);
  // Fills in the element's title only if the caller has not set one, so a method that needs a
  // substituted title must store it in the making before it calls this.
  UView* byName(const char* className) {
    making_.className = className;
    if (!making_.title) making_.title = title();
    return makeViewByName(making_);
  }
  // Asks the current scheme for a control, so its look follows the scheme. A titled control gets
  // the title and style 0, an untyped one the style and a null title. Without a scheme, or if the
  // scheme makes none, the result is null.
  UView* standard(int kind, int32_t style, bool titled) {
    UScheme* current = scheme();
    if (!current) return nullptr;
    return current->createStandardControl(kind, making_.rect, titled ? 0 : style, making_.value,
                                          titled ? title() : nullptr);
  }
  UView* makeByType();
  UView* makeNamedView(bool control);
  UView* makeSwitch(bool& handlers);
  UView* makeCheckBox();
  UView* makeRadioGroup();
  UView* makeSlider();
  UView* makeKnob();
  UView* makeText();
  UView* makeDecor();
  UView* makeAnchor();
  UView* makeCustomView();
  UView* makeScrollDisplay();
  UView* buildTemplateNamed(const char* name, const char* data);
  void buildRadioItems(UView& group);
  void finishText(UView& view);
  UView* tail(UView* view, UView* parent);

  UIWizard& wizard_;
  UIDescriptionElement& element_;
  // The same object as element_, seen as a view element for the attributes all view elements
  // share.
  UIViewElement& view_;
  UHandlerBase* controller_;
  UIDescription* description_ = nullptr;
  // The request handed to the creators. It is filled step by step, so the order of the steps
  // matters: bindValue runs first, and the methods per type add to it or override it.
  UIViewMaking making_;
  UValue* reference_ = nullptr;  // the resolver's reference, released at the end
  UBitmap* animated_ = nullptr;  // a switch's animated picture (one reference), released at the end
  UFont font_;
  bool hasFont_ = false;
  bool fromTemplate_ = false;  // the frame came from the template: no fit
  // A member rather than a local, because the making keeps a pointer to it until the creator has
  // run.
  UColor color_;
  std::string texts_[4];  // storage of substituted texts the making points to
};

// Finds the value named by the element and stores it in the making before any view is made.
void Maker::bindValue() {
  // For these four types the name is not used to bind a value here; a view reads it as a view,
  // template or class name, and a custom view as the name of its settings.
  const int id = type();
  if (id == kUITagView || id == UIControlElement::kType || id == UIAlignElement::kType ||
      id == UICustomViewElement::kType)
    return;
  if (element_.getName().isEmpty()) return;
  const std::string name = substituted(wizard_, element_.getName().text());
  // The resolver goes first and is told which object the controller belongs to. Its result is kept
  // in reference_ for the destructor; if it has none, the controller is asked and no reference is
  // held.
  if (gResolver) {
    CmObject* owner = controller_->getObject();
    reference_ = gResolver(name.c_str(), owner);
    if (reference_) {
      making_.value = reference_;
      return;
    }
  }
  making_.value = controller_->findValue(name.c_str());
}

// Replaces only a side the element left at 0, by a metric of the scheme. With left 10, width 0 and
// a metric of 80 the right edge becomes 90, while a given height of 25 stays. Without a scheme the
// rectangle is unchanged.
void Maker::defaultSize(int widthMetric, int heightMetric) {
  UScheme* current = scheme();
  if (!current) return;
  if (view_.width == 0) making_.rect.right = making_.rect.left + current->getMetric(widthMetric);
  if (view_.height == 0) making_.rect.bottom = making_.rect.top + current->getMetric(heightMetric);
}

// Runs the whole path for one element: bind the value, make the view, attach the event handlers,
// then apply the shared settings. The handlers go on before tail, so they are attached to the view
// made here even if the controller answers viewCreated with another one.
UView* Maker::make(UView* parent) {
  bindValue();
  bool handlers = false;
  UView* view = type() == UISwitchElement::kType ? makeSwitch(handlers) : makeByType();
  if (!view) return nullptr;
  if (handlers && gAttacher) gAttacher(view, &element_, animated_);
  return tail(view, parent);
}

// A template of that name built in place, or null when there is none or it may not be built now.
UView* Maker::buildTemplateNamed(const char* name, const char* data) {
  if (!description_ || !name || !*name) return nullptr;
  UIDescriptionElement* found = description_->findTemplate(name);
  // The wizard can refuse a template that exists; the caller sees the same null as for a missing
  // one and goes on to its next choice.
  if (!found || !wizard_.mayBuildTemplate(found)) return nullptr;
  // The data names a sub-controller for the template's content. If the controller knows none by
  // that name, the template is built with the current controller.
  UHandlerBase* controller = controller_;
  if (data && *data)
    if (UHandlerBase* sub = controller_->getSubController(data)) controller = sub;
  // Built without a parent, so the caller has to place the view or release it.
  return wizard_.buildTemplateView(found, controller, nullptr);
}

// "view" and "control": the controller's own view, a template, a registered class, else a plain
// view (or the application's control).
UView* Maker::makeNamedView(bool control) {
  // A copy of the unsubstituted name. The element carries the substituted name while the view is
  // made, so the controller and the registered makers read the final one.
  const CmText original(element_.getName());
  const std::string name = substituted(wizard_, original.text());
  element_.setName(name.c_str());
  // The controller has the first say for both kinds; the other sources are tried only when it
  // returns nothing that is a view.
  UView* made = asView(controller_->createView(&element_, description_));
  if (!made && !control) {
    made = buildTemplateNamed(name.c_str(), element_.getData().text());
    // Tells tail not to fit the view to its sub-views, since its frame is settled just below.
    fromTemplate_ = made != nullptr;
    if (made) {
      URect frame(made->getFrameRect());
      // The element's position wins, and its size wins where given. For an element at 10, 20 with
      // width 0 and height 50, a template of 200 by 100 ends up at 10, 20 with size 200 by 50.
      URect wanted(making_.rect);
      if (view_.width < 1) wanted.right = wanted.left + frame.getWidth();
      if (view_.height < 1) wanted.bottom = wanted.top + frame.getHeight();
      if (wanted.left != frame.left || wanted.top != frame.top || wanted.right != frame.right ||
          wanted.bottom != frame.bottom)
        made->setFrameRect(wanted, false);
    } else if (UViewClass* entry = findViewClass(name.c_str())) {
      // An entry settles the matter: if its maker is null or returns null, the result is null and
      // no plain view is made instead. The attachment is set here even when it is 0, a case tail
      // leaves alone.
      if (entry->maker && (made = entry->maker(&element_, controller_)) != nullptr)
        made->setAttachment(uint32_t(view_.attach) & UView::kAttachMask);
    } else {
      made = byName("UView");
    }
  } else if (!made) {
    // A control is looked up by its class attribute, not by its name, which is free to name what
    // it controls.
    CmText className;
    auto& controlElement = static_cast<UIControlElement&>(element_);
    UControlClass* entry = controlElement.getClassName(className) && !className.isEmpty()
                               ? findControlClass(className.text())
                               : nullptr;
    // As with view classes, a found entry without a result ends the search; the default maker is
    // tried only when there is no entry.
    if (entry) {
      if (entry->maker && (made = entry->maker(&element_, controller_)) != nullptr)
        made->setAttachment(uint32_t(view_.attach) & UView::kAttachMask);
    } else if (gDefaultControl) {
      made = gDefaultControl(&element_, controller_);
    }
  }
  // Puts the unsubstituted name back, so the next build from this element substitutes afresh.
  // Every path above must reach this line, so an early return in between would leave the element
  // changed.
  element_.setName(original.text());
  return made;
}

// Picks the switch class from the attributes given: scheme control, then pictures for an untitled
// switch, then text. Sets handlers when the element has event attributes, which make then acts on.
UView* Maker::makeSwitch(bool& handlers) {
  auto& e = static_cast<UISwitchElement&>(element_);
  constexpr int32_t kSchemeFlag = 0x8000;
  constexpr int32_t kActionFlag = 0x10000;
  making_.style = e.style;
  // If the scheme makes no such control, the switch is built in the usual way below. A control
  // returned here leaves handlers false.
  if ((e.style & kSchemeFlag) != 0)
    if (UView* made = standard(7, e.style, false)) return made;
  // "category|name": the switch's command, taken by the switch classes from the making.
  const char* action = (e.style & kActionFlag) ? element_.getProperty("action") : nullptr;
  // Splits at the first bar: "File|Open" gives category "File" and name "Open", and "a|b|c" gives
  // "a" and "b|c". Text without a bar, or with an empty category such as "|Open", sets no command.
  const char* bar = action ? std::strchr(action, '|') : nullptr;
  if (bar && bar != action) {
    // The texts are kept in the Maker because the making holds bare pointers to them until the
    // creator has run.
    texts_[2].assign(action, size_t(bar - action));
    texts_[3].assign(bar + 1);
    making_.commandCategory = texts_[2].c_str();
    making_.commandName = texts_[3].c_str();
  }
  UView* made = nullptr;
  UBitmap* picture = bitmap(e.bitmap.text());
  making_.bitmap = picture;
  if (view_.title.isEmpty()) {
    UBitmap* icon = bitmap(e.icon.text());
    UValue* blink = e.blink.isEmpty() ? nullptr : findValue(e.blink.text());
    // With event attributes the icon (else the bitmap) becomes an animated picture, the switch's
    // picture and the target of the animations.
    if (hasUIEventAttributes(element_) && (icon || picture)) {
      // The icon is preferred for the animation; the bitmap is wrapped only when there is no icon.
      // The wrapper replaces the picture it was made from, so the switch draws the same object
      // that the animations change.
      animated_ = new UAnimatedBitmap(icon ? icon : picture);  // holds its own reference
      if (icon)
        icon = animated_;
      else
        picture = animated_;
      // Set again because the picture may just have been replaced by its animated wrapper.
      making_.bitmap = picture;
    }
    making_.bitmap2 = icon;
    // The order of the tests decides the class: a blink value with a picture wins over an icon,
    // picture and icon together give an icon switch, and an icon alone falls through to the
    // transparent button. A blink value without a picture has no effect.
    if (blink && picture) {
      making_.value2 = blink;
      made = byName("UBlinkSwitch");
    } else if (picture && icon) {
      making_.offset = e.offset;
      made = byName("UIconSwitch");
    } else if (picture) {
      made = byName("USwitch");
    } else {
      made = byName("UTransparentButton");
    }
  } else {
    // Must come before the comparison with the scheme's button height below, which a switch
    // without a height of its own meets through this call.
    defaultSize(2, 1);
    UBitmap* icon = bitmap(e.icon.text());
    if (icon) {
      making_.bitmap2 = icon;
      made = byName("UTransparentButton");
    } else {
      // The title may itself be the name of a value in the controller. It is looked up as written,
      // without substitution.
      UValue* textValue = controller_->findValue(title());
      const int32_t kind = e.style & 0xFF;
      // True for style 0 or 4 with no higher bits set: 0x04 passes, 0x104 does not.
      const bool plainKind = (e.style & ~0xFF) == 0 && (kind == 0 || kind == 4);
      UScheme* current = scheme();
      // A plain switch of the scheme's standard button height becomes the scheme's own push
      // button. A text value, another height or further style bits need the text switch instead.
      if (!textValue && plainKind && current && making_.rect.getHeight() == current->getMetric(1)) {
        made = standard(kTextButtonControl, 0, true);
        if (!made) return nullptr;
      } else {
        // Compares the exact class name, so a value of a derived class is not passed on as the
        // text source.
        if (textValue && std::strcmp(textValue->getClassName(), "UStringValue") == 0)
          making_.value2 = textValue;
        making_.offset = e.offset;
        making_.justification = e.justification;
        made = byName("UTextSwitch");
      }
    }
  }
  if (!made) return nullptr;
  handlers = hasUIEventAttributes(element_);
  return made;
}

// A picture wins over the style; next the cross style picks its own class, and the rest is left to
// the scheme.
UView* Maker::makeCheckBox() {
  auto& e = static_cast<UICheckBoxElement&>(element_);
  constexpr int32_t kCross = 1;
  defaultSize(9, 9);
  // Moves two style bits to their places in the check flags: 0x2 becomes 0x1 and 0x8 becomes 0x4,
  // so style 0xA gives flags 0x5.
  making_.flags = ((e.style & 0x2) ? 0x1 : 0) | ((e.style & 0x8) ? 0x4 : 0);
  if (UBitmap* picture = bitmap(e.bitmap.text())) {
    making_.bitmap = picture;
    return byName("UBitmapCheckBox");
  }
  // Compares the whole low byte, so 0x01 gives a cross but 0x03 does not.
  if ((e.style & 0xFF) == kCross) return byName("UCrossCheckBox");
  return standard(kCheckBoxControl, 0, true);
}

// Makes the group's items as its sub-views, then stacks them in a column (alignment 1) or a row
// (alignment 2). With another alignment each item stays where its element puts it.
void Maker::buildRadioItems(UView& group) {
  auto& e = static_cast<UIRadioGroupElement&>(element_);
  std::vector<UIDescriptionElement*> items;
  std::vector<UIDescriptionElement*> pending;
  // The children are pushed in reverse because the list is used as a stack: the first child is
  // then popped first and the items come out in document order. Children A, V(B, C), D give A, V,
  // B, C, D.
  for (int i = element_.countChildren() - 1; i >= 0; --i) pending.push_back(element_.childAt(i));
  while (!pending.empty()) {
    UIDescriptionElement* item = pending.back();
    pending.pop_back();
    // A named variant whose condition fails is dropped before its children are pushed, so its
    // whole subtree disappears. A variant without a name is kept.
    if (item->typeId() == kUITagVariant && !item->getName().isEmpty() &&
        !wizard_.evaluateCondition(item->getName().text(), controller_))
      continue;
    items.push_back(item);
    for (int i = item->countChildren() - 1; i >= 0; --i) pending.push_back(item->childAt(i));
  }
  int32_t sum = 0;
  for (UIDescriptionElement* item : items) {
    // Elements with these low type ids get no view themselves; their children were already put in
    // the list behind them.
    if (item->typeId() <= kUITagMutable) continue;
    // Goes through the wizard, so the item gets a Maker of its own and is added to the group
    // there. An item that yields no view takes up no room in the stacking.
    UView* made = wizard_.createViewFromElement(&group, item, controller_);
    if (!made) continue;
    URect frame(made->getFrameRect());
    if (e.alignment == 1) {
      // Items 20 high with a spacing of 5 land at 0, 25 and 50. The first coordinate is set to 0,
      // so the item's own position is given up in both directions.
      frame.moveTopLeftTo(UPoint(0, sum));
      sum += e.spacing + frame.getHeight();
    } else if (e.alignment == 2) {
      frame.moveTopLeftTo(UPoint(sum, 0));
      sum += e.spacing + frame.getWidth();
    } else {
      continue;
    }
    made->setFrameRect(frame, false);
  }
}

UView* Maker::makeRadioGroup() {
  auto& e = static_cast<UIRadioGroupElement&>(element_);
  // A string list value selects the control that works from the list, and the element's children
  // are not built. Any other value, or none, gives a group with one view per child item.
  if (making_.value && making_.value->isKindOf("UStringListValue")) {
    making_.flags = e.alignment == 2 ? 0x200 : 0x100;
    if (description_ && !e.bitmaps.isEmpty())
      making_.collection = description_->getBitmapCollection(e.bitmaps.text());
    return byName("URadioGroupControl");
  }
  making_.style = e.style;
  UView* group = byName("URadioGroup");
  if (group) buildRadioItems(*group);
  return group;
}

UView* Maker::makeSlider() {
  auto& e = static_cast<UISliderElement&>(element_);
  UFilmStrip* film = filmStrip(e.bitmap.text());
  // If either side is missing, both are taken from the film's first frame: 100 by 0 with a frame
  // of 20 by 30 becomes 20 by 30.
  if (film && factoryRectEmpty(making_.rect)) {
    URect frame;
    film->getFrameRect(0, frame);
    making_.rect.right = making_.rect.left + frame.getWidth();
    making_.rect.bottom = making_.rect.top + frame.getHeight();
  }
  UView* made = nullptr;
  // A handle or background wins over the film strip, though the film may already have set the size
  // above.
  if (!e.handle.isEmpty() || !e.background.isEmpty()) {
    making_.bitmap = bitmap(e.handle.text());
    making_.bitmap2 = bitmap(e.background.text());
    // Without a background picture the style gets the extra bit 0x4000, so the slider can tell the
    // two cases apart.
    making_.style = e.style | (making_.bitmap2 ? 0 : 0x4000);
    making_.offset = e.offset;
    making_.color = &e.stripColor;
    made = byName("UBitmapSlider");
  } else if (film) {
    making_.style = e.style & 0xFFFF;
    making_.object = film;
    making_.number = 16;
    made = byName("URibbonSlider");
  } else {
    made = standard(kSliderControl, e.style, false);
  }
  // The slider creators and the untitled scheme control get no title through their constructors,
  // so the name is set here for all three ways.
  if (made) made->setName(title());
  return made;
}

// Tries the sources in turn: a film strip, then a background with a handle, then the scheme's
// control. If the scheme makes none, a knob is asked for by class name.
UView* Maker::makeKnob() {
  auto& e = static_cast<UIKnobElement&>(element_);
  making_.style = e.style & 0xFFFF;
  UView* made = nullptr;
  if (UFilmStrip* film = filmStrip(e.bitmap.text())) {
    if (factoryRectEmpty(making_.rect)) {
      URect frame;
      film->getFrameRect(0, frame);
      making_.rect.right = making_.rect.left + frame.getWidth();
      making_.rect.bottom = making_.rect.top + frame.getHeight();
    }
    making_.object = film;
    made = byName("UAnimatedKnob");
  } else if (UBitmap* background = bitmap(e.background.text())) {
    // The handle may be missing; it is the background that selects this class.
    making_.bitmap = bitmap(e.handle.text());
    making_.bitmap2 = background;
    making_.offset = e.offset;
    made = byName("UBitmapKnob");
  } else {
    made = standard(6, e.style, false);
    if (!made) made = byName("UKnob");
  }
  if (made) made->setName(title());
  return made;
}

// The text family: display, edit, value box, option menu and toggle, bitmap text.
UView* Maker::makeText() {
  auto& e = static_cast<UITextElement&>(element_);
  defaultSize(4, 3);
  making_.style = e.style;
  // Stored before byName runs, so the substituted title is used and not the raw one.
  texts_[0] = substituted(wizard_, title());
  making_.title = texts_[0].c_str();
  // A negative display width is passed on only for the plain text element; for the others it
  // becomes 0. With -1, a text display gets -1 and an edit field gets 0.
  making_.number = e.displayWidth < 0 && type() != UITextElement::kType ? 0 : e.displayWidth;
  switch (type()) {
    case UITextElement::kType:
      return byName("UTextDisplay");
    case UIEditElement::kType:
      return byName("UTextEdit");
    case UIValueBoxElement::kType:
      return byName("UValueBox");
    case UIOptMenuElement::kType:
      making_.spacing = static_cast<UIOptMenuElement&>(element_).popupRect;
      return byName("UOptionMenu");
    case UIOptToggleElement::kType:
      return byName("UOptionToggle");
    default:
      break;
  }
  // Bitmap text is the one type that reaches this point, since makeByType sends no others here, so
  // the cast holds. Without a usable bitmap font the text is shown in an ordinary text display.
  auto& bitmapText = static_cast<UIBitmapTextElement&>(element_);
  if (description_ && !bitmapText.bitmapFont.isEmpty())
    if (CmObject* font = description_->getBitmapFont(bitmapText.bitmapFont.text())) {
      making_.object = font;
      return byName((e.style & 0x78000) ? "UBitmapRotateTextDisplay" : "UBitmapTextDisplay");
    }
  return byName("UTextDisplay");
}

void Maker::finishText(UView& view) {
  // The view may come from a creator registered by another part of the program, so its kind is
  // tested before text settings are applied.
  if (!view.isKindOf("UTextDisplay")) return;
  auto& display = static_cast<UTextDisplay&>(view);
  auto& e = static_cast<UITextElement&>(element_);
  // A negative justification means none was given and keeps the view's own alignment.
  if (e.justification >= 0) display.setTextAlignment(e.justification);
  // The rational box takes the alignment but no unit text.
  if (type() == UIRationalBoxElement::kType) return;
  texts_[1] = substituted(wizard_, e.units.text());
  display.setUnitText(texts_[1].c_str());
}

UView* Maker::makeDecor() {
  auto& e = static_cast<UIDecorElement&>(element_);
  making_.style = e.style;
  bool hasColor = false;
  // In this mode the text is a colour's name, looked up first among the predefined colours and
  // then in the application scheme, without substitution. Otherwise an explicit brush comes before
  // a colour given as text.
  if (e.mode == UIDecorElement::kRefreshColor) {
    UScheme* application = UScheme::getApplicationScheme();
    hasColor = predefinedColor(e.backgroundText.text(), color_) ||
               (application && application->getColorByName(e.backgroundText.text(), color_));
  } else if (e.background) {
    color_ = e.background->getColor();
    hasColor = true;
  } else if (!e.backgroundText.isEmpty()) {
    hasColor = UColor::parseText(substituted(wizard_, e.backgroundText.text()).c_str(), color_);
  }
  // With no colour found the pointer stays null, and the frame creator then leaves its brush
  // alone.
  if (hasColor) making_.color = &color_;
  UView* made = byName("UFrame");
  if (made && !view_.title.isEmpty()) made->setName(title());
  return made;
}

// The link target is the fixed address, unless the element's name leads to a value; then the
// value's current text is used, even if it is empty. The text is read once, while the view is
// made.
UView* Maker::makeAnchor() {
  auto& e = static_cast<UIAnchorElement&>(element_);
  texts_[0] = e.href.text() ? e.href.text() : "";
  if (!element_.getName().isEmpty())
    if (UValue* value = findValue(element_.getName().text())) {
      CmText text;
      value->getText(text);
      texts_[0] = text.text() ? text.text() : "";
    }
  making_.text = texts_[0].c_str();
  // The title "%url" is replaced by the target found above, so the link shows the address it leads
  // to; any other title is used as written.
  texts_[1] = std::strcmp(title(), "%url") == 0 ? texts_[0] : std::string(title());
  making_.title = texts_[1].c_str();
  return byName("ULinkView");
}

// The settings come from a sub-controller of the element's name if its object is of the right
// kind, else from the description. Without settings there is no view.
UView* Maker::makeCustomView() {
  auto& e = static_cast<UICustomViewElement&>(element_);
  CmObject* settings = nullptr;
  if (!element_.getName().isEmpty()) {
    UHandlerBase* sub = controller_->getSubController(element_.getName().text());
    CmObject* object = sub ? sub->getObject() : nullptr;
    if (object && object->isKindOf("UCustomViewSettings")) {
      // The description's settings arrive with a reference to give back, so one is taken here too;
      // the single release below then fits both ways.
      object->addRef();
      settings = object;
    } else if (description_) {
      settings = description_->getCustomSettings(element_.getName().text());
    }
  }
  if (!settings) return nullptr;
  making_.object = settings;
  making_.spacing = spacingRect(e.spacing);
  UView* made = byName("UCustomView");
  settings->release();  // the view holds its own
  return made;
}

UView* Maker::makeScrollDisplay() {
  auto& e = static_cast<UIScrollDisplayElement&>(element_);
  if (!e.modeValue.isEmpty()) making_.value2 = findValue(e.modeValue.text());
  making_.parts[0] = e.step;
  making_.parts[1] = e.distance;
  making_.parts[2] = e.rate;
  making_.title = title();
  if (description_ && !e.bitmapFont.isEmpty())
    if (CmObject* font = description_->getBitmapFont(e.bitmapFont.text())) {
      making_.object = font;
      UBitmap* picture =
          font->isKindOf("UBitmapFont") ? static_cast<UBitmapFont*>(font)->getPicture() : nullptr;
      // A font picture with a key colour gets flags and no colour; otherwise, also when the font
      // has no picture, the colour comes from the current scheme.
      if (picture && picture->hasKeyColor()) {
        making_.flags = 0x880;
      } else if (UScheme* current = scheme()) {
        color_ = current->getBrushColor(28);
        making_.color = &color_;
      }
    }
  return byName("UScrollDisplay");
}

// Chooses the class from the element's type and copies that type's attributes into the making. A
// null result means the element has no view, and make then skips the handlers and the shared
// settings.
UView* Maker::makeByType() {
  switch (type()) {
    case kUITagView:
      return makeNamedView(false);
    case UIControlElement::kType:
      return makeNamedView(true);
    case UIAlignElement::kType:
      making_.style = static_cast<UIAlignElement&>(element_).style;
      return byName("UAlignView");
    case UIAlternativeElement::kType:
      making_.style = static_cast<UIAlternativeElement&>(element_).style;
      return byName("UAlternateView");
    case UIButtonElement::kType:
      defaultSize(2, 1);
      return standard(kTextButtonControl, 0, true);
    case UIHelpButtonElement::kType:
      defaultSize(2, 1);
      // An untitled help button passes null rather than an empty string. byName would replace that
      // null by "", which is why the making is sent to makeViewByName directly.
      making_.title = view_.title.isEmpty() ? nullptr : title();
      making_.text = static_cast<UIHelpButtonElement&>(element_).locator.text();
      making_.className = "UHelpButton";
      return makeViewByName(making_);
    case UICheckBoxElement::kType:
      return makeCheckBox();
    case UIRadioButtonElement::kType:
    case UIBitmapRadioButtonElement::kType:
      defaultSize(8, 8);
      return standard(kRadioButtonControl, 0, true);
    case UIRadioGroupElement::kType:
      return makeRadioGroup();
    case UIScrollBarElement::kType: {
      auto& e = static_cast<UIScrollBarElement&>(element_);
      defaultSize(6, 6);
      UView* made = nullptr;
      UBitmapCollection* collection = description_ && !e.bitmaps.isEmpty()
                                          ? description_->getBitmapCollection(e.bitmaps.text())
                                          : nullptr;
      // A collection that is named but not found counts as none, so the bar falls back to the
      // scheme's own control.
      if (collection) {
        making_.collection = collection;
        making_.style = e.style;
        making_.parts[0] = 1;
        making_.parts[1] = 2;
        making_.parts[2] = 4;
        made = byName("UBitmapScrollBar");
      } else {
        made = standard(kScrollBarControl, e.style, false);
      }
      if (made) made->setName(title());
      return made;
    }
    case UISliderElement::kType:
      return makeSlider();
    case UIKnobElement::kType:
      return makeKnob();
    case UITextElement::kType:
    case UIEditElement::kType:
    case UIValueBoxElement::kType:
    case UIOptMenuElement::kType:
    case UIOptToggleElement::kType:
    case UIBitmapTextElement::kType:
      return makeText();
    case UIRationalBoxElement::kType: {
      auto& e = static_cast<UITextElement&>(element_);
      defaultSize(2, 1);
      making_.style = e.style;
      return byName("URationalValueBox");
    }
    case UIUpDownBoxElement::kType:
      defaultSize(1, 1);
      making_.style = static_cast<UIUpDownBoxElement&>(element_).style;
      return byName("UUpDownBox");
    case UIImageElement::kType: {
      auto& e = static_cast<UIImageElement&>(element_);
      making_.bitmap = bitmap(e.bitmap.text());
      making_.style = e.style;
      // For an animated image: the bits that replace its animation's direction bits (0xF0).
      making_.flags = parseAnimationMode(element_.getProperty("animation-mode")) & 0xF0;
      return byName("UImage");
    }
    case UILabelElement::kType: {
      auto& e = static_cast<UILabelElement&>(element_);
      defaultSize(4, 3);
      // A bound value wins over the title. Its text is used as it stands, while the title goes
      // through substitution.
      if (making_.value) {
        CmText text;
        making_.value->getText(text);
        texts_[0] = text.text() ? text.text() : "";
      } else {
        texts_[0] = substituted(wizard_, title());
      }
      making_.title = texts_[0].c_str();
      making_.justification = e.justification;
      making_.style = e.style;
      return byName("ULabel");
    }
    case UITextViewElement::kType:
      making_.justification = static_cast<UITextViewElement&>(element_).justification;
      return byName("UTextView");
    case UIExpandableElement::kType: {
      auto& e = static_cast<UIExpandableElement&>(element_);
      making_.style = e.style;
      making_.text = e.expandTemplate.text();
      making_.text2 = e.id.text();
      // Built before the view so it can be handed over in the making. It may be null, and the
      // expanding view is made all the same. No data is passed, so the content uses this element's
      // controller.
      UView* content = buildTemplateNamed(e.expandTemplate.text(), nullptr);
      making_.object = content;
      UView* made = byName("UExpandView");
      if (content && !content->getParent()) content->release();  // the view holds its own
      return made;
    }
    case UIRowColElement::kType:
    case UIRackElement::kType: {
      auto& e = static_cast<UIRowColElement&>(element_);
      making_.style = e.style;
      making_.spacing = spacingRect(e.spacing);
      making_.number = e.lineSize;
      // A rack reads the same attributes as a row or column and differs in the class asked for.
      return byName(type() == UIRackElement::kType ? "URackView" : "URowColumn");
    }
    case UIBitmapScaleElement::kType: {
      auto& e = static_cast<UIBitmapScaleElement&>(element_);
      making_.bitmap = bitmap(e.bitmap.text());
      making_.bitmap2 = bitmap(e.background.text());
      // The scale needs both pictures; with one missing the element gets no view.
      if (!making_.bitmap || !making_.bitmap2) return nullptr;
      if (!e.maximum.isEmpty()) making_.value2 = findValue(e.maximum.text());
      making_.style = e.style;
      making_.offset = e.offset;
      making_.number = e.segmentSize;
      return byName("UBitmapScale");
    }
    case UIBitmapDisplayElement::kType: {
      auto& e = static_cast<UIBitmapDisplayElement&>(element_);
      making_.bitmap = bitmap(e.bitmap.text());
      if (!making_.bitmap) return nullptr;
      making_.style = e.style;
      return byName("UBitmapDisplay");
    }
    case UIDecorElement::kType:
      return makeDecor();
    case UIMultiPaneElement::kType: {
      auto& e = static_cast<UIMultiPaneElement&>(element_);
      making_.style = e.style;
      // A tab width of 0 or less is passed on as 0.
      making_.number = e.tabWidth > 0 ? e.tabWidth : 0;
      return byName((e.style & 0x8) ? "UTabView" : "UMultiPane");
    }
    case UIListBoxElement::kType:
      // The controller may supply its own list; the standard one is made only if it does not.
      if (UView* own = asView(controller_->createView(&element_, description_))) return own;
      making_.style = static_cast<UIListBoxElement&>(element_).style;
      return byName("UListBox");
    case UIProgressBarElement::kType:
      making_.style = static_cast<UIProgressBarElement&>(element_).style;
      making_.text = view_.title.isEmpty() ? nullptr : title();
      return byName("UProgressBar");
    case UIGraphicsElement::kType: {
      auto& e = static_cast<UIGraphicsElement&>(element_);
      CmObject* script = description_ ? description_->getScript(e.script.text()) : nullptr;
      if (!script) return nullptr;
      making_.object = script;
      return byName("UGraphicsView");
    }
    case UIAnchorElement::kType:
      return makeAnchor();
    case UICustomViewElement::kType:
      return makeCustomView();
    case UIScrollDisplayElement::kType:
      return makeScrollDisplay();
    case UITextEditorElement::kType: {
      auto& e = static_cast<UITextEditorElement&>(element_);
      making_.style = e.style;
      making_.color = e.background;
      return byName("UTextEditorView");
    }
    case UIPathSelectorElement::kType:
      making_.style = static_cast<UIPathSelectorElement&>(element_).style;
      making_.text = translateText("Browse...");
      return byName("UPathSelectorView");
    case UIMatrixElement::kType:
      // The kind is tested here because the making carries just a general value; without a matrix
      // value there is nothing to show.
      if (!making_.value || !making_.value->isKindOf("UMatrixValue")) return nullptr;
      making_.style = static_cast<UIMatrixElement&>(element_).style;
      making_.number = 16;
      return byName("UMatrixView");
    case UIExtensibleElement::kType: {
      auto& e = static_cast<UIExtensibleElement&>(element_);
      // Both the value to list and the template for its base are required, and the tests come
      // before the template is built so that nothing has to be released.
      if (!making_.value || e.base.isEmpty()) return nullptr;
      UView* base = buildTemplateNamed(e.base.text(), element_.getData().text());
      if (!base) return nullptr;
      making_.style = e.style;
      making_.object = base;
      making_.text = e.extension.text();
      UView* made = byName("UExtensibleView");
      // A base that the view took in as a sub-view has a parent and is left alone; otherwise the
      // reference from building it is given back here.
      if (!base->getParent()) base->release();  // the view holds its own
      return made;
    }
    case UISizeHandleElement::kType:
      return byName("USizeHandle");
    case UIHoverPadElement::kType:
      making_.style = static_cast<UIHoverPadElement&>(element_).style;
      return byName("UHoverPad");
    default:
      return nullptr;  // template, columns and column make no view here
  }
}

// Applies what all view elements share, lets the controller accept or replace the view, then adds
// it to the parent. Settings come before viewCreated, so the controller sees a finished view.
UView* Maker::tail(UView* view, UView* parent) {
  const int id = type();
  if (view->isKindOf("UTextDisplay")) {
    auto& display = static_cast<UTextDisplay&>(*view);
    // A control or a registered view can also be a text display. The test on the type range keeps
    // finishText from reading such an element as a text element.
    if (id >= UITextElement::kType && id <= UIBitmapTextElement::kType && id != UIUpDownBoxElement::kType)
      finishText(*view);
    if (hasFont_) display.setTextFont(font_);
    if (id >= UITextElement::kType && id <= UIBitmapTextElement::kType &&
        element_.isType(UITextElement::kType)) {
      if (const UBrush* brush = static_cast<UITextElement&>(element_).background)
        display.setBackBrush(*brush);
    } else if (id == UIControlElement::kType) {
      // A control element has no background brush of its own type, so the colour is read from its
      // attribute text; text that can't be parsed changes nothing.
      UColor colour;
      const char* text = static_cast<UIControlElement&>(element_).getAttribute("bgcolor");
      if (text && UColor::parseText(text, colour)) display.setBackBrush(UBrush(colour));
    }
  }
  if (hasFont_ && view->isKindOf("ULabel")) static_cast<ULabel*>(view)->setFont(font_);
  if (!view_.tip.isEmpty()) view->setTooltip(substituted(wizard_, view_.tip.text()).c_str());
  // Zero means no attachment was given and keeps what the view already has.
  if (view_.attach != 0) view->setAttachment(uint32_t(view_.attach) & UView::kAttachMask);
  URect rect;
  // Asks the element again instead of using the making's rectangle. A view whose missing size was
  // filled from the scheme is therefore still fitted to its sub-views; one built from a template
  // is not.
  view_.getRect(rect);
  if (factoryRectEmpty(rect) && !fromTemplate_) factoryFitStill(*view);
  if (view_.noFocus) view->setFocusable(false);
  // From here on the controller's answer is the view. If it returns null or something that is no
  // view, nothing is added to the parent and the caller gets null.
  view = asView(controller_->viewCreated(view, &element_));
  if (!view) return nullptr;
  // Without a parent neither the view nor a cursor view is added anywhere; the caller then has to
  // place the result.
  if (parent) {
    UCursor* cursor = description_ && !view_.cursorName.isEmpty()
                          ? description_->getCursor(view_.cursorName.text())
                          : nullptr;
    if (cursor) {
      // A fresh making, so that no style, value or picture of the main view leaks into the cursor
      // view. Its frame is the view's final one, taken after fitting and after the controller's
      // answer.
      UIViewMaking cursorMaking;
      cursorMaking.className = "UCursorView";
      cursorMaking.rect = view->getFrameRect();
      cursorMaking.object = cursor;
      cursorMaking.title = "";
      cursorMaking.element = &element_;
      cursorMaking.controller = controller_;
      cursorMaking.description = description_;
      // Added before the view itself, so it comes earlier in the parent's order of sub-views.
      if (UView* cursorView = makeViewByName(cursorMaking)) parent->addSubView(cursorView);
    }
    parent->addSubView(view);
  }
  return view;
}

}  // namespace view_factory

// Adds, replaces or removes the creator of a class name and returns the previous one, or null. A
// null creator removes the entry. The class name must not be null, since it is compared with and
// copied into a std::string.
UIViewCreator registerViewCreator(const char* className, UIViewCreator creator) {
  auto& table = view_factory::creatorTable();
  for (auto it = table.begin(); it != table.end(); ++it)
    if (it->name == className) {
      // Read before the entry is changed, because erase leaves the iterator invalid.
      UIViewCreator old = it->creator;
      if (creator)
        it->creator = creator;
      else
        table.erase(it);
      return old;
    }
  // Reached only for a name not yet in the table, so names stay unique and a lookup has one
  // possible answer.
  if (creator) table.push_back({className, creator});
  return nullptr;
}

UIViewCreator findViewCreator(const char* className) {
  if (!className) return nullptr;
  for (const auto& entry : view_factory::creatorTable())
    if (entry.name == className) return entry.creator;
  return nullptr;
}

// An unknown or null class name still gives a view: a plain one with the same frame and title. A
// missing registration therefore shows as an empty view, not as a null result.
UView* makeViewByName(const UIViewMaking& making) {
  if (UIViewCreator creator = findViewCreator(making.className)) return creator(making);
  return new UView(making.rect, making.title);
}

// Has to run before skins are built, or the class names asked for by the Maker lead to plain
// views. Running it again replaces the entries with the same functions and adds no duplicates.
void registerViewFactoryCreators() {
  using namespace view_factory;
  // Comes first, so a creator set under the same name by the lines below takes the place of an
  // earlier one.
  registerFrameworkControls();  // the scheme's push button and the control classes
  registerViewCreator("UView", &makePlainView);
  registerViewCreator("UBaseView", &makeBaseView);
  registerViewCreator("UCursorView", &makeCursorView);
  registerViewCreator("UTextDisplay", &makeTextDisplay);
  registerViewCreator("UTextEdit", &makeTextEdit);
  registerViewCreator("ULabel", &makeLabel);
  registerViewCreator("UValueBox", &makeValueBox);
  registerViewCreator("UUpDownBox", &makeUpDownBox);
  registerViewCreator("URationalValueBox", &makeRationalValueBox);
  registerViewCreator("USlider", &makeSlider);
  registerViewCreator("UVolumeSlider", &makeVolumeSlider);
  registerViewCreator("URibbonSlider", &makeRibbonSlider);
  registerViewCreator("UBitmapSlider", &makeBitmapSlider);
  registerViewCreator("UTextButton", &makeTextButton);
  registerViewCreator("UHelpButton", &makeHelpButton);
  registerViewCreator("UFrame", &makeFrame);
  registerViewCreator("URowColumn", &makeRowColumn);
  registerViewCreator("URackView", &makeRack);
  registerViewCreator("UBitmapCheckBox", &makeBitmapCheckBox);
  registerViewCreator("UCrossCheckBox", &makeCrossCheckBox);
  registerViewCreator("URadioGroup", &makeRadioGroupView);
}

// Returns the previous resolver so a caller can put it back. Null leaves value lookup to the
// controller alone.
UIValueReferenceResolver setUIValueReferenceResolver(UIValueReferenceResolver resolver) {
  UIValueReferenceResolver old = view_factory::gResolver;
  view_factory::gResolver = resolver;
  return old;
}

// Returns the previous maker so it can be restored later; null is allowed and means there is no
// default control.
UIDefaultControlMaker setUIDefaultControlMaker(UIDefaultControlMaker maker) {
  UIDefaultControlMaker old = view_factory::gDefaultControl;
  view_factory::gDefaultControl = maker;
  return old;
}

// Returns the previous attacher. With null, switches are still made but get no event handlers.
UIEventHandlerAttacher setUIEventHandlerAttacher(UIEventHandlerAttacher attacher) {
  UIEventHandlerAttacher old = view_factory::gAttacher;
  view_factory::gAttacher = attacher;
  return old;
}

// True for a switch element with at least one event attribute that is not empty. Elements of other
// types give false, which also guards the cast below.
bool hasUIEventAttributes(const UIDescriptionElement& element) {
  if (!element.isType(UISwitchElement::kType)) return false;
  const auto& e = static_cast<const UISwitchElement&>(element);
  for (const CmText& event : e.events)
    if (!event.isEmpty()) return true;
  return false;
}

UView* UIWizard::createViewFromElement(UView* parent, UIDescriptionElement* element,
                                       UHandlerBase* controller) {
  // Turns away null, elements that are no view elements, and templates, which are built through
  // their own call when something refers to them by name.
  if (!element || !element->isType(kUITagView) || element->typeId() == kUITagTemplate) return nullptr;
  // Lives for this one element; nested items come back through this method and get a Maker of
  // their own. When it goes out of scope it releases the references it held while building.
  view_factory::Maker maker(*this, *element, controller);
  return maker.make(parent);
}
