/*
 * Folds a section of a page open and shut below a header strip, and draws the plus or minus box
 * for such a switch. setExpanded() does the work: it takes the content view it was given or builds
 * one from the named template, places it under the header and grows the frame, and on collapse
 * drops the content again. Each change goes to the shared state value and to the parent, and an
 * outside change of that value comes back through update(). A header click runs through
 * toggleFromUser(), which may fold other sections of the same container too.
 */
#include "framework/lists/ExpandView.h"

#include <cctype>
#include <cstring>
#include <string>

#include "framework/base/MetaClass.h"
#include "framework/lists/SubViewFreeze.h"
#include "framework/controls/Control.h"
#include "framework/controls/Label.h"
#include "framework/io/Message.h"
#include "framework/skin/Wizard.h"
#include "framework/skin/description/Elements.h"
#include "framework/views/Controller.h"
#include "framework/views/DrawPort.h"
#include "framework/views/Scheme.h"
#include "framework/views/Window.h"
#include "framework/views/values/Handler.h"
#include "framework/views/values/Value.h"

CM_REGISTER_CLASS(UExpandView, UView, 0);
CM_REGISTER_CLASS(UExpansionBox, USwitchBase, 0);

// ---- UExpandView ----

UExpandView::UExpandView(const URect& frame, uint32_t style, const char* label, UValue* stateValue)
    : UView(frame, ""), style_(style), headerHeight_(frame.getHeight()) {
  // The frame passed in is the collapsed one: its height, say 24, is kept as the header height
  // that a collapse returns to.
  if (style_ & kLabel) addLabel(label);
  observe(stateValue);
}

UExpandView::UExpandView(const UExpandView& other)
    : UView(other),
      style_(other.style_),
      headerHeight_(other.headerHeight_),
      controller_(other.controller_),
      templateName_(other.templateName_) {
  // The copy is collapsed: its frame is the header alone.
  URect header(getFrameRect());
  header.bottom = header.top + headerHeight_;
  setFrameRect(header, false);
  // The copy shares the controller and the state value under references of its own. The content
  // view is not taken over; the copy can build its own from the template name.
  if (controller_) controller_->retainHandler();
  if (other.label_) addLabel(other.label_->getName().text());
  observe(other.stateValue_);
}

UExpandView::~UExpandView() {
  if (stateValue_) {
    stateValue_->removeDependent(this);
    stateValue_->release();
  }
  // Once attached, the content belongs to the sub-view list, which took over the section's
  // reference in setExpanded(). Only a view that was never attached is released here.
  if (extension_ && extension_->getParent() != this) extension_->release();
  if (label_) label_->release();
  if (controller_) controller_->releaseHandler();
}

void UExpandView::addLabel(const char* text) {
  label_ = new ULabel(URect(5, 0, 40, 20), text ? text : "", ULabel::kLeft, ULabel::kAutoSize);
  // The list gets a second reference; the first stays with label_ until the destructor.
  addSubView(CmRef<UView>::retain(label_));
}

void UExpandView::observe(UValue* value) {
  // Meant for constructors only: a value observed earlier would be neither left nor released.
  stateValue_ = value;
  if (!stateValue_) return;
  stateValue_->addRef();
  stateValue_->addDependent(this);
}

FResult FW_COMCALL UExpandView::queryInterface(const FUID& id, void** object) {
  return answerOwnInterface<IExpandState>(*this, &access_, id, object);
}

void UExpandView::update(CmObject* sender, int32_t hint) {
  if (!stateValue_ || sender != stateValue_) return;
  if (hint == UValue::kHintChanged) {
    const bool wanted = stateValue_->getValue() != 0;
    // Any value but 0 means open. The comparison also ends the round trip: stateChanged() writes
    // the value after expanded_ is set, so the echo finds nothing to do.
    if (wanted != expanded_) setExpanded(wanted);
  } else if (hint == UValue::kHintDestroyed) {
    stateValue_->removeDependent(this);
    // The value is already going away, so it is forgotten without a release and the destructor
    // skips it.
    stateValue_ = nullptr;
  }
}

