// Building views from skin templates.
#include "framework/skin/Wizard.h"

#include "framework/skin/description/Description.h"
#include "framework/skin/description/Elements.h"
#include "framework/views/Scheme.h"
#include "framework/views/View.h"

UScheme* UIWizard::findSchemeClass(const char* name) {
  USchemeClass* entry = findSchemeClassEntry(name);
  return entry ? entry->scheme : nullptr;
}

bool UIWizard::mayBuildTemplate(const UIDescriptionElement* templateElement) const {
  if (int(building_.size()) >= kMaxTemplateNesting || builtViews_ >= kMaxTemplateViews)
    return false;
  for (const UIDescriptionElement* running : building_)
    if (running == templateElement) return false;
  return true;
}

UView* UIWizard::createViewFromTemplate(const char* name, UHandlerBase* controller,
                                        UView* existing) {
  if (!description_) return nullptr;
  UIDescriptionElement* element = description_->findTemplate(name);
  return element ? buildTemplateView(element, controller, existing) : nullptr;
}

UView* UIWizard::buildTemplateView(UIDescriptionElement* templateElement,
                                   UHandlerBase* controller, UView* existing) {
  if (!templateElement || !templateElement->isType(kUITagTemplate)) return nullptr;
  if (!mayBuildTemplate(templateElement)) return nullptr;
  auto* element = static_cast<UITemplateElement*>(templateElement);
  URect rect;
  element->getRect(rect);
  UView* view = existing;
  if (view) {
    view->removeAllSubViews();
    view->setName(element->title.text());
    view->setFrameRect(rect, false);
  } else {
    view = new UView(rect, element->title.text());
  }
  building_.push_back(templateElement);
  buildChildren(view, element, controller);
  building_.pop_back();
  return view;
}

void UIWizard::buildChildren(UView* parent, UIDescriptionElement* element,
                             UHandlerBase* controller) {
  for (int i = 0; i < element->countChildren(); ++i) {
    UIDescriptionElement* child = element->childAt(i);
    if (child->typeId() >= kUITagView) {
      if (UView* view = createViewFromElement(parent, child, controller))
        buildChildren(view, child, controller);
    } else {
      buildChildren(parent, child, controller);
    }
  }
}

bool UIWizard::runTemplateDialog(const char* /*name*/, UHandlerBase* /*controller*/,
                                 int32_t /*style*/, const char* /*title*/, int32_t /*margin*/) {
  return false;
}
