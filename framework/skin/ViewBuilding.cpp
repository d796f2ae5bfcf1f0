// Building views from skin templates: the element walk, layouts, separated groups, loops and
// template dialogs.
#include "framework/controls/ModalDialog.h"

#include <algorithm>
#include <string>
#include <vector>

#include "framework/base/ModalSeam.h"
#include "framework/controls/RowColumn.h"
#include "framework/skin/ViewFactory.h"
#include "framework/skin/Wizard.h"
#include "framework/skin/description/Description.h"
#include "framework/skin/description/Elements.h"
#include "framework/views/Bitmap.h"
#include "framework/views/Scheme.h"
#include "framework/views/values/Handler.h"

namespace uiviewbuilding {

// Saturates instead of wrapping: 2147483647 + 10, summed in 64 bits, comes back as 2147483647.
int32_t clamp32(int64_t value) {
  return int32_t(std::min<int64_t>(std::max<int64_t>(value, INT32_MIN), INT32_MAX));
}

bool isEmptyRect(const URect& rect) { return rect.right <= rect.left || rect.bottom <= rect.top; }

// Sub-views keep their frames while the view's own frame changes.
class HeldSubViews {
 public:
  // The earlier flag is read before it is set, so holds on one view can nest: the inner one puts
  // back true and the outermost puts back the original setting.
  explicit HeldSubViews(UView* view)
      : view_(view), wasHeld_((view->getFlags() & UView::kNoSubViewResize) != 0) {
    view_->setNoSubViewResize(true);
  }
  ~HeldSubViews() { view_->setNoSubViewResize(wasHeld_); }
  HeldSubViews(const HeldSubViews&) = delete;
  HeldSubViews& operator=(const HeldSubViews&) = delete;

 private:
  UView* view_;
  bool wasHeld_;
};

// Fitting changes the view's own frame; the hold keeps that change from resizing the sub-views it
// was measured from.
void fitHeld(UView* view) {
  HeldSubViews held(view);
  view->fitToSubViews(0, 0);
}

void moveBy(UView* view, int64_t dx, int64_t dy) {
  const URect& f = view->getFrameRect();
  view->setFrameRect(URect(clamp32(f.left + dx), clamp32(f.top + dy), clamp32(f.right + dx),
                           clamp32(f.bottom + dy)),
                     false);
}

// The view kinds the walk makes itself whose classes are not in the program yet get a plain
// view of the rectangle.
UView* makePlainView(const URect& rect, const char* name) { return new UView(rect, name); }

// Splits at each '|'; every piece is kept, empty ones included.
std::vector<std::string> splitAtBars(const char* text) {
  // For example "a||b" gives "a", "" and "b", and "a|" gives "a" and "". Null or empty text gives
  // no pieces at all, not one empty piece.
  std::vector<std::string> pieces;
  if (!text || !*text) return pieces;
  std::string piece;
  for (const char* p = text;; ++p) {
    if (*p == '|' || *p == 0) {
      pieces.push_back(piece);
      piece.clear();
      if (*p == 0) break;
    } else {
      piece.push_back(*p);
    }
  }
  return pieces;
}

}  // namespace uiviewbuilding

using uiviewbuilding::clamp32;
using uiviewbuilding::isEmptyRect;

// ---- UITemplateElement's window shape ----

UITemplateElement::~UITemplateElement() { setWindowShape(nullptr); }

// The new shape is referenced before the old one is released, so setting the shape already held
// cannot destroy it in between. Null only drops the held shape, which is how the destructor uses
// it.
void UITemplateElement::setWindowShape(CmObject* shape) {
  if (shape) shape->addRef();
  if (windowShape_) windowShape_->release();
  windowShape_ = shape;
}

// ---- UIWizard: view building ----

UScheme* UIWizard::findSchemeClass(const char* name) {
  USchemeClass* entry = findSchemeClassEntry(name);
  return entry ? entry->scheme : nullptr;
}

// Besides the two limits, this refuses a template that is still being built further up the stack.
// If A contains B and B contains A, the inner A is turned down, where it would otherwise nest into
// itself until a limit was reached.
bool UIWizard::mayBuildTemplate(const UIDescriptionElement* templateElement) const {
  if (int(building_.size()) >= kMaxTemplateNesting || builtViews_ >= kMaxTemplateViews)
    return false;
  return std::find(building_.begin(), building_.end(), templateElement) == building_.end();
}