void UExpandView::setTemplate(const char* name, UHandlerBase* controller) {
  // The first name or controller stays; later calls are ignored.
  if (!templateName_.isEmpty() || controller_) return;
  templateName_.assign(name ? name : "");
  controller_ = controller;
  if (controller_) controller_->retainHandler();
  if (style_ & kExpandWhenKnown) setExpanded(true);
}

void UExpandView::setExtensionView(UView* view) {
  if (extension_ || !view) return;
  extension_ = view;
  // The section adds its own reference, and the caller keeps the one it had.
  extension_->addRef();
  if (style_ & kExpandWhenKnown) setExpanded(true);
}

void UExpandView::setOwnFrame(const URect& frame) {
  withSubViewsKept(*this, [&] { setFrameThroughParent(*this, frame); });
}

void UExpandView::stateChanged() {
  invalidate();
  // expanded_ must hold the new state before this runs, as both the value's listeners and the
  // parent are told here.
  if (stateValue_) stateValue_->setValue(expanded_ ? 1 : 0);
  if (UView* parent = getParent()) {
    FMessage message("expandStateChanged");
    parent->notify(message);
  }
}

// Returns whether the request took effect, but not evenly: opening an open section gives true,
// collapsing a closed one gives false. Opening also fails when there is neither a content view nor
// a template that yields one.
bool UExpandView::setExpanded(bool expanded) {
  if (expanded) {
    if (expanded_) return true;
    if (!extension_ && !templateName_.isEmpty())
      if (UIWizard* wizard = UIWizard::getDefault())
        extension_ = wizard->createViewFromTemplate(templateName_.text(), controller_, nullptr);
    if (!extension_) return false;
    URect r(extension_->getFrameRect());
    // With a header of 20 and a content top of 5 the content moves down by 15. Its height stays,
    // and its width becomes the section's.
    r.offset(0, headerHeight_ - r.top);
    r.right = r.left + getWidth();
    extension_->setFrameRect(r, false);
    addSubView(CmRef<UView>::adopt(extension_));  // the sub-view list takes the section's reference
    withSubViewsKept(*this, [&] { fitToSubViews(0, 0); });
    // Set only after the fitting, because setSubViewFrame() would otherwise answer the content's
    // frame changes with a resize of its own.
    expanded_ = true;
    stateChanged();
    return true;
  }
  if (!expanded_ || !extension_) return false;
  // The content is off the section but still alive while the controller handles "Reset State";
  // until extension_ is cleared, containsView() still counts it.
  CmRef<UView> extension = takeSubView(extension_);  // released once the controller has heard
  if (!(style_ & kNoResetState) && controller_) {
    FMessage message("Reset State");
    message.setObject("Parent", this, false);
    controller_->handleMessage(message);
  }
  extension.reset();
  // The next opening needs the template, or a new call of setExtensionView().
  extension_ = nullptr;
  URect header(getFrameRect());
  header.bottom = header.top + headerHeight_;
  setOwnFrame(header);
  expanded_ = false;
  stateChanged();
  return true;
}

bool UExpandView::setSubViewFrame(UView* subView, const URect& rect, bool redraw) {
  UView::setSubViewFrame(subView, rect, redraw);
  if (expanded_ && subView == extension_) {
    URect r(getFrameRect());
    // A header of 20 and content 100 high make a section 120 high. The test below skips a frame
    // that is already right, which keeps the layout from being set again for nothing.
    r.bottom = r.top + headerHeight_ + extension_->getFrameRect().getHeight();
    if (r.differs(getFrameRect())) setOwnFrame(r);
  }
  return true;
}

bool UExpandView::containsView(const UView* view) const {
  if (UView::containsView(view)) return true;
  return extension_ && !extension_->getParent() &&
         (view == extension_ || extension_->containsView(view));
}

bool UExpandView::onMouseDown(const UPoint& point) {
  // Sub-views get the click first. While the controller has an edit view, the header does not
  // toggle.
  if (UView::onMouseDown(point)) return true;
  UController* controller = UController::get();
  if (controller && controller->getEditView()) return false;
  // With a header of 20, the row at y 19 still toggles and y 20 does not.
  if (!(style_ & kHeaderToggles) || point.y >= headerHeight_) return false;
  toggleFromUser(!expanded_);
  return true;
}

UView* UExpandView::findAwareContainer() const {
  for (UView* view = getParent(); view; view = view->getParent()) {
    FMessage message("UExpandViewAware");
    // Ancestors are asked from the inside out, and the nearest one that answers 1 is taken.
    if (view->notify(message) == 1) return view;
  }
  return nullptr;
}

void UExpandView::collectSections(UView* container, std::vector<UExpandView*>& out) {
  for (int i = 0; i < container->getSubViewCount(); ++i) {
    UView* view = container->getSubView(i);
    if (view->isKindOf("UExpandView")) out.push_back(static_cast<UExpandView*>(view));
    // Goes on below a section as well, so nested ones are listed after the section that holds
    // them. The content of a collapsed section is not in the view tree and is not found.
    collectSections(view, out);
  }
}

bool UExpandView::hasSiblings() const {
  UView* container = findAwareContainer();
  if (!container) return false;
  std::vector<UExpandView*> sections;
  collectSections(container, sections);
  // The container is an ancestor, so this section is in the list itself and a lone one gives 1.
  return sections.size() > 1;
}

void UExpandView::toggleFromUser(bool expand) {
  UController* controller = UController::get();
  const int modifiers = controller ? controller->getModifiers() : 0;
  UView* container = findAwareContainer();
  // Bit 4 limits the click to this section and wins over bit 2, so modifiers of 6 act like 4.
  if ((modifiers & 4) || !container) {
    setExpanded(expand);
    return;
  }
  std::vector<UExpandView*> sections;
  collectSections(container, sections);
  // Each section holds a reference while the others change (a layout may drop one).
  for (UExpandView* section : sections) section->addRef();
  // Bit 2 gives all sections the same state. Without it, opening C while A and B are open closes A
  // and B first; closing C leaves the others alone.
  if (modifiers & 2) {
    for (UExpandView* section : sections) section->setExpanded(expand);
  } else if (expand) {
    for (UExpandView* section : sections)
      if (section != this) section->setExpanded(false);
    setExpanded(true);
  } else {
    setExpanded(false);
  }
  for (UExpandView* section : sections) section->release();
}

// ---- UExpansionBox ----

UExpansionBox::UExpansionBox(const URect& frame, UValue* value, uint32_t boxStyle)
    : USwitchBase(frame, value, nullptr,
                  kImmediate | ((boxStyle & (kAlwaysMinus | kAlwaysPlus)) ? kPush : kOnOff)),
      boxStyle_(boxStyle) {}

URect UExpansionBox::getBoxRect() const {
  // Made odd-sized: an even width or height loses its last pixel.
  const int32_t w = getWidth() - (getWidth() % 2 == 0 ? 1 : 0);
  const int32_t h = getHeight() - (getHeight() % 2 == 0 ? 1 : 0);
  // Widths 19 and 20 both count as 19 here, so the box sits at the same place for either.
  const int32_t left = (w - kBoxSize) / 2, top = (h - kBoxSize) / 2;
  return URect(left, top, left + kBoxSize, top + kBoxSize);
}

bool UExpansionBox::showsMinus() const {
  // Plus wins when both fixed styles are set. Otherwise the sign follows the value: in a range 0
  // to 1, 1 shows minus and 0 plus, and a box without a value shows plus.
  if (boxStyle_ & kAlwaysPlus) return false;
  if (boxStyle_ & kAlwaysMinus) return true;
  UValue* value = getValue();
  return value && value->getValue() > value->getMin();
}