// The totals restart only at the outermost entry. A nested call finds a walk depth above 0 or a
// template on the stack and goes on counting against the same totals, so the limits hold for the
// whole build.
void UIWizard::beginBuild() {
  if (walkDepth_ > 0 || !building_.empty()) return;
  builtViews_ = 0;
  loopPasses_ = 0;
}

// Takes one view from the build's budget. On false nothing was counted, and the callers make no
// view.
bool UIWizard::countView() {
  if (builtViews_ >= kMaxTemplateViews) return false;
  ++builtViews_;
  return true;
}

UView* UIWizard::createViewFromTemplate(const char* name, UHandlerBase* controller,
                                        UView* existing) {
  if (!description_) return nullptr;
  UIDescriptionElement* element = description_->findTemplate(name);
  return element ? buildTemplateView(element, controller, existing) : nullptr;
}

// Makes the base view or refills the existing one, then adds background, shape and children, and
// finally fits the view and reports it to the controller. Null is answered only by the checks at
// the top, before a view is made or changed. The controller must not be null, as it is called at
// the end in every successful build.
UView* UIWizard::buildTemplateView(UIDescriptionElement* templateElement,
                                   UHandlerBase* controller, UView* existing) {
  if (!templateElement || !templateElement->isType(kUITagTemplate)) return nullptr;
  // This has to come before mayBuildTemplate, which reads the view total: a total left from an
  // earlier, finished build could refuse this one.
  beginBuild();
  if (!mayBuildTemplate(templateElement) || (!existing && !countView())) return nullptr;
  auto* element = static_cast<UITemplateElement*>(templateElement);
  URect rect;
  element->getRect(rect);
  // If the controller has a sub-controller for the template's data text, that one takes over for
  // the base view, the children and the final notice.
  if (!element->getData().isEmpty()) {
    if (UHandlerBase* sub = controller->getSubController(element->getData().text()))
      controller = sub;
  }
  UScheme* scheme = findSchemeClass(element->scheme.text());
  if (scheme) UScheme::setCurrent(scheme);
  UView* view = existing;
  if (view) {
    // The old sub-views go first, as the children built below would otherwise be added beside
    // them.
    view->removeAllSubViews();
    view->setName(element->title.text());
    view->setFrameRect(rect, false);
  } else {
    // The base view's creator takes the window flags, the template name, the size limit, the
    // controller and the scheme found (none: the parent's).
    UIViewMaking making;
    making.className = "UBaseView";
    making.rect = rect;
    making.title = element->title.text();
    making.style = element->windowFlags;
    making.text = element->getName().text();
    making.spacing = element->sizeLimit;
    making.controller = controller;
    making.object = scheme;
    making.element = element;
    making.description = description_;
    view = makeViewByName(making);
    // A plain view stands in when no creator answers, so the children still have a parent.
    if (!view) view = new UView(rect, element->title.text());
  }

  if (description_ && !element->shape.isEmpty())
    element->setWindowShape(description_->getShape(element->shape.text()));

  // The children go into target: the view itself, or the background image once there is one.
  UView* target = view;
  UBitmap* bitmap = nullptr;
  UIBitmapElement* bitmapElement = nullptr;
  if (description_ && !element->background.isEmpty()) {
    bitmapElement = description_->findBitmapElement(element->background.text());
    if (bitmapElement) bitmap = description_->getElementBitmap(bitmapElement, false);
  }
  if (bitmap && countView()) {
    // From here on rect is the bitmap's size and no longer the template's, so the empty-rectangle
    // test near the end also looks at the bitmap.
    rect.set(0, 0, bitmap->getWidth(), bitmap->getHeight());
    UIViewMaking making;
    making.className = "UImage";
    making.rect = rect;
    making.bitmap = bitmap;
    making.style = element->backgroundStyle;
    making.element = element;
    making.controller = controller;
    making.description = description_;
    if (UView* image = makeViewByName(making)) {
      view->addSubView(image);
      if (element->backgroundStyle != 0) image->setAttachment(UIViewElement::kAttachAll);
      target = image;
    }
    const URect& frame = view->getFrameRect();
    URect placed(rect);
    // The bitmap's size is placed at the view's present corner: a view at 20,30 with a 400 by 250
    // bitmap gets the frame 20,30,420,280.
    placed.offset(frame.left, frame.top);
    // Holds until the end of this block, so the image just added keeps the bitmap's size while the
    // view's frame changes around it.
    uiviewbuilding::HeldSubViews held(view);
    view->setFrameRect(placed, false);
    // A keyed background outlines the window unless the template names a shape.
    UIShapeMaker* shapes = UIShapeMaker::getInstalled();
    if (bitmapElement->getMask() && !element->getWindowShape() && shapes) {
      if (CmObject* region = shapes->makeRegion()) {
        shapes->addMask(region, bitmap, *bitmapElement->getMask(), 0, UPoint());
        element->setWindowShape(region);
        // setWindowShape took its own reference, so the one that came with the new region is given
        // up here.
        region->release();
      }
    }
  }

  // The template is on the stack just while its children are built, which is when mayBuildTemplate
  // must be able to find it.
  building_.push_back(templateElement);
  buildChildren(target, element, controller);
  building_.pop_back();

  // A template without a size of its own, and without a bitmap to give it one, takes the size of
  // its children.
  if (isEmptyRect(rect)) {
    uiviewbuilding::fitHeld(view);
    // The fitted size is kept and only the corner is set: a corner of 10,20 with a fit of 200 by
    // 100 gives 10,20,210,120. If either coordinate is 0 or less, the fitted frame stays as it is.
    if (rect.left > 0 && rect.top > 0) {
      const URect& f = view->getFrameRect();
      view->setFrameRect(URect(rect.left, rect.top, rect.left + f.getWidth(),
                               rect.top + f.getHeight()),
                         false);
    }
  }
  if (element->attach != 0) view->setAttachment(uint32_t(element->attach) & UView::kAttachMask);
  controller->templateViewCreated(view, element);
  // Stored after the children are built, because templates nested in them store their own view
  // here. buildView compares against it.
  lastTemplateView_ = view;
  return view;
}