bool UExpansionBox::draw(const URect& /*updateRect*/) {
  UDrawPort port(this);
  const URect box = getBoxRect();
  // A transparent box gets no background, only the strokes; the flat box of the scheme is for
  // boxes with neither style.
  if (boxStyle_ & kFilledBox) {
    port.setBrush(UBrush(backColor_));
    port.fillRect(box);
    port.setPen(UPen(penColor_));
    port.frameRect(box);
  } else if (!(boxStyle_ & kTransparent)) {
    const_cast<UScheme&>(schemeOrPlain(this)).drawFlatBox(port, box);
  }
  // One-pixel strokes from 2 inside the box's edges to 3 before its far edges.
  const int32_t cx = box.left + box.getWidth() / 2, cy = box.top + box.getHeight() / 2;
  port.setBrush(UBrush(penColor_));
  port.fillRect(URect(box.left + 2, cy, box.right - 2, cy + 1));
  // The horizontal stroke alone is the minus; this one turns it into a plus.
  if (!showsMinus()) port.fillRect(URect(cx, box.top + 2, cx + 1, box.bottom - 2));
  return true;
}

bool UExpansionBox::update(const URect& rect) {
  // A box 9 wide goes to the base class unless it is transparent. The others mark the rectangle
  // invalid and have the window paint, unless painting is suspended.
  if (!isVisible() || (!(boxStyle_ & kTransparent) && getWidth() < 10))
    return USwitchBase::update(rect);
  invalidateRect(rect);
  if (!isPaintSuspended())
    if (UWindow* window = getWindow()) window->paint(true);
  return true;
}

namespace expand_view {

// Whether the words (separated by anything but letters and digits) hold the word, any case.
bool hasWord(const char* words, const char* word) {
  if (!words) return false;
  const size_t n = std::strlen(word);
  // The casts matter: a negative char passed to isalnum() or tolower() is undefined behaviour.
  for (const char* p = words; *p;) {
    while (*p && !std::isalnum(static_cast<unsigned char>(*p))) ++p;
    const char* start = p;
    while (*p && std::isalnum(static_cast<unsigned char>(*p))) ++p;
    // Whole words only: "plus" is found in "filled, plus" but not in "plusminus".
    if (size_t(p - start) != n) continue;
    size_t i = 0;
    while (i < n && std::tolower(static_cast<unsigned char>(start[i])) ==
                        std::tolower(static_cast<unsigned char>(word[i])))
      ++i;
    if (i == n) return true;
  }
  return false;
}

}  // namespace expand_view

UView* makeExpansionBoxFromSkin(UIDescriptionElement* element, UHandlerBase* controller) {
  if (!element || !element->isType(UIControlElement::kType)) return nullptr;
  auto* control = static_cast<UIControlElement*>(element);
  URect frame;
  control->getRect(frame);
  const char* name = control->getAttribute("name");
  // Without a controller or a name the box has no value and cannot follow a state.
  UValue* value = controller && name && *name ? controller->findValue(name) : nullptr;
  const char* words = control->getAttribute("boxStyle");
  const bool transparent = expand_view::hasWord(words, "transparent");
  uint32_t style = transparent ? UExpansionBox::kTransparent : UExpansionBox::kFilledBox;
  // When both words are present, "plus" wins, as it does in showsMinus().
  if (expand_view::hasWord(words, "plus"))
    style |= UExpansionBox::kAlwaysPlus;
  else if (expand_view::hasWord(words, "minus"))
    style |= UExpansionBox::kAlwaysMinus;
  auto* box = new UExpansionBox(frame, value, style);
  UColor colour;
  // A colour that cannot be parsed leaves the box's own. A transparent box skips this one, since
  // draw() uses the back colour only for a filled box.
  if (!transparent && UColor::parseText(control->getAttribute("backCol"), colour))
    box->setBackColor(colour);
  if (UColor::parseText(control->getAttribute("penCol"), colour)) box->setPenColor(colour);
  return box;
}