// Walks the child elements and makes views by type. Variants, controllers, defines, loops and
// separated groups pass the same parent on, so their views land directly in it; layouts and views
// become the parent of their own children. Elements nested deeper than kMaxWalkDepth are left out.
void UIWizard::buildChildren(UView* parent, UIDescriptionElement* element,
                             UHandlerBase* controller) {
  if (!parent || !element || walkDepth_ >= kMaxWalkDepth) return;
  beginBuild();
  ++walkDepth_;
  // The loop points substituting_ at each child in turn; the caller's element is put back
  // afterwards so that the outer walk goes on with its own.
  const UIDescriptionElement* outer = substituting_;
  for (int i = 0; i < element->countChildren(); ++i) {
    if (builtViews_ >= kMaxTemplateViews) break;
    UIDescriptionElement* child = element->childAt(i);
    substituting_ = child;
    switch (child->typeId()) {
      case UIFrameElement::kType:
      case UIRowElement::kType:
      case UIColElement::kType:
        buildLayout(parent, static_cast<UIFrameElement*>(child), controller);
        break;
      case kUITagVariant:
        // The variant's name is its condition; without a name its children are always walked.
        if (child->getName().isEmpty() || evaluateCondition(child->getName().text(), controller))
          buildChildren(parent, child, controller);
        break;
      case kUITagController: {
        // Variables in the name are replaced before the lookup. If the controller has no such
        // sub-controller, the whole branch is left out.
        const std::string name(substituteVariables(child->getName().text()));
        if (UHandlerBase* sub = controller->getSubController(name.c_str()))
          buildChildren(parent, child, sub);
        break;
      }
      case UISeparatedElement::kType:
        buildSeparated(parent, static_cast<UISeparatedElement*>(child), controller);
        break;
      case kUITagFor:
        buildLoop(parent, static_cast<UIForElement*>(child), controller);
        break;
      case kUITagSet:
        if (child->getName().isEmpty()) {
          buildChildren(parent, child, controller);
        } else {
          // The define's text is copied: the children may change the element's name.
          const std::string word(child->getName().text());
          // The define holds for this branch alone and is removed again before the next sibling is
          // walked.
          addDefine(word.c_str());
          buildChildren(parent, child, controller);
          removeDefine(word.c_str());
        }
        break;
      case kUITagMutable: {
        auto* bound = static_cast<UIMutableElement*>(child);
        // The variables borrow these texts until they are popped.
        const std::vector<std::string> names = uiviewbuilding::splitAtBars(bound->variables.text());
        const std::vector<std::string> settings =
            uiviewbuilding::splitAtBars(bound->settings.text());
        // Names and settings pair up by position, and a name without a setting gets empty text:
        // "a|b|c" with "1|2" sets a to 1, b to 2 and c to "". Surplus settings are ignored.
        for (size_t n = 0; n < names.size(); ++n)
          pushVariable(names[n].c_str(),
                       CmVariant(n < settings.size() ? settings[n].c_str() : ""));
        buildChildren(parent, child, controller);
        // One pop for each push, so the variable that was on top before this element is on top
        // again.
        for (size_t n = 0; n < names.size(); ++n) popVariable();
        break;
      }
      default:
        // Types from kUITagView upwards make a view. Others make none, but their children are
        // still walked into the same parent.
        if (child->typeId() >= kUITagView)
          buildView(parent, child, controller);
        else
          buildChildren(parent, child, controller);
        break;
    }
  }
  substituting_ = outer;
  --walkDepth_;
}

void UIWizard::buildView(UView* parent, UIDescriptionElement* child, UHandlerBase* controller) {
  if (!countView()) return;
  // Cleared first, so that a match below can only come from a template built during this call.
  lastTemplateView_ = nullptr;
  UView* view = createViewFromElement(parent, child, controller);
  if (!view) return;
  // Has to be read before the children are built, since a template among them would overwrite
  // lastTemplateView_.
  const bool fromTemplate = view == lastTemplateView_;
  if (!view->isKindOf("URadioGroup")) buildChildren(view, child, controller);
  // A template built in place keeps the template's size.
  auto* viewElement = static_cast<UIViewElement*>(child);
  // One missing dimension is enough for the view to be fitted to its sub-views.
  if ((viewElement->width <= 0 || viewElement->height <= 0) && !fromTemplate)
    uiviewbuilding::fitHeld(view);
}

void UIWizard::buildLayout(UView* parent, UIFrameElement* element, UHandlerBase* controller) {
  if (!countView()) return;
  const uint32_t orientation =
      element->typeId() == kUITagRow ? URowColumnLayout::kHorizontal : URowColumnLayout::kVertical;
  const uint32_t style = uint32_t(element->style) | orientation;
  // Automatic sizing is kept off while the layout is filled and measured; the end of this method
  // turns it on unless the element's style forbids it.
  auto* layout = new URowColumn(URect(0, 0, std::max(element->width, 0),
                                      std::max(element->height, 0)),
                                style | URowColumnLayout::kNoAutoSize);
  layout->setName(element->title.text());
  layout->setMargins(element->margin, element->margin, element->spacing, element->spacing);
  // Laid out once when the children are in, not once per child.
  layout->getLayout().suspended = true;
  buildChildren(layout, element, controller);
  layout->getLayout().suspended = false;
  layout->relayout();
  // The fit needs the positions that relayout has just given the children.
  uiviewbuilding::fitHeld(layout);
  const URect& fitted = layout->getFrameRect();
  // The element's size acts as a minimum: a width of 200 and height of 0 with a fit of 150 by 80
  // gives 200 by 80.
  if (element->width > fitted.getWidth() || element->height > fitted.getHeight()) {
    uiviewbuilding::HeldSubViews held(layout);
    layout->setFrameRect(URect(fitted.left, fitted.top,
                               fitted.left + std::max(element->width, fitted.getWidth()),
                               fitted.top + std::max(element->height, fitted.getHeight())),
                         false);
  }
  if (element->attach != 0) layout->setAttachment(uint32_t(element->attach) & UView::kAttachMask);
  parent->addSubView(layout);
  // The style is replaced only now that the frame is final and the layout is in its parent. An
  // element that asks for kNoAutoSize keeps the flag from the constructor.
  if (!(uint32_t(element->style) & URowColumnLayout::kNoAutoSize))
    layout->getLayout().style = style & ~uint32_t(URowColumnLayout::kNoAutoSize);
}

void UIWizard::buildSeparated(UView* parent, UISeparatedElement* element,
                              UHandlerBase* controller) {
  // The count before the walk marks where this group's views start in the parent, so sub-views
  // already there get no separators.
  const int before = parent->getSubViewCount();
  buildChildren(parent, element, controller);
  const int added = parent->getSubViewCount() - before;
  // A separator's minimum sizes travel as the offset: x top/left, y bottom/right.
  UIViewMaking making;
  making.className = "USeparatorView";
  making.style = element->style;
  making.bitmap = description_ && !element->dividerBitmap.isEmpty()
                      ? description_->getBitmap(element->dividerBitmap.text(), true)
                      : nullptr;
  making.offset = UPoint(element->minTopLeft, element->minBottomRight);
  making.element = element;
  making.controller = controller;
  making.description = description_;
  // Separators are gathered here and added after the loop, so the parent's list stays unchanged by
  // this method while neighbours are paired by index.
  std::vector<UView*> separators;
  // Starts at 1 because each separator needs a view on both sides: three added views give two
  // separators, while one or none gives no separator.
  for (int i = 1; i < added && countView(); ++i) {
    making.between[0] = parent->getSubView(before + i - 1);
    making.between[1] = parent->getSubView(before + i);
    if (UView* separator = makeViewByName(making)) separators.push_back(separator);
  }
  for (UView* separator : separators) {
    // The controller answers with the separator, another view it hands over, or nothing.
    CmObject* answer = controller->viewCreated(separator, element);
    // When the controller answers with another view or with null, the separator is not added, so
    // its reference is dropped here.
    if (answer != separator) separator->release();
    if (answer && answer->isKindOf("UView")) parent->addSubView(static_cast<UView*>(answer));
  }
}

void UIWizard::buildLoop(UView* parent, UIForElement* element, UHandlerBase* controller) {
  const int64_t passes = element->passCount();
  const int64_t from = element->range.x;
  const int64_t to = element->range.y;
  // The sign follows the direction of the range: from 5 to 1 with step 2 the value runs 5, 3, 1.
  // With equal ends it is 0, and each pass sees the same value.
  const int64_t increment = to == from ? 0 : (to > from ? element->step : -int64_t(element->step));
  pushVariable(element->getName().text(), CmVariant(int32_t(0)));
  // The pointer is kept so that each pass can change the value in place instead of popping and
  // pushing the variable again.
  auto* variable = static_cast<UIWizardVariable*>(variables_.top());
  int64_t offsetX = 0, offsetY = 0;
  int64_t value = from;
  // The condition is copied: building the children may change it.
  const std::string condition(element->condition.text());
  for (int64_t pass = 0; pass < passes; ++pass) {
    // loopPasses_ counts over the whole build, so nested loops share one limit and cannot multiply
    // past it.
    if (builtViews_ >= kMaxTemplateViews || loopPasses_ >= kMaxLoopPasses) break;
    ++loopPasses_;
    variable->value.setInt64(value);
    // Advanced before the condition is tested, so a pass that is skipped still moves on to the
    // next value.
    value += increment;
    if (!condition.empty() && !evaluateCondition(condition.c_str(), controller)) {
      // A failed condition skips the pass without a gap, leaves a gap, or ends the loop. With an
      // offset of 20,0 and the second of three passes failing, kFailSkip moves the third pass's
      // views by 20 and kFailSpace by 40.
      if (element->style & UIForElement::kFailSkip) continue;
      if (element->style & UIForElement::kFailSpace) {
        offsetX = clamp32(offsetX + element->offset.x);
        offsetY = clamp32(offsetY + element->offset.y);
        continue;
      }
      break;
    }
    const int before = parent->getSubViewCount();
    buildChildren(parent, element, controller);
    if (offsetX != 0 || offsetY != 0) {
      // Only the views added by this pass are moved; those of earlier passes already have their
      // offset.
      for (int i = before; i < parent->getSubViewCount(); ++i)
        uiviewbuilding::moveBy(parent->getSubView(i), offsetX, offsetY);
    }
    // The offset grows after the pass, so the first views stay where the template puts them and
    // pass n is moved by n offsets, counted from 0.
    offsetX = clamp32(offsetX + element->offset.x);
    offsetY = clamp32(offsetY + element->offset.y);
  }
  popVariable();
}

bool UIWizard::runTemplateDialog(const char* name, UHandlerBase* controller, int32_t style,
                                 const char* title) {
  // The leading :: selects the free function; without it the name would find this member instead.
  return ::runTemplateDialog(name, controller, style, title, this, nullptr, nullptr);
}
